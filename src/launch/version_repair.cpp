// Splitting merged version descriptions.
#include "launch/version_repair.h"

#include <windows.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json/json_document.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "launch/detail/toolkit_files.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "platform/text.h"

namespace launch {

namespace {

// Written whole and read back the same, and only when the text reads as a
// description: the merged version is deleted on the strength of these
// files, and the game description may replace the merged file itself.
bool write_verified(const std::string& path, const std::string& bytes) {
    if (!detail::description_reads_back(bytes)) return false;
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || !util::ensure_folder_exists(path.substr(0, slash))) return false;
    if (!util::write_file_atomic(path, bytes)) return false;
    bool ok = false;
    return util::read_file(path, &ok) == bytes && ok;
}

LARGE_INTEGER file_size(const std::string& path) {
    LARGE_INTEGER size{};
    size.QuadPart = -1;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(platform::to_wide(path).c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        size.LowPart = data.nFileSizeLow;
        size.HighPart = static_cast<LONG>(data.nFileSizeHigh);
    }
    return size;
}

// The jar copied under a temporary name and renamed, so a failed copy never
// leaves a short jar that looks installed; true when the target then has
// the source's size.
bool copy_jar(const std::string& source, const std::string& target) {
    const LARGE_INTEGER size = file_size(source);
    if (size.QuadPart < 0) return false;
    if (source == target) return true;
    const std::string temp = target + ".part";
    if (!copy_file_over(source, temp, false)) {
        // Fall back to reading and writing the bytes.
        bool ok = false;
        const std::string bytes = util::read_file(source, &ok);
        if (!ok || !util::write_file_atomic(temp, bytes)) {
            DeleteFileW(platform::to_wide(temp).c_str());
            return false;
        }
    }
    if (!MoveFileExW(platform::to_wide(temp).c_str(), platform::to_wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(platform::to_wide(temp).c_str());
        return false;
    }
    return file_size(target).QuadPart == size.QuadPart;
}

// A member that names a version: its text, or a number's text as the file
// writes it ("version": 1.12 names version 1.12).
std::string version_text(const json::JsonDocument& doc, const std::string& path) {
    switch (doc.type_at(path)) {
    case json::JSON_STRING: return doc.get_string(path);
    case json::JSON_INTEGER:
    case json::JSON_FLOAT: return doc.literal_at(path);
    default: return {};
    }
}

// The mod patches merged as the loader takes them: objects member by member
// (new keys after the old ones), any other value of a later patch in place
// of what an earlier one left. A value that is not merged further is kept
// as the JSON text the merged file gives it, numbers with their own text.
struct MergedValue {
    bool object = false;
    std::u16string text;
    std::vector<std::pair<std::u16string, MergedValue>> members;
    std::unordered_map<std::u16string, size_t> index;  // key -> place in members

    MergedValue* member(const std::u16string& key) {
        auto at = index.find(key);
        return at == index.end() ? nullptr : &members[at->second].second;
    }
    void add(const std::u16string& key, MergedValue value) {
        index.emplace(key, members.size());
        members.emplace_back(key, std::move(value));
    }
};

MergedValue merged_from(const json::JsonDocument& value) {
    MergedValue out;
    if (value.type_at() != json::JSON_OBJECT) {
        out.text = value.serialize_w();
        return out;
    }
    out.object = true;
    std::vector<json::JsonDocument> children;
    value.children_w({}, children);
    // The reader has kept one member per key.
    for (const json::JsonDocument& child : children) out.add(child.key_name_at_w(), merged_from(child));
    return out;
}

void merge_into(MergedValue& target, const json::JsonDocument& value);

void merge_member(MergedValue& object, const std::u16string& key, const json::JsonDocument& value) {
    if (MergedValue* m = object.member(key))
        merge_into(*m, value);
    else
        object.add(key, merged_from(value));
}

void merge_member(MergedValue& object, const std::u16string& key, std::u16string text) {
    MergedValue v;
    v.text = std::move(text);
    if (MergedValue* m = object.member(key))
        *m = std::move(v);
    else
        object.add(key, std::move(v));
}

void merge_into(MergedValue& target, const json::JsonDocument& value) {
    if (!target.object || value.type_at() != json::JSON_OBJECT) {
        target = merged_from(value);
        return;
    }
    std::vector<json::JsonDocument> children;
    value.children_w({}, children);
    for (const json::JsonDocument& child : children) merge_member(target, child.key_name_at_w(), child);
}

std::u16string merged_text(const MergedValue& value) {
    if (!value.object) return value.text;
    json::JsonDocument key_writer;
    std::u16string out = u"{";
    for (const auto& m : value.members) {
        if (out.size() > 1) out += u',';
        out += key_writer.make_string_w(m.first).serialize_w();
        out += u':';
        out += merged_text(m.second);
    }
    out += u'}';
    return out;
}

// Whether an installed version other than `id` builds on it: its files are
// then that version's parent, whatever became of the rest.
bool named_by_another_version(const std::string& id) {
    const std::wstring folder = platform::to_wide(versions_folder());
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    const std::wstring wide_id = platform::to_wide(id);
    bool named = false;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == L'.') continue;
        if (CompareStringOrdinal(fd.cFileName, -1, wide_id.c_str(), -1, TRUE) == CSTR_EQUAL) continue;
        std::vector<std::string> chain;
        collect_version_chain(platform::from_wide(fd.cFileName), chain);
        named = chain.size() > 1 &&
                CompareStringOrdinal(platform::to_wide(chain[1]).c_str(), -1, wide_id.c_str(), -1, TRUE) == CSTR_EQUAL;
    } while (!named && FindNextFileW(find, &fd));
    FindClose(find);
    return named;
}

}  // namespace

