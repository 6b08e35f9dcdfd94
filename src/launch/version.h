// Installed versions: where a version's description lies and which version
// it builds on.
//
// A description is <game folder>\versions\<id>\<id>.json, stored as UTF-8.
// Ids come from folder names and from the descriptions themselves, so every
// id is checked before a path is made of it: one that could leave the
// versions folder reads as a version without a description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launch/game_paths.h"

namespace launch {

// True when `id` is usable as one folder name under versions: not empty, no
// path separator, no "." or "..", no trailing dot or space (Windows strips
// them: "x." would install as versions\x\x..json), no device name, no
// drive or stream colon, no character Windows forbids in file names.
bool is_safe_version_id(std::string_view id);

// The description as code page 936 text: the file's UTF-8 converted. ""
// when the file is missing, empty or the id is unsafe.
std::string read_version_description(std::string_view id);

// Appends `id` and, when its description names a usable parent in
// `inheritsFrom`, that parent. The parent's own parent is not followed.
void collect_version_chain(std::string_view id, std::vector<std::string>& chain);

}  // namespace launch
