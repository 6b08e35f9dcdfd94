// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace testenv {

// A fresh, empty folder for one test (code page 936 path, no trailing
// backslash), in the program's own folder of the temporary folder, which
// is removed with everything in it once the tests are over: a run that
// cannot remove it (a file still open there) fails.
std::string temp_folder(const std::string& name = "t");

// Makes the program's own folder in `parent`, named from the process id
// `id`; what an ended program of that id left there goes first. With
// `hold`, the folder is held open (*hold, closed by the caller) so that no
// sweep of another program can take it.
std::wstring claim_folder(const std::wstring& parent, unsigned long id, void** hold = nullptr);
// Removes from `parent` the folders claim_folder made for programs that are
// no longer running (stopped before their end, they could not remove them).
void remove_ended_programs_folders(const std::wstring& parent);

// The project's source folder as a Windows path (through Wine's Z: drive).
std::string source_folder();

// Whole file as bytes; empty when missing.
std::string read_file(const std::string& path);
// Writes bytes to a file, making its folder; true on success.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace testenv

namespace testenv {
// The build folder as a Windows path (through Wine's Z: drive).
std::string binary_folder();
// Names of the files (not folders) in a folder, in listing order.
std::vector<std::string> files_in(const std::string& folder);
// The whole path of an existing entry in its short form, as the system
// gives it (GetShortPathNameW); empty when it gives none.
std::wstring short_path(const std::wstring& path);
}  // namespace testenv
