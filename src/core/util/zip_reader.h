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
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/text.h"

namespace util {

// Bounds on what extracting may write. Real jars compress by at most about
// 17:1 per entry (the highest of 7,791 entries in 75 jars measured: an XML
// file; native libraries 3:1 to 14:1), and deflate itself cannot pass about
// 1032:1; an archive made to fill the disk needs ratios near that ceiling.
// So 100:1 leaves real jars six times the room they use and stops a bomb
// at a tenth of its size. Small entries are exempt from the ratio (a few
// kilobytes of zeros compress far better and harm nobody).
struct ZipLimits {
    // All files written since the archive was opened. Natives jars unpack
    // to a few megabytes; the largest known ones to tens of megabytes.
    uint64_t max_total_bytes = 256ull << 20;
    uint32_t max_ratio = 100;  // 0: no bound on the ratio
    uint64_t ratio_exempt_bytes = 1ull << 20;
};

// Why the last extract_entry failed.
enum class ZipFailure {
    none,
    unreadable,     // no entry, a read or inflate error
    unwritable,     // the target could not be made or written
    size_mismatch,  // the data did not give the size the directory declares
    crc_mismatch,   // the data's CRC-32 is not the declared one
    shared_data,    // the entry's data belongs to another entry too
    total_limit,    // it would take the archive past max_total_bytes
    ratio_limit,    // it expands more than max_ratio
    too_large,      // it declares more than the caller takes (read_entry_whole)
};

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
    // Directory indexes (0-based) of the entries whose stored data overlaps
    // another entry's, found from where each entry's data begins and its
    // compressed size. Leaves the reader on the first entry.
    std::vector<uint64_t> overlapping_entries();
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
    // gives false. The entry must give exactly its declared size with its
    // declared CRC-32, stay within the limits, and not share its local
    // header with an entry extracted before; last_failure() tells why not.
    bool extract_entry(std::string_view target);
    ZipFailure last_failure() const { return failure_; }
    // Reads the current entry whole into `out`, under the same checks as
    // extract_entry: exactly its declared size with its declared CRC-32,
    // and refused before any reading when it declares more than `limit`
    // bytes. False, `out` empty and last_failure() telling why, otherwise.
    // The one way to read an entry from outside into memory.
    bool read_entry_whole(Bytes& out, uint64_t limit);
    // The limits of extract_entry; they apply from the next extraction on.
    void set_limits(const ZipLimits& limits) { limits_ = limits; }
    const ZipLimits& limits() const { return limits_; }
    // Bytes extract_entry wrote since the archive was opened.
    uint64_t written() const { return written_; }
    // The current entry's name as stored, up to its first zero byte and at
    // most 1024 bytes.
    bool entry_name(std::string& name);

    bool is_open() const { return handle_ != nullptr; }

private:
    char* buffer(size_t size);
    // Reads the opened entry to its end, handing each block to `sink`
    // (false: stop, unwritable), checks the size and CRC-32 the directory
    // declares and closes the entry. The failure, none when all held.
    template <class Sink>
    ZipFailure drain_entry(uint64_t declared, uint32_t crc, uint64_t& got_total, Sink sink);

    bool fail(ZipFailure why);

    void* handle_ = nullptr;  // minizip's unzFile
    ZipLimits limits_;
    ZipFailure failure_ = ZipFailure::none;
    uint64_t written_ = 0;
    // Local header offset -> directory index of the entry extracted from it.
    std::map<uint64_t, uint64_t> extracted_from_;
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
    // Entries whose data overlaps another entry's (several directory
    // entries pointing at one local header, as archives built to fill the
    // disk do). None of them is written.
    std::vector<std::string> overlapping;
    // Set when unpacking stopped early: the archive would have written past
    // the total limit, or an entry expanded more than any real jar does.
    // The entry that tripped it is in `failed`; later ones were not tried.
    ZipFailure stopped = ZipFailure::none;

    bool ok() const {
        return opened && refused.empty() && failed.empty() && overlapping.empty() && unreachable == 0 &&
               stopped == ZipFailure::none;
    }
};

// Unpacks every entry of `archive` under `target` (no trailing backslash
// needed), overwriting files of the same name; folder entries become
// folders. Without `keep_target`, the archive's own folder is the target.
// Unsafe names are refused and reported; the other entries are still
// unpacked. The archive is closed again before it returns. `limits` bound
// what the whole archive may write (see ZipLimits).
UnzipReport unzip_all(ZipReader& reader, std::string_view archive, std::string_view target, bool keep_target = true,
                      const ZipLimits& limits = {});

// True when `out_path` (the target joined with an entry name, backslash
// separated) stays inside `target` once Windows has resolved it, and names
// no device. unzip_all checks every entry with it.
bool stays_inside_folder(std::string_view target, std::string_view out_path);

}  // namespace util
