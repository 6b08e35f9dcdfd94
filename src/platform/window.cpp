/*
 * Implements the window runtime: the two container window classes and their shared procedure, the
 * members of Window, Container and Form, the timer registry and the size-limit subclass. A form or
 * shape box passes its object as the creation parameter, and container_proc stores it in
 * GWLP_USERDATA at WM_NCCREATE. After that, each message goes to on_message, then to the virtual
 * handle_message, then to DefWindowProcW. Notifications from child windows arrive at the container
 * and go to the Control found from the child's handle. Timers are found by id in a process-wide
 * map guarded by a mutex, and the size limit keeps its whole state in window properties.
 */
#include "platform/window.h"

#include <map>
#include <mutex>

#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace platform {

namespace {

// Both classes get the same procedure, container_proc; only the object bound at creation, through
// its handle_message override, makes a form behave differently from a shape box.
const wchar_t kFormClass[] = L"TavroForm";
const wchar_t kShapeBoxClass[] = L"TavroShapeBox";

}  // namespace

// Declared ahead so the class registration can name it; window.h makes it a friend of Container so
// it can set and clear hwnd_.
LRESULT CALLBACK container_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

namespace detail {

// Registers the two container classes once per process.
bool register_container_classes() {
    // The lambda runs once per process (a function-local static is initialised once, even across
    // threads), and its result is cached, so a failure is never retried.
    static const bool ok = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = container_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = nullptr;                                  // painted by the container
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpszClassName = kFormClass;
        // A class that is already registered counts as success; the same structure is reused for
        // the second class with only the name changed.
        bool form = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        wc.lpszClassName = kShapeBoxClass;
        bool box = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        return form && box;
    }();
    return ok;
}

const wchar_t* shape_box_class() { return kShapeBoxClass; }

}  // namespace detail

// ---- Window ----------------------------------------------------------------

Window::~Window() {
    // The font is deleted only after the window is gone, so the window never holds a deleted font.
    destroy();
    if (font_) DeleteObject(font_);
}

// hwnd_ alone is not enough: a child window can be destroyed by its parent while hwnd_ still holds
// the old handle.
bool Window::exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

void Window::destroy() {
    // Calling this twice, or after the window was destroyed elsewhere, does nothing more: the
    // handle is checked first and always reset.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

void Window::move(int left, int top, int width, int height) {
    if (hwnd_) MoveWindow(hwnd_, left, top, width, height, TRUE);
}

Place Window::place() const {
    Place p;
    // With no window a zero Place is returned.
    if (!hwnd_) return p;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    // A child's screen rectangle is mapped into its parent's client coordinates, the frame move()
    // takes; a top-level window keeps screen coordinates. For example, a child at screen (300,200)
    // whose parent's client origin is at screen (250,180) gets left 50, top 20.
    HWND parent = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    p.left = r.left;
    p.top = r.top;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    return p;
}

int Window::client_width() const {
    RECT r{};
    // Without a window the rectangle stays zero, so the width is 0.
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.right - r.left;
}

int Window::client_height() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.bottom - r.top;
}

void Window::set_visible(bool visible) {
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

bool Window::visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

void Window::set_text(std::string_view text) {
    if (hwnd_) SetWindowTextW(hwnd_, to_wide(text).c_str());
}

std::string Window::text() const {
    if (!hwnd_) return {};
    int n = GetWindowTextLengthW(hwnd_);
    if (n <= 0) return {};
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd_, buf.data(), n + 1);
    // The buffer is cut to the count GetWindowTextW actually copied, which can be less than the
    // length asked for beforehand.
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return from_wide(buf);
}

void Window::set_font(std::wstring_view face, int pixel_height, bool bold) {
    std::wstring name(face);
    // A negative height asks for the character height in pixels rather than the cell height: a
    // pixel_height of 16 passes -16.
    HFONT font = CreateFontW(-pixel_height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, name.c_str());
    // When creation fails, the current font stays in use and owned.
    if (!font) return;
    if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The new font is handed to the window before the old one is deleted, so the window never
    // refers to a deleted font.
    if (font_) DeleteObject(font_);
    font_ = font;
}

// ---- Container -------------------------------------------------------------

