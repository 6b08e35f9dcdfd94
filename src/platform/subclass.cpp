/*
 * Puts a caller's procedure in front of a window's own by swapping GWLP_WNDPROC and keeps a heap
 * record, stored as a window property, of the old procedure, the caller's procedure and its value.
 * front_proc finds the record on each message and hands the message to the caller's procedure,
 * which reaches the old one through call_window_own_proc. On WM_NCDESTROY the old procedure is
 * restored and the record freed.
 */
#include "platform/subclass.h"

#include "platform/out_of_memory.h"

namespace platform {

namespace {

const wchar_t kSubclass[] = L"Tavro subclass";

// own stays null until subclass_window reads it; call_window_own_proc then falls back to
// DefWindowProcW.
struct Subclass {
    WNDPROC own;
    SubclassProc proc;
    DWORD_PTR data;
};

Subclass* subclass_of(HWND window) { return static_cast<Subclass*>(GetPropW(window, kSubclass)); }

LRESULT CALLBACK front_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Subclass* s = subclass_of(window);
    if (s == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // A handler that runs out of memory fails its action alone; the window
    // still leaves with its own procedure.
    LRESULT result = 0;
    // A failed handler on WM_PAINT leaves the update region invalid, so the region is validated
    // here; otherwise WM_PAINT would keep arriving.
    if (!at_window_door([&] { result = s->proc(window, message, wparam, lparam, s->data); }) && message == WM_PAINT)
        ValidateRect(window, nullptr);
    if (message == WM_NCDESTROY) {
        // The window's last message: it leaves with its own procedure.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->own));
        RemovePropW(window, kSubclass);
        delete s;
    }
    return result;
}

}  // namespace

bool subclass_window(HWND window, SubclassProc proc, DWORD_PTR data) {
    if (window == nullptr || proc == nullptr || !IsWindow(window) || subclass_of(window) != nullptr) return false;
    auto* s = new Subclass{nullptr, proc, data};
    // The property is set before the procedure is swapped, so front_proc always finds its record;
    // if SetPropW fails the window is left untouched.
    if (!SetPropW(window, kSubclass, s)) {
        delete s;
        return false;
    }
    s->own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(front_proc));
    return true;
}

LRESULT call_window_own_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Subclass* s = subclass_of(window);
    if (s == nullptr || s->own == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return CallWindowProcW(s->own, window, message, wparam, lparam);
}

}  // namespace platform
