#include "platform/out_of_memory.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<OutOfMemoryNotice> g_notice{nullptr};
std::atomic<bool> g_telling{false};
}  // namespace

OutOfMemoryNotice set_out_of_memory_notice(OutOfMemoryNotice notice) { return g_notice.exchange(notice); }

void report_out_of_memory() noexcept {
    const OutOfMemoryNotice notice = g_notice.load();
    if (notice == nullptr || g_telling.exchange(true)) return;
    try {
        notice();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    g_telling.store(false);
}

}  // namespace platform
