// The game as a child process whose standard streams are pipes.
//
// One instance, `game_process`, lives from init_game_process (start-up)
// to release_game_process (the end). The launch starts the game through it
// and runs two reader threads; each chunk they read goes to the launch log
// (when the launch named one) and to the output routine of its stream.
#pragma once

#include "platform/win_types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/rotating_log.h"
#include "core/util/threads.h"
#include "platform/child_process.h"
#include "platform/handle.h"

namespace launch {

// Receives one chunk of the game's output as a NUL-terminated text (code
// page 936; a chunk may end inside a line or a two-byte character). Called
// on the reader threads, possibly both at once.
using OutputRoutine = void (*)(const char* text);

enum GameStream : int { GAME_STDOUT = 0, GAME_STDERR = 1 };

// Told, on the stream's reader thread, that the stream has ended: its last
// chunk has gone to the stream's routine. Whatever waits for a line's end
// shows what it holds.
using OutputEndRoutine = void (*)(GameStream stream);

// One redirected standard stream. The child uses one end (made
// inheritable); the launcher keeps the other, never inheritable, so no
// process the launcher starts later can hold the game's pipes open.
struct StdPipe {
    platform::Handle write;
    platform::Handle read;
};

class GameProcess {
public:
    GameProcess();
    // Closes every handle still open; the game itself keeps running.
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts `command_line` (the quoted Java path and the arguments) in
    // `working_folder`, which also becomes the launcher's current folder.
    // The process id; -1 when a pipe cannot be made; 0 when the process
    // could not be created. Ends the readers of a previous start first.
    int32_t start_process(const std::string& command_line, const std::string& working_folder, int show_mode);
    // Writes the text and CR LF to the child's standard input.
    bool write_line(std::string_view text);
    // Posts the text's characters to the window as WM_CHAR (a two-byte
    // character is one message), then a WM_CHAR 0. False for no window.
    bool type_into_window(HWND window, std::string_view text);
    // The id of the latest start (0 before one); kept after the game ends.
    int32_t child_pid() const;
    bool is_alive() const;
    // The process handle of the latest start (null when none); owned here.
    HANDLE process_handle() const;
    // The root owner of the first top-level window of the child; 0 if none.
    HWND find_top_window() const;

    // The next chunk of the stream, at most `max_bytes` bytes, after it has
    // gone to the log and the stream's routine; "" when the stream has
    // ended. A silent child makes the read wait.
    std::string read_stdout(int max_bytes);
    // A routine given here becomes stderr_routine for this and later reads.
    std::string read_stderr(int max_bytes, OutputRoutine routine = nullptr);
    // Like the two reads, but tells a delivered chunk from the end of the
    // stream (a broken pipe, or a stop of the readers): false at the end.
    bool read_next(GameStream stream, int max_bytes, std::string* chunk = nullptr);
    // Reads the next chunk and lets it go, delivered nowhere and without
    // allocating: what a reader that has run out of memory does, so that
    // the game's writes never wait on a pipe nobody empties. False at the
    // end of the stream, as read_next.
    bool pass_over_next(GameStream stream);
    // Writes what the mask still holds back of the stream (see the access
    // token below) to the log and the stream's routine, ends the log's last
    // line of the stream and tells output_end_routine; the reader calls it
    // when its stream has ended. The log file holds whole lines of each
    // stream: a record never ends inside a line, so the other stream's
    // records never land inside one.
    void flush_log(GameStream stream);

    // The three pipes (GAME_STDOUT, GAME_STDERR, or 2 for standard input)
    // as the launcher holds them.
    const StdPipe& pipe(int which) const;

    // Stops both reader threads and closes the six pipe handles.
    void close_pipes();
    // Ends the reader threads of the latest start: a blocked read returns
    // at once, the reader leaves its loop, and this waits for it while
    // dispatching the calling thread's messages.
    void stop_readers();

private:
    void close_handles();
    // One read of the stream into `buffer`: false at its end (a broken
    // pipe, or a stop of the readers).
    bool read_into(GameStream stream, char* buffer, DWORD size, DWORD& got);

    StdPipe input_{}, output_{}, error_{};
    platform::ChildProcess child_;
    // Set to end the reads of this start; one overlapped read per stream.
    platform::Handle stop_event_;
    platform::Handle read_event_[2];
};

// The program's one game process and the launch log its readers write
// (null outside init/release). init_game_process makes both when missing;
// release_game_process stops the readers before it frees either.
extern GameProcess* game_process;
extern util::RotatingLog* game_logger;
void init_game_process();
void release_game_process();

// Set by the launch before it starts the readers.
extern std::string game_log_name;  // "" means no log file
extern std::atomic<OutputRoutine> stdout_routine;
extern std::atomic<OutputRoutine> stderr_routine;
// Set by start-up (the game-log window's), for every launch; null: none.
extern std::atomic<OutputEndRoutine> output_end_routine;
extern util::ThreadHandle stdout_reader_thread;
extern util::ThreadHandle stderr_reader_thread;

// The routines every later launch hands the game's output to (start-up
// connects the game-log window; tests install their own). Null clears.
void set_output_handlers(OutputRoutine stdout_fn, OutputRoutine stderr_fn);

// Replaces every occurrence of one secret in a stream that arrives in
// pieces. Bytes that may begin the secret are held back until the next
// piece decides, so an occurrence split between two chunks is caught too.
class LogSecretFilter {
public:
    static constexpr const char* kMask = "********";
    void reset(std::string_view secret);
    // The piece with the secret masked, less what is held back.
    std::string feed(std::string_view piece);
    // What is held back, at the end of the stream.
    std::string flush();

private:
    std::string secret_;
    std::vector<size_t> border_;  // longest proper border of each prefix
    size_t matched_ = 0;          // secret_[0, matched_) is held back
};

// Text that must never reach the log file or the output routines (the
// game-log window) in the clear: the launch's access token, which older
// game versions print. Each occurrence becomes "********", also when it
// spans chunks; the chunks a read returns stay as the game wrote them.
// "" turns this off.
void set_log_secret(std::string_view secret);

}  // namespace launch
