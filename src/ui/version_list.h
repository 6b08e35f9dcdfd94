// What the version panel decides without its controls: which row to
// select, whether a version may be deleted and what deleting it did, and
// the launch button's text animation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// The row (0-based) to select after a refill: the first named
// `last_select`, else the first row; -1 for an empty list.
int32_t row_to_select(const std::vector<std::string>& names, const std::string& last_select);

// The version and the versions it builds on, nearest first (at most a few
// levels; a loop ends the walk).
std::vector<std::string> version_lineage(const std::string& id);

// True while a game is starting or running on `id` or on a version that
// builds on `id`: its files are in use.
bool version_in_use(const std::string& id);

// The installed versions whose description names `id` as the version they
// build on.
std::vector<std::string> versions_inheriting_from(const std::string& id);

// What the version's folder holds besides the version itself (its
// description, its jar, its natives): under version isolation the player's
// worlds, mods and game settings; copies of descriptions kept aside. Its
// top-level names, sorted, as the code page shows them.
std::vector<std::string> player_files_in_version(const std::string& id);

// The delete question's content; it names the versions that would stop
// working and, since the deletion takes the whole folder, what of the
// player's the folder holds besides the version (player_files_in_version).
std::string delete_question_content(const std::vector<std::string>& dependents,
                                    const std::vector<std::string>& player_files = {});

enum DeleteOutcome : int32_t { VERSION_DELETED = 0, VERSION_IN_USE = 1, VERSION_DELETE_FAILED = 2 };
// Deletes <game folder>\versions\<id> with everything in it, unless the
// running game uses it. A partial failure is reported, never hidden.
DeleteOutcome delete_installed_version(const std::string& id);

// The launch button's two lines, converging on their targets one 5 ms tick
// at a time: a changed text fades out in five steps, is swapped, and fades
// in; the title rests at 17 with a subtitle and slides to 27 without one.
struct LaunchTextLabel {
    std::string text;
    int32_t alpha = 255;
};
struct LaunchTexts {
    LaunchTextLabel title;
    LaunchTextLabel subtitle;
    int32_t title_top = 17;
    int32_t subtitle_top = 42;
};
void step_launch_texts(LaunchTexts& t, const std::string& title_target, const std::string& subtitle_target);

}  // namespace ui
