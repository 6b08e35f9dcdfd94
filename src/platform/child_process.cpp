/*
 * Starts a child through CreateProcessW and keeps its process, thread and job handles. start()
 * fills a STARTUPINFOEXW from the options and limits inheritance to the distinct standard handles
 * given. A child that must join a kill-on-close job is created suspended, assigned, then resumed
 * unless the caller asked to keep it suspended. The thread handle is kept only until resume(); the
 * other methods work on the process handle, or on the job when there is one.
 */
#include "platform/child_process.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// A job whose closing ends every process in it.
Handle make_kill_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) return {};
    return job;
}

// The attribute list that limits inheritance to `handles`; empty when the
// system has no such list (inheritance then falls back to every
// inheritable handle).
class InheritList {
public:
    explicit InheritList(const std::vector<HANDLE>& handles) : handles_(handles) {
        SIZE_T size = 0;
        // The first call only asks for the buffer size one attribute needs; a size of zero means
        // the system has no attribute lists, and get() stays null.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0) return;
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        // The list keeps a pointer into handles_ rather than a copy of the handles, which is why
        // that member must live as long as the list.
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            // list_ stays null on this path, so the destructor would not delete the list; it is
            // torn down here.
            DeleteProcThreadAttributeList(list);
            return;
        }
        list_ = list;
    }
    ~InheritList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;  // must outlive the list
    std::vector<char> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

// Clears everything from an earlier start, so one object can be started again and a failed start
// leaves started() false.
bool ChildProcess::start(const ChildProcessOptions& o) {
    process_.reset();
    thread_.reset();
    job_.reset();
    id_ = 0;
    error_ = 0;

    STARTUPINFOEXW extended{};
    STARTUPINFOW& startup = extended.StartupInfo;
    if (o.own_startup_info) GetStartupInfoW(&startup);
    // cb is set back to the plain size and dwFlags cleared after GetStartupInfoW, so only the
    // flags set below apply; cb grows only once a list is attached.
    startup.cb = sizeof(STARTUPINFOW);
    startup.dwFlags = 0;
    if (o.show_mode >= 0) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(o.show_mode);
    }

    const bool redirect = o.std_input || o.std_output || o.std_error;
    std::vector<HANDLE> inherit;
    if (redirect) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = o.std_input;
        startup.hStdOutput = o.std_output;
        startup.hStdError = o.std_error;
        for (HANDLE h : {o.std_input, o.std_output, o.std_error}) {
            if (!usable(h)) continue;
            bool seen = false;
            for (HANDLE known : inherit) seen = seen || known == h;
            if (seen) continue;  // the list refuses a handle twice
            // Meant for the child: inheritable, or the child gets nothing.
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            inherit.push_back(h);
        }
    }
    DWORD flags = o.creation_flags;
    InheritList list(inherit);
    // With no usable standard handle, or no list, the plain STARTUPINFOW goes to CreateProcessW.
    if (!inherit.empty() && list.get()) {
        startup.cb = sizeof(STARTUPINFOEXW);
        extended.lpAttributeList = list.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    // Into the job before it can run (and start anything of its own).
    if (o.kill_on_close || o.suspended) flags |= CREATE_SUSPENDED;

    std::wstring command = o.command_line;
    // CreateProcessW may write into the command-line buffer, so it gets a writable copy with its
    // own terminator.
    command.push_back(L'\0');
    PROCESS_INFORMATION info{};
    // Handles are inherited only when redirecting, and with the list attached only the listed
    // ones.
    if (!CreateProcessW(o.application.empty() ? nullptr : o.application.c_str(), command.data(), nullptr, nullptr,
                        redirect ? TRUE : FALSE, flags, nullptr,
                        o.working_folder.empty() ? nullptr : o.working_folder.c_str(), &startup, &info)) {
        error_ = GetLastError();
        return false;
    }
    process_.reset(info.hProcess);
    thread_.reset(info.hThread);
    id_ = info.dwProcessId;
    if (o.kill_on_close) {
        job_ = make_kill_job();
        // When the child cannot join the job it runs without one, and terminate() then ends only
        // the process itself.
        if (job_ && !AssignProcessToJobObject(job_.get(), process_.get())) job_.reset();
    }
    // A kill-on-close child joined its job while suspended and runs from here; with suspended set,
    // the caller must call resume().
    if (!o.suspended) resume();
    return true;
}

void ChildProcess::resume() {
    if (thread_) ResumeThread(thread_.get());
    // Nothing else needs the thread: a suspended start resumes once.
    thread_.reset();
}

bool ChildProcess::wait(uint32_t timeout_ms) const {
    return process_ && WaitForSingleObject(process_.get(), timeout_ms) == WAIT_OBJECT_0;
}

bool ChildProcess::running() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

uint32_t ChildProcess::exit_code() const {
    DWORD code = STILL_ACTIVE;
    // No process, or a failed query, also reads as STILL_ACTIVE.
    if (!process_ || !GetExitCodeProcess(process_.get(), &code)) return STILL_ACTIVE;
    return code;
}

bool ChildProcess::terminate(uint32_t code) {
    // Closing in on the job ends every process in it, including any the child started.
    if (job_) return TerminateJobObject(job_.get(), code) != FALSE;
    return process_ && TerminateProcess(process_.get(), code) != FALSE;
}

}  // namespace platform
