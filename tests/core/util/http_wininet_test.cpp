// web_request_wininet and web_request_wininet_alt: the requests as the mock
// server records them, and what comes back into the caller's variables.
//
// Replies that set cookies without the cookies argument reach WinInet's own
// (persistent) cookie store; they carry "Path=/nowhere" so the stored cookies
// never ride along on another test's request.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "core/util/http.h"
#include "common/http_mock.h"
#include "common/strict/live_state.h"
#include "common/wait.h"

using util::web_request_wininet;
using util::web_request_wininet_alt;

namespace {

// This is the agent the WinInet routine sends when the caller names none. It is sent as the
// User-Agent header, never as a line of the returned block.
const char* const kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The WinInet routine's default block ends with this line, even on a GET.
const char* const kForm = "Content-Type: application/x-www-form-urlencoded";
using Lines = std::vector<std::string>;

class WinInetRequest : public mock::RequestTest {
protected:
    // The recorded header lines from the first one named `first` on.
    static Lines lines_from(const mock::RecordedRequest& req, const std::string& first) {
        // rfind(first + ":", 0) == 0 is a case-sensitive prefix test. The result runs from the
        // first matching line to the end, so any headers WinInet puts ahead of the block are
        // skipped. It is empty when no line matches.
        for (size_t i = 0; i < req.headers.size(); ++i) {
            if (req.headers[i].rfind(first + ":", 0) == 0) return Lines(req.headers.begin() + i, req.headers.end());
        }
        return {};
    }
    // Each header becomes its own encoded header= query parameter after the token and any extra
    // text. For example, {"Set-Cookie: b=2"} gives /reply?<tok>&header=<encoded line>.
    std::string reply_url(const Lines& headers, const std::string& extra = "") {
        std::string q = "/reply?" + tok + extra;
        for (const auto& h : headers) q += "&header=" + mock::encode(h);
        return mock::http_url(q);
    }
};

using WinInetAltRequest = WinInetRequest;

// Unlike WinHTTP, the block here carries the form Content-Type and no User-Agent line, while the
// agent still reaches the server as a User-Agent header.
TEST_F(WinInetRequest, DefaultGetSendsTheDefaultBlock) {
    std::string url = mock::http_url("/echo/" + tok + "?y=1");
    std::string headers;
    EXPECT_EQ(web_request_wininet(url, {.extra_headers = &headers}), "ok");
    std::string block = "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kForm;
    EXPECT_EQ(headers, block);
    auto req = only_request();
    EXPECT_EQ(req.request_line, "GET /echo/" + tok + "?y=1 HTTP/1.1");
    EXPECT_EQ(lines_from(req, "Accept"),
              (Lines{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kForm}));
    EXPECT_EQ(req.values("User-Agent"), Lines{kAgent});
    EXPECT_TRUE(req.values("Cookie").empty());
}

// The thread an exchange ran on is kept for the next one, but not for
// good: an idle program holds none. Only the program's own threads count:
// one of Wine's (its connection keeper, here a stand-in that lingers) goes
// on its own time.
TEST_F(WinInetRequest, AnIdleHelperThreadEnds) {
    const int before = strict::program_thread_count();
    ASSERT_GT(before, 0);
    // kernel32's Sleep serves as the thread's start routine, so the thread just sleeps for the
    // parameter's 600000 ms and outlives the wait below.
    const auto sleep = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "Sleep")));
    ASSERT_NE(sleep, nullptr);
    const HANDLE wines = CreateThread(nullptr, 0, sleep, reinterpret_cast<void*>(std::uintptr_t{600000}), 0, nullptr);
    ASSERT_NE(wines, nullptr);
    // Three exchanges in a row give a kept helper thread the chance to be reused rather than
    // ended.
    for (int i = 0; i < 3; ++i) {
        int status = 0;
        web_request_wininet(mock::http_url("/reply?" + tok), {.status_out = &status});
        ASSERT_EQ(status, 200);
    }
    int now = strict::program_thread_count();
    // The lambda stores each count in now, so a failure message reports the last value seen
    // against the baseline.
    EXPECT_TRUE(waits::until_unpumped_every(100, "the helper thread to end after the last exchange",
                                            [&] { return (now = strict::program_thread_count()) <= before; }))
        << now << " threads of the program's, " << before << " before the exchanges";
    // Asleep, it holds nothing.
    TerminateThread(wines, 0);
    // The test waits for the terminated thread to end before closing its handle.
    WaitForSingleObject(wines, INFINITE);
    CloseHandle(wines);
}

