/*
 * Reads zip archives through minizip and unpacks them into a folder while guarding against hostile
 * archives. ZipReader wraps one open archive: open() reads it through a read-only memory view of
 * the whole file, or through minizip's own Windows file calls when that fails, and the entry calls
 * act on the directory's current entry. extract_entry inflates the current entry into a temporary
 * file beside its target, checks size and CRC itself, and renames the still-open file into place.
 * It keeps per-archive totals (written_, extracted_from_) that close() resets. unzip_all walks the
 * directory in order: it first flags entries whose data overlap, then checks each name and its
 * resolved path before making folders or extracting files, and stops on a ratio or total limit.
 */
#include "core/util/zip_reader.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include <unzip.h>
// After unzip.h: it needs zlib's declarations.
#include <iowin32.h>

#include "core/util/detail/open_file_rename.h"
#include "core/util/files.h"
#include "platform/text.h"

namespace util {

namespace {

// entry_name cuts longer names at this many bytes; its buffer holds one byte more and starts
// zeroed, so the text always ends in a null.
constexpr unsigned kNameBuffer = 1024;
// Larger than minizip's own input buffer, so each read fills a whole
// chunk of inflated output and the file sees few, large writes.
constexpr unsigned kExtractBuffer = 65536;

unzFile unz(void* h) { return static_cast<unzFile>(h); }

// minizip reaches the archive through these calls. Reading from a view of
// the whole file costs no system call per read: minizip seeks and reads
// a few bytes many times for every entry, and each of those would be a
// round trip to the system (a slow one under Wine).
struct MappedFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    // The read cursor that minizip moves with seek; it may pass size, and reads from there return
    // nothing.
    uint64_t pos = 0;
};

voidpf ZCALLBACK mapped_open(voidpf, const void* filename, int mode) {
    // Only read-only opens are served; any write mode gets null, so minizip's open fails.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    // Read sharing only: nobody can truncate the file under the view.
    HANDLE file = CreateFileW(static_cast<const wchar_t*>(filename), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    // An empty file, or one larger than this process can address, is not mapped: the open fails
    // and ZipReader::open falls back to plain file calls.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<uint64_t>(size.QuadPart) <= static_cast<uint64_t>(SIZE_MAX)) {
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping) view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    }
    // On any failure, whatever was opened so far is released before returning null.
    if (!view) {
        if (mapping) CloseHandle(mapping);
        CloseHandle(file);
        return nullptr;
    }
    // This state lives until mapped_close; minizip passes it back as `stream` to every other call.
    auto* m = new MappedFile;
    m->file = file;
    m->mapping = mapping;
    m->data = static_cast<const unsigned char*>(view);
    m->size = static_cast<uint64_t>(size.QuadPart);
    return m;
}

uLong ZCALLBACK mapped_read(voidpf, voidpf stream, void* buf, uLong size) {
    auto* m = static_cast<MappedFile*>(stream);
    // At or past the end nothing is copied; 0 tells minizip the data ran out.
    if (m->pos >= m->size) return 0;
    uint64_t n = std::min<uint64_t>(size, m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return static_cast<uLong>(n);
}

// The view is read-only, so every write reports no bytes written.
uLong ZCALLBACK mapped_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK mapped_tell(voidpf, voidpf stream) { return static_cast<MappedFile*>(stream)->pos; }

long ZCALLBACK mapped_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* m = static_cast<MappedFile*>(stream);
    // Example: SEEK_CUR with offset 30 at pos 100 moves to 130; no bound is set here.
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->pos : m->size;
    // An unknown origin returns -1 and leaves the position unchanged.
    if (origin != ZLIB_FILEFUNC_SEEK_SET && origin != ZLIB_FILEFUNC_SEEK_CUR && origin != ZLIB_FILEFUNC_SEEK_END) {
        return -1;
    }
    m->pos = base + offset;
    return 0;
}

int ZCALLBACK mapped_close(voidpf, voidpf stream) {
    auto* m = static_cast<MappedFile*>(stream);
    UnmapViewOfFile(m->data);
    CloseHandle(m->mapping);
    CloseHandle(m->file);
    delete m;
    return 0;
}

// No error is kept: a failed read already shows as a short count.
int ZCALLBACK mapped_error(voidpf, voidpf) { return 0; }

