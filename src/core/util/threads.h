// Worker threads, the message-pumping wait and the job pattern.
#pragma once

#include "platform/handle.h"
#include "platform/win_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace util {

enum DelayUnit : int64_t {
    DELAY_MILLISECONDS = 0,
    DELAY_SECONDS = 1,
    DELAY_MINUTES = 2,
    DELAY_HOURS = 3,
};

// The program ends when its outer message loop takes WM_QUIT off the queue.
// A pumping wait nested in a handler takes messages off that queue too, so
// it never swallows the quit: the first wait that meets it posts it again
// at once and ends there, and from then on the thread counts as quitting
// (quit_seen). Later waits still wait their time, but dispatch only the
// messages other threads send (their senders wait for the answer), never
// posted ones: the quit stays in the queue for the loop that ends the
// program, and every flow that waited stops at its next step.

// Waits amount x unit while dispatching the calling thread's window
// messages. 1 after the full time; 0 when the thread is quitting (a wait
// that meets the quit returns at once).
int wait_pumping_messages(int32_t amount, int64_t unit = DELAY_MILLISECONDS);
// Dispatches all pending messages when input is waiting.
void pump_if_input_waiting();
// One pass of the message pump: dispatches the waiting messages (once the
// thread is quitting, only sent ones). A pass ends after about 50 ms even
// while messages keep coming (a window repainting faster than it draws), so
// a loop around it always gets back to its own check; waits are bounded the
// same way and end on their time.
void pump_messages();
// True once a pumping wait (or a loop that reported it through
// repost_quit) on this thread has met WM_QUIT.
bool quit_seen();
// For a message loop of its own that took WM_QUIT: posts it again with
// `code` and marks the thread as quitting.
void repost_quit(int code);
// Tests only: the thread is no longer quitting, and a quit still posted is
// removed.
void forget_quit();

int32_t atomic_increment(volatile long* value);

}  // namespace util

namespace util {

// A job's thread variable: the handle of its latest worker (0 before the
// first start). Kept until the job is started again, then closed.
using ThreadHandle = HANDLE;

using WorkerRoutine = DWORD(WINAPI*)(void* parameter);
using ArgsRoutine = void (*)(int32_t number, const std::string& text1, const std::string& text2,
                             const std::string& text3, const std::string& text4);

// Starts routine(parameter) on a new thread; its handle goes into `thread_var`.
void start_worker_thread(WorkerRoutine routine, ThreadHandle& thread_var, void* parameter = nullptr);
// Starts routine(number, copies of the texts) on a new thread; a null
// routine is not called. Returns the handle, also put into `thread_var`.
ThreadHandle start_thread_with_args(ArgsRoutine routine, int32_t number, const std::string& text1,
                                    const std::string& text2, const std::string& text3, const std::string& text4,
                                    ThreadHandle& thread_var);
// 1 still running, 0 ended, -1 no valid handle.
int is_thread_running(ThreadHandle thread);

// Threads are never killed from outside (that can leave a lock taken for
// good). Ending a worker asks it to stop and waits, pumping messages, for
// it to return: workers check stop_requested() between steps and close
// their connections when asked. Nonzero when the thread has ended.
int terminate_thread(ThreadHandle thread, int32_t wait_ms = 10000);
void stop_thread(ThreadHandle thread);
// True inside a worker whose stop was asked for.
bool stop_requested();

// How a job's start went. True only when a worker was started.
enum JobOutcome : int32_t {
    JOB_STARTED = 1,
    // The job's previous run still works and the job refuses a second one.
    JOB_REFUSED = 0,
    // The system made no thread: nothing runs, nothing is handed back, and
    // a wait returns at once.
    JOB_NO_THREAD = -1,
};
struct JobStart {
    JobOutcome outcome = JOB_NO_THREAD;
    explicit operator bool() const { return outcome == JOB_STARTED; }
};

namespace detail {
template <class Done, class Result>
struct TakesResult : std::is_invocable<Done&, Result> {};
template <class Done>
struct TakesResult<Done, void> : std::is_invocable<Done&> {};
}  // namespace detail

// `work` returns what `done` takes (nothing, or its result).
template <class Work, class Done>
concept JobWithHandBack =
    std::is_invocable_v<Work&> && detail::TakesResult<Done, std::invoke_result_t<Work&>>::value;

// The one way the program runs background work: one instance per kind of
// job, owned by the part that owns the job and used from its window thread.
//
// `work` runs on a new worker thread; `done` (optional) then runs on the
// thread that started the job, from its message loop, and receives what
// `work` returned: the window thread alone touches the window, and a
// job's results reach it only this way. A window thread that must have the
// results before it goes on waits for them (run, or start then wait): it
// waits in 100 ms steps of wait_pumping_messages, dispatching messages,
// until the run is done (its work returned and its hand-back ran).
//
// A run that is stopped, replaced or whose job has gone never hands back.
// Workers stop cooperatively: they look at stop_requested() between steps.
// A work that runs out of memory (std::bad_alloc, std::length_error) fails
// its run instead of ending the program, and the player is told on the
// window thread as for an action of the window. Started by start(), its
// hand-back first receives a value-initialised result (an empty list, an
// empty text: what the job's caller undoes its start with); a job without
// a result still hands back. Waited for by run(), the run hands nothing
// back: run() throws std::bad_alloc on the waiting thread, whose action
// then fails where it stands as if it had run short itself (its door tells
// the player, not the job's ordinary failure text).
class WorkerJob {
public:
    // What a start does while the job's previous run still works.
    enum WhenBusy : int32_t {
        // Ask that run to stop, wait for it (messages dispatched) up to the
        // start's stop wait, then start; a worker that outlives the wait
        // is left to end on its own and hands nothing back.
        REPLACE_RUNNING = 0,
        // Refuse the start (JOB_REFUSED); the running one goes on. A job of
        // this kind never has two workers.
        REFUSE_WHILE_RUNNING = 1,
    };