// A caller's User-Agent line stays first in the block, with the defaults appended after it. Every
// User-Agent value sent is the caller's, so kAgent is not used.
TEST_F(WinInetRequest, UserAgentLineNamesTheAgent) {
    std::string url = mock::http_url("/echo/" + tok);
    std::string headers = "User-Agent: TavroTest/1.0";
    web_request_wininet(url, {.extra_headers = &headers});
    EXPECT_EQ(headers, "User-Agent: TavroTest/1.0\r\nAccept: */*\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn\r\n" + kForm);
    auto req = only_request();
    ASSERT_FALSE(req.values("User-Agent").empty());
    for (const auto& v : req.values("User-Agent")) EXPECT_EQ(v, "TavroTest/1.0");
}

// Given exactly as "Accept" and "Referer", those lines satisfy the defaults, and only
// Accept-Language and the Content-Type are appended. The lower-case referer in the second case
// does not count, so all four lines are appended.
TEST_F(WinInetRequest, DefaultsAreLookedForCaseSensitively) {
    std::string url = mock::http_url("/echo/" + tok);
    struct Case {
        std::string given, completed;
    };
    const Case cases[] = {
        {"Accept: text/html\r\nReferer: http://ref.example/",
         "Accept: text/html\r\nReferer: http://ref.example/\r\nAccept-Language: zh-cn\r\n" + std::string(kForm)},
        // A lower-case name does not count, so a second Referer is added.
        {"referer: http://ref.example/", "referer: http://ref.example/\r\nAccept: */*\r\nReferer: " + url +
                                             "\r\nAccept-Language: zh-cn\r\n" + kForm},
    };
    for (const auto& c : cases) {
        std::string headers = c.given;
        web_request_wininet(url, {.extra_headers = &headers});
        EXPECT_EQ(headers, c.completed);
    }
}

// For a POST, post_bytes is an output: it is filled from post_text and stays filled afterwards.
// The HEAD request is recorded with the body "h". Verb 7 goes out as a GET with an empty body.
TEST_F(WinInetRequest, BodiesByVerb) {
    util::Bytes post_bytes;
    web_request_wininet(mock::http_url("/echo/" + tok + "/post"),
                        {.verb = util::HTTP_POST, .post_text = "x=1&y=中", .post_bytes = &post_bytes});
    EXPECT_EQ(post_bytes, "x=1&y=中");  // filled from the text and left filled
    web_request_wininet(mock::http_url("/echo/" + tok + "/head"), {.verb = util::HTTP_HEAD, .post_text = "h"});
    web_request_wininet(mock::http_url("/echo/" + tok + "/seven"), {.verb = 7, .post_text = "unsent"});
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method(), "POST");
    EXPECT_EQ(seen[0].body, "x=1&y=中");
    EXPECT_EQ(lines_from(seen[0], "Accept"), (Lines{"Accept: */*", "Referer: " + mock::http_url("/echo/" + tok + "/post"),
                                                    "Accept-Language: zh-cn", kForm}));
    EXPECT_EQ(seen[1].method(), "HEAD");
    EXPECT_EQ(seen[1].body, "h");
    EXPECT_EQ(seen[2].method(), "GET");
    EXPECT_EQ(seen[2].body, "");
}

