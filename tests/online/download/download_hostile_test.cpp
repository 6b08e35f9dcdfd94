// Servers that attack a download (tests/mock/routes/hostile_downloads.py and
// hostile.py): whatever they do, download_file ends, fails and leaves nothing
// behind, and a file it keeps is one it could vouch for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/failing_allocation.h"
#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/http.h"
#include "core/util/threads.h"
#include "online/download/download_manager.h"

namespace {

// The largest `done` any progress call reported, for the running test.
std::atomic<int64_t> most_done{0};

void note_progress(int64_t, int64_t done, int32_t, int64_t) {
    int64_t seen = most_done.load();
    while (done > seen && !most_done.compare_exchange_weak(seen, done)) {
    }
}

class HostileDownload : public mock::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        online::download_timeout_ms = 3000;
        most_done = 0;
        dir_ = testenv::temp_folder("hostile-dl");
    }
    void TearDown() override {
        online::download_timeout_ms = 30000;
        online::set_download_pace({});
    }

    std::string url(const std::string& rest) const { return mock::http_url("/hostile-dl/" + tok + "/" + rest); }

    int fetch(const std::string& u, const std::string& name, int64_t size = -1, const std::string& sha1 = {}) {
        online::DownloadCheck check{size, sha1};
        return online::download_file(u, dir_ + "\\" + name, note_progress, 1, 0, 0, &check);
    }

    // The streaming route's state as it stands: "sending", "client-closed",
    // "limit" or "done".
    std::string route_state() const {
        int status = 0;
        const std::string text = util::web_request_winhttp(url("_state"), {.status_out = &status, .timeout_seconds = mock::kAnsweredTimeoutSeconds});
        EXPECT_EQ(status, 200) << "the route's state could not be read";
        return text.substr(0, text.find(' '));
    }

    // The streaming route's last word: "client-closed" when the download
    // hung up by itself, "limit" when the server ran out of time first.
    // Waits (bounded) for the route to notice the client has gone.
    std::string route_outcome() const {
        std::string last;
        EXPECT_TRUE(waits::until_unpumped_every(100, "the route to stop sending after the download returned",
                                                [&] { return (last = route_state()) != "sending"; }));
        return last;
    }

    std::vector<std::string> left_behind() const { return testenv::files_in(dir_); }

    std::string dir_;
};

}  // namespace

// A redirect to itself ends the download after at most 20 hops; a short
// chain, as mirrors use, still leads to the file.
TEST_F(HostileDownload, RedirectsAreFollowedAtMostTwentyHops) {
    EXPECT_EQ(fetch(url("loop/0?hops=60"), "loop.bin"), -1);
    const size_t asked = mock::record(tok + "/loop/").size();
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, 21u) << "the redirect loop was followed past 20 hops";
    EXPECT_TRUE(left_behind().empty());

    const std::string tok2 = mock::token();
    ASSERT_EQ(online::download_file(mock::http_url("/hostile-dl/" + tok2 + "/loop/0?hops=5"), dir_ + "\\chain.bin",
                                    nullptr, 1, 0, 0),
              0);
    EXPECT_EQ(testenv::read_file(dir_ + "\\chain.bin"), "looped");
}

// From https down to plain http is never followed: an unhashed file could
// be swapped on the way.
TEST_F(HostileDownload, AnHttpsToHttpRedirectIsNotFollowed) {
    ASSERT_TRUE(mock::trusted()) << "the test authority is not trusted: mock-run needs root";
    const std::string target = mock::http_url("/echo/" + tok + "/plain");
    EXPECT_EQ(fetch(mock::https_url("/redirect/302?to=" + mock::encode(target) + "&" + tok), "down.json"), -1);
    EXPECT_TRUE(mock::record(tok + "/plain").empty()) << "the redirect to plain http was followed";
    EXPECT_TRUE(left_behind().empty());
}