    explicit WorkerJob(WhenBusy when_busy = REPLACE_RUNNING) : when_busy_(when_busy) {}
    // Closes the thread handle and drops the latest run's hand-back; a
    // worker still running keeps running until it returns.
    ~WorkerJob();
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    // Starts `work` and returns at once.
    JobStart start(std::function<void()> work, int32_t stop_wait_ms = 10000);
    template <class Work, class Done>
        requires JobWithHandBack<Work, Done>
    JobStart start(Work work, Done done, int32_t stop_wait_ms = 10000) {
        auto [w, d] = bind_hand_back(std::move(work), std::move(done));
        return launch(std::move(w), std::move(d), stop_wait_ms, false);
    }
    // Returns when the latest run is done, dispatching messages in steps of
    // `step_ms`; at once when nothing runs. A start made by a handler
    // inside the wait is waited for too. Call it on the starting thread.
    // Once the thread is quitting (see quit_seen) the run is asked to stop
    // and still waited for: its work may use what the caller holds.
    void wait(int32_t step_ms = 100);
    // start, then wait when it started: a refused run returns at once, so a
    // handler inside a wait never waits for the run it interrupted. Throws
    // std::bad_alloc when the work ran out of memory (see above).
    JobStart run(std::function<void()> work, int32_t stop_wait_ms = 10000);
    template <class Work, class Done>
        requires JobWithHandBack<Work, Done>
    JobStart run(Work work, Done done, int32_t stop_wait_ms = 10000) {
        auto [w, d] = bind_hand_back(std::move(work), std::move(done));
        return run_waited(std::move(w), std::move(d), stop_wait_ms);
    }

    // True from a start until that run is done.
    bool busy() const;
    // Asks the latest worker to stop (see stop_requested) and waits for it,
    // dispatching messages, up to `wait_ms`; its hand-back is dropped. True
    // when it has ended (or nothing ran).
    bool stop(int32_t wait_ms = 10000);
    // The job's thread variable: the latest worker's handle (null before
    // the first start), kept until the next start.
    ThreadHandle thread() const { return thread_.get(); }

    struct Run;

private:
    template <class Work, class Done>
    static std::pair<std::function<void()>, std::function<void()>> bind_hand_back(Work work, Done done) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            return {std::function<void()>(std::move(work)), std::function<void()>(std::move(done))};
        } else {
            // Written by the worker before its run counts as worked, read
            // on the starting thread after.
            auto slot = std::make_shared<std::optional<Result>>();
            return {[work = std::move(work), slot]() mutable { slot->emplace(work()); },
                    [done = std::move(done), slot]() mutable {
                        if (*slot) {
                            done(std::move(**slot));
                        } else if constexpr (std::is_default_constructible_v<Result>) {
                            // The work failed (out of memory): the empty
                            // result is the failure every caller knows.
                            done(Result{});
                        }
                    }};
        }
    }
    JobStart launch(std::function<void()> work, std::function<void()> done, int32_t stop_wait_ms, bool waited);
    JobStart run_waited(std::function<void()> work, std::function<void()> done, int32_t stop_wait_ms);
    static DWORD WINAPI entry(void* run);

    WhenBusy when_busy_;
    std::shared_ptr<Run> latest_;
    platform::Handle thread_;
};

// Every worker thread (start_worker_thread, start_thread_with_args and so
// every WorkerJob) is made by this routine, suspended; the default calls
// CreateThread. It is a seam: a test puts in one that fails to see how the
// program meets a system that makes no thread. Returns the previous one.
using ThreadMaker = HANDLE (*)(WorkerRoutine routine, void* parameter, DWORD* thread_id);
ThreadMaker set_thread_maker(ThreadMaker maker);

// Waits `ms` while dispatching messages without a waitable timer (the
// fallback of wait_pumping_messages when it cannot make one). Returns 1.
int wait_pumping_messages_plain(int64_t ms);

}  // namespace util
