/*
 * Implements the base control: place, visibility, enabled state, forced look, numbered properties,
 * event handlers and timers. Most public methods wrap their body in call, so it runs on the form's
 * thread. Changes go through raw helpers that mark the affected rectangles on the host and report
 * layout changes. A control without a host keeps its fields but invalidates nothing. The file also
 * holds the process-wide id counter and the thread compatibility level.
 */
#include "kit/control.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "kit/detail/ids.h"

namespace kit {

namespace {
// Atomic because any thread may set or read it.
std::atomic<int> g_thread_level{1};
}

namespace detail {
int next_id() {
    // Pre-incremented from 1000, so the first id is 1001 and no id is ever 0; atomic, so ids stay
    // unique across threads.
    static std::atomic<int> id{1000};
    return ++id;
}
}  // namespace detail

void set_thread_compatibility_level(int level) { g_thread_level = level; }
int thread_compatibility_level() { return g_thread_level; }

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::Label: return "label";
    case Kind::EditBox: return "edit";
    case Kind::CheckBox: return "check";
    case Kind::RadioBox: return "radio";
    case Kind::Slider: return "slider";
    case Kind::ScrollBar: return "scrollbar";
    case Kind::TabControl: return "tab";
    case Kind::ProgressBar: return "progress";
    case Kind::PictureBox: return "picture";
    case Kind::GroupBox: return "group";
    case Kind::Button: return "button";
    case Kind::SuperButton: return "superbutton";
    case Kind::IconList: return "iconlist";
    case Kind::Component: return "component";
    }
    // Reached only for a value that names no member, such as a cast integer.
    return "?";
}

Rect Rect::intersect(const Rect& o) const {
    // Example: {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}. Disjoint rectangles give an
    // inverted result, which is turned into the all-zero rectangle.
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.empty()) return {};
    return r;
}

Control::Control(Kind kind, PropertyTable properties) : kind_(kind), properties_(properties) {}

// Timers noted for the control are killed on the form's window and the host drops its pointer, so
// neither a timer nor the form reaches the destroyed object.
Control::~Control() {
    if (host_ != nullptr) {
        kill_noted_timers(host_->handle(), timers_);
        host_->forget(this);
    }
}

// A control outside any form counts as on its own thread, so call runs f directly.
bool Control::owner_thread() const { return host_ == nullptr || host_->owner_thread(); }

void Control::invoke(const std::function<void()>& f) const {
    if (host_ != nullptr)
        host_->invoke(f);
    else
        f();
}

Place Control::place() const {
    return call([&] { return place_; });
}

void Control::move(const Place& place) {
    call([&] {
        // An unchanged place returns early, with no repaint, no layout pass and no placed().
        if (place.left == place_.left && place.top == place_.top && place.width == place_.width &&
            place.height == place_.height)
            return;
        // Marked both before and after the change, so the area the control leaves and the area it
        // now covers are both repainted.
        invalidate_raw();
        place_ = place;
        invalidate_raw();
        if (host_ != nullptr) host_->layout_changed();
        placed();
    });
}

void Control::set_left(int v) {
    call([&] {
        // Each setter changes one field of the current place and leaves the comparison to move.
        // The nested call inside move runs directly, since it is already on the owner thread.
        Place p = place_;
        p.left = v;
        move(p);
    });
}
void Control::set_top(int v) {
    call([&] {
        Place p = place_;
        p.top = v;
        move(p);
    });
}
void Control::set_width(int v) {
    call([&] {
        Place p = place_;
        p.width = v;
        move(p);
    });
}
void Control::set_height(int v) {
    call([&] {
        Place p = place_;
        p.height = v;
        move(p);
    });
}

Rect Control::screen_rect() const {
    return call([&] {
        int x = 0, y = 0;
        // Sums the offsets up the parent chain: a child at (5, 5) in a parent at (10, 20) gives
        // (15, 25). The size is the control's own.
        for (const Control* c = this; c != nullptr; c = c->parent_) {
            x += c->place_.left;
            y += c->place_.top;
        }
        return Rect{x, y, x + place_.width, y + place_.height};
    });
}

bool Control::visible() const {
    return call([&] { return visible_; });
}

void Control::set_visible(bool visible) {
    call([&] { set_visible_raw(visible); });
}

void Control::set_visible_raw(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    invalidate_raw();
    if (host_ != nullptr) host_->layout_changed();
    placed();
}

bool Control::shown() const {
    return call([&] {
        for (const Control* c = this; c != nullptr; c = c->parent_) {
            if (!c->visible_) return false;
            // A tab control shows one page, so a visible child can still be hidden by its parent.
            if (c->parent_ != nullptr && !c->parent_->child_shown(c)) return false;
        }
        return true;
    });
}

