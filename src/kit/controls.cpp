/*
 * Implements the kit's drawn controls (labels, edit boxes, check and radio boxes, sliders, scroll
 * bars, tabs, progress bars, pictures, group boxes, buttons and an icon list) on top of the shared
 * Control base, a Painter and the owning Form. Public setters and getters run their bodies through
 * call, while pointer handlers and paint read and write the fields directly. A setter stores state
 * and calls invalidate_raw, and paint later draws from that state using theme colours, greyed
 * whenever enabled_chain finds a disabled control up the parent chain. User actions are reported
 * through raise, and numbered properties map onto the same setters through set_number, get_number
 * and the text-property pair. EditBox alone wraps a native EDIT child window, subclassed through
 * EditWindow::proc and created lazily by make_window.
 */
#include "kit/controls.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "kit/detail/painter.h"
#include "kit/form.h"
#include "platform/subclass.h"
#include "platform/text.h"

namespace kit {

using detail::Argb;
using detail::argb;
using detail::argb_of_colorref;
using detail::Painter;
using detail::RectF;

namespace {

RectF rf(float x, float y, float w, float h) { return RectF{x, y, w, h}; }
// Rectangle covering the control in its own coordinates, origin at 0,0 and sized to its current
// width and height.
RectF whole(const Control& c) { return rf(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height())); }

// Turns the public TextLook into the painter's style, always using kFontFace and mapping Left,
// Center and anything else to Near, Center and Far.
detail::TextStyle style_of(const TextLook& look) {
    detail::TextStyle s;
    s.face = kFontFace;
    s.size_pt = look.size_pt;
    s.bold = look.bold;
    s.horizontal = look.align == TextAlign::Left     ? detail::Align::Near
                   : look.align == TextAlign::Center ? detail::Align::Center
                                                     : detail::Align::Far;
    // Wrapped text starts at the top so extra lines flow downward, while single-line text is
    // centred vertically in its box.
    s.vertical = look.wrap ? detail::Align::Near : detail::Align::Center;
    s.wrap = look.wrap;
    return s;
}

std::wstring wide(std::string_view text) { return platform::to_wide(text); }

// Each channel moves linearly from a toward b and integer division truncates: with a channel of
// 100, b's channel 255 and amount 40, the result is 100 + 155*40/255 = 124. Channels are read from
// the low byte upward and passed to argb in that order, always fully opaque.
Argb mix(Colour a, Colour b, int amount) {  // amount 0..255 of b over a
    auto ch = [&](int shift) {
        int x = (a >> shift) & 255, y = (b >> shift) & 255;
        return x + (y - x) * amount / 255;
    };
    return argb(255, ch(0), ch(8), ch(16));
}

// Starts at the control itself and climbs through parent(), so a disabled group or page greys
// every control beneath it even when the control's own flag is set.
bool enabled_chain(const Control* c) {
    for (; c != nullptr; c = c->parent())
        if (!c->enabled()) return false;
    return true;
}

}  // namespace

// Label -----------------------------------------------------------------

Label::Label() : Control(Kind::Label), colour_(theme().text) {}

// Assigning the same text is a no-op, which avoids a wide conversion and repaint.
void Label::set_text(std::string_view text) {
    call([&] {
        if (text_ == text) return;
        text_ = std::string(text);
        // Keeps a UTF-16 copy so paint can hand the text to the painter without converting it on
        // every frame.
        wide_ = wide(text_);
        invalidate_raw();
    });
}
std::string Label::text() const {
    return call([&] { return text_; });
}
void Label::set_colour(Colour colour) {
    call([&] {
        colour_ = colour;
        invalidate_raw();
    });
}
Colour Label::colour() const {
    return call([&] { return colour_; });
}
void Label::set_alpha(int alpha) {
    call([&] {
        // Out-of-range alphas are clamped first, so 300 is stored as 255 and the comparison below
        // sees the clamped value.
        alpha = std::clamp(alpha, 0, 255);
        if (alpha_ == alpha) return;
        alpha_ = alpha;
        invalidate_raw();
    });
}
int Label::alpha() const {
    return call([&] { return alpha_; });
}
void Label::set_hover_flag(int flag) {
    call([&] { hover_flag_ = flag; });
}
int Label::hover_flag() const {
    return call([&] { return hover_flag_; });
}
void Label::set_selected(bool selected) {
    call([&] {
        selected_ = selected;
        invalidate_raw();
    });
}
bool Label::selected() const {
    return call([&] { return selected_; });
}
void Label::set_look(const TextLook& look) {
    call([&] {
        look_ = look;
        invalidate_raw();
    });
}
void Label::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        ground_radius_ = radius;
        invalidate_raw();
    });
}

// Paints an optional rounded background only when its alpha is positive, then the text over the
// whole control using look_.
void Label::paint(Painter& painter, const Rect&) {
    if (ground_alpha_ > 0) painter.fill_round_rect(whole(*this), ground_radius_, argb_of_colorref(ground_, ground_alpha_));
    // Any disabled ancestor replaces the chosen colour with the theme's disabled colour; alpha_ is
    // not applied here.
    Colour c = enabled_chain(this) ? colour_ : theme().disabled;
    painter.draw_text(wide_, whole(*this), style_of(look_), argb_of_colorref(c, 255));
}

// Property numbers 13, 16, 17 and 21 go through the public setters so they get the same clamping
// and repaint; any other number returns false so the caller can try elsewhere.
bool Label::set_number(int number, std::int64_t value) {
    switch (number) {
    case 13: set_colour(static_cast<Colour>(value)); return true;
    case 16: set_alpha(static_cast<int>(value)); return true;
    case 17: set_hover_flag(static_cast<int>(value)); return true;
    case 21: set_selected(value != 0); return true;
    default: return false;
    }
}
bool Label::get_number(int number, std::int64_t& value) const {
    switch (number) {
    case 13: value = colour_; return true;
    case 16: value = alpha_; return true;
    case 17: value = hover_flag_; return true;
    case 21: value = selected_ ? 1 : 0; return true;
    default: return false;
    }
}
bool Label::set_text_property(int number, std::string_view text) {
    if (number != 8) return false;
    set_text(text);
    return true;
}
bool Label::get_text_property(int number, std::string& text) const {
    if (number != 8) return false;
    text = text_;
    return true;
}

// EditBox ---------------------------------------------------------------

