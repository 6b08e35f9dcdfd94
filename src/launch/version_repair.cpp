// Splitting merged version descriptions.
#include "launch/version_repair.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/version_json.h"
#include "launch/detail/toolkit_files.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "launch/version_file.h"
#include "platform/handle.h"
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
// the source's size. A different jar the player had there (a client they
// modded) is kept aside first, a copy of its own, and `kept` names it
// (also when the rename then fails: the copy is there); the same one is
// left as it is.
bool copy_jar(const std::string& source, const std::string& target, std::string& kept) {
    kept.clear();
    const LARGE_INTEGER size = file_size(source);
    if (size.QuadPart < 0) return false;
    if (source == target) return true;
    const LARGE_INTEGER had = file_size(target);
    if (had.QuadPart == size.QuadPart && util::same_file_bytes(source, target)) return true;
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
    if (had.QuadPart >= 0 && !util::keep_file_aside(target, &kept)) {
        DeleteFileW(platform::to_wide(temp).c_str());
        return false;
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

// The version's own files in its folder, which stay with its id: its
// description and jar, with the copies and temporary files made under
// their names, and its natives.
bool is_own_file_of(const std::wstring& name, const std::wstring& id) {
    auto is = [&](const std::wstring& own) {
        return CompareStringOrdinal(name.c_str(), -1, own.c_str(), -1, TRUE) == CSTR_EQUAL;
    };
    auto begins = [&](const std::wstring& head) {
        return name.size() > head.size() &&
               CompareStringOrdinal(name.c_str(), static_cast<int>(head.size()), head.c_str(), -1, TRUE) == CSTR_EQUAL;
    };
    return is(id + L".json") || is(id + L".jar") || is(id + L"-natives") || begins(id + L".json.") ||
           begins(id + L".jar.");
}

// Moves everything else the folder of version `from` holds into the folder
// of `to`, each entry by one rename (a world, a mods folder, a settings
// file), so that at every instant each is whole in one place or the
// other. An entry `to` already has a name for stays, as does one that
// cannot be moved (held open, or on another volume); both are named.
void move_version_contents(const std::string& from, const std::string& to, SplitOutcome& out) {
    const std::wstring source = platform::to_wide(version_folder(from));
    const std::wstring target = platform::to_wide(version_folder(to));
    const std::wstring id = platform::to_wide(from);
    std::vector<std::wstring> entries;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileExW((source + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L".." || is_own_file_of(name, id)) continue;
        entries.push_back(name);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    bool moved = false;
    for (const std::wstring& name : entries) {
        const std::wstring path = source + L"\\" + name;
        // Never over an entry of the same name: that one is the loader
        // version's own.
        if (MoveFileExW(path.c_str(), (target + L"\\" + name).c_str(), 0))
            moved = true;
        else
            out.left_behind.push_back(platform::path_in_code_page(path));
    }
    if (moved) {
        out.moved_from = version_folder(from);
        out.moved_to = version_folder(to);
    }
}

}  // namespace

bool copy_file_over(const std::string& source, const std::string& target, bool fail_if_exists) {
    return CopyFileW(platform::to_wide(source).c_str(), platform::to_wide(target).c_str(), fail_if_exists ? TRUE : FALSE) !=
           FALSE;
}

bool repair_version_json(const std::string& version, std::vector<std::string>& names, int32_t delete_source,
                         SplitOutcome* outcome) {
    SplitOutcome local;
    SplitOutcome& out = outcome ? *outcome : local;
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
    json::JsonDocument game;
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
        game = merged.copy_at_w(path);
        game_text = description_for_folder(game, v);
    }

    // Work out the loader description before anything is written: the mod
    // patches merged as the loader takes them (objects member by member, new
    // keys after the old ones, any other value of a later patch in place of
    // what an earlier one left), their libraries one after another.
    bool have_loader = false;
    std::string loader_id;
    std::string loader_text;
    json::JsonDocument loader;
    if (count > 1 && !mod_patches.empty()) {
        json::JsonDocument libraries;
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

    // A file that could not be written is told: the launch must not go on
    // as if the version had been split. A file that was there and differs
    // is kept aside, and its copy named.
    auto write = [&](const std::string& id, const std::string& text) {
        std::string kept;
        const bool written = write_version_description(id, text, &kept);
        if (!kept.empty()) out.kept_aside.push_back(kept);
        if (!written && out.unwritten.empty()) out.unwritten = version_json_path(id);
        return written;
    };
    // The loader first: when the merged version's id is the game version,
    // writing the game description replaces the merged file, whose content
    // then already lives on in the loader description, and the merged
    // version's other files go with it (before the merged file is
    // replaced, so that a split cut short is taken up again).
    const bool loader_written = have_loader && write(loader_id, loader_text);
    if (delete_source != 0 && loader_written && merged_id == game_version &&
        reads_as_description(game_version, game_text))
        move_version_contents(merged_id, loader_id, out);
    bool game_written = false, jar_written = false;
    if (!game_version.empty()) {
        game_written = write(game_version, game_text);
        if (game_written) names.push_back(game_version);
        // A merged version without a jar has none to give: the game
        // version's launch then finds its jar missing and says so.
        const bool jar_there = file_size(version_jar_path(merged_id)).QuadPart >= 0;
        std::string kept_jar;
        jar_written = game_written && copy_jar(version_jar_path(merged_id), version_jar_path(game_version), kept_jar);
        if (!kept_jar.empty()) out.kept_aside.push_back(kept_jar);
        if (game_written && jar_there && !jar_written && out.unwritten.empty())
            out.unwritten = version_jar_path(game_version);
    }
    if (loader_written) names.push_back(loader_id);
    if (!out.unwritten.empty()) return false;

    if (delete_source == 0 || !game_written || !jar_written || (have_loader && !loader_written) ||
        (!have_loader && !mod_patches.empty()))
        return true;
    if (merged_id == game_version) {
        out.plays_as = have_loader ? loader_id : game_version;
        return true;
    }
    if (merged_id == loader_id) {
        out.plays_as = loader_id;
        return true;
    }
    // The merged version plays on under its own id, in its own folder,
    // where the player's worlds, mods and settings are when versions run
    // isolated: its description becomes what its patches make (the loader
    // on the game version, or the game alone), and the merged one is kept
    // aside. Its jar stays: a version built on it names it.
    const std::string text = have_loader ? description_for_folder(loader, merged_id) : description_for_folder(game, merged_id);
    if (!write(merged_id, text)) return false;
    out.plays_as = merged_id;
    return true;
}

}  // namespace launch
