#include "kit/controls/text.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"
#include "platform/subclass.h"
#include "platform/text.h"

namespace kit {

using detail::argb_of_colorref;
using detail::enabled_chain;
using detail::number;
using detail::Painter;
using detail::RectF;
using detail::rf;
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

void Label::paint(Painter& painter, const Rect&) {
    const bool on = enabled_chain(this);
    Colour c = on ? colour_ : theme().disabled;
    Colour ground = ground_;
    // Text on an opaque ground of the label's own (the accent, say) reads
    // whatever colour the ground was given.
    if (ground_alpha_ == 255 && !wide_.empty()) {
        const StateColours s = state_colours(ground_, c);
        ground = s.ground;
        c = s.text;
    }
    if (ground_alpha_ > 0) painter.fill_round_rect(whole(*this), ground_radius_, argb_of_colorref(ground, ground_alpha_));
    painter.draw_text(wide_, whole(*this), style_of(look_), argb_of_colorref(c, 255));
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
                HDC dc = GetDC(hwnd);
                RECT rc;
                GetClientRect(hwnd, &rc);
                HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(box->font_));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, readable_hint_on(theme().field));
                rc.left += 1;
                DrawTextW(dc, box->placeholder_.c_str(), static_cast<int>(box->placeholder_.size()), &rc,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
                SelectObject(dc, old);
                ReleaseDC(hwnd, dc);
                return r;
            }
            break;
        case WM_KEYDOWN:
            // Tab and Enter belong to the form: its focus order and its
            // default button.
            if ((wparam == VK_TAB || wparam == VK_RETURN) && box->host_ != nullptr &&
                box->host_->box_key(*box, static_cast<unsigned>(wparam)))
                return 0;
            break;
        case WM_CHAR:
            // Their characters have no place in a one-line box.
            if ((wparam == L'\t' || wparam == L'\r' || wparam == L'\n') &&
                (GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) == 0)
                return 0;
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
        text_ = std::string(text);
        if (edit_ != nullptr) {
            held_ = wide(text_);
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

const wchar_t kNoteClass[] = L"TavroEditNote";
constexpr UINT_PTR kNoteTimer = 1;
constexpr UINT kNoteMs = 5000;
// In the launcher's voice, naming the first character refused:
// 启动器无法保存“X”这类字符，已撤销输入。
std::wstring refusal_text(const std::wstring& refused) {
    return L"\x542F\x52A8\x5668\x65E0\x6CD5\x4FDD\x5B58\x201C" + refused +
           L"\x201D\x8FD9\x7C7B\x5B57\x7B26\xFF0C\x5DF2\x64A4\x9500\x8F93\x5165\x3002";
}

bool holds(const std::wstring& text) { return platform::to_wide(platform::from_wide(text)) == text; }

LRESULT CALLBACK note_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        HBRUSH ground = CreateSolidBrush(RGB(120, 28, 36));
        FillRect(dc, &rc, ground);
        DeleteObject(ground);
        HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        InflateRect(&rc, -8, -4);
        wchar_t text[64] = L"";
        const int n = GetWindowTextW(hwnd, text, 64);
        DrawTextW(dc, text, n, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wparam == kNoteTimer) {
            KillTimer(hwnd, kNoteTimer);
            ShowWindow(hwnd, SW_HIDE);
        }
        return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void EditBox::system_text_changed() {
    if (edit_ == nullptr) return;
    const int n = GetWindowTextLengthW(edit_);
    std::wstring now(static_cast<size_t>(n) + 1, L'\0');
    now.resize(static_cast<size_t>(std::max(0, GetWindowTextW(edit_, now.data(), n + 1))));
    if (holds(now)) {
        held_ = std::move(now);
        if (!restoring_) raise(0);
        return;
    }
    // Held as code page 936, the text would change ("?" for each character
    // the code page lacks) and two names could become one: the box keeps
    // what it had, the caret where the refused text began.
    DWORD caret = 0;
    SendMessageW(edit_, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    const size_t added = now.size() > held_.size() ? now.size() - held_.size() : 0;
    const DWORD back = static_cast<DWORD>(std::min<size_t>(caret >= added ? caret - added : 0, held_.size()));
    // The first character refused, for the note (a surrogate pair whole).
    std::wstring refused;
    for (size_t i = 0; i < now.size() && refused.empty(); ++i) {
        const size_t len = now[i] >= 0xD800 && now[i] <= 0xDBFF && i + 1 < now.size() ? 2 : 1;
        if (!holds(now.substr(i, len))) refused = now.substr(i, len);
        i += len - 1;
    }
    restoring_ = true;
    SetWindowTextW(edit_, held_.c_str());
    restoring_ = false;
    SendMessageW(edit_, EM_SETSEL, back, back);
    show_refusal_note(refused);
}

void EditBox::show_refusal_note(const std::wstring& refused) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = note_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kNoteClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered || edit_ == nullptr) return;
    if (note_ == nullptr || !IsWindow(note_)) {
        // A child of the form, as the edit window is: it moves with the
        // window and lies in its z-order, over the form's own drawing.
        note_ = CreateWindowExW(0, kNoteClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, host_->handle(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        if (note_ == nullptr) return;
    }
    SetWindowLongPtrW(note_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font_));
    const std::wstring note = refusal_text(refused.substr(0, 2));
    SetWindowTextW(note_, note.c_str());
    // Just under the box (over it where the window ends below), as wide as
    // its text needs.
    HDC dc = GetDC(note_);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font_));
    RECT text{0, 0, 0, 0};
    DrawTextW(dc, note.c_str(), static_cast<int>(note.size()), &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(note_, dc);
    const Rect box = screen_rect();  // in the form's client area
    RECT client{};
    GetClientRect(host_->handle(), &client);
    const int w = text.right + 16, h = text.bottom + 8;
    int top = box.bottom + 4;
    if (top + h > client.bottom) top = std::max(0, box.top - 4 - h);
    const int left = std::max(0, std::min(box.left, static_cast<int>(client.right) - w));
    SetWindowPos(note_, HWND_TOP, left, top, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(note_, nullptr, TRUE);
    SetTimer(note_, kNoteTimer, kNoteMs, nullptr);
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
Colour EditBox::text_colour() const {
    return call([&] { return shown_text_colour(); });
}
// The field's colour is the window's choice (a dark window makes its
// fields dark), so a fixed text colour can vanish on it.
Colour EditBox::shown_text_colour() const { return own_text_colour_ ? text_colour_ : readable_text_on(theme().field); }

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