namespace detail {
// Subclass procedure for the native EDIT window; it keeps the owning box's focus flag in step with
// the window and paints the placeholder text.
struct EditWindow {
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR data) {
        // The reference data is the EditBox pointer registered by make_window when it subclasses
        // the window.
        auto* box = reinterpret_cast<EditBox*>(data);
        switch (message) {
        case WM_SETFOCUS:
            // The frame drawn by EditBox::paint changes with focus, so both the kit surface and
            // the native window are invalidated before the event is raised.
            box->has_focus_ = true;
            box->invalidate_raw();
            InvalidateRect(hwnd, nullptr, TRUE);
            box->raise(13, 2);
            break;
        case WM_KILLFOCUS:
            box->has_focus_ = false;
            box->invalidate_raw();
            InvalidateRect(hwnd, nullptr, TRUE);
            box->raise(13, 0);
            break;
        case WM_PAINT:
            // The placeholder shows only when one is set, the box is unfocused and the window
            // holds no text; any other case falls through to normal painting.
            if (!box->placeholder_.empty() && !box->has_focus_ && GetWindowTextLengthW(hwnd) == 0) {
                // The edit window paints itself first, then the placeholder is drawn over it on a
                // fresh DC with the box's font, a transparent background and a single vertically
                // centred, end-ellipsised line.
                LRESULT r = platform::call_window_own_proc(hwnd, message, wparam, lparam);
                HDC dc = GetDC(hwnd);
                RECT rc;
                GetClientRect(hwnd, &rc);
                HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(box->font_));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(160, 164, 172));
                rc.left += 1;
                DrawTextW(dc, box->placeholder_.c_str(), static_cast<int>(box->placeholder_.size()), &rc,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                SelectObject(dc, old);
                ReleaseDC(hwnd, dc);
                return r;
            }
            break;
        // Clearing edit_ on final destruction means later setters, text() and the destructor treat
        // the window as gone instead of touching a dead handle.
        case WM_NCDESTROY:
            box->edit_ = nullptr;
            break;
        default: break;
        }
        // Every message, including the handled ones, still reaches the edit window's own
        // procedure.
        return platform::call_window_own_proc(hwnd, message, wparam, lparam);
    }
};
}  // namespace detail

EditBox::EditBox() : Control(Kind::EditBox), text_colour_(theme().text_dark) {}

// The window may already be destroyed by its parent, hence the IsWindow check; the font is deleted
// only after the window that used it.
EditBox::~EditBox() {
    if (edit_ != nullptr && IsWindow(edit_)) DestroyWindow(edit_);
    if (font_ != nullptr) DeleteObject(static_cast<HFONT>(font_));
}

// The system's edit window is made when the box first shows, or once the
// form has drawn its first frame (see Form::sync_native_children): a
// form's hidden pages hold many boxes, and each window costs start time.
void EditBox::attached() {
    if (form_ != nullptr) form_->layout_changed();
}

// Asking for the handle forces the native window to exist, if the form has a window to be its
// parent.
HWND__* EditBox::edit_handle() const {
    return call([&] {
        const_cast<EditBox*>(this)->make_window();
        return edit_;
    });
}

void EditBox::make_window(bool placing) {
    // Does nothing when the window exists or the box is not yet in a form with a native handle, so
    // repeated calls create at most one window.
    if (edit_ != nullptr || form_ == nullptr || form_->handle() == nullptr) return;
    // The window starts at 1x1 and hidden; its real place and visibility are set elsewhere once
    // the form lays out its native children.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL | ES_LEFT | (masked_ ? ES_PASSWORD : 0);
    HWND hwnd = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 1, 1, form_->handle(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return;
    // The text goes in after the window is made: as a window name a long
    // text (a settings value of megabytes) makes Wine's window creation fail.
    if (!text_.empty()) SetWindowTextW(hwnd, wide(text_).c_str());
    edit_ = hwnd;
    // Subclassing happens after the initial text is set and edit_ is stored, so EditWindow::proc
    // sees the window already registered.
    platform::subclass_window(hwnd, detail::EditWindow::proc, reinterpret_cast<DWORD_PTR>(this));
    if (masked_) SendMessageW(hwnd, EM_SETPASSWORDCHAR, 0x25CF, 0);
    apply_font();
    // Made while the form places its windows: placed there at once.
    if (placing) return;
    // Outside a placement pass the form is told its layout changed and the box repaints, so the
    // new window gets placed.
    form_->layout_changed();
    invalidate_raw();
}

void EditBox::apply_font() {
    if (edit_ == nullptr) return;
    if (font_ != nullptr) DeleteObject(static_cast<HFONT>(font_));
    // Points become pixels at 96 per inch: 9 pt gives lround(9*96/72) = 12, passed negative so it
    // is taken as character height.
    int px = static_cast<int>(std::lround(font_pt_ * 96.0f / 72.0f));
    font_ = CreateFontW(-px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, kFontFace);
    // The old font is deleted before a new one is made, so at most one font is held; margins are
    // zeroed so text lines up with the drawn frame.
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
}

void EditBox::placed() {
    if (form_ != nullptr) form_->layout_changed();
}

void EditBox::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        if (edit_ != nullptr) {
            SetWindowTextW(edit_, wide(text_).c_str());
        } else if (form_ != nullptr && form_->handle() != nullptr) {
            // What the system's window would report for a new text.
            raise(0);
        }
    });
}

// Once the window exists its text is the live value; text_ only holds what was set before
// creation.
std::string EditBox::text() const {
    return call([&] {
        if (edit_ == nullptr) return text_;
        int n = GetWindowTextLengthW(edit_);
        // The buffer gets one extra slot for the terminating null, and is trimmed to the count
        // actually copied, never below zero.
        std::wstring w(static_cast<size_t>(n) + 1, L'\0');
        int got = GetWindowTextW(edit_, w.data(), n + 1);
        w.resize(static_cast<size_t>(std::max(0, got)));
        return platform::from_wide(w);
    });
}

void EditBox::set_text_colour(Colour colour) {
    call([&] {
        text_colour_ = colour;
        if (edit_ != nullptr) InvalidateRect(edit_, nullptr, TRUE);
    });
}
Colour EditBox::text_colour() const {
    return call([&] { return text_colour_; });
}

// The flag is also read by make_window, so a box masked before its window exists is created with
// ES_PASSWORD and the same password character.
void EditBox::set_masked(bool masked) {
    call([&] {
        masked_ = masked;
        if (edit_ != nullptr) {
            SendMessageW(edit_, EM_SETPASSWORDCHAR, masked ? 0x25CF : 0, 0);
            InvalidateRect(edit_, nullptr, TRUE);
        }
    });
}

void EditBox::set_placeholder(std::string_view text) {
    call([&] {
        placeholder_ = wide(text);
        if (edit_ != nullptr) InvalidateRect(edit_, nullptr, TRUE);
    });
}

void EditBox::set_font_size(float size_pt) {
    call([&] {
        font_pt_ = size_pt;
        apply_font();
        if (form_ != nullptr) form_->layout_changed();
        invalidate_raw();
    });
}

// Focusing a box creates its window on demand; if creation is not possible focus is silently not
// given.
void EditBox::focus() {
    call([&] {
        make_window();
        if (edit_ != nullptr) SetFocus(edit_);
    });
}

// True only while the native window itself holds keyboard focus.
bool EditBox::focused() const {
    return call([&] { return edit_ != nullptr && GetFocus() == edit_; });
}

