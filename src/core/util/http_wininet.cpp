// web_request_wininet and web_request_wininet_alt: one WinInet session,
// connection and request per call.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "core/util/detail/http_internal.h"
#include "core/util/text.h"
#include "platform/internet_handle.h"
#include "platform/text.h"

namespace util {

namespace {

// Wine's WinInet moves about five times as much per second with 64 KiB
// reads as with 1 KiB ones; the block size changes nothing else.
constexpr DWORD kReadBlock = 64 * 1024;
constexpr size_t kHeaderBuffer = 5000;       // raw headers that do not fit are not reported
constexpr int kDefaultTimeoutSeconds = 30;   // a stalled server must not hang a download or the exit
// Redirects followed before a request fails, as browsers and curl bound
// them: a page that redirects to itself must not keep a request going.
constexpr int kMaxRedirects = 20;

using platform::InternetHandle;

// What the helper thread needs, all owned: the caller may be gone when it
// finishes.
struct InetRequest {
    std::string url;
    const char* verb = "GET";
    bool tls = false;
    std::string agent;
    std::string proxy;
    bool no_cookies = false;
    bool no_redirect = false;
    int timeout_seconds = 0;
    size_t max_body = kDefaultMaxBodyBytes;
};

// What came back; `arrived` is false when no complete reply was read.
// `redirect` holds the absolute target of a redirect to follow (the body of
// such a reply is not read).
struct InetReply {
    std::string redirect;
    bool arrived = false;
    Bytes body;
    std::string raw_headers;
    int status = 0;
};

bool query_number(HINTERNET req, DWORD what, DWORD& value) {
    DWORD size = sizeof value;
    return HttpQueryInfoW(req, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

// The raw header block, or "" when it does not fit the header buffer.
std::string query_raw_headers(HINTERNET req) {
    std::wstring buf(kHeaderBuffer, L'\0');
    DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(req, HTTP_QUERY_RAW_HEADERS_CRLF, buf.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buf.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (!HttpQueryInfoW(req, HTTP_QUERY_RAW_HEADERS_CRLF, buf.data(), &size, nullptr)) return {};
    }
    buf.resize(size / sizeof(wchar_t));
    std::string text = platform::from_wide(buf);
    if (text.size() + 1 > kHeaderBuffer) return {};
    return text;
}

constexpr int64_t kNoLength = -1;
constexpr int64_t kBadLength = -2;

// Declared length of the body: kNoLength when the reply gives none,
// kBadLength when what it gives is no length.
int64_t content_length(HINTERNET req) {
    wchar_t buf[64];
    DWORD size = sizeof buf;
    if (!HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH, buf, &size, nullptr)) {
        return GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND ? kNoLength : kBadLength;
    }
    int64_t n = http_detail::parse_content_length(platform::from_wide(std::wstring_view(buf, size / sizeof(wchar_t))));
    return n >= 0 ? n : kBadLength;
}

// WinInet takes a reply without a status line as HTTP/0.9 and reports it
// as "HTTP/1.0 200 OK" with no header line at all (Wine does). Every
// server the launcher talks to sends header lines (an origin server must at
// least date its replies), so an HTTP/1.0 status line standing alone is
// taken for what it is: no HTTP reply.
bool is_http_reply(HINTERNET req) {
    DWORD size = 0;
    HttpQueryInfoW(req, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0) return false;
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(req, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr)) return false;
    raw.resize(size / sizeof(wchar_t));
    if (raw.compare(0, 7, L"HTTP/1.") != 0) return false;
    if (raw.compare(0, 9, L"HTTP/1.0 ") != 0) return true;
    const size_t end = raw.find(L"\r\n");
    return end != std::wstring::npos && raw.find_first_not_of(L"\r\n", end) != std::wstring::npos;
}

// The absolute URL a redirect reply points at ("" when it names none).
std::string redirect_target(HINTERNET req, const std::string& base) {
    std::wstring location(2048, L'\0');
    DWORD size = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(req, HTTP_QUERY_LOCATION, location.data(), &size, nullptr)) return {};
    location.resize(size / sizeof(wchar_t));
    if (location.empty()) return {};
    std::wstring wbase = platform::to_wide(base);
    std::wstring combined(4096, L'\0');
    DWORD length = static_cast<DWORD>(combined.size());
    if (!InternetCombineUrlW(wbase.c_str(), location.c_str(), combined.data(), &length, ICU_NO_ENCODE)) return {};
    combined.resize(length);
    return platform::from_wide(combined);
}

class InetCall {
public:
    // Steps up to the opened request; false when a handle was not obtained.
    bool open(const InetRequest& r) {
        std::wstring agent = platform::to_wide(r.agent);
        if (r.proxy.empty()) {
            session_.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        } else {
            std::wstring proxy = platform::to_wide(r.tls ? r.proxy : "http=" + r.proxy);
            session_.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
        }
        if (!session_) return false;
        DWORD ms = static_cast<DWORD>(
            http_detail::seconds_to_ms(r.timeout_seconds > 0 ? r.timeout_seconds : kDefaultTimeoutSeconds));
        timeout_ms_ = r.timeout_seconds != -1 ? ms : 0;
        if (r.timeout_seconds != -1) {
            for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_RECEIVE_TIMEOUT}) {
                InternetSetOptionW(session_.get(), option, &ms, sizeof ms);
            }
        }
        std::wstring host = platform::to_wide(url_host(r.url));
        connection_.reset(InternetConnectW(session_.get(), host.c_str(), static_cast<INTERNET_PORT>(url_port(r.url)),
                                           nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection_) return false;
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
        if (r.no_cookies) flags |= INTERNET_FLAG_NO_COOKIES;
        // Redirects are followed here, hop by hop, so that their number is
        // bounded.
        flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
        // Certificate checks are WinInet's own; no INTERNET_FLAG_IGNORE_CERT_* here.
        flags |= r.tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
        std::wstring verb = platform::to_wide(r.verb);
        std::wstring path = platform::to_wide(url_path(r.url));
        request_.reset(HttpOpenRequestW(connection_.get(), verb.c_str(), path.c_str(), L"HTTP/1.1", nullptr, nullptr,
                                        flags, 0));
        if (!request_) return false;
        if (r.timeout_seconds != -1) {
            // Set on the request too: not every WinInet hands the session's
            // values down to its requests.
            for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_RECEIVE_TIMEOUT}) {
                InternetSetOptionW(request_.get(), option, &ms, sizeof ms);
            }
        }
        return true;
    }

    // Sends the request and reads the whole reply, giving up when it is
    // cancelled (the caller's deadline has passed) or the body passes
    // `max_body` bytes.
    InetReply send(const std::string& headers, const Bytes* body, bool head_request, size_t max_body,
                   const std::atomic<bool>& cancelled, ULONGLONG deadline, bool follow, const std::string& url) {
        InetReply reply;
        HINTERNET req = request_.get();
        // No single wait may outlast the call's deadline by much: the
        // caller stops waiting then, and this thread should end soon after.
        auto bound_wait = [&] {
            const ULONGLONG now = GetTickCount64();
            DWORD left = now >= deadline ? 1 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7fffffff));
            if (timeout_ms_ != 0 && timeout_ms_ < left) left = timeout_ms_;
            InternetSetOptionW(req, INTERNET_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
        };
        bound_wait();
        std::wstring h = platform::to_wide(headers);
        void* data = body && !body->empty() ? const_cast<char*>(body->data()) : nullptr;
        DWORD length = data ? static_cast<DWORD>(body->size()) : 0;
        if (!HttpSendRequestW(req, h.empty() ? nullptr : h.c_str(), static_cast<DWORD>(h.size()), data, length)) {
            return reply;
        }
        if (cancelled.load() || !is_http_reply(req)) return reply;
        DWORD status = 0;
        query_number(req, HTTP_QUERY_STATUS_CODE, status);
        if (follow && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)) {
            reply.redirect = redirect_target(req, url);
            if (!reply.redirect.empty()) {
                reply.status = static_cast<int>(status);
                return reply;
            }
        }
        const int64_t declared = content_length(req);
        const bool bodyless = head_request || status == 204 || status == 304 || (status >= 100 && status < 200);
        if (declared == kBadLength) return reply;
        if (!bodyless && declared > static_cast<int64_t>(max_body)) return reply;
        std::string block(kReadBlock, '\0');
        for (;;) {
            DWORD got = 0;
            bound_wait();
            // A reply cut off mid-body is no reply: a partial file or
            // document must never pass for the whole one.
            if (!InternetReadFile(req, block.data(), kReadBlock, &got)) return InetReply{};
            if (cancelled.load()) return InetReply{};
            if (got == 0) break;
            if (reply.body.size() + got > max_body) return InetReply{};
            reply.body.append(block.data(), got);
        }
        if (!bodyless && declared >= 0 && static_cast<int64_t>(reply.body.size()) != declared) return InetReply{};
        reply.arrived = true;
        reply.status = static_cast<int>(status);
        reply.raw_headers = query_raw_headers(req);
        return reply;
    }

