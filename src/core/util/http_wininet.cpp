// web_request_wininet, web_request_wininet_alt and WinInetStream: one
// exchange engine for all three. The blocking WinInet calls run on a helper
// thread (one session, connection and request per hop); the body comes to
// the caller's thread piece by piece, and the caller waits only until its
// deadline. The buffered routines are the stream read to its end into
// memory, so every request and every download passes the same defences.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "core/util/detail/http_internal.h"
#include "core/util/threads.h"
#include "core/util/text.h"
#include "platform/internet_handle.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"

namespace util {

namespace {

// Wine's WinInet moves about five times as much per second with 64 KiB
// reads as with 1 KiB ones; the block size changes nothing else.
constexpr DWORD kReadBlock = 64 * 1024;
// Pieces read ahead of the caller: enough to keep the connection busy
// while the caller writes, little enough that a slow disk holds little.
constexpr size_t kQueueBytes = 4 * kReadBlock;
constexpr size_t kHeaderBuffer = 5000;       // raw headers that do not fit are not reported
constexpr int kDefaultTimeoutSeconds = 30;   // a stalled server must not hang a download or the exit
// Redirects followed before a request fails, as browsers and curl bound
// them: a page that redirects to itself must not keep a request going.
constexpr int kMaxRedirects = 20;
// The longest a helper keeps bytes that trickle in before it hands them over.
constexpr ULONGLONG kHandOverMs = 100;
// How long a helper whose reply came whole is waited for to close its handles.
constexpr DWORD kHelperExitMs = 10000;

using platform::InternetHandle;

// What the helper thread needs, all owned: the caller may be gone when it
// finishes.
struct InetRequest {
    std::string url;
    const char* verb = "GET";
    bool tls = false;
    std::string agent;
    std::string proxy;           // host:port; empty: direct or the system's
    bool system_proxy = false;   // the system's settings (files)
    bool for_files = false;      // no cache, no cookies
    bool decode = false;
    bool no_cookies = false;
    bool no_redirect = false;
    DWORD read_timeout_ms = 0;   // 0: WinInet's own
};

bool starts_with_lower(std::string_view url, std::string_view prefix) {
    return url.size() >= prefix.size() && to_lower_ascii(url.substr(0, prefix.size())) == prefix;
}

// WinInet's connection state, which picks the proxy mode of a download.
// Asking costs Wine about 135 ms and is serialised there, which would cap
// a batch at a few files a second: the answer is kept for 5 s.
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

bool query_number(HINTERNET req, DWORD what, DWORD& value) {
    DWORD size = sizeof value;
    return HttpQueryInfoW(req, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr) != FALSE;
}

// A header's text; false when the reply has none (or it is over 8 KiB).
bool query_text(HINTERNET req, DWORD what, std::string& out) {
    std::wstring buf(256, L'\0');
    DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(req, what, buf.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 8192 * sizeof(wchar_t)) return false;
        buf.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        if (!HttpQueryInfoW(req, what, buf.data(), &size, nullptr)) return false;
    }
    buf.resize(size / sizeof(wchar_t));
    out = platform::from_wide(buf);
    return true;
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

// The first byte of "bytes first-last/total" (or "bytes first-last/*");
// -1 for anything else.
int64_t content_range_first(std::string_view value) {
    std::string text = to_lower_ascii(trim_text(value));
    if (text.rfind("bytes ", 0) != 0) return -1;
    text = trim_text(text.substr(6));
    const size_t dash = text.find('-');
    const size_t slash = text.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash) return -1;
    const int64_t first = http_detail::parse_content_length(text.substr(0, dash));
    const int64_t last = http_detail::parse_content_length(text.substr(dash + 1, slash - dash - 1));
    const std::string total_text = text.substr(slash + 1);
    const int64_t total = total_text == "*" ? -2 : http_detail::parse_content_length(total_text);
    if (first < 0 || last < first || total == -1 || (total >= 0 && last >= total)) return -1;
    return first;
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

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_bodyless(std::string_view verb, DWORD status) {
    return verb == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
}

}  // namespace

// What the caller's thread and the helper share. Everything but the
// atomics is guarded by `lock`; `changed` wakes whichever side waits.
struct WinInetExchange {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;

