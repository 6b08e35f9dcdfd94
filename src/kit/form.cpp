// A form's window: its class and procedure, its life, its tree of
// controls, its properties, and the messages of the window itself. The
// form's other jobs have files of their own beside this one.
#include "kit/form.h"

#include <windows.h>

#include <algorithm>

#include "kit/component.h"
#include "kit/controls/text.h"
#include "kit/detail/form_message.h"
#include "kit/detail/painter.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace kit {

namespace detail {

// The window procedure's door into the form.
struct FormWindow {
    // The Form pointer lives in GWLP_USERDATA and is set at WM_NCCREATE from the last argument of
    // CreateWindowExW. Messages that arrive before it find no form and go straight to
    // DefWindowProcW.
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        Form* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            form = static_cast<Form*>(create->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
            form->hwnd_ = hwnd;
        }
        if (form != nullptr) {
            bool handled = false;
            LRESULT result = 0;
            // A handler that runs out of memory fails its action alone: the
            // player is told and the window goes on.
            const bool ran = platform::at_window_door([&] { result = form->handle_message(message, wparam, lparam, handled); });
            // WM_NCDESTROY is the window's last message. Clearing the pointer and hwnd_ makes
            // exists() false and turns a later destroy() into a no-op.
            if (message == WM_NCDESTROY) {
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                form->hwnd_ = nullptr;
            }
            if (!ran) {
                // A paint that failed would be asked for again at once.
                if (message == WM_PAINT) ValidateRect(hwnd, nullptr);
                // Returning -1 from WM_CREATE makes CreateWindowExW fail, so create() returns
                // false.
                return message == WM_CREATE ? -1 : 0;
            }
            // An unhandled message, or one a handler marked as not handled, falls through to
            // DefWindowProcW as well.
            if (handled) return result;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

}  // namespace detail

namespace {

const wchar_t* kFormClass = L"TavroKitForm";

bool register_class() {
    // Runs once per process. A class already registered counts as success, and a failure is
    // remembered, so every later create() fails too.
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = detail::FormWindow::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kFormClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

Form::Form() = default;

// The components' surfaces are destroyed while their hosts still live. DestroyWindow then sends
// WM_DESTROY and WM_NCDESTROY into handle_message while owned_ still holds every control, and only
// after that are the non-owning pointers and the controls dropped.
Form::~Form() {
    // Owners of components let go of their surfaces while the hosts live.
    for (auto& owned : owned_)
        if (auto* c = dynamic_cast<Component*>(owned.get())) destroy_component(c->id());
    destroy();
    // Controls go before the window's leftovers; native children are gone.
    hover_chain_.clear();
    pressed_ = nullptr;
    owned_.clear();
    release_buffer();
}

bool Form::create(const FormOptions& options) {
    // A form has at most one window at a time. Once WM_NCDESTROY clears hwnd_, create() can make a
    // new one for the same controls.
    if (hwnd_ != nullptr) return false;
    options_ = options;
    if (!register_class() || !detail::ensure_gdiplus()) return false;
    thread_id_ = GetCurrentThreadId();
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_SYSMENU;
    // A live owner form takes precedence over the raw owner_window handle.
    HWND owner = options.owner != nullptr && options.owner->exists() ? options.owner->handle() : options.owner_window;
    // An owned window gets no taskbar button unless it asks for one.
    DWORD ex_style = options.tool_window ? WS_EX_TOOLWINDOW : owner != nullptr ? 0 : WS_EX_APPWINDOW;
    if (options.topmost) ex_style |= WS_EX_TOPMOST;
    if (options.no_activate) ex_style |= WS_EX_NOACTIVATE;
    std::wstring title = platform::to_wide(options.title);
    HWND hwnd = CreateWindowExW(ex_style, kFormClass, title.c_str(), style, options.place.left, options.place.top,
                                options.place.width, options.place.height, owner, nullptr,
                                GetModuleHandleW(nullptr), this);
    if (hwnd == nullptr) return false;
    ensure_buffer();
    // Controls adopted while there was no window are attached here; adopt() attaches the ones that
    // come later itself.
    for (auto& control : owned_) control->attached();
    layout_dirty_ = true;
    edit_windows_pending_ = false;
    if (options.visible) ShowWindow(hwnd, SW_SHOWNORMAL);
    return true;
}

bool Form::exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

// DestroyWindow sends the window's last messages synchronously, and it is WM_NCDESTROY, not this
// method, that clears hwnd_.
void Form::destroy() {
    if (hwnd_ == nullptr) return;
    release_modal_owner();
    DestroyWindow(hwnd_);
}

// The fields are set before the name check. A control refused for a duplicate name never joins the
// tree and is freed when `control` goes out of scope. An empty name is never registered, so it
// never clashes. The control is linked under its parent or among the roots before owned_ takes
// ownership.
void Form::adopt(std::unique_ptr<Control> control, std::string name, Place place, Control* parent) {
    Control* c = control.get();
    c->name_ = std::move(name);
    c->host_ = this;
    c->parent_ = parent;
    c->place_ = place;
    if (!c->name_.empty()) {
        if (by_name_.count(c->name_) != 0) return;  // refused: the caller's reference dies with `control`
        by_name_.emplace(c->name_, c);
    }
    if (parent != nullptr)
        parent->children_.push_back(c);
    else
        roots_.push_back(c);
    owned_.push_back(std::move(control));
    layout_dirty_ = true;
    if (hwnd_ != nullptr) c->attached();
    c->invalidate_raw();
}

// Removes only the non-owning references to the control: the hover chain, the focus orders, the
// pressed control and the captured control. owned_, by_name_ and the parent's children are left
// unchanged.
void Form::forget(Control* control) {
    hover_chain_.erase(std::remove(hover_chain_.begin(), hover_chain_.end(), control), hover_chain_.end());
    for (FocusOrder& order : focus_orders_)
        order.boxes.erase(std::remove(order.boxes.begin(), order.boxes.end(), control), order.boxes.end());
    if (pressed_ == control) pressed_ = nullptr;
    if (captured_ == control) captured_ = nullptr;
}

Control* Form::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// Every owned control in adoption order; the pointers do not own their controls.
std::vector<Control*> Form::controls() const {
    std::vector<Control*> out;
    out.reserve(owned_.size());
    for (auto& c : owned_) out.push_back(c.get());
    return out;
}

// Properties -------------------------------------------------------------

void Form::set_property(int number, std::int64_t value) {
    // The value is narrowed to int, and an unknown property number is ignored.
    switch (number) {
    case FORM_POINTER: set_pointer(static_cast<int>(value)); break;
    case FORM_STATE: set_state(static_cast<int>(value)); break;
    case FORM_OPACITY: set_opacity(static_cast<int>(value)); break;
    default: break;
    }
}

std::int64_t Form::property(int number) const {
    switch (number) {
    case FORM_POINTER: return pointer_;
    case FORM_STATE: return state();
    case FORM_OPACITY: return opacity_;
    default: return 0;
    }
}

// The pointer is stored even when there is no window. POINTER_HAND shows the hand cursor, and any
// other value shows the arrow.
void Form::set_pointer(int pointer) {
    invoke([&] {
        pointer_ = pointer;
        POINT p;
        // Show it at once when the pointer is over the window.
        if (hwnd_ != nullptr && GetCursorPos(&p) && WindowFromPoint(p) == hwnd_)
            SetCursor(LoadCursorW(nullptr, pointer_ == POINTER_HAND ? IDC_HAND : IDC_ARROW));
    });
}

void Form::set_state(int state) {
    invoke([&] {
        if (hwnd_ == nullptr) return;
        // Any state other than STATE_MINIMISED restores a minimised window, and leaves a window
        // that is not minimised as it is.
        if (state == STATE_MINIMISED)
            ShowWindow(hwnd_, SW_MINIMIZE);
        else if (IsIconic(hwnd_))
            ShowWindow(hwnd_, SW_RESTORE);
    });
}

int Form::state() const { return hwnd_ != nullptr && IsIconic(hwnd_) ? STATE_MINIMISED : STATE_NORMAL; }

void Form::set_opacity(int opacity) {
    invoke([&] {
        // The value is clamped first: 300 is kept as 255, which drops WS_EX_LAYERED, and -5 is
        // kept as 0, a layered window that is fully transparent. SetLayeredWindowAttributes needs
        // the layered style, so the style is added before it.
        opacity_ = std::clamp(opacity, 0, 255);
        if (hwnd_ == nullptr) return;
        LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
        if (opacity_ >= 255) {
            if (ex & WS_EX_LAYERED) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
        } else {
            if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex | WS_EX_LAYERED);
            SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(opacity_), LWA_ALPHA);
        }
    });
}

Place Form::place() const {
    // With no window, this returns the stored place; otherwise it returns the live window
    // rectangle in screen coordinates.
    if (hwnd_ == nullptr) return options_.place;
    RECT r;
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Form::move(const Place& place) {
    invoke([&] {
        // The place is stored first, so place() returns it even before a window exists.
        options_.place = place;
        if (hwnd_ != nullptr)
            SetWindowPos(hwnd_, nullptr, place.left, place.top, place.width, place.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void Form::show(bool visible) {
    invoke([&] {
        if (hwnd_ != nullptr) ShowWindow(hwnd_, visible ? SW_SHOWNORMAL : SW_HIDE);
    });
}

void Form::set_background(Colour colour) {
    invoke([&] {
        options_.background = colour;
        invalidate_all();
    });
}

std::intptr_t Form::handle_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, bool& handled) {
    detail::FormMessage m{message, wparam, lparam};
    // The handler groups are tried in order. The first one that claims the message decides the
    // result and whether DefWindowProcW also runs.
    if (thread_message(m) || paint_message(m) || pointer_message(m) || key_message(m) || edit_window_message(m)) {
        handled = m.handled;
        return m.result;
    }
    handled = true;
    switch (message) {
    case WM_CLOSE:
        if (on_close_request) {
            // The handler is called through a copy, so it can replace on_close_request while it
            // runs. A false answer keeps the window, and because the message counts as handled,
            // DefWindowProcW does not destroy it.
            auto handler = on_close_request;
            if (!handler()) return 0;
        }
        destroy();
        return 0;
    case WM_ENDSESSION:
        // A nonzero wparam means the session is really ending.
        if (wparam && on_end_session) {
            auto handler = on_end_session;
            handler();
        }
        return 0;
    case WM_MOVE:
        if (on_moved) {
            auto handler = on_moved;
            handler();
        }
        // The message is also passed to DefWindowProcW.
        handled = false;
        return 0;
    case WM_ACTIVATE:
        // Only activation calls the handler, not deactivation.
        if (LOWORD(wparam) != WA_INACTIVE && on_activated) {
            auto handler = on_activated;
            handler();
        }
        handled = false;
        return 0;
    case WM_DESTROY: {
        drop_thread_work();
        for (auto& owned : owned_) {
            // Each EditBox's edit_ is cleared here, while the controls still live and before the
            // window goes.
            if (auto* edit = dynamic_cast<EditBox*>(owned.get())) edit->edit_ = nullptr;
        }
        if (on_destroyed) {
            auto handler = on_destroyed;
            handler();
        }
        handled = false;
        return 0;
    }
    default: handled = false; return 0;
    }
}

}  // namespace kit
