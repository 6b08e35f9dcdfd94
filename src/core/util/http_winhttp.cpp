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
#include "platform/text.h"

namespace util {

namespace {

constexpr long kOptionEnableRedirects = 6;
constexpr long kProxySettingProxy = 2;

// A VARIANT that clears itself.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;

    static void text(Var& out, std::string_view s) {
        std::wstring w = platform::to_wide(s);
        out.v.vt = VT_BSTR;
        out.v.bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    }
    static void number(Var& out, long n) {
        out.v.vt = VT_I4;
        out.v.lVal = n;
    }
    static void boolean(Var& out, bool b) {
        out.v.vt = VT_BOOL;
        out.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
    static bool bytes(Var& out, std::string_view b) {
        SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
        if (!sa) return false;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(sa, &data))) {
            SafeArrayDestroy(sa);
            return false;
        }
        memcpy(data, b.data(), b.size());
        SafeArrayUnaccessData(sa);
        out.v.vt = VT_ARRAY | VT_UI1;
        out.v.parray = sa;
        return true;
    }
};

// Late-bound calls on the request object. Arguments are given in their
// natural order; Invoke wants them reversed.
class Request {
public:
    explicit Request(IDispatch* d) : d_(d) {}

    HRESULT call(const wchar_t* name, WORD flags, std::vector<VARIANT*> args, VARIANT* result = nullptr) {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<VARIANT> reversed;
        reversed.reserve(args.size());
        for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
        DISPPARAMS params{};
        params.cArgs = static_cast<UINT>(reversed.size());
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        DISPID put = DISPID_PROPERTYPUT;
        if (flags & DISPATCH_PROPERTYPUT) {
            params.cNamedArgs = 1;
            params.rgdispidNamedArgs = &put;
        }
        return d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
    }

    HRESULT method(const wchar_t* name, std::vector<VARIANT*> args = {}, VARIANT* result = nullptr) {
        return call(name, DISPATCH_METHOD, std::move(args), result);
    }

    HRESULT set_header(std::string_view name, std::string_view value) {
        Var n, v;
        Var::text(n, name);
        Var::text(v, value);
        return method(L"SetRequestHeader", {&n.v, &v.v});
    }

private:
    IDispatch* d_;
};

Bytes safearray_bytes(const VARIANT& v) {
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return {};
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    if (hi < lo) return {};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(v.parray, &data))) return {};
    Bytes out(static_cast<const char*>(data), static_cast<size_t>(hi - lo + 1));
    SafeArrayUnaccessData(v.parray);
    return out;
}

