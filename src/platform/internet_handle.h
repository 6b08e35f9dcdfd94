// The owning handle for WinInet's session, connection and request handles.
// Apart from handle.h because <wininet.h> and <winhttp.h> cannot meet in one
// file; whoever includes this links wininet.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "platform/handle.h"

namespace platform {

struct InternetHandleTraits {
    using type = HINTERNET;
    static constexpr type empty() { return nullptr; }
    static bool valid(type h) { return h != nullptr; }
    static void close(type h) { InternetCloseHandle(h); }
};
using InternetHandle = UniqueHandle<InternetHandleTraits>;

}  // namespace platform
