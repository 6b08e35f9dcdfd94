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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // The request object keeps a reply's whole body before it can be looked
    // at: a body past this fails the call, but the memory it took while it
    // came is not bounded by it (a declared length is seen only at the next
    // one-second wait). A caller that must bound its memory reads through
    // the WinInet routines, which stop as soon as the body passes the bound.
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

// Files: a GET whose body the caller takes piece by piece instead of in
// memory. It takes the same path as web_request_wininet (one session,
// connection and request per hop on a helper thread; at most 20 redirects,
// never from https to http; a reply that is really HTTP with a well-formed
// Content-Length; a body no shorter than it declares), and the caller's
// thread never waits past the deadlines it set: the head's in the options,
// the body's in limit_body.
struct WinInetStreamOptions {
    std::string headers{};              // request header lines, CR LF joined, sent as they stand
    std::string agent{};                // the session's agent name
    bool system_proxy = false;          // the system's proxy settings; false: direct
    bool decode = false;                // WinInet undoes gzip and deflate (offer them in `headers`)
    uint32_t read_timeout_ms = 30000;   // connect, send and each wait for data
    uint32_t head_deadline_ms = 30000;  // from open() to the last reply's head, redirects included
    // Set: once it reads true, every wait gives up within a moment, as at a
    // deadline. The download pool's workers are no WorkerJob threads, so a
    // close reaches them only this way. Must outlive the stream.
    const std::atomic<bool>* stop = nullptr;
};

// What the last reply's head says.
struct WinInetStreamHead {
    int status = 0;
    int64_t length = -1;           // Content-Length; -1 when the reply gives none
    std::string content_encoding;  // as sent; "" when none
    // The first byte of a "bytes first-last/total" Content-Range; -1 when
    // there is none or it is not that form with numbers that fit.
    int64_t range_first = -1;
};

enum class StreamFailure {
    none,
    no_session,    // no handle or no helper thread
    no_reply,      // not an http(s) URL, the request could not be sent, or no reply came
    not_http,      // what came is no HTTP reply
    bad_length,    // a Content-Length that is no plain count
    bad_redirect,  // more than 20 hops, from https to http, or to another scheme
    timed_out,     // a deadline passed
    read_failed,   // a read failed (the connection broke)
    too_long,      // the body passed the limit (declared or received)
    too_short,     // the body ended before its declared length
    // The helper thread ran out of memory on the exchange: open() and read()
    // throw std::bad_alloc then, as if the caller had run short itself.
    out_of_memory,
};

struct WinInetExchange;

class WinInetStream {
public:
    WinInetStream();
    // Gives up whatever is still going; the helper thread ends on its own.
    ~WinInetStream();
    WinInetStream(const WinInetStream&) = delete;
    WinInetStream& operator=(const WinInetStream&) = delete;

    // Sends the request, follows redirects and waits for the last reply's
    // head. False on failure (failure() says why).
    bool open(std::string_view url, const WinInetStreamOptions& options);
    const WinInetStreamHead& head() const { return head_; }
    // The body's bounds, set before the first read: it must have ended
    // `deadline_ms` from now, and it fails as soon as it passes `max_bytes`
    // (declared or received). Not set: the head's deadline and
    // kDefaultMaxBodyBytes.
    void limit_body(uint32_t deadline_ms, int64_t max_bytes);
    // The next piece of the body (at most 64 KiB) into `piece`: its size; 0
    // at the body's end (a declared length met in full); -1 on failure, and
    // from then on.
    int64_t read(std::string& piece);
    StreamFailure failure() const { return failure_; }

private:
    std::shared_ptr<WinInetExchange> x_;
    WinInetStreamHead head_;
    StreamFailure failure_ = StreamFailure::none;
    bool reading_ = false;
};

// The slowest rate, in bytes a second, at which a body of known length may
// come: slower than any real link a player downloads the game over, far
// faster than a server that drips its reply to hold a download.
inline constexpr uint32_t kSlowestBodyRate = 4096;
// How long a body whose length nobody gives may take.
inline constexpr uint32_t kUnknownLengthBodyMs = 10 * 60 * 1000;

// How long a body of `bytes` may take: `grace_ms` plus its time at
// `slowest_rate`, within what 32 bits of milliseconds hold.
uint32_t body_deadline_ms(int64_t bytes, uint32_t grace_ms, uint32_t slowest_rate = kSlowestBodyRate);

}  // namespace util
