/*
 * Swaps the thread seam for a maker that hands the first `pass_over` threads to the maker it
 * replaced, then puts that maker back and arms an allocation failure on the next thread it makes.
 */
#include "ui/support/short_worker.h"

#include <windows.h>

#include <atomic>

#include "common/failing_allocation.h"
#include "core/util/threads.h"

namespace uitest {

namespace {

util::ThreadMaker maker_before = nullptr;
std::atomic<int> to_pass_over{0};

HANDLE make_short_worker(util::WorkerRoutine routine, void* parameter, DWORD* id) {
    // fetch_sub returns the count before the decrement: with pass_over 1, the first call sees 1
    // and passes over, the second sees 0 and arms.
    if (to_pass_over.fetch_sub(1) > 0) return maker_before(routine, parameter, id);
    util::set_thread_maker(maker_before);
    const HANDLE thread = maker_before(routine, parameter, id);
    if (thread != nullptr && id != nullptr) testenv::fail_next_allocation_on_thread(*id);
    return thread;
}

}  // namespace

ShortWorker::ShortWorker(int pass_over) {
    to_pass_over = pass_over;
    maker_before = util::set_thread_maker(make_short_worker);
}

ShortWorker::~ShortWorker() {
    // No thread was made: the seam is still this one's.
    const util::ThreadMaker now = util::set_thread_maker(maker_before);
    // A maker set in this one's place since then is kept.
    if (now != make_short_worker) util::set_thread_maker(now);
    testenv::disarm_allocation_failure();
}

}  // namespace uitest
