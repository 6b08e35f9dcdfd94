#include "launch/version.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/game_paths.h"
#include "platform/text.h"
#include "launch/detail/version_internal.h"

namespace launch {

bool has_only_file_name_chars(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A code page 936 pair: its trail byte may look like '\\' or '|'.
        if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '|':
        case '?':
        case '*':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool is_safe_version_id(std::string_view id) {
    if (id.empty() || id.find_first_of("\\/") != std::string_view::npos) return false;
    if (id.find_first_not_of(". ") == std::string_view::npos) return false;  // ".", "..", ". ." ...
    return util::is_safe_relative_path(id) && has_only_file_name_chars(id);
}

namespace {

// The description's bytes as code page 936 text; `found` tells whether the
// file exists at all.
std::string read_description_text(std::string_view id, bool* found) {
    const std::string path = version_json_path(id);
    if (found) *found = false;
    if (path.empty()) return {};
    bool ok = false;
    // Descriptions are tens of kilobytes; anything past 64 MB is no description.
    std::string bytes = util::read_file(path, &ok, 64u << 20);
    if (found) *found = ok || util::file_exists(path);
    // Some editors put a byte-order mark before the text; it is no JSON.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    if (bytes.empty()) return {};
    return util::utf8_to_gbk(bytes);
}

// What a description file was when it was last read. A launch reads the
// chain's files several times over (command, missing files, natives, the
// download's scan); under Wine each read costs several round trips to the
// server, while the attributes cost one query. A file whose size, write
// time or creation time (a rename over it) changed is read again, so a
// change on disk is still seen by the next call.
struct FileStamp {
    uint64_t size = 0;
    uint64_t written = 0;
    uint64_t created = 0;
    bool operator==(const FileStamp& o) const {
        return size == o.size && written == o.written && created == o.created;
    }
};

struct CachedFile {
    FileStamp stamp;
    std::shared_ptr<const DescriptionFile> file;
};

std::mutex cache_mutex;
std::unordered_map<std::string, CachedFile> cache;
constexpr size_t kCachedFiles = 64;

uint64_t ticks(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

const std::shared_ptr<const DescriptionFile>& empty_file() {
    static const std::shared_ptr<const DescriptionFile> empty = std::make_shared<DescriptionFile>();
    return empty;
}

void read_link(std::string_view id, ChainLink& link) {
    link.id = std::string(id);
    link.file = empty_file();
    const std::string path = version_json_path(id);
    if (path.empty()) return;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(platform::to_wide(path).c_str(), GetFileExInfoStandard, &data)) return;
    link.file_found = true;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    const FileStamp stamp{(uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, ticks(data.ftLastWriteTime),
                          ticks(data.ftCreationTime)};
    {
        std::lock_guard<std::mutex> guard(cache_mutex);
        auto it = cache.find(path);
        if (it != cache.end() && it->second.stamp == stamp) {
            link.file = it->second.file;
            return;
        }
    }
    auto file = std::make_shared<DescriptionFile>();
    file->text = read_description_text(id, nullptr);
    parse_description(file->text, file->description);
    link.file = file;
    std::lock_guard<std::mutex> guard(cache_mutex);
    if (cache.size() >= kCachedFiles) cache.clear();
    cache[path] = CachedFile{stamp, std::move(file)};
}

}  // namespace

std::string read_version_description(std::string_view id) { return read_description_text(id, nullptr); }

const std::string& ChainLink::text() const { return file ? file->text : empty_file()->text; }
const DescValue& ChainLink::description() const { return file ? file->description : DescValue::none(); }

const json::JsonDocument& ChainLink::document() const {
    if (!document_) {
        document_ = std::make_unique<json::JsonDocument>();
        document_->parse(text());
    }
    return *document_;
}

std::string parent_of(const DescValue& description) {
    const DescValue& parent = description["inheritsFrom"];
    if (!parent.present()) return {};
    std::string id = parent.text();
    return is_safe_version_id(id) ? id : std::string();
}

void read_version_chain(std::string_view id, ChainDescriptions& chain) {
    chain.links.reserve(2);
    chain.links.emplace_back();
    read_link(id, chain.links.back());
    std::string parent = parent_of(chain.links.back().description());
    if (parent.empty()) return;
    chain.links.emplace_back();
    read_link(parent, chain.links.back());
}

void collect_version_chain(std::string_view id, std::vector<std::string>& chain) {
    chain.emplace_back(id);
    ChainLink link;
    read_link(id, link);
    std::string parent = parent_of(link.description());
    if (!parent.empty()) chain.push_back(std::move(parent));
}

}  // namespace launch
