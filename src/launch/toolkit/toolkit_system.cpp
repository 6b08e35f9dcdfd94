// The toolkit's system queries: Java in the registry, version comparison,
// memory figures, window texts and the authentication base address.
#include "launch/toolkit/toolkit_system.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

#include "core/util/files.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"

namespace launch {

namespace {

// Java's registry key under HKEY_LOCAL_MACHINE; its CurrentVersion value names the subkey whose
// JavaHome value find_java_runtimes starts from.
const char kJreKey[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's data; strings are turned from UTF-16 into code page 936, as
// paths (through their short names, path_in_code_page) when `as_path`.
std::string query_value(HKEY key, const std::string& name, bool default_value, bool as_path) {
    std::wstring wname = platform::to_wide(name);
    const wchar_t* value = default_value ? nullptr : wname.c_str();
    DWORD type = 0, size = 0;
    // The first call passes no buffer and only learns the value's type and byte size; a missing
    // value or any failure gives "".
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    std::string data(size, '\0');
    if (size > 0 &&
        RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    // The second call reports the bytes it actually wrote, which can be fewer than the size asked
    // for, so the buffer is trimmed to that count.
    data.resize(size);
    if (!is_string_type(type)) return data;
    // Bytes become UTF-16 units by halving the count; an odd last byte is dropped.
    std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    if (!as_path) return platform::from_wide(text);
    // A path that could not be held names no folder the launcher can use.
    bool held = false;
    // Only the text before the first NUL is taken as the path, so the terminator and any further
    // strings of a REG_MULTI_SZ are left out.
    const std::string path = platform::path_in_code_page(text.substr(0, text.find(L'\0')), &held);
    return held ? path : std::string();
}

// True for a 32-bit process on 64-bit Windows: only there does the file
// system redirection exist.
bool running_under_wow64() {
    BOOL wow64 = FALSE;
    // A failed IsWow64Process call counts as not running under WOW64.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The value of an entry of a Java release file: KEY="value".
std::string release_entry(const std::string& release, const char* key) {
    // For a line JAVA_VERSION="17.0.2" and key JAVA_VERSION this gives 17.0.2.
    return util::text_between(release, std::string(key) + "=\"", "\"");
}

// A whole decimal number; anything else counts as 0.
double version_part(const std::string& part) {
    std::string p = util::trim_text(part);
    // Only digits count after trimming: " 12 " gives 12, while "0_301" or "ea" give 0.
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::strtod(p.c_str(), nullptr);
}

}  // namespace

HKEY registry_root_key(int32_t kind) {
    switch (kind) {
        case 1: return HKEY_CLASSES_ROOT;
        case 2: return HKEY_CURRENT_CONFIG;
        case 3: return HKEY_CURRENT_USER;
        case 4: return HKEY_LOCAL_MACHINE;
        case 5: return HKEY_USERS;
        default: return nullptr;
    }
}

std::string split_registry_path(std::string& path, bool& default_value) {
    size_t last = path.rfind('\\');
    if (last == std::string::npos) {
        default_value = true;
        return {};
    }
    // "A\\B\\JavaHome" leaves "A\\B" in path and returns "JavaHome"; "A\\B\\" returns "" and marks
    // the default value. A path without a backslash is kept whole as the key.
    std::string name = path.substr(last + 1);
    path.resize(last);
    default_value = name.empty();
    return name;
}

bool disable_fs_redirection(void*& old_value) {
    using Fn = BOOL(WINAPI*)(PVOID*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                           GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")))
                     : nullptr;
    return fn && fn(&old_value);
}

void revert_fs_redirection(void* old_value) {
    using Fn = BOOL(WINAPI*)(PVOID);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(
                           GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")))
                     : nullptr;
    if (fn) fn(old_value);
}

namespace {

void call_reflection(const char* name, HKEY key) {
    using Fn = LONG(WINAPI*)(HKEY);
    // The library is loaded and released on every call; the named function's result is ignored,
    // and a missing export does nothing.
    HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    if (!advapi) return;
    if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(advapi, name)))) fn(key);
    FreeLibrary(advapi);
}

}  // namespace

void disable_registry_reflection(HKEY key) { call_reflection("RegDisableReflectionKey", key); }
void enable_registry_reflection(HKEY key) { call_reflection("RegEnableReflectionKey", key); }

namespace {

std::string registry_value(int32_t root_kind, const std::string& path, bool as_path) {
    HKEY root = registry_root_key(root_kind);
    if (!root) return {};
    std::string key_path = path;
    bool default_value = false;
    std::string name = split_registry_path(key_path, default_value);
    std::wstring wkey = platform::to_wide(key_path);
    std::string data;
    HKEY key = nullptr;
    // Windows without a 64-bit registry has only one view, so the key is opened plainly with
    // KEY_READ and no WOW64 switches.
    if (!util::is_64bit_windows()) {
        if (RegOpenKeyExW(root, wkey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            data = query_value(key, name, default_value, as_path);
            RegCloseKey(key);
        }
        return data;
    }
    // A 32-bit launcher on 64-bit Windows reads the 64-bit view with the
    // redirection off; a 64-bit launcher has no redirection to switch off
    // (the switch fails there, which must not stop the read).
    const bool wow64 = running_under_wow64();
    void* old_value = nullptr;
    // Under WOW64 a redirection that cannot be switched off ends the read with "".
    if (wow64 && !disable_fs_redirection(old_value)) return {};
    // KEY_WOW64_64KEY picks the 64-bit view, where a 64-bit Java registers itself.
    if (RegOpenKeyExW(root, wkey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        // Reflection is switched off only for the one query and switched back on before the key
        // closes.
        disable_registry_reflection(key);
        data = query_value(key, name, default_value, as_path);
        enable_registry_reflection(key);
        RegCloseKey(key);
    }
    // Reached under WOW64 only after the switch-off succeeded, so the saved value is always a real
    // one.
    if (wow64) revert_fs_redirection(old_value);
    return data;
}

}  // namespace

std::string registry_bytes(int32_t root_kind, const std::string& path) { return registry_value(root_kind, path, false); }

std::string registry_path(int32_t root_kind, const std::string& path) { return registry_value(root_kind, path, true); }

std::string registry_text(int32_t root_kind, const std::string& path) {
    std::string data = registry_bytes(root_kind, path);
    size_t nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
    return data;
}

int32_t LauncherToolkit::find_java_runtimes(std::vector<JavaRuntime>& runtimes) const {
    // The CurrentVersion text names the subkey, e.g. "1.8" gives the path ...\\1.8\\JavaHome.
    const std::string version = registry_text(4, std::string(kJreKey) + "\\CurrentVersion");
    const std::string home = registry_path(4, std::string(kJreKey) + "\\" + version + "\\JavaHome");
    // -1 only when no JavaHome was found; otherwise 0 even if no runtime qualified. Runtimes are
    // appended, never cleared first.
    if (util::trim_text(home).empty()) return -1;
    std::vector<std::string> folders;
    // Every sibling of JavaHome is a candidate: all folders in its parent, not JavaHome alone.
    list_subfolders(util::parent_folder(home), folders, true, false);
    const bool home_exists = util::is_directory(home);
    for (const auto& folder : folders) {
        if (is_directory_empty(folder)) continue;
        const std::string javaw = folder + "\\bin\\javaw.exe";
        // When the registered home itself is gone, no folder qualifies.
        if (!home_exists || !util::file_exists(javaw)) continue;
        const std::string release = util::read_file(folder + "\\release");
        JavaRuntime runtime;
        runtime.version = release_entry(release, "JAVA_VERSION");
        runtime.javaw_path = javaw;
        // Each record carries its own runtime's architecture; a release file
        // that names none leaves it empty.
        std::string arch = architecture_of_release(release);
        // architecture_of_release answers "-1" when the release file names no architecture.
        runtime.architecture = arch == "-1" ? "" : arch;
        runtimes.push_back(std::move(runtime));
    }
    return 0;
}

bool LauncherToolkit::compare_versions(const std::string& first, const std::string& second) const {
    // True when second is the newer, part by part numerically: "1.9" against "1.10" gives true,
    // "1.10" against "1.9" false. When the shorter list's parts all match, the result is true, so
    // "1.8" against "1.8.0" and the reverse are both true.
    if (first == second) return false;
    std::vector<std::string> a = util::split_text(first, ".");
    std::vector<std::string> b = util::split_text(second, ".");
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        double diff = version_part(b[i]) - version_part(a[i]);
        // The tolerance keeps two parts that parse to the same number from deciding the order.
        if (diff > 0.0000001) return true;
        if (diff < -0.0000001) return false;
    }
    return true;
}

int32_t LauncherToolkit::memory_status(int32_t kind) const {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    DWORDLONG bytes;
    switch (kind) {
        case MEMORY_TOTAL_PHYSICAL: bytes = status.ullTotalPhys; break;
        case MEMORY_AVAILABLE_PHYSICAL: bytes = status.ullAvailPhys; break;
        case MEMORY_TOTAL_VIRTUAL: bytes = status.ullTotalVirtual; break;
        case MEMORY_AVAILABLE_VIRTUAL: bytes = status.ullAvailVirtual; break;
        case MEMORY_TOTAL_PAGE_FILE: bytes = status.ullTotalPageFile; break;
        case MEMORY_AVAILABLE_PAGE_FILE: bytes = status.ullAvailPageFile; break;
        default: return 0;
    }
    // Bytes to MiB rounded to nearest by adding half a MiB (524288): 1,572,864 bytes gives 2,
    // 1,048,575 gives 1. 0 for an unknown kind or a failed query; the result is capped at
    // INT32_MAX.
    DWORDLONG mb = (bytes + 524288) / 1048576;
    return mb > static_cast<DWORDLONG>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(mb);
}

void LauncherToolkit::send_window_text(HWND window, const std::string& text) const {
    std::wstring wide = platform::to_wide(text);
    // SendMessageW waits until the window has handled the text, so the wide buffer outlives its
    // use.
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string LauncherToolkit::auth_server_url(int32_t kind, const std::string& server_id,
                                             const std::string& server_url) const {
    // Only the two agent kinds yield a URL; every other kind gives "".
    if (kind == AGENT_PASSPORT) return passport_auth_root + server_id + "/authserver";
    if (kind == AGENT_EXTERNAL) return server_url + "/api/yggdrasil/authserver";
    return {};
}

}  // namespace launch
