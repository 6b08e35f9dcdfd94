#include "core/util/zip_reader.h"

#include <windows.h>

#include <atomic>
#include <cwctype>

#include <iowin32.h>
#include <unzip.h>

#include "core/util/files.h"
#include "platform/text.h"

namespace util {

namespace {

constexpr unsigned kNameBuffer = 1024;
// Larger than minizip's own input buffer, so each read fills a whole
// chunk of inflated output and the file sees few, large writes.
constexpr unsigned kExtractBuffer = 65536;

unzFile unz(void* h) { return static_cast<unzFile>(h); }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Every missing folder of `folder`, from the outside in.
bool make_folders(const std::wstring& folder) {
    if (folder.empty()) return true;
    DWORD attrs = GetFileAttributesW(folder.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':' && !is_separator(folder[cut - 1])) {
        if (!make_folders(folder.substr(0, cut))) return false;
    }
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A name of our own beside the target, unique across threads and processes.
std::wstring temporary_beside(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    return target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".part";
}

bool write_all(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(file, data, size, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

// Windows opens a device, not a file, for these names in any folder and
// with any extension ("nul.txt", "COM1.dll").
bool is_device_name(std::wstring_view segment) {
    size_t dot = segment.find(L'.');
    std::wstring base(segment.substr(0, dot));
    while (!base.empty() && (base.back() == L' ' || base.back() == L'.')) base.pop_back();
    for (auto& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* d : kDevices) {
        if (base == d) return true;
    }
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        wchar_t n = base[3];
        // Windows also treats the superscript digits 1 to 3 as port numbers.
        return (n >= L'0' && n <= L'9') || n == L'\u00b9' || n == L'\u00b2' || n == L'\u00b3';
    }
    return false;
}

// The entry name as a relative Windows path: separators turned into single
// backslashes, no leading or trailing one. Empty when nothing is left.
std::string relative_path_of(std::string_view name) {
    std::string out;
    for (char c : name) {
        char s = c == '/' ? '\\' : c;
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
    if (name.empty() || wide.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (!is_safe_relative_path(relative_path_of(name))) return false;
    size_t start = 0;
    while (start <= wide.size()) {
        size_t end = wide.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring_view seg(wide.data() + start, end - start);
        if (seg.find_first_of(L":*?\"<>|") != std::wstring_view::npos) return false;
        // Windows drops trailing dots and spaces: ". ." and ".. " are "..".
        size_t keep = seg.find_last_not_of(L". ");
        if (!seg.empty() && keep == std::wstring_view::npos) {
            if (seg != L".") return false;
        }
        if (!seg.empty() && is_device_name(seg)) return false;
        for (wchar_t c : seg) {
            if (c < 0x20) return false;
        }
        start = end + 1;
    }
    return true;
}

std::wstring full_path(const std::wstring& path) {
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return {};
    std::wstring out(need, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), need, out.data(), nullptr);
    if (got == 0 || got >= need) return {};
    out.resize(got);
    return out;
}

}  // namespace

ZipReader::~ZipReader() { close(); }

bool ZipReader::open(std::string_view path) {
    std::wstring wide = platform::to_wide(path);
    if (wide.empty()) return false;
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    unzFile h = unzOpen2_64(wide.c_str(), &io);
    if (!h) return false;
    close();
    handle_ = h;
    return true;
}

bool ZipReader::entry_count(int64_t& count) {
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(unz(handle_), &info) != UNZ_OK) return false;
    count = static_cast<int64_t>(info.number_entry);
    return true;
}

bool ZipReader::close() {
    if (!handle_) return true;
    int rc = unzClose(unz(handle_));
    handle_ = nullptr;
    return rc == UNZ_OK;
}

bool ZipReader::next_entry() { return unzGoToNextFile(unz(handle_)) == UNZ_OK; }

bool ZipReader::open_entry() { return unzOpenCurrentFile(unz(handle_)) == UNZ_OK; }

int ZipReader::read_entry(Bytes& out, int size) {
    if (size < 1) size = 1;
    std::string buffer(static_cast<size_t>(size), '\0');
    int got = unzReadCurrentFile(unz(handle_), buffer.data(), static_cast<unsigned>(size));
    if (got > 0) {
        buffer.resize(static_cast<size_t>(got));
        out = std::move(buffer);
    }
    return got;
}

bool ZipReader::close_entry() { return unzCloseCurrentFile(unz(handle_)) == UNZ_OK; }

bool ZipReader::extract_entry(std::string_view target) {
    unzFile h = unz(handle_);
    if (unzOpenCurrentFile(h) != UNZ_OK) return false;
    std::wstring wide = platform::to_wide(target);
    size_t cut = wide.find_last_of(L"\\/");
    if (cut != std::wstring::npos) make_folders(wide.substr(0, cut));
    // A folder entry names no file to write.
    if (wide.empty() || cut == wide.size() - 1) {
        unzCloseCurrentFile(h);
        return false;
    }
    std::wstring temp = temporary_beside(wide);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        unzCloseCurrentFile(h);
        return false;
    }
    std::string buffer(kExtractBuffer, '\0');
    bool ok = true;
    for (;;) {
        int got = unzReadCurrentFile(h, buffer.data(), kExtractBuffer);
        if (got == 0) break;
        if (got < 0 || !write_all(file, buffer.data(), static_cast<DWORD>(got))) {
            ok = false;
            break;
        }
    }
    // Closing the entry checks the CRC of what was read.
    if (unzCloseCurrentFile(h) != UNZ_OK) ok = false;
    if (!CloseHandle(file)) ok = false;
    if (ok) ok = MoveFileExW(temp.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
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
    if (!is_separator(base.back())) base.push_back(L'\\');
    if (full.size() <= base.size()) return false;
    // "\\.\" is where a device name resolves to.
    if (full.compare(0, 4, L"\\\\.\\") == 0 && base.compare(0, 4, L"\\\\.\\") != 0) return false;
    return CompareStringOrdinal(full.data(), static_cast<int>(base.size()), base.data(), static_cast<int>(base.size()),
                                TRUE) == CSTR_EQUAL;
}

UnzipReport unzip_all(ZipReader& reader, std::string_view archive, std::string_view target, bool keep_target) {
    UnzipReport report;
    std::string folder(target);
    if (!keep_target) {
        std::string path(archive);
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        size_t cut = path.find_last_of('\\');
        folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    if (!reader.open(archive)) return report;
    report.opened = true;
    int64_t count = 0;
    reader.entry_count(count);
    report.entries = count;
    for (int64_t i = 0; i < count; ++i) {
        std::string name;
        if (!reader.entry_name(name)) {
            report.failed.push_back(name);
        } else {
            bool is_folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
            std::string relative = relative_path_of(name);
            std::string out = folder;
            if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back('\\');
            out += relative;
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
            }
        }
        if (i + 1 < count && !reader.next_entry()) {
            // The directory is damaged past this point: nothing more can be reached.
            report.unreachable = count - i - 1;
            break;
        }
    }
    reader.close();
    return report;
}

}  // namespace util
