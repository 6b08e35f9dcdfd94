// Why a file or folder cannot be written, found by looking at it: what a
// player is told when the launcher cannot keep their settings and accounts
// (a file standing where the folder belongs is not a full disk).
#pragma once

#include <cstdint>
#include <string_view>

namespace util {

enum class WriteProblem {
    none,
    file_in_place_of_folder,  // a file stands where the folder (or one above it) belongs
    folder_in_place_of_file,  // a folder stands where the file belongs
    folder_missing,           // the folder is not there (and was not made)
    read_only,                // the folder refuses new files: read-only, or no right to write
    read_only_file,           // the file is marked read-only
    disk_full,
    in_use,                   // another program holds the file and will not let it be replaced
    other,                    // the system's error code tells
};

struct WriteCheck {
    WriteProblem problem = WriteProblem::none;
    uint32_t error = 0;  // the system's code, where a call gave one
};

// Whether a new file can be made in `folder`: it is tried (a file that
// goes again at once, whatever happens to the process).
WriteCheck check_folder_writable(std::string_view folder);
// Whether the file at `path` can be replaced: its folder's check, then
// what stands at its name.
WriteCheck check_file_writable(std::string_view path);
// The problem a system error code stands for, as making or replacing a
// file gives it.
WriteProblem write_problem_of_error(uint32_t error);

}  // namespace util
