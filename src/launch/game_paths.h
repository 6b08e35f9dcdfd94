// Where the game's files lie under the game folder: one place builds every
// such path, so a folder name is written once and every name from outside
// goes through the same check.
//
// Paths are absolute, without a trailing backslash. A version id that could
// leave the versions folder (see is_safe_version_id) gives "" from every
// routine that takes one; a log configuration id with a separator or ".."
// gives "" the same way.
#pragma once

#include <string>
#include <string_view>

namespace launch {

// <game folder>\versions
std::string versions_folder();
// <game folder>\versions\<id>
std::string version_folder(std::string_view id);
// <game folder>\versions\<id>\<id>.json
std::string version_json_path(std::string_view id);
// <game folder>\versions\<id>\<id>.jar
std::string version_jar_path(std::string_view id);
// <game folder>\versions\<id>\<id>-natives
std::string natives_folder(std::string_view id);
// <game folder>\libraries
std::string libraries_folder();
// <game folder>\libraries\<relative>; `relative` comes from maven_path,
// which has checked it.
std::string library_file_path(std::string_view relative);
// <game folder>\assets
std::string assets_folder();
// <game folder>\assets\virtual\legacy
std::string legacy_assets_folder();
// <game folder>\assets\log_configs
std::string log_configs_folder();
// <game folder>\assets\log_configs\<id>
std::string log_config_path(std::string_view id);
// <game folder>\Log: the launch's own log files.
std::string launch_log_folder();

// The working folder of a launch: the version's own folder with isolation,
// else the game folder.
std::string game_directory(std::string_view id, bool isolated);

}  // namespace launch
