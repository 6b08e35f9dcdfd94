// Worker threads, the message-pumping wait and the job pattern.
#pragma once

#include "platform/handle.h"
#include "platform/win_types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
// One pass of the message pump: dispatches every waiting message (once the
// thread is quitting, only sent ones).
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

// One kind of job that runs on a worker thread while the window thread
// waits for it, dispatching messages (start, then wait in 100 ms steps
// until the busy flag clears, then read the outputs). One instance per
// kind of job, owned by the part that owns the job, used from one thread.
//
// Each start has a busy flag of its own: a worker that outlives the stop
// request of a later start clears only its own flag, never the one of the
// run that replaced it. The wait watches the job's latest run, so a start
// made by a handler inside the wait is waited for too.
class WorkerJob {
public:
    WorkerJob() = default;
    // Closes the thread handle; a worker still running keeps running.
    ~WorkerJob();
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    // Starts `work` on a new worker and returns at once. A worker of this
    // job that still runs is first asked to stop and waited for (messages
    // dispatched) up to `stop_wait_ms`. False when no thread could be made.
    bool start(std::function<void()> work, int32_t stop_wait_ms = 10000);
    // Returns when the latest run has finished, dispatching messages. Once
    // the thread is quitting the run is asked to stop (see stop_requested)
    // and still waited for: its work may use what the caller holds.
    void wait();
    // start, then wait. False when no thread could be made.
    bool run(std::function<void()> work, int32_t stop_wait_ms = 10000);

    // True from a start until that run's work has returned.
    bool busy() const;
    // Asks the latest worker to stop (see stop_requested) and waits for it,
    // dispatching messages, up to `wait_ms`; true when it has ended.
    bool stop(int32_t wait_ms = 10000);
    // The job's thread variable: the latest worker's handle (null before
    // the first start), kept until the next start.
    ThreadHandle thread() const { return thread_.get(); }

private:
    struct Run;
    static DWORD WINAPI entry(void* run);
    std::shared_ptr<Run> latest_;
    platform::Handle thread_;
};

// Waits `ms` while dispatching messages without a waitable timer (the
// fallback of wait_pumping_messages when it cannot make one). Returns 1.
int wait_pumping_messages_plain(int64_t ms);

}  // namespace util
