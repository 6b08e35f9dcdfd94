// What every request routine must do on the wire, run against the loopback
// mock server for each of the three routines.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "core/util/http.h"
#include "common/deadline.h"
#include "common/http_mock.h"

namespace {

struct Result {
    util::Bytes body;
    int status = -1;
    std::string headers;
};

struct Options {
    bool no_redirect = false;
    int timeout_seconds = 0;
};

struct Routine {
    const char* name;
    std::function<Result(const std::string&, Options)> fetch;
};

void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

const Routine kRoutines[] = {
    {"winhttp",
     [](const std::string& url, Options o) {
         Result r;
         r.status = 777;  // a stale value the call must overwrite
         r.body = util::web_request_winhttp(url, {.headers_out = &r.headers,
                                                  .status_out = &r.status,
                                                  .no_redirect = o.no_redirect,
                                                  .timeout_seconds = o.timeout_seconds});
         return r;
     }},
    {"wininet",
     [](const std::string& url, Options o) {
         Result r;
         r.status = 777;
         r.body = util::web_request_wininet(url, {.headers_out = &r.headers,
                                                  .no_redirect = o.no_redirect,
                                                  .status_out = &r.status,
                                                  .timeout_seconds = o.timeout_seconds});
         return r;
     }},
    {"wininet_alt",
     [](const std::string& url, Options o) {
         Result r;
         r.status = 777;
         r.body = util::web_request_wininet_alt(url, {.headers_out = &r.headers,
                                                      .no_redirect = o.no_redirect,
                                                      .status_out = &r.status,
                                                      .timeout_seconds = o.timeout_seconds});
         return r;
     }},
};

class HttpTransport : public ::testing::TestWithParam<Routine> {
protected:
    void SetUp() override { ASSERT_TRUE(mock::available()); }
    Result fetch(const std::string& url, Options o = {}) { return GetParam().fetch(url, o); }
    // A quick request by the same routine: what a deadline's margin is
    // measured with (common/deadline.h).
    void quick() { fetch(mock::http_url("/echo/" + mock::token())); }
};

TEST_P(HttpTransport, LargeBodyArrivesByteExact) {
    Result r = fetch(mock::http_url("/bytes/5242880?seed=11&" + mock::token()));
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(r.body.size(), 5242880u);
    EXPECT_EQ(mock::sha1_hex(r.body), mock::header_in(r.headers, "X-Body-Sha1"));
}

TEST_P(HttpTransport, ChunkedBodyIsReassembled) {
    Result r = fetch(mock::http_url("/bytes/300001?seed=5&chunked=4093&" + mock::token()));
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(r.body.size(), 300001u);
    EXPECT_EQ(mock::sha1_hex(r.body), mock::header_in(r.headers, "X-Body-Sha1"));
}

TEST_P(HttpTransport, RedirectReturnedAsIsOrFollowed) {
    std::string tok = mock::token();
    std::string url = mock::http_url("/redirect/302?to=" + mock::encode("/echo/" + tok + "/target") + "&" + tok);

    Result held = fetch(url, {.no_redirect = true});
    EXPECT_EQ(held.status, 302);
    EXPECT_EQ(held.body, "moved");
    EXPECT_EQ(mock::header_in(held.headers, "Location"), "/echo/" + tok + "/target");
    EXPECT_TRUE(mock::record(tok + "/target").empty());

    Result followed = fetch(url);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "ok");
    EXPECT_EQ(mock::record(tok + "/target").size(), 1u);
}

TEST_P(HttpTransport, ErrorStatusKeepsItsBody) {
    Result r = fetch(mock::http_url("/reply?status=404&body=missing&" + mock::token()));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "missing");
}

// The time allowed past a time-out scales with this machine: see
// common/deadline.h; quick() is the quick request it is measured with.
TEST_P(HttpTransport, StallingServerFailsWithinTheTimeOut) {
    const double before = deadline::time_ms([&] { quick(); });
    Result r;
    const double elapsed =
        deadline::time_ms([&] { r = fetch(mock::http_url("/stall/25?" + mock::token()), {.timeout_seconds = 2}); });
    const double margin = deadline::margin_ms(before, deadline::time_ms([&] { quick(); }));
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(elapsed, 2000 + margin) << "the call waited for the stalled server (a margin of " << margin << " ms)";
}

