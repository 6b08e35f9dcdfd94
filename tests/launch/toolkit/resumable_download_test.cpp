// The resumable download against the loopback mock (tests/mock/routes/range.py).
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/resumable_download.h"

using launch::LauncherToolkit;

namespace {

// Byte i is (i * 7 + 3) % 251, so byte 0 is 3 and byte 1 is 10. The 251-byte cycle makes a
// shifted, repeated or dropped block compare unequal. The mock route must serve these same bytes
// for the equality checks to pass.
std::string file_bytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + 3) % 251);
    return out;
}

// One record per progress call, with the fields in the order the callback receives them.
struct Call {
    int64_t total, done;
    int32_t elapsed;
    int64_t received;
    int32_t finished;
};

// context is the calls_ vector that get() passes along with this routine.
void record_call(void* context, int64_t total, int64_t done, int32_t elapsed, int64_t received, int32_t finished) {
    static_cast<std::vector<Call>*>(context)->push_back({total, done, elapsed, received, finished});
}

class Download : public mock::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        folder_ = testenv::temp_folder("download");
        target_ = folder_ + "\\file.bin";
    }
    // The path is /range/<tok>/<n>. mode, when given, is added as ?mode= to pick one of the
    // route's behaviours.
    std::string url(size_t n, const std::string& mode = "") const {
        return mock::http_url("/range/" + tok + "/" + std::to_string(n) + (mode.empty() ? "" : "?mode=" + mode));
    }
    // calls_ is cleared first, so each check sees only this transfer's progress. offset is the
    // resume point and agent selects the User-Agent style.
    int32_t get(const std::string& u, int64_t offset = 0, const std::string& agent = {}) {
        calls_.clear();
        return tk_.download_to_file(u, target_, &record_call, &calls_, offset, agent);
    }
    std::string folder_, target_;
    std::vector<Call> calls_;
    LauncherToolkit tk_;
};

TEST_F(Download, WholeFileWithProgressAndTheLauncherHeaders) {
    ASSERT_EQ(get(url(25000)), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), file_bytes(25000));
    // At least one progress call and the final call are expected.
    ASSERT_GE(calls_.size(), 2u);
    int64_t last = 0;
    // Every call but the last one must show the full total and a strictly growing done. received
    // equals done because nothing was resumed, elapsed is at least 1 and finished is 0.
    for (size_t i = 0; i + 1 < calls_.size(); ++i) {
        EXPECT_EQ(calls_[i].total, 25000);
        EXPECT_GT(calls_[i].done, last);
        EXPECT_EQ(calls_[i].received, calls_[i].done);
        EXPECT_GE(calls_[i].elapsed, 1);
        EXPECT_EQ(calls_[i].finished, 0);
        last = calls_[i].done;
    }
    EXPECT_EQ(calls_.back().done, 25000);
    EXPECT_EQ(calls_.back().finished, 1);
    const auto r = only_request();
    // The identity encoding asks for the body as raw file bytes; the gzip case below shows a
    // compressed reply being refused.
    EXPECT_EQ(r.values("Accept-Encoding"), std::vector<std::string>{"identity"});
    ASSERT_EQ(r.values("User-Agent").size(), 1u);
    // rfind(..., 0) == 0 is a prefix test on the launcher's own agent string.
    EXPECT_EQ(r.values("User-Agent")[0].rfind("VX/2.6.212", 0), 0u);
    // No Range header is sent when the offset is 0.
    EXPECT_TRUE(r.values("Range").empty());
}

TEST_F(Download, ResumesAtTheOffsetAndCutsWhatLiesBeyondIt) {
    const std::string whole = file_bytes(30000);
    // 1000 good bytes, then junk a broken earlier attempt left.
    testenv::write_file(target_, whole.substr(0, 1000) + "JUNKJUNK");
    // The resume starts at 1000 with the browser-style agent.
    ASSERT_EQ(get(url(30000), 1000, "browser"), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), whole);
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_[0].total, 30000);
    // done includes the resumed bytes while received counts only this transfer's bytes. So the
    // first call differs by 1000, and the last shows 30000 done with 29000 received.
    EXPECT_EQ(calls_[0].done - calls_[0].received, 1000);
    EXPECT_EQ(calls_.back().done, 30000);
    EXPECT_EQ(calls_.back().received, 29000);
    const auto r = only_request();
    // The range is open-ended from the offset.
    EXPECT_EQ(r.values("Range"), std::vector<std::string>{"bytes=1000-"});
    EXPECT_NE(r.values("User-Agent")[0].find("MSIE 6.0"), std::string::npos);
}

TEST_F(Download, AWholeReplyToARangeReplacesThePartialFile) {
    testenv::write_file(target_, file_bytes(500));
    // In "ignore" mode the server sends the whole file despite the Range. The partial file is then
    // rewritten from the start, giving 20000 bytes, not 500 + 20000.
    ASSERT_EQ(get(url(20000, "ignore"), 500), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), file_bytes(20000));  // not 500 + 20000 bytes
    EXPECT_EQ(calls_.back().total, 20000);
    EXPECT_EQ(calls_.back().received, 20000);
}