// An endless body: reading stops as soon as the body passes the size the
// description gives (or, with none, the most a file of unknown size may
// hold), and the download returns while the server still sends. (The
// connection itself is not closed at once: Wine's WinInet reads on while it
// closes a request whose body was not read to its end; that happens on the
// request's helper thread, which touches no file.)
TEST_F(HostileDownload, AnEndlessBodyStopsAtTheExpectedSize) {
    const struct {
        const char* what;
        int64_t size;  // from the description; -1 none
        int64_t most;  // the most the body may hold
    } cases[] = {
        {"a file of 20,000 bytes", 20000, 20000},
        {"a file of unknown size", -1, 1 << 20},
    };
    online::set_download_pace({.unsized_max_bytes = 1 << 20});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        most_done = 0;
        tok = mock::token();  // a route state of its own
        EXPECT_EQ(fetch(url("endless?limit=20"), "endless.bin", c.size), -1);
        EXPECT_LE(most_done.load(), c.most + 64 * 1024) << "the download read far past the file's size";
        EXPECT_EQ(route_state(), "sending") << "the download waited for the server to stop";
        EXPECT_TRUE(left_behind().empty());
    }
}

// A body that comes one byte a second ends at the download's deadline,
// long before the server would stop: the deadline follows the size the
// description or Content-Length gives, or a fixed time without either.
TEST_F(HostileDownload, ADrippingBodyEndsByTheDeadline) {
    const struct {
        const char* what;
        const char* rest;
        int64_t size;
    } cases[] = {
        {"size from the description", "drip?size=20000&limit=60", 20000},
        {"size from Content-Length", "drip?size=20000&limit=60", -1},
        {"no size at all", "drip?size=20000&chunked=1&limit=60", -1},
    };
    online::set_download_pace({.unsized_ms = 3000});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tok = mock::token();  // a route state of its own
        EXPECT_EQ(fetch(url(c.rest), "drip.bin", c.size), -1);
        EXPECT_EQ(route_outcome(), "client-closed") << "the download waited for the server to give up";
        EXPECT_TRUE(left_behind().empty());
    }
}