// Draws the field background and frame behind the native edit window; the text itself is painted
// by that window.
void EditBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    painter.fill_round_rect(r, 4, argb_of_colorref(on ? theme().field : rgb(226, 228, 232), 255));
    // Focus wins over hover: the accent border at width 2 when focused, a grey one when hovered,
    // otherwise the theme border at width 1.
    Colour border = has_focus_ ? theme().accent : looks_hovered() ? rgb(160, 168, 180) : theme().border;
    painter.draw_round_rect(r, 4, argb_of_colorref(border, 255), has_focus_ ? 2.0f : 1.0f);
}

// Only property 20, the text colour, is numeric for this control.
bool EditBox::set_number(int number, std::int64_t value) {
    if (number != 20) return false;
    set_text_colour(static_cast<Colour>(value));
    return true;
}
bool EditBox::get_number(int number, std::int64_t& value) const {
    if (number != 20) return false;
    value = text_colour_;
    return true;
}
bool EditBox::set_text_property(int number, std::string_view text) {
    if (number != 8) return false;
    set_text(text);
    return true;
}
bool EditBox::get_text_property(int number, std::string& text) const {
    if (number != 8) return false;
    text = this->text();
    return true;
}

// CheckBox and RadioBox -------------------------------------------------

CheckBox::CheckBox() : Control(Kind::CheckBox) {}
CheckBox::CheckBox(Kind kind) : Control(kind) {}

void CheckBox::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string CheckBox::text() const {
    return call([&] { return text_; });
}
void CheckBox::set_checked(bool checked) {
    call([&] { set_checked_raw(checked); });
}
// Changes the state without raising an event; used by the public setter and by radio boxes
// clearing their siblings.
void CheckBox::set_checked_raw(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    invalidate_raw();
}
bool CheckBox::checked() const {
    return call([&] { return checked_; });
}

// User-driven change: flips the state, then raises event 0 with 1 for checked and 0 for unchecked.
void CheckBox::toggle() {
    set_checked_raw(!checked_);
    raise(0, checked_ ? 1 : 0);
}

// The repaint happens on every release, including outside, so the pressed look is cleared even
// when nothing toggles.
void CheckBox::left_up(int, int, bool inside) {
    if (inside) toggle();
    invalidate_raw();
}

void CheckBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float box = 16;
    // The 16-pixel box is centred vertically; with height 24 it starts at y = 4, plus half a pixel
    // for crisp lines.
    float y = (static_cast<float>(height()) - box) / 2;
    RectF r = rf(1.5f, y + 0.5f, box, box);
    Colour accent = on ? theme().accent : theme().disabled;
    if (checked_) {
        // While pressed, the checked fill is mixed 40/255 of the way toward black.
        painter.fill_round_rect(r, 3, looks_pressed() ? mix(accent, 0, 40) : argb_of_colorref(accent, 255));
        // Two white strokes, relative to the box's corner, form the tick.
        painter.draw_line(r.x + 3.5f, r.y + 8, r.x + 7, r.y + 11.5f, argb(255, 255, 255, 255), 2);
        painter.draw_line(r.x + 7, r.y + 11.5f, r.x + 12.5f, r.y + 4.5f, argb(255, 255, 255, 255), 2);
    } else {
        painter.fill_round_rect(r, 3, argb_of_colorref(on ? theme().field : rgb(226, 228, 232), 255));
        painter.draw_round_rect(r, 3, argb_of_colorref(looks_hovered() && on ? theme().accent : theme().border, 255), 1.2f);
    }
    // The caption uses default text settings and sits right of the box with a 9-pixel gap.
    detail::TextStyle s = style_of(TextLook{});
    painter.draw_text(wide(text_), rf(box + 9, 0, static_cast<float>(width()) - box - 9, static_cast<float>(height())),
                      s, argb_of_colorref(on ? theme().text : theme().disabled, 255));
}

bool CheckBox::set_number(int number, std::int64_t value) {
    if (number != 10) return false;
    set_checked(value != 0);
    return true;
}
bool CheckBox::get_number(int number, std::int64_t& value) const {
    if (number != 10) return false;
    value = checked_ ? 1 : 0;
    return true;
}
bool CheckBox::set_text_property(int number, std::string_view text) {
    if (number != 8) return false;
    set_text(text);
    return true;
}
bool CheckBox::get_text_property(int number, std::string& text) const {
    if (number != 8) return false;
    text = text_;
    return true;
}

RadioBox::RadioBox() : CheckBox(Kind::RadioBox) {}

void RadioBox::set_group(int group) {
    call([&] { group_ = group; });
}

void RadioBox::uncheck_others() {
    // Siblings are the parent's children, or the form's roots for a top-level radio box, so groups
    // only span one container.
    const std::vector<Control*>& siblings = parent_ != nullptr ? parent_->children() : form_->roots();
    for (Control* c : siblings) {
        auto* other = dynamic_cast<RadioBox*>(c);
        // Siblings are cleared through set_checked_raw, so only the box being checked raises an
        // event.
        if (other != nullptr && other != this && other->group_ == group_) other->set_checked_raw(false);
    }
}

void RadioBox::toggle() {
    if (checked_) return;  // a radio box is unchecked only by another one
    // Siblings are cleared before this box is checked, so at most one box in the group ends up
    // checked.
    uncheck_others();
    set_checked_raw(true);
    raise(0, 1);
}

void RadioBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float box = 16;
    float y = (static_cast<float>(height()) - box) / 2;
    RectF r = rf(1.5f, y + 0.5f, box, box);
    Colour accent = on ? theme().accent : theme().disabled;
    painter.fill_ellipse(r, argb_of_colorref(on ? theme().field : rgb(226, 228, 232), 255));
    if (checked_) {
        painter.draw_ellipse(r, argb_of_colorref(accent, 255), 1.6f);
        painter.fill_ellipse(rf(r.x + 4, r.y + 4, box - 8, box - 8), argb_of_colorref(accent, 255));
    } else {
        painter.draw_ellipse(r, argb_of_colorref(looks_hovered() && on ? theme().accent : theme().border, 255), 1.2f);
    }
    painter.draw_text(wide(text_), rf(box + 9, 0, static_cast<float>(width()) - box - 9, static_cast<float>(height())),
                      style_of(TextLook{}), argb_of_colorref(on ? theme().text : theme().disabled, 255));
}

// Slider ----------------------------------------------------------------

namespace {
constexpr int kThumb = 8;  // thumb radius; the track is inset by it
}

// A maximum below the minimum is raised to it: set_range(10, 5) leaves the range 10..10 and clamps
// the position to 10.
void RangeControl::set_range(int minimum, int maximum) {
    call([&] {
        minimum_ = minimum;
        maximum_ = std::max(minimum, maximum);
        position_ = std::clamp(position_, minimum_, maximum_);
        invalidate_raw();
    });
}
int RangeControl::minimum() const {
    return call([&] { return minimum_; });
}
int RangeControl::maximum() const {
    return call([&] { return maximum_; });
}
void RangeControl::set_position(int position) {
    call([&] {
        position_ = std::clamp(position, minimum_, maximum_);
        invalidate_raw();
    });
}
int RangeControl::position() const {
    return call([&] { return position_; });
}

