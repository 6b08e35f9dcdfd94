#include "ui/backdrop_window.h"

#include <windows.h>

#include "kit/controls.h"

namespace ui {

namespace {

// The undocumented but long-stable user32 call and its accent record.
struct AccentPolicy {
    int accent_state;
    int flags;
    int gradient_colour;
    int animation_id;
};
struct CompositionData {
    int attribute;
    void* data;
    SIZE_T size;
};
constexpr int kAccentPolicyAttribute = 19;  // WCA_ACCENT_POLICY
constexpr int kAccentBlurBehind = 3;        // ACCENT_ENABLE_BLURBEHIND
using SetCompositionAttribute = BOOL(WINAPI*)(HWND, CompositionData*);

// The watch after a follow: every 50 ms for 5 s.
constexpr unsigned kWatchPeriodMs = 50;
constexpr int kWatchTicks = 100;

}  // namespace

bool BackdropWindow::enable_blur_behind(HWND__* window) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr || window == nullptr) return false;
    auto call = reinterpret_cast<SetCompositionAttribute>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetWindowCompositionAttribute")));
    if (call == nullptr) return false;
    AccentPolicy policy{kAccentBlurBehind, 0, 0, 0};
    static_assert(sizeof(AccentPolicy) == 16, "the accent record is 16 bytes");
    CompositionData data{kAccentPolicyAttribute, &policy, sizeof policy};
    return call(window, &data) != FALSE;
}

BackdropWindow::~BackdropWindow() { destroy(); }

void BackdropWindow::destroy() {
    watch_.stop();
    main_ = nullptr;
    if (form.exists()) form.destroy();
    if (owner_ != nullptr && IsWindow(owner_)) DestroyWindow(owner_);
    owner_ = nullptr;
}

bool BackdropWindow::create(const kit::Place& place, const std::string& picture, kit::Form& main) {
    if (owner_ == nullptr)
        owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    kit::FormOptions options;
    options.name = "BackdropWindow";
    options.title = "Tavro Launcher";
    options.place = place;
    options.background = kit::rgb(24, 26, 32);
    options.visible = false;
    options.tool_window = true;  // no second taskbar button
    options.owner_window = owner_;
    // It only lies behind the main window: a click on it, or a window that
    // closes above it, never makes it the active window (the player would
    // see only the wallpaper, and the launcher behind it).
    options.no_activate = true;
    options.keep_buffer = false;  // covered by the window: it seldom repaints
    if (!form.create(options)) return false;
    // It is a window of the launcher's own: a close asked of it (a task
    // list, a test, a log-off tool) closes the launcher through the main
    // window, which saves and tears down both; never this one alone.
    form.on_close_request = [&main] {
        if (main.handle() != nullptr) PostMessageW(main.handle(), WM_CLOSE, 0, 0);
        return false;
    };
    // Activated all the same (by a task switcher, say): the main window
    // takes the activation and comes up above it.
    // A message box open over it (disabled meanwhile) takes it instead.
    // Posted: the system is still in the middle of activating this one.
    form.on_activated = [this, &main] {
        form.post([&main] {
            if (!main.exists()) return;
            HWND window = main.handle();
            HWND popup = GetLastActivePopup(window);
            SetForegroundWindow(popup != nullptr && IsWindowEnabled(popup) ? popup : window);
        });
    };
    // What shows through where the system does not blur (or while a drag
    // has moved the main window a frame ahead): the same wallpaper.
    auto& ground = form.add<kit::PictureBox>("图片框_背景", {0, 0, place.width, place.height});
    ground.set_image(picture);
    ground.set_pointer_transparent(true);
    blur_enabled_ = enable_blur_behind(form.handle());
    ShowWindow(form.handle(), SW_SHOWNOACTIVATE);
    watch_.bind(form.handle(), kWatchPeriodMs, [this] { return watch_step(); });
    return true;
}

void BackdropWindow::follow(const kit::Form& main) {
    if (!place_under(main)) return;
    main_ = &main;
    watch_ticks_left_ = kWatchTicks;
    watch_.wake();
}

bool BackdropWindow::place_under(const kit::Form& main) {
    HWND self = form.handle();
    HWND top = main.handle();
    if (self == nullptr || top == nullptr || !IsWindow(self)) return false;
    if (IsIconic(top)) {
        ShowWindow(self, SW_HIDE);
        return false;
    }
    RECT r;
    GetWindowRect(top, &r);
    // Right under the main window in the z-order, at its place.
    SetWindowPos(self, top, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    for (HWND w = GetWindow(top, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV))
        if (w == self) {
            // Still above it (a system that stacks an owner over its window).
            SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        }
    if (IsWindowVisible(top) && !IsWindowVisible(self)) ShowWindow(self, SW_SHOWNOACTIVATE);
    return true;
}

bool BackdropWindow::right_under(const kit::Form& main) const {
    HWND self = form.handle();
    return self != nullptr && main.handle() != nullptr && GetWindow(main.handle(), GW_HWNDNEXT) == self;
}

bool BackdropWindow::watch_step() {
    if (main_ == nullptr || !main_->exists() || !form.exists()) return false;
    if (--watch_ticks_left_ <= 0) return false;
    const HWND top = main_->handle();
    if (IsIconic(top) || !IsWindowVisible(form.handle()) || right_under(*main_)) return true;
    place_under(*main_);
    return true;
}

void BackdropWindow::hide() {
    if (form.handle() != nullptr) ShowWindow(form.handle(), SW_HIDE);
}

}  // namespace ui
