/*
 * Implements the version panel's rules that need no controls. A version's parents come from
 * launch::collect_version_chain, and version_lineage walks them; version_in_use and
 * versions_inheriting_from build on that walk. The delete flow joins versions_inheriting_from and
 * player_files_in_version into delete_question_content before delete_installed_version removes the
 * folder. step_launch_texts is called once per animation tick and keeps its state in the caller's
 * LaunchTexts.
 */
#include "ui/version_list.h"

#include <windows.h>

#include <algorithm>

#include "core/util/file_tree.h"
#include "launch/game_paths.h"
#include "launch/launch_globals.h"
#include "launch/version.h"
#include "platform/text.h"
#include "program/state.h"

namespace ui {

namespace {

// Deeper chains than this do not occur in practice; a longer one is a loop.
constexpr size_t kMaxLineage = 16;

// The parent is the second entry of the filled chain; a chain of one or none gives an empty
// string, which ends version_lineage's walk.
std::string parent_of(const std::string& id) {
    std::vector<std::string> chain;
    launch::collect_version_chain(id, chain);
    return chain.size() > 1 ? chain[1] : std::string();
}

// Alpha moves 51 per tick, so 255 reaches 0 in five ticks (204, 153, 102, 51, 0). At 0 the text is
// swapped, and from the next tick the now-matching text climbs back to 255.
void step_label(LaunchTextLabel& label, const std::string& target) {
    if (label.text != target && label.alpha > 0) label.alpha -= 51;
    else if (label.text == target && label.alpha < 255) label.alpha += 51;
    label.alpha = std::clamp(label.alpha, 0, 255);
    if (label.alpha == 0) label.text = target;
}

}  // namespace

int32_t row_to_select(const std::vector<std::string>& names, const std::string& last_select) {
    if (names.empty()) return -1;
    // An empty last_select skips the search, so a row with an empty name is never matched and row
    // 0 is chosen.
    if (!last_select.empty())
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == last_select) return static_cast<int32_t>(i);
    return 0;
}

std::vector<std::string> version_lineage(const std::string& id) {
    std::vector<std::string> lineage;
    std::string at = id;
    // The walk stops at an empty parent, at 16 entries, or at an id already in the list, so a loop
    // such as a→b→a yields [a, b].
    while (!at.empty() && lineage.size() < kMaxLineage &&
           std::find(lineage.begin(), lineage.end(), at) == lineage.end()) {
        lineage.push_back(at);
        at = parent_of(at);
    }
    return lineage;
}

bool version_in_use(const std::string& id) {
    if (!program::game_running && !program::game_launching) return false;
    // A version is busy when it is the selected one or any version the selected one builds on.
    std::vector<std::string> used = version_lineage(program::selected_version);
    return std::find(used.begin(), used.end(), id) != used.end();
}

std::vector<std::string> versions_inheriting_from(const std::string& id) {
    std::vector<std::string> names, out;
    if (launch::launcher_toolkit) launch::launcher_toolkit->list_versions(names, 1);
    // Only direct children match, since parent_of looks one level up; a version that builds on a
    // child of id is not listed.
    for (const std::string& name : names)
        if (name != id && parent_of(name) == id) out.push_back(name);
    return out;
}

std::vector<std::string> player_files_in_version(const std::string& id) {
    std::vector<std::string> out;
    // The id is checked before it is joined into a path.
    if (!launch::is_safe_version_id(id)) return out;
    const std::wstring folder = platform::to_wide(launch::version_folder(id));
    const std::wstring wide_id = platform::to_wide(id);
    // The version itself: what a download or an install puts there, and the
    // launcher's temporaries of those.
    const auto is_version_itself = [&](const std::wstring& name) {
        // Names are compared ordinally and case-insensitively, so "1.20.JSON" counts as the
        // version's own file.
        for (const std::wstring& own : {wide_id + L".json", wide_id + L".jar", wide_id + L"-natives"}) {
            if (CompareStringOrdinal(name.c_str(), -1, own.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
            const std::wstring temporary = own + L".tmp";
            // A name matches a temporary when it begins with one of the own names plus ".tmp" and
            // has more characters after it, e.g. "1.20.jar.tmp3".
            if (name.size() > temporary.size() &&
                CompareStringOrdinal(name.c_str(), static_cast<int>(temporary.size()), temporary.c_str(), -1, TRUE) ==
                    CSTR_EQUAL)
                return true;
        }
        return false;
    };
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    // Only the top level is listed; a folder that cannot be opened gives an empty list.
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L".." || is_version_itself(name)) continue;
        out.push_back(platform::shown_in_code_page(name));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(out.begin(), out.end());
    return out;
}

std::string delete_question_content(const std::vector<std::string>& dependents,
                                    const std::vector<std::string>& player_files) {
    std::string text = "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。";
    if (!dependents.empty()) {
        text += "\n以下版本依赖它，删除后将无法启动：";
        for (size_t i = 0; i < dependents.size(); ++i) text += (i ? "、" : "") + dependents[i];
    }
    // The deletion takes the whole folder: what else is there (the worlds
    // of a version played in isolation) goes too, and no download brings
    // it back. The player learns it before answering.
    if (!player_files.empty()) {
        constexpr size_t kNamed = 8;
        text += "\n它的文件夹里还有以下文件，会一并删除且无法再下载回来（如存档、模组）：";
        for (size_t i = 0; i < player_files.size() && i < kNamed; ++i) text += (i ? "、" : "") + player_files[i];
        // With 10 files, eight are named and " 等共 10 项" gives the full count.
        if (player_files.size() > kNamed) text += " 等共 " + std::to_string(player_files.size()) + " 项";
    }
    return text;
}

DeleteOutcome delete_installed_version(const std::string& id) {
    // The safety check comes first, so an unsafe id is reported as a failure and never reaches the
    // in-use test or the deletion.
    if (!launch::is_safe_version_id(id)) return VERSION_DELETE_FAILED;
    if (version_in_use(id)) return VERSION_IN_USE;
    return util::delete_folder_tree(program::game_folder + "\\versions\\" + id) ? VERSION_DELETED
                                                                               : VERSION_DELETE_FAILED;
}

void step_launch_texts(LaunchTexts& t, const std::string& title_target, const std::string& subtitle_target) {
    step_label(t.title, title_target);
    step_label(t.subtitle, subtitle_target);
    bool moved = false;
    // title_top moves 2 per tick between 17 and 27, so 17, 19, …, 27 takes five ticks, matching
    // the fade.
    if (subtitle_target.empty() && t.title_top < 27) {
        t.title_top += 2;
        moved = true;
    } else if (!subtitle_target.empty() && t.title_top > 17) {
        t.title_top -= 2;
        moved = true;
    }
    // The subtitle is only repositioned on a tick that moves the title, so it keeps its 25-pixel
    // offset from the title.
    if (moved) t.subtitle_top = t.title_top + 25;
}

}  // namespace ui