// Used for pointer input only; clamps, ignores a value equal to the current one and otherwise
// repaints and raises event 0 with the new position.
void RangeControl::set_from_user(int position) {
    position = std::clamp(position, minimum_, maximum_);
    if (position == position_) return;
    position_ = position;
    invalidate_raw();
    raise(0, position_);
}

Slider::Slider() : RangeControl(Kind::Slider) {}

void Slider::set_filled_length(int length) {
    call([&] {
        filled_ = length;
        invalidate_raw();
    });
}
int Slider::filled_length() const {
    return call([&] { return filled_; });
}

// Maps x over the track, which is inset by the thumb radius on both ends: width 116 gives a
// 100-pixel track, x = 58 gives t = 0.5, and range 0..10 becomes position 5.
void Slider::drag_to(int x) {
    int track = std::max(1, width() - 2 * kThumb);
    // Presses left of the track's start or right of its end clamp to the minimum or maximum.
    double t = std::clamp((x - kThumb) / static_cast<double>(track), 0.0, 1.0);
    set_from_user(minimum_ + static_cast<int>(std::lround(t * (maximum_ - minimum_))));
}

void Slider::left_down(int x, int) { drag_to(x); }
void Slider::pointer_move(int x, int) {
    // Dragging continues only while the pointer is held down.
    if (pressed()) drag_to(x);
}

void Slider::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    float track = static_cast<float>(std::max(1, width() - 2 * kThumb));
    float cy = static_cast<float>(height()) / 2;
    // The span is at least 1 so an empty range does not divide by zero in the fraction below.
    float range = static_cast<float>(std::max(1, maximum_ - minimum_));
    painter.fill_round_rect(rf(kThumb, cy - 2, track, 4), 2, argb(90, 255, 255, 255));
    // filled_ is separate from the position and is drawn as its share of the range, capped to the
    // track length.
    float filled = std::clamp(static_cast<float>(filled_) / range, 0.0f, 1.0f) * track;
    Colour accent = on ? theme().accent : theme().disabled;
    painter.fill_round_rect(rf(kThumb, cy - 2, filled, 4), 2, argb_of_colorref(accent, 255));
    // The thumb centre follows the position: range 0..10, position 5 and a 100-pixel track put it
    // at x = 58.
    float tx = kThumb + (static_cast<float>(position_ - minimum_) / range) * track;
    // The thumb radius is 8 when pressed, 7.5 when hovered and 6.5 otherwise.
    float r = looks_pressed() ? kThumb : looks_hovered() ? kThumb - 0.5f : kThumb - 1.5f;
    painter.fill_ellipse(rf(tx - r, cy - r, 2 * r, 2 * r), argb(255, 255, 255, 255));
    painter.draw_ellipse(rf(tx - r, cy - r, 2 * r, 2 * r), argb_of_colorref(accent, 255), 2);
}

// Property 8 sets the position, clamped and without an event; property 15 sets the filled length.
bool Slider::set_number(int number, std::int64_t value) {
    if (number == 8) set_position(static_cast<int>(value));
    else if (number == 15) set_filled_length(static_cast<int>(value));
    else return false;
    return true;
}
bool Slider::get_number(int number, std::int64_t& value) const {
    if (number == 8) value = position_;
    else if (number == 15) value = filled_;
    else return false;
    return true;
}

// ScrollBar -------------------------------------------------------------

ScrollBar::ScrollBar() : RangeControl(Kind::ScrollBar) {}

// The thumb shrinks as the range grows but is never under 24 pixels or taller than the bar; with
// an empty range it fills the bar.
Rect ScrollBar::thumb() const {
    int h = height();
    int range = maximum_ - minimum_;
    // Height 200 and range 100 give max(24, 200*200/300) = 133; the products use 64-bit arithmetic
    // to avoid overflow.
    int length = range <= 0 ? h : std::max(24, static_cast<int>(static_cast<long long>(h) * h / (h + range)));
    length = std::min(length, h);
    // The thumb's top spreads over the free space: with the values above and position 50 from
    // minimum 0, (200-133)*50/100 = 33.
    int top = range <= 0 ? 0 : static_cast<int>(static_cast<long long>(h - length) * (position_ - minimum_) / range);
    return {0, top, width(), top + length};
}

void ScrollBar::left_down(int x, int y) {
    Rect t = thumb();
    if (t.contains(x, y)) {
        // drag_offset_ keeps where in the thumb the press landed, so dragging does not make the
        // thumb jump.
        drag_offset_ = y - t.top;
        invalidate_raw();
        return;
    }
    // A press on the track brings the thumb's middle under the pointer.
    drag_offset_ = t.height() / 2;
    // The same mapping as a drag applies to a track press.
    pointer_move(x, y);
}

void ScrollBar::pointer_move(int, int y) {
    // A negative offset means no drag is in progress, as set on release.
    if (!pressed() || drag_offset_ < 0) return;
    Rect t = thumb();
    // With no free space the thumb fills the bar and any position would map to zero free pixels,
    // so nothing changes.
    int free = height() - t.height();
    if (free <= 0) return;
    int top = std::clamp(y - drag_offset_, 0, free);
    int range = maximum_ - minimum_;
    // Inverse of thumb(): a top of 33 with 67 free pixels and range 100 rounds to position 49.
    set_from_user(minimum_ + static_cast<int>(std::lround(static_cast<double>(top) * range / free)));
}

void ScrollBar::left_up(int, int, bool) {
    // Ends the drag so later pointer moves without a press on the bar are ignored.
    drag_offset_ = -1;
    invalidate_raw();
}

void ScrollBar::paint(Painter& painter, const Rect&) {
    float w = static_cast<float>(width());
    painter.fill_round_rect(rf(0, 0, w, static_cast<float>(height())), w / 2, argb(40, 255, 255, 255));
    Rect t = thumb();
    int a = looks_pressed() ? 200 : looks_hovered() ? 160 : 110;
    painter.fill_round_rect(rf(1, static_cast<float>(t.top) + 1, w - 2, static_cast<float>(t.height()) - 2),
                            (w - 2) / 2, argb(a, 255, 255, 255));
}

// Property 9 moves only the maximum; property 10 moves the minimum and raises the maximum to at
// least it, so the range stays valid.
bool ScrollBar::set_number(int number, std::int64_t value) {
    switch (number) {
    case 8: set_position(static_cast<int>(value)); return true;
    case 9: set_range(minimum_, static_cast<int>(value)); return true;
    case 10: set_range(static_cast<int>(value), std::max(maximum_, static_cast<int>(value))); return true;
    case 19: set_visible_raw(value != 0); return true;
    default: return false;
    }
}
bool ScrollBar::get_number(int number, std::int64_t& value) const {
    switch (number) {
    case 8: value = position_; return true;
    case 9: value = maximum_; return true;
    case 10: value = minimum_; return true;
    case 19: value = visible_ ? 1 : 0; return true;
    default: return false;
    }
}

// TabControl ------------------------------------------------------------

