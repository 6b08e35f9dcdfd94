// Folder, file and path helpers. Paths are code page 936 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

bool file_exists(std::string_view path);   // files and folders alike
bool is_directory(std::string_view path);
// Makes every missing folder of the path; true on success.
bool ensure_folder_exists(std::string_view folder);
// 0 existed, 1 made, -1 failed or blank. A name without a backslash is made
// under the run folder (written back into `path`).
int create_folder_path(std::string& path);
std::string folder_of_path(std::string_view path);
std::string parent_folder(std::string_view path);
void shell_open(std::string_view target);

// A path as code page 936 text, through its short (8.3) form where the
// long one does not fit: platform::path_in_code_page.
std::string path_in_code_page(std::wstring_view path, bool* held = nullptr);

// The running program's folder, without a trailing backslash (through its
// short name where the long one does not fit the code page).
std::string run_folder();
// Whether run_folder() names the folder: false when its path holds
// characters code page 936 lacks and it has no short name.
bool run_folder_held();
// The running program's full path, however long it is (short where it
// must be, as run_folder()).
std::string running_program_path();
std::wstring running_program_path_w();

// Whole file; empty when it cannot be read (`ok` tells the two apart). A
// file larger than `max_bytes` is not read: empty, and `ok` false.
std::string read_file(std::string_view path, bool* ok = nullptr, uint64_t max_bytes = UINT64_MAX);
std::string read_file(std::wstring_view path, bool* ok = nullptr, uint64_t max_bytes = UINT64_MAX);
// The file's first `max_bytes` (fewer when it is shorter) and its whole
// size; empty and 0 when it cannot be read.
std::string read_file_head(std::string_view path, size_t max_bytes, uint64_t& file_size);
// Whether both files can be read and hold the same bytes; reading stops at
// the first block that differs.
bool same_file_bytes(std::string_view a, std::string_view b);
bool same_file_bytes(std::wstring_view a, std::wstring_view b);
// Writes to a temporary file in the same folder and renames it over the
// old one, so a crash never leaves a half-written file. True on success.
// With `keep_old_aside`, a copy of the file there is kept right before the
// rename, once the new bytes are written whole: a copy kept earlier that
// holds its bytes (the one keep_file_aside made and the player was told
// of) is the copy, else one is made; `kept_as` names it (empty when there
// was no file). At every step the path holds a whole file, the old one or
// the new. When a step fails, the old file is where it was, as it was, no
// copy is made, and the result is false.
bool write_file_atomic(std::string_view path, std::string_view bytes, bool keep_old_aside = false,
                       std::string* kept_as = nullptr);

// The steps of write_file_atomic, in order: before the temporary file is
// made, once it holds the new bytes whole, once the old file's copy is kept
// (only when one is), and once the new file has the target's name.
enum class SaveStep { before_write, written, kept_aside, renamed };

// Keeps a copy of a file the program could not read whole, as
// "<path>.bad-<time>" (or "-<n>" after that when the name is taken), so
// that the next save cannot write over what it may still hold, and the
// player, told where it is, has it as it was found. The file stays where
// it is. The copy is a file of its own (an editor that saves the file in
// place leaves it as it was), written under a temporary name and named
// only once whole. A copy kept earlier that holds the same bytes is the
// copy: no other is made. True when there is one; `kept_as` then names it.
// (kept_copies.cpp)
bool keep_file_aside(std::string_view path, std::string* kept_as = nullptr);

// True when `name` may be used as one path segment or relative path below
// a folder: no "..", no absolute path, no drive letter, no ':' stream, no
// segment ending in a dot or space (Windows strips those: ". ." is "..",
// "x." is "x") and no device name. The one check for every name from
// outside that becomes a file or folder name.
bool is_safe_relative_path(std::string_view name);

// True when Windows opens a device, not a file, for this one file or folder
// name in any folder: CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0-9
// and LPT0-9 (and the superscript ports 1 to 3), in any case, with any
// extension and with spaces before it ("nul .txt", "com1.png").
bool is_device_name(std::string_view segment);
bool is_device_name(std::wstring_view segment);

// What the system tells of the file at `path` without opening it to read:
// its identity (its volume and its number there, which every name of it
// shares; a rename puts another file under the name), its size and its
// last write time (FILETIME ticks). False when it cannot be asked.
struct FileIdentity {
    uint32_t volume = 0, index_high = 0, index_low = 0;
    uint64_t size = 0, written = 0;
    bool same_file(const FileIdentity& o) const {
        return volume == o.volume && index_high == o.index_high && index_low == o.index_low;
    }
};
bool file_identity(const std::wstring& path, FileIdentity& id);

}  // namespace util
