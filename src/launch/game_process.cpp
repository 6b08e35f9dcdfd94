#include "launch/game_process.h"

#include "launch/game_launch.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/util/threads.h"
#include "launch/detail/output_lines.h"
#include "platform/text.h"

namespace launch {

GameProcess* game_process = nullptr;
util::RotatingLog* game_logger = nullptr;

std::string game_log_name;
std::atomic<OutputRoutine> stdout_routine{nullptr};
std::atomic<OutputRoutine> stderr_routine{nullptr};
std::atomic<OutputEndRoutine> output_end_routine{nullptr};
util::ThreadHandle stdout_reader_thread = nullptr;
util::ThreadHandle stderr_reader_thread = nullptr;

void init_game_process() {
    if (!game_logger) game_logger = new util::RotatingLog();
    if (!game_process) game_process = new GameProcess();
}

void release_game_process() {
    // The game of the latest launch is forgotten however it was started:
    // the id of a direct start must not outlive the end either.
    forget_direct_game();
    delete game_process;  // its readers write to the log
    game_process = nullptr;
    delete game_logger;
    game_logger = nullptr;
}

void set_output_handlers(OutputRoutine stdout_fn, OutputRoutine stderr_fn) {
    stdout_routine = stdout_fn;
    stderr_routine = stderr_fn;
}

namespace {

// One per stream; only that stream's reader uses it, and set_log_secret
// runs before the readers start.
LogSecretFilter log_filters[2];
// The lines of each stream the log file has not yet taken whole; each only
// its reader's, reset by a start (when no reader runs).
WholeLines log_lines[2];

void write_log(GameStream stream, const std::string& text) {
    // Standard output at level 2, standard error at level 5.
    if (!text.empty() && game_logger) game_logger->write(stream == GAME_STDOUT ? 2 : 5, text);
}

// Hands masked text to the stream's routine (the game-log window) in
// pieces no longer than one read: masking can hold bytes back and give
// them out with the next read.
void deliver(GameStream stream, const std::string& text, size_t max_piece) {
    OutputRoutine routine = stream == GAME_STDOUT ? stdout_routine.load() : stderr_routine.load();
    if (!routine || max_piece == 0) return;
    for (size_t at = 0; at < text.size(); at += max_piece) routine(text.substr(at, max_piece).c_str());
}

// The pieces of what the mask held back at the end of a stream: the
// launch reads 256 bytes at a time.
constexpr size_t kFlushPiece = 256;

bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// The launcher's end of an output pipe is a named pipe opened for
// overlapped reads, so a reader can be told to stop while it waits for
// output that never comes (the game hung, or a process the game started
// holds the write end). The child's end is an ordinary blocking handle.
bool make_output_pipe(StdPipe& pipe) {
    static std::atomic<unsigned> serial{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t name[128];
    swprintf(name, 128, L"\\\\.\\pipe\\tavro-game-%lu-%u-%llx", GetCurrentProcessId(), ++serial,
             static_cast<unsigned long long>(now.QuadPart));
    SECURITY_ATTRIBUTES own{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const DWORD open_mode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
    platform::Handle read(CreateNamedPipeW(
        name, open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
        0, &own));
    if (!read) {
        // Systems that predate the remote-client flag refuse it.
        read.reset(CreateNamedPipeW(name, open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                    &own));
    }
    if (!read) return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    platform::Handle write(CreateFileW(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inheritable, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!write) return false;
    pipe.read = std::move(read);
    pipe.write = std::move(write);
    return true;
}

bool make_input_pipe(StdPipe& pipe) {
    platform::Handle read, write;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(read.put(), write.put(), &inheritable, 0)) return false;
    SetHandleInformation(write.get(), HANDLE_FLAG_INHERIT, 0);
    pipe.read = std::move(read);
    pipe.write = std::move(write);
    return true;
}

// Waits for a reader thread to return, dispatching the calling thread's
// messages meanwhile: an output routine may be waiting for the window
// thread, which is usually the caller.
void join_reader(util::ThreadHandle& thread) {
    if (!thread) return;
    while (util::is_thread_running(thread) == 1) util::terminate_thread(thread, 1000);
    platform::Handle ended(std::exchange(thread, nullptr));
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK search_window(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->pid) return TRUE;
    search->found = GetAncestor(window, GA_ROOTOWNER);
    return FALSE;
}

}  // namespace

void LogSecretFilter::reset(std::string_view secret) {
    secret_.assign(secret);
    matched_ = 0;
    border_.assign(secret_.size(), 0);
    for (size_t i = 1, k = 0; i < secret_.size(); ++i) {
        while (k > 0 && secret_[i] != secret_[k]) k = border_[k - 1];
        if (secret_[i] == secret_[k]) ++k;
        border_[i] = k;
    }
}

// A streaming Knuth-Morris-Pratt match: on a mismatch the longest border
// of the held bytes stays held and the rest goes out unchanged.
std::string LogSecretFilter::feed(std::string_view piece) {
    if (secret_.empty()) return std::string(piece);
    std::string out;
    out.reserve(piece.size() + matched_);
    for (char c : piece) {
        while (matched_ > 0 && secret_[matched_] != c) {
            size_t keep = border_[matched_ - 1];
            out.append(secret_, 0, matched_ - keep);
            matched_ = keep;
        }
        if (secret_[matched_] == c) {
            if (++matched_ == secret_.size()) {
                out += kMask;
                matched_ = 0;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string LogSecretFilter::flush() {
    std::string out = secret_.substr(0, matched_);
    matched_ = 0;
    return out;
}

void set_log_secret(std::string_view secret) {
    // The token as the game has it: the command line carries no control
    // characters, so the game never prints them.
    std::string as_given;
    for (char c : secret)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) as_given += c;
    for (LogSecretFilter& f : log_filters) f.reset(as_given);
}

GameProcess::GameProcess() {
    stop_event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (platform::Handle& e : read_event_) e.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// The readers first: they use the pipes and the events.
GameProcess::~GameProcess() { close_pipes(); }

void GameProcess::close_handles() {
    for (StdPipe* p : {&input_, &output_, &error_}) p->read.reset();
    for (StdPipe* p : {&input_, &output_, &error_}) p->write.reset();
}

void GameProcess::stop_readers() {
    if (stop_event_) SetEvent(stop_event_.get());
    join_reader(stdout_reader_thread);
    join_reader(stderr_reader_thread);
}

void GameProcess::close_pipes() {
    stop_readers();
    close_handles();
}

int32_t GameProcess::start_process(const std::string& command_line, const std::string& working_folder,
                                   int show_mode) {
    // What the previous start left: its readers first, then its handles.
    close_pipes();
    for (WholeLines& lines : log_lines) lines.clear();
    child_ = platform::ChildProcess();
    if (stop_event_) ResetEvent(stop_event_.get());

    std::wstring folder = platform::to_wide(working_folder);
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());

    if (!make_input_pipe(input_) || !make_output_pipe(output_) || !make_output_pipe(error_)) {
        close_handles();
        return -1;
    }

    // The child inherits exactly its three pipe ends where the system can
    // say so, not every inheritable handle the launcher happens to hold.
    platform::ChildProcessOptions options;
    options.command_line = platform::to_wide(command_line);
    options.working_folder = folder;
    options.own_startup_info = true;
    options.show_mode = show_mode;
    options.std_input = input_.read.get();
    options.std_output = output_.write.get();
    options.std_error = error_.write.get();
    const bool created = child_.start(options);

    // Only the child may hold these now: once it ends, the reads end.
    input_.read.reset();
    output_.write.reset();
    error_.write.reset();
    if (!created) {
        close_handles();
        return 0;
    }
    return static_cast<int32_t>(child_.id());
}

bool GameProcess::write_line(std::string_view text) {
    if (!input_.write) return false;
    std::string line(text);
    line += "\r\n";
    DWORD done = 0;
    return WriteFile(input_.write.get(), line.data(), static_cast<DWORD>(line.size()), &done, nullptr) &&
           done == line.size();
}

bool GameProcess::type_into_window(HWND window, std::string_view text) {
    if (!window) return false;
    for (size_t i = 0; i < text.size();) {
        size_t n = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
        std::wstring units = platform::to_wide(text.substr(i, n));
        if (units.empty()) units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
        for (wchar_t u : units) PostMessageW(window, WM_CHAR, static_cast<WPARAM>(u), 0);
        i += n;
    }
    PostMessageW(window, WM_CHAR, 0, 0);
    return true;
}

int32_t GameProcess::child_pid() const { return static_cast<int32_t>(child_.id()); }

// The handle, not the id: an id may already name another process.
bool GameProcess::is_alive() const { return child_.running(); }

HANDLE GameProcess::process_handle() const { return child_.handle(); }

const StdPipe& GameProcess::pipe(int which) const {
    return which == GAME_STDOUT ? output_ : which == GAME_STDERR ? error_ : input_;
}

HWND GameProcess::find_top_window() const {
    if (child_.id() == 0) return nullptr;
    WindowSearch search{child_.id(), nullptr};
    EnumWindows(search_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool GameProcess::read_into(GameStream stream, char* buffer, DWORD size, DWORD& got) {
    got = 0;
    HANDLE pipe = stream == GAME_STDOUT ? output_.read.get() : error_.read.get();
    HANDLE event = read_event_[stream == GAME_STDOUT ? 0 : 1].get();
    if (!valid(pipe) || !event || size < 1) return false;
    if (WaitForSingleObject(stop_event_.get(), 0) == WAIT_OBJECT_0) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ResetEvent(event);
    if (!ReadFile(pipe, buffer, size, nullptr, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;  // the pipe is broken: the stream has ended
        HANDLE waits[2] = {event, stop_event_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIo(pipe);
            GetOverlappedResult(pipe, &overlapped, &got, TRUE);
            return false;
        }
    }
    return GetOverlappedResult(pipe, &overlapped, &got, TRUE) != FALSE;
}

bool GameProcess::pass_over_next(GameStream stream) {
    char buffer[256];
    DWORD got = 0;
    return read_into(stream, buffer, sizeof buffer, got);
}

bool GameProcess::read_next(GameStream stream, int max_bytes, std::string* chunk) {
    if (chunk) chunk->clear();
    if (max_bytes < 1) return false;
    std::string buffer(static_cast<size_t>(max_bytes), '\0');
    DWORD got = 0;
    if (!read_into(stream, buffer.data(), static_cast<DWORD>(max_bytes), got)) return false;
    buffer.resize(got);
    // Internal text: a zero byte ends it.
    size_t zero = buffer.find('\0');
    if (zero != std::string::npos) buffer.resize(zero);

    util::pump_if_input_waiting();
    // The log file and the window get the same text: the access token
    // masked in both.
    const std::string masked = log_filters[stream].feed(buffer);
    if (!game_log_name.empty()) write_log(stream, log_lines[stream].feed(masked));
    deliver(stream, masked, static_cast<size_t>(max_bytes));
    if (chunk) *chunk = std::move(buffer);
    return true;
}

void GameProcess::flush_log(GameStream stream) {
    const std::string held = log_filters[stream].flush();
    WholeLines& lines = log_lines[stream];
    if (!game_log_name.empty()) write_log(stream, lines.feed(held) + lines.finish());
    deliver(stream, held, kFlushPiece);
    if (OutputEndRoutine end = output_end_routine.load()) end(stream);
}

std::string GameProcess::read_stdout(int max_bytes) {
    std::string chunk;
    read_next(GAME_STDOUT, max_bytes, &chunk);
    return chunk;
}

std::string GameProcess::read_stderr(int max_bytes, OutputRoutine routine) {
    if (routine) stderr_routine = routine;
    std::string chunk;
    read_next(GAME_STDERR, max_bytes, &chunk);
    return chunk;
}

}  // namespace launch
