// The pointer over a form: what lies under it, the hover, the press and the
// capture, and the mouse's messages delivered to controls and components.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "kit/component.h"
#include "kit/controls/detail/look.h"
#include "kit/controls/text.h"
#include "kit/detail/form_message.h"
#include "kit/form.h"
#include "platform/out_of_memory.h"

namespace kit {

using detail::enabled_chain;

Control* Form::hit_in(Control* c, int x, int y) {
    if (!c->visible_) return nullptr;
    const Place& p = c->place_;
    if (x < p.left || y < p.top || x >= p.left + p.width || y >= p.top + p.height) return nullptr;
    int lx = x - p.left, ly = y - p.top;
    for (auto it = c->children_.rbegin(); it != c->children_.rend(); ++it) {
        Control* child = *it;
        // Components never take the pointer; pages a tab control does not
        // show cannot either.
        if (child->kind_ == Kind::Component || !c->child_shown(child)) continue;
        if (Control* hit = hit_in(child, lx, ly)) return hit;
    }
    return c->pointer_transparent_ ? nullptr : c;
}

Control* Form::hit_test(int x, int y) const {
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
        if ((*it)->kind() == Kind::Component) continue;
        if (Control* hit = hit_in(*it, x, y)) return hit;
    }
    return nullptr;
}

