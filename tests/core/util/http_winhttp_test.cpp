// web_request_winhttp: the request as the mock server records it.
#include <windows.h>
#include <oaidl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/util/http.h"
#include "core/util/http_helpers.h"
#include "platform/com.h"
#include "common/http_mock.h"

using util::web_request_winhttp;

namespace {

const char* const kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

using WinHttpRequest = mock::RequestTest;

// With an empty header variable, a GET sends the four default lines as its first four headers and
// in this order: Accept, Referer (the request's own URL), Accept-Language, User-Agent. No
// Content-Type is sent, and the completed block is written back into the caller's variable.
TEST_F(WinHttpRequest, DefaultGetSendsTheDefaultHeadersInOrder) {
    std::string url = mock::http_url("/echo/" + tok + "?y=1");
    std::string headers;
    EXPECT_EQ(web_request_winhttp(url, {.extra_headers = &headers}), "ok");

    auto req = only_request();
    EXPECT_EQ(req.request_line, "GET /echo/" + tok + "?y=1 HTTP/1.1");
    std::vector<std::string> expected = {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                         std::string("User-Agent: ") + kAgent};
    // This guard keeps the slice on the next line in range, because begin() + 4 would run past the
    // end if fewer than four headers were recorded.
    ASSERT_GE(req.headers.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(req.headers.begin(), req.headers.begin() + 4), expected);
    EXPECT_TRUE(req.values("Content-Type").empty());
    // The default agent appears exactly once, so the routine's User-Agent line is not sent twice.
    EXPECT_EQ(req.values("User-Agent").size(), 1u);
    // The completed block is handed back, normalised (the leading empty line gone).
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\nUser-Agent: " + kAgent);
}

// post_text goes out byte for byte. When post_bytes is set, it is sent instead of the text, so
// "ignored" never reaches the server. Both requests carry the form Content-Type.
TEST_F(WinHttpRequest, PostAddsFormContentTypeAndSendsTheBody) {
    web_request_winhttp(mock::http_url("/echo/" + tok + "/text"), {.verb = util::HTTP_POST, .post_text = "a=1&b=中"});
    web_request_winhttp(mock::http_url("/echo/" + tok + "/bytes"),
                        {.verb = util::HTTP_POST, .post_text = "ignored", .post_bytes = std::string("\0\1bin", 5)});
    auto seen = mock::record(tok);
    // The checks below rely on seen listing the two requests in the order they were made, so
    // seen[0] is the /text request.
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& req : seen) {
        EXPECT_EQ(req.method(), "POST");
        EXPECT_EQ(req.values("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    }
    EXPECT_EQ(seen[0].body, "a=1&b=中");  // the text's own bytes, no re-encoding
    EXPECT_EQ(seen[1].body, std::string("\0\1bin", 5));
}

// Lower-case names given by the caller are capitalised word by word between dashes (x-custom-thing
// becomes X-Custom-Thing). The caller's Accept and Referer stand in for the defaults, and the
// Connection: keep-alive line is not sent with that value.
TEST_F(WinHttpRequest, CallerHeadersAreCompletedNormalisedAndFiltered) {
    std::string headers =
        "accept: text/html\r\nx-custom-thing: 1\r\nreferer: http://ref.example/\r\n"
        "Connection: keep-alive\r\nx-other: 2";
    web_request_winhttp(mock::http_url("/echo/" + tok), {.extra_headers = &headers});
    auto req = only_request();
    EXPECT_EQ(req.values("Accept"), std::vector<std::string>{"text/html"});
    EXPECT_EQ(req.values("Referer"), std::vector<std::string>{"http://ref.example/"});
    EXPECT_EQ(req.values("X-Custom-Thing"), std::vector<std::string>{"1"});
    auto names = req.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Accept"), names.end()) << "name not capitalised";
    EXPECT_NE(std::find(names.begin(), names.end(), "X-Custom-Thing"), names.end());
    for (const auto& v : req.values("Connection")) EXPECT_NE(v, "keep-alive") << "the keep-alive line was set";
    // The returned block keeps the caller's lines in their order, including the Connection line
    // that was not sent. Only the defaults it lacked, Accept-Language and User-Agent, are appended
    // at the end.
    EXPECT_EQ(headers,
              "Accept: text/html\r\nX-Custom-Thing: 1\r\nReferer: http://ref.example/\r\nConnection: keep-alive\r\n"
              "X-Other: 2\r\nAccept-Language: zh-cn\r\nUser-Agent: " + std::string(kAgent));
}

// With default_headers off, only the caller's line is sent and given back, normalised (x-single
// becomes X-Single), with no trailing CRLF added.
TEST_F(WinHttpRequest, SingleLineHeaderWithoutDefaults) {
    std::string headers = "x-single: 1";
    web_request_winhttp(mock::http_url("/echo/" + tok), {.extra_headers = &headers, .default_headers = false});
    auto req = only_request();
    EXPECT_EQ(req.values("X-Single"), std::vector<std::string>{"1"});
    EXPECT_TRUE(req.values("Referer").empty());
    EXPECT_TRUE(req.values("Accept-Language").empty());
    EXPECT_EQ(headers, "X-Single: 1");
}

// The "Cookie: " prefix is stripped before sending. In the merge, the reply's a=2 replaces a=1,
// b=deleted removes b, c=3 stays, and the lower-case set-cookie line (d=4) is ignored. Both
// variables receive "a=2; c=3", and the stale text in cookies_out is overwritten.
TEST_F(WinHttpRequest, CookiesMergedIntoBothVariables) {
    std::string url = mock::http_url("/reply?" + tok + "&header=" + mock::encode("Set-Cookie: a=2; Path=/") +
                                     "&header=" + mock::encode("Set-Cookie: b=deleted") + "&header=" +
                                     mock::encode("set-cookie: d=4"));
    std::string cookies = "Cookie: a=1; c=3", cookies_out = "stale";
    web_request_winhttp(url, {.cookies = &cookies, .cookies_out = &cookies_out});
    auto req = only_request();
    EXPECT_EQ(req.values("Cookie"), std::vector<std::string>{"a=1; c=3"});
    EXPECT_EQ(cookies, "a=2; c=3");
    EXPECT_EQ(cookies_out, "a=2; c=3");
}

// Without a merge, only the seven-character "cookie:" prefix is cut, case-insensitively, so " a=1"
// keeps its space. cookies_out gets the name=value parts of the properly cased Set-Cookie lines,
// joined with "; ", with attributes such as Path dropped.
TEST_F(WinHttpRequest, CookiesWithoutMerge) {
    std::string url = mock::http_url("/reply?" + tok + "&header=" + mock::encode("Set-Cookie: a=2; Path=/") +
                                     "&header=" + mock::encode("Set-Cookie: b=2") + "&header=" +
                                     mock::encode("set-cookie: lower=1"));
    std::string cookies = "cookie: a=1", cookies_out;
    web_request_winhttp(url, {.cookies = &cookies, .cookies_out = &cookies_out, .merge_cookies = false});
    EXPECT_EQ(only_request().values("Cookie"), std::vector<std::string>{"a=1"});
    EXPECT_EQ(cookies, " a=1");  // only the prefix is taken out of the caller's text
    EXPECT_EQ(cookies_out, "a=2; b=2");  // a lower-case header name is not a cookie
}

TEST_F(WinHttpRequest, ProxyWithCredentials) {
    // The mock is both the proxy and the server: Wine's request object ignores
    // the proxy setting (its proxy option is unimplemented) and goes direct,
    // Windows goes through the proxy; either way the request arrives here.
    std::string proxy = "127.0.0.1:" + std::to_string(mock::http_port());
    std::string url = mock::http_url("/echo/" + tok);
    // A colon inside the password is not escaped. The Basic credential is the base64 of user and
    // password joined by one colon, "user:pa:ss".
    EXPECT_EQ(web_request_winhttp(url, {.proxy = proxy, .proxy_user = "user", .proxy_password = "pa:ss"}), "ok");
    auto req = only_request();
    // The check uses find rather than equality, because a request that goes through the proxy
    // carries the absolute URL in its request line.
    EXPECT_NE(req.request_line.find("/echo/" + tok + " HTTP/1.1"), std::string::npos);
    EXPECT_EQ(req.values("Proxy-Authorization"), std::vector<std::string>{"Basic " + util::base64_encode("user:pa:ss")});
}

// Proxy credentials given without a proxy produce no Proxy-Authorization header.
TEST_F(WinHttpRequest, ProxyCredentialsOnlyWithAProxy) {
    web_request_winhttp(mock::http_url("/echo/" + tok), {.proxy_user = "user", .proxy_password = "pw"});
    EXPECT_TRUE(only_request().values("Proxy-Authorization").empty());
}

// HTTP_PUT is sent with its text body, while verb 42 lies outside the routine's verbs and goes out
// as a GET.
TEST_F(WinHttpRequest, VerbsOutsideTheRangeAreGet) {
    web_request_winhttp(mock::http_url("/echo/" + tok + "/put"), {.verb = util::HTTP_PUT, .post_text = "data"});
    web_request_winhttp(mock::http_url("/echo/" + tok + "/bad"), {.verb = 42});
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method(), "PUT");
    EXPECT_EQ(seen[0].body, "data");
    EXPECT_EQ(seen[1].method(), "GET");
}

// The caller's own WinHttpRequest object, created from its ProgID, serves two requests in a row.
// Afterwards the test's single reference must be the only one left.
TEST_F(WinHttpRequest, CallersRequestObjectIsUsedAndKeptAlive) {
    platform::ComScope com;
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"WinHttp.WinHttpRequest.5.1", &clsid));
    IDispatch* object = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)));
    int status = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(web_request_winhttp(mock::http_url("/echo/" + tok), {.status_out = &status, .request_object = object}),
                  "ok");
        EXPECT_EQ(status, 200);
    }
    EXPECT_EQ(mock::record(tok).size(), 2u);
    // The routine gave back every reference it took.
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u);
    object->Release();
}


