// The edit boxes' own windows: the system draws and edits their text, the
// form places them over the boxes it draws, colours them and hears their
// changes.
#include <windows.h>

#include <algorithm>

#include "kit/controls/text.h"
#include "kit/detail/form_message.h"
#include "kit/form.h"
#include "kit/theme.h"
#include "platform/out_of_memory.h"

namespace kit {

namespace {

HBRUSH field_brush(bool enabled) {
    // The window sets the field's colour once it knows its look: follow it.
    static Colour on_colour = theme().field;
    static HBRUSH on = CreateSolidBrush(on_colour);
    static HBRUSH off = CreateSolidBrush(RGB(226, 228, 232));
    if (enabled && on_colour != theme().field) {
        on_colour = theme().field;
        DeleteObject(on);
        on = CreateSolidBrush(on_colour);
    }
    return enabled ? on : off;
}

}  // namespace

void Form::sync_native_children() {
    layout_dirty_ = false;
    // Placed only in part, the boxes wait for the next paint to be placed.
    const platform::UndoOnFailure again([this] { layout_dirty_ = true; });
    // The boxes that have not shown yet get their windows once the first
    // frame is on the screen (a timer comes after the paint): the form
    // shows without waiting for them, and is whole soon after.
    if (!edit_windows_pending_) {
        edit_windows_pending_ = true;
        const platform::UndoOnFailure not_pending([this] { edit_windows_pending_ = false; });
        Form* self = this;
        edit_windows_timer_ = set_timer(1, [self] {
            self->kill_timer(self->edit_windows_timer_);
            // Stopped half-way, the timer is asked for again at the next
            // paint, for the boxes still without a window.
            const platform::UndoOnFailure again([self] {
                self->edit_windows_pending_ = false;
                self->layout_changed();
            });
            for (auto& owned : self->owned_)
                if (auto* edit = dynamic_cast<EditBox*>(owned.get())) edit->make_window(true);
            self->layout_changed();
        });
    }
    for (auto& owned : owned_) {
        auto* edit = dynamic_cast<EditBox*>(owned.get());
        if (edit == nullptr) continue;
        bool shown = edit->shown();
        bool enabled = true;
        for (Control* c = edit; c != nullptr; c = c->parent_) enabled = enabled && c->enabled_;
        auto sync_enabled = [enabled](HWND window) {
            if ((IsWindowEnabled(window) != FALSE) != enabled) EnableWindow(window, enabled ? TRUE : FALSE);
        };
        Rect abs = edit->screen_rect();
        Rect clip = abs;
        int opacity = 255;
        for (Control* c = edit; c != nullptr; c = c->parent_) {
            opacity = opacity * c->opacity() / 255;
            if (c->parent_ != nullptr) clip = clip.intersect(c->parent_->screen_rect());
        }
        // The system draws the text: a faded or clipped-away box hides it.
        if (!shown || opacity < 128 || clip.empty()) {
            if (edit->edit_ != nullptr) {
                sync_enabled(edit->edit_);
                if (IsWindowVisible(edit->edit_)) ShowWindow(edit->edit_, SW_HIDE);
            }
            continue;
        }
        // A box showing for the first time gets its window now.
        edit->make_window(true);
        HWND window = edit->edit_;
        if (window == nullptr) continue;
        sync_enabled(window);
        const int pad_x = 10;
        int text_h = std::min(abs.height() - 4, static_cast<int>(edit->font_pt_ * 96 / 72 * 1.5f));
        Rect inner{abs.left + pad_x, abs.top + (abs.height() - text_h) / 2, abs.right - pad_x,
                   abs.top + (abs.height() - text_h) / 2 + text_h};
        SetWindowPos(window, nullptr, inner.left, inner.top, std::max(1, inner.width()), std::max(1, inner.height()),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Rect part = inner.intersect(clip);
        if (part.left == inner.left && part.top == inner.top && part.right == inner.right &&
            part.bottom == inner.bottom) {
            SetWindowRgn(window, nullptr, TRUE);
        } else {
            Rect local = part.offset(-inner.left, -inner.top);
            SetWindowRgn(window, CreateRectRgn(local.left, local.top, local.right, local.bottom), TRUE);
        }
    }
}

bool Form::edit_window_message(detail::FormMessage& m) {
    switch (m.id) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HWND child = reinterpret_cast<HWND>(m.lparam);
        for (auto& owned : owned_) {
            auto* edit = dynamic_cast<EditBox*>(owned.get());
            if (edit != nullptr && edit->edit_ == child) {
                HDC dc = reinterpret_cast<HDC>(m.wparam);
                bool on = IsWindowEnabled(child) != FALSE;
                SetTextColor(dc, edit->shown_text_colour(on));
                SetBkColor(dc, on ? theme().field : RGB(226, 228, 232));
                m.result = reinterpret_cast<LRESULT>(field_brush(on));
                return true;
            }
        }
        m.handled = false;
        return true;
    }
    case WM_COMMAND: {
        HWND child = reinterpret_cast<HWND>(m.lparam);
        if (HIWORD(m.wparam) == EN_CHANGE) {
            for (auto& owned : owned_) {
                auto* edit = dynamic_cast<EditBox*>(owned.get());
                if (edit != nullptr && edit->edit_ == child) {
                    edit->system_text_changed();
                    break;
                }
            }
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace kit
