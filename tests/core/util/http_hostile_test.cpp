// Every request routine returns within its time-out whatever the server
// does, and a reply it cannot vouch for is a failure. The time allowed past
// the time-out scales with this machine (common/deadline.h): a hang check,
// not a speed test.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "common/deadline.h"
#include "common/http_mock.h"
#include "core/util/detail/http_internal.h"
#include "core/util/http.h"

namespace {

// The time-out the hostile servers are measured against.
constexpr int kTimeoutSeconds = 3;
// The time a request that should come back whole is given: a chain of
// redirects on a busy machine takes longer than the hostile servers' limit.
constexpr int kPatienceSeconds = 60;

struct Result {
    util::Bytes body;
    int status = -1;
    std::string headers;
};

struct Routine {
    const char* name;
    std::function<Result(const std::string& url, size_t max_body, int timeout_seconds)> fetch;
};

const Routine kRoutines[] = {
    {"winhttp",
     [](const std::string& url, size_t max_body, int timeout_seconds) {
         Result r;
         r.status = 777;  // a stale value the call must overwrite
         r.body = util::web_request_winhttp(url, {.headers_out = &r.headers,
                                                  .status_out = &r.status,
                                                  .timeout_seconds = timeout_seconds,
                                                  .max_body_bytes = max_body});
         return r;
     }},
    {"wininet",
     [](const std::string& url, size_t max_body, int timeout_seconds) {
         Result r;
         r.status = 777;
         r.body = util::web_request_wininet(url, {.headers_out = &r.headers,
                                                  .status_out = &r.status,
                                                  .timeout_seconds = timeout_seconds,
                                                  .max_body_bytes = max_body});
         return r;
     }},
    {"wininet_alt",
     [](const std::string& url, size_t max_body, int timeout_seconds) {
         Result r;
         r.status = 777;
         r.body = util::web_request_wininet_alt(url, {.headers_out = &r.headers,
                                                      .status_out = &r.status,
                                                      .timeout_seconds = timeout_seconds,
                                                      .max_body_bytes = max_body});
         return r;
     }},
};

struct Hostile {
    const char* name;
    const char* path;
    // False where a complete reply may honestly arrive in time (the routine
    // must still return in time).
    bool must_fail;
};

// Many headers: far more than any server sends (about 140 KB of them).
// Wine's WinInet takes time square in their number to read them, on the
// helper thread that goes on after the call has returned: 200,000 of them
// kept it busy for minutes after the test (more than eight at load 30).
const Hostile kHostile[] = {
    {"drip_body", "/hostile/drip-body?limit=20", true},
    {"drip_headers", "/hostile/drip-headers?limit=20", true},
    {"many_headers", "/hostile/many-headers?n=10000", false},
    {"endless_body", "/hostile/endless?limit=20", true},
    {"huge_length", "/hostile/huge-length", true},
    {"negative_length", "/hostile/negative-length", true},
    {"garbage", "/hostile/garbage", true},
    // Neither interface tells a chunked body cut inside a chunk from a whole
    // one: under Wine both report the cut body as complete (WinInet's last
    // read gives 0 bytes with no error and nothing left available, the
    // request object reports its reply finished). Callers that store files
    // check size and SHA-1.
    {"chunk_cut", "/hostile/chunk-cut", false},
    {"short_body_kept_open", "/hostile/short-keepalive?limit=20", true},
    {"redirect_loop", "/hostile/loop/self", true},
};

void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileServer : public ::testing::TestWithParam<std::tuple<Hostile, Routine>> {
protected:
    void SetUp() override { ASSERT_TRUE(mock::available()); }
};

TEST_P(HostileServer, ReturnsWithinTheTimeOut) {
    const Hostile& h = std::get<0>(GetParam());
    const Routine& routine = std::get<1>(GetParam());
    std::string path = h.path;
    path += (path.find('?') == std::string::npos ? "?" : "&") + mock::token();
    // A quick request by the same routine, timed before and after.
    const auto quick = [&] {
        routine.fetch(mock::http_url("/echo/" + mock::token()), util::kDefaultMaxBodyBytes, kTimeoutSeconds);
    };
    const double before = deadline::time_ms(quick);
    Result r;
    const double elapsed = deadline::time_ms(
        [&] { r = routine.fetch(mock::http_url(path), util::kDefaultMaxBodyBytes, kTimeoutSeconds); });
    const double margin = deadline::margin_ms(before, deadline::time_ms(quick));
    EXPECT_LT(elapsed, kTimeoutSeconds * 1000.0 + margin)
        << "the call outlived its time-out of " << kTimeoutSeconds << " s by more than " << margin << " ms";
    if (h.must_fail) {
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.body.empty()) << r.body.size() << " bytes passed for a reply; headers: " << r.headers;
    } else {
        EXPECT_NE(r.status, 777) << "the status was left stale";
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, HostileServer,
                         ::testing::Combine(::testing::ValuesIn(kHostile), ::testing::ValuesIn(kRoutines)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class BodyLimit : public ::testing::TestWithParam<Routine> {
protected:
    void SetUp() override { ASSERT_TRUE(mock::available()); }
};

// The limit is the largest body accepted, declared or streamed.
TEST_P(BodyLimit, ABodyOverTheLimitIsAFailure) {
    const std::string tok = mock::token();
    Result fits = GetParam().fetch(mock::http_url("/bytes/200000?" + tok), 200000, kPatienceSeconds);
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body.size(), 200000u);

    Result declared = GetParam().fetch(mock::http_url("/bytes/200001?" + tok), 200000, kPatienceSeconds);
    EXPECT_EQ(declared.status, 0);
    EXPECT_TRUE(declared.body.empty());

    Result streamed =
        GetParam().fetch(mock::http_url("/bytes/200001?chunked=4096&" + tok), 200000, kPatienceSeconds);
    EXPECT_EQ(streamed.status, 0);
    EXPECT_TRUE(streamed.body.empty());
}

INSTANTIATE_TEST_SUITE_P(Routines, BodyLimit, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class Redirects : public ::testing::TestWithParam<Routine> {
protected:
    void SetUp() override { ASSERT_TRUE(mock::available()); }
};

// A redirect from TLS down to plain text is never followed: the request
// must not go out unprotected, and no reply passes for the page.
TEST_P(Redirects, FromHttpsToHttpIsNotFollowed) {
    ASSERT_TRUE(mock::trusted()) << "the test authority is not trusted: mock-run needs root for its mount namespace";
    const std::string tok = mock::token();
    const std::string target = mock::http_url("/echo/" + tok + "/plain");
    Result r = GetParam().fetch(mock::https_url("/redirect/302?to=" + mock::encode(target) + "&" + tok),
                                util::kDefaultMaxBodyBytes, kPatienceSeconds);
    EXPECT_TRUE(mock::record(tok + "/plain").empty()) << "the redirect to plain http was followed";
    EXPECT_NE(r.body, "ok");
}

// A chain of a few hops, as real mirrors use, is still followed to its end.
TEST_P(Redirects, AShortChainIsFollowed) {
    const std::string tok = mock::token();
    std::string url = "/echo/" + tok + "/end";
    for (int hop = 0; hop < 5; ++hop) url = "/redirect/302?to=" + mock::encode(url);
    Result r = GetParam().fetch(mock::http_url(url + "&" + tok), util::kDefaultMaxBodyBytes, kPatienceSeconds);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");
    EXPECT_EQ(mock::record(tok + "/end").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Routines, Redirects, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Content-Length is a plain decimal count; anything else makes the reply
// no reply (-1), never a length taken from part of it.
TEST(ContentLength, OnlyAPlainCountIsALength) {
    const struct {
        const char* text;
        int64_t length;
    } cases[] = {
        {"0", 0},
        {"200000", 200000},
        {"  42\t", 42},
        {"-5", -1},
        {"+5", -1},
        {"5 5", -1},
        {"12abc", -1},
        {"0x10", -1},
        {"", -1},
        {"   ", -1},
        {"999999999999999999", 999999999999999999},
        {"9999999999999999999", -1},  // past any body, and past int64
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::http_detail::parse_content_length(c.text), c.length) << '"' << c.text << '"';
    }
}

// A time-out argument as the whole call's deadline.
TEST(Deadline, FromTheTimeOutArgument) {
    using util::http_detail::deadline_ms;
    EXPECT_EQ(deadline_ms(3, 15), 3000u);
    EXPECT_EQ(deadline_ms(0, 15), 15000u);
    EXPECT_EQ(deadline_ms(-7, 30), 30000u);
    EXPECT_EQ(deadline_ms(-1, 15), 120000u);
    // No overflow into a short or wrapped deadline.
    EXPECT_GE(deadline_ms(0x7fffffff, 15), 2000000000u);
}
