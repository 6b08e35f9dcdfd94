#include "core/util/thread_pool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>

#include "common/wait.h"

using namespace util;

namespace {

std::atomic<long long> g_sum{0};
std::atomic<long> g_runs{0};
std::atomic<uint32_t> g_first{0}, g_second{0};
std::atomic<DWORD> g_thread{0};
HANDLE g_release = nullptr;

void add(uint32_t a, uint32_t b) { g_sum += static_cast<long long>(a) + b; }
void count(uint32_t, uint32_t) {
    Sleep(5);
    ++g_runs;
}
void record(uint32_t a, uint32_t b) {
    g_first = a;
    g_second = b;
    g_thread = GetCurrentThreadId();
}
void block(uint32_t, uint32_t) {
    WaitForSingleObject(g_release, INFINITE);
    ++g_runs;
}
// Lets the blocked item go: a timer of this thread, so it fires only inside
// a stop that pumps messages while it waits, after the stop has begun.
void CALLBACK release_from_the_stop(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    SetEvent(g_release);
}
// Runs out of memory, as a job handed a reply or a file far larger than it
// should be would (what the allocator throws; a real attempt could take the
// shared machine's memory with it).
void out_of_memory(uint32_t, uint32_t) {
    ++g_runs;
    throw std::bad_alloc();
}


}  // namespace

TEST(ThreadPool, StackSizeRounding) {
    struct {
        uint32_t in, out;
    } cases[] = {{0, 0}, {100, 8192}, {10000, 8192}, {12289, 12288}, {10485760, 10485760}, {8191, 8192}};
    for (auto c : cases) EXPECT_EQ(ThreadPool::effective_stack_size(c.in), c.out) << c.in;
}

TEST(ThreadPool, FreshPoolIsStoppedAndIdle) {
    ThreadPool pool;
    EXPECT_EQ(pool.state(), POOL_STOPPED);
    EXPECT_TRUE(pool.is_idle());
    EXPECT_FALSE(pool.post(add, 1, 2));
    EXPECT_EQ(pool.queued_count(), 0);
    EXPECT_TRUE(pool.stop());  // nothing to do
}

TEST(ThreadPool, ThreadCounts) {
    ThreadPool pool;
    ASSERT_TRUE(pool.start());
    EXPECT_EQ(pool.thread_count(), 5);
    EXPECT_FALSE(pool.start(9));  // running: unchanged
    EXPECT_EQ(pool.thread_count(), 5);
    EXPECT_TRUE(pool.is_idle());
    EXPECT_EQ(pool.idle_count(), 5);
    ASSERT_TRUE(pool.stop());
    ASSERT_TRUE(pool.start(0, false, 12289));
    EXPECT_EQ(pool.thread_count(), 1);
    ASSERT_TRUE(pool.stop());
    ASSERT_TRUE(pool.start(-3));  // restart reuses the pool
    EXPECT_EQ(pool.thread_count(), 1);
}

TEST(ThreadPool, ItemGetsItsNumbersOnAWorker) {
    ThreadPool pool;
    ASSERT_TRUE(pool.start(2));
    EXPECT_FALSE(pool.post(nullptr, 1, 1));
    ASSERT_TRUE(pool.post(record, 7, 9));
    ASSERT_TRUE(waits::until_unpumped("the item to run", [] { return g_thread.load() != 0; }));
    EXPECT_EQ(g_first.load(), 7u);
    EXPECT_EQ(g_second.load(), 9u);
    EXPECT_NE(g_thread.load(), GetCurrentThreadId());
}

TEST(ThreadPool, SixtyFourWorkersSumExactly) {
    ThreadPool pool;
    ASSERT_TRUE(pool.start(64, false, 65536));
    g_sum = 0;
    long long want = 0;
    for (uint32_t i = 0; i < 100000; ++i) {
        ASSERT_TRUE(pool.post(add, i, 1));
        want += i + 1;
    }
    ASSERT_TRUE(pool.stop(POOL_STOP_DRAIN_WAIT));
    EXPECT_EQ(g_sum.load(), want);
    EXPECT_EQ(pool.state(), POOL_STOPPED);
    EXPECT_EQ(pool.thread_count(), 0);
    EXPECT_EQ(pool.queued_count(), 0);
}

TEST(ThreadPool, DrainWaitRunsEverythingQueued) {
    ThreadPool pool;
    ASSERT_TRUE(pool.start(2));
    g_runs = 0;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.post(count));
    ASSERT_TRUE(pool.stop(POOL_STOP_DRAIN_WAIT));
    EXPECT_EQ(g_runs.load(), 10);
    EXPECT_EQ(pool.state(), POOL_STOPPED);
    EXPECT_EQ(pool.busy_count() + pool.queued_count() + pool.thread_count(), 0);
}

