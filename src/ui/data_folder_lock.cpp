#include "ui/data_folder_lock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/text.h"
#include "ui/message_box.h"

namespace ui {

namespace {

// What a second start waits for a launcher still starting to show its
// window, before it tells the player instead.
constexpr DWORD kWaitForWindowMs = 60000;

std::wstring full_path(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    return out;
}

std::wstring long_path(const std::wstring& path) {
    DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetLongPathNameW(path.c_str(), out.data(), n);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    return out;
}

// The path the system opens the folder by, whatever led there (a junction,
// a drive made with subst, a mapped share); empty when it cannot be opened.
std::wstring final_path(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n >= out.size()) {
        out.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= out.size()) return {};
    out.resize(n);
    return out;
}

// The key as part of an object's name: kernel object names end at 260
// characters and take no backslash, and a path may be longer than that.
std::wstring object_suffix(const std::wstring& key) {
    // FNV-1a over the UTF-16 units, twice with different seeds, and the length.
    uint64_t a = 14695981039346656037ull, b = 1099511628211ull * 31;
    for (wchar_t c : key) {
        a = (a ^ static_cast<uint16_t>(c)) * 1099511628211ull;
        b = (b ^ static_cast<uint16_t>(c)) * 1099511628211ull + 0x9E3779B97F4A7C15ull;
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%016llx%016llx-%zu", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b), key.size());
    return text;
}

// The lock: a mutex this process owns while it has the folder (the system
// lets it go with the process, and a launcher that crashed leaves it
// abandoned, which the next start takes), and the window property that
// marks the window a second start brings forward.
struct Lock {
    std::wstring mutex_name, mark;
    HANDLE mutex = nullptr;
    bool owned = false;
    bool let_go = false;     // owned once, and let go for another launcher
    HWND marked = nullptr;   // the window that bears the mark
};

// One launcher is one process: the lock is the process's.
Lock lock;

bool own(DWORD wait_ms) {
    const DWORD r = WaitForSingleObject(lock.mutex, wait_ms);
    lock.owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    return lock.owned;
}

// The other launcher's window: a shown top-level window with the mark.
HWND marked_window() {
    struct Look {
        const wchar_t* mark;
        HWND found = nullptr;
    } look{lock.mark.c_str()};
    // A named routine, not a lambda: EnumWindows wants the system's
    // calling convention, which differs from the default on 32-bit builds.
    struct Finder {
        static BOOL CALLBACK each(HWND w, LPARAM data) {
            auto* l = reinterpret_cast<Look*>(data);
            if (!IsWindowVisible(w) || GetPropW(w, l->mark) == nullptr) return TRUE;
            l->found = w;
            return FALSE;
        }
    };
    EnumWindows(&Finder::each, reinterpret_cast<LPARAM>(&look));
    return look.found;
}

void bring_forward(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The other launcher may then activate windows of its own (a box that
    // opens next) as the player expects of the window in front.
    AllowSetForegroundWindow(pid);
    // Restored as a click on its taskbar button restores it: the window's
    // own thread does it, so that the launcher sees it as any restore.
    if (IsIconic(window)) PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    // A box open over it (the window is disabled meanwhile) is what the
    // player answers first.
    HWND popup = GetLastActivePopup(window);
    SetForegroundWindow(popup != nullptr && IsWindowEnabled(popup) && IsWindowVisible(popup) ? popup : window);
}

}  // namespace

std::wstring data_folder_key(const std::wstring& folder) {
    if (folder.empty()) return {};
    std::wstring path = long_path(full_path(folder));
    const std::wstring final = final_path(path);
    if (!final.empty()) path = final;
    // The "\\?\" the final path has; a UNC one's "\\?\UNC\" is "\\".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0) path = path.substr(4);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    // Names differ only in case on every volume a launcher runs from.
    if (!path.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(), static_cast<int>(path.size()), path.data(),
                      static_cast<int>(path.size()), nullptr, nullptr, 0);
    return path;
}

FolderTaken take_data_folder(const std::string& folder) {
    if (lock.owned) return FolderTaken::taken;
    if (lock.mutex == nullptr) {
        const std::wstring suffix = object_suffix(data_folder_key(platform::to_wide(folder)));
        lock.mutex_name = L"Local\\TavroLauncher.DataFolder." + suffix;
        lock.mark = L"TavroLauncher.DataFolder." + suffix;
        lock.mutex = CreateMutexW(nullptr, FALSE, lock.mutex_name.c_str());
        // Without the system's object nothing can be shared: run as before.
        if (lock.mutex == nullptr) return FolderTaken::taken;
    }
    if (own(0)) return FolderTaken::taken;
    // Another launcher has the folder: its window, once it shows, or the
    // folder, once it has ended.
    for (DWORD waited = 0; waited < kWaitForWindowMs; waited += 100) {
        if (HWND window = marked_window()) {
            bring_forward(window);
            return FolderTaken::shown_elsewhere;
        }
        if (own(100)) return FolderTaken::taken;
    }
    show_message_box("启动器已在运行",
                     "另一个启动器正在使用这个数据文件夹：\r\n" + folder +
                         "\r\n同一个文件夹只能运行一个启动器，否则彼此的更改会互相覆盖。请先关闭那个启动器。",
                     "知道了");
    return FolderTaken::shown_elsewhere;
}

void mark_launcher_window(HWND__* window) {
    if (!lock.owned || window == nullptr) return;
    if (SetPropW(window, lock.mark.c_str(), reinterpret_cast<HANDLE>(1))) lock.marked = window;
}

void unmark_launcher_window() {
    if (lock.marked != nullptr) RemovePropW(lock.marked, lock.mark.c_str());
    lock.marked = nullptr;
}

void let_go_of_data_folder() {
    if (!lock.owned) return;
    // A start after this one finds the launcher that takes over, not this
    // window, which is about to go.
    unmark_launcher_window();
    lock.owned = false;
    lock.let_go = true;
    ReleaseMutex(lock.mutex);
}

bool take_data_folder_back() {
    if (lock.mutex == nullptr || lock.owned) return true;
    if (!own(0)) return false;
    lock.let_go = false;
    return true;
}

bool data_folder_let_go() { return lock.let_go; }

}  // namespace ui
