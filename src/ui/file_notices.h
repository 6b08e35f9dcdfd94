// What the player is told about the launcher's own files: at the start, a
// file it could not read (and where the copy of it is kept) and a data
// folder or file it cannot write; at the close, each file it could not
// save and why.
#pragma once

#include <string>
#include <vector>

#include "core/util/write_check.h"

namespace ui {

struct FileNotice {
    std::string title;
    std::string content;
};

// Looks at the data folder before the accounts are read: a folder or file
// that cannot be written is told; an account.json or Tavro.ini that cannot
// be read whole has a copy of it kept (as the save would keep it) and is
// told with where the copy is. One notice for each problem, in that order;
// none when all is well.
std::vector<FileNotice> check_player_files(const std::string& data_folder);

// The problem, in the player's words ("磁盘已满").
std::string write_problem_text(const util::WriteCheck& check);

// The box a close shows when files could not be saved: its title, and its
// content naming each file with the cause found there, and whether the
// file there stays as it was or there was none.
extern const char kUnsavedFilesTitle[];
std::string unsaved_files_message(const std::vector<std::string>& paths);

}  // namespace ui
