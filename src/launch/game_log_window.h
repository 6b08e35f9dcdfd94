// The game-log window: the running game's standard output in grey and its
// standard error in red, a counter of each, a title that tells whether the
// game still runs, a button that ends it and a label that clears the view.
//
// The game's reader threads hand their chunks to on_game_stdout and
// on_game_stderr. Those only queue the chunk under game_log_lock
// (made by start-up; without it nothing is shown) and post a message: the
// window thread appends, counts and clears, so an open or a clear never
// interleaves with an append, and no reader ever waits for the window
// thread (nor the window thread for a reader).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "launch/game_process.h"
#include "platform/window.h"

namespace launch {

class GameLogWindow {
public:
    GameLogWindow() = default;
    ~GameLogWindow();
    GameLogWindow(const GameLogWindow&) = delete;
    GameLogWindow& operator=(const GameLogWindow&) = delete;

    // Makes the window hidden, with its controls, and runs on_created (the
    // title timer waits for a game). True when the window exists afterwards.
    bool load();
    bool loaded() const { return form.exists(); }

    void on_created();
    void on_resized(int width, int height);
    // The log view, made when first needed (the first output shown, the
    // window's first showing, a reader): a rich edit and its library cost
    // memory the idle launcher need not hold. Valid once the window loaded.
    platform::RichEdit& log_view();
    // Hides the window and refuses the close.
    bool on_close_request();

    platform::Form form;
    platform::RichEdit 超级编辑框_日志_日志输出;
    platform::ShapeBox 外形框_操作区;
    platform::Label 标签_提示_报错;
    platform::Label 标签_提示_报错_标题;
    platform::ShapeBox 外形框_提示_报错_线;
    platform::Label 标签_提示_正常;
    platform::Label 标签_提示_正常_标题;
    platform::ShapeBox 外形框_提示_正常_线;
    platform::Label 标签_清除日志;
    platform::Button 超级按钮_结束游戏进程;
    platform::Timer 时钟_检测游戏;
};

extern GameLogWindow game_log_window;
// Chunks of standard output and of standard error shown since the last open.
extern volatile long log_line_count;
extern volatile long error_line_count;

// The document header every append uses, and the empty log (the header and
// the console banner, with every colour of the table in use; the game's
// first line shows on the line below the banner's).
extern const char kGameLogHeader[];
std::string empty_game_log();

// Resets the counters, clears the log, updates the title and shows the
// window (loading it first if start-up has not).
void open_game_log_window();
// Sets the log to the empty log; the counters stay.
void clear_game_log();
// The title timer's routine: the title and the kill button follow game_pid.
void refresh_game_monitor_title();

// The output routines handed to the launch; called on the reader threads
// with a NUL-terminated chunk (null counts as "").
void on_game_stdout(const char* text);
void on_game_stderr(const char* text);
// The stream has ended (its reader has handed over its last chunk).
void on_game_output_end(GameStream stream);
// Appends one chunk in grey or red and counts it.
void append_output_line(const std::string& chunk);
void append_error_line(const std::string& chunk);
// Adds an already prefixed RTF chunk to the view and scrolls to the bottom
// (window thread); the first after the empty log starts below the banner.
void append_log_text(const std::string& rtf_chunk);
// Appends and counts every queued chunk now (window thread). The window
// does this by itself; tests and benchmarks call it to wait for nothing.
void flush_game_log();

// A chunk as RTF text: backslashes and braces escaped, double-byte code
// page 936 characters untouched.
std::string escape_rtf_text(std::string_view chunk);
// Every CR LF becomes "\par" CR LF, and a final CR LF is dropped.
std::string log_paragraphs(std::string_view rtf_chunk);

// The id of the game the launch started: the direct start's, else the game
// process's.
int32_t current_game_pid();
// The kill button: ends the game the launch started.
void kill_game_process();
// Ends a process by id (the launcher's own when use_given_id is 0).
bool terminate_process(int32_t pid, int use_given_id);

}  // namespace launch
