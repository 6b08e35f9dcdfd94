#include "core/util/process.h"

#include <objbase.h>
#include <psapi.h>

#include <memory>
#include <vector>

#include "core/util/threads.h"
#include "platform/com.h"
#include "platform/text.h"

namespace util {

int process_exists(uint32_t pid) {
    if (pid == 0) return 0;
    // EnumProcesses cannot say that its buffer was too small except by
    // filling it: grow until it comes back with room to spare, so a process
    // beyond the first 1024 ids is still found.
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;) {
        if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return 0;
        if (bytes < ids.size() * sizeof(DWORD)) break;
        ids.resize(ids.size() * 2);
    }
    size_t count = bytes / sizeof(DWORD);
    for (size_t i = 0; i < count; ++i) {
        pump_messages();
        if (ids[i] == pid) return 1;
    }
    return 0;
}

int process_exists_copy(uint32_t pid) { return process_exists(pid); }

namespace {

struct WindowLook {
    uint32_t pid;
    std::string_view title_part;
    std::string_view class_part;
    HWND found = nullptr;
};

BOOL CALLBACK look_at_window(HWND w, LPARAM data) {
    auto* look = reinterpret_cast<WindowLook*>(data);
    if (!IsWindowVisible(w) || window_process_id(w) != look->pid) return TRUE;
    bool title_ok = look->title_part.empty() || window_title(w).find(look->title_part) != std::string::npos;
    bool class_ok = look->class_part.empty() || window_class_name(w).find(look->class_part) != std::string::npos;
    // A window of the process that lacks the parts does not end the search:
    // the process may own the wanted window further on.
    if (!title_ok || !class_ok) return TRUE;
    look->found = w;
    return FALSE;
}

}  // namespace

HWND find_process_window(uint32_t pid, std::string_view title_part, std::string_view class_part, int64_t budget_ms) {
    if (budget_ms < 0) budget_ms = 31536000;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        // One look at every top-level window as the system lists them now
        // (however many there are and however slowly a busy system lists
        // them); the budget is weighed only between two looks.
        WindowLook look{pid, title_part, class_part};
        EnumWindows(look_at_window, reinterpret_cast<LPARAM>(&look));
        if (look.found != nullptr) return look.found;
        if (static_cast<int64_t>(GetTickCount64() - start) >= budget_ms) return nullptr;
        pump_messages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

uint32_t window_process_id(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

std::string window_title(HWND window) {
    int n = GetWindowTextLengthW(window);
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    int got = GetWindowTextW(window, buf.data(), n + 1);
    buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return platform::from_wide(buf);
}

std::string window_class_name(HWND window) {
    wchar_t buf[50] = {};
    int got = GetClassNameW(window, buf, 50);
    return platform::from_wide(std::wstring_view(buf, got > 0 ? static_cast<size_t>(got) : 0));
}

int is_64bit_windows() {
    using Fn = UINT(WINAPI*)(LPSTR, UINT);
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    if (!k) return 0;
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k, "GetSystemWow64DirectoryA")));
    if (!fn) return 0;
    char buf[256];
    return fn(buf, 255) > 0 ? 1 : 0;
}

// The plain calls go through the per-thread scope count, so a pair of them
// can never undo another object's initialisation. The scopes they hold are
// a stack of heap nodes reached through a plain thread-local pointer (no
// thread-local here has a destructor: this runtime frees a thread's
// thread-local storage before it runs those destructors). The calls are
// paired on their thread; one left unpaired at the thread's end leaves its
// node behind, as COM keeps the thread's initialisation.
namespace {
struct ScopeNode {
    platform::ComScope scope;
    ScopeNode* below = nullptr;
};
thread_local ScopeNode* t_scopes = nullptr;
}  // namespace

void initialize_com() {
    auto* node = new ScopeNode();
    node->below = t_scopes;
    t_scopes = node;
}
void initialize_com_copy() { initialize_com(); }
void uninitialize_com() {
    ScopeNode* node = t_scopes;
    if (!node) return;
    t_scopes = node->below;
    delete node;
}

}  // namespace util
