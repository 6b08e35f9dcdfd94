// A file the launcher told the player of, as the player goes on with it: an
// editor that saves in place writes over it, and the launcher's copies of it
// stand beside it under its name and ".bad-".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/text.h"

namespace testenv {

// What an editor that saves in place does: the file is opened as it is,
// written from its start and cut at the end of the new bytes.
inline bool write_in_place(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(platform::to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                    put == bytes.size() && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

// The names of the copies of the file `name` kept in `folder`.
inline std::vector<std::string> kept_copies_in(const std::string& folder, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& f : files_in(folder))
        if (f.rfind(name + ".bad-", 0) == 0) out.push_back(f);
    return out;
}

// The copies of `file` kept beside it ("<file>.bad-<time>[-n]"), by full path.
inline std::vector<std::string> kept_copies_of(const std::string& file) {
    const size_t slash = file.rfind('\\');
    const std::string folder = file.substr(0, slash);
    std::vector<std::string> out;
    for (const std::string& name : kept_copies_in(folder, file.substr(slash + 1))) out.push_back(folder + "\\" + name);
    return out;
}

}  // namespace testenv