bool Control::enabled() const {
    return call([&] { return enabled_; });
}

void Control::set_enabled(bool enabled) {
    call([&] {
        if (enabled_ == enabled) return;
        enabled_ = enabled;
        invalidate_raw();
        if (host_ != nullptr) host_->layout_changed();
    });
}

void Control::set_pointer_transparent(bool transparent) {
    call([&] { pointer_transparent_ = transparent; });
}

bool Control::hovered() const {
    return call([&] { return host_ != nullptr && host_->hovers(*this); });
}

bool Control::pressed() const {
    return call([&] { return host_ != nullptr && host_->pressed_control() == this; });
}

void Control::force_look(bool hover, bool press) {
    call([&] {
        // Bit 1 is hover and bit 2 is pressed; force_look(false, false) clears both.
        forced_look_ = (hover ? 1 : 0) | (press ? 2 : 0);
        invalidate_raw();
    });
}

bool Control::looks_hovered() const { return (forced_look_ & 1) != 0 || hovered(); }
bool Control::looks_pressed() const { return (forced_look_ & 2) != 0 || pressed(); }

const Property* Control::property_entry(int number) const {
    // A linear search in which the first entry with the number wins.
    for (const Property& p : properties_)
        if (p.number == number) return &p;
    return nullptr;
}

void Control::set_property(int number, std::int64_t value) {
    call([&] {
        const Property* p = property_entry(number);
        // Unknown numbers, and entries without a setter, are ignored.
        if (p != nullptr && p->set != nullptr) p->set(*this, value);
    });
}

std::int64_t Control::property(int number) const {
    return call([&]() -> std::int64_t {
        const Property* p = property_entry(number);
        return p != nullptr && p->get != nullptr ? p->get(*this) : 0;
    });
}

void Control::set_property_text(int number, std::string_view text) {
    call([&] {
        const Property* p = property_entry(number);
        if (p != nullptr && p->set_text != nullptr) p->set_text(*this, text);
    });
}

std::string Control::property_text(int number) const {
    return call([&]() -> std::string {
        const Property* p = property_entry(number);
        return p != nullptr && p->get_text != nullptr ? p->get_text(*this) : std::string();
    });
}

void Control::on(int event, EventHandler handler) {
    call([&] {
        // An existing entry is replaced in place. An empty handler is stored as well, and
        // handles() treats it as unset.
        for (auto& h : handlers_) {
            if (h.first == event) {
                h.second = std::move(handler);
                return;
            }
        }
        handlers_.emplace_back(event, std::move(handler));
    });
}

void Control::on(int event, SimpleHandler handler) {
    // An empty handler clears the slot instead of being wrapped, since calling an empty
    // std::function would throw bad_function_call.
    if (!handler) {
        on(event, EventHandler{});
        return;
    }
    on(event, EventHandler([h = std::move(handler)](Control&, std::intptr_t, std::intptr_t) { h(); }));
}

bool Control::handles(int event) const {
    for (auto& h : handlers_)
        if (h.first == event && h.second) return true;
    return false;
}

void Control::raise(int event, std::intptr_t p1, std::intptr_t p2) {
    // raise does not go through call, so handlers run on whatever thread raises the event.
    EventHandler handler;
    for (auto& h : handlers_)
        if (h.first == event) handler = h.second;  // a copy: the handler may replace itself
    if (handler) handler(*this, p1, p2);
}

std::uintptr_t Control::set_timer(unsigned period_ms, TimerRoutine routine) {
    return call([&]() -> std::uintptr_t {
        // 0 means no timer when there is no form window to carry it.
        return host_ == nullptr ? 0 : set_noted_timer(host_->handle(), timers_, period_ms, std::move(routine));
    });
}

bool Control::kill_timer(std::uintptr_t id) {
    return call([&] {
        if (host_ == nullptr) {
            // Without a host only the record is dropped, and the result is false.
            timers_.erase(std::remove(timers_.begin(), timers_.end(), id), timers_.end());
            return false;
        }
        return kill_noted_timer(host_->handle(), timers_, id);
    });
}

void Control::invalidate() {
    call([&] { invalidate_raw(); });
}

void Control::invalidate_raw() {
    // Without a form there is nothing to mark.
    if (host_ == nullptr) return;
    // Inside a hidden container (a page not shown, say) a control is not
    // drawn: nothing on the screen changes, and the form is not woken.
    for (const Control* c = this; c->parent_ != nullptr; c = c->parent_)
        if (!c->parent_->visible_ || !c->parent_->child_shown(c)) return;
    Rect r = screen_rect();
    // The parents clip what is drawn; nothing outside them changes.
    for (const Control* c = parent_; c != nullptr; c = c->parent_) r = r.intersect(c->screen_rect());
    host_->invalidate(r);
}

}  // namespace kit
