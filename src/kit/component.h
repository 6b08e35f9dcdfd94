// Custom components: a transparent, custom-drawn surface laid over a
// control, and the element routine through which the kit tells its owner
// what happens to it.
//
// Element codes: 113 the surface is handed over (p1: a GDI+ graphics
// handle the owner now owns and deletes at 112), 112 the component goes
// away, 1 pointer moved (p1 = x | y << 16), 2 entered (p2 = x | y << 16),
// 3 left, 4 left button down, 5 up, 6 double click, 7/8/9 right button
// down/up/double click (p1 = x | y << 16), 13 focus (p1 0 lost, 2 gained).
// The host control keeps its own events: the component sees the same
// pointer as its host and never takes the pointer from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <memory>

#include "imaging/gdiplus_graphics.h"
#include "kit/control.h"

namespace kit {

namespace detail {
class Surface;
}

using ElementRoutine = std::function<void(int component, int code, std::intptr_t p1, std::intptr_t p2)>;

enum ElementCode {
    ELEMENT_MOVE = 1,
    ELEMENT_ENTER = 2,
    ELEMENT_LEAVE = 3,
    ELEMENT_LEFT_DOWN = 4,
    ELEMENT_LEFT_UP = 5,
    ELEMENT_DOUBLE_CLICK = 6,
    ELEMENT_RIGHT_DOWN = 7,
    ELEMENT_RIGHT_UP = 8,
    ELEMENT_RIGHT_DOUBLE_CLICK = 9,
    ELEMENT_FOCUS = 13,
    ELEMENT_RELEASE = 112,
    ELEMENT_SURFACE = 113,
};

class Component : public Control {
public:
    Component();
    ~Component() override;
    int id() const { return id_; }
    int kind_value() const { return kind_value_; }
    detail::Surface& surface() { return *surface_; }
    // Hands the routine an event (the kit does this; tests may too).
    void deliver(int code, std::intptr_t p1 = 0, std::intptr_t p2 = 0);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;

private:
    friend int create_component(Control& host, ElementRoutine routine, int kind_value);
    friend bool capture_pointer(int id);
    friend bool destroy_component(int id);
    int id_ = 0;
    int kind_value_ = 0;
    ElementRoutine routine_;
    std::unique_ptr<detail::Surface> surface_;
};

// Lays a component of the host's size over the host, at (0, 0), and hands
// its routine the surface (code 113). Returns the component id, 0 on failure.
int create_component(Control& host, ElementRoutine routine, int kind_value);
// Code 112 to the routine, then the component goes away.
bool destroy_component(int id);
Component* find_component(int id);
// Shows what the owner drew with the next paint.
bool redraw_component(int id);
// Keeps the pointer's events going to the component's host while a
// button is held outside it.
bool capture_pointer(int id);

// What the ripple and the spinner share: the record of the control they
// lie over, their graphics, the ten event routines and the element state.
class ElementWidget {
public:
    // (component, x, y) for codes 1, 2, 4..9; (component, 0, 0) for 3;
    // (component, focus, 0) for 13.
    using EventRoutine = std::function<void(int component, int a, int b)>;
    enum State { STATE_NORMAL = 1, STATE_HOVER = 2, STATE_PRESSED = 3 };

    ElementWidget() = default;
    virtual ~ElementWidget();
    ElementWidget(const ElementWidget&) = delete;
    ElementWidget& operator=(const ElementWidget&) = delete;

    void handle_element_event(int component, int code, std::intptr_t p1, std::intptr_t p2);
    // Routines for the codes 1..9 and 13, in that order; empty ones keep
    // the routine already set.
    void set_event_routines(const std::array<EventRoutine, 10>& routines);
    int component_id() const { return component_id_; }
    int state() const { return state_; }
    Control* control() const { return control_; }
    int control_width() const { return width_; }
    int control_height() const { return height_; }
    virtual void draw_frame() = 0;

protected:
    // The shared first steps of an attach; the component id or 0.
    int attach_common(Control& control, int kind_value);
    virtual void released() {}
    // The 10 ms timer on the control's window, with the component id as its id.
    virtual void on_timer() {}
    bool set_timer();
    void kill_timer();
    void redraw();

    imaging::GdiplusGraphics graphics_;  // adopts the surface handed over by code 113
    Control* control_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int component_id_ = 0;
    // Every component this widget made: one widget can be attached to
    // several controls, and each routine points back at it.
    std::vector<int> attached_ids_;
    std::array<EventRoutine, 10> routines_{};
    int state_ = STATE_NORMAL;
};

}  // namespace kit
