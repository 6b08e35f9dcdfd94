#include "platform/out_of_memory.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<OutOfMemoryNotice> g_notice{nullptr};
std::atomic<bool> g_telling{false};
// The thread the notice runs on, and its window that takes reports from
// other threads (a message-only window: a modal loop, a message box or a
// system move loop dispatches its messages as the program's own loop does).
std::atomic<DWORD> g_notice_thread{0};
std::atomic<HWND> g_notice_window{nullptr};
// A report is on its way to the notice's thread.
std::atomic<bool> g_posted{false};

constexpr UINT kReportMessage = WM_APP + 0x2D1;
constexpr wchar_t kWindowClass[] = L"TavroOutOfMemoryNotice";

void tell_here() noexcept {
    const OutOfMemoryNotice notice = g_notice.load();
    if (notice == nullptr || g_telling.exchange(true)) return;
    try {
        notice();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    g_telling.store(false);
}

LRESULT CALLBACK notice_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kReportMessage) {
        g_posted.store(false);
        tell_here();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_notice_window() {
    static const ATOM window_class = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = notice_window_procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc);
    }();
    if (!window_class) return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

}  // namespace

OutOfMemoryNotice set_out_of_memory_notice(OutOfMemoryNotice notice) {
    const OutOfMemoryNotice before = g_notice.exchange(notice);
    const DWORD here = GetCurrentThreadId();
    HWND window = g_notice_window.load();
    if (notice == nullptr || g_notice_thread.load() != here) {
        // The window belongs to the thread that made it; a notice set to
        // null, or moved to another thread, takes no more reports there.
        if (window != nullptr) {
            g_notice_window.store(nullptr);
            if (g_notice_thread.load() == here) DestroyWindow(window);
            window = nullptr;
        }
        g_notice_thread.store(notice == nullptr ? 0 : here);
    }
    if (notice != nullptr && window == nullptr) g_notice_window.store(make_notice_window());
    g_posted.store(false);
    return before;
}

void report_out_of_memory() noexcept {
    if (g_notice.load() == nullptr) return;
    const DWORD thread = g_notice_thread.load();
    if (thread == 0 || thread == GetCurrentThreadId()) {
        tell_here();
        return;
    }
    const HWND window = g_notice_window.load();
    if (window == nullptr || g_posted.exchange(true)) return;
    if (!PostMessageW(window, kReportMessage, 0, 0)) g_posted.store(false);
}

}  // namespace platform
