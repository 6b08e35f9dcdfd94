/*
 * Builds absolute paths under program::game_folder by joining fixed folder names and caller-given
 * names with backslashes. Each routine that takes a version id first passes it through
 * is_safe_version_id and returns "" when the check refuses it. version_file builds on
 * version_folder, so a version's files and its folder always agree on where they lie.
 */
#include "launch/game_paths.h"

#include "core/util/files.h"
#include "launch/version.h"
#include "program/state.h"

namespace launch {

namespace {

// Every caller here passes a fixed folder name, so nothing is checked.
std::string under_game_folder(std::string_view relative) {
    std::string path = program::game_folder;
    path += '\\';
    path += relative;
    return path;
}

// <game folder>\versions\<id>\<id><suffix>
std::string version_file(std::string_view id, std::string_view suffix) {
    // For example, id "1.20" with ".json" gives <game folder>\versions\1.20\1.20.json.
    if (!is_safe_version_id(id)) return {};
    std::string path = version_folder(id);
    path += '\\';
    path += id;
    path += suffix;
    return path;
}

}  // namespace

std::string versions_folder() { return under_game_folder("versions"); }

std::string version_folder(std::string_view id) {
    if (!is_safe_version_id(id)) return {};
    std::string path = versions_folder();
    path += '\\';
    path += id;
    return path;
}

std::string version_json_path(std::string_view id) { return version_file(id, ".json"); }
std::string version_jar_path(std::string_view id) { return version_file(id, ".jar"); }
std::string natives_folder(std::string_view id) { return version_file(id, "-natives"); }

std::string libraries_folder() { return under_game_folder("libraries"); }

// `relative` is appended without a check of its own, so callers must pass an already checked path.
std::string library_file_path(std::string_view relative) {
    std::string path = libraries_folder();
    path += '\\';
    path += relative;
    return path;
}

std::string assets_folder() { return under_game_folder("assets"); }
std::string legacy_assets_folder() { return under_game_folder("assets\\virtual\\legacy"); }
std::string log_configs_folder() { return under_game_folder("assets\\log_configs"); }

std::string log_config_path(std::string_view id) {
    // The same test the download of the file makes: it is never written
    // under a name with a separator or "..", so no such name is read.
    if (id.empty() || id.find_first_of("\\/") != std::string_view::npos || id.find("..") != std::string_view::npos ||
        !util::is_safe_relative_path(id))
        return {};
    std::string path = log_configs_folder();
    path += '\\';
    path += id;
    return path;
}

std::string launch_log_folder() { return under_game_folder("Log"); }

std::string game_directory(std::string_view id, bool isolated) {
    // With isolation, an unsafe id gives "". Without isolation, the id is not used at all.
    return isolated ? version_folder(id) : program::game_folder;
}

}  // namespace launch
