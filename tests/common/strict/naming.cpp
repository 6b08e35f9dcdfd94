/*
 * Turns addresses and handles into text for the leftovers messages: an address as its module's
 * file name plus offset, a window as its class name in UTF-8, and a thread id as whether that
 * thread still runs.
 */
#include "common/strict/naming.h"

#include <windows.h>

#include <sstream>
#include <string>

namespace strict {

std::string place_of(void* address) {
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = L"";
    std::ostringstream out;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
        const wchar_t* name = path;
        // Keeps only what follows the last backslash or slash, so a path ending in "\bin\a.exe"
        // gives "a.exe".
        for (const wchar_t* c = path; *c; ++c)
            if (*c == L'\\' || *c == L'/') name = c + 1;
        char narrow[MAX_PATH] = "";
        WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, MAX_PATH, nullptr, nullptr);
        out << narrow << "+0x" << std::hex << (static_cast<char*>(address) - reinterpret_cast<char*>(module));
    } else {
        // An address in no module, or whose module's file name cannot be read, is printed as a
        // bare pointer.
        out << address;
    }
    return out.str();
}

std::string class_of(HWND w) {
    wchar_t name[128] = L"";
    GetClassNameW(w, name, 128);
    char narrow[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

bool thread_alive(unsigned long id) {
    HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    // An id that cannot be opened, such as one of an ended thread, counts as not running.
    if (!h) return false;
    DWORD code = 0;
    const bool alive = GetExitCodeThread(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return alive;
}

}  // namespace strict