private:
    DWORD timeout_ms_ = 0;  // the per-read time-out set, 0 for WinInet's own
    // Destroyed in reverse: request, connection, session.
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle request_;
};

bool starts_with_lower(std::string_view url, std::string_view prefix) {
    return url.size() >= prefix.size() && to_lower_ascii(url.substr(0, prefix.size())) == prefix;
}

// The request both WinInet routines open; the agent comes from the caller's
// header lines as they stand.
template <class Options>
InetRequest request_for(std::string_view url, const Options& o, const char* verb, bool tls,
                        const std::string& headers) {
    InetRequest r;
    r.url = url;
    r.verb = verb;
    r.tls = tls;
    r.agent = http_detail::user_agent_from(headers);
    r.proxy = o.proxy;
    r.no_cookies = o.cookies != nullptr;
    r.no_redirect = o.no_redirect;
    r.timeout_seconds = o.timeout_seconds;
    r.max_body = o.max_body_bytes;
    return r;
}

// Every verb but GET sends a body: the caller's post bytes, or the post
// text when they are empty.
template <class Options>
Bytes body_for(const Options& o, std::string_view verb) {
    if (verb == "GET") return {};
    return o.post_bytes && !o.post_bytes->empty() ? *o.post_bytes : o.post_text;
}

// Once the request was opened, empty post bytes are left filled from the
// post text in the caller's variable.
template <class Options>
void fill_post_bytes(const Options& o, std::string_view verb) {
    if (verb != "GET" && o.post_bytes && o.post_bytes->empty()) *o.post_bytes = o.post_text;
}

