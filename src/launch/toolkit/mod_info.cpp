// Version inheritance and mod information.
#include "launch/toolkit/mod_info.h"

#include "core/json/json_document.h"
#include "core/util/text.h"
#include "core/util/zip_reader.h"
#include "launch/detail/toolkit_files.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"

namespace launch {

namespace {

// mcmod.info is a few kilobytes; anything near this is not one.
constexpr size_t kInfoLimit = 1u << 20;

std::string field(const std::string& text, const char* key) {
    const int64_t at = util::find_text(text, std::string("\"") + key + "\"", 1, true);
    if (at < 0) return {};
    const size_t after = static_cast<size_t>(at - 1) + std::char_traits<char>::length(key) + 2;
    const size_t open = text.find('"', after);
    if (open == std::string::npos) return {};
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

ModInfo mod_info_from_text(const std::string& text) {
    ModInfo info;
    info.modid = field(text, "modid");
    info.description = field(text, "description");
    info.name = field(text, "name");
    info.version = field(text, "version");
    info.url = field(text, "url");
    info.mcversion = field(text, "mcversion");
    return info;
}

void LauncherToolkit::inheritance_info(const std::string& version, int32_t& stands_alone, std::string& root) const {
    json::JsonDocument doc;
    doc.reset();
    const std::string text = read_version_description(version);
    if (!text.empty()) doc.parse(text);
    stands_alone = doc.has_path("inheritsFrom") ? 0 : 1;
    root = root_version(version);
}

bool LauncherToolkit::read_mod_info(const std::string& archive_path, ModInfo& info, std::string& error) const {
    error.clear();
    // The reader closes the archive on every way out, the path without an
    // mcmod.info included.
    util::ZipReader reader;
    if (!reader.open(archive_path)) {
        error = kModOpenFailed;
        return false;
    }
    bool found = false;
    do {
        std::string name;
        if (reader.entry_name(name) && name == "mcmod.info") {
            found = true;
            break;
        }
    } while (reader.next_entry());
    if (!found) {
        error = kModNoInfo;
        return false;
    }
    // Read in memory and bounded: no cache file is written, so none can be
    // left behind.
    util::Bytes bytes;
    if (!detail::read_entry_capped(reader, kInfoLimit, bytes)) {
        error = kModReadFailed;
        return false;
    }
    reader.close();
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    info = mod_info_from_text(util::utf8_to_gbk(bytes));
    return true;
}

}  // namespace launch
