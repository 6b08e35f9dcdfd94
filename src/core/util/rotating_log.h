// A log file that appends timestamped records and starts a new file when a
// period ends (aligned to 1970-01-01 00:00 UTC) or the file reaches a size
// limit. File name: <folder>\<name>.<YYYYMMDDhhmmss>.<extension>, the stamp
// being the local time at which that file was started.
//
// Records: "YYYY/MM/DD-hh:mm:ss.EEEEEE <level name> <text>", local time of
// the write, E the tenths of a second since the logger was made; the text
// carries its own line breaks. Safe to use from several threads, and from
// several processes writing one file: every record is appended whole under
// an exclusive lock of the file, never split or overwritten.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/lock.h"
#include "core/util/text.h"

namespace util {

// Level names, code page 936; index 0 is never chosen.
extern const char* const LOG_LEVEL_NAMES[7];

// A level's highest set bit picks its name: 1 TRACE, 2-3 DEBUG, 4-7 INFO,
// 8-15 WARN, 16-31 ERROR, 32-63 FATAL; anything else writes nothing.
using LogLevel = int32_t;
// Index into LOG_LEVEL_NAMES for a level; -1 when it has none.
int log_level_index(LogLevel level);

// Where the logger takes its times; tests put in their own.
class LogClock {
public:
    virtual ~LogClock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t now() const;
    // System time in units of 100 ns (the elapsed field's clock).
    virtual int64_t system_time() const;
    // Local calendar time of `seconds`.
    virtual LocalTime local_time(int64_t seconds) const;
};

class RotatingLog {
public:
    static constexpr int64_t kDefaultInterval = 86400;
    static constexpr int64_t kDefaultSizeLimit = 104857600;  // 100 MiB

    explicit RotatingLog(std::shared_ptr<const LogClock> clock = nullptr);
    ~RotatingLog();
    RotatingLog(const RotatingLog&) = delete;
    RotatingLog& operator=(const RotatingLog&) = delete;

    // Opens <folder>\<name>.<stamp>.<extension> for appending; the folder
    // must exist. While a file is open this returns true and changes
    // nothing. An interval or size limit of 0 or below keeps the current
    // one (the defaults unless set before).
    bool open(std::string_view folder, std::string_view name, std::string_view extension, int64_t interval = 0,
              int64_t size_limit = 0);
    // When set, a rotation deletes the file it leaves.
    void set_delete_previous(bool flag);
    void close();
    // Starts a new file when the period of `now` differs from the last
    // rotation's or the file has reached the size limit.
    void rotate(int64_t now);
    // True when the record was written.
    bool write(LogLevel level, std::string_view text);

    // The file being written ("" before the first open).
    std::string current_path() const;
    bool is_open() const;

private:
    void rotate_locked(int64_t now);
    bool open_file(const std::string& path, void*& handle, int64_t& size) const;
    std::string path_for(int64_t seconds) const;

    std::shared_ptr<const LogClock> clock_;
    mutable Lock lock_;
    void* file_ = nullptr;  // HANDLE, nullptr when closed
    int64_t interval_ = 0;
    int64_t size_limit_ = 0;
    int64_t last_rotation_ = 0;
    int64_t previous_check_ = 0;
    std::string folder_, name_, extension_;  // empty name_ until the first open
    bool pattern_made_ = false;
    int64_t size_ = 0;
    int64_t created_ = 0;  // system_time() when made
    bool delete_previous_ = false;
    std::string current_path_;
    bool opened_ = false;
};

}  // namespace util
