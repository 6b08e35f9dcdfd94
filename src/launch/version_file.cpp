// Writing the descriptions the launcher makes, keeping what was there.
#include "launch/version_file.h"

#include <windows.h>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/toolkit_files.h"
#include "launch/detail/version_json.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "platform/text.h"

namespace launch {

std::string description_for_folder(json::JsonDocument& doc, std::string_view id, std::u16string_view path) {
    if (doc.type_at_w(path) == json::JSON_OBJECT) {
        const std::u16string id_path = path.empty() ? std::u16string(u"id") : std::u16string(path) + u".id";
        doc.set_string_w(id_path, platform::gbk_to_u16(id));
    }
    return detail::json_utf8(doc, path);
}

bool reads_as_description(std::string_view id, std::string_view utf8_text) {
    DescValue value;
    return parse_description(util::utf8_to_gbk(utf8_text), value) && value.is_object() &&
           value["id"].kind() == DescValue::STRING && value["id"].string() == id;
}

bool write_version_description(std::string_view id, std::string_view utf8_text, std::string* kept_as) {
    if (kept_as) kept_as->clear();
    const std::string path = version_json_path(id);
    if (path.empty()) return false;
    // What replaces a description, or stands in for one, must read as one,
    // and under its folder's name.
    if (!reads_as_description(id, utf8_text)) return false;
    if (!util::ensure_folder_exists(version_folder(id))) return false;

    const std::wstring wide = platform::to_wide(path);
    const bool there = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (there) {
        bool read = false;
        const std::string had = util::read_file(path, &read, kMostDescriptionBytes);
        if (read && had == utf8_text) return true;
    }
    // The player's description (or another program's) goes nowhere: the
    // save keeps a copy right before the new file takes its name, and
    // keeps none when the save fails.
    std::string kept;
    if (!util::write_file_atomic(path, utf8_text, there, &kept)) return false;
    if (kept_as) *kept_as = kept;
    bool ok = false;
    return util::read_file(path, &ok, kMostDescriptionBytes) == utf8_text && ok;
}

}  // namespace launch