TEST_F(Download, RepliesThatAreNotTheFileLeaveTheFileAlone) {
    struct Case {
        const char* mode;
        int64_t offset;
        int32_t result;
        const char* after;  // the file afterwards; nullptr: the whole file
    };
    // An error status, a gzip body and a range starting at the wrong byte are all refused before
    // anything is written.
    const Case cases[] = {
        {"error", 0, launch::DOWNLOAD_REFUSED, "previous good copy"},
        {"gzip", 0, launch::DOWNLOAD_REFUSED, "previous good copy"},
        {"shifted", 1000, launch::DOWNLOAD_REFUSED, "previous good copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        testenv::write_file(target_, c.after);
        EXPECT_EQ(get(url(5000, c.mode), c.offset), c.result);
        EXPECT_EQ(testenv::read_file(target_), c.after);
        // No progress call at all: the refusal comes before the first byte.
        EXPECT_TRUE(calls_.empty());
    }
}

TEST_F(Download, ACutReplyIsAFailureAndStaysToResume) {
    // In "cut" mode the reply ends early. The result is DOWNLOAD_READ_FAILED, but the bytes
    // received are kept.
    const int32_t r = get(url(40000, "cut"));
    EXPECT_EQ(r, launch::DOWNLOAD_READ_FAILED);
    const std::string part = testenv::read_file(target_);
    EXPECT_LT(part.size(), 40000u);
    // What remains is a correct prefix, so a resume at its length can finish the file.
    EXPECT_EQ(part, file_bytes(40000).substr(0, part.size()));
    // ...and the rest comes with a resume at its length.
    ASSERT_EQ(get(url(40000), static_cast<int64_t>(part.size())), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), file_bytes(40000));
}

TEST_F(Download, WithoutLengthTheTotalIsTheOffset) {
    ASSERT_EQ(get(url(15000, "nolength")), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), file_bytes(15000));
    // With no Content-Length the total reported is the offset, 0 here, while done still counts the
    // 15000 bytes.
    EXPECT_EQ(calls_.back().total, 0);
    EXPECT_EQ(calls_.back().done, 15000);
}

TEST_F(Download, AnEmptyBodyGivesOneFinishedCall) {
    // An empty body still gives exactly one call, marked finished, with elapsed at 10.
    ASSERT_EQ(get(url(0)), launch::DOWNLOAD_OK);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].finished, 1);
    EXPECT_EQ(calls_[0].elapsed, 10);
    EXPECT_EQ(calls_[0].done, 0);
    EXPECT_EQ(testenv::read_file(target_), "");
}

TEST_F(Download, FailuresByCode) {
    // No routine: the transfer runs all the same.
    EXPECT_EQ(tk_.download_to_file(url(3000), target_), launch::DOWNLOAD_OK);
    EXPECT_EQ(testenv::read_file(target_), file_bytes(3000));
    // A refused connection and an unparseable URL both come back as DOWNLOAD_NO_URL.
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(mock::dead_port()) + "/x"), launch::DOWNLOAD_NO_URL);
    EXPECT_EQ(get("not a url"), launch::DOWNLOAD_NO_URL);
    // The direct call below does not go through get(), so the records are cleared by hand.
    calls_.clear();
    // A missing target folder gives DOWNLOAD_NO_FILE; the download creates no folders.
    EXPECT_EQ(tk_.download_to_file(url(3000), folder_ + "\\no such folder\\f.bin"), launch::DOWNLOAD_NO_FILE);
    // A resume offset beyond the partial file would leave a hole in it.
    testenv::write_file(target_, "short");
    // "short" is 5 bytes, so offset 100 lies past its end. The result is DOWNLOAD_NO_FILE and the
    // file is untouched.
    EXPECT_EQ(get(url(3000), 100), launch::DOWNLOAD_NO_FILE);
    EXPECT_EQ(testenv::read_file(target_), "short");
}

}  // namespace

namespace {

class HostileDownload : public Download {
protected:
    // The same fixture, aimed at the /hostile-dl/ route with the rest of the path chosen by each
    // case.
    std::string hostile(const std::string& rest) const { return mock::http_url("/hostile-dl/" + tok + "/" + rest); }
};

}  // namespace

// Numbers a server sends are read without exceptions: a length or range
// start past what 64 bits hold fails the download and leaves the file alone.
TEST_F(HostileDownload, NumbersPastSixtyFourBitsFailTheDownload) {
    // The largest int64 is 9,223,372,036,854,775,807, which has 19 digits, so 20 nines overflow
    // it. "12abc" is not a whole number.
    const struct {
        const char* what;
        const char* rest;
        int64_t offset;
    } cases[] = {
        {"Content-Length of 20 digits", "length/99999999999999999999", 0},
        {"Content-Range from 20 digits", "range/99999999999999999999", 1000},
        {"Content-Length that is no number", "length/12abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 1000-byte file stands for an earlier partial copy, and it must come through every
        // refusal unchanged.
        testenv::write_file(target_, std::string(1000, 'p'));
        EXPECT_EQ(get(hostile(c.rest), c.offset), launch::DOWNLOAD_REFUSED);
        EXPECT_EQ(testenv::read_file(target_), std::string(1000, 'p'));
    }
}

// The download goes through the hardened request path: a redirect loop ends
// after at most 20 hops.
TEST_F(HostileDownload, ARedirectLoopEnds) {
    // The route offers 60 hops. At most 20 are followed, so at most 21 requests reach it and the
    // result is DOWNLOAD_NO_URL.
    EXPECT_EQ(get(hostile("loop/0?hops=60")), launch::DOWNLOAD_NO_URL);
    EXPECT_LE(mock::record(tok + "/loop/").size(), 21u);
}