    // Inputs, fixed before the helper starts.
    InetRequest request;
    std::string headers;
    Bytes body;

    // The caller's side.
    std::atomic<bool> cancelled{false};
    // The end of the phase the helper is in (the head's deadline, then the
    // body's): no single wait of the helper's outlasts it by much.
    std::atomic<ULONGLONG> wait_until{0};
    // The caller's own stop besides its thread's (see WinInetStreamOptions).
    const std::atomic<bool>* stop = nullptr;
    bool go = false;  // the body's bounds are set: read on
    int64_t max_bytes = static_cast<int64_t>(kDefaultMaxBodyBytes);

    // The helper's side.
    std::atomic<bool> opened{false};  // the handles were made (nothing sent yet)
    bool head_ready = false;
    int status = 0;
    int64_t declared = kNoLength;
    std::string content_encoding;
    std::string content_range;
    std::string raw_headers;
    bool bodyless = false;
    std::deque<std::string> pieces;
    size_t queued = 0;
    bool ended = false;
    StreamFailure failure = StreamFailure::none;
    bool done = false;  // the helper has closed its handles and left the exchange

    struct Hold {
        explicit Hold(WinInetExchange& x) : x_(x) { AcquireSRWLockExclusive(&x_.lock); }
        ~Hold() { ReleaseSRWLockExclusive(&x_.lock); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Waits for a change, at most until `until` (tick count); false once it has passed.
        bool wait(ULONGLONG until) {
            const ULONGLONG now = GetTickCount64();
            if (now >= until) return false;
            const ULONGLONG left = std::min<ULONGLONG>(until - now, 0x7ffffffe);
            SleepConditionVariableSRW(&x_.changed, &x_.lock, static_cast<DWORD>(left), 0);
            return true;
        }
        // The same for a caller: a worker asked to stop (the program is
        // closing) gives up as it would at the deadline.
        bool wait_unless_stopped(ULONGLONG until) {
            if (stopped()) return false;
            const ULONGLONG now = GetTickCount64();
            return wait(std::min<ULONGLONG>(until, now + 100)) && !stopped();
        }
        bool stopped() const { return stop_requested() || (x_.stop && x_.stop->load()); }

    private:
        WinInetExchange& x_;
    };

    void fail(StreamFailure why) {
        Hold hold(*this);
        if (failure == StreamFailure::none && !ended) failure = why;
        WakeAllConditionVariable(&changed);
    }

