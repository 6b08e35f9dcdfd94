// The overall deadline of a request: the blocking calls run on a helper
// thread that the caller stops waiting for once the deadline has passed.
#include <windows.h>

#include <memory>
#include <thread>

#include "core/util/detail/http_internal.h"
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

bool run_with_deadline(uint32_t ms, std::function<void(const std::atomic<bool>& cancelled)> work) {
    struct Shared {
        std::atomic<bool> cancelled{false};
        platform::Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::function<void(const std::atomic<bool>&)> work;
    };
    auto shared = std::make_shared<Shared>();
    if (!shared->done) return false;
    shared->work = std::move(work);
    try {
        std::thread([shared] {
            shared->work(shared->cancelled);
            SetEvent(shared->done.get());
        }).detach();
    } catch (const std::system_error&) {
        return false;  // no thread: no request
    }
    if (WaitForSingleObject(shared->done.get(), ms) == WAIT_OBJECT_0) return true;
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
