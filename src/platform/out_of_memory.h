// Out of memory on any thread. Every door through which a thread runs the
// program's code (a window procedure, a timer routine, a worker thread's
// entry, a pool's job) stops the action it was running when that action
// runs out of memory (std::bad_alloc; std::length_error, a size no
// allocation can have): the player is told on the window thread, and the
// thread goes on with its next message or job. Nothing is ended for it.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

// How the player is told (the program sets a message box); nobody is told
// by default. Returns the earlier one. Set on the window thread: the
// notice always runs there, and a report from another thread is handed to
// it (a notice set to null ends that).
using OutOfMemoryNotice = void (*)();
OutOfMemoryNotice set_out_of_memory_notice(OutOfMemoryNotice notice);

// Tells the player through the notice, unless a notice is being shown
// already (the notice itself ran short, or a second action failed while
// the first was told). Out of memory inside the notice is swallowed. From
// any other thread than the notice's, the telling is posted to that thread
// and this returns at once; reports that come while one is on its way are
// told once.
void report_out_of_memory() noexcept;

// Runs `body` at a door of the window thread: its result, or `failed` once
// it ran out of memory (reported). Other exceptions end the program as
// they would have.
template <class Body, class Result = std::invoke_result_t<Body&>>
Result at_window_door(Body&& body, Result failed = Result{}) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    report_out_of_memory();
    return failed;
}

// The same for a body without a result: true when it ran to its end.
template <class Body>
    requires std::is_void_v<std::invoke_result_t<Body&>>
bool at_window_door(Body&& body) noexcept {
    return at_window_door([&body] {
        body();
        return true;
    }, false);
}

// The same at the door of any other thread: a worker's entry, a pool's
// job. The telling goes to the window thread (a worker never shows a box).
template <class Body>
auto at_thread_door(Body&& body) noexcept {
    return at_window_door(std::forward<Body>(body));
}
template <class Body, class Result>
Result at_thread_door(Body&& body, Result failed) noexcept {
    return at_window_door(std::forward<Body>(body), std::move(failed));
}

// True when `body` ran to its end; false when it ran out of memory, which
// is not reported here: the caller hands the failure on (to a thread that
// waits for the work, which then fails as if it had run short itself).
template <class Body>
bool runs_within_memory(Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}

// Runs `end` however the scope is left: at its end, or by an exception
// (out of memory half-way through). The end must not throw.
template <class End>
class AtScopeEnd {
public:
    explicit AtScopeEnd(End end) : end_(std::move(end)) {}
    ~AtScopeEnd() { end_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    End end_;
};

// Undoes what a scope began when the scope is left by an exception (out
// of memory half-way through), and does nothing when it ends normally:
//     pressed_ = target;
//     platform::UndoOnFailure undo([&] { pressed_ = nullptr; });
// The undo must not throw.
template <class Undo>
class UndoOnFailure {
public:
    explicit UndoOnFailure(Undo undo) : undo_(std::move(undo)) {}
    ~UndoOnFailure() {
        if (std::uncaught_exceptions() > exceptions_) undo_();
    }
    UndoOnFailure(const UndoOnFailure&) = delete;
    UndoOnFailure& operator=(const UndoOnFailure&) = delete;

private:
    Undo undo_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace platform
