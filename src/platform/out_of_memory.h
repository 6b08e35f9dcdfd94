// Out of memory on the window thread. Every window procedure and timer
// routine the program runs stops the action it was running at its door
// when that action runs out of memory (std::bad_alloc; std::length_error,
// a size no allocation can have): the player is told, and the thread goes
// on with its next message. Nothing is ended for it.
#pragma once

#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace platform {

// How the player is told (the program sets a message box); nobody is told
// by default. Returns the earlier one. Set on the window thread.
using OutOfMemoryNotice = void (*)();
OutOfMemoryNotice set_out_of_memory_notice(OutOfMemoryNotice notice);

// Tells the player through the notice, unless a notice is being shown
// already (the notice itself ran short, or a second action failed while
// the first was told). Out of memory inside the notice is swallowed.
void report_out_of_memory() noexcept;

// Runs `body` at a window procedure's or timer routine's door: its result,
// or `failed` once it ran out of memory (reported). Other exceptions end
// the program as they would have.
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

}  // namespace platform