// Opens and sends the request on a helper thread and waits for it until
// the deadline. `opened` is false when a handle was not obtained (the
// caller then leaves its variables as they were).
struct InetOutcome {
    bool opened = false;
    InetReply reply;
};

InetOutcome perform(InetRequest r, std::string headers, Bytes body) {
    struct Job {
        InetRequest request;
        std::string headers;
        Bytes body;
        std::atomic<bool> opened{false};
        InetReply reply;
    };
    auto job = std::make_shared<Job>();
    const uint32_t deadline = http_detail::deadline_ms(r.timeout_seconds, kDefaultTimeoutSeconds);
    job->request = std::move(r);
    job->headers = std::move(headers);
    job->body = std::move(body);
    const ULONGLONG ends = GetTickCount64() + deadline;
    const bool finished = http_detail::run_with_deadline(deadline, [job, ends](const std::atomic<bool>& cancelled) {
        InetRequest& r = job->request;
        const bool follow = !r.no_redirect;
        for (int hop = 0;; ++hop) {
            InetCall call;
            if (!call.open(r)) return;
            job->opened.store(true);
            const std::string_view verb = r.verb;
            InetReply reply = call.send(job->headers, verb == "GET" ? nullptr : &job->body, verb == "HEAD",
                                        r.max_body, cancelled, ends, follow, r.url);
            if (reply.redirect.empty()) {
                job->reply = std::move(reply);
                return;
            }
            const bool tls = starts_with_lower(reply.redirect, "https://");
            // Too many hops, or from TLS down to plain text: no reply.
            if (hop + 1 > kMaxRedirects || cancelled.load() || (r.tls && !tls)) return;
            // The form of every browser: a redirect other than 307 and 308
            // turns a request with a body into a GET without one.
            if (verb != "GET" && verb != "HEAD" && reply.status != 307 && reply.status != 308) {
                r.verb = "GET";
                job->body.clear();
            }
            r.url = std::move(reply.redirect);
            r.tls = tls;
        }
    });
    InetOutcome out;
    // The handles are made without a word to the server: a call that ran
    // out of time has got that far.
    out.opened = job->opened.load();
    if (finished) out.reply = std::move(job->reply);
    return out;
}

