// web_request_wininet and web_request_wininet_alt: one WinInet session,
// connection and request per call.
#include <windows.h>
#include <wininet.h>

#include <cstdlib>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "core/util/detail/http_internal.h"
#include "core/util/text.h"
#include "platform/text.h"

namespace util {

namespace {

// Wine's WinInet moves about five times as much per second with 64 KiB
// reads as with 1 KiB ones; the block size changes nothing else.
constexpr DWORD kReadBlock = 64 * 1024;
constexpr size_t kHeaderBuffer = 5000;       // raw headers that do not fit are not reported
constexpr int kDefaultTimeoutSeconds = 30;   // a stalled server must not hang a download or the exit

struct Handle {
    HINTERNET h = nullptr;
    Handle() = default;
    explicit Handle(HINTERNET x) : h(x) {}
    ~Handle() {
        if (h) InternetCloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit operator bool() const { return h != nullptr; }
};

struct InetRequest {
    std::string_view url;
    const char* verb = "GET";
    bool tls = false;
    std::string agent;
    std::string proxy;
    bool no_cookies = false;
    bool no_redirect = false;
    int timeout_seconds = 0;
};

// What came back; `arrived` is false when no complete reply was read.
struct InetReply {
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

// Declared length of the body, -1 when the reply gives none.
int64_t content_length(HINTERNET req) {
    wchar_t buf[32];
    DWORD size = sizeof buf;
    if (!HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH, buf, &size, nullptr)) return -1;
    wchar_t* end = nullptr;
    long long n = wcstoll(buf, &end, 10);
    return end != buf && n >= 0 ? n : -1;
}

class InetCall {
public:
    // Steps up to the opened request; false when a handle was not obtained.
    bool open(const InetRequest& r) {
        std::wstring agent = platform::to_wide(r.agent);
        if (r.proxy.empty()) {
            session_.h = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        } else {
            std::wstring proxy = platform::to_wide(r.tls ? r.proxy : "http=" + r.proxy);
            session_.h = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0);
        }
        if (!session_) return false;
        DWORD ms = (r.timeout_seconds > 0 ? r.timeout_seconds : kDefaultTimeoutSeconds) * 1000u;
        if (r.timeout_seconds != -1) {
            for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_RECEIVE_TIMEOUT}) {
                InternetSetOptionW(session_.h, option, &ms, sizeof ms);
            }
        }
        std::wstring host = platform::to_wide(url_host(r.url));
        connection_.h = InternetConnectW(session_.h, host.c_str(), static_cast<INTERNET_PORT>(url_port(r.url)),
                                         nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        if (!connection_) return false;
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NEED_FILE;
        if (r.no_cookies) flags |= INTERNET_FLAG_NO_COOKIES;
        if (r.no_redirect) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
        // Certificate checks are WinInet's own; no INTERNET_FLAG_IGNORE_CERT_* here.
        flags |= r.tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
        std::wstring verb = platform::to_wide(r.verb);
        std::wstring path = platform::to_wide(url_path(r.url));
        request_.h = HttpOpenRequestW(connection_.h, verb.c_str(), path.c_str(), L"HTTP/1.1", nullptr, nullptr,
                                      flags, 0);
        if (!request_) return false;
        if (r.timeout_seconds != -1) {
            // Set on the request too: not every WinInet hands the session's
            // values down to its requests.
            for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                 INTERNET_OPTION_RECEIVE_TIMEOUT}) {
                InternetSetOptionW(request_.h, option, &ms, sizeof ms);
            }
        }
        return true;
    }

    // Sends the request and reads the whole reply.
    InetReply send(const std::string& headers, const Bytes* body, bool head_request) {
        InetReply reply;
        std::wstring h = platform::to_wide(headers);
        void* data = body && !body->empty() ? const_cast<char*>(body->data()) : nullptr;
        DWORD length = data ? static_cast<DWORD>(body->size()) : 0;
        if (!HttpSendRequestW(request_.h, h.empty() ? nullptr : h.c_str(), static_cast<DWORD>(h.size()), data,
                              length)) {
            return reply;
        }
        std::string block(kReadBlock, '\0');
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request_.h, block.data(), kReadBlock, &got)) {
                // A reply cut off mid-body is no reply: a partial file or
                // document must never pass for the whole one.
                reply.body.clear();
                return reply;
            }
            if (got == 0) break;
            reply.body.append(block.data(), got);
        }
        DWORD status = 0;
        query_number(request_.h, HTTP_QUERY_STATUS_CODE, status);
        int64_t declared = content_length(request_.h);
        bool bodyless = head_request || status == 204 || status == 304 || (status >= 100 && status < 200);
        if (!bodyless && declared >= 0 && static_cast<int64_t>(reply.body.size()) != declared) {
            reply.body.clear();
            return reply;
        }
        reply.arrived = true;
        reply.status = static_cast<int>(status);
        reply.raw_headers = query_raw_headers(request_.h);
        return reply;
    }

private:
    // Destroyed in reverse: request, connection, session.
    Handle session_;
    Handle connection_;
    Handle request_;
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
    return r;
}

// Every verb but GET sends a body: the caller's post bytes, filled from the
// post text when empty (and left filled in the caller's variable).
template <class Options>
InetReply send_with_body(InetCall& call, const InetRequest& r, const Options& o, const std::string& headers) {
    const std::string_view verb = r.verb;
    if (verb == "GET") return call.send(headers, nullptr, false);
    Bytes local_body;
    Bytes& body = o.post_bytes ? *o.post_bytes : local_body;
    if (body.empty()) body = o.post_text;
    return call.send(headers, &body, verb == "HEAD");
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
    InetCall call;
    InetRequest r = request_for(url, o, http_verb_text(o.verb, HTTP_HEAD), starts_with_lower(url, "https"), headers);
    if (!call.open(r)) {
        if (o.status_out) *o.status_out = 0;
        return {};
    }
    // WinInet's own defaults: names looked for case-sensitively, the form
    // Content-Type for every verb, and the given cookies always added.
    headers = http_detail::complete_headers(
        headers, url, {.ignore_case = false, .empty_becomes_accept = true, .user_agent = false, .content_type = true});
    if (o.cookies && !o.cookies->empty()) {
        headers += "\r\nCookie: ";
        headers += *o.cookies;
    }
    InetReply reply = send_with_body(call, r, o, headers);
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
    InetCall call;
    InetRequest r = request_for(url, o, http_verb_text(o.verb), starts_with_lower(url, "https://"), headers);
    if (!call.open(r)) {
        if (o.status_out) *o.status_out = 0;
        return {};
    }
    if (o.default_headers) {
        headers = http_detail::complete_headers(headers, url,
                                                {.ignore_case = true,
                                                 .empty_becomes_accept = true,
                                                 .user_agent = false,
                                                 .content_type = o.verb == HTTP_POST});
    }
    if (o.cookies && !o.cookies->empty()) {
        headers += o.cookies->find("Cookie:") != std::string::npos ? "\r\n" : "\r\nCookie: ";
        headers += *o.cookies;
    }
    InetReply reply = send_with_body(call, r, o, headers);
    report(o, reply);
    std::string received = received_cookies(reply.raw_headers, SetCookieRule::exact_name);
    if (o.merge_cookies && o.cookies) received = merge_cookies(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return std::move(reply.body);
}

}  // namespace util