    void cancel() {
        cancelled.store(true);
        WakeAllConditionVariable(&changed);
    }
};

namespace {

class InetCall {
public:
    // Steps up to the opened request; false when a handle was not obtained.
    bool open(const InetRequest& r) {
        std::wstring agent = platform::to_wide(r.agent);
        if (!r.proxy.empty()) {
            std::wstring proxy = platform::to_wide(r.tls ? r.proxy : "http=" + r.proxy);
            session_.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
        } else if (r.system_proxy) {
            const DWORD access = (connection_state() & INTERNET_CONNECTION_PROXY)
                                     ? INTERNET_OPEN_TYPE_PRECONFIG
                                     : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
            session_.reset(InternetOpenW(agent.c_str(), access, nullptr, nullptr, 0));
        } else {
            session_.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        }
        if (!session_) return false;
        timeout_ms_ = r.read_timeout_ms;
        set_timeouts(session_.get());
        // Without this WinInet hands over compressed bytes as they came.
        BOOL decode = r.decode ? TRUE : FALSE;
        if (r.decode) InternetSetOptionW(session_.get(), INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
        std::wstring host = platform::to_wide(url_host(r.url));
        connection_.reset(InternetConnectW(session_.get(), host.c_str(), static_cast<INTERNET_PORT>(url_port(r.url)),
                                           nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection_) return false;
        DWORD flags = INTERNET_FLAG_RELOAD;
        // A file needs no cookies, and looking them up reads the system's URL
        // cache once per path segment under its process-wide lock, which on
        // Wine made parallel downloads queue behind each other.
        if (r.for_files) {
            flags |= INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES;
        } else {
            flags |= INTERNET_FLAG_NEED_FILE;
            if (r.no_cookies) flags |= INTERNET_FLAG_NO_COOKIES;
        }
        // Redirects are followed by the engine, hop by hop, so that their
        // number is bounded and none goes from https down to http.
        flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
        // Certificate checks are WinInet's own; no INTERNET_FLAG_IGNORE_CERT_* here.
        flags |= r.tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
        std::wstring verb = platform::to_wide(r.verb);
        std::wstring path = platform::to_wide(url_path(r.url));
        request_.reset(HttpOpenRequestW(connection_.get(), verb.c_str(), path.c_str(), L"HTTP/1.1", nullptr, nullptr,
                                        flags, 0));
        if (!request_) return false;
        // Set on the request too: not every WinInet hands the session's
        // values down to its requests.
        set_timeouts(request_.get());
        if (r.decode) InternetSetOptionW(request_.get(), INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
        return true;
    }

    HINTERNET request() const { return request_.get(); }

    // No single wait may outlast the phase's deadline by much: the caller
    // stops waiting then, and the helper should end soon after.
    void bound_wait(ULONGLONG deadline) {
        const ULONGLONG now = GetTickCount64();
        DWORD left = now >= deadline ? 1 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7fffffff));
        if (timeout_ms_ != 0 && timeout_ms_ < left) left = timeout_ms_;
        InternetSetOptionW(request_.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    }

private:
    void set_timeouts(HINTERNET h) {
        if (timeout_ms_ == 0) return;
        DWORD ms = timeout_ms_;
        for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT}) {
            InternetSetOptionW(h, option, &ms, sizeof ms);
        }
    }

