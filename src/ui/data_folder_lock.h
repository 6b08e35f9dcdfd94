// One launcher per data folder. Two launchers on one folder lose each
// other's changes (each writes the accounts and settings it holds at its
// close, over the other's), so a second start in a folder whose launcher
// runs brings that one to the front and ends. The folder is named by its
// full path, normalised (short names, case, "..", links to it all name it
// one way), not by the program: two copies of tavro.exe beside one data
// folder are one launcher, two folders two. A launcher that ended in any
// way (a crash included) lets its folder go with its process.
#pragma once

#include <string>

struct HWND__;

namespace ui {

// The name the folder is known by: its full path, normalised, in upper
// case. Empty for an empty path.
std::wstring data_folder_key(const std::wstring& folder);

enum class FolderTaken {
    taken,           // this launcher has the folder
    shown_elsewhere  // another launcher has it, and was brought to the front
};

// Takes the data folder for this process, or, when another launcher has
// it, brings that one (its box, when it shows one) to the front. A
// launcher still starting is waited for until its window shows or it ends
// (then the folder is this one's); one that never shows a window is told
// in a box. Once taken, a second call changes nothing.
FolderTaken take_data_folder(const std::string& folder);

// Marks `window` as the window a second start brings to the front (once
// the folder is taken); the mark is taken off before the window goes.
void mark_launcher_window(HWND__* window);
void unmark_launcher_window();

// Lets the folder go, for the launcher that takes over from this one (the
// update's new program), which must not find it taken: from then on this
// launcher writes none of the player's files (data_folder_let_go).
// take_data_folder_back undoes it when the other could not be started;
// false when another launcher has taken the folder meanwhile.
void let_go_of_data_folder();
bool take_data_folder_back();
bool data_folder_let_go();

}  // namespace ui
