// Pieces the three request routines share (not part of the public face).
#pragma once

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

}  // namespace util::http_detail
