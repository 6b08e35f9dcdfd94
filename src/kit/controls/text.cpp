#include "kit/controls/text.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/controls/detail/refusal_note.h"
#include "kit/detail/painter.h"
#include "platform/drawing_scope.h"
#include "platform/out_of_memory.h"
#include "platform/subclass.h"
#include "platform/text.h"
#include "platform/utf16.h"

namespace kit {

using detail::argb;
using detail::argb_of_colorref;
using detail::enabled_chain;
using detail::number;
using detail::Painter;
using detail::RectF;
using detail::rf;
using detail::own_ground;
using detail::style_of;
using detail::text;
using detail::whole;
using detail::wide;

namespace {

// The kinds' numbered properties (see text.h).
constexpr Property kLabelProperties[] = {
    text<&Label::text, &Label::set_text>(8),
    number<&Label::colour, &Label::set_colour>(13),
    number<&Label::alpha, &Label::set_alpha>(16),
    number<&Label::hover_flag, &Label::set_hover_flag>(17),
    number<&Label::selected, &Label::set_selected>(21),
};
constexpr Property kEditBoxProperties[] = {
    text<&EditBox::text, &EditBox::set_text>(8),
    number<&EditBox::text_colour, &EditBox::set_text_colour>(20),
};

}  // namespace

// Label -----------------------------------------------------------------

Label::Label() : Control(Kind::Label, kLabelProperties), colour_(theme().text) {}

void Label::set_text(std::string_view text) {
    call([&] {
        if (text_ == text) return;
        text_ = std::string(text);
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
    call([&] {
        const bool changed = hover_flag_ != flag;
        hover_flag_ = flag;
        if (changed && highlight_listener_) highlight_listener_();
    });
}
int Label::hover_flag() const {
    return call([&] { return hover_flag_; });
}
void Label::set_selected(bool selected) {
    call([&] {
        const bool changed = selected_ != selected;
        selected_ = selected;
        invalidate_raw();
        if (changed && highlight_listener_) highlight_listener_();
    });
}
void Label::set_highlight_listener(std::function<void()> listener) {
    call([&] { highlight_listener_ = std::move(listener); });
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
TextLook Label::look() const {
    return call([&] { return look_; });
}
void Label::set_ground(Colour colour, int alpha, float radius) {
    call([&] {
        ground_ = colour;
        ground_alpha_ = alpha;
        ground_radius_ = radius;
        invalidate_raw();
    });
}

void Label::set_colour_chip(bool chip) {
    call([&] {
        colour_chip_ = chip;
        invalidate_raw();
    });
}

void Label::set_pointer_looks(bool hover, bool press) {
    call([&] {
        hover_look_ = hover;
        press_look_ = press;
        invalidate_raw();
    });
}

void Label::pointer_enter(int, int) {
    if (hover_look_) invalidate_raw();
    raise(2);
}
void Label::pointer_leave() {
    if (hover_look_ || press_look_) invalidate_raw();
    raise(3);
}
void Label::left_down(int x, int y) {
    if (press_look_) invalidate_raw();
    raise(4, pack_point(x, y));
}
void Label::left_up(int, int, bool inside) {
    if (press_look_) invalidate_raw();
    if (inside) raise(0);
}

void Label::paint(Painter& painter, const Rect&) {
    const bool on = enabled_chain(this);
    // The pointer's veil, under the text as a light button's is.
    if (on && press_look_ && looks_pressed())
        painter.fill_round_rect(whole(*this), 4, argb(60, 0, 0, 0));
    else if (on && hover_look_ && looks_hovered())
        painter.fill_round_rect(whole(*this), 4, argb(36, 255, 255, 255));
    Colour c = on ? colour_ : theme().disabled;
    if (colour_chip_ && !wide_.empty()) {
        const Colour white = rgb(255, 255, 255), black = rgb(0, 0, 0);
        const Colour chip = contrast_ratio(white, c) >= contrast_ratio(black, c) ? white : black;
        painter.fill_round_rect(whole(*this), 4, argb_of_colorref(chip, 255));
        painter.draw_text(wide_, whole(*this), own_ground(style_of(look_)), argb_of_colorref(c, 255));
        return;
    }
    Colour ground = ground_;
    // Text on an opaque ground of the label's own (the accent, say) reads
    // whatever colour the ground was given.
    if (ground_alpha_ == 255 && !wide_.empty()) {
        const StateColours s = state_colours(ground_, c);
        ground = s.ground;
        c = s.text;
    }
    if (ground_alpha_ > 0) painter.fill_round_rect(whole(*this), ground_radius_, argb_of_colorref(ground, ground_alpha_));
    painter.draw_text(wide_, whole(*this), ground_alpha_ == 255 ? own_ground(style_of(look_)) : style_of(look_),
                      argb_of_colorref(c, 255));
}

// EditBox ---------------------------------------------------------------

namespace detail {
struct EditWindow {
    // A multi-line box holding more lines than it shows scrolls itself.
    static bool edit_scrolls(HWND hwnd) {
        if ((GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) == 0) return false;
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        if (!GetScrollInfo(hwnd, SB_VERT, &info)) return false;
        return info.nMax - info.nMin + 1 > static_cast<int>(info.nPage);
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR data) {
        auto* box = reinterpret_cast<EditBox*>(data);
        switch (message) {
        case WM_SETFOCUS:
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
            if (!box->placeholder_.empty() && !box->has_focus_ && GetWindowTextLengthW(hwnd) == 0) {
                LRESULT r = platform::call_window_own_proc(hwnd, message, wparam, lparam);
                const platform::WindowDc dc(hwnd);
                RECT rc;
                GetClientRect(hwnd, &rc);
                const platform::Selected with_font(dc.get(), static_cast<HFONT>(box->font_));
                SetBkMode(dc.get(), TRANSPARENT);
                SetTextColor(dc.get(), readable_hint_on(theme().field));
                rc.left += 1;
                DrawTextW(dc.get(), box->placeholder_.c_str(), static_cast<int>(box->placeholder_.size()), &rc,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                return r;
            }
            break;
        case WM_KEYDOWN:
            // Tab and Enter belong to the form: its focus order and its
            // default button.
            if ((wparam == VK_TAB || wparam == VK_RETURN) && box->host_ != nullptr &&
                box->host_->box_key(*box, static_cast<unsigned>(wparam)))
                return 0;
            // Ctrl+A selects all, as in every box of Windows.
            if (wparam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
                SendMessageW(hwnd, EM_SETSEL, 0, -1);
                return 0;
            }
            box->note_selection(hwnd);
            break;
        case WM_CHAR:
            // Their characters have no place in a one-line box; Ctrl+A's
            // (1) is no character to type.
            if ((wparam == L'\t' || wparam == L'\r' || wparam == L'\n') &&
                (GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) == 0)
                return 0;
            if (wparam == 1) return 0;
            // A character beyond the first 65536 comes as two halves: the
            // box takes them as one, or refuses them as one.
            if (platform::is_high_surrogate(static_cast<char32_t>(wparam))) {
                box->pending_high_ = static_cast<wchar_t>(wparam);
                return 0;
            }
            if (platform::is_low_surrogate(static_cast<char32_t>(wparam)) && box->pending_high_ != 0) {
                const wchar_t pair[3] = {box->pending_high_, static_cast<wchar_t>(wparam), 0};
                box->pending_high_ = 0;
                SendMessageW(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pair));
                return 0;
            }
            box->pending_high_ = 0;
            box->note_selection(hwnd);
            break;
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case WM_UNDO:
        case EM_UNDO:
        case EM_REPLACESEL:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
            box->note_selection(hwnd);
            break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            // A box whose text fits has nothing to scroll: the wheel belongs
            // to the page around it, which the form scrolls.
            if (!edit_scrolls(hwnd)) {
                if (HWND form = GetParent(hwnd)) SendMessageW(form, message, wparam, lparam);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            box->edit_ = nullptr;
            break;
        default: break;
        }
        return platform::call_window_own_proc(hwnd, message, wparam, lparam);
    }
};
}  // namespace detail

EditBox::EditBox() : Control(Kind::EditBox, kEditBoxProperties) {}

EditBox::~EditBox() {
    if (note_ != nullptr && IsWindow(note_)) DestroyWindow(note_);
    if (edit_ != nullptr && IsWindow(edit_)) DestroyWindow(edit_);
    if (font_ != nullptr) DeleteObject(static_cast<HFONT>(font_));
}

// The system's edit window is made when the box first shows, or once the
// form has drawn its first frame (see Form::sync_native_children): a
// form's hidden pages hold many boxes, and each window costs start time.
void EditBox::attached() {
    if (host_ != nullptr) host_->layout_changed();
}

HWND__* EditBox::edit_handle() const {
    return call([&] {
        const_cast<EditBox*>(this)->make_window();
        return edit_;
    });
}

void EditBox::make_window(bool placing) {
    if (edit_ != nullptr || host_ == nullptr || host_->handle() == nullptr) return;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL | ES_LEFT | (masked_ ? ES_PASSWORD : 0);
    HWND hwnd = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 1, 1, host_->handle(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return;
    // The text goes in after the window is made: as a window name a long
    // text (a settings value of megabytes) makes Wine's window creation fail.
    held_ = wide(text_);
    if (!text_.empty()) SetWindowTextW(hwnd, held_.c_str());
    edit_ = hwnd;
    platform::subclass_window(hwnd, detail::EditWindow::proc, reinterpret_cast<DWORD_PTR>(this));
    if (masked_) SendMessageW(hwnd, EM_SETPASSWORDCHAR, 0x25CF, 0);
    apply_font();
    // Made while the form places its windows: placed there at once.
    if (placing) return;
    host_->layout_changed();
    invalidate_raw();
}

void EditBox::apply_font() {
    if (edit_ == nullptr) return;
    if (font_ != nullptr) DeleteObject(static_cast<HFONT>(font_));
    int px = static_cast<int>(std::lround(font_pt_ * 96.0f / 72.0f));
    font_ = CreateFontW(-px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, kFontFace);
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
}

void EditBox::placed() {
    if (host_ != nullptr) host_->layout_changed();
}

void EditBox::set_text(std::string_view text) {
    call([&] {
        // Both forms are made before either is kept: a set that runs short
        // changes nothing.
        std::string now(text);
        std::wstring shown = edit_ != nullptr ? wide(now) : std::wstring();
        text_ = std::move(now);
        if (edit_ != nullptr) {
            held_ = std::move(shown);
            SetWindowTextW(edit_, held_.c_str());
        } else if (host_ != nullptr && host_->handle() != nullptr) {
            // What the system's window would report for a new text.
            raise(0);
        }
    });
}

std::string EditBox::text() const {
    return call([&] {
        if (edit_ == nullptr) return text_;
        int n = GetWindowTextLengthW(edit_);
        std::wstring w(static_cast<size_t>(n) + 1, L'\0');
        int got = GetWindowTextW(edit_, w.data(), n + 1);
        w.resize(static_cast<size_t>(std::max(0, got)));
        return platform::from_wide(w);
    });
}

namespace {

bool holds(const std::wstring& text) { return platform::to_wide(platform::from_wide(text)) == text; }

}  // namespace

void EditBox::system_text_changed() {
    if (edit_ == nullptr) return;
    // A change that runs short before it is checked is refused as text the
    // box cannot hold is: the window shows what the box holds, never a
    // text that was not checked.
    bool checked = false;
    const platform::UndoOnFailure refuse([this, &checked] {
        if (!checked) restore_held();
    });
    const int n = GetWindowTextLengthW(edit_);
    std::wstring now(static_cast<size_t>(n) + 1, L'\0');
    now.resize(static_cast<size_t>(std::max(0, GetWindowTextW(edit_, now.data(), n + 1))));
    if (holds(now)) {
        held_ = std::move(now);
        checked = true;
        if (!restoring_) raise(0);
        return;
    }
    // Held as code page 936, the text would change ("?" for each character
    // the code page lacks) and two names could become one: the box keeps
    // what it had, and the selection the refused text would have replaced.
    restore_held();
    checked = true;
    // The first character refused, for the note (a surrogate pair whole).
    std::wstring refused;
    for (size_t i = 0; i < now.size() && refused.empty(); ++i) {
        const size_t len = platform::units_at(now, i);
        if (!holds(now.substr(i, len))) refused = now.substr(i, len);
        i += len - 1;
    }
    show_refusal_note(refused);
}

void EditBox::restore_held() {
    const DWORD start = std::min<DWORD>(selection_start_, static_cast<DWORD>(held_.size()));
    const DWORD end = std::min<DWORD>(selection_end_, static_cast<DWORD>(held_.size()));
    restoring_ = true;
    SetWindowTextW(edit_, held_.c_str());
    restoring_ = false;
    SendMessageW(edit_, EM_SETSEL, start, end);
}

void EditBox::show_refusal_note(const std::wstring& refused) {
    if (edit_ == nullptr || host_ == nullptr) return;
    note_ = detail::show_refusal_note(note_, *this, font_, refused, masked_);
}

HWND__* EditBox::refusal_note() const {
    return call([&]() -> HWND__* { return note_ != nullptr && IsWindowVisible(note_) ? note_ : nullptr; });
}

void EditBox::set_text_colour(Colour colour) {
    call([&] {
        text_colour_ = colour;
        own_text_colour_ = true;
        if (edit_ != nullptr) InvalidateRect(edit_, nullptr, TRUE);
    });
}
// The field's colour is the window's choice (a dark window makes its
// fields dark), so a fixed text colour can vanish on it.
Colour EditBox::text_colour() const {
    return call([&] { return own_text_colour_ ? text_colour_ : readable_text_on(theme().field); });
}
// The colour as set (a box's red for a value it refuses) is the box's
// property; it shows a shade darker or lighter where it would not read.
Colour EditBox::shown_text_colour(bool enabled) const {
    if (!enabled) return rgb(96, 100, 108);  // on the switched-off field
    return readable_shade(own_text_colour_ ? text_colour_ : readable_text_on(theme().field), theme().field);
}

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
        if (host_ != nullptr) host_->layout_changed();
        invalidate_raw();
    });
}

void EditBox::focus() {
    call([&] {
        make_window();
        if (edit_ != nullptr) SetFocus(edit_);
    });
}

void EditBox::note_selection(HWND__* edit) {
    if (restoring_) return;
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    selection_start_ = start;
    selection_end_ = end;
}

void EditBox::select_all() {
    call([&] {
        if (edit_ != nullptr) SendMessageW(edit_, EM_SETSEL, 0, -1);
    });
}

bool EditBox::focused() const {
    return call([&] { return edit_ != nullptr && GetFocus() == edit_; });
}

void EditBox::paint(Painter& painter, const Rect&) {
    bool on = enabled_chain(this);
    RectF r = rf(0.5f, 0.5f, static_cast<float>(width()) - 1, static_cast<float>(height()) - 1);
    painter.fill_round_rect(r, 4, argb_of_colorref(on ? theme().field : rgb(226, 228, 232), 255));
    Colour border = has_focus_ ? theme().accent : looks_hovered() ? rgb(160, 168, 180) : theme().border;
    painter.draw_round_rect(r, 4, argb_of_colorref(border, 255), has_focus_ ? 2.0f : 1.0f);
}

}  // namespace kit