namespace {
constexpr int kTabRow = 32;
constexpr int kTabWidth = 96;
// Tabs are at most 96 wide and shrink to share the width: 300 pixels and 4 titles give 75 each.
int tab_width(int control_width, size_t tabs) {
    return tabs == 0 ? kTabWidth : std::min(kTabWidth, control_width / static_cast<int>(tabs));
}
}

TabControl::TabControl() : Control(Kind::TabControl) {}

// Pages are numbered from 1 and not clamped here; a value that matches no page shows no page.
void TabControl::set_page(int page) {
    call([&] {
        if (page_ == page) return;
        page_ = page;
        invalidate_raw();
        if (form_ != nullptr) form_->layout_changed();
    });
}
int TabControl::page() const {
    return call([&] { return page_; });
}
// Counts only children that are not components, which are the ones treated as pages.
int TabControl::page_count() const {
    return call([&] {
        int n = 0;
        for (Control* c : children_)
            if (c->kind() != Kind::Component) ++n;
        return n;
    });
}
void TabControl::set_titles(std::vector<std::string> titles) {
    call([&] {
        titles_ = std::move(titles);
        invalidate_raw();
    });
}

// Component children are always shown; of the others, the first is page 1, the second page 2, and
// so on, and only the one matching page_ is shown.
bool TabControl::child_shown(const Control* child) const {
    if (child->kind() == Kind::Component) return true;
    int index = 0;
    for (Control* c : children_) {
        if (c->kind() == Kind::Component) continue;
        ++index;
        if (c == child) return index == page_;
    }
    return false;
}

void TabControl::left_up(int x, int y, bool inside) {
    if (!inside || titles_.empty() || y >= kTabRow) return;
    // With 75-pixel tabs a release at x = 160 lands on tab 160/75 + 1 = 3.
    int tab = x / tab_width(width(), titles_.size()) + 1;
    if (tab < 1 || tab > static_cast<int>(titles_.size())) return;
    // Re-clicking the current tab raises no event.
    if (tab == page_) return;
    set_page(tab);
    raise(0, tab);
}

void TabControl::paint(Painter& painter, const Rect&) {
    if (titles_.empty()) return;
    painter.fill_rect(rf(0, 0, static_cast<float>(width()), kTabRow), argb(60, 0, 0, 0));
    TextLook look;
    look.align = TextAlign::Center;
    const int tw = tab_width(width(), titles_.size());
    const float fw = static_cast<float>(tw);
    for (size_t i = 0; i < titles_.size(); ++i) {
        float x = static_cast<float>(i) * fw;
        // Titles are drawn from index 0 while pages count from 1, so title i belongs to page i +
        // 1.
        bool current = static_cast<int>(i) + 1 == page_;
        painter.draw_text(wide(titles_[i]), rf(x, 0, fw, kTabRow - 3), style_of(look),
                          argb_of_colorref(current ? theme().text : theme().muted, 255));
        // The current tab gets an accent underline spanning its middle three fifths.
        if (current) painter.fill_rect(rf(x + fw / 5, kTabRow - 3, fw * 3 / 5, 3), argb_of_colorref(theme().accent, 255));
    }
}

bool TabControl::set_number(int number, std::int64_t value) {
    if (number != 8) return false;
    set_page(static_cast<int>(value));
    return true;
}
bool TabControl::get_number(int number, std::int64_t& value) const {
    if (number != 8) return false;
    value = page_;
    return true;
}

// ProgressBar -----------------------------------------------------------

ProgressBar::ProgressBar() : Control(Kind::ProgressBar) {}

void ProgressBar::set_value(int value) {
    call([&] {
        if (value_ == value) return;
        value_ = value;
        invalidate_raw();
    });
}
int ProgressBar::value() const {
    return call([&] { return value_; });
}
void ProgressBar::set_maximum(int maximum) {
    call([&] {
        maximum_ = maximum;
        invalidate_raw();
    });
}
int ProgressBar::maximum() const {
    return call([&] { return maximum_; });
}

void ProgressBar::paint(Painter& painter, const Rect&) {
    float w = static_cast<float>(width()), h = static_cast<float>(height());
    painter.fill_round_rect(rf(0, 0, w, h), h / 2, argb(60, 255, 255, 255));
    // A zero or negative maximum draws an empty bar; otherwise the fraction is clamped to 0..1, so
    // value 30 of 120 fills a quarter.
    float t = maximum_ <= 0 ? 0 : std::clamp(static_cast<float>(value_) / static_cast<float>(maximum_), 0.0f, 1.0f);
    // The fill is at least as wide as the bar is tall, so a small positive value still shows a
    // full rounded end.
    if (t > 0)
        painter.fill_round_rect(rf(0, 0, std::max(h, w * t), h), h / 2,
                                argb_of_colorref(enabled_chain(this) ? theme().accent : theme().disabled, 255));
}

bool ProgressBar::set_number(int number, std::int64_t value) {
    if (number == 8) set_value(static_cast<int>(value));
    else if (number == 9) set_maximum(static_cast<int>(value));
    else return false;
    return true;
}
bool ProgressBar::get_number(int number, std::int64_t& value) const {
    if (number == 8) value = value_;
    else if (number == 9) value = maximum_;
    else return false;
    return true;
}

// PictureBox ------------------------------------------------------------

HeldPicture prepare_picture(std::string_view bytes) {
    // A picture is kept only when its data decodes to something non-empty; otherwise the returned
    // holder is empty.
    HeldPicture held;
    auto shared = detail::shared_picture(bytes);
    if (shared && !shared->picture.empty()) held.picture_ = std::move(shared);
    return held;
}

PictureBox::PictureBox() : Control(Kind::PictureBox) {}
PictureBox::~PictureBox() = default;

void PictureBox::set_image(std::string_view bytes) {
    call([&] {
        shown_ = detail::shared_picture(bytes);
        invalidate_raw();
    });
}
// Takes the held picture's pointer as is, so no bytes are decoded here.
void PictureBox::set_picture(const HeldPicture& picture) {
    call([&] {
        shown_ = picture.picture_;
        invalidate_raw();
    });
}
std::string PictureBox::image() const {
    return call([&] { return shown_ ? shown_->bytes() : std::string(); });
}
bool PictureBox::has_picture() const {
    return call([&] { return shown_ != nullptr && !shown_->picture.empty(); });
}
void PictureBox::set_alpha(int alpha) {
    call([&] {
        alpha = std::clamp(alpha, 0, 255);
        if (alpha_ == alpha) return;
        alpha_ = alpha;
        invalidate_raw();
        if (form_ != nullptr) form_->layout_changed();
    });
}
int PictureBox::alpha() const {
    return call([&] { return alpha_; });
}
void PictureBox::set_fill(Colour colour, int alpha) {
    call([&] {
        fill_ = colour;
        fill_alpha_ = alpha;
        invalidate_raw();
    });
}

