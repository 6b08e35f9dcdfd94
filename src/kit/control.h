// The base of every skinned control: a plain C++ object in its form's tree,
// drawn into the form's back buffer. Properties and events go by the
// numbers the pages use; every kind also has named methods for the same,
// and one table that maps its numbers onto them.
//
// Threads: a control belongs to its form's thread. Called from another
// thread (and with the thread compatibility level at 1, the default), each
// public method runs on the form's thread and returns its result.
//
// A control reaches its form only through Host, which the form implements:
// the control kinds sit below the form and never include it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kit/theme.h"
#include "kit/timers.h"

struct HWND__;

namespace kit {

namespace detail {
class Painter;
}
class Form;
class Component;
class Control;

enum class Kind {
    Label,
    EditBox,
    CheckBox,
    RadioBox,
    Slider,
    ScrollBar,
    TabControl,
    ProgressBar,
    PictureBox,
    GroupBox,
    Button,
    SuperButton,
    IconList,
    Component,
};
const char* kind_name(Kind kind);

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect intersect(const Rect& o) const;
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// x in the low 16 bits, y in the high 16 bits, as pointer events carry them.
constexpr std::int32_t pack_point(int x, int y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                     ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int low_word(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int high_word(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

// 1 (the default): calls from other threads run on the form's thread.
// 0: calls run on the calling thread (only for single-threaded programs).
void set_thread_compatibility_level(int level);
int thread_compatibility_level();

using EventHandler = std::function<void(class Control& sender, std::intptr_t p1, std::intptr_t p2)>;
using SimpleHandler = std::function<void()>;

// One numbered property of a kind, read and written through the kind's own
// methods: a number property has get and set, a text property get_text and
// set_text (kit/controls/detail/properties.h makes them from two methods).
struct Property {
    int number = 0;
    std::int64_t (*get)(const Control& control) = nullptr;
    void (*set)(Control& control, std::int64_t value) = nullptr;
    std::string (*get_text)(const Control& control) = nullptr;
    void (*set_text)(Control& control, std::string_view text) = nullptr;
};
// A kind's numbered properties, one table per kind. A number the table
// does not hold reads as 0 (or "") and ignores what is written.
using PropertyTable = std::span<const Property>;

// What a control asks of the form that holds it.
class Host {
public:
    // The form's window; null before it is made and after it went.
    virtual HWND__* handle() const = 0;
    virtual bool owner_thread() const = 0;
    // Runs f on the form's thread and waits for it.
    virtual void invoke(const std::function<void()>& f) = 0;
    // Marks a rectangle of the client area for the next paint.
    virtual void invalidate(const Rect& rect) = 0;
    // A control moved, showed or hid: native children follow at the next paint.
    virtual void layout_changed() = 0;
    // Top-level controls, in drawing order.
    virtual const std::vector<Control*>& roots() const = 0;
    virtual Control* pressed_control() const = 0;
    // Whether the control is under the pointer: the deepest control there,
    // or one of its parents.
    virtual bool hovers(const Control& control) const = 0;
    // A key pressed in one of the form's edit boxes that the box does not
    // use itself (Tab, Enter): true when the form used it.
    virtual bool box_key(Control& box, unsigned virtual_key) { return false; }

protected:
    ~Host() = default;

private:
    friend class Control;
    friend int create_component(Control& host, std::function<void(int, int, std::intptr_t, std::intptr_t)> routine,
                                int kind_value);
    friend bool capture_pointer(int id);
    // Takes a new control under `parent` (null: at the top).
    virtual void adopt(std::unique_ptr<Control> control, std::string name, Place place, Control* parent) = 0;
    // The control is going: the host keeps no pointer to it.
    virtual void forget(Control* control) = 0;
    // The pointer's events go to the component's host while a button is held.
    virtual void capture(Component* component) = 0;
};

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // The form that holds the control (null until it is added to one).
    Host* host() const { return host_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }

    // Place relative to the parent (the form's client area at the root).
    Place place() const;
    int left() const { return place().left; }
    int top() const { return place().top; }
    int width() const { return place().width; }
    int height() const { return place().height; }
    void move(const Place& place);
    void set_left(int v);
    void set_top(int v);
    void set_width(int v);
    void set_height(int v);
    // Place in the form's client area.
    Rect screen_rect() const;

    bool visible() const;
    void set_visible(bool visible);
    // Visible itself and every container above it (and the page shown).
    bool shown() const;
    bool enabled() const;
    void set_enabled(bool enabled);
    // Ignored by hit tests: the pointer reaches the control below.
    void set_pointer_transparent(bool transparent);
    bool pointer_transparent() const { return pointer_transparent_; }

    bool hovered() const;
    bool pressed() const;
    // Draws the control as hovered and/or pressed whatever the pointer does
    // (galleries and screenshots); changes no behaviour.
    void force_look(bool hover, bool press);

    // Numbered properties (see each kind). Unknown numbers read as 0/"".
    void set_property(int number, std::int64_t value);
    std::int64_t property(int number) const;
    void set_property_text(int number, std::string_view text);
    std::string property_text(int number) const;

    // Event handlers by number; one handler per number, a new one replaces it.
    void on(int event, EventHandler handler);
    void on(int event, SimpleHandler handler);
    void raise(int event, std::intptr_t p1 = 0, std::intptr_t p2 = 0);

    // Timers of this control; killed with it.
    std::uintptr_t set_timer(unsigned period_ms, TimerRoutine routine);
    bool kill_timer(std::uintptr_t id);

    // Redraws the control's rectangle with the next paint.
    void invalidate();

    // Runs f on the form's thread and returns its result.
    template <class F>
    auto call(F&& f) const -> decltype(f());

protected:
    explicit Control(Kind kind, PropertyTable properties = {});
    friend class Form;
    friend class Component;
    friend int create_component(Control& host, std::function<void(int, int, std::intptr_t, std::intptr_t)> routine,
                                int kind_value);
    friend bool destroy_component(int id);

    // Drawing in the control's own coordinates; `visible` is the part that
    // needs it.
    virtual void paint(detail::Painter& painter, const Rect& visible) {}
    // The opacity (0..255) the control and its children are drawn with.
    virtual int opacity() const { return 255; }
    // Whether the children are clipped to the control (all but none do).
    virtual bool is_container() const { return false; }
    // Whether child `index` is drawn (tab pages show one child).
    virtual bool child_shown(const Control* child) const { return true; }

    // Pointer input in the control's coordinates.
    virtual void pointer_enter(int x, int y) {}
    virtual void pointer_leave() {}
    virtual void pointer_move(int x, int y) {}
    virtual void left_down(int x, int y) {}
    virtual void left_up(int x, int y, bool inside) {}
    virtual void double_click(int x, int y) {}
    virtual void right_down(int x, int y) {}
    virtual void right_up(int x, int y) {}
    virtual bool wheel(int delta) { return false; }
    // Whether the control shows or reports the pointer's coming and going (a
    // hover look, an enter or leave event, a component, which hears both).
    // Only while one such is under the pointer does the form ask to be told
    // when the pointer leaves the window: Wine answers that by reading the
    // pointer every 400 ms for as long as it is asked.
    virtual bool follows_hover() const { return !components_.empty(); }
    // The control's place or visibility changed (native children follow).
    virtual void placed() {}
    virtual void attached() {}

    // What the drawing shows: the real state or a forced look.
    bool looks_hovered() const;
    bool looks_pressed() const;
    bool owner_thread() const;
    void invoke(const std::function<void()>& f) const;
    void set_visible_raw(bool visible);
    void invalidate_raw();
    const Property* property_entry(int number) const;
    // Whether a handler is set for the event.
    bool handles(int event) const;

    Kind kind_;
    PropertyTable properties_;
    std::string name_;
    Host* host_ = nullptr;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
    std::vector<Component*> components_;
    Place place_;
    bool visible_ = true;
    bool enabled_ = true;
    bool pointer_transparent_ = false;
    int forced_look_ = 0;  // 1 hover, 2 pressed
    std::vector<std::pair<int, EventHandler>> handlers_;
    std::vector<std::uintptr_t> timers_;
};

template <class F>
auto Control::call(F&& f) const -> decltype(f()) {
    using R = decltype(f());
    if (owner_thread()) return f();
    if constexpr (std::is_void_v<R>) {
        invoke([&] { f(); });
    } else {
        R result{};
        invoke([&] { result = f(); });
        return result;
    }
}

}  // namespace kit
