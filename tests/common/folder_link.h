// A folder that is a link to another folder, as a player makes one (a
// junction to a second drive, say) to keep something big elsewhere. On
// Windows it is a junction. Wine makes none (it refuses the request), but
// shows a Unix symbolic link to a folder the way Windows shows a junction
// (a directory with the reparse-point attribute), so there the link is made
// with the system's own `ln`.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

#include "common/wait.h"
#include "platform/text.h"

namespace testenv {

namespace link_detail {

// A mount point's reparse data (the system's REPARSE_DATA_BUFFER, whose
// declaration is a driver header's).
struct MountPoint {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset, substitute_length, print_offset, print_length;
    WCHAR names[1024];
};

inline bool make_junction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool ok = false;
    const std::wstring substitute = L"\\??\\" + target;
    if (h != INVALID_HANDLE_VALUE && (substitute.size() + target.size() + 2) * 2 <= sizeof(MountPoint::names)) {
        MountPoint data{};
        data.tag = IO_REPARSE_TAG_MOUNT_POINT;
        data.substitute_length = static_cast<WORD>(substitute.size() * 2);
        data.print_offset = static_cast<WORD>(data.substitute_length + 2);
        data.print_length = static_cast<WORD>(target.size() * 2);
        std::memcpy(data.names, substitute.c_str(), data.substitute_length);
        std::memcpy(reinterpret_cast<char*>(data.names) + data.print_offset, target.c_str(), data.print_length);
        data.data_length = static_cast<WORD>(8 + data.print_offset + data.print_length + 2);
        DWORD got = 0;
        ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, 8 + data.data_length, nullptr, 0, &got, nullptr) !=
             FALSE;
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) RemoveDirectoryW(link.c_str());
    return ok;
}

inline std::string unix_name(const std::wstring& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    char* name = convert(path.c_str());
    if (name == nullptr) return {};
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

inline bool is_link(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Starts the system's own `program` (a Unix path) with `arguments` and
// waits until `done` holds: the process handle of a Unix program tells
// nothing of its end, the state it makes does.
template <class Done>
bool run_unix(const std::string& program, const std::wstring& arguments, const std::string& what, Done done) {
    std::wstring command = platform::to_wide(program) + L" " + arguments;
    std::wstring image = L"Z:" + platform::to_wide(program);
    for (wchar_t& c : image)
        if (c == L'/') c = L'\\';
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(image.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waits::until_unpumped(what, done);
}

inline bool make_unix_link(const std::wstring& link, const std::wstring& target) {
    const size_t slash = link.find_last_of(L'\\');
    if (slash == std::wstring::npos) return false;
    const std::string parent = unix_name(link.substr(0, slash)), to = unix_name(target);
    if (parent.empty() || to.empty()) return false;
    return run_unix("/bin/ln",
                    L"-s \"" + platform::to_wide(to) + L"\" \"" + platform::to_wide(parent) + L"/" +
                        link.substr(slash + 1) + L"\"",
                    "the link " + platform::from_wide(link), [&] { return is_link(link); });
}

inline bool remove_unix_link(const std::wstring& link) {
    const std::string name = unix_name(link);
    if (name.empty()) return false;
    return run_unix("/bin/rm", L"-f \"" + platform::to_wide(name) + L"\"", "the link's removal " + platform::from_wide(link),
                    [&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

}  // namespace link_detail

// Makes `link` (which must not exist) a link to the folder `target`; false
// when this system makes none.
inline bool make_folder_link(const std::string& link, const std::string& target) {
    const std::wstring l = platform::to_wide(link), t = platform::to_wide(target);
    return link_detail::make_junction(l, t) || link_detail::make_unix_link(l, t);
}

// Removes a link make_folder_link made, if it is still there, leaving what
// it leads to (the tests' folders are removed whole at their end).
inline bool remove_folder_link(const std::string& link) {
    const std::wstring l = platform::to_wide(link);
    if (GetFileAttributesW(l.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    return RemoveDirectoryW(l.c_str()) || link_detail::remove_unix_link(l);
}

}  // namespace testenv
