// A form: one borderless top-level window whose controls are drawn into one
// 32-bit back buffer. A change repaints only its rectangle.
//
// Window properties: 7 mouse pointer (0 default, 14 hand), 18 window state
// (0 normal, 2 minimised), 23 skin opacity (0 transparent .. 255 opaque).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/control.h"

struct HWND__;

namespace kit {

class EditBox;

namespace detail {
class Surface;
struct FormWindow;
struct FormMessage;
}

enum FormProperty { FORM_POINTER = 7, FORM_STATE = 18, FORM_OPACITY = 23 };
enum Pointer { POINTER_DEFAULT = 0, POINTER_HAND = 14 };
enum WindowState { STATE_NORMAL = 0, STATE_MINIMISED = 2 };

struct FormOptions {
    std::string name;   // the form's name in layout dumps
    std::string title;  // window title (taskbar)
    Place place{0, 0, 640, 480};
    Colour background = rgb(30, 33, 40);
    bool visible = true;
    bool topmost = false;
    bool tool_window = false;  // no taskbar button
    // Owned by this form's window: always above it, hidden with it when it
    // is minimised, destroyed with it, and no taskbar button of its own.
    Form* owner = nullptr;
    // Owned by a window that is not a form's (one that never shows): no
    // taskbar button, and no form it must lie above.
    HWND__* owner_window = nullptr;
    // Never activated by a click or by the system (a window that only lies
    // behind another one).
    bool no_activate = false;
    // False: the back buffer is let go after each paint and made again for
    // the next, for a form that seldom repaints (its memory is then held
    // only while it paints).
    bool keep_buffer = true;
};

// Runs on a form's thread after each paint of any form; one for the whole
// process, none unless set. Test support hangs its layout dumps here.
// Returns the listener it replaces.
using PaintListener = void (*)(const Form& form);
PaintListener set_paint_listener(PaintListener listener);

class Form final : public Host {
public:
    Form();
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Makes the window on the calling thread, which then owns the form.
    bool create(const FormOptions& options);
    bool exists() const;
    void destroy();
    HWND__* handle() const override { return hwnd_; }
    const std::string& name() const { return options_.name; }

    // Adds a control of kind T under `parent` (the form itself when null).
    // Names are unique within a form; a second control of one name is
    // refused (null).
    template <class T>
    T& add(std::string name, Place place, Control* parent = nullptr) {
        auto control = std::unique_ptr<T>(new T());
        T& ref = *control;
        adopt(std::move(control), std::move(name), place, parent);
        return ref;
    }
    Control* find(std::string_view name) const;
    template <class T>
    T* get(std::string_view name) const {
        return dynamic_cast<T*>(find(name));
    }
    // Top-level controls, in drawing order.
    const std::vector<Control*>& roots() const override { return roots_; }
    // Every control, in creation order.
    std::vector<Control*> controls() const;

    // Window properties by number and by name.
    void set_property(int number, std::int64_t value);
    std::int64_t property(int number) const;
    void set_pointer(int pointer);
    int pointer() const { return pointer_; }
    void set_state(int state);
    int state() const;
    void set_opacity(int opacity);
    int opacity() const { return opacity_; }

    Place place() const;
    void move(const Place& place);
    void show(bool visible = true);
    Colour background() const { return options_.background; }
    void set_background(Colour colour);

    // Events of the window.
    std::function<bool()> on_close_request;  // true lets the window close
    std::function<void()> on_moved;
    std::function<void()> on_end_session;  // the system logs off or shuts down
    std::function<void()> on_activated;
    std::function<void()> on_destroyed;
    std::function<void(int distance)> on_wheel;  // WHEEL_DELTA units, + away from the user

    // The keyboard. Tab and Shift+Tab move the focus to the next and the
    // previous box of the focus order the focused box belongs to, in a
    // circle, passing over boxes that are not shown or not enabled (so one
    // order may hold the boxes of several pages, and only the shown page's
    // take part); Enter in one of its boxes runs the order's `enter` (the
    // button a form presses for it), when it has one. Tab in the form with
    // no box focused goes to the first shown box of the orders (Shift+Tab:
    // the last).
    void add_focus_order(std::vector<EditBox*> boxes, std::function<void()> enter = {});
    // A key pressed while the form's own window has the focus (no edit box
    // has it), Tab aside: true when it was used.
    std::function<bool(unsigned virtual_key)> on_key;

    // Window timers; they tick inside nested message loops too.
    std::uintptr_t set_timer(unsigned period_ms, TimerRoutine routine);
    bool kill_timer(std::uintptr_t id);

    // Runs a message loop until this window is gone; `disable` (optional)
    // takes no input meanwhile and is enabled again before this window is
    // destroyed, so that the system hands the activation back to it. Returns
    // false when the window did not exist or the thread is quitting (no
    // loop is run: the quit is left for the outer one).
    bool run_modal(Form* disable = nullptr);

