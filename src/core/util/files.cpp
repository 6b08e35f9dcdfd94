#include "core/util/files.h"

#include <windows.h>
#include <dbghelp.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "core/util/text.h"
#include "platform/text.h"

namespace util {

namespace {

std::wstring wide(std::string_view s) { return platform::to_wide(s); }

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

bool file_exists(std::string_view path) { return PathFileExistsW(wide(path).c_str()) == TRUE; }

bool is_directory(std::string_view path) {
    return PathIsDirectoryW(wide(path).c_str()) == FILE_ATTRIBUTE_DIRECTORY;
}

bool ensure_folder_exists(std::string_view folder) {
    std::wstring w = wide(folder);
    if (w.empty()) return false;
    if (w.back() != L'\\') w.push_back(L'\\');
    // MakeSureDirectoryPathExists has no wide form; walk the levels ourselves
    // so paths outside the system code page work too.
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] != L'\\' || i == 0) continue;
        std::wstring level = w.substr(0, i);
        if (level.size() == 2 && level[1] == L':') continue;  // drive
        if (!folder_exists_w(level) && !CreateDirectoryW(level.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

int create_folder_path(std::string& path) {
    // A blank name is refused before it could turn into the run folder.
    if (trim_text(path).empty()) return -1;
    if (path.find('\\') == std::string::npos) path = run_folder() + "\\" + path;
    std::string p = path;
    if (!p.empty() && p.back() == '\\') p.pop_back();
    if (folder_exists_w(wide(p))) return 0;

    std::vector<std::string> parts = split_text(p, "\\");
    if (parts.empty()) return -1;
    std::string growing = parts[0];
    std::string topmost_made;
    for (size_t i = 1; i < parts.size(); ++i) {
        growing += "\\" + parts[i];
        std::wstring w = wide(growing);
        if (folder_exists_w(w)) continue;
        if (!CreateDirectoryW(w.c_str(), nullptr)) {
            if (!topmost_made.empty()) remove_tree(wide(topmost_made));
            return -1;
        }
        if (topmost_made.empty()) topmost_made = growing;
    }
    return folder_exists_w(wide(p)) ? 1 : -1;
}

std::string folder_of_path(std::string_view path) {
    size_t at = path.find_last_of('\\');
    if (at == std::string_view::npos) return {};
    return std::string(path.substr(0, at + 1));
}

std::string parent_folder(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return folder_of_path(path);
}

void shell_open(std::string_view target) {
    ShellExecuteW(nullptr, L"open", wide(target).c_str(), L"", L"", SW_SHOWNORMAL);
}

std::string run_folder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    size_t slash = buf.find_last_of(L'\\');
    if (slash != std::wstring::npos) buf.resize(slash);
    return platform::from_wide(buf);
}

std::string read_file(std::string_view path, bool* ok) {
    if (ok) *ok = false;
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) out.reserve(static_cast<size_t>(size.QuadPart));
    char buf[65536];
    DWORD got = 0;
    bool good = true;
    for (;;) {
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            good = false;
            break;
        }
        if (got == 0) break;
        out.append(buf, got);
    }
    CloseHandle(h);
    if (!good) return {};
    if (ok) *ok = true;
    return out;
}

bool write_file_atomic(std::string_view path, std::string_view bytes) {
    std::wstring target = wide(path);
    std::wstring temp = target + L".tmp" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetCurrentThreadId());
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        ok = WriteFile(h, bytes.data() + done, chunk, &put, nullptr) && put == chunk;
        done += put;
    }
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

bool is_safe_relative_path(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    if (name.find(':') != std::string_view::npos) return false;  // drive letters and streams
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = name.size();
        std::string_view seg = name.substr(pos, end - pos);
        // Windows strips trailing dots and spaces, so "..", ". ." and ".. "
        // all name the parent folder.
        size_t n = seg.size();
        while (n > 0 && (seg[n - 1] == '.' || seg[n - 1] == ' ')) --n;
        bool only_dots_spaces = n == 0 && !seg.empty();
        if (only_dots_spaces && seg.find("..") != std::string_view::npos) return false;
        if (only_dots_spaces && seg.find('.') != std::string_view::npos && seg.size() > 1) {
            // ". " or ". ." reduce to "." or ".."; treat any dotted blank as unsafe.
            return false;
        }
        pos = end + 1;
    }
    return true;
}

}  // namespace util
