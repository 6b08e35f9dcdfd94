// web_request_winhttp: one request through the "WinHttp.WinHttpRequest.5.1"
// object, driven late-bound through IDispatch (the object's own interface
// header is not part of every SDK).
#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "core/util/detail/http_internal.h"
#include "core/util/text.h"
#include "platform/com.h"
#include "platform/com_helpers.h"
#include "platform/text.h"

namespace util {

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

// Waits for the reply of an asynchronous Send. The time-out bounds the wait
// for the status line as well: the object's own receive time-out does not
// cover a server that accepts the connection and never answers everywhere.
// Once the headers are in, each further read is bounded by the object's
// receive time-out, so a slow but steady body is never cut short.
HRESULT wait_for_reply(Request& req, DWORD header_timeout_ms) {
    const DWORD start = GetTickCount();
    bool headers = false;
    for (;;) {
        Variant wait = Variant::int32(1), done;
        HRESULT hr = req.method(u"WaitForResponse", {&wait}, done.put());
        if (FAILED(hr)) return hr;
        if (done.type() == VT_BOOL && V_BOOL(done.get()) != VARIANT_FALSE) return S_OK;
        if (!headers) {
            Variant status;
            headers = SUCCEEDED(req.get(u"Status", status.put()));
            if (!headers && header_timeout_ms > 0 && GetTickCount() - start >= header_timeout_ms) {
                req.method(u"Abort");
                return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
            }
        }
    }
}

struct Reply {
    bool arrived = false;
    Bytes body;
    std::string headers;
    int status = 0;
};

// False when the reply declared a longer body than arrived: a connection
// closed mid-body must not pass for the whole document.
bool body_complete(Request& req, const Reply& reply, bool head_request) {
    if (head_request || reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200)) {
        return true;
    }
    Variant name = text("Content-Length"), value;
    if (FAILED(req.method(u"GetResponseHeader", {&name}, value.put())) || value.type() != VT_BSTR ||
        !V_BSTR(value.get())) {
        return true;
    }
    wchar_t* end = nullptr;
    long long declared = wcstoll(V_BSTR(value.get()), &end, 10);
    if (end == V_BSTR(value.get())) return true;
    return declared == static_cast<long long>(reply.body.size());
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

}  // namespace

Bytes web_request_winhttp(std::string_view url, const WinHttpOptions& o) {
    platform::ComScope com;
    auto fail_status = [&] {
        if (o.status_out) *o.status_out = 0;
    };
    if (!com.ok()) {
        fail_status();
        return {};
    }
    const char* verb = http_verb_text(o.verb);
    const bool post = o.verb == HTTP_POST;

    platform::ComPtr<IDispatch> object;
    if (o.request_object) {
        object = platform::ComPtr<IDispatch>::share(o.request_object);
    } else if (FAILED(platform::create_dispatch(u"WinHttp.WinHttpRequest.5.1", CLSCTX_INPROC_SERVER, object))) {
        fail_status();
        return {};
    }
    Request req(object.get());

    const long timeout_ms = o.timeout_seconds == -1 ? 0 : o.timeout_seconds > 0 ? o.timeout_seconds * 1000L : 15000L;
    if (o.timeout_seconds != -1) {
        Variant ms = Variant::int32(timeout_ms);  // resolve, connect, send, receive
        req.method(u"SetTimeouts", {&ms, &ms, &ms, &ms});
    }

    Reply reply;
    std::string local_headers;
    std::string& headers = o.extra_headers ? *o.extra_headers : local_headers;
    {
        // Asynchronous, so that the wait below can give up on a stalled server.
        Variant method = text(verb), address = text(url), async = Variant::boolean(true);
        HRESULT opened = req.method(u"Open", {&method, &address, &async});
        if (SUCCEEDED(opened)) {
            // After Open: some implementations start every Open from the
            // default proxy configuration.
            if (!o.proxy.empty()) {
                Variant setting = Variant::int32(kProxySettingProxy), server = text(o.proxy);
                req.method(u"SetProxy", {&setting, &server});
            }
            if (o.no_redirect) {
                Variant index = Variant::int32(kOptionEnableRedirects), value = Variant::boolean(false);
                req.put(u"Option", {&index, &value});
            }
            // Certificate checks stay as the object makes them: the
            // SslErrorIgnoreFlags option is never touched.
            if (o.default_headers) {
                headers = http_detail::complete_headers(headers, url,
                                                        {.ignore_case = true,
                                                         .empty_becomes_accept = false,
                                                         .user_agent = true,
                                                         .content_type = post});
            }
            if (o.normalize_header_names) headers = normalize_header_names(headers);
            if (!o.proxy.empty() && !o.proxy_user.empty()) {
                Variant user = text(o.proxy_user), password = text(o.proxy_password),
                        flags = Variant::int32(o.credential_target);
                req.method(u"SetCredentials", {&user, &password, &flags});
                if (o.credential_target == 1) {
                    req.set_header("Proxy-Authorization",
                                   "Basic " + base64_encode(o.proxy_user + ":" + o.proxy_password));
                }
            }
            if (o.cookies) {
                if (!o.cookies->empty() && find_text(*o.cookies, "Cookie:", 1, true) > 0) {
                    *o.cookies = replace_text(*o.cookies, "Cookie:", "", -1, 1, false);
                }
                req.set_header("Cookie", *o.cookies);
            }
            set_header_lines(req, headers);

            HRESULT sent;
            // Text goes out as its own bytes, exactly as the WinInet routines
            // send it; no code-page guess by the object.
            const Bytes& payload = !o.post_bytes.empty() ? o.post_bytes : o.post_text;
            if (!payload.empty()) {
                Variant body = Variant::bytes(payload);
                sent = body.type() != VT_EMPTY ? req.method(u"Send", {&body}) : E_OUTOFMEMORY;
            } else {
                sent = req.method(u"Send");
            }
            if (SUCCEEDED(sent)) sent = wait_for_reply(req, static_cast<DWORD>(timeout_ms));
            if (SUCCEEDED(sent)) {
                Variant status, status_number, all, content;
                if (SUCCEEDED(req.get(u"Status", status.put())) && status.convert(VT_I4, status_number)) {
                    reply.arrived = true;
                    reply.status = V_I4(status_number.get());
                }
                if (reply.arrived) {
                    if (SUCCEEDED(req.get(u"ResponseBody", content.put()))) reply.body = content.array_bytes();
                    if (SUCCEEDED(req.method(u"GetAllResponseHeaders", {}, all.put()))) {
                        reply.headers = platform::u16_to_gbk(all.bstr_text());
                    }
                    // A reply cut off mid-body counts as none at all.
                    if (!body_complete(req, reply, o.verb == HTTP_HEAD)) reply = Reply{};
                }
            }
        }
    }
    object.reset();

    if (o.headers_out) *o.headers_out = reply.headers;
    if (o.status_out) *o.status_out = reply.status;
    std::string received = received_cookies(reply.headers, SetCookieRule::exact_name);
    if (o.merge_cookies && o.cookies) received = merge_cookies(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return reply.body;
}

}  // namespace util