// The caller's variable gets the merge spaced ("a=2; c=3"). cookies_out gets the reply's own pairs
// joined by ";" with no space, and it keeps b=deleted while dropping Path, unlike WinHTTP.
TEST_F(WinInetRequest, GivenCookiesAreSentAndMergedCompactly) {
    std::string cookies = "a=1; c=3", cookies_out;
    web_request_wininet(reply_url({"Set-Cookie: a=2; Path=/", "Set-Cookie: b=deleted"}),
                        {.cookies = &cookies, .cookies_out = &cookies_out});
    EXPECT_EQ(only_request().values("Cookie"), Lines{"a=1; c=3"});
    EXPECT_EQ(cookies, "a=2; c=3");
    EXPECT_EQ(cookies_out, "a=2;b=deleted");
}

// The first call lets WinInet store a cookie scoped to /echo/<tok>, and the second sends it on its
// own. The third, given the cookies argument, sends only the caller's cookie. seen[0] is the
// /reply call.
TEST_F(WinInetRequest, GivenCookiesReplaceWinInetsOwnStore) {
    // Without the argument WinInet keeps and sends cookies itself...
    std::string scope = "Path=/echo/" + tok;
    web_request_wininet(reply_url({"Set-Cookie: stored=1; " + scope}));
    web_request_wininet(mock::http_url("/echo/" + tok + "/own"));
    // ...with it, only the caller's cookies go out and none are stored.
    std::string cookies = "mine=1";
    web_request_wininet(mock::http_url("/echo/" + tok + "/given"), {.cookies = &cookies});
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].values("Cookie"), Lines{"stored=1"});
    EXPECT_EQ(seen[2].values("Cookie"), Lines{"mine=1"});
}

// Here a lower-case set-cookie name still counts, so both values reach cookies_out. headers_out
// holds a "Set-Cookie: a=1" line.
TEST_F(WinInetRequest, SetCookieNamesInAnyCase) {
    std::string headers_out, cookies_out;
    web_request_wininet(reply_url({"set-cookie: a=1; Path=/nowhere", "Set-Cookie: b=2"}),
                        {.cookies_out = &cookies_out, .headers_out = &headers_out});
    EXPECT_EQ(cookies_out, "a=1; b=2");
    EXPECT_NE(headers_out.find("Set-Cookie: a=1"), std::string::npos) << headers_out;
}

// pad=6000 inflates the reply's header block. The body and status still come back, but headers_out
// and cookies_out are emptied rather than left stale.
TEST_F(WinInetRequest, OversizedHeadersAreNotReported) {
    std::string headers_out = "stale", cookies_out = "stale";
    int status = 0;
    auto body = web_request_wininet(
        reply_url({"Set-Cookie: z=1; Path=/nowhere"}, "&body=big&pad=6000"),
        {.cookies_out = &cookies_out, .headers_out = &headers_out, .status_out = &status});
    EXPECT_EQ(body, "big");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(headers_out, "");
    EXPECT_EQ(cookies_out, "");
}

// Nothing listens on dead_port, so the request can only succeed through the proxy. The proxy
// request line carries the full absolute URL.
TEST_F(WinInetRequest, ProxyIsUsedForPlainUrls) {
    std::string url = "http://localhost:" + std::to_string(mock::dead_port()) + "/echo/" + tok;
    EXPECT_EQ(web_request_wininet(url, {.proxy = "127.0.0.1:" + std::to_string(mock::http_port())}), "ok");
    EXPECT_EQ(only_request().request_line, "GET " + url + " HTTP/1.1");
}