// Waits for the reply of an asynchronous Send. The time-out bounds the wait
// for the status line as well: the object's own receive time-out does not
// cover a server that accepts the connection and never answers everywhere.
// Once the headers are in, each further read is bounded by the object's
// receive time-out, so a slow but steady body is never cut short.
HRESULT wait_for_reply(Request& req, DWORD header_timeout_ms) {
    const DWORD start = GetTickCount();
    bool headers = false;
    for (;;) {
        Var wait, done;
        Var::number(wait, 1);
        HRESULT hr = req.method(L"WaitForResponse", {&wait.v}, &done.v);
        if (FAILED(hr)) return hr;
        if (done.v.vt == VT_BOOL && done.v.boolVal != VARIANT_FALSE) return S_OK;
        if (!headers) {
            Var status;
            headers = SUCCEEDED(req.call(L"Status", DISPATCH_PROPERTYGET, {}, &status.v));
            if (!headers && header_timeout_ms > 0 && GetTickCount() - start >= header_timeout_ms) {
                req.method(L"Abort");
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
    Var name, value;
    Var::text(name, "Content-Length");
    if (FAILED(req.method(L"GetResponseHeader", {&name.v}, &value.v)) || value.v.vt != VT_BSTR || !value.v.bstrVal) {
        return true;
    }
    wchar_t* end = nullptr;
    long long declared = wcstoll(value.v.bstrVal, &end, 10);
    if (end == value.v.bstrVal) return true;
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

    IDispatch* object = nullptr;
    if (o.request_object) {
        object = o.request_object;
        object->AddRef();
    } else {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(L"WinHttp.WinHttpRequest.5.1", &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&object)))) {
            fail_status();
            return {};
        }
    }
    Request req(object);

    const long timeout_ms = o.timeout_seconds == -1 ? 0 : o.timeout_seconds > 0 ? o.timeout_seconds * 1000L : 15000L;
    if (o.timeout_seconds != -1) {
        Var a, b, c, d;  // resolve, connect, send, receive
        Var::number(a, timeout_ms);
        Var::number(b, timeout_ms);
        Var::number(c, timeout_ms);
        Var::number(d, timeout_ms);
        req.method(L"SetTimeouts", {&a.v, &b.v, &c.v, &d.v});
    }

    Reply reply;
    std::string local_headers;
    std::string& headers = o.extra_headers ? *o.extra_headers : local_headers;
    {
        Var method, address, async;
        Var::text(method, verb);
        Var::text(address, url);
        // Asynchronous, so that the wait below can give up on a stalled server.
        Var::boolean(async, true);
        HRESULT opened = req.method(L"Open", {&method.v, &address.v, &async.v});
        if (SUCCEEDED(opened)) {
            // After Open: some implementations start every Open from the
            // default proxy configuration.
            if (!o.proxy.empty()) {
                Var setting, server;
                Var::number(setting, kProxySettingProxy);
                Var::text(server, o.proxy);
                req.method(L"SetProxy", {&setting.v, &server.v});
            }
            if (o.no_redirect) {
                Var index, value;
                Var::number(index, kOptionEnableRedirects);
                Var::boolean(value, false);
                req.call(L"Option", DISPATCH_PROPERTYPUT, {&index.v, &value.v});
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
                Var user, password, flags;
                Var::text(user, o.proxy_user);
                Var::text(password, o.proxy_password);
                Var::number(flags, o.credential_target);
                req.method(L"SetCredentials", {&user.v, &password.v, &flags.v});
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

            Var body;
            HRESULT sent;
            if (!o.post_bytes.empty()) {
                sent = Var::bytes(body, o.post_bytes) ? req.method(L"Send", {&body.v}) : E_OUTOFMEMORY;
            } else if (!o.post_text.empty()) {
                // The text goes out as its own bytes, exactly as the WinInet
                // routines send it; no code-page guess by the object.
                sent = Var::bytes(body, o.post_text) ? req.method(L"Send", {&body.v}) : E_OUTOFMEMORY;
            } else {
                sent = req.method(L"Send");
            }
            if (SUCCEEDED(sent)) sent = wait_for_reply(req, static_cast<DWORD>(timeout_ms));
            if (SUCCEEDED(sent)) {
                Var status, all, content;
                if (SUCCEEDED(req.call(L"Status", DISPATCH_PROPERTYGET, {}, &status.v)) &&
                    SUCCEEDED(VariantChangeType(&status.v, &status.v, 0, VT_I4))) {
                    reply.arrived = true;
                    reply.status = status.v.lVal;
                }
                if (reply.arrived) {
                    if (SUCCEEDED(req.call(L"ResponseBody", DISPATCH_PROPERTYGET, {}, &content.v))) {
                        reply.body = safearray_bytes(content.v);
                    }
                    if (SUCCEEDED(req.method(L"GetAllResponseHeaders", {}, &all.v)) && all.v.vt == VT_BSTR &&
                        all.v.bstrVal) {
                        reply.headers = platform::from_wide(std::wstring_view(all.v.bstrVal, SysStringLen(all.v.bstrVal)));
                    }
                    // A reply cut off mid-body counts as none at all.
                    if (!body_complete(req, reply, o.verb == HTTP_HEAD)) reply = Reply{};
                }
            }
        }
    }
    object->Release();

    if (o.headers_out) *o.headers_out = reply.headers;
    if (o.status_out) *o.status_out = reply.status;
    std::string received = received_cookies(reply.headers, SetCookieRule::exact_name);
    if (o.merge_cookies && o.cookies) received = merge_cookies(*o.cookies, received);
    if (o.cookies_out) *o.cookies_out = received;
    return reply.body;
}

}  // namespace util
