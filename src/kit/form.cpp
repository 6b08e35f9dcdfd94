#include "kit/form.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>

#include "kit/component.h"
#include "kit/controls/detail/look.h"
#include "kit/controls/text.h"
#include "kit/detail/ids.h"
#include "kit/detail/painter.h"
#include "core/util/threads.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace kit {

namespace detail {

// The window procedure's door into the form.
struct FormWindow {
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
            if (message == WM_NCDESTROY) {
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                form->hwnd_ = nullptr;
            }
            if (!ran) {
                // A paint that failed would be asked for again at once.
                if (message == WM_PAINT) ValidateRect(hwnd, nullptr);
                return message == WM_CREATE ? -1 : 0;
            }
            if (handled) return result;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

}  // namespace detail

namespace {

constexpr UINT WM_KIT_INVOKE = WM_APP + 0x4B1;
constexpr UINT WM_KIT_POST = WM_APP + 0x4B2;
const wchar_t* kFormClass = L"TavroKitForm";

bool register_class() {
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

std::atomic<PaintListener> g_paint_listener{nullptr};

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

PaintListener set_paint_listener(PaintListener listener) { return g_paint_listener.exchange(listener); }

Form::Form() = default;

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
    if (hwnd_ != nullptr) return false;
    options_ = options;
    if (!register_class() || !detail::ensure_gdiplus()) return false;
    thread_id_ = GetCurrentThreadId();
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_SYSMENU;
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
    for (auto& control : owned_) control->attached();
    layout_dirty_ = true;
    edit_windows_pending_ = false;
    if (options.visible) ShowWindow(hwnd, SW_SHOWNORMAL);
    return true;
}

bool Form::exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }

void Form::destroy() {
    if (hwnd_ == nullptr) return;
    release_modal_owner();
    DestroyWindow(hwnd_);
}

void Form::release_modal_owner() {
    // Before the window goes: the system gives the activation to the next
    // window that can take it, and a disabled owner cannot.
    HWND owner = modal_owner_;
    modal_owner_ = nullptr;
    if (owner != nullptr && IsWindow(owner)) EnableWindow(owner, TRUE);
}

bool Form::owner_thread() const {
    return hwnd_ == nullptr || thread_compatibility_level() == 0 || GetCurrentThreadId() == thread_id_;
}

void Form::invoke(const std::function<void()>& f) {
    if (owner_thread()) {
        f();
        return;
    }
    // A sent message runs on the form's thread whenever it looks at its
    // queue (its message loop, a pumping wait, a modal loop), and the
    // caller waits for it: results come back in order.
    SendMessageW(hwnd_, WM_KIT_INVOKE, 0, reinterpret_cast<LPARAM>(&f));
}

void Form::post(std::function<void()> f) {
    if (hwnd_ == nullptr) return;
    auto* copy = new std::function<void()>(std::move(f));
    if (!PostMessageW(hwnd_, WM_KIT_POST, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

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

void Form::forget(Control* control) {
    hover_chain_.erase(std::remove(hover_chain_.begin(), hover_chain_.end(), control), hover_chain_.end());
    for (FocusOrder& order : focus_orders_)
        order.boxes.erase(std::remove(order.boxes.begin(), order.boxes.end(), control), order.boxes.end());
    if (pressed_ == control) pressed_ = nullptr;
    if (captured_ == control) captured_ = nullptr;
}

void Form::add_focus_order(std::vector<EditBox*> boxes, std::function<void()> enter) {
    boxes.erase(std::remove(boxes.begin(), boxes.end(), nullptr), boxes.end());
    if (!boxes.empty()) focus_orders_.push_back({std::move(boxes), std::move(enter)});
}

bool Form::focus_along(const std::vector<EditBox*>& order, std::size_t from, bool backwards) {
    const std::size_t n = order.size();
    for (std::size_t step = 1; step <= n; ++step) {
        EditBox* next = order[backwards ? (from + n - step % n) % n : (from + step) % n];
        if (!next->shown() || !detail::enabled_chain(next)) continue;
        next->focus();
        // As in a Windows dialog, Tab into a box selects its text: typing
        // then replaces it.
        next->select_all();
        // A box of a page that scrolls is brought into view by its page,
        // which hears the focus event.
        return true;
    }
    return false;
}

bool Form::box_key(Control& box, unsigned virtual_key) {
    for (std::size_t o = 0; o < focus_orders_.size(); ++o) {
        const std::vector<EditBox*>& boxes = focus_orders_[o].boxes;
        auto at = std::find(boxes.begin(), boxes.end(), &box);
        if (at == boxes.end()) continue;
        if (virtual_key == VK_TAB) {
            // The order is copied: a focus event may change the orders.
            const std::vector<EditBox*> order = boxes;
            focus_along(order, static_cast<std::size_t>(at - boxes.begin()), GetKeyState(VK_SHIFT) < 0);
            return true;
        }
        if (virtual_key == VK_RETURN && focus_orders_[o].enter) {
            auto enter = focus_orders_[o].enter;
            enter();
            return true;
        }
        return false;
    }
    return false;
}

bool Form::hovers(const Control& control) const {
    return std::find(hover_chain_.begin(), hover_chain_.end(), &control) != hover_chain_.end();
}

Control* Form::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

std::vector<Control*> Form::controls() const {
    std::vector<Control*> out;
    out.reserve(owned_.size());
    for (auto& c : owned_) out.push_back(c.get());
    return out;
}

// Properties -------------------------------------------------------------

void Form::set_property(int number, std::int64_t value) {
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
        if (state == STATE_MINIMISED)
            ShowWindow(hwnd_, SW_MINIMIZE);
        else if (IsIconic(hwnd_))
            ShowWindow(hwnd_, SW_RESTORE);
    });
}

int Form::state() const { return hwnd_ != nullptr && IsIconic(hwnd_) ? STATE_MINIMISED : STATE_NORMAL; }

void Form::set_opacity(int opacity) {
    invoke([&] {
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
    if (hwnd_ == nullptr) return options_.place;
    RECT r;
    GetWindowRect(hwnd_, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Form::move(const Place& place) {
    invoke([&] {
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

// Timers and loops ------------------------------------------------------

std::uintptr_t Form::set_timer(unsigned period_ms, TimerRoutine routine) {
    std::uintptr_t id = 0;
    invoke([&] {
        if (hwnd_ == nullptr) return;
        std::uintptr_t candidate = static_cast<std::uintptr_t>(detail::next_id());
        if (set_window_timer(hwnd_, candidate, period_ms, std::move(routine))) {
            timers_.push_back(candidate);
            id = candidate;
        }
    });
    return id;
}

bool Form::kill_timer(std::uintptr_t id) {
    bool ok = false;
    invoke([&] {
        timers_.erase(std::remove(timers_.begin(), timers_.end(), id), timers_.end());
        ok = kit::kill_timer(hwnd_, id);
    });
    return ok;
}

bool Form::run_modal(Form* disable) {
    HWND self = hwnd_;
    if (self == nullptr || !IsWindow(self)) return false;
    if (util::quit_seen()) return false;
    HWND other = disable != nullptr ? disable->hwnd_ : nullptr;
    if (other != nullptr && IsWindowEnabled(other)) {
        EnableWindow(other, FALSE);
        modal_owner_ = other;
    }
    MSG msg;
    while (IsWindow(self)) {
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            util::repost_quit(static_cast<int>(msg.wParam));  // the outer loop ends too
            break;
        }
        if (r < 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The loop can also end by a quit, or by a destruction that did not go
    // through destroy() (the owner's own, say).
    release_modal_owner();
    return true;
}

// Back buffer and painting ---------------------------------------------

// A 32-bit top-down bitmap of w x h whose pixels `bits` points at.
static HBITMAP top_down_bitmap(int w, int h, void*& bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

void Form::ensure_buffer() {
    if (hwnd_ == nullptr) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    int w = std::max<int>(1, r.right - r.left);
    int h = std::max<int>(1, r.bottom - r.top);
    if (buffer_bitmap_ != nullptr && w == buffer_width_ && h == buffer_height_) return;
    release_buffer();
    void* bits = nullptr;
    HBITMAP bitmap = top_down_bitmap(w, h, bits);
    if (bitmap == nullptr) return;
    buffer_bitmap_ = bitmap;
    buffer_bits_ = bits;
    buffer_width_ = w;
    buffer_height_ = h;
    surface_ = std::make_unique<detail::Surface>();
    surface_->attach(bits, w, h);
    layout_dirty_ = true;
}

void Form::release_buffer() {
    surface_.reset();
    if (buffer_bitmap_ != nullptr) DeleteObject(static_cast<HBITMAP>(buffer_bitmap_));
    buffer_bitmap_ = buffer_bits_ = nullptr;
    buffer_width_ = buffer_height_ = 0;
}

void Form::invalidate(const Rect& rect) {
    if (hwnd_ == nullptr || rect.empty()) return;
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(hwnd_, &r, FALSE);
}

void Form::invalidate_all() {
    if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Form::let_go_of_buffer() {
    // The next paint makes a new buffer and draws only what it was asked
    // for: the rest of that buffer is not what the screen shows. Whatever
    // needs the whole window asks picture() for it.
    release_buffer();
}

bool Form::picture(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (hwnd_ == nullptr) return false;
    RECT r;
    GetClientRect(hwnd_, &r);
    const int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
    void* bits = nullptr;
    HBITMAP bitmap = top_down_bitmap(w, h, bits);
    if (bitmap == nullptr) return false;
    {
        detail::Surface surface;
        if (!surface.attach(bits, w, h)) {
            DeleteObject(bitmap);
            return false;
        }
        render(surface, w, h, {0, 0, w, h});
    }
    // The system draws the boxes' text in their own windows: each shown
    // one prints itself where it lies, within the part of it that shows.
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT cr;
        GetWindowRect(child, &cr);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&cr), 2);
        const int saved = SaveDC(memory);
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(child, clip) == ERROR) SetRectRgn(clip, 0, 0, cr.right - cr.left, cr.bottom - cr.top);
        OffsetRgn(clip, cr.left, cr.top);
        SelectClipRgn(memory, clip);
        DeleteObject(clip);
        SetViewportOrgEx(memory, cr.left, cr.top, nullptr);
        SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
        RestoreDC(memory, saved);
    }
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
    const auto* from = static_cast<const std::uint32_t*>(bits);
    pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (from[i] & 0xFFFFFFu);
    DeleteObject(bitmap);
    width = w;
    height = h;
    return true;
}

void Form::paint_now() {
    if (hwnd_ != nullptr) UpdateWindow(hwnd_);
}

std::uint32_t Form::pixel(int x, int y) const {
    if (buffer_bits_ == nullptr || x < 0 || y < 0 || x >= buffer_width_ || y >= buffer_height_) return 0;
    return static_cast<const std::uint32_t*>(buffer_bits_)[static_cast<size_t>(y) * buffer_width_ + x];
}

void Form::render(detail::Surface& surface, int width, int height, const Rect& dirty) {
    if (!surface.valid()) return;
    detail::Painter painter(surface);
    painter.push(0, 0, static_cast<float>(width), static_cast<float>(height));
    painter.clip_to({static_cast<float>(dirty.left), static_cast<float>(dirty.top), static_cast<float>(dirty.width()),
                     static_cast<float>(dirty.height())});
    painter.fill_rect({static_cast<float>(dirty.left), static_cast<float>(dirty.top),
                       static_cast<float>(dirty.width()), static_cast<float>(dirty.height())},
                      detail::argb_of_colorref(options_.background, 255));
    for (Control* c : roots_) paint_tree(painter, c, dirty, 0, 0);
    painter.pop();
}

void Form::paint_tree(detail::Painter& painter, Control* control, const Rect& clip, int dx, int dy) {
    if (!control->visible_) return;
    const Place& p = control->place_;
    Rect abs{dx + p.left, dy + p.top, dx + p.left + p.width, dy + p.top + p.height};
    Rect visible = abs.intersect(clip);
    if (visible.empty()) return;
    int opacity = painter.opacity() * control->opacity() / 255;
    if (opacity <= 0) return;
    painter.push(static_cast<float>(p.left), static_cast<float>(p.top), static_cast<float>(p.width),
                 static_cast<float>(p.height));
    painter.set_opacity(opacity);
    control->paint(painter, visible.offset(-abs.left, -abs.top));
    for (Control* child : control->children_)
        if (control->child_shown(child)) paint_tree(painter, child, visible, abs.left, abs.top);
    painter.pop();
}

void Form::sync_native_children() {
    layout_dirty_ = false;
    // The boxes that have not shown yet get their windows once the first
    // frame is on the screen (a timer comes after the paint): the form
    // shows without waiting for them, and is whole soon after.
    if (!edit_windows_pending_) {
        edit_windows_pending_ = true;
        Form* self = this;
        edit_windows_timer_ = set_timer(1, [self] {
            self->kill_timer(self->edit_windows_timer_);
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

// Input -----------------------------------------------------------------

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

std::intptr_t Form::handle_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, bool& handled) {
    handled = true;
    auto local = [](Control* c, int x, int y) {
        Rect r = c->screen_rect();
        return std::pair<int, int>{x - r.left, y - r.top};
    };
    auto deliver = [](Control* c, int code, int lx, int ly) {
        std::intptr_t packed = pack_point(lx, ly);
        for (Component* comp : std::vector<Component*>(c->components_)) comp->deliver(code, packed);
    };
    switch (message) {
    case WM_KIT_INVOKE: {
        auto* f = reinterpret_cast<const std::function<void()>*>(lparam);
        (*f)();
        return 0;
    }
    case WM_KIT_POST: {
        std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(lparam));
        (*f)();
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: {
        if (wparam == VK_TAB) {
            const bool backwards = GetKeyState(VK_SHIFT) < 0;
            std::vector<EditBox*> all;
            for (const FocusOrder& order : focus_orders_) all.insert(all.end(), order.boxes.begin(), order.boxes.end());
            // From before the first box (after the last one, backwards).
            if (!all.empty()) focus_along(all, backwards ? 0 : all.size() - 1, backwards);
            return 0;
        }
        if (on_key) {
            auto handler = on_key;
            if (handler(static_cast<unsigned>(wparam))) return 0;
        }
        handled = false;
        return 0;
    }
    case WM_SIZE:
        ensure_buffer();
        invalidate_all();
        handled = false;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        ensure_buffer();
        if (layout_dirty_) sync_native_children();
        Rect dirty{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
        dirty = dirty.intersect({0, 0, buffer_width_, buffer_height_});
        if (!dirty.empty() && buffer_bitmap_ != nullptr && surface_) {
            render(*surface_, buffer_width_, buffer_height_, dirty);
            ++paint_count_;
            last_paint_ = dirty;
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(buffer_bitmap_));
            BitBlt(dc, dirty.left, dirty.top, dirty.width(), dirty.height(), memory, dirty.left, dirty.top, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        EndPaint(hwnd_, &ps);
        if (PaintListener listener = g_paint_listener.load()) listener(*this);
        if (!options_.keep_buffer) release_buffer();
        return 0;
    }
    case WM_MOUSEMOVE: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        update_hover(x, y, true);
        Control* target = pressed_ != nullptr ? pressed_ : hovered_control();
        if (target != nullptr && enabled_chain(target)) {
            auto [lx, ly] = local(target, x, y);
            target->pointer_move(lx, ly);
            deliver(target, ELEMENT_MOVE, lx, ly);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_leave_ = false;
        if (pressed_ == nullptr) update_hover(-1, -1, false);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        update_hover(x, y, true);
        Control* target = hit_test(x, y);
        if (target == nullptr || !enabled_chain(target)) return 0;
        if (dynamic_cast<EditBox*>(target) == nullptr && GetFocus() != hwnd_) SetFocus(hwnd_);
        pressed_ = target;
        SetCapture(hwnd_);
        target->invalidate_raw();
        auto [lx, ly] = local(target, x, y);
        target->left_down(lx, ly);
        if (pressed_ == target) deliver(target, ELEMENT_LEFT_DOWN, lx, ly);
        if (message == WM_LBUTTONDBLCLK && pressed_ == target) {
            target->double_click(lx, ly);
            deliver(target, ELEMENT_DOUBLE_CLICK, lx, ly);
        }
        return 0;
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
            // Inside: over the control itself or one of its children.
            bool inside = false;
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
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
        Control* target = hit_test(x, y);
        if (target == nullptr || !enabled_chain(target)) return 0;
        auto [lx, ly] = local(target, x, y);
        if (message == WM_RBUTTONUP) {
            target->right_up(lx, ly);
            deliver(target, ELEMENT_RIGHT_UP, lx, ly);
        } else {
            target->right_down(lx, ly);
            deliver(target, message == WM_RBUTTONDOWN ? ELEMENT_RIGHT_DOWN : ELEMENT_RIGHT_DOUBLE_CLICK, lx, ly);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // The system took the pointer (a window drag, a menu): the press is over.
        if (reinterpret_cast<HWND>(lparam) != hwnd_ && pressed_ != nullptr) {
            Control* target = pressed_;
            pressed_ = nullptr;
            captured_ = nullptr;
            target->invalidate_raw();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        int distance = GET_WHEEL_DELTA_WPARAM(wparam);
        for (Control* c : std::vector<Control*>(hover_chain_))
            if (c->wheel(distance)) return 0;
        if (on_wheel) {
            auto handler = on_wheel;
            handler(distance);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wparam) == hwnd_ && LOWORD(lparam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, pointer_ == POINTER_HAND ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        handled = false;
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HWND child = reinterpret_cast<HWND>(lparam);
        for (auto& owned : owned_) {
            auto* edit = dynamic_cast<EditBox*>(owned.get());
            if (edit != nullptr && edit->edit_ == child) {
                HDC dc = reinterpret_cast<HDC>(wparam);
                bool on = IsWindowEnabled(child) != FALSE;
                SetTextColor(dc, edit->shown_text_colour(on));
                SetBkColor(dc, on ? theme().field : RGB(226, 228, 232));
                return reinterpret_cast<LRESULT>(field_brush(on));
            }
        }
        handled = false;
        return 0;
    }
    case WM_COMMAND: {
        HWND child = reinterpret_cast<HWND>(lparam);
        if (HIWORD(wparam) == EN_CHANGE) {
            for (auto& owned : owned_) {
                auto* edit = dynamic_cast<EditBox*>(owned.get());
                if (edit != nullptr && edit->edit_ == child) {
                    edit->system_text_changed();
                    break;
                }
            }
        }
        return 0;
    }
    case WM_CLOSE:
        if (on_close_request) {
            auto handler = on_close_request;
            if (!handler()) return 0;
        }
        destroy();
        return 0;
    case WM_ENDSESSION:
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
        handled = false;
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && on_activated) {
            auto handler = on_activated;
            handler();
        }
        handled = false;
        return 0;
    case WM_DESTROY: {
        for (std::uintptr_t id : timers_) kit::kill_timer(hwnd_, id);
        timers_.clear();
        kill_window_timers(hwnd_);
        MSG msg;
        // Posted calls that will never run: free them.
        while (PeekMessageW(&msg, hwnd_, WM_KIT_POST, WM_KIT_POST, PM_REMOVE))
            delete reinterpret_cast<std::function<void()>*>(msg.lParam);
        for (auto& owned : owned_) {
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