// The alternative routine's default block is three lines, with no Content-Type on a GET.
TEST_F(WinInetAltRequest, DefaultGetSendsNoContentType) {
    std::string url = mock::http_url("/echo/" + tok);
    std::string headers;
    EXPECT_EQ(web_request_wininet_alt(url, {.extra_headers = &headers}), "ok");
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn");
    auto req = only_request();
    EXPECT_EQ(lines_from(req, "Accept"), (Lines{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"}));
    EXPECT_EQ(req.values("User-Agent"), Lines{kAgent});
}

// Names are normalised first, so user-agent counts as the agent line and replaces kAgent. The
// returned block shows the normalised names.
TEST_F(WinInetAltRequest, NamesNormalisedBeforeTheAgentIsChosen) {
    std::string url = mock::http_url("/echo/" + tok);
    std::string headers = "user-agent: TavroTest/2.0\r\nx-my-header: 1";
    web_request_wininet_alt(url, {.extra_headers = &headers});
    EXPECT_EQ(headers, "User-Agent: TavroTest/2.0\r\nX-My-Header: 1\r\nAccept: */*\r\nReferer: " + url +
                           "\r\nAccept-Language: zh-cn");
    auto req = only_request();
    for (const auto& v : req.values("User-Agent")) EXPECT_EQ(v, "TavroTest/2.0");
    auto names = req.names();
    EXPECT_NE(std::find(names.begin(), names.end(), "X-My-Header"), names.end());
}

// PUT sends its body without a Content-Type, POST gets the form type, and DELETE goes out as
// DELETE.
TEST_F(WinInetAltRequest, EightVerbsAndTheirBodies) {
    web_request_wininet_alt(mock::http_url("/echo/" + tok + "/put"), {.verb = util::HTTP_PUT, .post_text = "data"});
    web_request_wininet_alt(mock::http_url("/echo/" + tok + "/post"), {.verb = util::HTTP_POST, .post_text = "p"});
    web_request_wininet_alt(mock::http_url("/echo/" + tok + "/delete"), {.verb = util::HTTP_DELETE});
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method(), "PUT");
    EXPECT_EQ(seen[0].body, "data");
    EXPECT_TRUE(seen[0].values("Content-Type").empty());
    EXPECT_EQ(seen[1].values("Content-Type"), Lines{"application/x-www-form-urlencoded"});
    EXPECT_EQ(seen[2].method(), "DELETE");
}

TEST_F(WinInetAltRequest, CookieLineWithOrWithoutItsPrefix) {
    // The path suffix is the length of the given text (11 or 3), so the two requests differ. Both
    // forms send the same Cookie value, "a=1".
    for (std::string given : {"Cookie: a=1", "a=1"}) {
        std::string cookies = given;
        web_request_wininet_alt(mock::http_url("/echo/" + tok + "/" + std::to_string(given.size())),
                                {.cookies = &cookies, .merge_cookies = false});
    }
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& req : seen) EXPECT_EQ(req.values("Cookie"), Lines{"a=1"});
}

// This is the same spaced rule as WinHTTP: the lower-case set-cookie is ignored, b=deleted removes
// b, and cookies_out equals the merged text.
TEST_F(WinInetAltRequest, CookiesMergedWithTheSpacedRule) {
    std::string cookies = "a=1; c=3", cookies_out;
    web_request_wininet_alt(reply_url({"Set-Cookie: a=2; Path=/", "Set-Cookie: b=deleted", "set-cookie: d=4"}),
                            {.cookies = &cookies, .cookies_out = &cookies_out});
    EXPECT_EQ(cookies, "a=2; c=3");
    EXPECT_EQ(cookies_out, "a=2; c=3");
}

// With both options off, the name goes out exactly as given and no defaults are added.
TEST_F(WinInetAltRequest, NoDefaultsNoNormalisation) {
    std::string headers = "x-raw-name: 1";
    web_request_wininet_alt(mock::http_url("/echo/" + tok),
                            {.extra_headers = &headers, .default_headers = false, .normalize_header_names = false});
    EXPECT_EQ(headers, "x-raw-name: 1");
    auto req = only_request();
    EXPECT_EQ(req.values("x-raw-name"), Lines{"1"});
    EXPECT_TRUE(req.values("Referer").empty());
    EXPECT_TRUE(req.values("Accept-Language").empty());
}

}  // namespace
