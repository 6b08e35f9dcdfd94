// Splitting a merged version description (root true, a patches array) into
// a plain game version and a loader version that inherits from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launch {

// What a split did besides the ids it wrote, for the launch to tell.
struct SplitOutcome {
    // The first file the split meant to write and could not; "" when all was.
    std::string unwritten;
    // The copy of every description the split replaced (the merged one
    // among them), kept aside byte for byte as write_version_description
    // keeps one.
    std::vector<std::string> kept_aside;
    // The version that now plays the merged one: the merged version itself,
    // whose description became the one its patches make (or, when its id
    // went to the plain game, the loader version). "" when the merged
    // version was left as it was.
    std::string plays_as;
    // When the merged version's id went to the plain game: the folders the
    // rest of its files (a modpack's worlds, mods and settings) were moved
    // from and to, and those that stayed where they were.
    std::string moved_from, moved_to;
    std::vector<std::string> left_behind;
};

// When the last description of the version's chain is a merged one:
// writes the "game" patch as versions\<V>\<V>.json with a copy of the
// merged version's jar as <V>.jar, and the other patches merged as
// versions\<NAME>\<NAME>.json inheriting from V; `names` receives the ids
// written (V, then NAME). A version given as a JSON number is its text;
// ids taken from the file that could leave the versions folder are not
// written, nor is a loader with no parent (no game patch).
//
// Nothing of the merged version is deleted. With delete_source, once both
// descriptions and the jar are written and read back intact, the merged
// version plays on under its own id, in its own folder (where a modpack
// keeps its worlds, mods and settings when versions run isolated): its
// description becomes the loader's (or the game's, for a game alone),
// named as its folder, and inheriting from V. When its id is V itself, the
// plain game takes that id and the merged version lives on as NAME: what
// else its folder holds is moved into NAME's folder, entry by entry and
// each by one rename, before the merged file is replaced, so a split cut
// short goes on at the next launch; an entry NAME's folder already has a
// name for stays where it is. Without delete_source the merged version is
// left as it was, unless its id is V or NAME, whose writing replaces it.
//
// Each description written carries its folder's name as its id; one that
// was there and differs (the merged one included) is kept aside first
// (write_version_description). False when a description, the jar or the
// merged version's new description could not be written (`outcome`
// names the first such file); true when all was written or there was
// nothing to split.
bool repair_version_json(const std::string& version, std::vector<std::string>& names, int32_t delete_source,
                         SplitOutcome* outcome = nullptr);

// CopyFile; true on success.
bool copy_file_over(const std::string& source, const std::string& target, bool fail_if_exists);

}  // namespace launch
