// The form's thread: calls handed to it from other threads, its timers and
// its modal loop.
#include <windows.h>

#include "core/util/threads.h"
#include "kit/detail/form_message.h"
#include "kit/form.h"
#include "kit/timers.h"

namespace kit {

using detail::kInvokeMessage;
using detail::kPostMessage;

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
    SendMessageW(hwnd_, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&f));
}

void Form::post(std::function<void()> f) {
    if (hwnd_ == nullptr) return;
    auto* copy = new std::function<void()>(std::move(f));
    if (!PostMessageW(hwnd_, kPostMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

bool Form::thread_message(detail::FormMessage& m) {
    switch (m.id) {
    case kInvokeMessage: {
        auto* f = reinterpret_cast<const std::function<void()>*>(m.lparam);
        (*f)();
        return true;
    }
    case kPostMessage: {
        std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(m.lparam));
        (*f)();
        return true;
    }
    default: return false;
    }
}

void Form::drop_thread_work() {
    kill_noted_timers(hwnd_, timers_);
    kill_window_timers(hwnd_);
    MSG msg;
    // Posted calls that will never run: free them.
    while (PeekMessageW(&msg, hwnd_, kPostMessage, kPostMessage, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
}

std::uintptr_t Form::set_timer(unsigned period_ms, TimerRoutine routine) {
    std::uintptr_t id = 0;
    invoke([&] { id = set_noted_timer(hwnd_, timers_, period_ms, std::move(routine)); });
    return id;
}

bool Form::kill_timer(std::uintptr_t id) {
    bool ok = false;
    invoke([&] { ok = kill_noted_timer(hwnd_, timers_, id); });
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

void Form::release_modal_owner() {
    // Before the window goes: the system gives the activation to the next
    // window that can take it, and a disabled owner cannot.
    HWND owner = modal_owner_;
    modal_owner_ = nullptr;
    if (owner != nullptr && IsWindow(owner)) EnableWindow(owner, TRUE);
}

}  // namespace kit
