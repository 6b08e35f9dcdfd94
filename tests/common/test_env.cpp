#include "common/test_env.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "core/util/files.h"
#include "platform/text.h"

namespace testenv {

namespace {

std::string& root() {
    static std::string r;
    return r;
}

void remove_tree(const std::wstring& dir) {
    std::wstring from = dir;
    from.push_back(L'\0');  // double-terminated list
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

struct Cleanup {
    ~Cleanup() {
        if (!root().empty()) remove_tree(platform::to_wide(root()));
    }
} cleanup;

void make_dirs(const std::wstring& path) {
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

}  // namespace

std::string temp_folder(const std::string& name) {
    static std::atomic<int> counter{0};
    if (root().empty()) {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring base = std::wstring(tmp) + L"tavro-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount());
        CreateDirectoryW(base.c_str(), nullptr);
        root() = platform::from_wide(base);
    }
    std::string dir = root() + "\\" + name + std::to_string(counter++);
    make_dirs(platform::to_wide(dir));
    return dir;
}

namespace {
std::string unix_to_windows(const std::string& s) {
    std::string out = "Z:";
    for (char c : s) out.push_back(c == '/' ? '\\' : c);
    return out;
}
}  // namespace

std::string source_folder() { return unix_to_windows(TAVRO_SOURCE_DIR); }
std::string binary_folder() { return unix_to_windows(TAVRO_BINARY_DIR); }

std::string read_file(const std::string& path) {
    return util::read_file(path);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::wstring w = platform::to_wide(path);
    size_t slash = w.find_last_of(L'\\');
    if (slash != std::wstring::npos) make_dirs(w.substr(0, slash));
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

}  // namespace testenv

namespace testenv {
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(platform::from_wide(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}
}  // namespace testenv