bool copy_file_over(const std::string& source, const std::string& target, bool fail_if_exists) {
    return CopyFileW(platform::to_wide(source).c_str(), platform::to_wide(target).c_str(), fail_if_exists ? TRUE : FALSE) !=
           FALSE;
}

bool repair_version_json(const std::string& version, std::vector<std::string>& names, int32_t delete_source,
                         std::string* unwritten) {
    std::vector<std::string> chain;
    collect_version_chain(version, chain);
    if (chain.empty()) return true;
    const std::string merged_id = chain.back();
    if (!is_safe_version_id(merged_id)) return true;

    bool readable = false;
    const std::string bytes = util::read_file(version_json_path(merged_id), &readable);
    json::JsonDocument merged;
    if (!readable || !detail::parse_utf8_json(merged, bytes) || !merged.get_bool("root")) return true;

    names.clear();
    const int32_t count = merged.count_at("patches");
    std::string game_version;
    std::string game_text;
    std::vector<int32_t> mod_patches;
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string path = u"patches[" + platform::utf8_to_u16(std::to_string(i)) + u"]";
        if (merged.get_string_w(path + u".id") != u"game") {
            mod_patches.push_back(i);
            continue;
        }
        // The game version names a folder: one that could leave the
        // versions folder is not written.
        const std::string v = version_text(merged, "patches[" + std::to_string(i) + "].version");
        if (!is_safe_version_id(v)) continue;
        game_version = v;
        game_text = detail::json_utf8(merged, path);
    }

    // Work out the loader description before anything is written.
    bool have_loader = false;
    std::string loader_id;
    std::string loader_text;
    if (count > 1 && !mod_patches.empty()) {
        // The patches are merged from the merged file's own values, and the
        // loader read once from the text of the result: a copy in the JSON
        // engine gives a number a fresh literal, so an inheritsFrom of 1.20
        // would come out as 1.2, another version.
        MergedValue members;
        members.object = true;
        std::u16string libraries;
        for (int32_t i : mod_patches) {
            const json::JsonDocument patch = merged.item_at("patches", i);
            if (patch.type_at() != json::JSON_OBJECT) continue;
            std::vector<json::JsonDocument> children;
            patch.children_w({}, children);
            for (const json::JsonDocument& member : children) {
                if (member.key_name_at_w() != u"libraries") {
                    merge_member(members, member.key_name_at_w(), member);
                    continue;
                }
                std::vector<json::JsonDocument> items;
                if (member.type_at() == json::JSON_ARRAY) member.children_w({}, items);
                for (const json::JsonDocument& item : items) {
                    if (!libraries.empty()) libraries += u',';
                    libraries += item.serialize_w();
                }
            }
        }
        merge_member(members, u"libraries", u"[" + libraries + u"]");
        json::JsonDocument loader;
        // Read back with \u decoding: the writer escapes control characters
        // that way, and every other backslash it writes is escaped itself,
        // so nothing else changes.
        if (loader.reset_w(merged_text(members), true)) {
            std::string a = version_text(loader, "inheritsFrom");
            const std::string id = version_text(loader, "id");
            const std::string w = version_text(loader, "version");
            if (!loader.has_path("inheritsFrom")) a = game_version;
            // The parent as text, which is how a description names it; a
            // loader with no parent (no game patch to build on) is no
            // version at all.
            if (!a.empty()) loader.set_string("inheritsFrom", a);
            loader_id = a + "-" + id + a + w;
            have_loader = !a.empty() && is_safe_version_id(loader_id);
            if (have_loader) loader_text = detail::json_utf8(loader);
        }
    }

    // The loader first: when the merged version's id is the game version,
    // writing the game description replaces the merged file, whose content
    // then already lives on in the loader description.
    // A file that could not be written is told: the launch must not go on
    // as if the version had been split.
    std::string failed;
    auto note = [&failed](bool written, const std::string& path) {
        if (!written && failed.empty()) failed = path;
        return written;
    };
    bool loader_written = false;
    if (have_loader) loader_written = note(write_verified(version_json_path(loader_id), loader_text),
                                           version_json_path(loader_id));
    bool game_written = false, jar_written = false;
    if (!game_version.empty()) {
        game_written = note(write_verified(version_json_path(game_version), game_text),
                            version_json_path(game_version));
        if (game_written) names.push_back(game_version);
        // A merged version without a jar has none to give: the game
        // version's launch then finds its jar missing and says so.
        const bool jar_there = file_size(version_jar_path(merged_id)).QuadPart >= 0;
        jar_written = game_written && copy_jar(version_jar_path(merged_id), version_jar_path(game_version));
        if (game_written && jar_there) note(jar_written, version_jar_path(game_version));
    }
    if (loader_written) names.push_back(loader_id);
    if (!failed.empty()) {
        if (unwritten) *unwritten = failed;
        return false;
    }

    if (delete_source == 0 || !loader_written || !game_written || !jar_written) return true;
    if (merged_id == game_version || merged_id == loader_id) return true;
    // Only the version that was launched goes, and only while no other
    // version builds on it: a repair started from a child of the merged
    // version leaves its parent's files, which the child still names.
    if (version != merged_id || named_by_another_version(merged_id)) return true;
    // Only the merged version's own two files and the natives a launch
    // unpacked for it: its folder may also hold the player's saves, mods and
    // settings when versions run isolated. A folder left with only natives
    // would stay in the version list as a version that cannot launch.
    DeleteFileW(platform::to_wide(version_json_path(merged_id)).c_str());
    DeleteFileW(platform::to_wide(version_jar_path(merged_id)).c_str());
    util::delete_folder_tree(natives_folder(merged_id));
    RemoveDirectoryW(platform::to_wide(version_folder(merged_id)).c_str());
    return true;
}

}  // namespace launch