    DWORD timeout_ms_ = 0;
    // Destroyed in reverse: request, connection, session.
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle request_;
};

// Hands a piece of the body to the caller, waiting while the caller has
// enough unread; false once the caller gave up.
bool hand_over(WinInetExchange& x, std::string&& piece) {
    WinInetExchange::Hold hold(x);
    while (x.queued >= kQueueBytes && !x.cancelled.load()) {
        SleepConditionVariableSRW(&x.changed, &x.lock, 1000, 0);
    }
    if (x.cancelled.load()) return false;
    x.queued += piece.size();
    x.pieces.push_back(std::move(piece));
    WakeAllConditionVariable(&x.changed);
    return true;
}

// The helper's whole exchange: hops up to the last reply's head, then the
// body once the caller has set its bounds.
void run_exchange(WinInetExchange& x) {
    InetRequest& r = x.request;
    const bool follow = !r.no_redirect;
    for (int hop = 0;; ++hop) {
        InetCall call;
        if (!call.open(r)) return x.fail(StreamFailure::no_session);
        x.opened.store(true);
        if (x.cancelled.load()) return;
        HINTERNET req = call.request();
        const std::string_view verb = r.verb;
        call.bound_wait(x.wait_until.load());
        std::wstring h = platform::to_wide(x.headers);
        void* data = verb != "GET" && !x.body.empty() ? x.body.data() : nullptr;
        const DWORD length = data ? static_cast<DWORD>(x.body.size()) : 0;
        if (!HttpSendRequestW(req, h.empty() ? nullptr : h.c_str(), static_cast<DWORD>(h.size()), data, length)) {
            return x.fail(StreamFailure::no_reply);
        }
        if (x.cancelled.load()) return;
        if (!is_http_reply(req)) return x.fail(StreamFailure::not_http);
        DWORD status = 0;
        query_number(req, HTTP_QUERY_STATUS_CODE, status);
        if (follow && is_redirect(status)) {
            std::string target = redirect_target(req, r.url);
            if (!target.empty()) {
                const bool tls = starts_with_lower(target, "https://");
                // Too many hops, from TLS down to plain text, or to a scheme
                // that is not HTTP: no reply.
                if (hop + 1 > kMaxRedirects || (r.tls && !tls) || (!tls && !starts_with_lower(target, "http://"))) {
                    return x.fail(StreamFailure::bad_redirect);
                }
                // The form of every browser: a redirect other than 307 and
                // 308 turns a request with a body into a GET without one.
                if (verb != "GET" && verb != "HEAD" && status != 307 && status != 308) {
                    r.verb = "GET";
                    x.body.clear();
                }
                r.url = std::move(target);
                r.tls = tls;
                continue;
            }
        }
        const int64_t declared = content_length(req);
        if (declared == kBadLength) return x.fail(StreamFailure::bad_length);
        std::string encoding, range;
        query_text(req, HTTP_QUERY_CONTENT_ENCODING, encoding);
        query_text(req, HTTP_QUERY_CONTENT_RANGE, range);
        const bool bodyless = is_bodyless(verb, status);
        // A body WinInet decodes is longer than the length declared for it.
        const std::string coding = to_lower_ascii(trim_text(encoding));
        const bool decoded = r.decode && !coding.empty() && coding != "identity";
        int64_t max_bytes = 0;
        {
            WinInetExchange::Hold hold(x);
            x.status = static_cast<int>(status);
            x.declared = declared;
            x.content_encoding = std::move(encoding);
            x.content_range = std::move(range);
            x.raw_headers = query_raw_headers(req);
            x.bodyless = bodyless;
            x.head_ready = true;
            WakeAllConditionVariable(&x.changed);
            // The body waits for its bounds.
            while (!x.go && !x.cancelled.load()) SleepConditionVariableSRW(&x.changed, &x.lock, 1000, 0);
            if (x.cancelled.load()) return;
            max_bytes = x.max_bytes;
        }
        if (!bodyless && !decoded && declared > max_bytes) return x.fail(StreamFailure::too_long);
        int64_t total = 0;
        std::string piece;
        ULONGLONG piece_since = 0;
        for (;;) {
            // A read waits until its buffer is full, however slowly the
            // bytes come: only what is there is read, so that each call
            // waits for one arrival at most and the helper ends soon after
            // the caller gives up on a server that drips its body.
            DWORD available = 0;
            call.bound_wait(x.wait_until.load());
            if (!InternetQueryDataAvailable(req, &available, 0, 0)) return x.fail(StreamFailure::read_failed);
            if (x.cancelled.load()) return;
            if (piece.empty()) {
                piece.reserve(kReadBlock);
                piece_since = GetTickCount64();
            }
            const DWORD room = kReadBlock - static_cast<DWORD>(piece.size());
            const DWORD want = available == 0 ? room : std::min(available, room);
            const size_t at = piece.size();
            piece.resize(at + want);
            DWORD got = 0;
            // A reply cut off mid-body is no reply: a partial file or
            // document must never pass for the whole one.
            if (!InternetReadFile(req, piece.data() + at, want, &got)) return x.fail(StreamFailure::read_failed);
            if (x.cancelled.load()) return;
            piece.resize(at + got);
            total += got;
            // Reading stops as soon as the body passes what it may hold.
            if (total > max_bytes) return x.fail(StreamFailure::too_long);
            // Whole blocks go over while the bytes flow (each hand-over
            // wakes the caller), and what trickles in at least every
            // kHandOverMs.
            if (!piece.empty() &&
                (got == 0 || piece.size() >= kReadBlock || GetTickCount64() - piece_since >= kHandOverMs)) {
                if (!hand_over(x, std::move(piece))) return;
                piece.clear();
            }
            if (got == 0) break;
        }
        if (!bodyless && !decoded && declared >= 0 && total != declared) {
            return x.fail(total < declared ? StreamFailure::too_short : StreamFailure::too_long);
        }
        WinInetExchange::Hold hold(x);
        x.ended = true;
        WakeAllConditionVariable(&x.changed);
        return;
    }
}

// The helper threads. Making a thread costs Wine the zeroing of a megabyte
// of stack and its page faults, and unmapping it costs every processor of
// the process a TLB flush: one thread per file made a batch of small files
// spend five times the processor time. So a helper is kept once made and
// takes the next exchange; one held by a server that never lets go is
// simply busy, and another is made when none is idle. Idle helpers wait on
// a condition variable and hold nothing the process's end could wait on;
// one left idle for two seconds ends.
class HelperPool {
public:
    // False when no helper was idle and none could be made.
    bool run(const std::shared_ptr<WinInetExchange>& x) {
        // Released however this ends: the queue's growth may run out of memory.
        Exclusive hold(lock_);
        queue_.push_back(x);
        if (idle_ > static_cast<int>(queue_.size()) - 1) {
            WakeConditionVariable(&work_);
            return true;
        }
        HANDLE thread = CreateThread(nullptr, 0, helper_thread, this, 0, nullptr);
        if (!thread) {
            queue_.pop_back();
            return false;
        }
        CloseHandle(thread);
        return true;
    }

private:
    struct Exclusive {
        explicit Exclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Exclusive() { ReleaseSRWLockExclusive(&lock_); }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        SRWLOCK& lock_;
    };

