// The download manager: a batch of files fetched on the program's thread
// pool while the window thread waits, processing its messages.
//
// Every file goes to a temporary file beside its target and is renamed into
// place only when it is whole and right (status, size, SHA-1); anything else
// is deleted and counted as failed, so a file that exists under its own name
// is never a half file or an error page. Requests take the program's one
// hardened path (util::WinInetStream): bounded redirects, never from https
// to http, replies that are really HTTP, a deadline for every file and no
// byte read past what the file can hold.
//
// The batch's state belongs to this unit; the window reads the display and
// the progress records through the functions below.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/http.h"

namespace online {

// One file to fetch. `size` (-1: unknown) and `sha1` (empty: unknown, lower
// case hex) come from the version description; when given, a file that does
// not match them is not kept.
struct DownloadTask {
    std::string path;  // absolute local file; its folder is made when missing
    std::string url;   // already mapped to the download source
    std::string name;  // display name; not read by the manager
    int64_t size = -1;
    std::string sha1;
    // The most a file nobody sizes may hold (its kind's cap); -1: the
    // pace's bound for unsized files. Never raises that bound.
    int64_t max_bytes = -1;
    // The MD5 digest the file must have (lower-case hex, compared as text:
    // the launcher's own update); empty: none. Hashed as it arrives.
    std::string md5 = {};
};

// A version description is tens of kilobytes (the largest real ones about
// 50 KB); a reply or file past this is none. Every description read whole
// (looked up, downloaded, checked, installed) is held to it.
inline constexpr int64_t kMostVersionDescriptionBytes = int64_t{1} << 20;

// One record per task of the running batch, made before the first download.
struct DownloadProgress {
    int32_t index = 0;  // 1-based
    std::string url;
    std::string path;
    double fraction = 0;  // 0..1, guarded by download_progress_lock
    double bytes = 0;     // received by this download; guarded likewise
};

// What a download is checked against before it is kept.
struct DownloadCheck {
    int64_t size = -1;
    std::string sha1;
    int64_t max_bytes = -1;  // as DownloadTask::max_bytes
    std::string md5 = {};    // as DownloadTask::md5
};

// The progress routine download_file calls after every block: the reply's
// declared length (0 when unknown), bytes done counted from 0 (the start
// offset included), the task index and the bytes of this download.
using DownloadProgressRoutine = void (*)(int64_t total, int64_t done, int32_t index, int64_t bytes);

// What the bottom bar shows for a batch. The manager writes these texts and
// numbers on the window thread; the window reads them through
// download_display() and draws them (see the hooks).
struct DownloadDisplay {
    int bottom_tab = 1;          // 1 logo, 2 progress
    int monitor_period_ms = 0;   // the monitor timer's period; 0 stopped
    int progress_value = 0;      // 0..1000
    std::string title_label;
    std::string percent_label;
    std::string percent_tag = "0";
    std::string speed_label;
    std::string speed_tag = "0";
};
// The display as it stands; read on the window thread.
const DownloadDisplay& download_display();

// Filled by the window at start-up. Left empty, the display values change at
// once instead of gliding, and the monitor runs on a thread timer of the
// batch's thread.
struct DownloadDisplayHooks {
    // Glide the bar and percent from `from` to `to` (0..1000) in 300 ms by
    // calling show_download_percent with the values on the way.
    void (*glide_percent)(double from, double to) = nullptr;
    // Glide the speed label from `from` to `to` (KiB/s) in 1000 ms through
    // show_download_speed.
    void (*glide_speed)(double from, double to) = nullptr;
    // Start (period > 0) or stop (0) the monitor timer, which calls
    // update_download_monitor.
    void (*set_monitor_period)(int period_ms) = nullptr;
    // Any display value changed.
    void (*changed)() = nullptr;
};
// Set on the window thread while no batch runs.
void set_download_display_hooks(const DownloadDisplayHooks& hooks);

// Receive, send and connect time-out of every download, in milliseconds. A
// stalled server fails its file instead of holding the batch; the reply's
// head (redirects included) must have come within twice this time.
extern std::atomic<uint32_t> download_timeout_ms;

// The pace a download must keep besides its time-out: every download has a
// deadline, and none brings more than its file can hold. A file whose size
// the description gives must come within the time-out plus its time at
// `slowest_rate`, and fails as soon as its body passes that size; a file
// whose size nobody gives has `unsized_ms` and `unsized_max_bytes`. The
// server's Content-Length may narrow those two for a file the description
// does not size, never widen them.
//
// Once the thread running a batch meets the program's quit, every running
// download gives up at its next wait.
struct DownloadPace {
    uint32_t slowest_rate = util::kSlowestBodyRate;  // bytes a second
    uint32_t unsized_ms = util::kUnknownLengthBodyMs;
    int64_t unsized_max_bytes = static_cast<int64_t>(util::kDefaultMaxBodyBytes);
};
DownloadPace download_pace();
void set_download_pace(const DownloadPace& pace);

// The stack each pool worker reserves.
constexpr uint32_t kDownloadWorkerStack = 256 * 1024;

// Runs one batch and returns the number of files that arrived whole. Waits,
// processing window messages, until every task has been tried. `threads`
// below 1 counts as 1. Tasks naming one path twice are fetched once.
int run_download_batch(const std::vector<DownloadTask>& tasks, const std::string& title, int threads);
// 1 while a batch runs, else 0.
int download_batch_active();

// The batch's progress records as they stand (a copy); they stay after the
// batch until the next one starts.
std::vector<DownloadProgress> download_progress_records();

// One download into `path`: 0 when the file arrived whole and right and was
// renamed into place, -1 otherwise (nothing is left behind then: the target
// keeps what it held before). With `resume`, the request asks for the bytes
// from `from` on and the first `from` bytes of the existing file are kept.
// A file without a digest to check is kept only when it reads back as what
// its name says (a jar or zip opens as an archive, a .json is one JSON text,
// an .xml one well-formed document), so that a body cut short where nothing
// else shows it (a chunked reply cut inside a chunk looks complete) is not
// kept. A .json is whole only when nothing but blanks follows its document,
// and it is read for that no further than its size or, unsized, a
// description's cap. Out of memory on the way, the file fails (-1) and the
// player is told.
int download_file(const std::string& url, const std::string& path, DownloadProgressRoutine progress, int32_t index,
                  int64_t from, int32_t resume, const DownloadCheck* check = nullptr);

// The progress routine of the batch's downloads: sets the fraction and bytes
// of record `index` (1-based; no such record: nothing).
void record_download_progress(int64_t total, int64_t done, int32_t index, int64_t bytes);

// One tick of the batch monitor (every 200 ms while a batch runs).
void update_download_monitor();
void show_download_percent(double value);
void show_download_speed(double value);

// The request headers every file download sends.
std::string download_request_headers(int64_t from, int32_t resume);

}  // namespace online
