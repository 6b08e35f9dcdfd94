// Child controls of the window runtime: labels, buttons and shape boxes.
#include "platform/window.h"

#include "platform/subclass.h"
#include "platform/text.h"

namespace platform {

namespace detail {
// Defined in window.cpp: ShapeBox needs the container classes registered and the shape box class
// name.
bool register_container_classes();
const wchar_t* shape_box_class();
}  // namespace detail

namespace {

// The window property that leads from a child window to its object.
const wchar_t kControlProp[] = L"TavroControl";

}  // namespace

// ---- Control -----------------------------------------------------------------

Control::~Control() {
    // The property check makes sure the window still belongs to this object; removing it first
    // means the container's routing finds no object while the window is being destroyed.
    if (hwnd_ && IsWindow(hwnd_) && GetPropW(hwnd_, kControlProp) == this) {
        RemovePropW(hwnd_, kControlProp);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    // Deleted after the window, which may have been painting with it.
    if (brush_) DeleteObject(brush_);
}

Control* Control::from_handle(HWND window) {
    // GetPropW yields null for a window without the property, so windows made elsewhere give null.
    return window ? static_cast<Control*>(GetPropW(window, kControlProp)) : nullptr;
}

bool Control::create_child(Window& parent, const wchar_t* window_class, DWORD style, DWORD ex_style,
                           const Place& place, std::string_view text) {
    // A Control makes one window, and none without a parent window.
    if (exists() || !parent.handle()) return false;
    HWND w = CreateWindowExW(ex_style, window_class, to_wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
                             place.top, place.width, place.height, parent.handle(), nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!w) return false;
    hwnd_ = w;
    // Set only after CreateWindowExW returns, so notifications sent during creation are not routed
    // to this object.
    SetPropW(w, kControlProp, this);
    // A child control otherwise starts with the system font; FALSE asks for no repaint now.
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return true;
}

void Control::set_colors(COLORREF text, COLORREF background) {
    text_color_ = text;
    background_color_ = background;
    if (brush_) DeleteObject(brush_);
    // kNoColor keeps no brush, so colors() falls back to the container's. For example,
    // set_colors(RGB(255,0,0), kNoColor) gives red text on the container's background.
    brush_ = background == kNoColor ? nullptr : CreateSolidBrush(background);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

HBRUSH Control::colors(HDC dc, Container& container) {
    if (text_color_ != kNoColor) SetTextColor(dc, text_color_);
    if (brush_) {
        SetBkColor(dc, background_color_);
        return brush_;
    }
    SetBkColor(dc, container.background());
    return container.background_brush();
}

// ---- Label -------------------------------------------------------------------

bool Label::create(Window& parent, const Place& place, std::string_view text, Align align) {
    // SS_NOTIFY: without it a static is transparent to the mouse.
    if (!create_child(parent, L"STATIC", static_cast<DWORD>(align) | SS_NOTIFY, 0, place, text)) return false;
    // The object pointer is the subclass's reference data; label_proc reads it back on each
    // message.
    subclass_window(hwnd_, label_proc, reinterpret_cast<DWORD_PTR>(this));
    return true;
}

LRESULT CALLBACK Label::label_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR data) {
    auto* self = reinterpret_cast<Label*>(data);
    switch (message) {
        case WM_LBUTTONUP:
            if (self->on_left_button_up) {
                // A copy: the handler may replace itself.
                auto handler = self->on_left_button_up;
                // Cast through short so a point left of or above the label stays negative: a low
                // word of 0xFFFF gives x = -1, not 65535.
                handler(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
            }
            // break, not return: the static control's own procedure still processes the button
            // release.
            break;
        case WM_SETCURSOR:
            if (self->hand_cursor_) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                // Returning TRUE keeps the hand cursor from being replaced by the class cursor.
                return TRUE;
            }
            break;
        default:
            break;
    }
    // Every message except WM_SETCURSOR with the hand cursor on reaches the static control's own
    // procedure.
    return call_window_own_proc(window, message, wparam, lparam);
}

// ---- Button ------------------------------------------------------------------

bool Button::create(Window& parent, const Place& place, std::string_view text) {
    // Clicks come back through the parent container's WM_COMMAND routing to command().
    return create_child(parent, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, place, text);
}

void Button::command(WORD code) {
    if (code == BN_CLICKED && on_click) {
        // Copied for the same reason as in label_proc: the click handler may reassign on_click.
        auto handler = on_click;
        handler();
    }
}

// ---- ShapeBox ----------------------------------------------------------------

bool ShapeBox::create(Window& parent, const Place& place, COLORREF fill) {
    if (exists() || !parent.handle() || !detail::register_container_classes()) return false;
    // Set before creation, while hwnd_ is still null, so nothing is invalidated and the first
    // WM_ERASEBKGND already paints the fill.
    set_background(fill);
    // Passing this lets container_proc bind the object at WM_NCCREATE; WS_CLIPCHILDREN keeps the
    // fill from painting over the box's children.
    HWND w = CreateWindowExW(WS_EX_CONTROLPARENT, detail::shape_box_class(), L"",
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place.left, place.top, place.width,
                             place.height, parent.handle(), nullptr, GetModuleHandleW(nullptr), this);
    if (!w) return false;
    hwnd_ = w;
    return true;
}

}  // namespace platform