    // Runs f on the form's thread: invoke waits for it, post does not.
    void invoke(const std::function<void()>& f) override;
    void post(std::function<void()> f);
    bool owner_thread() const override;

    // Repainting: marks a rectangle of the client area; paint_now paints
    // what is marked at once (tests and benchmarks).
    void invalidate(const Rect& rect) override;
    void invalidate_all();
    void paint_now();
    // Lets go of the back buffer until the next paint makes it again: an
    // idle window need not hold a second copy of what the screen shows.
    void let_go_of_buffer();
    // The whole client area as the player sees it (0xAARRGGBB, top-down),
    // the edit boxes' own windows included, drawn for the call: right
    // whatever the back buffer holds (none while the window idles).
    bool picture(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // The back buffer's pixels (0xAARRGGBB, top-down), for tests: after
    // let_go_of_buffer only what was painted since (picture() has all).
    std::uint32_t pixel(int x, int y) const;

    // The control under a point of the client area (deepest, hit-testable).
    Control* hit_test(int x, int y) const;
    Control* hovered_control() const { return hover_chain_.empty() ? nullptr : hover_chain_.front(); }
    bool hovers(const Control& control) const override;
    Control* pressed_control() const override { return pressed_; }
    bool box_key(Control& box, unsigned virtual_key) override;

    // Number of full and partial paints so far (tests and benchmarks).
    std::uint64_t paint_count() const { return paint_count_; }
    Rect last_paint_rect() const { return last_paint_; }
    // A control moved, showed or hid: native children follow at the next paint.
    void layout_changed() override { layout_dirty_ = true; }

private:
    friend struct detail::FormWindow;

    static Control* hit_in(Control* control, int x, int y);
    void adopt(std::unique_ptr<Control> control, std::string name, Place place, Control* parent) override;
    void forget(Control* control) override;
    void render(detail::Surface& surface, int width, int height, const Rect& dirty);
    void paint_tree(detail::Painter& painter, Control* control, const Rect& clip, int dx, int dy);
    void sync_native_children();
    void update_hover(int x, int y, bool inside);
    // Asks for (or withdraws) the report of the pointer's leaving the window.
    void track_leave(bool on);
    std::intptr_t handle_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, bool& handled);
    // The messages of each of the form's jobs: true when `m` was one of
    // that job's (form_thread.cpp, form_painting.cpp, form_pointer.cpp,
    // form_focus.cpp, form_edit_windows.cpp).
    bool thread_message(detail::FormMessage& m);
    bool paint_message(detail::FormMessage& m);
    bool pointer_message(detail::FormMessage& m);
    bool key_message(detail::FormMessage& m);
    bool edit_window_message(detail::FormMessage& m);
    // The window is going: its timers stop and the calls posted to it that
    // will never run are freed.
    void drop_thread_work();
    void ensure_buffer();
    void release_buffer();
    void capture(Component* component) override;
    // Enables the window run_modal disabled, once.
    void release_modal_owner();
    // Focuses the next (or previous) box of `order` after position `from`
    // that can take the focus; false when none can.
    bool focus_along(const std::vector<EditBox*>& order, std::size_t from, bool backwards);

    struct FocusOrder {
        std::vector<EditBox*> boxes;
        std::function<void()> enter;
    };
    std::vector<FocusOrder> focus_orders_;

    FormOptions options_;
    HWND__* hwnd_ = nullptr;
    HWND__* modal_owner_ = nullptr;  // disabled by run_modal while its loop runs
    unsigned long thread_id_ = 0;
    std::vector<std::unique_ptr<Control>> owned_;
    std::vector<Control*> roots_;
    std::map<std::string, Control*, std::less<>> by_name_;
    std::vector<Control*> hover_chain_;  // deepest first
    Control* pressed_ = nullptr;
    Component* captured_ = nullptr;
    int pointer_ = POINTER_DEFAULT;
    int opacity_ = 255;
    bool layout_dirty_ = true;
    bool edit_windows_pending_ = false;  // the timer for the edit windows not made yet is set
    std::uintptr_t edit_windows_timer_ = 0;
    bool tracking_leave_ = false;
    std::uint64_t hover_updates_ = 0;  // every placing of the hover counts one
    void* buffer_bitmap_ = nullptr;  // the DIB section
    void* buffer_bits_ = nullptr;
    int buffer_width_ = 0;
    int buffer_height_ = 0;
    std::unique_ptr<detail::Surface> surface_;
    std::vector<std::uintptr_t> timers_;
    std::uint64_t paint_count_ = 0;
    Rect last_paint_;
};

}  // namespace kit