void fill_mapped_filefunc(zlib_filefunc64_def* io) {
    io->zopen64_file = mapped_open;
    io->zread_file = mapped_read;
    io->zwrite_file = mapped_write;
    io->ztell64_file = mapped_tell;
    io->zseek64_file = mapped_seek;
    io->zclose_file = mapped_close;
    io->zerror_file = mapped_error;
    io->opaque = nullptr;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Every missing folder of `folder`, from the outside in.
bool make_folders(const std::wstring& folder) {
    if (folder.empty()) return true;
    DWORD attrs = GetFileAttributesW(folder.c_str());
    // Something already at the name counts as success only when it is a folder; a file there fails
    // the whole chain.
    if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = folder.find_last_of(L"\\/");
    // Recursion stops at a drive root (the character before the cut is ':') and at a doubled
    // separator. Example: "D:\a\b" with nothing present makes "D:\a", then "D:\a\b".
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':' && !is_separator(folder[cut - 1])) {
        if (!make_folders(folder.substr(0, cut))) return false;
    }
    // A folder made meanwhile by another thread or process counts as made.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A name of our own beside the target, unique across threads and processes.
std::wstring temporary_beside(const std::wstring& target) {
    // Atomic, so two threads extracting at once get different numbers; the process id separates
    // processes. Example: "x.dat" in process 412 gives "x.dat.~412-1.part".
    static std::atomic<unsigned> counter{0};
    return target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".part";
}

bool write_all(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        // A write that reports zero bytes fails, so the loop cannot spin; a partial write advances
        // and the rest is retried.
        if (!WriteFile(file, data, size, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

// The entry name as a relative Windows path: separators turned into single
// backslashes, no leading or trailing one. Empty when nothing is left.
std::string relative_path_of(std::string_view name) {
    std::string out;
    for (char c : name) {
        char s = c == '/' ? '\\' : c;
        // A separator at the start or right after another is skipped, so "/a//b/" becomes "a\b"
        // once the trailing one is dropped below.
        if (s == '\\' && (out.empty() || out.back() == '\\')) continue;
        out.push_back(s);
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// The checks that need no file system: the shared rule for names from
// outside, then the same rule on the UTF-16 form that the system will see,
// since a code page 936 lead byte can swallow or hide a separator.
bool name_is_safe(std::string_view name, const std::wstring& wide) {
    // A name whose wide form comes out empty is refused too.
    if (name.empty() || wide.empty()) return false;
    // An absolute name is refused here, before relative_path_of strips its leading separator and
    // hides it.
    if (name.front() == '/' || name.front() == '\\') return false;
    if (!is_safe_relative_path(relative_path_of(name))) return false;
    size_t start = 0;
    // Each segment between separators is checked; an empty one, from a doubled or trailing
    // separator, passes every test.
    while (start <= wide.size()) {
        size_t end = wide.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring_view seg(wide.data() + start, end - start);
        // Characters Windows forbids in names; ':' also keeps out drive letters and alternate data
        // streams.
        if (seg.find_first_of(L":*?\"<>|") != std::wstring_view::npos) return false;
        // Windows drops trailing dots and spaces: ". ." and ".. " are "..".
        size_t keep = seg.find_last_not_of(L". ");
        // Example: ".." and ". ." keep nothing and are refused; "." alone is allowed; "a.." keeps
        // the 'a' and passes.
        if (!seg.empty() && keep == std::wstring_view::npos) {
            if (seg != L".") return false;
        }
        if (!seg.empty() && is_device_name(seg)) return false;
        for (wchar_t c : seg) {
            // Control characters below 0x20 are refused in any segment.
            if (c < 0x20) return false;
        }
        start = end + 1;
    }
    return true;
}

std::wstring full_path(const std::wstring& path) {
    // The first call asks for the size including the null; the second fills the buffer.
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return {};
    std::wstring out(need, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), need, out.data(), nullptr);
    // A result as large as the buffer means the second call needed more room; that and any error
    // give an empty path, which stays_inside_folder refuses.
    if (got == 0 || got >= need) return {};
    out.resize(got);
    return out;
}

}  // namespace

ZipReader::~ZipReader() { close(); }

bool ZipReader::open(std::string_view path) {
    std::wstring wide = platform::to_wide(path);
    // A path that converts to nothing is refused before minizip sees it.
    if (wide.empty()) return false;
    zlib_filefunc64_def io;
    fill_mapped_filefunc(&io);
    unzFile h = unzOpen2_64(wide.c_str(), &io);
    if (!h) {
        // No room to map it (a huge archive in a 32-bit process): read it
        // through minizip's own file calls instead.
        fill_win32_filefunc64W(&io);
        h = unzOpen2_64(wide.c_str(), &io);
    }
    if (!h) return false;
    // The previous archive is closed only after the new one has opened, so a failed open leaves
    // the reader as it was.
    close();
    handle_ = h;
    return true;
}

std::vector<uint64_t> ZipReader::overlapping_entries() {
    unzFile h = unz(handle_);
    struct Span {
        uint64_t start, size, index;
    };
    std::vector<Span> spans;
    std::vector<uint64_t> out;
    // An archive with no first entry gives an empty list.
    if (unzGoToFirstFile(h) != UNZ_OK) return out;
    for (uint64_t index = 0;; ++index) {
        unz_file_info64 info{};
        // Raw: reads the local header only, inflates nothing.
        if (unzGetCurrentFileInfo64(h, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
            unzOpenCurrentFile2(h, nullptr, nullptr, 1) == UNZ_OK) {
            // A span is where the entry's compressed data starts plus its compressed size. Index
            // counts directory order, as unzip_all's loop does. Entries that cannot be opened raw
            // get no span and are never flagged.
            spans.push_back({unzGetCurrentFileZStreamPos64(h), info.compressed_size, index});
            unzCloseCurrentFile(h);
        }
        if (unzGoToNextFile(h) != UNZ_OK) break;
    }
    // The reader goes back to the first entry: unzip_all starts extracting from wherever this
    // leaves it.
    unzGoToFirstFile(h);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    // The set keeps each index once and yields them ascending, which unzip_all's binary_search
    // needs.
    std::set<uint64_t> found;
    // Sorted by where their data starts, each entry's data must end before
    // the next one's local header could begin.
    uint64_t reach = 0;
    size_t reach_owner = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // reach is the furthest end of any earlier span, reach_owner the span that has it.
        // Example: A starts at 100 with size 50 and ends at 150; B starts at 120, before 150, so
        // both are flagged.
        if (i > 0 && spans[i].start < reach) {
            found.insert(spans[i].index);
            found.insert(spans[reach_owner].index);
        }
        uint64_t end = spans[i].start + spans[i].size;
        // Only a further end replaces the owner, so a short span inside a long one cannot hide a
        // later overlap with the long one.
        if (i == 0 || end > reach) {
            reach = end;
            reach_owner = i;
        }
    }
    out.assign(found.begin(), found.end());
    return out;
}

// count is left untouched when the global info cannot be read.
bool ZipReader::entry_count(int64_t& count) {
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(unz(handle_), &info) != UNZ_OK) return false;
    count = static_cast<int64_t>(info.number_entry);
    return true;
}

bool ZipReader::close() {
    // The totals belong to one archive and are cleared even when nothing is open.
    written_ = 0;
    extracted_from_.clear();
    if (!handle_) return true;
    int rc = unzClose(unz(handle_));
    handle_ = nullptr;
    return rc == UNZ_OK;
}

bool ZipReader::next_entry() { return unzGoToNextFile(unz(handle_)) == UNZ_OK; }

bool ZipReader::open_entry() { return unzOpenCurrentFile(unz(handle_)) == UNZ_OK; }

char* ZipReader::buffer(size_t size) {
    // The buffer only grows; a pointer from an earlier call is invalid after a larger request.
    if (buffer_.size() < size) buffer_.resize(size);
    return buffer_.data();
}

int ZipReader::read_entry(Bytes& out, int size) {
    // A size below 1 becomes 1, so minizip is never asked for zero bytes.
    if (size < 1) size = 1;
    char* data = buffer(static_cast<size_t>(size));
    int got = unzReadCurrentFile(unz(handle_), data, static_cast<unsigned>(size));
    // out changes only when bytes came; on 0 (end of entry) or a negative minizip error it keeps
    // what it held.
    if (got > 0) out.assign(data, static_cast<size_t>(got));
    return got;
}

bool ZipReader::close_entry() { return unzCloseCurrentFile(unz(handle_)) == UNZ_OK; }

bool ZipReader::fail(ZipFailure why) {
    failure_ = why;
    return false;
}

template <class Sink>
ZipFailure ZipReader::drain_entry(uint64_t declared, uint32_t crc_declared, uint64_t& got_total, Sink sink) {
    unzFile h = unz(handle_);
    char* data = buffer(kExtractBuffer);
    // minizip checks the CRC only when the data reached the declared size,
    // and stops at that size: a declared size larger than the data would
    // pass unchecked. Both are checked here whatever minizip does.
    ZipFailure why = ZipFailure::none;
    got_total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        int got = unzReadCurrentFile(h, data, kExtractBuffer);
        if (got == 0) break;
        if (got < 0) {
            why = ZipFailure::unreadable;
            break;
        }
        got_total += static_cast<uint64_t>(got);
        // Checked before the sink, so bytes past the declared size are never passed on. Example:
        // declared 10 and one read of 12 bytes gives got_total 12 > 10, ending with size_mismatch.
        if (got_total > declared) {
            why = ZipFailure::size_mismatch;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(got));
        if (!sink(static_cast<const char*>(data), got)) {
            why = ZipFailure::unwritable;
            break;
        }
    }
    // Data shorter than declared is caught here.
    if (why == ZipFailure::none && got_total != declared) why = ZipFailure::size_mismatch;
    if (why == ZipFailure::none && crc != crc_declared) why = ZipFailure::crc_mismatch;
    // Closing the entry checks the CRC of what minizip read.
    if (unzCloseCurrentFile(h) != UNZ_OK && why == ZipFailure::none) why = ZipFailure::crc_mismatch;
    return why;
}

bool ZipReader::read_entry_whole(Bytes& out, uint64_t limit) {
    failure_ = ZipFailure::none;
    out.clear();
    unzFile h = unz(handle_);
    unz_file_info64 info{};
    // !h covers a reader with no archive open.
    if (!h || unzGetCurrentFileInfo64(h, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return fail(ZipFailure::unreadable);
    }
    // Refused on its word, before a byte is inflated.
    if (info.uncompressed_size > limit || info.uncompressed_size > out.max_size()) return fail(ZipFailure::too_large);
    if (unzOpenCurrentFile(h) != UNZ_OK) return fail(ZipFailure::unreadable);
    // The reservation is bounded by the limit checked above.
    out.reserve(static_cast<size_t>(info.uncompressed_size));
    uint64_t got_total = 0;
    failure_ = drain_entry(info.uncompressed_size, static_cast<uint32_t>(info.crc), got_total,
                           [&](const char* data, int got) {
                               out.append(data, static_cast<size_t>(got));
                               return true;
                           });
    if (failure_ != ZipFailure::none) {
        // A failed read never leaves partial data in out.
        out.clear();
        return false;
    }
    return true;
}

bool ZipReader::extract_entry(std::string_view target) {
    failure_ = ZipFailure::none;
    unzFile h = unz(handle_);
    unz_file_info64 info{};
    unz64_file_pos position{};
    // position identifies the entry in the directory; its num_of_file is what extracted_from_
    // records.
    if (unzGetCurrentFileInfo64(h, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(h, &position) != UNZ_OK || unzOpenCurrentFile(h) != UNZ_OK) {
        return fail(ZipFailure::unreadable);
    }
    // Checked before anything is made: a refused entry leaves no trace.
    const uint64_t declared = info.uncompressed_size;
    auto refuse = [&](ZipFailure why) {
        unzCloseCurrentFile(h);
        return fail(why);
    };
    // extracted_from_ maps each data start already used to the entry that owned it. A different
    // entry pointing at the same data is refused; the same entry extracted again is not. The
    // record is made before the limit checks.
    const auto [first, fresh] = extracted_from_.emplace(unzGetCurrentFileZStreamPos64(h), position.num_of_file);
    if (!fresh && first->second != position.num_of_file) return refuse(ZipFailure::shared_data);
    const uint64_t packed = info.compressed_size;
    const uint64_t ratio = limits_.max_ratio;
    // With max_ratio 100 and 1000 packed bytes, more than 100000 declared bytes is refused; zero
    // packed bytes with a large size is refused outright. When packed*ratio would overflow it
    // exceeds any declared size, so that case passes.
    if (ratio > 0 && declared > limits_.ratio_exempt_bytes &&
        (packed == 0 || (packed <= UINT64_MAX / ratio && declared > packed * ratio))) {
        return refuse(ZipFailure::ratio_limit);
    }
    // Written as a subtraction so the sum cannot overflow. Example: max 1000, written 900,
    // declared 200: 900 > 800, refused.
    if (declared > limits_.max_total_bytes || written_ > limits_.max_total_bytes - declared) {
        return refuse(ZipFailure::total_limit);
    }

    std::wstring wide = platform::to_wide(target);
    size_t cut = wide.find_last_of(L"\\/");
    if (cut != std::wstring::npos) make_folders(wide.substr(0, cut));
    // A folder entry names no file to write.
    if (wide.empty() || cut == wide.size() - 1) return refuse(ZipFailure::unwritable);
    // Data goes to a temporary name beside the target, so the target never holds a partial file.
    std::wstring temp = temporary_beside(wide);
    // With no sharing and DELETE access, nobody else opens the partial file, and this handle can
    // rename or delete it.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return refuse(ZipFailure::unwritable);
    uint64_t got_total = 0;
    failure_ = drain_entry(declared, static_cast<uint32_t>(info.crc), got_total, [&](const char* data, int got) {
        return write_all(file, data, static_cast<DWORD>(got));
    });
    // The still-open file takes the target's name only after size and CRC passed.
    if (failure_ == ZipFailure::none && !detail::rename_open_file(file, wide)) failure_ = ZipFailure::unwritable;
    bool ok = failure_ == ZipFailure::none;
    // Otherwise it is marked to vanish when the handle closes.
    if (!ok) detail::delete_on_close(file);
    // A failed close fails the extraction too.
    if (!CloseHandle(file) && ok) {
        ok = false;
        failure_ = ZipFailure::unwritable;
    }
    if (!ok) {
        DeleteFileW(temp.c_str());  // in case the disposition was refused
        return false;
    }
    // Only successful extractions count toward the total limit.
    written_ += got_total;
    return true;
}

bool ZipReader::entry_name(std::string& name) {
    unz_file_info64 info{};
    char buffer[kNameBuffer + 1] = {};
    if (unzGetCurrentFileInfo64(unz(handle_), &info, buffer, kNameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    name.assign(buffer);
    return true;
}

bool stays_inside_folder(std::string_view target, std::string_view out_path) {
    std::wstring base = full_path(platform::to_wide(target));
    std::wstring full = full_path(platform::to_wide(out_path));
    if (base.empty() || full.empty()) return false;
    // The trailing separator keeps "C:\out" from matching "C:\outside\x".
    if (!is_separator(base.back())) base.push_back(L'\\');
    // The folder itself, or anything no longer than it, is not inside.
    if (full.size() <= base.size()) return false;
    // "\\.\" is where a device name resolves to.
    if (full.compare(0, 4, L"\\\\.\\") == 0 && base.compare(0, 4, L"\\\\.\\") != 0) return false;
    // Case-insensitive ordinal comparison of the prefix. Example: base "C:\Games\" matches
    // "c:\games\a.txt", but "C:\Games\..\a.txt" resolves to "C:\a.txt" and does not.
    return CompareStringOrdinal(full.data(), static_cast<int>(base.size()), base.data(), static_cast<int>(base.size()),
                                TRUE) == CSTR_EQUAL;
}

UnzipReport unzip_all(ZipReader& reader, std::string_view archive, std::string_view target, bool keep_target,
                      const ZipLimits& limits) {
    UnzipReport report;
    std::string folder(target);
    // Without keep_target the archive's own folder is the destination; an archive path with no
    // separator gives an empty folder.
    if (!keep_target) {
        std::string path(archive);
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        size_t cut = path.find_last_of('\\');
        folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
    // Trailing separators go, but not one right after a drive's colon: "D:\out\\" becomes
    // "D:\out", and "C:\" stays.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    // A failed open returns before opened is set.
    if (!reader.open(archive)) return report;
    reader.set_limits(limits);
    report.opened = true;
    int64_t count = 0;
    // When the count cannot be read it stays 0 and no entry is visited.
    reader.entry_count(count);
    report.entries = count;
    // Computed once before the walk; it leaves the reader on the first entry, where the loop
    // starts.
    const std::vector<uint64_t> overlapping = reader.overlapping_entries();
    for (int64_t i = 0; i < count; ++i) {
        std::string name;
        if (!reader.entry_name(name)) {
            // A name that cannot be read is recorded as an empty string.
            report.failed.push_back(name);
        } else if (std::binary_search(overlapping.begin(), overlapping.end(), static_cast<uint64_t>(i))) {
            // Entries sharing data with another are skipped whole: neither made nor counted as
            // failed.
            report.overlapping.push_back(name);
        } else {
            bool is_folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
            std::string relative = relative_path_of(name);
            std::string out = folder;
            if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back('\\');
            out += relative;
            // Both the name itself and its resolved place must pass before anything is touched.
            if (!name_is_safe(name, platform::to_wide(name)) || !stays_inside_folder(folder, out)) {
                report.refused.push_back(name);
            } else if (is_folder) {
                if (make_folders(platform::to_wide(out))) {
                    ++report.folders;
                } else {
                    report.failed.push_back(name);
                }
            } else if (reader.extract_entry(out)) {
                ++report.files;
            } else {
                report.failed.push_back(name);
                const ZipFailure why = reader.last_failure();
                // A limit stops the whole run; any other failure skips only this entry.
                if (why == ZipFailure::total_limit || why == ZipFailure::ratio_limit) {
                    report.stopped = why;
                    break;
                }
            }
        }
        if (i + 1 < count && !reader.next_entry()) {
            // The directory is damaged past this point: nothing more can be reached.
            report.unreachable = count - i - 1;
            break;
        }
    }
    // Every path after a successful open, a limit stop included, closes the reader here.
    reader.close();
    return report;
}

}  // namespace util