void PictureBox::paint(Painter& painter, const Rect&) {
    // The fill colour is painted under the picture, and only when its alpha is positive; the
    // picture is stretched to the whole control.
    if (fill_alpha_ > 0) painter.fill_rect(whole(*this), argb_of_colorref(fill_, fill_alpha_));
    if (shown_ != nullptr && !shown_->picture.empty()) painter.draw_picture(shown_->picture, whole(*this));
}

// Property 14 sets visibility directly through set_visible_raw; property 15 sets the clamped
// alpha.
bool PictureBox::set_number(int number, std::int64_t value) {
    if (number == 14) set_visible_raw(value != 0);
    else if (number == 15) set_alpha(static_cast<int>(value));
    else return false;
    return true;
}
bool PictureBox::get_number(int number, std::int64_t& value) const {
    if (number == 14) value = visible_ ? 1 : 0;
    else if (number == 15) value = alpha_;
    else return false;
    return true;
}
bool PictureBox::set_text_property(int number, std::string_view text) {
    if (number != 12) return false;
    set_image(text);
    return true;
}
bool PictureBox::get_text_property(int number, std::string& text) const {
    if (number != 12) return false;
    text = shown_ ? shown_->bytes() : std::string();
    return true;
}

// GroupBox --------------------------------------------------------------

GroupBox::GroupBox() : Control(Kind::GroupBox) {}

void GroupBox::set_alpha(int alpha) {
    call([&] {
        alpha = std::clamp(alpha, 0, 255);
        if (alpha_ == alpha) return;
        alpha_ = alpha;
        invalidate_raw();
        if (form_ != nullptr) form_->layout_changed();
    });
}
int GroupBox::alpha() const {
    return call([&] { return alpha_; });
}
void GroupBox::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        radius_ = radius;
        invalidate_raw();
    });
}
void GroupBox::set_border(Colour colour, int alpha) {
    call([&] {
        border_ = colour;
        border_alpha_ = alpha;
        invalidate_raw();
    });
}
// The caption is drawn bold in the muted colour, inset 12 pixels from each side and 4 from the
// top.
void GroupBox::set_caption(std::string_view caption) {
    call([&] {
        caption_ = std::string(caption);
        invalidate_raw();
    });
}

void GroupBox::paint(Painter& painter, const Rect&) {
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    if (ground_alpha_ > 0) painter.fill_round_rect(r, radius_, argb_of_colorref(ground_, ground_alpha_));
    if (border_alpha_ > 0) painter.draw_round_rect(r, radius_, argb_of_colorref(border_, border_alpha_), 1);
    if (!caption_.empty()) {
        TextLook look;
        look.bold = true;
        painter.draw_text(wide(caption_), rf(12, 4, static_cast<float>(width()) - 24, 24), style_of(look),
                          argb_of_colorref(theme().muted, 255));
    }
}

bool GroupBox::set_number(int number, std::int64_t value) {
    if (number == 16) set_visible_raw(value != 0);
    else if (number == 17) set_alpha(static_cast<int>(value));
    else return false;
    return true;
}
bool GroupBox::get_number(int number, std::int64_t& value) const {
    if (number == 16) value = visible_ ? 1 : 0;
    else if (number == 17) value = alpha_;
    else return false;
    return true;
}

// Button ----------------------------------------------------------------

Button::Button() : Control(Kind::Button) {}

Button::~Button() {
    // A fade still running when the button is destroyed has its timer killed through the form's
    // window.
    if (fade_timer_ != 0 && form_ != nullptr) kit::kill_timer(form_->handle(), fade_timer_);
}

void Button::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string Button::text() const {
    return call([&] { return text_; });
}
void Button::set_style(ButtonStyle style) {
    call([&] {
        style_ = style;
        invalidate_raw();
    });
}
void Button::set_input_blocked(bool blocked) {
    call([&] { blocked_ = blocked; });
}
bool Button::input_blocked() const {
    return call([&] { return blocked_; });
}

void Button::fade_step() {
    // The hover shade comes and goes over 100 ms.
    int target = hovered() ? 255 : 0;
    // Each tick moves the shade by 51 toward its target, so five 20 ms ticks cover the full 0..255
    // span.
    int step = target > hover_level_ ? 51 : -51;
    hover_level_ = std::clamp(hover_level_ + step, 0, 255);
    invalidate_raw();
    // The timer stops once the target is reached; if the pointer leaves mid-fade the same timer
    // simply reverses direction.
    if (hover_level_ == target && fade_timer_ != 0) {
        kill_timer(fade_timer_);
        fade_timer_ = 0;
    }
}

void Button::pointer_enter(int, int) {
    // One timer serves both fading in and out; a running timer is reused rather than a second one
    // started.
    if (fade_timer_ == 0) fade_timer_ = set_timer(20, [this] { fade_step(); });
    // When no timer could be made the shade jumps straight to its final level.
    if (fade_timer_ == 0) {
        hover_level_ = 255;
        invalidate_raw();
    }
}

void Button::pointer_leave() {
    if (fade_timer_ == 0) fade_timer_ = set_timer(20, [this] { fade_step(); });
    if (fade_timer_ == 0) {
        hover_level_ = 0;
        invalidate_raw();
    }
}

void Button::left_up(int, int, bool inside) {
    invalidate_raw();
    // A blocked button still redraws but raises no click event.
    if (inside && !blocked_) raise(0);
}

void Button::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    TextLook look;
    look.align = TextAlign::Center;
    look.size_pt = kFontSmall;
    Colour text_colour;
    // Bit 0 of forced_look_ forces the full hover shade regardless of the pointer.
    int hover_level = (forced_look_ & 1) != 0 ? 255 : hover_level_;
    if (style_ == ButtonStyle::Heavy) {
        Colour ground = on ? theme().accent : rgb(120, 124, 132);
        // Hover lightens the heavy fill by up to 40/255 toward white; a press replaces it with a
        // mix 50/255 toward black.
        Argb fill = mix(ground, rgb(255, 255, 255), hover_level * 40 / 255);
        if (looks_pressed() && on) fill = mix(ground, 0, 50);
        painter.fill_round_rect(r, 4, fill);
        text_colour = on ? rgb(255, 255, 255) : rgb(200, 202, 206);
    } else {
        // The light style's alpha is 30 plus up to 40 for hover plus 30 when pressed, so at most
        // 100, and a flat 20 when disabled.
        int a = on ? 30 + hover_level * 40 / 255 + (looks_pressed() ? 30 : 0) : 20;
        painter.fill_round_rect(r, 4, argb(a, 255, 255, 255));
        painter.draw_round_rect(r, 4, argb(on ? 120 : 60, 255, 255, 255), 1);
        text_colour = on ? theme().text : theme().disabled;
    }
    painter.draw_text(wide(text_), whole(*this), style_of(look), argb_of_colorref(text_colour, 255));
}

