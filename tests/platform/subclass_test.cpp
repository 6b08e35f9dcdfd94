// A procedure in front of a window's own sees its messages, passes on what
// it does not keep, and leaves the window its own procedure at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/subclass.h"

namespace {

// Every message the subclass procedure sees, in order, reaches the test through the data pointer;
// while swallow_text is set, the procedure keeps WM_SETTEXT back.
struct Seen {
    std::vector<UINT> messages;
    bool swallow_text = false;
};

// Logs each message, then returns TRUE for WM_SETTEXT while swallowing so the edit never sets its
// text; everything else goes on to the window's own procedure.
LRESULT CALLBACK watch(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->messages.push_back(message);
    if (message == WM_SETTEXT && seen->swallow_text) return TRUE;
    return platform::call_window_own_proc(window, message, wparam, lparam);
}

std::wstring text_of(HWND window) {
    wchar_t buffer[64] = L"";
    GetWindowTextW(window, buffer, 64);
    return buffer;
}

bool saw(const Seen& seen, UINT message) {
    for (UINT m : seen.messages)
        if (m == message) return true;
    return false;
}

TEST(Subclass, SeesPassesOnAndLeavesTheWindowItsOwnProcedure) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    const LONG_PTR own = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    Seen seen;
    // The data is &seen, so seen must outlive the window; a changed GWLP_WNDPROC shows a procedure
    // now stands in front of the edit's own.
    ASSERT_TRUE(platform::subclass_window(edit, watch, reinterpret_cast<DWORD_PTR>(&seen)));
    EXPECT_NE(GetWindowLongPtrW(edit, GWLP_WNDPROC), own);
    // A second subclass on a window that already has one is refused.
    EXPECT_FALSE(platform::subclass_window(edit, watch, 0)) << "one per window";

    SetWindowTextW(edit, L"passed on");
    EXPECT_TRUE(saw(seen, WM_SETTEXT));
    EXPECT_EQ(text_of(edit), L"passed on");
    seen.swallow_text = true;
    SetWindowTextW(edit, L"kept back");
    EXPECT_EQ(text_of(edit), L"passed on") << "a message the subclass keeps does not reach the window";

    DestroyWindow(edit);
    ASSERT_FALSE(seen.messages.empty());
    // WM_NCDESTROY is the last message a window gets, so seeing it last shows the subclass stayed
    // in place until the window was gone.
    EXPECT_EQ(seen.messages.back(), static_cast<UINT>(WM_NCDESTROY)) << "the last message seen";
    // After DestroyWindow the handle names no window, and subclassing it fails just as it does for
    // a null handle.
    EXPECT_FALSE(platform::subclass_window(edit, watch, 0)) << "a window that is gone";
    EXPECT_FALSE(platform::subclass_window(nullptr, watch, 0));
}

}  // namespace
