// Out of memory off the window thread: every door through which a thread
// the program starts runs its work (a worker's entry, a job's work, a
// pool's job, a request's helper) fails that work alone when it runs out
// of memory (std::bad_alloc or std::length_error), the player is told on
// the window thread (here: the test's thread, where the notice is set),
// and the program goes on. The seams: the next allocation of the worker
// fails as a real one does; a length no container can have.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failing_allocation.h"
#include "common/http_mock.h"
#include "common/wait.h"
#include "core/util/http.h"
#include "core/util/thread_pool.h"
#include "core/util/threads.h"
#include "platform/out_of_memory.h"

namespace {

std::atomic<int> told{0};
void tell() { ++told; }

// The program's notice (none, here) restored whatever the test does.
struct CountedNotice {
    platform::OutOfMemoryNotice before;
    CountedNotice() : before(platform::set_out_of_memory_notice(tell)) { told = 0; }
    ~CountedNotice() { platform::set_out_of_memory_notice(before); }
};

enum class Shortage { no_memory, no_such_length };

// Kept where the compiler cannot see it unused.
std::string* volatile kept = nullptr;

// Runs out of memory on the calling thread as the program would.
void run_short(Shortage kind) {
    if (kind == Shortage::no_memory) {
        testenv::fail_next_allocation_on_this_thread();
        kept = new std::string(100, 'x');
    } else {
        volatile std::size_t huge = SIZE_MAX / 2;
        std::vector<long long> v(huge);
        kept = new std::string(v.size(), 'x');
    }
    delete kept;
    kept = nullptr;
}

const char* name_of(Shortage kind) { return kind == Shortage::no_memory ? "std::bad_alloc" : "std::length_error"; }

std::atomic<Shortage> g_kind{Shortage::no_memory};
std::atomic<int> g_ran{0};

DWORD WINAPI plain_routine(void*) {
    run_short(g_kind);
    return 0;
}
void args_routine(int32_t, const std::string&, const std::string&, const std::string&, const std::string&) {
    run_short(g_kind);
}
void pool_routine(uint32_t starve, uint32_t) {
    if (starve) run_short(g_kind);
    ++g_ran;
}

// Waits, pumping, for a worker to end.
::testing::AssertionResult ended(util::ThreadHandle thread) {
    return waits::until("the worker to end", [&] { return util::is_thread_running(thread) != 1; });
}

}  // namespace

TEST(OutOfMemoryOffTheWindowThread, EveryWorkerDoorFailsItsWorkTellsTheWindowThreadAndTheProgramGoesOn) {
    CountedNotice notice;
    util::ThreadPool pool;
    ASSERT_TRUE(pool.start(2));
    util::WorkerJob job;
    for (const Shortage kind : {Shortage::no_memory, Shortage::no_such_length}) {
        g_kind = kind;
        std::vector<std::string> handed{"stale"};
        bool handed_back = false;
        const struct {
            const char* door;
            std::function<void()> provoke;
            std::function<bool()> went_on;  // what shows the thread or the job going on
        } doors[] = {
            {"a worker of start_worker_thread",
             [] {
                 util::ThreadHandle thread = nullptr;
                 util::start_worker_thread(plain_routine, thread);
                 ASSERT_NE(thread, nullptr);
                 EXPECT_TRUE(ended(thread));
                 CloseHandle(thread);
             },
             [] { return true; }},
            {"a worker of start_thread_with_args",
             [] {
                 util::ThreadHandle thread = nullptr;
                 util::start_thread_with_args(args_routine, 1, "a", "b", "c", "d", thread);
                 ASSERT_NE(thread, nullptr);
                 EXPECT_TRUE(ended(thread));
                 CloseHandle(thread);
             },
             [] { return true; }},
            {"a job's work with a hand-back",
             [&] {
                 ASSERT_TRUE(job.start(
                     [kind]() -> std::vector<std::string> {
                         run_short(kind);
                         return {"found"};
                     },
                     [&](std::vector<std::string> result) {
                         handed_back = true;
                         handed = std::move(result);
                     }));
             },
             [&] {
                 // The caller undoes its start with the job's empty result.
                 EXPECT_TRUE(handed_back);
                 EXPECT_TRUE(handed.empty());
                 return !job.busy();
             }},
            {"a job's work without a hand-back",
             [&] { ASSERT_TRUE(job.start([kind] { run_short(kind); })); },
             [&] {
                 job.wait();
                 return !job.busy();
             }},
            {"a pool's job",
             [&] { ASSERT_TRUE(pool.post(pool_routine, 1)); },
             [&] {
                 const int before = g_ran;
                 EXPECT_TRUE(pool.post(pool_routine, 0));
                 const ::testing::AssertionResult ran = waits::until("the pool's next job", [&] { return g_ran == before + 1; });
                 EXPECT_TRUE(ran);
                 return static_cast<bool>(ran);
             }},
        };
        int expected = told;
        for (const auto& d : doors) {
            SCOPED_TRACE(std::string(d.door) + ", " + name_of(kind));
            d.provoke();
            ++expected;
            EXPECT_TRUE(waits::until("the notice", [&] { return told >= expected; })) << "told " << told << " times";
            EXPECT_TRUE(d.went_on());
            // Told once for each: a second report of the door's would have
            // been posted before it went on, and comes before this marker.
            EXPECT_TRUE(waits::posted_dispatched());
            EXPECT_EQ(told, expected);
            expected = told;
        }
    }
    EXPECT_FALSE(testenv::allocation_failure_armed());
    EXPECT_TRUE(pool.stop());
}