bool Button::set_number(int number, std::int64_t value) {
    if (number == 12) set_visible_raw(value != 0);
    else if (number == 15) set_input_blocked(value != 0);
    else return false;
    return true;
}
bool Button::get_number(int number, std::int64_t& value) const {
    if (number == 12) value = visible_ ? 1 : 0;
    else if (number == 15) value = blocked_ ? 1 : 0;
    else return false;
    return true;
}
bool Button::set_text_property(int number, std::string_view text) {
    if (number != 8) return false;
    set_text(text);
    return true;
}
bool Button::get_text_property(int number, std::string& text) const {
    if (number != 8) return false;
    text = text_;
    return true;
}

// SuperButton -----------------------------------------------------------

SuperButton::SuperButton() : Control(Kind::SuperButton), ground_(theme().accent), text_colour_(theme().text) {
    look_.align = TextAlign::Center;
    look_.size_pt = kFontLarge;
}

void SuperButton::set_text(std::string_view text) {
    call([&] {
        text_ = std::string(text);
        invalidate_raw();
    });
}
std::string SuperButton::text() const {
    return call([&] { return text_; });
}
void SuperButton::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        radius_ = radius;
        invalidate_raw();
    });
}
void SuperButton::set_text_look(const TextLook& look, Colour colour) {
    call([&] {
        look_ = look;
        text_colour_ = colour;
        invalidate_raw();
    });
}

void SuperButton::pointer_enter(int x, int y) {
    invalidate_raw();
    // Unlike Button, this control reports every pointer event with the packed position: 2 on
    // enter, 3 on leave, 4 on press, 5 on release.
    raise(2, pack_point(x, y));
}
void SuperButton::pointer_leave() {
    invalidate_raw();
    raise(3);
}
void SuperButton::left_down(int x, int y) { raise(4, pack_point(x, y)); }
void SuperButton::left_up(int x, int y, bool inside) {
    raise(5, pack_point(x, y));
    // Release is always reported, and the click event 0 is raised only when the release is inside.
    if (inside) raise(0);
}

void SuperButton::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    RectF r = whole(*this);
    Colour ground = on ? ground_ : rgb(120, 124, 132);
    if (ground_alpha_ > 0) painter.fill_round_rect(r, radius_, argb_of_colorref(ground, ground_alpha_));
    if (on && looks_pressed())
        painter.fill_round_rect(r, radius_, argb(40, 0, 0, 0));
    else if (on && looks_hovered())
        painter.fill_round_rect(r, radius_, argb(30, 255, 255, 255));
    if (!text_.empty())
        painter.draw_text(wide(text_), r, style_of(look_), argb_of_colorref(on ? text_colour_ : theme().disabled, 255));
}

bool SuperButton::set_number(int number, std::int64_t value) {
    if (number != 19) return false;
    set_visible_raw(value != 0);
    return true;
}
bool SuperButton::get_number(int number, std::int64_t& value) const {
    if (number != 19) return false;
    value = visible_ ? 1 : 0;
    return true;
}
bool SuperButton::set_text_property(int number, std::string_view text) {
    if (number != 8) return false;
    set_text(text);
    return true;
}
bool SuperButton::get_text_property(int number, std::string& text) const {
    if (number != 8) return false;
    text = text_;
    return true;
}

// ImageGroup ------------------------------------------------------------

ImageGroup::ImageGroup() = default;
ImageGroup::~ImageGroup() = default;

int ImageGroup::add(std::string_view bytes) {
    auto picture = std::make_unique<detail::Picture>(bytes);
    // Data that decodes to nothing is not stored and returns -1; otherwise the zero-based index of
    // the new picture is returned.
    if (picture->empty()) return -1;
    pictures_.push_back(std::move(picture));
    return static_cast<int>(pictures_.size()) - 1;
}
int ImageGroup::count() const { return static_cast<int>(pictures_.size()); }
// Out-of-range indexes return null, so callers can pass any stored value and simply draw nothing.
const detail::Picture* ImageGroup::picture(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return pictures_[static_cast<size_t>(index)].get();
}
void ImageGroup::clear() { pictures_.clear(); }

// IconList --------------------------------------------------------------

IconList::IconList() : Control(Kind::IconList) {}

void IconList::set_image_group(const ImageGroup* group) {
    call([&] {
        images_ = group;
        invalidate_raw();
    });
}
void IconList::set_element(int element, const ElementLayout& layout) {
    call([&] {
        // Elements are numbered 1 to kElements; other numbers are ignored.
        if (element < 1 || element > kElements) return;
        layout_[element - 1] = layout;
        invalidate_raw();
    });
}
void IconList::set_row_height(int height) {
    call([&] {
        // Row height is kept at least 1 and spacing at least 0, so the pitch used in hit and paint
        // is never zero.
        row_height_ = std::max(1, height);
        invalidate_raw();
    });
}
int IconList::row_height() const {
    return call([&] { return row_height_; });
}
void IconList::set_row_spacing(int spacing) {
    call([&] {
        row_spacing_ = std::max(0, spacing);
        invalidate_raw();
    });
}
int IconList::row_spacing() const {
    return call([&] { return row_spacing_; });
}

// Rows are 1-based and laid out at a fixed pitch: height 40 and spacing 8 put row 3 at top 96,
// bottom 136.
Rect IconList::row_rect(int row) const {
    int pitch = row_height_ + row_spacing_;
    int top = (row - 1) * pitch;
    return {0, top, place_.width, top + row_height_};
}

// Repaints from the given row's top to the list's bottom, since inserting or deleting a row moves
// every row below it.
void IconList::invalidate_from(int row) {
    if (form_ == nullptr) return;
    Rect list = screen_rect();
    Rect r{list.left, list.top + row_rect(std::max(1, row)).top, list.right, list.bottom};
    // The area is cut down by each ancestor's screen rectangle so nothing outside a scrolled or
    // clipped container is invalidated.
    for (const Control* c = parent_; c != nullptr; c = c->parent()) r = r.intersect(c->screen_rect());
    form_->invalidate(r.intersect(list));
}

// Row 0 or any row past the end is ignored, which lets callers pass an old hover or selection of 0
// without a check.
void IconList::invalidate_row(int row) {
    if (row < 1 || row > static_cast<int>(rows_.size()) || form_ == nullptr) return;
    Rect r = row_rect(row).offset(screen_rect().left, screen_rect().top);
    for (const Control* c = parent_; c != nullptr; c = c->parent()) r = r.intersect(c->screen_rect());
    form_->invalidate(r.intersect(screen_rect()));
}

int IconList::insert_row(int before) {
    return call([&] {
        int count = static_cast<int>(rows_.size());
        // A position outside 1..count appends; the returned number is where the row actually went.
        int at = (before < 1 || before > count) ? count + 1 : before;
        rows_.insert(rows_.begin() + (at - 1), Row{});
        // A selection at or after the insertion point moves down one so it keeps pointing at the
        // same row.
        if (selected_ >= at) ++selected_;
        // Rows above the new one stay where they are.
        invalidate_from(at);
        return at;
    });
}

