// Stands in for a volume that keeps no short (8.3) names, as many Windows
// volumes formatted since Windows 8 do: Wine makes one for every file and
// folder, so the branch where a path has none is reached through the
// launcher's short-name finder. The finder it found is put back.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/text.h"

namespace testenv {

class NoShortNames {
public:
    NoShortNames() : saved_(platform::set_short_path_finder([](std::wstring_view) { return std::wstring(); })) {}
    ~NoShortNames() { platform::set_short_path_finder(saved_); }
    NoShortNames(const NoShortNames&) = delete;
    NoShortNames& operator=(const NoShortNames&) = delete;

private:
    platform::ShortPathFinder saved_;
};

// Makes the folders of `path` and a file there holding `bytes`, by wide
// names (a name code page 936 lacks cannot be made through it).
inline bool write_wide_file(const std::wstring& path, const std::string& bytes) {
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

}  // namespace testenv
