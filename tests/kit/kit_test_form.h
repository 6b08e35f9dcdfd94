// A form for one test, shown on the virtual display at a fixed place.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "common/wait.h"
#include "kit/form.h"
#include "kit/testing/testing.h"

namespace kittest {

// Whether the system watches the real pointer to report its leaving of `window`.
inline bool leave_tracked(HWND window) {
    TRACKMOUSEEVENT tme{sizeof(tme), TME_QUERY, nullptr, 0};
    if (!TrackMouseEvent(&tme)) return false;
    return (tme.dwFlags & TME_LEAVE) != 0 && tme.hwndTrack == window;
}

inline bool open_form(kit::Form& form, const char* name, int width = 400, int height = 300,
                      kit::Colour background = kit::rgb(30, 33, 40)) {
    kit::FormOptions options;
    options.name = name;
    options.title = name;
    options.place = {20, 20, width, height};
    options.background = background;
    if (!form.create(options)) return false;
    kit::testing::pump();
    return static_cast<bool>(waits::until("the form's first paint", [&] { return form.paint_count() > 0; }));
}

// The back buffer's pixel as (r, g, b).
struct Rgb {
    int r, g, b;
};
inline Rgb rgb_at(const kit::Form& form, int x, int y) {
    std::uint32_t p = form.pixel(x, y);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

// What the window shows on the screen at (x, y), as the system has it.
inline COLORREF screen_pixel(const kit::Form& form, int x, int y) {
    HDC dc = GetDC(form.handle());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(form.handle(), dc);
    return c;
}

// Pumps until `done` holds (common/wait.h); true when it held.
template <class F>
bool pump_until(F done, int ms = waits::kPatienceMs) {
    return static_cast<bool>(waits::until("a state", done, ms));
}

// Pointer messages at (x, y) inside a shown control (its middle when
// negative), handled right here, one after the other (SendMessage), where
// kit::testing posts them and then pumps: between the input and the test's
// next line no timer runs, so an animation the input starts cannot have run
// to its end first on a busy machine. False when there is no such control
// (a release needs it found, not shown).
inline bool send_at(kit::Form& form, const char* name, int x, int y, std::initializer_list<UINT> messages,
                    bool need_shown = true) {
    kit::Control* c = form.find(name);
    if (c == nullptr || (need_shown && !c->shown())) return false;
    const kit::Rect r = c->screen_rect();
    const LPARAM at = MAKELPARAM(x < 0 ? r.left + r.width() / 2 : r.left + x, y < 0 ? r.top + r.height() / 2 : r.top + y);
    for (UINT message : messages) SendMessageW(form.handle(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, at);
    return true;
}
inline bool send_press(kit::Form& form, const char* name, int x = -1, int y = -1) {
    return send_at(form, name, x, y, {WM_MOUSEMOVE, WM_LBUTTONDOWN});
}
inline bool send_release(kit::Form& form, const char* name, int x = -1, int y = -1) {
    return send_at(form, name, x, y, {WM_LBUTTONUP}, false);
}
inline bool send_click(kit::Form& form, const char* name, int x = -1, int y = -1) {
    return send_at(form, name, x, y, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
}

}  // namespace kittest