bool IconList::delete_row(int row) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size())) return false;
        rows_.erase(rows_.begin() + (row - 1));
        // Deleting the selected row clears the selection; a selection below it moves up one.
        if (selected_ == row)
            selected_ = 0;
        else if (selected_ > row)
            --selected_;
        // The hover row is reset only when it now points past the end; the next pointer move
        // recomputes it.
        if (hover_row_ > static_cast<int>(rows_.size())) hover_row_ = 0;
        invalidate_from(row);
        return true;
    });
}

void IconList::clear() {
    call([&] {
        rows_.clear();
        selected_ = hover_row_ = hover_element_ = 0;
        invalidate_raw();
    });
}

int IconList::row_count() const {
    return call([&] { return static_cast<int>(rows_.size()); });
}

bool IconList::set_text(int row, int element, std::string_view text) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        Cell& cell = rows_[static_cast<size_t>(row - 1)].cells[element - 1];
        cell.text = std::string(text);
        cell.wide = wide(cell.text);
        invalidate_row(row);
        return true;
    });
}

std::string IconList::text(int row, int element) const {
    return call([&]() -> std::string {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return {};
        return rows_[static_cast<size_t>(row - 1)].cells[element - 1].text;
    });
}

bool IconList::set_value(int row, int element, int value) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        rows_[static_cast<size_t>(row - 1)].cells[element - 1].value = value;
        invalidate_row(row);
        return true;
    });
}

int IconList::value(int row, int element) const {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return -1;
        return rows_[static_cast<size_t>(row - 1)].cells[element - 1].value;
    });
}

bool IconList::set_colour(int row, int element, Colour colour) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        rows_[static_cast<size_t>(row - 1)].cells[element - 1].colour = colour;
        invalidate_row(row);
        return true;
    });
}

void IconList::select_row(int row) {
    call([&] {
        // Anything outside 0..count becomes 0, meaning no selection; both the old and new rows are
        // repainted.
        if (row < 0 || row > static_cast<int>(rows_.size())) row = 0;
        if (row == selected_) return;
        int old = selected_;
        selected_ = row;
        invalidate_row(old);
        invalidate_row(row);
    });
}
int IconList::selected_row() const {
    return call([&] { return selected_; });
}
int IconList::hovered_row() const {
    return call([&] { return hover_row_; });
}
int IconList::hovered_element() const {
    return call([&] { return hover_element_; });
}
int IconList::content_height() const {
    return call([&] { return static_cast<int>(rows_.size()) * (row_height_ + row_spacing_); });
}

std::pair<int, int> IconList::hit(int x, int y) const {
    return call([&]() -> std::pair<int, int> {
        // Returns {0, 0} for points left of, above or right of the list, below the last row, or in
        // the spacing between rows.
        if (y < 0 || x < 0 || x >= place_.width) return {0, 0};
        int pitch = row_height_ + row_spacing_;
        int row = y / pitch + 1;
        // With pitch 48 and height 40, y = 100 is row 3 at offset 4, while y = 90 falls in the
        // 8-pixel gap.
        if (row > static_cast<int>(rows_.size()) || y % pitch >= row_height_) return {0, 0};
        int ly = y % pitch;
        // Elements are tested from last to first, so where layouts overlap the higher-numbered
        // element wins.
        for (int e = kElements; e >= 1; --e) {
            const ElementLayout& l = layout_[e - 1];
            if (l.kind == ElementKind::None) continue;
            if (x >= l.place.left && x < l.place.left + l.place.width && ly >= l.place.top &&
                ly < l.place.top + l.place.height)
                return {row, e};
        }
        // A hit on a row that misses every element reports element 0.
        return {row, 0};
    });
}

void IconList::pointer_move(int x, int y) {
    auto [row, element] = hit(x, y);
    if (row != hover_row_ || element != hover_element_) {
        int old = hover_row_;
        hover_row_ = row;
        hover_element_ = element;
        invalidate_row(old);
        invalidate_row(row);
    }
    // The hover event is raised on every move, even when the row and element did not change.
    raise(8, row, element);
}

void IconList::pointer_leave() {
    int old = hover_row_;
    hover_row_ = hover_element_ = 0;
    invalidate_row(old);
}

void IconList::left_up(int x, int y, bool inside) {
    if (!inside) return;
    auto [row, element] = hit(x, y);
    if (row == 0) return;
    // A release on the action element raises event 4; anywhere else on a row raises event 2.
    if (element == kActionElement)
        raise(4, row, element);
    else
        raise(2, row, element);
}

void IconList::double_click(int x, int y) {
    auto [row, element] = hit(x, y);
    if (row != 0) raise(3, row, element);
}

void IconList::paint(Painter& painter, const Rect& visible) {
    if (rows_.empty()) return;
    int pitch = row_height_ + row_spacing_;
    // Only rows touching the visible area are drawn: pitch 48 and a visible band from 100 to 300
    // draw rows 3 to 7.
    int first = std::max(1, visible.top / pitch + 1);
    int last = std::min(static_cast<int>(rows_.size()), visible.bottom / pitch + 1);
    float w = static_cast<float>(width());
    for (int row = first; row <= last; ++row) {
        Rect rr = row_rect(row);
        float top = static_cast<float>(rr.top);
        if (row == selected_)
            painter.fill_round_rect(rf(0, top, w, static_cast<float>(row_height_)), 6,
                                    argb_of_colorref(theme().accent, 70));
        else if (row == hover_row_)
            painter.fill_round_rect(rf(0, top, w, static_cast<float>(row_height_)), 6, argb(22, 255, 255, 255));
        const Row& data = rows_[static_cast<size_t>(row - 1)];
        for (int e = 1; e <= kElements; ++e) {
            const ElementLayout& l = layout_[e - 1];
            const Cell& cell = data.cells[e - 1];
            RectF er = rf(static_cast<float>(l.place.left), top + static_cast<float>(l.place.top),
                          static_cast<float>(l.place.width), static_cast<float>(l.place.height));
            if (e == kActionElement && row == hover_row_ && hover_element_ == kActionElement)
                painter.fill_round_rect(er, 4, argb(40, 255, 255, 255));
            if (l.kind == ElementKind::Picture) {
                // A picture element uses the cell's value as an index into the image group; no
                // group or a bad index draws nothing.
                const detail::Picture* p = images_ != nullptr ? images_->picture(cell.value) : nullptr;
                if (p != nullptr) painter.draw_picture(*p, er);
            } else if (l.kind == ElementKind::Text && !cell.wide.empty()) {
                TextLook look;
                look.size_pt = l.size_pt;
                look.bold = l.bold;
                look.align = l.align;
                // A cell colour with all bits set means the cell has no colour of its own, so the
                // element's layout colour is used.
                Colour c = cell.colour != 0xFFFFFFFFu ? cell.colour : l.colour;
                painter.draw_text(cell.wide, er, style_of(look), argb_of_colorref(c, 255));
            }
        }
    }
}

bool IconList::set_number(int number, std::int64_t value) {
    if (number != 9) return false;
    set_row_height(static_cast<int>(value));
    return true;
}
bool IconList::get_number(int number, std::int64_t& value) const {
    if (number != 9) return false;
    value = row_height_;
    return true;
}

}  // namespace kit