Container::~Container() {
    // Detach first: the messages of the destruction must not reach an object
    // that is half gone.
    if (hwnd_ && IsWindow(hwnd_)) {
        // With the user data cleared, container_proc finds no object for every later message,
        // WM_NCDESTROY included, and passes each to DefWindowProcW.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    // The brush goes last, after the window that could still paint with it.
    if (brush_) DeleteObject(brush_);
}

void Container::set_background(COLORREF color) {
    background_ = color;
    if (brush_) DeleteObject(brush_);
    // Only dropped here: background_brush makes the brush of the new colour lazily at the next
    // erase or colour request.
    brush_ = nullptr;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

HBRUSH Container::background_brush() {
    // Made on first use and kept until the colour changes or the container dies; callers must not
    // delete it.
    if (!brush_) brush_ = CreateSolidBrush(background_);
    return brush_;
}

bool Container::handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
        case WM_COMMAND:
            // A zero lparam is a menu or accelerator command, which has no child control to route
            // to.
            if (lparam) {
                // Only windows made through Control::create_child carry the property from_handle
                // reads; other children fall through to DefWindowProcW.
                if (Control* c = Control::from_handle(reinterpret_cast<HWND>(lparam))) {
                    c->command(HIWORD(wparam));
                    result = 0;
                    return true;
                }
            }
            return false;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            // wparam is the child's device context and lparam the child window; a null brush
            // leaves the message to DefWindowProcW and the system colours.
            if (Control* c = Control::from_handle(reinterpret_cast<HWND>(lparam))) {
                if (HBRUSH b = c->colors(reinterpret_cast<HDC>(wparam), *this)) {
                    result = reinterpret_cast<LRESULT>(b);
                    return true;
                }
            }
            return false;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hwnd_, &r);
            // Returning 1 reports the background as erased; the class has no background brush, so
            // DefWindowProcW would paint nothing.
            FillRect(reinterpret_cast<HDC>(wparam), &r, background_brush());
            result = 1;
            return true;
        }
        default:
            return false;
    }
}

LRESULT CALLBACK container_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Container* self = nullptr;
    // WM_NCCREATE carries the creation parameter; binding here lets WM_CREATE and every later
    // message reach the object, and hwnd_ is usable before CreateWindowExW returns. Messages sent
    // before it find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        self = static_cast<Container*>(cs->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->hwnd_ = window;
    } else {
        self = reinterpret_cast<Container*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    // WM_NCDESTROY is the window's last message: the object lets go of the handle, so exists() and
    // destroy() stop using it and the Container destructor finds hwnd_ null.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    LRESULT result = 0;
    bool handled = false;
    // A handler that runs out of memory fails its action alone.
    if (!at_window_door([&] {
            // on_message short-circuits: handle_message sees only what on_message left unhandled.
            handled = (self->on_message && self->on_message(message, wparam, lparam, result)) ||
                      self->handle_message(message, wparam, lparam, result);
        })) {
        // A failed WM_PAINT still validates the window, or the still-invalid area would keep
        // bringing WM_PAINT back; a failed WM_CREATE returns -1, so CreateWindowExW returns null.
        if (message == WM_PAINT) ValidateRect(window, nullptr);
        return message == WM_CREATE ? -1 : 0;
    }
    if (handled) return result;
    return DefWindowProcW(window, message, wparam, lparam);
}

// ---- Form ------------------------------------------------------------------

bool Form::create(const FormOptions& options) {
    // One Form object makes at most one window; a second create while the first exists fails.
    if (exists() || !detail::register_container_classes()) return false;
    const Place& p = options.place;
    // Passing this lets container_proc bind the object at WM_NCCREATE; CW_USEDEFAULT in the place
    // lets the system choose the position.
    HWND w = CreateWindowExW(options.ex_style, kFormClass, to_wide(options.title).c_str(), options.style, p.left,
                             p.top, p.width, p.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!w) return false;
    hwnd_ = w;
    if (options.visible) ShowWindow(w, SW_SHOW);
    return true;
}

bool Form::handle_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
        case WM_SIZE:
            // LOWORD and HIWORD of lparam are the new client width and height; WM_SIZE is always
            // reported handled, so neither Container nor DefWindowProcW sees it.
            if (on_resized) on_resized(LOWORD(lparam), HIWORD(lparam));
            result = 0;
            return true;
        case WM_CLOSE:
            // Returning handled keeps the window; when the callback is absent or returns true,
            // DefWindowProcW gets WM_CLOSE and destroys the window.
            if (on_close_request && !on_close_request()) {
                result = 0;
                return true;
            }
            return false;
        default:
            return Container::handle_message(message, wparam, lparam, result);
    }
}

// ---- Timer -----------------------------------------------------------------

namespace {

// Live timers by id: a WM_TIMER already queued when its timer was stopped
// must not reach a destroyed object. Never destroyed: timers owned by
// global objects stop during the program's exit, after function statics
// made later than those objects are gone.
std::mutex& timers_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<UINT_PTR, Timer*>& live_timers() {
    static auto* m = new std::map<UINT_PTR, Timer*>;
    return *m;
}
UINT_PTR next_timer_id() {
    // Called only with timers_mutex held, which guards this counter too; each start takes a new
    // id, so a tick queued for a stopped timer never matches a later one.
    static UINT_PTR next = 0x7A00;
    return ++next;
}

}  // namespace

// Stopping removes the map entry, so a tick still queued finds no object.
Timer::~Timer() { stop(); }

bool Timer::start(Window& owner, unsigned period_ms, std::function<void()> routine) {
    // A running timer is stopped first, so one object owns at most one system timer and one map
    // entry.
    stop();
    if (!owner.handle()) return false;
    routine_ = std::move(routine);
    UINT_PTR id;
    {
        std::lock_guard<std::mutex> g(timers_mutex());
        id = next_timer_id();
        // Registered before SetTimer so the first tick finds the object; removed again if SetTimer
        // fails.
        live_timers()[id] = this;
    }
    if (!SetTimer(owner.handle(), id, period_ms, timer_proc)) {
        std::lock_guard<std::mutex> g(timers_mutex());
        live_timers().erase(id);
        return false;
    }
    // owner_ and id_ are set only on success, so running() stays false on every failure path.
    owner_ = owner.handle();
    id_ = id;
    return true;
}

