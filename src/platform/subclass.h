// A window procedure put in front of a window's own, with a value of the
// caller's; what it does not handle goes on to the window's own procedure.
// (The common controls offer the same, but loading them under Wine costs
// a megabyte and the registration of every control class, for three calls.)
#pragma once

#include <windows.h>

namespace platform {

using SubclassProc = LRESULT(CALLBACK*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR data);

// One per window; false when the window already has one or is gone. The
// procedure sees every message, WM_NCDESTROY last, after which the window
// has its own procedure back.
bool subclass_window(HWND window, SubclassProc proc, DWORD_PTR data);
// The window's own procedure, for what the subclass passes on.
LRESULT call_window_own_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform
