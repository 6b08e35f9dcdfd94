#include "launch/game_log_window.h"

#include <richedit.h>

#include <atomic>
#include <deque>
#include <vector>

#include "launch/launch_globals.h"
#include "launch/detail/output_lines.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "launch/game_launch.h"
#include "launch/game_process.h"
#include "platform/handle.h"
#include "program/state.h"

namespace launch {

volatile long log_line_count = 0;
volatile long error_line_count = 0;

// The ten colours of the table, each a shade of its hue that reads at
// 5:1 or more on the log's white in its small face: grey (ordinary output),
// blue, red (errors), amber, yellow, green, teal, purple, rose, black.
const char kGameLogHeader[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}}{\\colortbl ;\\red110\\green110\\blue110;\\red0\\green77\\blue187;"
    "\\red200\\green0\\blue0;\\red150\\green100\\blue0;\\red120\\green110\\blue0;\\red0\\green120\\blue50;"
    "\\red30\\green110\\blue140;\\red155\\green0\\blue211;\\red170\\green70\\blue70;\\red0\\green0\\blue0;}"
    "\\viewkind4\\uc1\\pard\\sl240\\slmult1\\cf1\\lang2052\\f0\\fs15 ";

std::string empty_game_log() {
    return std::string(kGameLogHeader) +
           "[Tavro Console 1.0]\\cf2  \\cf3  \\cf4  \\cf5  \\cf6  \\cf7  \\cf8  \\cf9  \\cf10  ";
}

namespace {

const char kTitleEnded[] = "Tavro 游戏监控 游戏进程已结束";
const char kTitleRunning[] = "Tavro 游戏监控 游戏进程PID:";
const UINT kFlushMessage = WM_APP + 0x110;
// Output is shown at most once per tick: a game that prints megabytes at
// start costs one insertion per tick, not one per pipe read, and the
// window paints and answers the player between them.
const UINT_PTR kAppendTimer = 0x6C10;
const ULONGLONG kAppendTickMs = 50;
// Bytes of output per insertion: a backlog is shown in steps this size, so
// no single insertion holds the window thread for long.
const size_t kAppendBudget = 128 * 1024;
// Characters up to which a clear empties the view in place.
const int kClearInPlaceLength = 16 * 1024;
const wchar_t kFace[] = L"Microsoft YaHei";

// Ordinary output and captions: 5:1 on the white log and 4.7:1 on the
// panel; errors 6:1 and 5.6:1 (colours 1, 2 and 3 of the table).
const COLORREF kGrey = RGB(110, 110, 110);
const COLORREF kBlue = RGB(0, 77, 187);
const COLORREF kRed = RGB(200, 0, 0);
const COLORREF kPanel = RGB(246, 246, 246);

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

struct QueuedChunk {
    bool error;
    std::string text;
    // The stream ended here: no text, nothing counted.
    bool end = false;
};

// Filled by the reader threads under game_log_lock, emptied by the
// window thread. Without that lock (before start-up made it, or after the
// end released it) nothing is queued.
std::deque<QueuedChunk> queued_chunks;
// True from the wake-up a reader posts until the queue is empty again:
// while it is set, the readers post nothing more.
bool flush_posted = false;
// Window thread only: whether the append tick is set, and when the last
// insertion began.
bool append_tick_armed = false;
ULONGLONG last_append_start = 0;
// The window that drains the queue; read by the reader threads.
std::atomic<HWND> log_window_handle{nullptr};
// The longest line the view shows as one: a paragraph costs the view time
// by its length (wrapping a line of a megabyte holds the window for
// minutes), so a longer line shows in lines of this size.
constexpr size_t kLongestShownLine = 16 * 1024;
// Per stream (0 output, 1 error), window thread only: the line each stream
// has begun and not yet ended. The view shows whole lines only, so one
// stream's line never has the other's inside it.
WholeLines shown_lines[2] = {WholeLines(kLongestShownLine), WholeLines(kLongestShownLine)};
// Window thread only: the view holds the empty log, whose banner line has
// no end yet (a document's last paragraph mark is the view's own); the
// next insertion ends it first, so the game's first line starts a line.
bool banner_line_open = false;

void append_rtf_body(const std::string& body) {
    platform::RichEdit& view = game_log_window.log_view();
    const char* banner_end = banner_line_open ? "\\par\r\n" : "";
    banner_line_open = false;
    view.append_rtf(kGameLogHeader + (banner_end + body) + "}", true);
}

void show_counters() {
    game_log_window.标签_提示_正常.set_text(std::to_string(log_line_count));
    game_log_window.标签_提示_报错.set_text(std::to_string(error_line_count));
}

void queue_chunk(bool error, const std::string& chunk, bool end = false) {
    const HWND window = log_window_handle.load();
    util::Lock* lock = game_log_lock;
    // Nothing shows or counts output before the window exists.
    if (!window || !lock) return;
    bool post = false;
    {
        util::LockGuard guard(*lock);
        queued_chunks.push_back({error, chunk, end});
        if (!flush_posted) post = flush_posted = true;
    }
    if (platform::is_window_thread(window)) {
        flush_game_log();
    } else if (post && !PostMessageW(window, kFlushMessage, 0, 0)) {
        // A full queue: the next chunk, or the title timer, tries again.
        util::LockGuard guard(*lock);
        flush_posted = false;
    }
}

// The process handle the launch holds for the game with this id, or null.
// An id alone may name another process once the game has ended; the handle
// keeps naming the game.
HANDLE launched_game_handle(int32_t pid) {
    if (pid == 0) return nullptr;
    HANDLE h = game_process_handle();
    return h && GetProcessId(h) == static_cast<DWORD>(pid) ? h : nullptr;
}

bool game_is_running(int32_t pid) {
    if (pid == 0) return false;
    if (HANDLE h = launched_game_handle(pid)) return WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    return util::process_exists(static_cast<uint32_t>(pid)) != 0;
}

}  // namespace

// Made after the state the appenders use, so that at the program's end it
// goes first and turns the appenders away (the game, and its readers, may
// outlive the launcher's exit).
GameLogWindow game_log_window;

GameLogWindow::~GameLogWindow() { log_window_handle.store(nullptr); }

// ---- the appenders -------------------------------------------------------------

std::string escape_rtf_text(std::string_view chunk) {
    auto hex = [](std::string& out, char c) {
        out += "\\'";
        util::append_lower_hex(out, &c, 1);
    };
    std::string out;
    out.reserve(chunk.size() + chunk.size() / 8);
    for (size_t i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        const auto byte = static_cast<unsigned char>(c);
        if (is_lead_byte(byte) && i + 1 < chunk.size()) {
            // Both bytes of a double-byte character as hex escapes: the
            // second byte may be 0x5C, 0x7B or 0x7D, which an RTF reader
            // that does not track lead bytes takes for a backslash or a
            // brace. The view decodes the pair with the document's code
            // page 936 all the same.
            hex(out, c);
            hex(out, chunk[++i]);
        } else if (byte >= 0x80) {
            hex(out, c);
        } else {
            if (c == '\\' || c == '{' || c == '}') out += '\\';
            out += c;
        }
    }
    return out;
}

std::string log_paragraphs(std::string_view rtf_chunk) {
    std::string out;
    out.reserve(rtf_chunk.size() + 16);
    size_t pos = 0;
    for (;;) {
        size_t at = rtf_chunk.find("\r\n", pos);
        if (at == std::string_view::npos) {
            out.append(rtf_chunk.substr(pos));
            break;
        }
        out.append(rtf_chunk.substr(pos, at - pos));
        out += "\\par\r\n";
        pos = at + 2;
    }
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

void append_log_text(const std::string& rtf_chunk) { append_rtf_body(log_paragraphs(rtf_chunk)); }

namespace {

// Shows queued chunks, oldest first, up to `budget` bytes of output (at
// least one chunk), as one insertion; with `show` false they are only
// counted. True when chunks remain queued.
bool append_queued(size_t budget, bool show = true) {
    util::Lock* lock = game_log_lock;
    if (!lock) return false;
    std::vector<QueuedChunk> batch;
    bool more = false;
    {
        util::LockGuard guard(*lock);
        size_t taken = 0;
        while (!queued_chunks.empty() && (batch.empty() || taken + queued_chunks.front().text.size() <= budget)) {
            taken += queued_chunks.front().text.size();
            batch.push_back(std::move(queued_chunks.front()));
            queued_chunks.pop_front();
        }
        more = !queued_chunks.empty();
        // Only an empty queue lets the readers post the next wake-up.
        if (!more) flush_posted = false;
    }
    if (batch.empty() || !game_log_window.loaded()) return more;
    if (show) last_append_start = GetTickCount64();
    std::string body;
    for (auto& chunk : batch) {
        WholeLines& lines = shown_lines[chunk.error ? 1 : 0];
        // Unshown (a clear), the lines that end are dropped; the one begun
        // stays, to show whole once it ends.
        const std::string text = chunk.end ? lines.finish() : lines.feed(chunk.text);
        if (show && !text.empty())
            body += log_paragraphs((chunk.error ? "\\cf3 " : "\\cf1 ") + escape_rtf_text(text));
        if (!chunk.end) util::atomic_increment(chunk.error ? &error_line_count : &log_line_count);
    }
    if (!body.empty()) append_rtf_body(body);
    show_counters();
    return more;
}

// Sets the append tick to fire one tick after the last insertion began
// (and not before the next round of messages: a timer comes after input
// and painting, so a long backlog never starves the window).
void arm_append_tick() {
    if (append_tick_armed) return;
    const HWND window = game_log_window.form.handle();
    if (!window) return;
    const ULONGLONG since = GetTickCount64() - last_append_start;
    const UINT delay = since >= kAppendTickMs ? USER_TIMER_MINIMUM : static_cast<UINT>(kAppendTickMs - since);
    append_tick_armed = SetTimer(window, kAppendTimer, delay, nullptr) != 0;
    // Without a timer the output is shown at once rather than not at all.
    if (!append_tick_armed) flush_game_log();
}

// A reader's wake-up: an idle log shows the chunk at once, a busy one at
// its next tick.
void on_output_queued() {
    if (append_tick_armed) return;
    if (GetTickCount64() - last_append_start >= kAppendTickMs) {
        if (!append_queued(kAppendBudget)) return;
    }
    arm_append_tick();
}

void on_append_tick() {
    KillTimer(game_log_window.form.handle(), kAppendTimer);
    append_tick_armed = false;
    if (append_queued(kAppendBudget)) arm_append_tick();
}

bool queue_is_empty() {
    util::Lock* lock = game_log_lock;
    if (!lock) return true;
    util::LockGuard guard(*lock);
    return queued_chunks.empty();
}

}  // namespace

void flush_game_log() {
    while (append_queued(static_cast<size_t>(-1))) {
    }
}

void append_output_line(const std::string& chunk) { queue_chunk(false, chunk); }
void append_error_line(const std::string& chunk) { queue_chunk(true, chunk); }

void on_game_stdout(const char* text) { append_output_line(util::copy_c_string(text)); }
void on_game_stderr(const char* text) { append_error_line(util::copy_c_string(text)); }
void on_game_output_end(GameStream stream) { queue_chunk(stream == GAME_STDERR, std::string(), true); }

// ---- the window ----------------------------------------------------------------

namespace {

void make_empty_log_view(const platform::Place& place) {
    auto& view = game_log_window.超级编辑框_日志_日志输出;
    view.create(game_log_window.form, place);
    // A read-only log has nothing to undo; keeping undo records only makes
    // every insertion and the next clear slower.
    SendMessageW(view.handle(), EM_SETUNDOLIMIT, 0, 0);
    view.set_background_color(RGB(255, 255, 255));
    view.set_rtf(empty_game_log());
    banner_line_open = true;
}

}  // namespace

bool GameLogWindow::load() {
    if (loaded()) return true;
    platform::FormOptions options;
    options.place = {50, 50, 850, 493};
    options.style = WS_OVERLAPPEDWINDOW;
    options.visible = false;
    form.on_resized = [this](int w, int h) { on_resized(w, h); };
    form.on_close_request = [this] { return on_close_request(); };
    form.on_message = [](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
        if (message == kFlushMessage) {
            on_output_queued();
        } else if (message == WM_TIMER && wparam == kAppendTimer) {
            on_append_tick();
        } else {
            // Shown: the log view is there to show, empty or not.
            if (message == WM_SHOWWINDOW && wparam != FALSE) game_log_window.log_view();
            return false;
        }
        result = 0;
        return true;
    };
    if (!form.create(options)) return false;
    form.set_background(RGB(255, 255, 255));

    外形框_操作区.create(form, {680, 0, 160, 456}, kPanel);
    外形框_操作区.set_background(kPanel);

    // Each counter: the figure, its caption below and a bar in its colour.
    auto counter = [this](platform::Label& figure, platform::Label& caption, platform::ShapeBox& bar, int top,
                          const char* caption_text, COLORREF figure_color, COLORREF bar_color) {
        figure.create(外形框_操作区, {21, top, 120, 32}, "0");
        figure.set_font(kFace, 26);
        figure.set_colors(figure_color, platform::kNoColor);
        caption.create(外形框_操作区, {22, top + 34, 120, 16}, caption_text);
        caption.set_font(kFace, 12);
        caption.set_colors(kGrey, platform::kNoColor);
        bar.create(外形框_操作区, {12, top + 4, 2, 44}, bar_color);
    };
    counter(标签_提示_报错, 标签_提示_报错_标题, 外形框_提示_报错_线, 10, "报错数量", kRed, kRed);
    counter(标签_提示_正常, 标签_提示_正常_标题, 外形框_提示_正常_线, 72, "日志数量", kGrey, kBlue);

    标签_清除日志.create(外形框_操作区, {12, 128, 60, 32}, "清除日志", platform::Label::ALIGN_LEFT);
    标签_清除日志.set_font(kFace, 14);
    标签_清除日志.set_colors(kBlue, platform::kNoColor);
    标签_清除日志.set_hand_cursor(true);
    标签_清除日志.on_left_button_up = [](int, int) { clear_game_log(); };

    超级按钮_结束游戏进程.create(外形框_操作区, {0, 400, 160, 56}, "结束游戏进程");
    超级按钮_结束游戏进程.set_font(kFace, 16);
    超级按钮_结束游戏进程.on_click = [] { kill_game_process(); };

    // The title timer is started by the first refresh that finds a game
    // running: with no game it would only wake the launcher every second.

    log_window_handle.store(form.handle());
    on_created();
    on_resized(form.client_width(), form.client_height());
    return true;
}

void GameLogWindow::on_created() {
    platform::strip_window_icons(form.handle());
    platform::limit_window_size(form.handle(), 700, 400, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN));
}

platform::RichEdit& GameLogWindow::log_view() {
    auto& view = 超级编辑框_日志_日志输出;
    if (!view.exists() && loaded() && 外形框_操作区.exists()) {
        make_empty_log_view({0, 0, 0, 0});
        on_resized(form.client_width(), form.client_height());  // beside the panel
    }
    return view;
}

void GameLogWindow::on_resized(int width, int height) {
    auto& view = 超级编辑框_日志_日志输出;
    if (!外形框_操作区.exists()) return;  // during creation
    const int panel_width = 外形框_操作区.width();
    const int view_width = width - panel_width > 0 ? width - panel_width : 0;
    if (view.exists()) view.move(0, 0, view_width, height);
    外形框_操作区.move(view_width, 0, panel_width, height);
    auto& button = 超级按钮_结束游戏进程;
    platform::Place b = button.place();
    button.move(0, height - b.height, b.width, b.height);
}

bool GameLogWindow::on_close_request() {
    form.set_visible(false);
    return false;
}

void open_game_log_window() {
    if (!game_log_window.load()) return;
    if (util::Lock* lock = game_log_lock) {
        // What came before the open belongs to the log the open clears.
        util::LockGuard guard(*lock);
        queued_chunks.clear();
    }
    for (WholeLines& lines : shown_lines) lines.clear();
    InterlockedExchange(&log_line_count, 0);
    InterlockedExchange(&error_line_count, 0);
    game_log_window.标签_提示_正常.set_text("0");
    game_log_window.标签_提示_报错.set_text("0");
    clear_game_log();
    refresh_game_monitor_title();
    game_log_window.form.set_visible(true);
}

void clear_game_log() {
    if (!game_log_window.loaded()) return;
    // Output that arrived before the click is counted and cleared with the
    // rest, never drawn.
    append_queued(static_cast<size_t>(-1), false);
    auto& view = game_log_window.超级编辑框_日志_日志输出;
    if (!view.exists()) return;  // made empty when first needed
    if (view.text_length() <= kClearInPlaceLength) {
        view.set_rtf(empty_game_log());
        banner_line_open = true;
        return;
    }
    // Emptying a long log in place can hold the window for many seconds
    // (deleting megabytes of text under Wine's rich edit); a new view
    // with the empty log shows the same at once.
    const platform::Place place = view.place();
    view.destroy();
    make_empty_log_view(place);
}

void refresh_game_monitor_title() {
    if (!game_log_window.loaded()) return;
    // A chunk whose wake-up could not be posted waits at most one second.
    const bool pending = !queue_is_empty();
    if (pending) arm_append_tick();
    const int32_t pid = program::game_pid.load();
    const bool running = game_is_running(pid);
    // Each second while a game runs (or output waits); once it has ended
    // and its title is shown, nothing can change until the next launch,
    // which refreshes the title and so starts the ticks again.
    auto& timer = game_log_window.时钟_检测游戏;
    if ((running || pending) && !timer.running())
        timer.start(game_log_window.form, 1000, [] { refresh_game_monitor_title(); });
    else if (!running && !pending && timer.running())
        timer.stop();
    auto& button = game_log_window.超级按钮_结束游戏进程;
    if (button.visible() != running) button.set_visible(running);
    const std::string wanted = running ? kTitleRunning + std::to_string(pid) : std::string(kTitleEnded);
    if (game_log_window.form.text() != wanted) game_log_window.form.set_text(wanted);
}

// ---- the game ------------------------------------------------------------------

int32_t current_game_pid() {
    const int32_t direct = direct_game_pid.load();
    if (direct != 0) return direct;
    return game_process ? game_process->child_pid() : 0;
}

void kill_game_process() {
    // Through the launch's handle only: the id may have been reused by now.
    // When the game is already gone this fails quietly and the next tick of
    // the title timer hides the button.
    if (HANDLE h = launched_game_handle(program::game_pid.load())) TerminateProcess(h, 0);
}

bool terminate_process(int32_t pid, int use_given_id) {
    const DWORD id = use_given_id == 0 ? GetCurrentProcessId() : static_cast<DWORD>(pid);
    platform::Handle h(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    return h && TerminateProcess(h.get(), 0) != 0;
}

}  // namespace launch