// Replies that are not the file, for tasks with no SHA-1 to catch them:
// none is kept, and the file that was there stays as it was.
TEST_F(HostileDownload, BrokenRepliesWithoutAHashAreNotKept) {
    const struct {
        const char* what;
        std::string url;
        const char* name;
    } cases[] = {
        {"not an HTTP reply", mock::http_url("/hostile/garbage?" + tok), "garbage.bin"},
        {"negative length", mock::http_url("/hostile/negative-length?" + tok), "negative.bin"},
        {"malformed length", url("length/12abc"), "malformed.bin"},
        {"length past int64", url("length/99999999999999999999"), "huge.bin"},
        {"archive cut inside a chunk", url("zip?cut=1"), "cut.jar"},
        {"zip that is no archive", mock::http_url("/echo/" + tok + "/nozip"), "lib.zip"},
        {"description cut inside a chunk", url("text/json?cut=1"), "cut.json"},
        {"logging configuration cut inside a chunk", url("text/xml?cut=1"), "client-1.12.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "\\" + c.name;
        testenv::write_file(path, "previous");
        EXPECT_EQ(fetch(c.url, c.name), -1);
        EXPECT_TRUE(testenv::read_file(path) == "previous") << "the file was replaced";
        EXPECT_EQ(left_behind(), std::vector<std::string>{c.name});
        DeleteFileA(path.c_str());
    }
    // The same archive, description and configuration whole are kept.
    ASSERT_EQ(fetch(url("zip"), "whole.jar"), 0);
    EXPECT_EQ(testenv::read_file(dir_ + "\\whole.jar").substr(0, 2), "PK");
    ASSERT_EQ(fetch(url("text/json"), "whole.json"), 0);
    EXPECT_EQ(testenv::read_file(dir_ + "\\whole.json").back(), '}');
    ASSERT_EQ(fetch(url("text/xml"), "whole.xml"), 0);
    EXPECT_NE(testenv::read_file(dir_ + "\\whole.xml").find("</Configuration>"), std::string::npos);
}

// A description comes with no SHA-1: it is kept only whole (nothing but
// blanks after its document) and within its kind's cap, whatever the
// reply's form; the check reads no more than the cap. The peak working set
// rises by less than the cap plus 48 MB (the request's machinery); a flat
// array of 63 MiB was once kept at a 2.8 GB peak.
TEST_F(HostileDownload, ADescriptionIsKeptOnlyWholeAndWithinItsCap) {
    const int64_t cap = online::kMostVersionDescriptionBytes;
    const auto capped = [&](const std::string& kind, const std::string& shape, int64_t n,
                            const std::string& query = {}) {
        return mock::http_url("/capped/" + tok + "/" + kind + "/" + shape + "/" + std::to_string(n) + query);
    };
    const auto reply = [&](const std::string& body) {
        return mock::http_url("/reply?" + tok + "&chunked=1&body=" + mock::encode(body));
    };
    const struct {
        const char* what;
        std::string url;
        int kept;
    } cases[] = {
        {"cap - 1", capped("description", "length", cap - 1), 0},
        {"cap", capped("description", "length", cap), 0},
        {"cap, chunked", capped("description", "chunked", cap), 0},
        {"cap + 1", capped("description", "length", cap + 1), -1},
        {"cap + 1, chunked", capped("description", "chunked", cap + 1), -1},
        {"a length under the body", capped("description", "lie", cap + 1, "?declared=300"), -1},
        {"a length over the cap", capped("description", "lie", 300, "?declared=" + std::to_string(cap + 1)), -1},
        {"gzip past the cap", capped("description", "gzip", cap + 1), -1},
        {"a flat array of 63 MiB", capped("list", "chunked", int64_t{63} << 20), -1},
        {"NUL bytes and a cut tail", reply(std::string("{\"id\":\"x\"}\0\0\0\0{\"id", 18)), -1},
        {"two documents", reply("{\"id\":\"x\"}{\"id\":\"y\"}"), -1},
        {"trailing garbage", reply("{\"id\":\"x\"}\n<html>502</html>"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "\\d.json";
        testenv::write_file(path, "previous");
        online::DownloadCheck check;
        check.max_bytes = cap;
        testenv::PeakRise rise;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(online::download_file(c.url, path, nullptr, 1, 0, 0, &check), c.kept);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double megabytes = rise.megabytes();
        std::printf("description, %s: %.2f s, peak +%.1f MB\n", c.what, seconds, megabytes);
        EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 48);
        EXPECT_EQ(testenv::read_file(path) == "previous", c.kept != 0) << "kept or replaced wrongly";
        EXPECT_EQ(left_behind(), std::vector<std::string>{"d.json"});
        DeleteFileA(path.c_str());
    }
}

// A download that runs out of memory on the way (here in its progress
// routine) fails like any other: -1, nothing left behind, the file that
// was there as it was, and the program goes on.
TEST_F(HostileDownload, ADownloadOutOfMemoryFailsCleanly) {
    const std::string path = dir_ + "\\oom.bin";
    testenv::write_file(path, "previous");
    const auto starved = [](int64_t, int64_t, int32_t, int64_t) { throw std::bad_alloc(); };
    EXPECT_EQ(online::download_file(mock::http_url("/bytes/300000?" + tok), path, starved, 1, 0, 0), -1);
    EXPECT_TRUE(testenv::read_file(path) == "previous");
    EXPECT_EQ(left_behind(), std::vector<std::string>{"oom.bin"});
}

// A file nobody sizes takes the server's Content-Length only as a bound
// below those of a file of unknown size: a body declaring 2 GiB that never
// ends stops at the unsized cap, and one that drips a declared 400 MB ends
// at the unsized deadline, not a day later.
TEST_F(HostileDownload, ADeclaredLengthNeverWidensTheBoundsOfAnUnsizedFile) {
    online::set_download_pace({.unsized_ms = 3000, .unsized_max_bytes = 1 << 20});

    EXPECT_EQ(fetch(url("endless-declared/2147483648?limit=20"), "declared.bin"), -1);
    EXPECT_LE(most_done.load(), (1 << 20) + 64 * 1024) << "the declared 2 GiB raised the cap";
    EXPECT_TRUE(left_behind().empty());

    tok = mock::token();
    EXPECT_EQ(fetch(url("drip?size=400000000&limit=40"), "drip.bin"), -1);
    EXPECT_EQ(route_outcome(), "client-closed") << "the declared 400 MB raised the deadline";
    EXPECT_TRUE(left_behind().empty());
}

// The launcher closed while a batch downloads from a server that drips its
// file: the window's end posts the quit, which the batch's wait meets. The
// running download gives up at once instead of at its deadline (here over
// a minute away), the batch returns, and no file is left, whole or half.
TEST_F(HostileDownload, ACloseStopsTheRunningDownloadsOfABatch) {
    online::download_timeout_ms = 60000;
    util::forget_quit();
    const std::string path = dir_ + "\\dripped.jar";
    online::DownloadTask task{path, url("drip?size=20000&limit=60"), "dripped.jar", 20000, {}};

    // The close comes once the request has reached the server, posted as
    // the window's end posts it (the record is read over a plain socket).
    const DWORD batch_thread = GetCurrentThreadId();
    std::atomic<bool> posted{false};
    std::chrono::steady_clock::time_point closed_at;
    ::testing::AssertionResult began = ::testing::AssertionFailure();
    std::thread closer([&] {
        began = waits::until_unpumped_every(50, "the drip to begin", [&] { return !mock::record(tok + "/drip").empty(); });
        if (!began) return;
        closed_at = std::chrono::steady_clock::now();
        posted = PostThreadMessageW(batch_thread, WM_QUIT, 0, 0) != FALSE;
    });
    const int arrived = online::run_download_batch({task}, "close", 2);
    const auto returned_at = std::chrono::steady_clock::now();
    closer.join();
    ASSERT_TRUE(began);
    ASSERT_TRUE(posted) << "the close could not be posted";
    EXPECT_EQ(arrived, 0);
    EXPECT_TRUE(util::quit_seen()) << "the batch never met the close";
    std::printf("the batch returned %.2f s after the close\n",
                std::chrono::duration<double>(returned_at - closed_at).count());
    EXPECT_EQ(route_outcome(), "client-closed") << "the download went on until the server gave up";
    EXPECT_TRUE(left_behind().empty());
    util::forget_quit();
}

// A file of a batch that runs out of memory on its worker (the pool's, or
// the request's helper) ends the batch: the files not yet started never
// are, nothing half-written is left and the file that was there stays as
// it was, no batch is left running, and the batch then fails on its own
// thread as if that had run short (its door tells the player). The next
// batch is whole.
TEST_F(HostileDownload, AFileThatRunsOutOfMemoryEndsItsBatchWhichFailsOnItsThread) {
    const std::string kept = dir_ + "\\kept.bin";
    testenv::write_file(kept, "previous");
    std::vector<online::DownloadTask> tasks;
    for (const char* name : {"kept.bin", "a.bin", "b.bin", "c.bin"})
        tasks.push_back({dir_ + "\\" + name, mock::http_url("/bytes/300000?" + tok + name), name, 300000, {}});
    testenv::fail_next_allocation_on_another_thread();
    EXPECT_THROW(online::run_download_batch(tasks, "short", 1), std::bad_alloc);
    EXPECT_FALSE(testenv::allocation_failure_armed());
    EXPECT_EQ(online::download_batch_active(), 0);
    for (const std::string& name : left_behind()) {
        SCOPED_TRACE(name);
        const std::string bytes = testenv::read_file(dir_ + "\\" + name);
        EXPECT_TRUE(bytes.size() == 300000 || (name == "kept.bin" && bytes == "previous"));
    }
    EXPECT_LT(left_behind().size(), tasks.size()) << "the batch went on after the file that ran short";
    EXPECT_EQ(online::run_download_batch(tasks, "whole", 2), 4);
    EXPECT_EQ(left_behind().size(), tasks.size());
}