    static DWORD WINAPI helper_thread(void* parameter) {
        static_cast<HelperPool*>(parameter)->serve();
        return 0;
    }

    void serve() {
        for (;;) {
            std::shared_ptr<WinInetExchange> x;
            AcquireSRWLockExclusive(&lock_);
            ++idle_;
            while (queue_.empty()) {
                // A helper without work for a while ends: an idle program
                // keeps none (each holds a stack Wine's WinInet has filled).
                if (!SleepConditionVariableSRW(&work_, &lock_, kIdleEndMs, 0) && queue_.empty()) {
                    --idle_;
                    ReleaseSRWLockExclusive(&lock_);
                    return;
                }
            }
            --idle_;
            x = std::move(queue_.front());
            queue_.pop_front();
            ReleaseSRWLockExclusive(&lock_);
            // The helper's door: an exchange that runs out of memory fails
            // as such (its handles are closed as it unwinds), its caller
            // fails in its place as if it had run short itself, and the
            // helper goes on.
            if (!platform::runs_within_memory([&] { run_exchange(*x); })) x->fail(StreamFailure::out_of_memory);
            WinInetExchange::Hold hold(*x);
            x->done = true;
            WakeAllConditionVariable(&x->changed);
        }
    }

    // Long enough for the exchanges of a batch, which follow one another
    // at once, to find the helper still there.
    static constexpr DWORD kIdleEndMs = 2000;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE work_ = CONDITION_VARIABLE_INIT;
    std::deque<std::shared_ptr<WinInetExchange>> queue_;
    int idle_ = 0;
};

// Starts the exchange on a helper; false when there is none.
bool start_exchange(const std::shared_ptr<WinInetExchange>& x) {
    // Never destroyed: helpers may outlive every caller.
    static HelperPool* pool = new HelperPool();
    return pool->run(x);
}

// Waits for the last reply's head until `until`; the failure, or none.
StreamFailure wait_for_head(WinInetExchange& x, ULONGLONG until) {
    WinInetExchange::Hold hold(x);
    while (!x.head_ready && x.failure == StreamFailure::none) {
        if (GetTickCount64() >= until || !hold.wait_unless_stopped(until)) {
            x.cancel();
            return StreamFailure::timed_out;
        }
    }
    return x.head_ready ? StreamFailure::none : x.failure;
}

// Lets the body come, bounded by `until` and `max_bytes`.
void release_body(WinInetExchange& x, ULONGLONG until, int64_t max_bytes) {
    WinInetExchange::Hold hold(x);
    x.max_bytes = max_bytes;
    x.wait_until.store(until);
    x.go = true;
    WakeAllConditionVariable(&x.changed);
}

// The next piece: its size, 0 at the end, -1 on failure (`why` then says why).
int64_t next_piece(WinInetExchange& x, ULONGLONG until, std::string& piece, StreamFailure& why) {
    WinInetExchange::Hold hold(x);
    for (;;) {
        if (x.failure != StreamFailure::none) {
            why = x.failure;
            return -1;
        }
        // A body that keeps coming, but slower than its deadline allows,
        // fails as one that stopped; one that has all come is handed over.
        if (!x.ended && GetTickCount64() >= until) break;
        if (!x.pieces.empty()) {
            piece = std::move(x.pieces.front());
            x.pieces.pop_front();
            x.queued -= piece.size();
            WakeAllConditionVariable(&x.changed);
            return static_cast<int64_t>(piece.size());
        }
        if (x.ended) return 0;
        if (!hold.wait_unless_stopped(until)) break;
    }
    x.cancel();
    why = StreamFailure::timed_out;
    return -1;
}

// Gives up on the exchange. A helper whose reply came whole is waited for
// until it has closed its handles and is idle again, so that the process's
// end never cuts off a helper in the middle of freeing what it held (it could
// hold a lock of the runtime that the end then waits on for ever). One still
// at work, or failing, goes on alone, touching only what it owns: closing a
// request whose body was not read to its end makes Wine's WinInet read on
// for as long as the server sends without a pause, so a server that streams
// for ever holds that helper (never the caller) until it stops.
void finish_exchange(const std::shared_ptr<WinInetExchange>& x) {
    if (!x) return;
    WinInetExchange::Hold hold(*x);
    x->cancel();
    if (!x->ended && !x->done) return;
    const ULONGLONG until = GetTickCount64() + kHelperExitMs;
    while (!x->done && hold.wait(until)) {
    }
}

// The helper ran out of memory for this exchange: so does its caller.
void fail_if_short_of_memory(WinInetExchange& x) {
    bool short_of_memory = false;
    {
        WinInetExchange::Hold hold(x);
        short_of_memory = x.failure == StreamFailure::out_of_memory;
    }
    if (short_of_memory) throw std::bad_alloc();
}

// What came back; `arrived` is false when no complete reply was read.
struct InetReply {
    bool arrived = false;
    Bytes body;
    std::string raw_headers;
    int status = 0;
};

// Runs the exchange to its end into memory within `deadline_ms`. `opened`
// is false when a handle was not obtained (the caller then leaves its
// variables as they were).
struct InetOutcome {
    bool opened = false;
    InetReply reply;
};

InetOutcome perform(InetRequest r, std::string headers, Bytes body, size_t max_body, uint32_t deadline_ms) {
    auto x = std::make_shared<WinInetExchange>();
    x->request = std::move(r);
    x->headers = std::move(headers);
    x->body = std::move(body);
    const ULONGLONG ends = GetTickCount64() + deadline_ms;
    x->wait_until.store(ends);
    InetOutcome out;
    if (!start_exchange(x)) return out;  // no thread: no request
    if (wait_for_head(*x, ends) == StreamFailure::none) {
        const uint64_t most = max_body;
        release_body(*x, ends, most > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(most));
        InetReply reply;
        std::string piece;
        StreamFailure why = StreamFailure::none;
        int64_t got = 0;
        while ((got = next_piece(*x, ends, piece, why)) > 0) reply.body += piece;
        if (got == 0) {
            WinInetExchange::Hold hold(*x);
            reply.arrived = true;
            reply.status = x->status;
            reply.raw_headers = x->raw_headers;
            out.reply = std::move(reply);
        }
    }
    // The handles are made without a word to the server: a call that ran
    // out of time has got that far.
    out.opened = x->opened.load();
    finish_exchange(x);
    fail_if_short_of_memory(*x);
    return out;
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
    r.read_timeout_ms = o.timeout_seconds == -1
                            ? 0
                            : static_cast<DWORD>(http_detail::seconds_to_ms(
                                  o.timeout_seconds > 0 ? o.timeout_seconds : kDefaultTimeoutSeconds));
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

// Sends the request; false when it was not opened (status 0, the caller's
// variables as they were). Otherwise the header block as sent goes back
// into `headers`, the post bytes are filled, and `reply` holds the reply.
template <class Options>
bool exchange(const Options& o, InetRequest r, std::string completed, std::string& headers, InetReply& reply) {
    const std::string_view verb = r.verb;
    Bytes body = body_for(o, verb);
    const uint32_t deadline = http_detail::deadline_ms(o.timeout_seconds, kDefaultTimeoutSeconds);
    InetOutcome done = perform(std::move(r), completed, std::move(body), o.max_body_bytes, deadline);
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

WinInetStream::WinInetStream() = default;

WinInetStream::~WinInetStream() { finish_exchange(x_); }

bool WinInetStream::open(std::string_view url, const WinInetStreamOptions& o) {
    finish_exchange(x_);
    x_.reset();
    head_ = {};
    failure_ = StreamFailure::none;
    reading_ = false;
    if (!starts_with_lower(url, "http://") && !starts_with_lower(url, "https://")) {
        failure_ = StreamFailure::no_reply;
        return false;
    }
    auto x = std::make_shared<WinInetExchange>();
    InetRequest& r = x->request;
    r.url = url;
    r.verb = "GET";
    r.tls = starts_with_lower(url, "https://");
    r.agent = o.agent;
    r.system_proxy = o.system_proxy;
    r.for_files = true;
    r.decode = o.decode;
    r.read_timeout_ms = o.read_timeout_ms;
    x->headers = o.headers;
    x->stop = o.stop;
    const ULONGLONG ends = GetTickCount64() + o.head_deadline_ms;
    x->wait_until.store(ends);
    x_ = x;
    if (!start_exchange(x)) {
        failure_ = StreamFailure::no_session;
        return false;
    }
    failure_ = wait_for_head(*x, ends);
    if (failure_ == StreamFailure::out_of_memory) throw std::bad_alloc();
    if (failure_ != StreamFailure::none) return false;
    WinInetExchange::Hold hold(*x);
    head_.status = x->status;
    head_.length = x->declared;
    head_.content_encoding = x->content_encoding;
    head_.range_first = x->content_range.empty() ? -1 : content_range_first(x->content_range);
    return true;
}

void WinInetStream::limit_body(uint32_t deadline_ms, int64_t max_bytes) {
    if (!x_ || reading_) return;
    reading_ = true;
    release_body(*x_, GetTickCount64() + deadline_ms, max_bytes < 0 ? 0 : max_bytes);
}

int64_t WinInetStream::read(std::string& piece) {
    if (!x_ || failure_ != StreamFailure::none) return -1;
    if (!reading_) {
        // No bounds given: the head's deadline holds for the body too.
        reading_ = true;
        release_body(*x_, x_->wait_until.load(), static_cast<int64_t>(kDefaultMaxBodyBytes));
    }
    const int64_t got = next_piece(*x_, x_->wait_until.load(), piece, failure_);
    if (failure_ == StreamFailure::out_of_memory) throw std::bad_alloc();
    if (got < 0 && failure_ == StreamFailure::none) failure_ = StreamFailure::read_failed;
    return got;
}

uint32_t body_deadline_ms(int64_t bytes, uint32_t grace_ms, uint32_t slowest_rate) {
    if (bytes < 0) bytes = 0;
    if (slowest_rate == 0) slowest_rate = 1;
    const uint64_t ms = static_cast<uint64_t>(grace_ms) + static_cast<uint64_t>(bytes) / slowest_rate * 1000 +
                        static_cast<uint64_t>(bytes) % slowest_rate * 1000 / slowest_rate;
    return ms > 0xfffffff0u ? 0xfffffff0u : static_cast<uint32_t>(ms);
}

}  // namespace util
