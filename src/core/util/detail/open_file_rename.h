// Renaming a file through the handle that has it open, shared by the
// writers of files and of unpacked zip entries.
#pragma once

#include <string>

namespace util::detail {

// Renames the open file `file` (a HANDLE opened with DELETE access) to
// `target`, replacing what is there (unless `replace` is false: a taken
// name then refuses). The handle stays open and keeps naming the file:
// nobody can take or delete it between the write and the rename, and the
// system is spared a second lookup and open of the file.
bool rename_open_file(void* file, const std::wstring& target, bool replace = true);

// Marks the open file `file` (DELETE access) for deletion when it closes.
void delete_on_close(void* file);

}  // namespace util::detail
