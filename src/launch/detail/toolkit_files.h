// Helpers the toolkit's installers and readers share: bounded reads of
// archive entries and JSON text as the game's files hold it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "core/util/zip_reader.h"
#include "platform/text.h"

namespace launch::detail {

// Reads the archive's current entry whole into `out`; false when it cannot
// be read, does not give exactly its declared size with its declared CRC-32,
// or declares more than `limit` bytes (an entry from outside may claim or
// inflate to any size). The zip reader's one guarded entry read.
inline bool read_entry_capped(util::ZipReader& reader, size_t limit, util::Bytes& out) {
    return reader.read_entry_whole(out, limit);
}

// Parses UTF-8 JSON bytes (a byte-order mark allowed) into a fresh object.
// \uXXXX escapes are decoded, so what is written back is the same text.
// The engine's reader refuses nesting deeper than the description reader
// takes (json::kMaxJsonDepth), so a hostile description fails here, early
// and cheaply, before anything pretty-prints it one tab per level.
inline bool parse_utf8_json(json::JsonDocument& doc, std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return doc.reset_w(platform::utf8_to_u16(bytes), true);
}

// The writer escapes '/' as "\/"; inside a string every backslash of its
// output starts a pair, so the pairs can be walked and "\/" made plain.
inline std::u16string plain_slashes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            if (text[i + 1] != u'/') out.push_back(u'\\');
            out.push_back(text[i + 1]);
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// The value at `path` as JSON text in UTF-8: pretty (CR LF, tabs) or
// compact, with quotes, backslashes and line breaks in strings escaped so
// the file parses again, and every other character kept as it is.
inline std::string json_utf8(const json::JsonDocument& doc, std::u16string_view path = {}, bool pretty = true) {
    return platform::u16_to_utf8(plain_slashes(doc.serialize_w(path, pretty, true)));
}

}  // namespace launch::detail

namespace launch::detail {

// The installers' work folder: the caller's, or <run folder>\$VX. Only
// what the installer put there is removed afterwards, and the folder itself
// only when the installer made it, so a folder the caller names never loses
// files of its own.
class WorkFolder {
public:
    // Settles the folder (one trailing backslash dropped) and hands it back
    // through `given` when that is not null.
    explicit WorkFolder(std::string* given) {
        folder_ = given && !given->empty() ? *given : util::run_folder() + "\\$VX";
        if (!folder_.empty() && (folder_.back() == '\\' || folder_.back() == '/')) folder_.pop_back();
        if (given) *given = folder_;
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() { remove(); }

    bool create() {
        existed_ = util::is_directory(folder_);
        return existed_ || util::ensure_folder_exists(folder_);
    }

    // Reads the reader's current entry (at most `limit` bytes) and writes it
    // as <folder>\<name>.
    bool extract(util::ZipReader& reader, size_t limit, const std::string& name) {
        util::Bytes bytes;
        if (!read_entry_capped(reader, limit, bytes)) return false;
        const std::string path = folder_ + "\\" + name;
        if (!util::write_file_atomic(path, bytes)) return false;
        written_.push_back(path);
        return true;
    }

    // The file's bytes; `ok` false when it is missing.
    std::string read(const std::string& name, bool* ok = nullptr) const { return util::read_file(folder_ + "\\" + name, ok); }

    // Deletes the files written here, and the folder when create() made it.
    void remove();

    const std::string& path() const { return folder_; }

private:
    std::string folder_;
    bool existed_ = true;  // until create(): nothing of ours to remove
    std::vector<std::string> written_;
};

// Calls `visit` with the lower-cased name of every entry in archive order,
// the reader standing on that entry; stops at the first false and returns
// it.
template <class Visit>
bool visit_entries(util::ZipReader& reader, Visit visit) {
    int64_t count = 0;
    reader.entry_count(count);
    for (int64_t i = 0; i < count; ++i) {
        std::string name;
        if (reader.entry_name(name) && !visit(util::to_lower_ascii(name))) return false;
        if (!reader.next_entry()) break;
    }
    return true;
}

// Installer messages shared by both installers.
inline constexpr const char* kInstallWorkFolderFailed = "临时目录创建失败";
inline constexpr const char* kInstallWriteFailed = "写入版本配置失败";

}  // namespace launch::detail