void Timer::stop() {
    if (!id_) return;
    // An owner window that is already gone took its timers with it; the map entry is still
    // removed.
    if (IsWindow(owner_)) KillTimer(owner_, id_);
    {
        std::lock_guard<std::mutex> g(timers_mutex());
        live_timers().erase(id_);
    }
    id_ = 0;
    owner_ = nullptr;
}

// Window, message and time are ignored: the id alone finds the Timer.
void CALLBACK Timer::timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    Timer* timer = nullptr;
    {
        std::lock_guard<std::mutex> g(timers_mutex());
        auto it = live_timers().find(id);
        if (it != live_timers().end()) timer = it->second;
    }
    // Only the window thread starts, stops and runs its timers, so the
    // object cannot go away between the lookup and the call. A tick that
    // runs out of memory is lost; the next one comes.
    if (timer && timer->routine_) at_window_door([&] { timer->routine_(); });
}

// ---- Window helpers ----------------------------------------------------------

void strip_window_icons(HWND window) {
    SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT);
    // SWP_FRAMECHANGED makes the system recompute the frame for the new extended style without
    // moving, sizing or activating the window.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Null icon handles clear both icons the window may have been given.
    SendMessageW(window, WM_SETICON, ICON_BIG, 0);
    SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
}

namespace {

// Property names that keep the limits and the replaced procedure on the window itself, so any
// window can be limited without an object.
const wchar_t kLimitProc[] = L"Limit size";
const wchar_t kCancelLimit[] = L"Cancel the limit";
const wchar_t kMinWidth[] = L"minimum width";
const wchar_t kMinHeight[] = L"minimum height";
const wchar_t kMaxWidth[] = L"maximum width";
const wchar_t kMaxHeight[] = L"maximum height";

// A missing property reads as 0; the int is stored in the handle-sized value and comes back
// unchanged.
int prop_int(HWND window, const wchar_t* name) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(window, name)));
}

void set_prop_int(HWND window, const wchar_t* name, int value) {
    SetPropW(window, name, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)));
}

// Removes every property, the cancel flag included, and puts the saved procedure back; returns it
// so the caller can still pass it the current message.
WNDPROC remove_size_limit(HWND window) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kLimitProc));
    for (const wchar_t* name : {kLimitProc, kCancelLimit, kMinWidth, kMinHeight, kMaxWidth, kMaxHeight})
        RemovePropW(window, name);
    if (previous) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return previous;
}

}  // namespace

void limit_window_size(HWND window, int min_width, int min_height, int max_width, int max_height) {
    if (!window) return;
    // The limits are stored before the procedure is swapped, so the first message the new
    // procedure sees finds them.
    set_prop_int(window, kMinWidth, min_width);
    set_prop_int(window, kMinHeight, min_height);
    set_prop_int(window, kMaxWidth, max_width);
    set_prop_int(window, kMaxHeight, max_height);
    // On a window already limited, only the four limits change: the procedure is not stacked twice
    // and kLimitProc keeps the original.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == size_limit_window_proc) return;
    LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(size_limit_window_proc));
    SetPropW(window, kLimitProc, reinterpret_cast<HANDLE>(previous));
}

LRESULT CALLBACK size_limit_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kLimitProc));
    // Lifting the limit, or the window going away: the previous procedure
    // takes over again and still sees this message (swallowing an arbitrary
    // message could lose a paint or a destroy).
    if (prop_int(window, kCancelLimit) == 1 || message == WM_NCDESTROY) {
        previous = remove_size_limit(window);
        return previous ? CallWindowProcW(previous, window, message, wparam, lparam)
                        : DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_GETMINMAXINFO && lparam) {
        // Copied out and back, so the maximized size and position keep what the system filled in.
        // For example, limits 300, 200, 1200, 900 stop dragging at 300×200 and at 1200×900.
        MINMAXINFO info = *reinterpret_cast<MINMAXINFO*>(lparam);
        info.ptMinTrackSize.x = prop_int(window, kMinWidth);
        info.ptMinTrackSize.y = prop_int(window, kMinHeight);
        info.ptMaxTrackSize.x = prop_int(window, kMaxWidth);
        info.ptMaxTrackSize.y = prop_int(window, kMaxHeight);
        *reinterpret_cast<MINMAXINFO*>(lparam) = info;
    }
    // The original procedure still gets WM_GETMINMAXINFO after the limits are written, and
    // whatever it writes there last stands.
    if (!previous) return DefWindowProcW(window, message, wparam, lparam);
    return CallWindowProcW(previous, window, message, wparam, lparam);
}

bool is_window_thread(HWND window) {
    // For an invalid handle GetWindowThreadProcessId returns 0, which does not match the calling
    // thread's id.
    return window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

}  // namespace platform
