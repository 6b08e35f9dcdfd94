// Pieces the three request routines share (not part of the public face).
#pragma once

#include <string>
#include <string_view>

namespace util::http_detail {

inline constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The defaults of the WinHTTP routine and of the alternative WinInet routine:
// each line is looked for without regard to case and added after CR LF.
// For WinInet an empty text becomes "Accept: */*" with no CR LF in front and
// no User-Agent line is added (the agent goes to the session instead); for
// WinHTTP an empty text starts with an empty line.
std::string complete_headers_loose(std::string headers, std::string_view url, bool post, bool for_wininet);

// The agent named by a User-Agent line of the headers, else the default.
std::string user_agent_from(std::string_view headers);

}  // namespace util::http_detail
