// Splitting merged version descriptions.
#include "launch/version_repair.h"

#include <windows.h>

#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/version_internal.h"
#include "launch/detail/version_json.h"
#include "launch/detail/toolkit_files.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "launch/version_file.h"
#include "platform/text.h"

namespace launch {

namespace {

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

// Takes out of `patch` what would merge into `into` as nothing: a member
// that is an object with no members where `into` has an object. The
// engine's merge answers such a member false and stops there, leaving
// the patch's later members unmerged.
void drop_empty_merges(json::JsonDocument patch, const json::JsonDocument& into) {
    std::vector<std::u16string> keys;
    patch.key_names_w({}, keys);
    for (const std::u16string& key : keys) {
        json::JsonDocument from = patch.member_at_w({}, key);
        const json::JsonDocument to = into.member_at_w({}, key);
        if (from.type_at() != json::JSON_OBJECT || to.type_at() != json::JSON_OBJECT) continue;
        drop_empty_merges(from, to);
        if (from.count_at() == 0) patch.remove_key_w({}, key);
    }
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
        const std::wstring name = fd.cFileName;
        std::string parent;
        if (platform::fits_code_page(name)) {
            std::vector<std::string> chain;
            collect_version_chain(platform::from_wide(name), chain);
            if (chain.size() > 1) parent = chain[1];
        } else {
            // A version the launcher cannot name: its description is read
            // through its short name, and one it cannot reach at all may
            // build on this one, whose files then stay.
            bool held = false;
            const std::string path = platform::path_in_code_page(folder + L"\\" + name + L"\\" + name + L".json", &held);
            if (!held) {
                named = true;
                break;
            }
            DescValue description;
            if (parse_description(util::utf8_to_gbk(util::read_file(path, nullptr, kMostDescriptionBytes)), description))
                parent = parent_of(description);
        }
        named = !parent.empty() &&
                CompareStringOrdinal(platform::to_wide(parent).c_str(), -1, wide_id.c_str(), -1, TRUE) == CSTR_EQUAL;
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
                         std::string* unwritten, std::vector<std::string>* kept_aside) {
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
        json::JsonDocument game = merged.copy_at_w(path);
        game_text = description_for_folder(game, v);
    }

    // Work out the loader description before anything is written: the mod
    // patches merged as the loader takes them (objects member by member, new
    // keys after the old ones, any other value of a later patch in place of
    // what an earlier one left), their libraries one after another.
    bool have_loader = false;
    std::string loader_id;
    std::string loader_text;
    if (count > 1 && !mod_patches.empty()) {
        json::JsonDocument loader, libraries;
        loader.reset();
        libraries.reset_w(u"[]");
        for (int32_t i : mod_patches) {
            json::JsonDocument patch = merged.copy_at("patches[" + std::to_string(i) + "]");
            if (patch.type_at() != json::JSON_OBJECT) continue;
            if (patch.type_at("libraries") == json::JSON_ARRAY) libraries.append_items("", patch.member_at("", "libraries"));
            patch.remove_key("", "libraries");
            drop_empty_merges(patch, loader);
            // The writer escapes control characters as \u, which the merge
            // reads back; every other backslash it writes is escaped itself.
            if (patch.count_at() > 0) loader.merge_text_w(u"", patch.serialize_w(u"", true, true), true, true);
        }
        loader.append_items("libraries", libraries);
        std::string a = version_text(loader, "inheritsFrom");
        const std::string id = version_text(loader, "id");
        const std::string w = version_text(loader, "version");
        if (!loader.has_path("inheritsFrom")) a = game_version;
        // The parent as text, which is how a description names it; a loader
        // with no parent (no game patch to build on) is no version at all.
        if (!a.empty()) loader.set_string("inheritsFrom", a);
        loader_id = a + "-" + id + a + w;
        have_loader = !a.empty() && is_safe_version_id(loader_id);
        if (have_loader) loader_text = description_for_folder(loader, loader_id);
    }

    // The loader first: when the merged version's id is the game version,
    // writing the game description replaces the merged file, whose content
    // then already lives on in the loader description.
    // A file that could not be written is told: the launch must not go on
    // as if the version had been split. A file the player had there that
    // differs is kept aside, and its copy named.
    std::string failed;
    auto write = [&](const std::string& id, const std::string& text) {
        std::string kept;
        const bool written = write_version_description(id, text, &kept);
        if (!kept.empty() && kept_aside) kept_aside->push_back(kept);
        if (!written && failed.empty()) failed = version_json_path(id);
        return written;
    };
    const bool loader_written = have_loader && write(loader_id, loader_text);
    bool game_written = false, jar_written = false;
    if (!game_version.empty()) {
        game_written = write(game_version, game_text);
        if (game_written) names.push_back(game_version);
        // A merged version without a jar has none to give: the game
        // version's launch then finds its jar missing and says so.
        const bool jar_there = file_size(version_jar_path(merged_id)).QuadPart >= 0;
        jar_written = game_written && copy_jar(version_jar_path(merged_id), version_jar_path(game_version));
        if (game_written && jar_there && !jar_written && failed.empty()) failed = version_jar_path(game_version);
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