void Form::update_hover(int x, int y, bool inside) {
    ++hover_updates_;
    std::vector<Control*> chain;
    if (inside) {
        for (Control* c = hit_test(x, y); c != nullptr; c = c->parent_)
            if (enabled_chain(c)) chain.push_back(c);
    }
    std::vector<Control*> old = hover_chain_;
    hover_chain_ = chain;
    for (Control* c : old) {
        if (std::find(chain.begin(), chain.end(), c) == chain.end()) {
            c->pointer_leave();
            for (Component* comp : std::vector<Component*>(c->components_)) comp->deliver(ELEMENT_LEAVE);
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Control* c = *it;
        if (std::find(old.begin(), old.end(), c) == old.end()) {
            Rect r = c->screen_rect();
            c->pointer_enter(x - r.left, y - r.top);
            for (Component* comp : std::vector<Component*>(c->components_))
                comp->deliver(ELEMENT_ENTER, 0, pack_point(x - r.left, y - r.top));
        }
    }
    // Left through what shows no hover, the window keeps a stale chain of
    // such controls until the pointer comes back, which nobody sees; the
    // poll that would clear it costs the idle program ~2 ms a second.
    if (inside)
        track_leave(std::any_of(hover_chain_.begin(), hover_chain_.end(),
                                [](const Control* c) { return c->follows_hover(); }));
}

void Form::track_leave(bool on) {
    if (hwnd_ == nullptr || on == tracking_leave_) return;
    TRACKMOUSEEVENT tme{sizeof(tme), on ? TME_LEAVE : TME_LEAVE | TME_CANCEL, hwnd_, 0};
    if (TrackMouseEvent(&tme)) tracking_leave_ = on;
}

void Form::capture(Component* component) {
    captured_ = component;
    if (hwnd_ != nullptr) SetCapture(hwnd_);
}

bool Form::hovers(const Control& control) const {
    return std::find(hover_chain_.begin(), hover_chain_.end(), &control) != hover_chain_.end();
}

bool Form::pointer_message(detail::FormMessage& m) {
    const unsigned message = m.id;
    const std::uintptr_t wparam = m.wparam;
    const std::intptr_t lparam = m.lparam;
    auto local = [](Control* c, int x, int y) {
        Rect r = c->screen_rect();
        return std::pair<int, int>{x - r.left, y - r.top};
    };
    auto deliver = [](Control* c, int code, int lx, int ly) {
        std::intptr_t packed = pack_point(lx, ly);
        for (Component* comp : std::vector<Component*>(c->components_)) comp->deliver(code, packed);
    };
    switch (message) {
    case WM_MOUSEMOVE: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        update_hover(x, y, true);
        Control* target = pressed_ != nullptr ? pressed_ : hovered_control();
        if (target != nullptr && enabled_chain(target)) {
            auto [lx, ly] = local(target, x, y);
            target->pointer_move(lx, ly);
            deliver(target, ELEMENT_MOVE, lx, ly);
        }
        return true;
    }
    case WM_MOUSELEAVE:
        tracking_leave_ = false;
        if (pressed_ == nullptr) update_hover(-1, -1, false);
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        update_hover(x, y, true);
        Control* target = hit_test(x, y);
        if (target == nullptr || !enabled_chain(target)) return true;
        if (dynamic_cast<EditBox*>(target) == nullptr && GetFocus() != hwnd_) SetFocus(hwnd_);
        pressed_ = target;
        SetCapture(hwnd_);
        // A press that fails half-way is no press: the release that follows
        // clicks nothing.
        const platform::UndoOnFailure no_press([this, target] {
            if (pressed_ != target) return;
            pressed_ = nullptr;
            captured_ = nullptr;
            if (GetCapture() == hwnd_) ReleaseCapture();
            target->invalidate_raw();
        });
        target->invalidate_raw();
        auto [lx, ly] = local(target, x, y);
        target->left_down(lx, ly);
        if (pressed_ == target) deliver(target, ELEMENT_LEFT_DOWN, lx, ly);
        if (message == WM_LBUTTONDBLCLK && pressed_ == target) {
            target->double_click(lx, ly);
            deliver(target, ELEMENT_DOUBLE_CLICK, lx, ly);
        }
        return true;
    }
    case WM_LBUTTONUP: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        Control* target = pressed_;
        pressed_ = nullptr;
        captured_ = nullptr;
        if (GetCapture() == hwnd_) ReleaseCapture();
        const std::uint64_t hover_seen = hover_updates_;
        if (target != nullptr) {
            target->invalidate_raw();
            auto [lx, ly] = local(target, x, y);
            // Inside: over the control itself or one of its children. A
            // control disabled while held (its page went busy meanwhile)
            // takes no click: the release only ends its press.
            bool inside = false;
            if (enabled_chain(target))
                for (Control* c = hit_test(x, y); c != nullptr; c = c->parent_)
                    if (c == target) inside = true;
            deliver(target, ELEMENT_LEFT_UP, lx, ly);
            target->left_up(lx, ly, inside);
        }
        // A click whose handling waited (a box, a launch) may end long after
        // the pointer moved on: the moves that came meanwhile placed the
        // hover, and this point would light what is no longer under the
        // pointer and ask for a leave that never comes.
        if (hover_updates_ == hover_seen) update_hover(x, y, true);
        return true;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        Control* target = hit_test(x, y);
        if (target == nullptr || !enabled_chain(target)) return true;
        auto [lx, ly] = local(target, x, y);
        if (message == WM_RBUTTONUP) {
            target->right_up(lx, ly);
            deliver(target, ELEMENT_RIGHT_UP, lx, ly);
        } else {
            target->right_down(lx, ly);
            deliver(target, message == WM_RBUTTONDOWN ? ELEMENT_RIGHT_DOWN : ELEMENT_RIGHT_DOUBLE_CLICK, lx, ly);
        }
        return true;
    }
    case WM_CAPTURECHANGED:
        // The system took the pointer (a window drag, a menu): the press is over.
        if (reinterpret_cast<HWND>(lparam) != hwnd_ && pressed_ != nullptr) {
            Control* target = pressed_;
            pressed_ = nullptr;
            captured_ = nullptr;
            target->invalidate_raw();
        }
        return true;
    case WM_MOUSEWHEEL: {
        int distance = GET_WHEEL_DELTA_WPARAM(wparam);
        for (Control* c : std::vector<Control*>(hover_chain_))
            if (c->wheel(distance)) return true;
        if (on_wheel) {
            auto handler = on_wheel;
            handler(distance);
        }
        return true;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wparam) == hwnd_ && LOWORD(lparam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, pointer_ == POINTER_HAND ? IDC_HAND : IDC_ARROW));
            m.result = TRUE;
            return true;
        }
        m.handled = false;
        return true;
    default: return false;
    }
}

}  // namespace kit
