// One message to a form's window as its handlers see it, and the messages
// the form posts to itself. Each unit of the form takes the messages of its
// own job and leaves the rest to the window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kit::detail {

// A call sent by invoke (the caller waits) and one posted by post.
constexpr UINT kInvokeMessage = WM_APP + 0x4B1;
constexpr UINT kPostMessage = WM_APP + 0x4B2;

struct FormMessage {
    unsigned id;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::intptr_t result = 0;
    // False: the system's own handling follows the form's.
    bool handled = true;
};

}  // namespace kit::detail
