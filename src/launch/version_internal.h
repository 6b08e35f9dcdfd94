// Shared by the version, library and command-line code; not for other
// subsystems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/script_json.h"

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

}  // namespace launch