// Sends the request; false when it was not opened (status 0, the caller's
// variables as they were). Otherwise the header block as sent goes back
// into `headers`, the post bytes are filled, and `reply` holds the reply.
template <class Options>
bool exchange(const Options& o, InetRequest r, std::string completed, std::string& headers, InetReply& reply) {
    const std::string_view verb = r.verb;
    Bytes body = body_for(o, verb);
    InetOutcome done = perform(std::move(r), completed, std::move(body));
    if (!done.opened) {
        if (o.status_out) *o.status_out = 0;
        return false;
    }
    headers = std::move(completed);
    fill_post_bytes(o, verb);
    reply = std::move(done.reply);
    return true;
}

template <class Options>
void report(const Options& o, const InetReply& reply) {
    if (o.headers_out) *o.headers_out = reply.raw_headers;
    if (o.status_out) *o.status_out = reply.status;
}

}  // namespace

Bytes web_request_wininet(std::string_view url, const WinInetOptions& o) {
    std::string local_headers;
    std::string& headers = o.extra_headers ? *o.extra_headers : local_headers;
    InetRequest r = request_for(url, o, http_verb_text(o.verb, HTTP_HEAD), starts_with_lower(url, "https"), headers);
    // WinInet's own defaults: names looked for case-sensitively, the form
    // Content-Type for every verb, and the given cookies always added.
    std::string completed = http_detail::complete_headers(
        headers, url, {.ignore_case = false, .empty_becomes_accept = true, .user_agent = false, .content_type = true});
    if (o.cookies && !o.cookies->empty()) {
        completed += "\r\nCookie: ";
        completed += *o.cookies;
    }
    InetReply reply;
    if (!exchange(o, std::move(r), std::move(completed), headers, reply)) return {};
    reply.raw_headers = replace_text(reply.raw_headers, "Set-Cookie", "Set-Cookie", -1, 1, false);
    report(o, reply);
    std::string received = received_cookies(reply.raw_headers, SetCookieRule::contains);
    if (o.cookies) merge_cookies_compact(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return std::move(reply.body);
}

Bytes web_request_wininet_alt(std::string_view url, const WinInetAltOptions& o) {
    std::string local_headers;
    std::string& headers = o.extra_headers ? *o.extra_headers : local_headers;
    if (o.normalize_header_names) headers = normalize_header_names(headers);
    InetRequest r = request_for(url, o, http_verb_text(o.verb), starts_with_lower(url, "https://"), headers);
    std::string completed = headers;
    if (o.default_headers) {
        completed = http_detail::complete_headers(completed, url,
                                                  {.ignore_case = true,
                                                   .empty_becomes_accept = true,
                                                   .user_agent = false,
                                                   .content_type = o.verb == HTTP_POST});
    }
    if (o.cookies && !o.cookies->empty()) {
        completed += o.cookies->find("Cookie:") != std::string::npos ? "\r\n" : "\r\nCookie: ";
        completed += *o.cookies;
    }
    InetReply reply;
    if (!exchange(o, std::move(r), std::move(completed), headers, reply)) return {};
    report(o, reply);
    std::string received = received_cookies(reply.raw_headers, SetCookieRule::exact_name);
    if (o.merge_cookies && o.cookies) received = merge_cookies(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return std::move(reply.body);
}

}  // namespace util
