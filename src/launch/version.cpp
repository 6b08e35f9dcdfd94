#include "launch/version.h"

#include "core/script/script_json.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/version_internal.h"
#include "program/state.h"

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

std::string version_json_path(std::string_view id) {
    if (!is_safe_version_id(id)) return {};
    std::string path = program::game_folder;
    path += "\\versions\\";
    path += id;
    path += '\\';
    path += id;
    path += ".json";
    return path;
}

std::string read_version_description(std::string_view id) {
    const std::string path = version_json_path(id);
    if (path.empty()) return {};
    std::string bytes = util::read_file(path);
    // Some editors put a byte-order mark before the text; it is no JSON.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    if (bytes.empty()) return {};
    return util::utf8_to_gbk(bytes);
}

std::string parent_of(const json::ScriptJson& description) {
    if (!description.has_member("inheritsFrom")) return {};
    std::string parent = description.get_text("inheritsFrom");
    return is_safe_version_id(parent) ? parent : std::string();
}

void read_description(std::string_view id, json::ScriptJson& out) { out.parse(read_version_description(id)); }

void read_version_chain(std::string_view id, ChainDescriptions& chain) {
    chain.descriptions.reserve(2);
    chain.ids.emplace_back(id);
    chain.descriptions.emplace_back();
    read_description(id, chain.descriptions.back());
    std::string parent = parent_of(chain.descriptions.back());
    if (parent.empty()) return;
    chain.ids.push_back(parent);
    chain.descriptions.emplace_back();
    read_description(parent, chain.descriptions.back());
}

void collect_version_chain(std::string_view id, std::vector<std::string>& chain) {
    chain.emplace_back(id);
    json::ScriptJson description;
    read_description(id, description);
    std::string parent = parent_of(description);
    if (!parent.empty()) chain.push_back(std::move(parent));
}

}  // namespace launch
