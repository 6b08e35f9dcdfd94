#include "core/util/write_check.h"

#include <windows.h>

#include <string>

#include "platform/text.h"

namespace util {

namespace {

constexpr DWORD kNone = INVALID_FILE_ATTRIBUTES;
// ERROR_DISK_QUOTA_EXCEEDED, which this toolchain's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

WriteCheck problem(WriteProblem p, DWORD error = 0) { return {p, static_cast<uint32_t>(error)}; }

// The folder is not there: a file where it, or a folder above it, belongs
// is told apart from a folder that is simply missing.
WriteCheck missing_folder(std::wstring path) {
    for (;;) {
        const size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut == 0) return problem(WriteProblem::folder_missing);
        path.resize(cut);
        const DWORD a = GetFileAttributesW(path.c_str());
        if (a == kNone) continue;
        return problem((a & FILE_ATTRIBUTE_DIRECTORY) ? WriteProblem::folder_missing
                                                      : WriteProblem::file_in_place_of_folder);
    }
}

}  // namespace

WriteProblem write_problem_of_error(uint32_t error) {
    switch (error) {
        case ERROR_SUCCESS: return WriteProblem::none;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED: return WriteProblem::read_only;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded: return WriteProblem::disk_full;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return WriteProblem::in_use;
        case ERROR_PATH_NOT_FOUND: return WriteProblem::folder_missing;
        case ERROR_DIRECTORY: return WriteProblem::file_in_place_of_folder;
        default: return WriteProblem::other;
    }
}

WriteCheck check_folder_writable(std::string_view folder) {
    std::wstring path = platform::to_wide(folder);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a == kNone) return missing_folder(path);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return problem(WriteProblem::file_in_place_of_folder);
    // A name of this process and thread alone, gone with the handle: the
    // system deletes it even when the process is killed meanwhile.
    const std::wstring probe = path + L"\\.tavro-write-check-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetCurrentThreadId());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return problem(write_problem_of_error(error), error);
    }
    // An empty file fits where no byte does: the free space tells a full disk.
    const char byte = 0;
    DWORD put = 0;
    const bool wrote = WriteFile(h, &byte, 1, &put, nullptr) && put == 1 && FlushFileBuffers(h);
    const DWORD error = wrote ? 0 : GetLastError();
    CloseHandle(h);
    if (!wrote) return problem(write_problem_of_error(error), error);
    ULARGE_INTEGER free{};
    if (GetDiskFreeSpaceExW((path + L"\\").c_str(), &free, nullptr, nullptr) && free.QuadPart == 0)
        return problem(WriteProblem::disk_full);
    return {};
}

WriteCheck check_file_writable(std::string_view path) {
    const std::wstring file = platform::to_wide(path);
    const size_t cut = file.find_last_of(L'\\');
    if (cut != std::wstring::npos) {
        const WriteCheck folder = check_folder_writable(platform::from_wide(file.substr(0, cut)));
        if (folder.problem != WriteProblem::none) return folder;
    }
    const DWORD a = GetFileAttributesW(file.c_str());
    if (a == kNone) return {};
    if (a & FILE_ATTRIBUTE_DIRECTORY) return problem(WriteProblem::folder_in_place_of_file);
    if (a & FILE_ATTRIBUTE_READONLY) return problem(WriteProblem::read_only_file);
    // A save renames its new file over this one: the file must let itself
    // be deleted.
    HANDLE h = CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return problem(write_problem_of_error(error), error);
    }
    CloseHandle(h);
    return {};
}

}  // namespace util
