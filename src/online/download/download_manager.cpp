#include "online/download/download_manager.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/lock.h"
#include "core/util/thread_pool.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "core/util/zip_reader.h"
#include "online/download/detail/file_check.h"
#include "online/online_globals.h"
#include "platform/handle.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"

namespace online {

std::atomic<uint32_t> download_timeout_ms{30000};

namespace {

// The running (or last) batch. Written on the window thread, except the two
// counters (interlocked increments by the workers) and the records'
// fraction and bytes (workers, under download_progress_lock).
struct Batch {
    std::atomic<int32_t> download_batch_running{0};
    // Set once the batch's thread has met the program's quit, or a file ran
    // out of memory: every running download gives up at its next wait (the
    // pool's workers never see a stop request of their own).
    std::atomic<bool> stopping{false};
    // A file (or the batch's own setting out) ran out of memory: the batch
    // ends at once, and fails on its thread as if that had run short.
    std::atomic<bool> out_of_memory{false};
    std::vector<DownloadTask> download_tasks;
    std::vector<DownloadProgress> download_progress;
    std::string download_title;
    int32_t download_thread_count = 0;
    volatile long download_done_count = 0;
    volatile long download_ok_count = 0;
    double download_prev_bytes = 0;
    double download_last_speed = 0;
    int32_t download_monitor_ticks = 0;
    // For every task, the task it repeats (its own index when none), and
    // whether it arrived.
    std::vector<size_t> first_of_path;
    std::unique_ptr<std::atomic<long>[]> arrived;
};
Batch batch;

DownloadDisplay display;
DownloadDisplayHooks display_hooks;
UINT_PTR monitor_timer = 0;

// The pace, read by the workers while the window thread may set it.
std::atomic<uint32_t> pace_slowest_rate{DownloadPace{}.slowest_rate};
std::atomic<uint32_t> pace_unsized_ms{DownloadPace{}.unsized_ms};
std::atomic<int64_t> pace_unsized_max{DownloadPace{}.unsized_max_bytes};

constexpr size_t kWriteRun = 128 * 1024;

// A temporary file beside the target, deleted unless it was renamed away.
struct TempFile {
    std::wstring path;
    platform::Handle file;
    bool keep = false;
    ~TempFile() {
        file.reset();
        if (!keep && !path.empty()) DeleteFileW(path.c_str());
    }
};

std::wstring temp_name_for(const std::wstring& target) {
    static volatile long counter = 0;
    wchar_t suffix[48];
    swprintf(suffix, 48, L".%lx-%lx.part", GetCurrentThreadId(),
             static_cast<unsigned long>(InterlockedIncrement(&counter)));
    return target + suffix;
}

bool is_encoded(const std::string& content_encoding) {
    const std::string coding = util::to_lower_ascii(util::trim_text(content_encoding));
    return !coding.empty() && coding != "identity";
}

bool ends_with_lower(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && detail::lower(std::string_view(text).substr(text.size() - tail.size())) == tail;
}

// A jar or zip opens as an archive whose whole directory can be walked:
// a file cut short loses the directory at its end.
bool opens_as_archive(const std::wstring& path) {
    util::ZipReader zip;
    if (!zip.open(platform::from_wide(path))) return false;
    int64_t count = 0;
    if (!zip.entry_count(count) || count < 0) return false;
    int64_t walked = count > 0 ? 1 : 0;
    while (walked < count && zip.next_entry()) ++walked;
    return zip.close() && walked == count;
}

// Rounds half away from zero to one decimal.
double round1(double v) { return v < 0 ? -std::floor(-v * 10 + 0.5) / 10 : std::floor(v * 10 + 0.5) / 10; }

// A number as the runtime writes it: up to one decimal, no trailing ".0".
std::string number_text(double v) {
    char buf[64];
    const double r = round1(v);
    if (r == std::floor(r))
        std::snprintf(buf, sizeof buf, "%.0f", r);
    else
        std::snprintf(buf, sizeof buf, "%.1f", r);
    return buf;
}

void display_changed() {
    if (display_hooks.changed) display_hooks.changed();
}

// A tick that runs out of memory is lost; the next one comes.
void CALLBACK monitor_timer_proc(HWND, UINT, UINT_PTR, DWORD) {
    platform::at_window_door([] { update_download_monitor(); });
}

void set_monitor_period(int ms) {
    display.monitor_period_ms = ms;
    if (display_hooks.set_monitor_period) {
        display_hooks.set_monitor_period(ms);
        return;
    }
    if (monitor_timer) {
        KillTimer(nullptr, monitor_timer);
        monitor_timer = 0;
    }
    if (ms > 0) monitor_timer = SetTimer(nullptr, 0, static_cast<UINT>(ms), monitor_timer_proc);
}

std::string path_key(const std::string& path) {
    std::string key = detail::lower(path);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    return key;
}

// download_file without its door (below): the batch's workers hand out of
// memory on to the batch.
int download_file_unguarded(const std::string& url, const std::string& path, DownloadProgressRoutine progress,
                            int32_t index, int64_t from, int32_t resume, const DownloadCheck* check);

// The batch stops handing out files and, once the running ones have
// given up, fails on its thread.
void batch_ran_short() {
    batch.out_of_memory = true;
    batch.stopping = true;
}

void download_task_job(uint32_t task_number, uint32_t) {
    const size_t j = task_number;
    // A worker that runs out of memory fails its file (its temporary file
    // goes with the unwinding, the target stays as it was) and the batch
    // with it; the file's count must come all the same, or the batch's
    // wait would never end.
    const bool within = platform::runs_within_memory([&] {
        if (j >= 1 && j <= batch.download_tasks.size()) {
            const DownloadTask& task = batch.download_tasks[j - 1];
            DownloadCheck check{task.size, task.sha1, task.max_bytes, task.md5};
            const int result = download_file_unguarded(task.url, task.path, record_download_progress,
                                                       static_cast<int32_t>(j), 0, 0, &check);
            if (result != -1) {
                {
                    // A reply without a length reports no fraction on the way.
                    util::LockGuard hold(*download_progress_lock);
                    batch.download_progress[j - 1].fraction = 1;
                }
                batch.arrived[j - 1] = 1;
                InterlockedIncrement(&batch.download_ok_count);
            }
        }
    });
    if (!within) batch_ran_short();
    InterlockedIncrement(&batch.download_done_count);
}

void dispatch_download_tasks() {
    util::ThreadPool& pool = *download_thread_pool;
    // Only the first batch starts the pool; later ones keep its size.
    pool.start(batch.download_thread_count, false, kDownloadWorkerStack);
    // Out of memory before the first file is handed out: every file fails
    // and the batch ends (the workers need a record for each).
    const bool recorded = platform::runs_within_memory([] {
        util::LockGuard hold(*download_progress_lock);
        batch.download_progress.clear();
        batch.download_progress.reserve(batch.download_tasks.size());
        for (size_t i = 0; i < batch.download_tasks.size(); ++i) {
            DownloadProgress record;
            record.index = static_cast<int32_t>(i + 1);
            record.url = batch.download_tasks[i].url;
            record.path = batch.download_tasks[i].path;
            batch.download_progress.push_back(std::move(record));
        }
    });
    if (!recorded) {
        batch_ran_short();
        batch.download_done_count = static_cast<long>(batch.download_tasks.size());
        return;
    }
    std::unordered_set<std::string> made_folders;
    for (size_t j = 1; j <= batch.download_tasks.size(); ++j) {
        if (batch.first_of_path[j - 1] != j - 1) {
            // Two writers of one file would corrupt it: the repeat waits for
            // the first one's result instead.
            InterlockedIncrement(&batch.download_done_count);
            continue;
        }
        while (pool.busy_count() >= batch.download_thread_count && !util::quit_seen() && !batch.out_of_memory)
            util::wait_pumping_messages(80);
        if (util::quit_seen() || batch.out_of_memory) {
            // The program is closing, or the batch ran out of memory: the
            // files not yet started never are, and the running ones stop at
            // their next wait.
            batch.stopping = true;
            InterlockedIncrement(&batch.download_done_count);
            continue;
        }
        // Thousands of assets share 256 folders: each is made (and its levels
        // tested) once per batch, not once per file.
        const bool made = platform::runs_within_memory([&] {
            std::string folder = util::folder_of_path(batch.download_tasks[j - 1].path);
            if (made_folders.insert(path_key(folder)).second) util::ensure_folder_exists(folder);
        });
        if (!made) {
            batch_ran_short();
            InterlockedIncrement(&batch.download_done_count);
            continue;
        }
        if (!pool.post(download_task_job, static_cast<uint32_t>(j))) {
            InterlockedIncrement(&batch.download_done_count);  // no pool: the file fails, the batch still ends
            continue;
        }
        util::wait_pumping_messages(10);
    }
}

}  // namespace

const DownloadDisplay& download_display() { return display; }

void set_download_display_hooks(const DownloadDisplayHooks& hooks) { display_hooks = hooks; }

DownloadPace download_pace() {
    DownloadPace pace;
    pace.slowest_rate = pace_slowest_rate.load();
    pace.unsized_ms = pace_unsized_ms.load();
    pace.unsized_max_bytes = pace_unsized_max.load();
    return pace;
}

void set_download_pace(const DownloadPace& pace) {
    pace_slowest_rate = pace.slowest_rate == 0 ? 1 : pace.slowest_rate;
    pace_unsized_ms = pace.unsized_ms;
    pace_unsized_max = pace.unsized_max_bytes < 0 ? 0 : pace.unsized_max_bytes;
}

std::vector<DownloadProgress> download_progress_records() {
    if (!download_progress_lock) return batch.download_progress;
    util::LockGuard hold(*download_progress_lock);
    return batch.download_progress;
}

std::string download_request_headers(int64_t from, int32_t resume) {
    std::string headers =
        "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: "
        "TavroLauncher/1.0(compatible;TavroLauncher " +
        program::version_text + ")";
    if (resume) headers += "\r\nRange:bytes=" + std::to_string(from) + "-";
    return headers;
}

namespace {

int download_file_unguarded(const std::string& url, const std::string& path, DownloadProgressRoutine progress,
                            int32_t index, int64_t from, int32_t resume, const DownloadCheck* check) {
    if (from < 0) from = 0;
    if (!resume) from = 0;
    const bool ranged = resume && from > 0;
    const uint32_t timeout = download_timeout_ms.load();
    const DownloadPace pace = download_pace();

    // The request goes the hardened way every request of the program goes
    // (redirects bounded and never down to http, a reply that is really
    // HTTP with a sound length, deadlines); the body comes here piece by
    // piece.
    util::WinInetStreamOptions options;
    options.headers = download_request_headers(from, resume);
    options.agent = "Agent" + std::to_string(GetTickCount());
    options.system_proxy = true;
    // The request offers gzip and deflate; without decoding the compressed
    // bytes would land on disk.
    options.decode = true;
    options.read_timeout_ms = timeout;
    options.head_deadline_ms = timeout > 0x7fffffff ? 0xffffffffu : timeout * 2;
    options.stop = &batch.stopping;
    util::WinInetStream stream;
    if (!stream.open(url, options)) return -1;
    const util::WinInetStreamHead& head = stream.head();
    // An error page is not the file; a range asked for must come as that range.
    if (head.status != (ranged ? 206 : 200)) return -1;
    if (ranged && head.range_first != from) return -1;
    const bool encoded = is_encoded(head.content_encoding);
    const int64_t declared = head.length;
    const bool sized = check && check->size >= 0;
    // A declared length that is not the file's is not the file: nothing is read.
    if (sized && !encoded && declared >= 0 && declared != check->size - from) return -1;
    if (sized && check->size < from) return -1;
    // What the body may hold, and so how long it may take. The server's
    // length may narrow the bounds of a file nobody else sizes, never widen
    // them: a body declaring 2 GiB or dripping a declared 400 MB would
    // otherwise hold a worker for a day and fill the disk.
    if (sized) {
        const int64_t expected = check->size - from;
        stream.limit_body(util::body_deadline_ms(expected, timeout, pace.slowest_rate), expected);
    } else {
        // A file of a kind with a cap of its own (a description) is held to
        // it; the cap never raises the pace's bound.
        const int64_t most = check && check->max_bytes >= 0 ? std::min(check->max_bytes, pace.unsized_max_bytes)
                                                            : pace.unsized_max_bytes;
        if (!encoded && declared >= 0) {
            stream.limit_body(std::min(util::body_deadline_ms(declared, timeout, pace.slowest_rate), pace.unsized_ms),
                              std::min(declared, most));
        } else {
            stream.limit_body(pace.unsized_ms, most);
        }
    }
    const int64_t total = declared > 0 ? declared : 0;

    const std::wstring target = platform::to_wide(path);
    TempFile temp;
    temp.path = temp_name_for(target);
    int64_t done = 0;
    if (ranged) {
        if (detail::file_size(path) < from || !CopyFileW(target.c_str(), temp.path.c_str(), FALSE)) return -1;
    }
    temp.file.reset(CreateFileW(temp.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                ranged ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!temp.file) return -1;
    if (ranged) {
        LARGE_INTEGER at;
        at.QuadPart = from;
        if (!SetFilePointerEx(temp.file.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(temp.file.get())) return -1;
        done = from;
    }

    // Only a file with a digest to check is hashed, as it arrives (a
    // resumed one is hashed whole at the end): a file is never read back
    // whole for it.
    const bool want_sha1 = check && !check->sha1.empty();
    const bool want_md5 = check && !check->md5.empty();
    std::optional<detail::Sha1> sha;
    std::optional<detail::Hash> md5;
    if (!ranged && want_sha1) sha.emplace();
    if (!ranged && want_md5) md5.emplace(detail::Hash::Kind::md5);
    // Pieces reach the file (and the hash) in runs of up to kWriteRun bytes:
    // one system call per small piece was a tenth of a large file's time
    // under Wine. The temporary file is nobody's until it is renamed.
    std::string run;
    run.reserve(kWriteRun);
    const auto flush = [&]() {
        if (run.empty()) return true;
        DWORD written = 0;
        if (!WriteFile(temp.file.get(), run.data(), static_cast<DWORD>(run.size()), &written, nullptr) ||
            written != run.size())
            return false;
        if (sha) sha->add(run.data(), run.size());
        if (md5) md5->add(run.data(), run.size());
        run.clear();
        return true;
    };
    std::string piece;
    for (;;) {
        // Fails on a deadline passed, a body past its size or short of its
        // declared length, a broken connection.
        const int64_t got = stream.read(piece);
        if (got < 0) return -1;
        if (got == 0) break;
        if (run.size() + piece.size() > kWriteRun && !flush()) return -1;
        run += piece;
        done += got;
        if (progress) progress(total, done, index, done - from);
    }
    if (!flush()) return -1;
    temp.file.reset();

    if (check) {
        if (check->size >= 0 && done != check->size) return -1;
        if (want_sha1) {
            const std::string got = sha ? sha->hex() : detail::file_sha1(platform::from_wide(temp.path));
            if (got != detail::lower(check->sha1)) return -1;
        }
        // The digest as the text promises it, letter case included.
        if (want_md5) {
            const std::string got =
                md5 ? md5->hex() : detail::file_digest(platform::from_wide(temp.path), detail::Hash::Kind::md5);
            if (got.empty() || got != check->md5) return -1;
        }
    }
    // Without a SHA-1 a body cut inside a chunk would pass (Wine's WinInet
    // reports it whole). A file whose form shows its end is kept only when
    // it reads back as what its name says: an archive's directory comes
    // last, a JSON text or an XML document must close what it opened.
    if (!check || (check->sha1.empty() && check->md5.empty())) {
        if ((ends_with_lower(path, ".jar") || ends_with_lower(path, ".zip")) && !opens_as_archive(temp.path))
            return -1;
        // A JSON file kept without a SHA-1 is a description: unless the
        // description that lists it gave its size, it is read no further
        // than a description's cap (or the file's own, if lower).
        const int64_t json_cap = sized                                    ? check->size
                                 : check && check->max_bytes >= 0 ? std::min(check->max_bytes, kMostVersionDescriptionBytes)
                                                                  : kMostVersionDescriptionBytes;
        if (ends_with_lower(path, ".json") &&
            !detail::file_reads_as_json(platform::from_wide(temp.path), static_cast<uint64_t>(json_cap)))
            return -1;
        if (ends_with_lower(path, ".xml") && !detail::file_reads_as_xml(platform::from_wide(temp.path))) return -1;
    }
    if (!MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return -1;
    temp.keep = true;
    return 0;
}

}  // namespace

int download_file(const std::string& url, const std::string& path, DownloadProgressRoutine progress, int32_t index,
                  int64_t from, int32_t resume, const DownloadCheck* check) {
    // Out of memory on the way (here or on the request's helper thread),
    // the file fails like any other, and the player is told: the temporary
    // file goes with the unwinding, the target stays as it was.
    int result = -1;
    if (!platform::runs_within_memory(
            [&] { result = download_file_unguarded(url, path, progress, index, from, resume, check); })) {
        platform::report_out_of_memory();
        return -1;
    }
    return result;
}

void record_download_progress(int64_t total, int64_t done, int32_t index, int64_t bytes) {
    // From bytes, not rounded KiB: a file of a few bytes would divide by 0.
    double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    if (fraction > 1) fraction = 1;
    if (fraction < 0) fraction = 0;
    if (!download_progress_lock) return;
    util::LockGuard hold(*download_progress_lock);
    if (index < 1 || static_cast<size_t>(index) > batch.download_progress.size()) return;
    DownloadProgress& record = batch.download_progress[static_cast<size_t>(index) - 1];
    record.fraction = fraction;
    record.bytes = static_cast<double>(bytes);
}

int run_download_batch(const std::vector<DownloadTask>& tasks, const std::string& title, int threads) {
    batch.download_batch_running = 1;
    batch.stopping = util::quit_seen();
    batch.out_of_memory = false;
    // Out of memory before anything is handed out (this runs on the window
    // thread), the batch fails whole and no batch is left running.
    DownloadDisplay fresh;
    try {
        batch.download_tasks = tasks;
        batch.first_of_path.assign(tasks.size(), 0);
        batch.arrived.reset(new std::atomic<long>[tasks.size() + 1]());
        std::unordered_map<std::string, size_t> seen;
        for (size_t i = 0; i < tasks.size(); ++i) {
            batch.first_of_path[i] = seen.emplace(path_key(tasks[i].path), i).first->second;
        }
        batch.download_title = title;
        fresh.title_label.append(title).append("(-)");
        fresh.speed_label = "- kb/s";
        fresh.percent_label.assign(1, '-');
    } catch (...) {
        batch.download_tasks.clear();
        batch.first_of_path.clear();
        batch.download_batch_running = 0;
        throw;
    }

    batch.download_thread_count = threads < 1 ? 1 : threads;
    batch.download_done_count = 0;
    batch.download_ok_count = 0;
    batch.download_prev_bytes = 0;
    batch.download_last_speed = 0;
    batch.download_monitor_ticks = 0;

    fresh.progress_value = 0;
    fresh.bottom_tab = 2;
    display = std::move(fresh);
    set_monitor_period(200);
    display_changed();

    if (download_thread_pool && download_progress_lock)
        dispatch_download_tasks();
    else
        batch.download_done_count = static_cast<long>(batch.download_tasks.size());  // no pool: nothing can arrive
    while (batch.download_done_count < static_cast<long>(batch.download_tasks.size())) {
        // A close meets this wait: the running downloads give up now
        // instead of at their deadlines (minutes for a large file from a
        // slow server), so the program ends within moments of the close.
        if (util::quit_seen()) batch.stopping = true;
        util::wait_pumping_messages(100);
    }

    for (size_t i = 0; i < batch.first_of_path.size(); ++i) {
        if (batch.first_of_path[i] != i && batch.arrived[batch.first_of_path[i]]) {
            InterlockedIncrement(&batch.download_ok_count);
        }
    }
    set_monitor_period(0);
    display.bottom_tab = 1;
    display_changed();
    batch.download_batch_running = 0;
    // Every file has ended and nothing is left running: the batch's caller
    // fails where it stands, as for out of memory on its own thread.
    if (batch.out_of_memory) throw std::bad_alloc();
    return static_cast<int>(batch.download_ok_count);
}

int download_batch_active() { return batch.download_batch_running.load() ? 1 : 0; }

void update_download_monitor() {
    if (!download_progress_lock) return;
    const size_t n = batch.download_tasks.size();
    display.title_label =
        batch.download_title + "(" + std::to_string(batch.download_done_count) + "/" + std::to_string(n) + ")";
    double fractions = 0;
    double total_bytes = 0;
    {
        util::LockGuard hold(*download_progress_lock);
        for (const DownloadProgress& r : batch.download_progress) {
            fractions += r.fraction;
            total_bytes += r.bytes;
        }
    }
    const double mean =
        batch.download_progress.empty() ? 0.0 : fractions / static_cast<double>(batch.download_progress.size());
    const double target = std::trunc(mean * 1000);
    if (display_hooks.glide_percent)
        display_hooks.glide_percent(display.progress_value, target);
    else
        show_download_percent(target);

    if (++batch.download_monitor_ticks >= 5) {
        batch.download_monitor_ticks = 0;
        const double speed = round1((total_bytes - batch.download_prev_bytes) / 1024);
        if (display_hooks.glide_speed)
            display_hooks.glide_speed(std::trunc(batch.download_last_speed), std::trunc(speed));
        else
            show_download_speed(std::trunc(speed));
        batch.download_last_speed = speed;
        batch.download_prev_bytes = total_bytes;
    }
    display_changed();
}

void show_download_percent(double value) {
    display.progress_value = static_cast<int>(std::trunc(value));
    const double p = round1(value / 10);
    // The tag is only ever written here, from number_text: it reads back
    // as the number it holds.
    if (p - std::atof(display.percent_tag.c_str()) > 0.0000001) {
        display.percent_label = number_text(p) + "%";
        display.percent_tag = number_text(p);
    }
}

void show_download_speed(double value) { display.speed_label = number_text(value) + " kb/s"; }

}  // namespace online
