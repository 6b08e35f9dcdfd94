// Pieces the three request routines share (not part of the public face).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace util::http_detail {

inline constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// How a routine completes the caller's header lines with its defaults:
// "Accept: */*", a Referer holding the URL and "Accept-Language: zh-cn" when
// missing, each added after CR LF.
struct HeaderDefaults {
    bool ignore_case;           // look for the names without regard to case
    bool empty_becomes_accept;  // an empty text becomes "Accept: */*" with no CR LF in front
    bool user_agent;            // add the default User-Agent line when missing
    bool content_type;          // add the form Content-Type when missing
};
std::string complete_headers(std::string headers, std::string_view url, const HeaderDefaults& rules);

// The agent named by a User-Agent line of the headers, else the default.
std::string user_agent_from(std::string_view headers);

// The whole call's deadline in ms for a time-out argument: >0 that many
// seconds, -1 (the interface's own per-step defaults) two minutes, the sum
// of those defaults; anything else `default_seconds`.
uint32_t deadline_ms(int timeout_seconds, int default_seconds);

// A time-out argument in seconds as milliseconds, kept within what the
// interfaces' 32-bit signed millisecond counts hold.
inline int32_t seconds_to_ms(int seconds) {
    constexpr int kMostSeconds = 0x7fffffff / 1000;
    return (seconds > kMostSeconds ? kMostSeconds : seconds) * 1000;
}

// A Content-Length value: the number, or -1 when it is not a plain
// non-negative decimal number (a reply that says so is no reply).
int64_t parse_content_length(std::string_view value);

}  // namespace util::http_detail
