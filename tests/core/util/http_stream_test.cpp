// WinInetStream, the GET whose body the caller takes piece by piece: what its
// head reports, and the bounds its caller sets on the body.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/http_mock.h"
#include "core/util/http.h"

namespace {

util::WinInetStreamOptions quick() {
    util::WinInetStreamOptions o;
    o.headers = "Accept: */*";
    o.agent = "stream-test";
    o.read_timeout_ms = 3000;
    o.head_deadline_ms = 6000;
    return o;
}

// The whole body; -1 when a read failed.
int64_t read_all(util::WinInetStream& s, std::string& body) {
    std::string piece;
    for (;;) {
        const int64_t got = s.read(piece);
        if (got <= 0) return got < 0 ? -1 : static_cast<int64_t>(body.size());
        EXPECT_EQ(static_cast<size_t>(got), piece.size());
        body += piece;
    }
}

class Stream : public mock::RequestTest {};

}  // namespace

TEST_F(Stream, HeadAndWholeBody) {
    util::WinInetStream s;
    ASSERT_TRUE(s.open(mock::http_url("/bytes/300000?" + tok), quick()));
    EXPECT_EQ(s.head().status, 200);
    EXPECT_EQ(s.head().length, 300000);
    EXPECT_EQ(s.head().range_first, -1);
    std::string body;
    EXPECT_EQ(read_all(s, body), 300000);
    EXPECT_EQ(s.failure(), util::StreamFailure::none);
    // The end stays the end.
    std::string piece;
    EXPECT_EQ(s.read(piece), 0);
    // The request went out as given, once.
    const mock::RecordedRequest r = only_request();
    EXPECT_EQ(r.values("Accept"), std::vector<std::string>{"*/*"});
}

// Content-Range is read without exceptions: the first byte of "bytes
// first-last/total", -1 for any other form or numbers that do not fit.
TEST_F(Stream, ContentRangeFirstByte) {
    const struct {
        const char* value;
        int64_t first;
    } cases[] = {
        {"bytes 100-199/200", 100},
        {"bytes 0-0/*", 0},
        {"  Bytes 5-9/10 ", 5},
        {"bytes 99999999999999999999-99999999999999999999/99999999999999999999", -1},
        {"bytes 10-5/20", -1},
        {"bytes 10-19/15", -1},
        {"bytes -5/20", -1},
        {"bytes 1x-5/20", -1},
        {"items 0-1/2", -1},
        {"bytes */200", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        util::WinInetStream s;
        const std::string url = mock::http_url("/reply?status=206&header=" +
                                               mock::encode(std::string("Content-Range: ") + c.value) + "&" + tok);
        ASSERT_TRUE(s.open(url, quick()));
        EXPECT_EQ(s.head().status, 206);
        EXPECT_EQ(s.head().range_first, c.first);
    }
}

// The caller's bound on the body: a body that passes it fails as soon as it
// does, declared or received.
TEST_F(Stream, ABodyPastItsBoundFails) {
    for (const char* chunked : {"", "chunked=4096&"}) {
        SCOPED_TRACE(chunked);
        util::WinInetStream s;
        ASSERT_TRUE(s.open(mock::http_url(std::string("/bytes/200001?") + chunked + tok), quick()));
        s.limit_body(10000, 200000);
        std::string body;
        EXPECT_EQ(read_all(s, body), -1);
        EXPECT_EQ(s.failure(), util::StreamFailure::too_long);
        EXPECT_LE(body.size(), 200000u);
    }
}

// A body that drips ends the read at the caller's deadline, while the
// server still sends (hostile.py drips for 20 s).
TEST_F(Stream, ADrippingBodyFailsAtTheDeadline) {
    util::WinInetStream s;
    ASSERT_TRUE(s.open(mock::http_url("/hostile/drip-body?limit=20&" + tok), quick()));
    s.limit_body(2000, 100000);
    std::string body;
    EXPECT_EQ(read_all(s, body), -1);
    EXPECT_EQ(s.failure(), util::StreamFailure::timed_out);
}

// Replies the engine refuses before any body, each with its reason.
TEST_F(Stream, RefusedReplies) {
    const struct {
        std::string path;
        util::StreamFailure why;
    } cases[] = {
        {"/hostile/garbage?" + tok, util::StreamFailure::not_http},
        {"/hostile/negative-length?" + tok, util::StreamFailure::bad_length},
        {"/hostile-dl/" + tok + "/loop/0?hops=30", util::StreamFailure::bad_redirect},
        {"/hostile/drip-headers?limit=20&" + tok, util::StreamFailure::timed_out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        util::WinInetStream s;
        EXPECT_FALSE(s.open(mock::http_url(c.path), quick()));
        EXPECT_EQ(s.failure(), c.why);
    }
    util::WinInetStream s;
    EXPECT_FALSE(s.open("ftp://127.0.0.1/x", quick()));
    EXPECT_FALSE(s.open("http://127.0.0.1:" + std::to_string(mock::dead_port()) + "/x", quick()));
    EXPECT_EQ(s.failure(), util::StreamFailure::no_reply);
}

TEST(BodyDeadline, GraceAndTheSlowestRate) {
    EXPECT_EQ(util::body_deadline_ms(0, 3000), 3000u);
    EXPECT_EQ(util::body_deadline_ms(-5, 3000), 3000u);
    EXPECT_EQ(util::body_deadline_ms(20000, 3000, 4096), 3000u + 4882u);
    EXPECT_EQ(util::body_deadline_ms(8192, 0, 4096), 2000u);
    // No wrap into a short deadline.
    EXPECT_GE(util::body_deadline_ms(INT64_MAX, 30000), 0xfffffff0u);
}
