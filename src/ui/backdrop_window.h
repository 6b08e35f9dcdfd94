// The backdrop: a second borderless window of the main window's size that
// lies right under it and asks the system to blur what is behind it. It
// follows the main window wherever it is dragged, and is hidden while the
// main window is minimised.
#pragma once

#include "kit/form.h"
#include "kit/timers.h"

namespace ui {

class BackdropWindow {
public:
    BackdropWindow() = default;
    ~BackdropWindow();
    BackdropWindow(const BackdropWindow&) = delete;
    BackdropWindow& operator=(const BackdropWindow&) = delete;
    // Makes the window at `place`, shows it without taking the focus and
    // asks for the blur. A close asked of it closes `main` instead. False
    // when the window could not be made.
    bool create(const kit::Place& place, const std::string& picture, kit::Form& main);
    // Asks the system for blur behind `window`; true when it took the
    // request. Systems without the call (or that refuse it) leave a window
    // that simply shows its own picture.
    static bool enable_blur_behind(HWND__* window);
    // Moves under `main` at its place and copies its minimised state, and
    // keeps it right under `main` for a while (see watch_).
    void follow(const kit::Form& main);
    // True when the backdrop lies right under `main` in the z-order.
    bool right_under(const kit::Form& main) const;
    void hide();
    // Destroys the window (and the hidden window that owns it).
    void destroy();
    bool blur_enabled() const { return blur_enabled_; }
    kit::Form form;

private:
    bool blur_enabled_ = false;
    // A window that never shows and owns the backdrop: an owned window gets
    // no taskbar button (a tool window still got one in a taskbar that
    // counts every shown window without an owner), and owned by the main
    // window it would have to lie above it.
    HWND__* owner_ = nullptr;
    // Some systems restack the backdrop above the window after it was put
    // under it, with no message to either: Wine, on a display without a
    // window manager, raises a window above whatever covers a part of it
    // that the display reported uncovered, and the report of the strips a
    // move of the window uncovered can come in after the backdrop has
    // followed (late on a busy machine). For a while after each follow the
    // watch puts it back under the window.
    bool watch_step();
    // The placing of follow(); false when there is nothing to place (no
    // window, or `main` minimised: the backdrop is hidden then).
    bool place_under(const kit::Form& main);
    kit::DemandTimer watch_;
    const kit::Form* main_ = nullptr;
    int watch_ticks_left_ = 0;
};


}  // namespace ui
