#include "core/util/rotating_log.h"

#include <windows.h>

#include "platform/text.h"

namespace util {

const char* const LOG_LEVEL_NAMES[7] = {"所有(ALL)",   "跟踪(TRACE)", "调试(DEBUG)", "信息(INFO)",
                                        "警告(WARN)", "错误(ERROR)", "严重(FATAL)"};

namespace {

// 100 ns units between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;
// The system's path limit, its terminating zero included.
constexpr size_t kMaxPathBytes = 260;

// Every writer of a log file, in any process, holds this byte range
// exclusively around its append. Appending alone is not enough: Wine finds
// the end and writes there in two steps, so records of two processes
// overwrite or split each other. The range lies far past any data, so
// readers of the file are never locked out.
constexpr DWORD kAppendLockHigh = 0x40000000;  // offset 2^62
class AppendLock {
public:
    explicit AppendLock(HANDLE file) : file_(file) {
        OVERLAPPED at{};
        at.OffsetHigh = kAppendLockHigh;
        held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    }
    ~AppendLock() {
        if (!held_) return;
        OVERLAPPED at{};
        at.OffsetHigh = kAppendLockHigh;
        UnlockFileEx(file_, 0, 1, 0, &at);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    bool held() const { return held_; }

private:
    HANDLE file_;
    bool held_ = false;
};

void append_padded(std::string& out, int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
    out += digits;
}

// The six calendar fields, year in 4 digits and the others in 2, with
// `separators` (five, or none) between them.
std::string calendar_text(const LocalTime& t, std::string_view separators) {
    std::string s;
    const int fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && !separators.empty()) s.push_back(separators[i - 1]);
        append_padded(s, fields[i], i == 0 ? 4 : 2);
    }
    return s;
}

}  // namespace

int log_level_index(LogLevel level) {
    if (level < 1 || level > 63) return -1;
    int index = 0;
    while (level) {
        level >>= 1;
        ++index;
    }
    return index;
}

int64_t LogClock::now() const { return (system_time() - kUnixEpochIn100ns) / 10000000; }

int64_t LogClock::system_time() const {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

LocalTime LogClock::local_time(int64_t seconds) const {
    uint64_t units = static_cast<uint64_t>(seconds * 10000000 + kUnixEpochIn100ns);
    FILETIME ft{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

RotatingLog::RotatingLog(std::shared_ptr<const LogClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<LogClock>()) {
    last_rotation_ = previous_check_ = clock_->now();
    created_ = clock_->system_time();
}

RotatingLog::~RotatingLog() { close(); }

std::string RotatingLog::path_for(int64_t seconds) const {
    // Plain concatenation: a '%' in a name is an ordinary character.
    return folder_ + "\\" + name_ + "." + calendar_text(clock_->local_time(seconds), {}) + "." + extension_;
}

bool RotatingLog::open_file(const std::string& path, void*& handle, int64_t& size) const {
    if (path.size() >= kMaxPathBytes) return false;
    // Append-only access: every WriteFile lands at the end, whoever else
    // has the file open. Readers may look at (and delete) it meanwhile.
    // Reading access only for the append lock (LockFileEx wants it).
    HANDLE h = CreateFileW(platform::to_wide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length{};
    GetFileSizeEx(h, &length);
    handle = h;
    size = length.QuadPart;
    return true;
}

bool RotatingLog::open(std::string_view folder, std::string_view name, std::string_view extension, int64_t interval,
                       int64_t size_limit) {
    LockGuard guard(lock_);
    if (opened_) return true;
    if (file_) {
        CloseHandle(file_);
        file_ = nullptr;
    }
    if (interval > 0) {
        interval_ = interval;
    } else if (interval_ == 0) {
        interval_ = kDefaultInterval;
    }
    if (size_limit > 0) {
        size_limit_ = size_limit;
    } else if (size_limit_ == 0) {
        size_limit_ = kDefaultSizeLimit;
    }
    int64_t now = clock_->now();
    last_rotation_ = now;
    folder_.assign(folder);
    name_.assign(name);
    extension_.assign(extension);
    pattern_made_ = true;
    current_path_ = path_for(now);
    void* handle = nullptr;
    int64_t size = 0;
    if (!open_file(current_path_, handle, size)) return false;
    file_ = handle;
    size_ = size;
    opened_ = true;
    return true;
}

void RotatingLog::set_delete_previous(bool flag) {
    LockGuard guard(lock_);
    delete_previous_ = flag;
}

void RotatingLog::close() {
    LockGuard guard(lock_);
    if (file_) {
        CloseHandle(file_);
        file_ = nullptr;
        opened_ = false;
    }
}

void RotatingLog::rotate(int64_t now) {
    LockGuard guard(lock_);
    rotate_locked(now);
}

void RotatingLog::rotate_locked(int64_t now) {
    if (!pattern_made_ || !file_) return;
    bool full = size_ >= size_limit_;
    if (now / interval_ == last_rotation_ / interval_ && !full) return;
    // The claim: of writers that saw the same period change, the first to
    // exchange the check time rotates. The lock already orders them; the
    // times are kept so that rotate() called directly follows the same rule.
    last_rotation_ = now;
    int64_t previous = previous_check_;
    previous_check_ = now;
    if (previous / interval_ == now / interval_ && !full) return;

    std::string path = path_for(now);
    // Within the same second the name repeats: go on in the same file
    // rather than reopen it (and never delete the file being written).
    if (path == current_path_) return;
    void* handle = nullptr;
    int64_t size = 0;
    if (!open_file(path, handle, size)) return;  // keep writing to the old file
    CloseHandle(file_);
    file_ = handle;
    size_ = size;
    if (delete_previous_) DeleteFileW(platform::to_wide(current_path_).c_str());
    current_path_ = path;
}

bool RotatingLog::write(LogLevel level, std::string_view text) {
    int index = log_level_index(level);
    if (index < 0) return false;
    LockGuard guard(lock_);
    if (!file_) return false;
    int64_t now = clock_->now();
    LocalTime t = clock_->local_time(now);
    int64_t elapsed = (clock_->system_time() - created_) / 1000000;

    std::string record = calendar_text(t, "//-::");
    record.push_back('.');
    append_padded(record, elapsed, 6);
    record.push_back(' ');
    record += LOG_LEVEL_NAMES[index];
    record.push_back(' ');
    record.append(text.data(), text.size());

    rotate_locked(now);
    if (record.size() > MAXDWORD) return false;
    AppendLock append(file_);
    // Without the lock (a file system that has none) the record is still
    // appended in one call, as good as it gets there.
    DWORD put = 0;
    if (!WriteFile(file_, record.data(), static_cast<DWORD>(record.size()), &put, nullptr)) return false;
    // The file's own length: other processes append to it too, and the
    // size limit is about the file.
    LARGE_INTEGER length{};
    if (append.held() && GetFileSizeEx(file_, &length)) {
        size_ = length.QuadPart;
    } else {
        size_ += put;
    }
    return put == record.size();
}

std::string RotatingLog::current_path() const {
    LockGuard guard(lock_);
    return current_path_;
}

bool RotatingLog::is_open() const {
    LockGuard guard(lock_);
    return file_ != nullptr;
}

}  // namespace util
