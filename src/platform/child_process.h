// Starting a child process: one place for the command line, the working
// folder, the standard handles it inherits, the job that ends it with
// everything it started, a suspended start and a wait with a time-out.
//
// Only the standard handles named in the options are handed down (the
// system's handle list where it has one), never every inheritable handle
// the launcher happens to hold: a pipe end leaked into an unrelated child
// keeps that pipe open for as long as the child lives.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

#include "platform/handle.h"

namespace platform {

struct ChildProcessOptions {
    // The program to run; empty: the first token of the command line.
    std::wstring application;
    // The whole command line, the program's own quoted path first.
    std::wstring command_line;
    // The child's current folder; empty: the launcher's.
    std::wstring working_folder;
    // Standard handles: when any is set, the three are handed over as they
    // are (null ones stay null) and only they are inherited.
    HANDLE std_input = nullptr;
    HANDLE std_output = nullptr;
    HANDLE std_error = nullptr;
    // SW_* value for the child's first window; -1 leaves it to the child.
    int show_mode = -1;
    // Start from the launcher's own start-up record (title, desktop) rather
    // than an empty one.
    bool own_startup_info = false;
    // Put the child in a job that ends it, and whatever it starts, when the
    // job is closed or terminate() is called.
    bool kill_on_close = false;
    // The child stays suspended until resume().
    bool suspended = false;
    // Further creation flags (CREATE_NO_WINDOW, ...).
    DWORD creation_flags = 0;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    // Closes the handles; the child itself keeps running unless it is in a
    // kill-on-close job.
    ~ChildProcess() = default;

    // False when the process could not be created (error() tells why). A
    // job that cannot be made or joined leaves the child without one.
    bool start(const ChildProcessOptions& options);
    bool started() const { return process_.valid(); }
    uint32_t error() const { return error_; }

    // Lets a suspended child run.
    void resume();
    // True when the child has ended within `timeout_ms` (INFINITE: waits
    // for ever); false when it still runs or there is none.
    bool wait(uint32_t timeout_ms) const;
    bool running() const;
    // The exit code once the child has ended; STILL_ACTIVE while it runs.
    uint32_t exit_code() const;
    // Ends the child (and, with a job, everything it started) with `code`.
    // Only ever used on the launcher's own helpers.
    bool terminate(uint32_t code);

    uint32_t id() const { return id_; }
    HANDLE handle() const { return process_.get(); }
    bool in_job() const { return job_.valid(); }
    // Gives the process handle away (the caller closes it).
    HANDLE release_handle() { return process_.release(); }

private:
    Handle process_;
    Handle thread_;
    Handle job_;
    uint32_t id_ = 0;
    uint32_t error_ = 0;
};

}  // namespace platform
