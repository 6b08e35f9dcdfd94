// The overall deadline of a request: the blocking calls run on a helper
// thread that the caller stops waiting for once the deadline has passed.
#include <windows.h>

#include <memory>

#include "core/util/detail/http_internal.h"
#include "core/util/threads.h"
#include "platform/handle.h"

namespace util::http_detail {

namespace {
constexpr uint32_t kInterfaceDefaultsMs = 120000;
}

uint32_t deadline_ms(int timeout_seconds, int default_seconds) {
    if (timeout_seconds > 0) return static_cast<uint32_t>(seconds_to_ms(timeout_seconds));
    if (timeout_seconds == -1) return kInterfaceDefaultsMs;
    return static_cast<uint32_t>(default_seconds) * 1000u;
}

namespace {

struct DeadlineWork {
    std::atomic<bool> cancelled{false};
    std::function<void(const std::atomic<bool>&)> work;
};

DWORD WINAPI deadline_thread(void* parameter) {
    std::unique_ptr<std::shared_ptr<DeadlineWork>> held(static_cast<std::shared_ptr<DeadlineWork>*>(parameter));
    DeadlineWork& w = **held;
    w.work(w.cancelled);
    // What the work captured goes with this thread, before it ends.
    w.work = nullptr;
    return 0;
}

}  // namespace

// The caller waits for the thread's end itself, not for a signal the work
// gives: a helper that had signalled but was still on its way out (freeing
// what it held, leaving the runtime's thread lists) when the program ended
// could be cut off with a lock of the runtime taken, and the process's own
// tear-down then waits on that lock for ever.
bool run_with_deadline(uint32_t ms, std::function<void(const std::atomic<bool>& cancelled)> work) {
    auto shared = std::make_shared<DeadlineWork>();
    shared->work = std::move(work);
    auto* parameter = new std::shared_ptr<DeadlineWork>(shared);
    platform::Handle thread{CreateThread(nullptr, 0, deadline_thread, parameter, 0, nullptr)};
    if (!thread) {
        delete parameter;
        return false;  // no thread: no request
    }
    // A worker asked to stop (the program is closing) stops waiting as it
    // would at the deadline.
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD step = now >= end ? 0 : static_cast<DWORD>(end - now < 100 ? end - now : 100);
        if (WaitForSingleObject(thread.get(), step) == WAIT_OBJECT_0) return true;
        if (GetTickCount64() >= end || stop_requested()) break;
    }
    shared->cancelled.store(true);
    return false;
}

int64_t parse_content_length(std::string_view value) {
    size_t b = value.find_first_not_of(" \t");
    size_t e = value.find_last_not_of(" \t");
    if (b == std::string_view::npos) return -1;
    value = value.substr(b, e - b + 1);
    if (value.size() > 18) return -1;  // beyond any size a body could have
    int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace util::http_detail
