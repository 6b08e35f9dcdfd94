#include "online/download/download_manager.h"

#include <windows.h>
#include <wininet.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/util/files.h"
#include "core/util/lock.h"
#include "core/util/thread_pool.h"
#include "core/util/threads.h"
#include "online/download/detail/file_check.h"
#include "online/online_globals.h"
#include "platform/text.h"
#include "program/state.h"

namespace online {

std::atomic<int32_t> download_batch_running{0};
std::vector<DownloadTask> download_tasks;
std::vector<DownloadProgress> download_progress;
std::string download_title;
int32_t download_thread_count = 0;
volatile long download_done_count = 0;
volatile long download_ok_count = 0;
double download_prev_bytes = 0;
double download_last_speed = 0;
int32_t download_monitor_ticks = 0;
DownloadDisplay download_display;
DownloadDisplayHooks download_display_hooks;
std::atomic<uint32_t> download_timeout_ms{30000};

namespace {

// What the workers of the running batch share: for every task, the task it
// repeats (its own index when none) and whether it arrived.
std::vector<size_t> first_of_path;
std::unique_ptr<std::atomic<long>[]> task_arrived;
UINT_PTR monitor_timer = 0;

constexpr DWORD kReadBlock = 10240;
constexpr size_t kWriteRun = 128 * 1024;
// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE
constexpr DWORD kOpenUrlFlags = 0x84000100;

struct InetHandle {
    HINTERNET h = nullptr;
    explicit InetHandle(HINTERNET x) : h(x) {}
    ~InetHandle() {
        if (h) InternetCloseHandle(h);
    }
    InetHandle(const InetHandle&) = delete;
    InetHandle& operator=(const InetHandle&) = delete;
};

// A temporary file beside the target, deleted unless it was renamed away.
struct TempFile {
    std::wstring path;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool keep = false;
    ~TempFile() {
        close();
        if (!keep && !path.empty()) DeleteFileW(path.c_str());
    }
    void close() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
};

std::wstring temp_name_for(const std::wstring& target) {
    static volatile long counter = 0;
    wchar_t suffix[48];
    swprintf(suffix, 48, L".%lx-%lx.part", GetCurrentThreadId(),
             static_cast<unsigned long>(InterlockedIncrement(&counter)));
    return target + suffix;
}

bool query_number(HINTERNET h, DWORD what, DWORD& value) {
    DWORD size = sizeof value;
    return HttpQueryInfoW(h, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

// The declared body length; -1 when the reply gives none.
int64_t declared_length(HINTERNET h) {
    wchar_t buf[32];
    DWORD size = sizeof buf;
    if (!HttpQueryInfoW(h, HTTP_QUERY_CONTENT_LENGTH, buf, &size, nullptr)) return -1;
    wchar_t* end = nullptr;
    const long long n = wcstoll(buf, &end, 10);
    return end != buf && n >= 0 ? n : -1;
}

bool has_content_encoding(HINTERNET h) {
    wchar_t buf[64];
    DWORD size = sizeof buf;
    return HttpQueryInfoW(h, HTTP_QUERY_CONTENT_ENCODING, buf, &size, nullptr) != FALSE && size > 0;
}

void set_timeouts(HINTERNET h, DWORD ms) {
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionW(h, option, &ms, sizeof ms);
    }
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
    if (download_display_hooks.changed) download_display_hooks.changed();
}

void CALLBACK monitor_timer_proc(HWND, UINT, UINT_PTR, DWORD) { update_download_monitor(); }

void set_monitor_period(int ms) {
    download_display.monitor_period_ms = ms;
    if (download_display_hooks.set_monitor_period) {
        download_display_hooks.set_monitor_period(ms);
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

// WinInet's connection state, which picks the proxy mode of each download.
// Asking costs Wine about 135 ms and is serialised there, which would
// cap a batch at a few files a second: the answer is kept for 5 s.
DWORD connection_state() {
    static std::atomic<DWORD> cached{0};
    static std::atomic<ULONGLONG> asked_at{0};
    static std::atomic<bool> asking{false};
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG at = asked_at.load();
    if (at != 0 && now - at < 5000) return cached.load();
    bool idle = false;
    if (!asking.compare_exchange_strong(idle, true)) {
        // Another download is asking; before the first answer, ask too.
        if (at != 0) return cached.load();
        DWORD state = 0;
        InternetGetConnectedState(&state, 0);
        return state;
    }
    DWORD state = 0;
    InternetGetConnectedState(&state, 0);
    cached = state;
    asked_at = GetTickCount64();
    asking = false;
    return state;
}

}  // namespace

std::string download_request_headers(int64_t from, int32_t resume) {
    std::string headers =
        "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: "
        "TavroLauncher/1.0(compatible;TavroLauncher " +
        program::version_text + ")";
    if (resume) headers += "\r\nRange:bytes=" + std::to_string(from) + "-";
    return headers;
}

int download_file(const std::string& url, const std::string& path, DownloadProgressRoutine progress, int32_t index,
                  int64_t from, int32_t resume, const DownloadCheck* check) {
    if (from < 0) from = 0;
    if (!resume) from = 0;
    const DWORD state = connection_state();
    const std::wstring agent = L"Agent" + std::to_wstring(GetTickCount());
    const DWORD access = (state & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                             : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    InetHandle inet(InternetOpenW(agent.c_str(), access, nullptr, nullptr, 0));
    if (!inet.h) return -1;
    set_timeouts(inet.h, download_timeout_ms.load());
    // The request offers gzip and deflate; without this WinInet would hand
    // over the compressed bytes and they would land on disk.
    BOOL decode = TRUE;
    InternetSetOptionW(inet.h, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);

    // The address is opened step by step (not with InternetOpenUrl): only a
    // request handle of its own takes the time-outs in every WinInet, and a
    // stalled server must fail its file.
    const std::wstring wide_url = platform::to_wide(url);
    std::wstring url_host(wide_url.size() + 1, L'\0'), url_path(wide_url.size() + 1, L'\0'),
        url_extra(wide_url.size() + 1, L'\0');
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = url_host.data();
    parts.dwHostNameLength = static_cast<DWORD>(url_host.size());
    parts.lpszUrlPath = url_path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(url_path.size());
    parts.lpszExtraInfo = url_extra.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(url_extra.size());
    if (!InternetCrackUrlW(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) return -1;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return -1;
    url_host.resize(parts.dwHostNameLength);
    const std::wstring target_path =
        std::wstring(url_path.c_str(), parts.dwUrlPathLength) + std::wstring(url_extra.c_str(), parts.dwExtraInfoLength);
    InetHandle connection(InternetConnectW(inet.h, url_host.c_str(), parts.nPort, nullptr, nullptr,
                                           INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.h) return -1;
    // No cookies: a game file needs none, and looking them up reads the
    // system's URL cache once per path segment under its process-wide lock,
    // which on Wine made parallel downloads queue behind each other (about
    // 10 ms a file whatever the number of threads).
    const DWORD flags = kOpenUrlFlags | INTERNET_FLAG_NO_COOKIES |
                        (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    InetHandle request(HttpOpenRequestW(connection.h, L"GET", target_path.empty() ? L"/" : target_path.c_str(),
                                        L"HTTP/1.1", nullptr, nullptr, flags, 0));
    if (!request.h) return -1;
    set_timeouts(request.h, download_timeout_ms.load());
    InternetSetOptionW(request.h, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
    const std::wstring headers = platform::to_wide(download_request_headers(from, resume));
    if (!HttpSendRequestW(request.h, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0)) return -1;
    DWORD status = 0;
    query_number(request.h, HTTP_QUERY_STATUS_CODE, status);
    // An error page is not the file; a range asked for must come as a range.
    if (status != (resume && from > 0 ? 206u : 200u)) return -1;
    const int64_t declared = declared_length(request.h);
    const bool encoded = has_content_encoding(request.h);
    const int64_t total = declared > 0 ? declared : 0;

    const std::wstring target = platform::to_wide(path);
    TempFile temp;
    temp.path = temp_name_for(target);
    int64_t done = 0;
    if (resume && from > 0) {
        if (detail::file_size(path) < from || !CopyFileW(target.c_str(), temp.path.c_str(), FALSE)) return -1;
    }
    temp.file = CreateFileW(temp.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            resume && from > 0 ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp.file == INVALID_HANDLE_VALUE) return -1;
    if (resume && from > 0) {
        LARGE_INTEGER at;
        at.QuadPart = from;
        if (!SetFilePointerEx(temp.file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(temp.file)) return -1;
        done = from;
    }

    detail::Sha1 sha;
    const bool hash_stream = !(resume && from > 0);
    std::string block(kReadBlock, '\0');
    // Blocks reach the file (and the hash) in runs of up to kWriteRun bytes:
    // one system call per 10 KiB block was a tenth of a large file's time
    // under Wine. The temporary file is nobody's until it is renamed.
    std::string run;
    run.reserve(kWriteRun);
    const auto flush = [&]() {
        if (run.empty()) return true;
        DWORD written = 0;
        if (!WriteFile(temp.file, run.data(), static_cast<DWORD>(run.size()), &written, nullptr) ||
            written != run.size())
            return false;
        if (hash_stream) sha.add(run.data(), run.size());
        run.clear();
        return true;
    };
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request.h, block.data(), kReadBlock, &got)) return -1;
        if (got == 0) break;
        run.append(block.data(), got);
        if (run.size() + kReadBlock > kWriteRun && !flush()) return -1;
        done += got;
        if (progress) progress(total, done, index, done - from);
    }
    if (!flush()) return -1;
    temp.close();

    // A connection closed early reads like an end of the body: only the
    // declared length (of an unencoded body) tells them apart.
    if (declared >= 0 && !encoded && done - from != declared) return -1;
    if (check) {
        if (check->size >= 0 && done != check->size) return -1;
        if (!check->sha1.empty()) {
            const std::string got = hash_stream ? sha.hex() : detail::file_sha1(platform::from_wide(temp.path));
            if (got != detail::lower(check->sha1)) return -1;
        }
    }
    if (!MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return -1;
    temp.keep = true;
    return 0;
}

void record_download_progress(int64_t total, int64_t done, int32_t index, int64_t bytes) {
    // From bytes, not rounded KiB: a file of a few bytes would divide by 0.
    double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    if (fraction > 1) fraction = 1;
    if (fraction < 0) fraction = 0;
    if (!download_progress_lock) return;
    util::LockGuard hold(*download_progress_lock);
    if (index < 1 || static_cast<size_t>(index) > download_progress.size()) return;
    DownloadProgress& record = download_progress[static_cast<size_t>(index) - 1];
    record.fraction = fraction;
    record.bytes = static_cast<double>(bytes);
}

void download_task_job(uint32_t task_number, uint32_t) {
    const size_t j = task_number;
    if (j >= 1 && j <= download_tasks.size()) {
        const DownloadTask& task = download_tasks[j - 1];
        DownloadCheck check{task.size, task.sha1};
        const int result = download_file(task.url, task.path, record_download_progress, static_cast<int32_t>(j), 0, 0,
                                         &check);
        if (result != -1) {
            {
                // A reply without a length reports no fraction on the way.
                util::LockGuard hold(*download_progress_lock);
                download_progress[j - 1].fraction = 1;
            }
            task_arrived[j - 1] = 1;
            InterlockedIncrement(&download_ok_count);
        }
    }
    InterlockedIncrement(&download_done_count);
}

void dispatch_download_tasks() {
    util::ThreadPool& pool = *download_thread_pool;
    // Only the first batch starts the pool; later ones keep its size.
    pool.start(download_thread_count, false, kDownloadWorkerStack);
    {
        util::LockGuard hold(*download_progress_lock);
        download_progress.clear();
        download_progress.reserve(download_tasks.size());
        for (size_t i = 0; i < download_tasks.size(); ++i) {
            DownloadProgress record;
            record.index = static_cast<int32_t>(i + 1);
            record.url = download_tasks[i].url;
            record.path = download_tasks[i].path;
            download_progress.push_back(std::move(record));
        }
    }
    std::unordered_set<std::string> made_folders;
    for (size_t j = 1; j <= download_tasks.size(); ++j) {
        if (first_of_path[j - 1] != j - 1) {
            // Two writers of one file would corrupt it: the repeat waits for
            // the first one's result instead.
            InterlockedIncrement(&download_done_count);
            continue;
        }
        while (pool.busy_count() >= download_thread_count && !util::quit_seen()) util::wait_pumping_messages(80);
        if (util::quit_seen()) {
            // The program is closing: the files not yet started never are;
            // the batch ends once the running ones have.
            InterlockedIncrement(&download_done_count);
            continue;
        }
        // Thousands of assets share 256 folders: each is made (and its levels
        // tested) once per batch, not once per file.
        std::string folder = util::folder_of_path(download_tasks[j - 1].path);
        if (made_folders.insert(path_key(folder)).second) util::ensure_folder_exists(folder);
        if (!pool.post(download_task_job, static_cast<uint32_t>(j))) {
            InterlockedIncrement(&download_done_count);  // no pool: the file fails, the batch still ends
            continue;
        }
        util::wait_pumping_messages(10);
    }
}

int run_download_batch(const std::vector<DownloadTask>& tasks, const std::string& title, int threads) {
    download_batch_running = 1;
    download_tasks = tasks;
    first_of_path.assign(tasks.size(), 0);
    task_arrived.reset(new std::atomic<long>[tasks.size() + 1]());
    std::unordered_map<std::string, size_t> seen;
    for (size_t i = 0; i < tasks.size(); ++i) first_of_path[i] = seen.emplace(path_key(tasks[i].path), i).first->second;

    download_title = title;
    download_thread_count = threads < 1 ? 1 : threads;
    download_done_count = 0;
    download_ok_count = 0;
    download_prev_bytes = 0;
    download_last_speed = 0;
    download_monitor_ticks = 0;

    DownloadDisplay fresh;
    fresh.progress_value = 0;
    fresh.title_label.append(title).append("(-)");
    fresh.speed_label = "- kb/s";
    fresh.percent_label.assign(1, '-');
    fresh.bottom_tab = 2;
    download_display = std::move(fresh);
    set_monitor_period(200);
    display_changed();

    if (download_thread_pool && download_progress_lock)
        dispatch_download_tasks();
    else
        download_done_count = static_cast<long>(download_tasks.size());  // no pool: nothing can arrive
    while (download_done_count < static_cast<long>(download_tasks.size())) util::wait_pumping_messages(100);

    for (size_t i = 0; i < first_of_path.size(); ++i) {
        if (first_of_path[i] != i && task_arrived[first_of_path[i]]) InterlockedIncrement(&download_ok_count);
    }
    set_monitor_period(0);
    download_display.bottom_tab = 1;
    display_changed();
    download_batch_running = 0;
    return static_cast<int>(download_ok_count);
}

int download_batch_active() { return download_batch_running.load() ? 1 : 0; }

void update_download_monitor() {
    if (!download_progress_lock) return;
    const size_t n = download_tasks.size();
    download_display.title_label =
        download_title + "(" + std::to_string(download_done_count) + "/" + std::to_string(n) + ")";
    double fractions = 0;
    double total_bytes = 0;
    {
        util::LockGuard hold(*download_progress_lock);
        for (const DownloadProgress& r : download_progress) {
            fractions += r.fraction;
            total_bytes += r.bytes;
        }
    }
    const double mean = download_progress.empty() ? 0.0 : fractions / static_cast<double>(download_progress.size());
    const double target = std::trunc(mean * 1000);
    if (download_display_hooks.glide_percent)
        download_display_hooks.glide_percent(download_display.progress_value, target);
    else
        show_download_percent(target);

    if (++download_monitor_ticks >= 5) {
        download_monitor_ticks = 0;
        const double speed = round1((total_bytes - download_prev_bytes) / 1024);
        if (download_display_hooks.glide_speed)
            download_display_hooks.glide_speed(std::trunc(download_last_speed), std::trunc(speed));
        else
            show_download_speed(std::trunc(speed));
        download_last_speed = speed;
        download_prev_bytes = total_bytes;
    }
    display_changed();
}

void show_download_percent(double value) {
    download_display.progress_value = static_cast<int>(std::trunc(value));
    const double p = round1(value / 10);
    if (p - std::atof(download_display.percent_tag.c_str()) > 0.0000001) {
        download_display.percent_label = number_text(p) + "%";
        download_display.percent_tag = number_text(p);
    }
}

void show_download_speed(double value) { download_display.speed_label = number_text(value) + " kb/s"; }

}  // namespace online