TEST(ThreadPool, DiscardWaitDropsWhatWasNotTaken) {
    ThreadPool pool;
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(pool.start(1));
    g_runs = 0;
    ASSERT_TRUE(pool.post(block));
    ASSERT_TRUE(waits::until_unpumped("a worker to take the item", [&] { return pool.busy_count() == 1; }));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.post(count));
    // The running item is let go from within the stop's wait (which pumps
    // for that), so the queued items cannot start before the stop has
    // begun, however slow this machine is.
    ASSERT_NE(SetTimer(nullptr, 0, 1, release_from_the_stop), 0u);
    ASSERT_TRUE(pool.stop(POOL_STOP_DISCARD_WAIT, 0, true));
    EXPECT_EQ(WaitForSingleObject(g_release, 0), WAIT_OBJECT_0) << "the stop returned before the item was let go";
    EXPECT_EQ(g_runs.load(), 1);  // only the item that was running
    EXPECT_EQ(pool.state(), POOL_STOPPED);
    CloseHandle(g_release);
}

TEST(ThreadPool, TimedStopReturnsFalseThenFinishesByItself) {
    ThreadPool pool;
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(pool.start(1));
    ASSERT_TRUE(pool.post(block));
    ASSERT_TRUE(waits::until_unpumped("a worker to take the item", [&] { return pool.busy_count() == 1; }));
    EXPECT_FALSE(pool.stop(POOL_STOP_DISCARD_WAIT, 50));
    EXPECT_EQ(pool.state(), POOL_STOPPING);
    EXPECT_FALSE(pool.start());  // still stopping
    EXPECT_FALSE(pool.stop());   // a stop is already under way
    EXPECT_FALSE(pool.post(count));
    SetEvent(g_release);
    EXPECT_TRUE(waits::until_unpumped("the stop to finish", [&] { return pool.state() == POOL_STOPPED; }));
    EXPECT_TRUE(pool.start(1));
    CloseHandle(g_release);
}

TEST(ThreadPool, PumpingStopWithTimeout) {
    ThreadPool pool;
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(pool.start(2, true));
    ASSERT_TRUE(pool.post(block));
    ASSERT_TRUE(waits::until_unpumped("a worker to take the item", [&] { return pool.busy_count() == 1; }));
    EXPECT_FALSE(pool.stop(POOL_STOP_DRAIN_WAIT, 50, true));
    SetEvent(g_release);
    EXPECT_TRUE(waits::until_unpumped("the stop to finish", [&] { return pool.state() == POOL_STOPPED; }));
    CloseHandle(g_release);
}

TEST(ThreadPool, NonWaitingStopsEndEveryWorker) {
    for (int mode : {POOL_STOP_DISCARD, POOL_STOP_DRAIN}) {
        ThreadPool pool;
        ASSERT_TRUE(pool.start(8));
        g_runs = 0;
        for (int i = 0; i < 4; ++i) pool.post(count);
        EXPECT_TRUE(pool.stop(mode));
        EXPECT_TRUE(waits::until_unpumped("the stop to finish", [&] { return pool.state() == POOL_STOPPED; }))
            << "mode " << mode;
        if (mode == POOL_STOP_DRAIN) {
            EXPECT_EQ(g_runs.load(), 4);
        }
    }
}

// The pool's clock keeps the system's pace in milliseconds: read between two
// readings of the system's tick count, then again once that count has moved
// on by at least 100 ms, it advanced by as much as the tick count did, give
// or take the tick's own grain (up to 16 ms on Windows).
TEST(ThreadPool, ElapsedMillisecondsKeepsTheSystemsPace) {
    const ULONGLONG outer_start = GetTickCount64();
    const int64_t a = ThreadPool::elapsed_ms();
    const ULONGLONG inner_start = GetTickCount64();
    ASSERT_TRUE(waits::until_unpumped("the tick count to move on by 100 ms",
                                      [&] { return GetTickCount64() - inner_start >= 100; }));
    const ULONGLONG inner_end = GetTickCount64();
    const int64_t b = ThreadPool::elapsed_ms();
    const ULONGLONG outer_end = GetTickCount64();
    constexpr int64_t kGrain = 16;
    EXPECT_GE(b - a, static_cast<int64_t>(inner_end - inner_start) - kGrain);
    EXPECT_LE(b - a, static_cast<int64_t>(outer_end - outer_start) + kGrain);
}

// A job that runs out of memory fails alone: the program goes on, the
// worker is free again and takes the next job, and a stop still ends the
// pool. (The exception once ended the whole process.)
TEST(ThreadPool, AJobOutOfMemoryFailsAloneAndTheWorkerGoesOn) {
    ThreadPool pool;
    ASSERT_TRUE(pool.start(1));
    g_runs = 0;
    g_sum = 0;
    ASSERT_TRUE(pool.post(out_of_memory));
    ASSERT_TRUE(pool.post(out_of_memory));
    ASSERT_TRUE(pool.post(add, 40, 2));
    ASSERT_TRUE(waits::until_unpumped("the job after the failed ones", [] { return g_sum.load() == 42; }));
    EXPECT_EQ(g_runs.load(), 2);
    EXPECT_TRUE(waits::until_unpumped("the pool to be idle", [&] { return pool.is_idle(); }));
    EXPECT_EQ(pool.thread_count(), 1);
    EXPECT_TRUE(pool.stop(POOL_STOP_DRAIN_WAIT));
    EXPECT_EQ(pool.state(), POOL_STOPPED);
}