// The time-out is the whole call's deadline, not only each read's: a
// steady body that needs longer fails in time; one that fits arrives whole.
TEST_P(HttpTransport, TheTimeOutBoundsTheWholeCall) {
    const double before = deadline::time_ms([&] { quick(); });
    Result late;
    const double elapsed = deadline::time_ms(
        [&] { late = fetch(mock::http_url("/bytes/100000?pace=30&" + mock::token()), {.timeout_seconds = 3}); });
    const double margin = deadline::margin_ms(before, deadline::time_ms([&] { quick(); }));
    EXPECT_EQ(late.status, 0);
    EXPECT_TRUE(late.body.empty());
    EXPECT_LT(elapsed, 3000 + margin) << "a margin of " << margin << " ms";

    // A body spread over 2 s, with a time-out of those 2 s and this
    // machine's margin, rounded up to whole seconds.
    const int fits = 2 + static_cast<int>(margin / 1000) + 1;
    Result steady = fetch(mock::http_url("/bytes/100000?pace=2&" + mock::token()), {.timeout_seconds = fits});
    EXPECT_EQ(steady.status, 200);
    EXPECT_EQ(steady.body.size(), 100000u);
}

// A chunked body cut before its last chunk cannot be told from a whole one
// through these interfaces (Wine hands it over as complete); the download
// layer's size and SHA-1 checks catch it.
TEST_P(HttpTransport, ConnectionClosedMidBodyIsAFailure) {
    Result r = fetch(mock::http_url("/bytes/200000?cut=70000&" + mock::token()));
    EXPECT_TRUE(r.body.empty()) << "a truncated body of " << r.body.size() << " bytes passed for the whole";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.headers, "");
}

TEST_P(HttpTransport, RefusedConnectionLeavesNoStaleStatus) {
    int port = mock::dead_port();
    Result r = fetch("http://127.0.0.1:" + std::to_string(port) + "/nothing");
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.status, 0);
}

TEST_P(HttpTransport, PathKeepsItsCase) {
    std::string tok = mock::token();
    std::string path = "/echo/" + tok + "/io/Netty/4.1.82.Final/Netty-4.1.82.Final.jar?Q=Ab";
    std::string url = mock::http_url(path);
    url.replace(0, 4, "HTTP");  // scheme case does not matter
    Result r = fetch(url);
    EXPECT_EQ(r.body, "ok");
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].request_line, "GET " + path + " HTTP/1.1");
}

TEST_P(HttpTransport, HttpsWithTrustedAuthoritySucceeds) {
    ASSERT_TRUE(mock::trusted()) << "the test authority is not trusted: mock-run needs root for its mount namespace";
    std::string tok = mock::token();
    Result r = fetch(mock::https_url("/echo/" + tok));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");
    auto seen = mock::record(tok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].scheme, "https");
}

TEST_P(HttpTransport, HttpsWithUntrustedAuthorityFails) {
    std::string tok = mock::token();
    Result r = fetch(mock::untrusted_url("/echo/" + tok));
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(mock::record(tok).empty()) << "a request went out over an unverified connection";
}

INSTANTIATE_TEST_SUITE_P(Routines, HttpTransport, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// WinInet bounds every read by its receive time-out. (Wine's WinHTTP request
// object bounds only the wait for the status line, which HttpTransport covers.)
using HttpTransportInet = HttpTransport;

TEST_P(HttpTransportInet, ServerStallingMidBodyFailsWithinTheTimeOut) {
    const double before = deadline::time_ms([&] { quick(); });
    Result r;
    const double elapsed = deadline::time_ms(
        [&] { r = fetch(mock::http_url("/bytes/100000?pause=5000:25&" + mock::token()), {.timeout_seconds = 2}); });
    const double margin = deadline::margin_ms(before, deadline::time_ms([&] { quick(); }));
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(elapsed, 2000 + margin) << "the call waited for the stalled server (a margin of " << margin << " ms)";
}

INSTANTIATE_TEST_SUITE_P(Routines, HttpTransportInet, ::testing::Values(kRoutines[1], kRoutines[2]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
