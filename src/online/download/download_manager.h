// The download manager: a batch of files fetched on the program's thread
// pool while the window thread waits, processing its messages.
//
// Every file goes to a temporary file beside its target and is renamed into
// place only when it is whole and right (status, size, SHA-1); anything else
// is deleted and counted as failed, so a file that exists under its own name
// is never a half file or an error page.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
};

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
};

// The progress routine download_file calls after every block: the reply's
// declared length (0 when unknown), bytes done counted from 0 (the start
// offset included), the task index and the bytes of this download.
using DownloadProgressRoutine = void (*)(int64_t total, int64_t done, int32_t index, int64_t bytes);

// Batch state. Written on the window thread, except the two counters
// (interlocked increments by the workers).
extern std::atomic<int32_t> download_batch_running;
extern std::vector<DownloadTask> download_tasks;
extern std::vector<DownloadProgress> download_progress;
extern std::string download_title;
extern int32_t download_thread_count;
extern volatile long download_done_count;
extern volatile long download_ok_count;
extern double download_prev_bytes;
extern double download_last_speed;
extern int32_t download_monitor_ticks;

// What the bottom bar shows for a batch. The manager writes these texts and
// numbers on the window thread; the window draws them (see the hooks).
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
extern DownloadDisplay download_display;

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
extern DownloadDisplayHooks download_display_hooks;

// Receive, send and connect time-out of every download, in milliseconds. A
// stalled server fails its file instead of holding the batch.
extern std::atomic<uint32_t> download_timeout_ms;

// The stack each pool worker reserves.
constexpr uint32_t kDownloadWorkerStack = 256 * 1024;

// Runs one batch and returns the number of files that arrived whole. Waits,
// processing window messages, until every task has been tried. `threads`
// below 1 counts as 1. Tasks naming one path twice are fetched once.
int run_download_batch(const std::vector<DownloadTask>& tasks, const std::string& title, int threads);
// 1 while a batch runs, else 0.
int download_batch_active();

void dispatch_download_tasks();
void download_task_job(uint32_t task_number, uint32_t unused);

// One download into `path`: 0 when the file arrived whole and right and was
// renamed into place, -1 otherwise (nothing is left behind then: the target
// keeps what it held before). With `resume`, the request asks for the bytes
// from `from` on and the first `from` bytes of the existing file are kept.
int download_file(const std::string& url, const std::string& path, DownloadProgressRoutine progress, int32_t index,
                  int64_t from, int32_t resume, const DownloadCheck* check = nullptr);

void record_download_progress(int64_t total, int64_t done, int32_t index, int64_t bytes);

// One tick of the batch monitor (every 200 ms while a batch runs).
void update_download_monitor();
void show_download_percent(double value);
void show_download_speed(double value);

// The request headers every file download sends.
std::string download_request_headers(int64_t from, int32_t resume);

}  // namespace online
