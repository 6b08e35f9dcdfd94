/*
 * Keeps a table from ids to live components, so code holding only an id can find, redraw, capture
 * the pointer for, or destroy a component. create_component runs on the host's thread, lays a
 * component over the whole host, registers it and hands its routine a graphics on the surface
 * (code 113). destroy_component sends code 112, unregisters the component and hides it, while the
 * object stays with the form that adopted it. ElementWidget turns element codes into its state and
 * ten event routines, and keeps every id it attached so its destructor can tear them all down.
 */
#include "kit/component.h"

#include <windows.h>

#include <map>

#include "kit/detail/ids.h"
#include "kit/detail/painter.h"

namespace kit {

namespace {
// Components by id; window thread only, like the components themselves.
// Never destroyed: widgets held in static tables (the kit's globals) are
// destroyed at exit after any function-local static, and look here then.
std::map<int, Component*>& registry() {
    static auto* components = new std::map<int, Component*>();
    return *components;
}
}  // namespace

// Transparent to hit tests, so the pointer reaches the host below and the host keeps its own
// events.
Component::Component() : Control(Kind::Component), surface_(std::make_unique<detail::Surface>()) {
    pointer_transparent_ = true;
}

// Removing itself from the registry and from the parent's list keeps find_component and the host
// from reaching a freed object; after destroy_component both erases simply find nothing.
Component::~Component() {
    registry().erase(id_);
    if (parent_ != nullptr) {
        auto& list = parent_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Component::deliver(int code, std::intptr_t p1, std::intptr_t p2) {
    ElementRoutine routine = routine_;  // the routine may replace itself
    if (routine) routine(id_, code, p1, p2);
}

void Component::paint(detail::Painter& painter, const Rect&) { painter.draw_surface(*surface_, 0, 0); }

int create_component(Control& host, ElementRoutine routine, int kind_value) {
    Host* form = host.host();
    // Without a form there is no thread to run on and nothing to adopt, so 0, the failure id.
    if (form == nullptr) return 0;
    return host.call([&]() -> int {
        int width = host.width(), height = host.height();
        auto made = std::make_unique<Component>();
        Component& c = *made;
        // The form takes ownership, but `c` stays valid because moving the unique_ptr does not
        // move the object. The place covers the host from (0, 0) in its own coordinates.
        form->adopt(std::move(made), std::string(), Place{0, 0, width, height}, &host);
        c.id_ = detail::next_id();
        c.kind_value_ = kind_value;
        c.routine_ = std::move(routine);
        // A host of zero width or height still gets a 1x1 surface.
        c.surface_->create(std::max(1, width), std::max(1, height));
        registry()[c.id_] = &c;
        host.components_.push_back(&c);
        // The owner gets a graphics of its own on the surface and deletes
        // it when the component goes (code 112).
        c.deliver(ELEMENT_SURFACE, reinterpret_cast<std::intptr_t>(detail::new_graphics_on(*c.surface_)));
        return c.id_;
    });
}

Component* find_component(int id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

bool redraw_component(int id) {
    Component* c = find_component(id);
    if (c == nullptr) return false;
    c->invalidate();
    return true;
}

bool capture_pointer(int id) {
    Component* c = find_component(id);
    if (c == nullptr || c->host() == nullptr) return false;
    c->host()->capture(c);
    return true;
}

bool destroy_component(int id) {
    Component* c = find_component(id);
    if (c == nullptr) return false;
    // The routine hears code 112 while the component is still registered and attached, so an
    // owner's release steps run before the link goes.
    c->deliver(ELEMENT_RELEASE);
    registry().erase(id);
    if (c->parent_ != nullptr) {
        auto& list = c->parent_->components_;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
        // The component stays in the form's tree, so it is hidden to stop it being drawn.
        c->set_visible(false);
    }
    // With the routine cleared, later deliveries do nothing; the surface is released even though
    // the Component object lives on.
    c->routine_ = nullptr;
    c->surface_->release();
    return true;
}

// ElementWidget ---------------------------------------------------------

ElementWidget::~ElementWidget() {
    // The component may outlive the widget (both are long-lived); it must
    // not call back into a destroyed object.
    if (find_component(component_id_) != nullptr) kill_timer();
    // Every component it was ever attached to, not only the last: a form
    // destroyed later would otherwise tell a freed widget its control went.
    for (int id : attached_ids_)
        if (find_component(id) != nullptr) destroy_component(id);
}

// The control and its size are recorded before create_component, because that call delivers code
// 113 synchronously and draw_frame runs inside it.
int ElementWidget::attach_common(Control& control, int kind_value) {
    control_ = &control;
    width_ = control.width();
    height_ = control.height();
    component_id_ = create_component(
        control, [this](int component, int code, std::intptr_t p1, std::intptr_t p2) {
            handle_element_event(component, code, p1, p2);
        },
        kind_value);
    if (component_id_ != 0) attached_ids_.push_back(component_id_);
    return component_id_;
}

void ElementWidget::handle_element_event(int component, int code, std::intptr_t p1, std::intptr_t p2) {
    // The routine is copied out of its slot before it runs, and an empty slot is skipped.
    auto run = [&](int slot, int a, int b) {
        EventRoutine routine = routines_[static_cast<size_t>(slot)];
        if (routine) routine(component, a, b);
    };
    switch (code) {
    case ELEMENT_SURFACE:
        // The graphics from an earlier surface is deleted before the new handle is adopted.
        graphics_.delete_();
        graphics_.set_native(static_cast<imaging::GdipHandle>(p1));
        graphics_.set_smoothing_mode(2);  // high quality
        state_ = STATE_NORMAL;
        // During create_component's code 113, attach_common has not yet received the id, so
        // component_id_ is still 0 here.
        if (component_id_ == 0) component_id_ = component;  // the frame below redraws it
        draw_frame();
        break;
    case ELEMENT_RELEASE:
        kill_timer();
        control_ = nullptr;
        width_ = height_ = 0;
        graphics_.delete_();
        state_ = STATE_NORMAL;
        released();
        break;
    // Codes 1..9 map to slots 0..8 and code 13 to slot 9, the order set_event_routines uses.
    // low_word and high_word sign-extend: p1 = 0xFFFF0005 gives x 5, y -1.
    case ELEMENT_MOVE: run(0, low_word(p1), high_word(p1)); break;
    case ELEMENT_ENTER:
        state_ = STATE_HOVER;
        // Enter carries its point in p2, not p1.
        run(1, low_word(p2), high_word(p2));
        break;
    case ELEMENT_LEAVE:
        state_ = STATE_NORMAL;
        run(2, 0, 0);
        break;
    case ELEMENT_LEFT_DOWN:
        // The pointer is captured on press, so a release outside the host still reaches it.
        capture_pointer(component);
        state_ = STATE_PRESSED;
        run(3, low_word(p1), high_word(p1));
        break;
    case ELEMENT_LEFT_UP:
        // Releasing returns to hover, not normal; only a leave sets normal.
        state_ = STATE_HOVER;
        run(4, low_word(p1), high_word(p1));
        break;
    case ELEMENT_DOUBLE_CLICK: run(5, low_word(p1), high_word(p1)); break;
    case ELEMENT_RIGHT_DOWN: run(6, low_word(p1), high_word(p1)); break;
    case ELEMENT_RIGHT_UP: run(7, low_word(p1), high_word(p1)); break;
    case ELEMENT_RIGHT_DOUBLE_CLICK: run(8, low_word(p1), high_word(p1)); break;
    case ELEMENT_FOCUS: run(9, static_cast<int>(p1), 0); break;
    default: break;
    }
}

void ElementWidget::set_event_routines(const std::array<EventRoutine, 10>& routines) {
    for (size_t i = 0; i < routines.size(); ++i)
        if (routines[i]) routines_[i] = routines[i];
}

bool ElementWidget::set_timer() {
    if (control_ == nullptr || control_->host() == nullptr || component_id_ == 0) return false;
    // The component id doubles as the timer id, so kill_timer finds the same timer; it fires every
    // 10 ms on the form's window.
    return set_window_timer(control_->host()->handle(), static_cast<std::uintptr_t>(component_id_), 10,
                            [this] { this->on_timer(); });
}

void ElementWidget::kill_timer() {
    if (control_ == nullptr || control_->host() == nullptr || component_id_ == 0) return;
    kit::kill_timer(control_->host()->handle(), static_cast<std::uintptr_t>(component_id_));
}

void ElementWidget::redraw() { redraw_component(component_id_); }

}  // namespace kit