// A run the caller waits for (run) hands nothing back when its work ran
// out of memory: the waiting thread fails in its place, as if it had run
// short itself, so its own door stops its action and tells the player once
// (not the job's ordinary failure). The job takes the next run.
TEST(OutOfMemoryOffTheWindowThread, ARunThatRunsOutOfMemoryFailsItsWaiterInItsPlace) {
    CountedNotice notice;
    util::WorkerJob job(util::WorkerJob::REFUSE_WHILE_RUNNING);
    for (const Shortage kind : {Shortage::no_memory, Shortage::no_such_length}) {
        SCOPED_TRACE(name_of(kind));
        bool handed = false;
        EXPECT_THROW(job.run(
                         [kind]() -> std::vector<std::string> {
                             run_short(kind);
                             return {"found"};
                         },
                         [&](std::vector<std::string>) { handed = true; }),
                     std::bad_alloc);
        EXPECT_FALSE(handed) << "the failed run handed back as if it had found nothing";
        EXPECT_FALSE(job.busy());
        EXPECT_THROW(job.run([kind] { run_short(kind); }), std::bad_alloc);
        // The window thread's door around the same run tells the player once.
        EXPECT_FALSE(platform::at_window_door([&] { job.run([kind] { run_short(kind); }); }));
        EXPECT_TRUE(waits::posted_dispatched());
        EXPECT_EQ(told, 1);
        told = 0;
        int value = 0;
        ASSERT_TRUE(job.run([] { return 7; }, [&](int v) { value = v; }));
        EXPECT_EQ(value, 7);
    }
}

namespace {

class HelperOutOfMemory : public mock::RequestTest {};

}  // namespace

// A request's helper thread that runs out of memory fails its exchange: the
// caller that waits for it fails in its place (as if it had run short
// itself), every kind of request, and the next request is served.
TEST_F(HelperOutOfMemory, AnExchangeThatRunsOutOfMemoryFailsItsCallerAndTheNextIsServed) {
    util::WinInetStreamOptions o;
    o.headers = "Accept: */*";
    o.agent = "helper-test";
    o.read_timeout_ms = 5000;
    o.head_deadline_ms = 10000;
    const std::string url = mock::http_url("/bytes/3000?" + tok);
    {
        util::WinInetStream stream;
        testenv::fail_next_allocation_on_another_thread();
        EXPECT_THROW(stream.open(url, o), std::bad_alloc);
    }
    testenv::fail_next_allocation_on_another_thread();
    EXPECT_THROW(util::web_request_wininet(url), std::bad_alloc);
    EXPECT_FALSE(testenv::allocation_failure_armed());
    util::WinInetStream stream;
    ASSERT_TRUE(stream.open(url, o));
    EXPECT_EQ(stream.head().status, 200);
    EXPECT_EQ(util::web_request_wininet(url).size(), 3000u);
}
