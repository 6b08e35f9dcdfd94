// Reading zip archives (jar files included) one entry at a time, over
// minizip's unzip interface, linked statically with zlib.
//
// Paths are code page 936 text and reach the system in UTF-16, so archives
// and targets with Chinese names work on every system locale. Entry names
// come back as stored in the archive ("/" separators, folders end in "/").
// A reader has one user at a time; readers on different threads are
// independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"

namespace util {

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive and stands on its first entry. An archive already
    // open is closed once the new one has opened; when the new one cannot
    // be opened the reader stays as it was.
    bool open(std::string_view path);
    // Number of entries of the open archive.
    bool entry_count(int64_t& count);
    // True when nothing is open or the archive closed cleanly.
    bool close();
    // False at the end of the list or on error.
    bool next_entry();
    bool open_entry();
    // Reads up to `size` bytes (at least 1) of the opened entry. The count
    // read: `out` receives exactly that many bytes when it is above 0 and
    // is left unchanged otherwise; 0 is the end of the entry, below 0 an error.
    int read_entry(Bytes& out, int size = 8192);
    // False also on a CRC mismatch after a complete read.
    bool close_entry();
    // Writes the current entry to `target`, making its folders. The bytes go
    // to a temporary file in the same folder, renamed over `target` only
    // when the whole entry was read and its CRC matched: a damaged entry or
    // a failed write leaves no file and never harms an existing one. A
    // folder entry (a target ending in a backslash) makes the folders and
    // gives false.
    bool extract_entry(std::string_view target);
    // The current entry's name as stored, up to its first zero byte and at
    // most 1024 bytes.
    bool entry_name(std::string& name);

    bool is_open() const { return handle_ != nullptr; }

private:
    char* buffer(size_t size);

    void* handle_ = nullptr;  // minizip's unzFile
    // Kept between reads: a large block allocated for every entry costs
    // more than inflating a small one (most of all under Wine).
    std::string buffer_;
};

// What unzip_all did with one archive.
struct UnzipReport {
    bool opened = false;               // the archive could be opened
    int64_t entries = 0;               // entries it lists
    int64_t files = 0;                 // files written
    int64_t folders = 0;               // folder entries made
    // Names that would have left the target folder (absolute, drive
    // letter, ".." segment, ':' stream, device name) and were not written.
    std::vector<std::string> refused;
    // Names that could not be read or written (damaged data, CRC error, no
    // room, path too long). No partial file of them is left behind.
    std::vector<std::string> failed;
    // Entries past a damaged part of the archive's directory.
    int64_t unreachable = 0;

    bool ok() const { return opened && refused.empty() && failed.empty() && unreachable == 0; }
};

// Unpacks every entry of `archive` under `target` (no trailing backslash
// needed), overwriting files of the same name; folder entries become
// folders. Without `keep_target`, the archive's own folder is the target.
// Unsafe names are refused and reported; the other entries are still
// unpacked. The archive is closed again before it returns.
UnzipReport unzip_all(ZipReader& reader, std::string_view archive, std::string_view target, bool keep_target = true);

// True when `out_path` (the target joined with an entry name, backslash
// separated) stays inside `target` once Windows has resolved it, and names
// no device. unzip_all checks every entry with it.
bool stays_inside_folder(std::string_view target, std::string_view out_path);

}  // namespace util