// The caller's request object, seen through a stand-in that lets the reply
// arrive whole before the routine's first wait for it: as when the calling
// thread is held up between the send and the wait on a busy machine.
class CompleteBeforeTheWait : public IDispatch {
public:
    // The DISPIDs of Send and WaitForResponse are looked up once on the real object, so that
    // Invoke can recognise the routine's Send call by its id alone.
    explicit CompleteBeforeTheWait(IDispatch* real) : real_(real) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(L"Send"), const_cast<LPOLESTR>(L"WaitForResponse")};
        real_->GetIDsOfNames(IID_NULL, &names[0], 1, LOCALE_USER_DEFAULT, &send_id_);
        real_->GetIDsOfNames(IID_NULL, &names[1], 1, LOCALE_USER_DEFAULT, &wait_id_);
    }
    bool primed() const { return primed_; }
    bool reply_complete() const { return complete_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        // The object's own interfaces are its own.
        return real_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return real_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override {
        return real_->GetTypeInfo(i, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT n, LCID lcid, DISPID* ids) override {
        return real_->GetIDsOfNames(iid, names, n, lcid, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* error, UINT* bad_arg) override {
        const HRESULT hr = real_->Invoke(id, iid, lcid, flags, params, result, error, bad_arg);
        if (id == send_id_ && SUCCEEDED(hr) && !primed_) {
            primed_ = true;
            // Waits (up to 30 s) until the object has the whole reply.
            VARIANT seconds, done;
            VariantInit(&seconds);
            VariantInit(&done);
            V_VT(&seconds) = VT_I4;
            V_I4(&seconds) = 30;
            // The argument block holds one positional argument (the seconds) and no named ones.
            DISPPARAMS wait_params{&seconds, nullptr, 1, 0};
            // WaitForResponse returns a VARIANT_BOOL, so complete_ is true only if the call
            // succeeded, returned a VT_BOOL, and that value is not VARIANT_FALSE.
            complete_ = SUCCEEDED(real_->Invoke(wait_id_, IID_NULL, lcid, DISPATCH_METHOD, &wait_params, &done,
                                                nullptr, nullptr)) &&
                        V_VT(&done) == VT_BOOL && V_BOOL(&done) != VARIANT_FALSE;
        }
        return hr;
    }

private:
    // The real object is not owned here: the test releases it after the request.
    IDispatch* real_;
    // Both ids stay DISPID_UNKNOWN until the constructor's lookups fill them in.
    DISPID send_id_ = DISPID_UNKNOWN, wait_id_ = DISPID_UNKNOWN;
    bool primed_ = false;
    bool complete_ = false;
    ULONG refs_ = 1;
};

// A reply that is already complete when the routine first asks for it is
// that reply, not a call that waits out its time-out and fails.
TEST_F(WinHttpRequest, AReplyCompleteBeforeTheFirstWaitIsTaken) {
    platform::ComScope com;
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"WinHttp.WinHttpRequest.5.1", &clsid));
    IDispatch* object = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)));
    CompleteBeforeTheWait stand_in(object);
    int status = 0;
    const util::Bytes body =
        web_request_winhttp(mock::http_url("/echo/" + tok), {.status_out = &status, .timeout_seconds = 20,
                                                              .request_object = &stand_in});
    // Checking these two first makes a failure name its cause before the status and body are
    // compared.
    ASSERT_TRUE(stand_in.primed()) << "the routine never sent the request";
    ASSERT_TRUE(stand_in.reply_complete()) << "the stand-in's own wait for the whole reply failed";
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "ok");
    object->Release();
}

}  // namespace
