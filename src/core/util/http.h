// HTTP requests: over the WinHTTP request object and over WinInet.
//
// Every routine returns the response body as bytes, empty on failure, and
// writes back into the caller's variables named by the pointer fields of its
// options (a null pointer is an argument not given). Calls that run at the
// same time must never be handed the same variable. Certificates are always
// verified; nothing here turns certificate errors off.
//
// Texts are code page 936; header and cookie texts are lines joined by
// CR LF and name=value pairs joined by "; ".
//
// Whatever the server does, every routine returns within its time-out (a
// deadline for the whole call, not only for each read) plus a moment; a
// reply that is not complete by then, a body over `max_body_bytes` (declared
// or received), a reply that is no HTTP reply and a malformed
// Content-Length are failures: status 0, empty body, no headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/text.h"

struct IDispatch;

namespace util {

enum HttpVerb : int {
    HTTP_GET = 0,
    HTTP_POST = 1,
    HTTP_HEAD = 2,
    HTTP_PUT = 3,
    HTTP_OPTIONS = 4,
    HTTP_DELETE = 5,
    HTTP_TRACE = 6,
    HTTP_CONNECT = 7,
};

// The largest body a routine accepts unless the caller says otherwise:
// far above anything the launcher fetches through these routines.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{512} << 20;

// "GET" ... "CONNECT"; values outside 0..`highest` are GET.
const char* http_verb_text(int verb, int highest = HTTP_CONNECT);

// Options of web_request_winhttp, in the order of its arguments.
struct WinHttpOptions {
    int verb = HTTP_GET;
    std::string post_text{};                  // body when post_bytes is empty
    std::string* cookies = nullptr;         // in/out: sent as Cookie, receives the merge
    std::string* cookies_out = nullptr;     // out: pairs the server set
    std::string* extra_headers = nullptr;   // in/out: completed and normalised
    std::string* headers_out = nullptr;     // out: GetAllResponseHeaders
    int* status_out = nullptr;              // out: HTTP status, 0 when no reply arrived
    bool no_redirect = false;
    Bytes post_bytes{};
    std::string proxy{};                      // empty: none set on the object
    int timeout_seconds = 0;                // >0 seconds; -1 object defaults (call: 2 min); else 15 s
    std::string proxy_user{};
    std::string proxy_password{};
    int credential_target = 1;              // SetCredentials flags: 1 proxy, 0 server
    IDispatch* request_object = nullptr;    // the caller's WinHttpRequest, kept alive by the caller
    bool merge_cookies = true;
    bool default_headers = true;
    bool normalize_header_names = true;
    size_t max_body_bytes = kDefaultMaxBodyBytes;
};

Bytes web_request_winhttp(std::string_view url, const WinHttpOptions& options = {});

// Options of web_request_wininet (GET, POST, HEAD only).
struct WinInetOptions {
    int verb = HTTP_GET;
    std::string post_text{};
    std::string* cookies = nullptr;         // given: WinInet's cookie store is off, receives the merge
    std::string* cookies_out = nullptr;
    std::string* extra_headers = nullptr;   // in/out: the header block as sent
    std::string* headers_out = nullptr;     // out: raw headers, "" when over 5000 bytes
    bool no_redirect = false;
    Bytes* post_bytes = nullptr;            // in/out: filled from post_text when empty
    std::string proxy{};                      // host:port; empty: direct
    int* status_out = nullptr;              // out: HTTP status, 0 when no reply arrived
    int timeout_seconds = 0;                // >0 seconds; -1 WinInet's (call: 2 min); else 30 s
    size_t max_body_bytes = kDefaultMaxBodyBytes;
};

Bytes web_request_wininet(std::string_view url, const WinInetOptions& options = {});

// The WinInet sequence with the WinHTTP routine's verbs and header options.
struct WinInetAltOptions {
    int verb = HTTP_GET;
    std::string post_text{};
    std::string* cookies = nullptr;
    std::string* cookies_out = nullptr;
    std::string* extra_headers = nullptr;
    std::string* headers_out = nullptr;
    bool no_redirect = false;
    Bytes* post_bytes = nullptr;
    std::string proxy{};
    bool merge_cookies = true;
    bool default_headers = true;
    bool normalize_header_names = true;
    int* status_out = nullptr;
    int timeout_seconds = 0;
    size_t max_body_bytes = kDefaultMaxBodyBytes;
};

Bytes web_request_wininet_alt(std::string_view url, const WinInetAltOptions& options = {});

}  // namespace util
