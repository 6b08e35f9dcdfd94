// Splitting a merged version description (root true, a patches array) into
// a plain game version and a loader version that inherits from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launch {

// When the last description of the version's chain is a merged one:
// writes the "game" patch as versions\<V>\<V>.json with a copy of the
// merged version's jar as <V>.jar, and the other patches merged as
// versions\<NAME>\<NAME>.json inheriting from V; `names` receives the ids
// written (V, then NAME). A version given as a JSON number is its text;
// ids taken from the file that could leave the versions folder are not
// written, nor is a loader with no parent (no game patch). With
// delete_source, and only once both descriptions and the jar are written
// and read back intact, the merged version's own description and jar are
// removed, with the natives a launch unpacked for it (its folder only when
// nothing else is left in it), when it is
// `version` itself and no other installed version inherits from it.
// Anything else is left alone.
// Each description written carries its folder's name as its id; one the
// player had there that differs is kept aside first (write_version_
// description), and `kept_aside`, when given, receives each copy's path.
// False when a description or the jar it meant to write could not be
// written (`unwritten`, when given, names the first such file); true when
// all was written or there was nothing to split.
bool repair_version_json(const std::string& version, std::vector<std::string>& names, int32_t delete_source,
                         std::string* unwritten = nullptr, std::vector<std::string>* kept_aside = nullptr);

// CopyFile; true on success.
bool copy_file_over(const std::string& source, const std::string& target, bool fail_if_exists);

}  // namespace launch
