// Shared by the version, library and command-line code; not for other
// subsystems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/script/script_json.h"
#include "launch/library.h"

namespace launch {

// False when `text` holds a control character or one of "<>|?*\"", which
// Windows file names cannot hold and which would break a quoted path.
// Code page 936 pairs are skipped whole.
bool has_only_file_name_chars(std::string_view text);

// The version's parent from its description ("" when none, empty, null or
// unusable as a folder name).
std::string parent_of(const json::ScriptJson& description);

// Parses the version's description into `out` (an empty value when there
// is none).
void read_description(std::string_view id, json::ScriptJson& out);

// The chain's ids and their descriptions, read once for one call.
struct ChainDescriptions {
    std::vector<std::string> ids;
    std::vector<json::ScriptJson> descriptions;
};
void read_version_chain(std::string_view id, ChainDescriptions& chain);

// list_launch_libraries over a chain already read.
void launch_entries(const ChainDescriptions& chain, LibraryListMode mode, std::vector<LibraryEntry>& list);
// Moves the entries whose file exists (or not) to `out`.
void keep_by_presence(std::vector<LibraryEntry>& entries, bool present, std::vector<LibraryEntry>& out);
// collect_game_arguments over a chain already read.
std::string game_arguments_of_chain(const ChainDescriptions& chain);

}  // namespace launch
