#include "core/util/file_tree.h"

#include <windows.h>

#include <string>

#include "platform/text.h"

namespace util {

namespace {

bool delete_tree_w(const std::wstring& dir) {
    bool ok = true;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = dir + L"\\" + name;
            bool is_link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // A link's attributes may be those of what it leads to, which
            // stays as it is.
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && !is_link)
                SetFileAttributesW(path.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link) {
                ok = delete_tree_w(path) && ok;
            } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ok = RemoveDirectoryW(path.c_str()) && ok;
            } else {
                ok = DeleteFileW(path.c_str()) && ok;
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return RemoveDirectoryW(dir.c_str()) && ok;
}

}  // namespace

bool delete_folder_tree(std::string_view folder) {
    std::wstring w = platform::to_wide(folder);
    if (w.empty()) return false;
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The folder itself a link (a junction to another drive): the link
    // goes, and what it leads to stays, as for a link inside.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(w.c_str()) != FALSE;
    return delete_tree_w(w);
}

}  // namespace util
