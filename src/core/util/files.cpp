/*
 * Folder, file and path helpers built on the Windows wide-character calls, each narrow path first
 * turned wide through platform::to_wide. Files are read whole or as a head, under a byte cap,
 * through handles shared for read, write and delete so that a reader never blocks a writer.
 * write_file_atomic writes a temporary it holds open unshared and tells reached_save_step of each
 * SaveStep. It asks keep_in_save for the old file's copy right before renaming the open handle
 * over the target, then clears temporaries that dead writers left. is_safe_relative_path, with
 * is_device_name, judges names from outside before they become paths.
 */
#include "core/util/files.h"

#include <windows.h>
#include <dbghelp.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "core/util/detail/kept_copies.h"
#include "core/util/detail/module_path.h"
#include "core/util/detail/open_file_rename.h"
#include "core/util/detail/save_steps.h"
#include "core/util/text.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace util {

namespace {

std::wstring wide(std::string_view s) { return platform::to_wide(s); }

// SHFileOperationW reads pFrom as a list ended by two nulls: the pushed L'\0' and the string's own
// terminator make them. It asks nothing and shows nothing, and its result is not looked at.
void remove_tree(const std::wstring& dir) {
    std::wstring from = dir;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

bool folder_exists_w(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// PathFileExistsW answers true for folders as well as files.
bool file_exists(std::string_view path) { return PathFileExistsW(wide(path).c_str()) == TRUE; }

bool is_directory(std::string_view path) {
    // PathIsDirectoryW gives FILE_ATTRIBUTE_DIRECTORY, not TRUE, for a folder, hence the
    // comparison.
    return PathIsDirectoryW(wide(path).c_str()) == FILE_ATTRIBUTE_DIRECTORY;
}

bool ensure_folder_exists(std::string_view folder) {
    std::wstring w = wide(folder);
    if (w.empty()) return false;
    // The added backslash lets the loop see a separator after the last level too: "C:\a\b" becomes
    // "C:\a\b\", and the levels tried are "C:\a" and then "C:\a\b".
    if (w.back() != L'\\') w.push_back(L'\\');
    // MakeSureDirectoryPathExists has no wide form; walk the levels ourselves
    // so paths outside the system code page work too.
    for (size_t i = 0; i < w.size(); ++i) {
        // A separator at the very start would give an empty level.
        if (w[i] != L'\\' || i == 0) continue;
        std::wstring level = w.substr(0, i);
        // A drive such as "C:" cannot be made and is passed over.
        if (level.size() == 2 && level[1] == L':') continue;  // drive
        // ERROR_ALREADY_EXISTS covers a folder another process made between the check and the
        // create.
        if (!folder_exists_w(level) && !CreateDirectoryW(level.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

int create_folder_path(std::string& path) {
    // A blank name is refused before it could turn into the run folder.
    if (trim_text(path).empty()) return -1;
    // For example "saves" becomes "<run folder>\saves", and the caller's string now holds that
    // full path.
    if (path.find('\\') == std::string::npos) path = run_folder() + "\\" + path;
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (folder_exists_w(wide(p))) return 0;

    std::vector<std::string> parts = split_text(p, "\\");
    if (parts.empty()) return -1;
    // The first part (the drive, for a full path) is taken as it is and never made.
    std::string growing = parts[0];
    std::string topmost_made;
    for (size_t i = 1; i < parts.size(); ++i) {
        growing += "\\" + parts[i];
        std::wstring w = wide(growing);
        if (folder_exists_w(w)) continue;
        if (!CreateDirectoryW(w.c_str(), nullptr)) {
            // Only the topmost folder this call made is removed, with everything under it. With
            // "C:\a" there, a failure making "C:\a\b\c\d" removes "C:\a\b" and leaves "C:\a" as it
            // was found.
            if (!topmost_made.empty()) remove_tree(wide(topmost_made));
            return -1;
        }
        if (topmost_made.empty()) topmost_made = growing;
    }
    return folder_exists_w(wide(p)) ? 1 : -1;
}

std::string folder_of_path(std::string_view path) {
    // The trailing backslash is kept: "C:\a\b.txt" gives "C:\a\"; a path without a backslash gives
    // empty.
    size_t at = path.find_last_of('\\');
    if (at == std::string_view::npos) return {};
    return std::string(path.substr(0, at + 1));
}

std::string parent_folder(std::string_view path) {
    // One trailing backslash goes first, so "C:\a\b\" gives "C:\a\", as "C:\a\b" does.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return folder_of_path(path);
}

void shell_open(std::string_view target) {
    // The result is not looked at: a target that cannot be opened passes silently.
    ShellExecuteW(nullptr, L"open", wide(target).c_str(), L"", L"", SW_SHOWNORMAL);
}

namespace detail {

std::wstring module_path(void* module, size_t first_buffer) {
    // A path may pass MAX_PATH (long-path folders): the buffer grows until
    // the whole name fits, since a name that fills it may have been cut.
    std::wstring buf(std::max<size_t>(first_buffer, 1), L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the name may have been cut. With a 260-character
        // buffer and a 300-character path, the first call returns 260, the buffer grows to 520,
        // and the second call returns 300, which is kept.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        if (buf.size() >= 32768) return {};  // the system's longest path
        buf.resize(buf.size() * 2);
    }
}

}  // namespace detail

std::wstring running_program_path_w() { return detail::module_path(nullptr, MAX_PATH); }

std::string path_in_code_page(std::wstring_view path, bool* held) { return platform::path_in_code_page(path, held); }

std::string running_program_path() { return path_in_code_page(running_program_path_w()); }

namespace {

std::wstring run_folder_w() {
    std::wstring path = running_program_path_w();
    // Cuts at the last backslash; a path without one is returned whole, an empty one stays empty.
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) path.resize(slash);
    return path;
}

}  // namespace

std::string run_folder() {
    const std::wstring path = run_folder_w();
    if (path.empty()) return {};
    return path_in_code_page(path);
}

bool run_folder_held() {
    bool held = false;
    const std::wstring path = run_folder_w();
    // The comma expression calls path_in_code_page only for what it writes into `held`, then
    // yields `held`.
    return !path.empty() && (path_in_code_page(path, &held), held);
}

std::string read_file(std::wstring_view path, bool* ok, uint64_t max_bytes) {
    // Set false first, so every early return reports failure.
    if (ok) *ok = false;
    HANDLE h = CreateFileW(std::wstring(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    bool good = GetFileSizeEx(h, &size) && static_cast<uint64_t>(size.QuadPart) <= max_bytes &&
                static_cast<uint64_t>(size.QuadPart) < SIZE_MAX - 65536;
    std::string out;
    if (good) {
        // One byte more than the size asks the file in one read that
        // already sees its end: under Wine every call into the system
        // is a round trip. A file that grows meanwhile is read on.
        out.resize(static_cast<size_t>(size.QuadPart) + 1);
        size_t have = 0;
        for (;;) {
            // A buffer that filled means the file grew after its size was taken: for a 100-byte
            // file the buffer is 101, the read gets 100 < 101 and stops, but getting all 101 grows
            // the buffer and reads on.
            if (have == out.size()) out.resize(out.size() + 65536);
            // ReadFile counts in a DWORD, so each call asks at most 1 GiB.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(h, out.data() + have, want, &got, nullptr) || have + got > max_bytes) {
                good = false;
                break;
            }
            have += got;
            if (got < want) break;  // the end of the file
        }
        // Any failure, including passing `max_bytes` while the file grows, returns empty.
        out.resize(good ? have : 0);
    }
    CloseHandle(h);
    if (ok) *ok = good;
    return out;
}

std::string read_file(std::string_view path, bool* ok, uint64_t max_bytes) {
    return read_file(std::wstring_view(wide(path)), ok, max_bytes);
}

bool same_file_bytes(std::wstring_view a, std::wstring_view b) {
    const auto open = [](std::wstring_view path) {
        return platform::Handle(CreateFileW(std::wstring(path).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    };
    const platform::Handle x = open(a);
    if (!x) return false;
    const platform::Handle y = open(b);
    if (!y) return false;
    LARGE_INTEGER size_x{}, size_y{};
    // Files of different sizes are never read.
    if (!GetFileSizeEx(x.get(), &size_x) || !GetFileSizeEx(y.get(), &size_y) || size_x.QuadPart != size_y.QuadPart)
        return false;
    constexpr DWORD kBlock = 1u << 16;
    std::string p(kBlock, '\0'), q(kBlock, '\0');
    for (;;) {
        DWORD got_p = 0, got_q = 0;
        if (!ReadFile(x.get(), p.data(), kBlock, &got_p, nullptr) || !ReadFile(y.get(), q.data(), kBlock, &got_q, nullptr) ||
            got_p != got_q || std::memcmp(p.data(), q.data(), got_p) != 0)
            return false;
        // Both reads reaching the end together (0 bytes each) after matching blocks means the
        // files are equal.
        if (got_p == 0) return true;
    }
}

bool same_file_bytes(std::string_view a, std::string_view b) { return same_file_bytes(wide(a), wide(b)); }

std::string read_file_head(std::string_view path, size_t max_bytes, uint64_t& file_size) {
    file_size = 0;
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    std::string out;
    // A negative size is treated as unreadable: empty, with `file_size` 0.
    if (GetFileSizeEx(h, &size) && size.QuadPart >= 0) {
        out.resize(static_cast<size_t>(std::min<uint64_t>(max_bytes, static_cast<uint64_t>(size.QuadPart))));
        size_t have = 0;
        while (have < out.size()) {
            DWORD got = 0;
            if (!ReadFile(h, out.data() + have, static_cast<DWORD>(out.size() - have), &got, nullptr) || got == 0) break;
            have += got;
        }
        // `file_size` is set only when the whole head was read; a file that shrank meanwhile gives
        // empty and 0. An empty file also gives empty and 0, as a failure does.
        if (have == out.size()) {
            file_size = static_cast<uint64_t>(size.QuadPart);
        } else {
            out.clear();
        }
    }
    CloseHandle(h);
    return out;
}

namespace {

bool is_digits(std::wstring_view s) {
    // Empty is refused, so "save.dat.tmp-5" is no temporary.
    if (s.empty()) return false;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') return false;
    }
    return true;
}

// True for "<base>.tmp<digits>-<digits>", the names write_file_atomic uses.
bool is_temporary_of(std::wstring_view name, std::wstring_view base) {
    const std::wstring_view tag = L".tmp";
    if (name.size() <= base.size() + tag.size()) return false;
    // The base compares without regard to case, as the folder's names do, and the tag compares
    // exactly: "SAVE.DAT.tmp1234-56" is a temporary of "save.dat", but "save.dat.tmp12-" is not.
    if (CompareStringOrdinal(name.data(), static_cast<int>(base.size()), base.data(), static_cast<int>(base.size()),
                             TRUE) != CSTR_EQUAL ||
        name.substr(base.size(), tag.size()) != tag) {
        return false;
    }
    std::wstring_view rest = name.substr(base.size() + tag.size());
    size_t dash = rest.find(L'-');
    return dash != std::wstring_view::npos && is_digits(rest.substr(0, dash)) && is_digits(rest.substr(dash + 1));
}

}  // namespace

namespace detail {

void remove_stale_temporaries(const std::wstring& target) {
    size_t cut = target.find_last_of(L"\\/");
    // The folder keeps its trailing separator, so the folder plus a found name is the file's full
    // path.
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
    const std::wstring base = cut == std::wstring::npos ? target : target.substr(cut + 1);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileExW((target + L".tmp*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // The wildcard search can match more than the pattern; is_temporary_of keeps only exact
        // temporary names, and folders are skipped.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_temporary_of(fd.cFileName, base)) continue;
        // Share mode 0 makes the open fail while a living writer holds the file; an open that
        // succeeds deletes the file when the handle closes.
        HANDLE h = CreateFileW((folder + fd.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

}  // namespace detail

bool write_file_atomic(std::string_view path, std::string_view bytes, bool keep_old_aside, std::string* kept_as) {
    std::wstring target = wide(path);
    // The process and thread ids keep two threads saving the same target from sharing a temporary;
    // CREATE_ALWAYS overwrites a leftover of the same name.
    std::wstring temp = target + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetCurrentThreadId());
    detail::reached_save_step(SaveStep::before_write, target);
    // Open, unshared, until it has its final name: see remove_stale_temporaries.
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        // Each write is at most 1 MiB and must put all of it; a short write fails the save.
        ok = WriteFile(h, bytes.data() + done, chunk, &put, nullptr) && put == chunk;
        done += put;
    }
    // The bytes reach the disk before the rename can put them under the target's name.
    ok = ok && FlushFileBuffers(h);
    if (ok) detail::reached_save_step(SaveStep::written, target);
    // The old file's copy is made last, right before the rename: the
    // target's own name goes on holding the old file until the rename puts
    // the new one there, so a crash at any step leaves a whole file under
    // that name.
    std::wstring kept;
    int keep = 0;
    // A copy is asked for only when something is at the target.
    if (ok && keep_old_aside && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        keep = detail::keep_in_save(target, kept);
        // keep_in_save giving -1 stops the save before the rename, so the old file stays.
        ok = keep >= 0;
        if (ok) detail::reached_save_step(SaveStep::kept_aside, target);
    }
    if (ok) ok = detail::rename_open_file(h, target);
    if (ok) detail::reached_save_step(SaveStep::renamed, target);
    // The old file is still where it was: a copy made for this write goes.
    if (!ok && keep > 0) DeleteFileW(kept.c_str());
    // The temporary is marked for deletion through its own handle; the DeleteFileW below tries
    // again by name.
    if (!ok) detail::delete_on_close(h);
    if (!CloseHandle(h)) ok = false;
    if (!ok) {
        DeleteFileW(temp.c_str());  // in case the deletion was refused
        return false;
    }
    // Runs only after a successful save.
    detail::remove_stale_temporaries(target);
    if (kept_as) *kept_as = kept.empty() ? std::string() : platform::from_wide(kept);
    return true;
}

bool is_device_name(std::wstring_view segment) {
    size_t dot = segment.find(L'.');
    // Only the part before the first dot counts, with trailing spaces and dots dropped: "nul .txt"
    // gives "nul ", then "NUL".
    std::wstring base(segment.substr(0, dot));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    for (auto& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* d : kDevices) {
        if (base == d) return true;
    }
    // Exactly one character after COM or LPT, 0 included: "COM1" and "lpt0" match, "COM10" does
    // not.
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t n = base[3];
        // Windows also treats the superscript digits 1 to 3 as port numbers.
        return (n >= L'0' && n <= L'9') || n == L'\u00b9' || n == L'\u00b2' || n == L'\u00b3';
    }
    return false;
}

bool is_device_name(std::string_view segment) {
    // Every device name is ASCII but the superscript ports: only a name of
    // another byte goes through the conversion.
    for (char c : segment)
        if (static_cast<unsigned char>(c) >= 0x80) return is_device_name(std::wstring_view(wide(segment)));
    size_t dot = segment.find('.');
    std::string_view base = segment.substr(0, dot);
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
    // Every device name is 3 to 7 characters long, so others are refused before the copy.
    if (base.size() < 3 || base.size() > 7) return false;
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const char* d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (upper == d) return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '0' && upper[3] <= '9';
}

bool is_safe_relative_path(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    // A colon anywhere refuses the name, both "C:x" and "a:stream".
    if (name.find(':') != std::string_view::npos) return false;  // drive letters and streams
    size_t pos = 0;
    // `<=` lets the segment after the last separator be checked; "a/b." gives "a" and then "b.",
    // which is refused.
    while (pos <= name.size()) {
        size_t end = name.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = name.size();
        std::string_view seg = name.substr(pos, end - pos);
        pos = end + 1;
        // "a//b" and a folder's trailing separator; "." names the folder itself.
        if (seg.empty() || seg == ".") continue;
        // Windows strips trailing dots and spaces: ".." and ". ." name the
        // parent, "x." makes "x", a file other than the one named.
        if (seg.back() == '.' || seg.back() == ' ') return false;
        if (is_device_name(seg)) return false;
    }
    return true;
}

namespace detail {

bool rename_open_file(void* file, const std::wstring& target, bool replace) {
    size_t name_bytes = target.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO already holds room for one wide character of FileName, so the zeroed buffer
    // has space past the name for a terminator.
    std::string buffer(sizeof(FILE_RENAME_INFO) + name_bytes, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // With `replace` false, a target that exists makes the call fail.
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, target.data(), name_bytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

void delete_on_close(void* file) {
    FILE_DISPOSITION_INFO gone{TRUE};
    // The result is not looked at; write_file_atomic deletes the temporary by name afterwards.
    SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
}

}  // namespace detail

bool file_identity(const std::wstring& path, FileIdentity& id) {
    // Only attribute access is asked, with every kind of sharing, so files others hold open can
    // still be asked.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index_high = info.nFileIndexHigh;
    id.index_low = info.nFileIndexLow;
    // Size and write time are each joined from their high and low 32-bit halves into one 64-bit
    // value.
    id.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    id.written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
    return true;
}

}  // namespace util
