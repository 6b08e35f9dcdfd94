// web_request_winhttp: one request through the "WinHttp.WinHttpRequest.5.1"
// object, driven late-bound through IDispatch (the object's own interface
// header is not part of every SDK).
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "core/util/detail/http_internal.h"
#include "core/util/threads.h"
#include "core/util/text.h"
#include "platform/com.h"
#include "platform/com_helpers.h"
#include "platform/text.h"

namespace util {

// The object's own interface as far as its wait. The late-bound call
// cannot show a wait's answer as the object left it, and Wine's object
// answers a wait that comes after the reply is complete with success and
// no answer at all (which the late-bound call turns into "not yet"): a
// thread held up between the send and its first wait then waited out the
// whole deadline for a reply it already had. (The interface's header is not
// part of every SDK.) Declared outside the unnamed namespace: there the
// compiler, seeing no implementation of it, would bind its calls to none.
struct WinHttpRequestCalls : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetProxy(long, VARIANT, VARIANT) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCredentials(BSTR, BSTR, long) = 0;
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR, BSTR, VARIANT) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRequestHeader(BSTR, BSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResponseHeader(BSTR, BSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllResponseHeaders(BSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Send(VARIANT) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(long*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusText(BSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseText(BSTR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseBody(VARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseStream(VARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Option(long, VARIANT*) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Option(long, VARIANT) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForResponse(VARIANT, VARIANT_BOOL*) = 0;
};

namespace {

constexpr long kOptionEnableRedirects = 6;
constexpr long kProxySettingProxy = 2;

using platform::LateBound;
using platform::Variant;

Variant text(std::string_view s) { return Variant::text(platform::to_wide(s)); }

// The request object's calls, late-bound.
class Request {
public:
    explicit Request(IDispatch* d) : object_(d) {}

    HRESULT method(std::u16string_view name, std::initializer_list<const Variant*> args = {},
                   VARIANT* result = nullptr) {
        return object_.call(name, args, result);
    }
    HRESULT get(std::u16string_view name, VARIANT* result) { return object_.get(name, result); }
    HRESULT put(std::u16string_view name, std::initializer_list<const Variant*> args) {
        return object_.put(name, args);
    }
    HRESULT set_header(std::string_view name, std::string_view value) {
        Variant n = text(name), v = text(value);
        return method(u"SetRequestHeader", {&n, &v});
    }

private:
    LateBound object_;
};

struct Reply {
    bool arrived = false;
    Bytes body;
    std::string headers;
    int status = 0;
};

// The declared body length: -1 when the reply gives none, -2 when what it
// gives is no length.
int64_t declared_length(Request& req) {
    Variant name = text("Content-Length"), value;
    if (FAILED(req.method(u"GetResponseHeader", {&name}, value.put())) || value.type() != VT_BSTR) return -1;
    // Wine's object counts the terminating zero into the text's length.
    std::u16string length = value.bstr_text();
    length.erase(std::find(length.begin(), length.end(), u'\0'), length.end());
    const int64_t n = http_detail::parse_content_length(platform::u16_to_gbk(length));
    return n >= 0 ? n : -2;
}

bool bodyless(int status, bool head_request) {
    return head_request || status == 204 || status == 304 || (status >= 100 && status < 200);
}

constexpr IID kWinHttpRequestIid = {0x016fe2ec, 0xb2c8, 0x45f8, {0xb2, 0x3b, 0x39, 0xe5, 0x3a, 0x75, 0x39, 0x6b}};

// One wait of up to a second; `done` when the reply is complete.
HRESULT wait_step(Request& req, WinHttpRequestCalls* direct, bool& done) {
    Variant second = Variant::int32(1);
    if (direct != nullptr) {
        constexpr VARIANT_BOOL kNoAnswer = 1;  // neither VARIANT_TRUE nor VARIANT_FALSE
        VARIANT_BOOL answer = kNoAnswer;
        const HRESULT hr = direct->WaitForResponse(*second.get(), &answer);
        done = SUCCEEDED(hr) && answer != VARIANT_FALSE;
        return hr;
    }
    Variant answer;
    const HRESULT hr = req.method(u"WaitForResponse", {&second}, answer.put());
    done = answer.type() == VT_BOOL && V_BOOL(answer.get()) != VARIANT_FALSE;
    return hr;
}

// Waits for the reply of an asynchronous Send, one second at a time, until
// it is complete or the call's deadline passes (the
// object's own time-outs bound single reads only), or the declared body
// is too long or no length at all.
HRESULT wait_for_reply(Request& req, WinHttpRequestCalls* direct, ULONGLONG deadline, size_t max_body,
                       bool head_request) {
    bool headers = false;
    for (;;) {
        bool done = false;
        HRESULT hr = wait_step(req, direct, done);
        if (FAILED(hr)) return hr;
        if (done) return S_OK;
        if (!headers) {
            Variant status, number;
            headers = SUCCEEDED(req.get(u"Status", status.put())) && status.convert(VT_I4, number);
            if (headers && !bodyless(V_I4(number.get()), head_request)) {
                const int64_t declared = declared_length(req);
                if (declared == -2 || declared > static_cast<int64_t>(max_body)) {
                    return E_FAIL;
                }
            }
        }
        // A worker asked to stop gives up as it would at the deadline.
        if (GetTickCount64() >= deadline || stop_requested()) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
}

// False when the reply declared another body length than arrived: a
// connection closed mid-body must not pass for the whole document.
bool body_complete(Request& req, const Reply& reply, bool head_request) {
    if (bodyless(reply.status, head_request)) return true;
    const int64_t declared = declared_length(req);
    if (declared == -1) return true;
    return declared == static_cast<int64_t>(reply.body.size());
}

void set_header_lines(Request& req, const std::string& headers) {
    if (headers.find("\r\n") == std::string::npos) {
        if (!headers.empty()) req.set_header(header_name(headers), header_value(headers));
        return;
    }
    for (const auto& line : split_text(headers, "\r\n")) {
        if (line.empty()) continue;
        std::string name = header_name(line);
        std::string value = header_value(line);
        // The object manages its own connection reuse.
        if (name == "Connection" && value == "keep-alive") continue;
        req.set_header(name, value);
    }
}

// Everything one request needs, prepared before the caller's variables
// are touched.
struct Prepared {
    std::string url;
    const char* verb = "GET";
    bool head_request = false;
    bool set_timeouts = true;
    long timeout_ms = 15000;
    std::string proxy, proxy_user, proxy_password;
    int credential_target = 1;
    bool no_redirect = false;
    bool send_cookie = false;
    std::string cookie;
    std::string headers;  // completed and normalised
    Bytes payload;
    size_t max_body = kDefaultMaxBodyBytes;
};

struct Outcome {
    bool created = false;
    bool opened = false;
    Reply reply;
};

// An aborted request can leave the object's own worker threads running for
// a moment after the object is gone; the apartment's end must then not
// unload the code they run (under Wine that was a crash in the next
// request). Keeps the module that implements the object loaded for good.
void pin_module_of(IDispatch* object) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(*reinterpret_cast<void**>(object)), &module);
}

void keep_abandoned(const platform::ComPtr<IDispatch>& object) {
    static std::mutex lock;
    static std::vector<platform::ComPtr<IDispatch>>* kept = new std::vector<platform::ComPtr<IDispatch>>;
    std::lock_guard<std::mutex> hold(lock);
    kept->push_back(object);
}

// One request on `object` (made here when null; COM is initialised on the
// thread). Sets `created` and `opened` as it gets there. Returns by
// `deadline` (plus one wait step) whatever the server does.
void perform(IDispatch* given, const Prepared& p, Outcome& out, ULONGLONG deadline) {
    platform::ComPtr<IDispatch> object = platform::ComPtr<IDispatch>::share(given);
    if (!object && FAILED(platform::create_dispatch(u"WinHttp.WinHttpRequest.5.1", CLSCTX_INPROC_SERVER, object))) {
        return;
    }
    out.created = true;
    pin_module_of(object.get());
    Request req(object.get());
    if (p.set_timeouts) {
        Variant ms = Variant::int32(p.timeout_ms);  // resolve, connect, send, receive
        req.method(u"SetTimeouts", {&ms, &ms, &ms, &ms});
    }
    // Asynchronous, so that the wait below can give up on a stalled server.
    Variant method = text(p.verb), address = text(p.url), async = Variant::boolean(true);
    if (FAILED(req.method(u"Open", {&method, &address, &async}))) return;
    out.opened = true;
    // After Open: some implementations start every Open from the default
    // proxy configuration.
    if (!p.proxy.empty()) {
        Variant setting = Variant::int32(kProxySettingProxy), server = text(p.proxy);
        req.method(u"SetProxy", {&setting, &server});
    }
    if (p.no_redirect) {
        Variant index = Variant::int32(kOptionEnableRedirects), value = Variant::boolean(false);
        req.put(u"Option", {&index, &value});
    }
    // Certificate checks stay as the object makes them: the
    // SslErrorIgnoreFlags option is never touched.
    if (!p.proxy.empty() && !p.proxy_user.empty()) {
        Variant user = text(p.proxy_user), password = text(p.proxy_password),
                flags = Variant::int32(p.credential_target);
        req.method(u"SetCredentials", {&user, &password, &flags});
        if (p.credential_target == 1) {
            req.set_header("Proxy-Authorization", "Basic " + base64_encode(p.proxy_user + ":" + p.proxy_password));
        }
    }
    if (p.send_cookie) req.set_header("Cookie", p.cookie);
    set_header_lines(req, p.headers);

    HRESULT sent;
    if (!p.payload.empty()) {
        Variant body = Variant::bytes(p.payload);
        sent = body.type() != VT_EMPTY ? req.method(u"Send", {&body}) : E_OUTOFMEMORY;
    } else {
        sent = req.method(u"Send");
    }
    if (SUCCEEDED(sent)) {
        WinHttpRequestCalls* direct = nullptr;
        if (FAILED(object->QueryInterface(kWinHttpRequestIid, reinterpret_cast<void**>(&direct)))) direct = nullptr;
        sent = wait_for_reply(req, direct, deadline, p.max_body, p.head_request);
        if (direct != nullptr) direct->Release();
    }
    if (FAILED(sent)) {
        req.method(u"Abort");
        // Wine's object goes on with its transfer for a while after an
        // abort, on a worker of its own that still uses the object: freeing
        // it now crashed the process moments later. An object given up on
        // is therefore kept, never used again and never freed.
        if (!given) keep_abandoned(object);
        return;
    }
    Reply reply;
    Variant status, status_number, all, content;
    if (FAILED(req.get(u"Status", status.put())) || !status.convert(VT_I4, status_number)) return;
    reply.arrived = true;
    reply.status = V_I4(status_number.get());
    if (SUCCEEDED(req.get(u"ResponseBody", content.put()))) reply.body = content.array_bytes();
    if (SUCCEEDED(req.method(u"GetAllResponseHeaders", {}, all.put()))) {
        reply.headers = platform::u16_to_gbk(all.bstr_text());
    }
    // A reply cut off mid-body, or longer than allowed, counts as none.
    if (reply.body.size() > p.max_body || !body_complete(req, reply, p.head_request)) return;
    out.reply = std::move(reply);
}

}  // namespace

Bytes web_request_winhttp(std::string_view url, const WinHttpOptions& o) {
    Prepared prepared;
    Prepared* p = &prepared;
    p->url = std::string(url);
    p->verb = http_verb_text(o.verb);
    p->head_request = o.verb == HTTP_HEAD;
    p->set_timeouts = o.timeout_seconds != -1;
    p->timeout_ms = o.timeout_seconds > 0 ? http_detail::seconds_to_ms(o.timeout_seconds) : 15000L;
    p->proxy = o.proxy;
    p->proxy_user = o.proxy_user;
    p->proxy_password = o.proxy_password;
    p->credential_target = o.credential_target;
    p->no_redirect = o.no_redirect;
    p->max_body = o.max_body_bytes;
    // Text goes out as its own bytes, exactly as the WinInet routines send
    // it; no code-page guess by the object.
    p->payload = !o.post_bytes.empty() ? o.post_bytes : o.post_text;

    // The caller's variables change only once the request was opened.
    std::string local_headers;
    std::string& headers = o.extra_headers ? *o.extra_headers : local_headers;
    std::string completed = headers;
    if (o.default_headers) {
        completed = http_detail::complete_headers(completed, url,
                                                  {.ignore_case = true,
                                                   .empty_becomes_accept = false,
                                                   .user_agent = true,
                                                   .content_type = o.verb == HTTP_POST});
    }
    if (o.normalize_header_names) completed = normalize_header_names(completed);
    p->headers = completed;
    std::string cookie;
    if (o.cookies) {
        cookie = *o.cookies;
        if (!cookie.empty() && find_text(cookie, "Cookie:", 1, true) > 0) {
            cookie = replace_text(cookie, "Cookie:", "", -1, 1, false);
        }
        p->send_cookie = true;
        p->cookie = cookie;
    }

    // The whole call runs here, on the caller's thread and in its apartment
    // (a caller's own object belongs to it): the object works
    // asynchronously, and the wait gives up at the deadline and aborts.
    const uint32_t deadline = http_detail::deadline_ms(o.timeout_seconds, 15);
    Outcome out;
    {
        platform::ComScope com;
        if (com.ok()) perform(o.request_object, *p, out, GetTickCount64() + deadline);
    }
    if (!out.created) {
        if (o.status_out) *o.status_out = 0;
        return {};
    }
    if (out.opened) {
        headers = std::move(completed);
        if (o.cookies) *o.cookies = cookie;
    }
    Reply reply = std::move(out.reply);

    if (o.headers_out) *o.headers_out = reply.headers;
    if (o.status_out) *o.status_out = reply.status;
    std::string received = received_cookies(reply.headers, SetCookieRule::exact_name);
    if (o.merge_cookies && o.cookies) received = merge_cookies(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return reply.body;
}

}  // namespace util
