// WM_QUIT met inside a pumping wait: the wait ends and leaves the quit in
// the queue for the loop that ends the program; later waits answer only
// messages sent from other threads; a worker waited for is asked to stop,
// and its request gives up as at its deadline.
#include "core/util/threads.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "common/http_mock.h"
#include "common/wait.h"
#include "core/util/http.h"

using namespace util;

namespace {

std::atomic<int> g_posted{0};
std::atomic<int> g_sent{0};
constexpr UINT kPosted = WM_APP + 11;
constexpr UINT kSent = WM_APP + 12;

LRESULT CALLBACK counter(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kPosted) ++g_posted;
    if (m == kSent) ++g_sent;
    return DefWindowProcW(h, m, w, l);
}

HWND make_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = counter;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TavroQuitWaitTest";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// The quit's code when one is posted to this thread (removed), else -1.
int take_posted_quit() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
    return static_cast<int>(msg.wParam);
}

class QuitInWait : public ::testing::Test {
protected:
    void SetUp() override { forget_quit(); }
    void TearDown() override { forget_quit(); }
};

// A worker that runs until it is asked to stop (or, so that a wait that
// never asks cannot hang the test for good, for as long as any wait lets a
// state take to come).
void until_stopped(std::atomic<bool>& saw_stop) {
    saw_stop = static_cast<bool>(waits::until_unpumped("the worker to be asked to stop", [] { return stop_requested(); }));
}

}  // namespace

TEST_F(QuitInWait, EveryKindOfWaitLeavesTheQuitForTheOuterLoop) {
    struct Case {
        const char* what;
        std::function<void()> wait;
    };
    std::atomic<bool> saw_stop{false};
    const Case cases[] = {
        {"a timed wait ends at the quit", [] { EXPECT_EQ(wait_pumping_messages(20000), 0); }},
        {"the timer-less wait ends at the quit", [] { EXPECT_EQ(wait_pumping_messages_plain(20000), 0); }},
        {"one pass of the pump", [] { pump_messages(); }},
        {"stopping a worker",
         [&] {
             ThreadHandle h = nullptr;
             start_worker_thread(
                 [](void* flag) -> DWORD {
                     until_stopped(*static_cast<std::atomic<bool>*>(flag));
                     return 0;
                 },
                 h, &saw_stop);
             ASSERT_NE(h, nullptr);
             EXPECT_EQ(terminate_thread(h, 30000), 1);
             CloseHandle(h);
             EXPECT_TRUE(saw_stop.load());
         }},
        {"a job's wait asks its worker to stop",
         [&] {
             WorkerJob job;
             ASSERT_TRUE(job.start([&] { until_stopped(saw_stop); }));
             job.wait();
             EXPECT_FALSE(job.busy());
             EXPECT_TRUE(saw_stop.load());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_quit();
        saw_stop = false;
        PostQuitMessage(7);
        c.wait();
        EXPECT_TRUE(quit_seen());
        EXPECT_EQ(take_posted_quit(), 7) << "the quit was swallowed";
    }
}

TEST_F(QuitInWait, AQuitPostedByAHandlerInsideTheWaitEndsIt) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    // The close of a window: its handler posts the quit while the wait
    // dispatches (as DestroyWindow + PostQuitMessage do).
    UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostQuitMessage(0);
    });
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(wait_pumping_messages(20000), 0);
    EXPECT_TRUE(quit_seen());
    // The next wait (the flow's next step) does not take it away again.
    EXPECT_EQ(wait_pumping_messages(20), 0);
    EXPECT_EQ(take_posted_quit(), 0);
    DestroyWindow(w);
}

TEST_F(QuitInWait, AfterTheQuitOnlySentMessagesAreAnswered) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    g_posted = 0;
    g_sent = 0;
    PostQuitMessage(3);
    EXPECT_EQ(wait_pumping_messages(10), 0);
    ASSERT_TRUE(PostMessageW(w, kPosted, 0, 0));
    // A worker calls into the window thread and waits for the answer.
    HANDLE sender = CreateThread(
        nullptr, 0, [](void* hwnd) -> DWORD { return static_cast<DWORD>(SendMessageW(static_cast<HWND>(hwnd), kSent, 0, 0) == 0); },
        w, 0, nullptr);
    ASSERT_NE(sender, nullptr);
    // The waits of the quitting thread answer it.
    EXPECT_TRUE(waits::until_stepping("the worker's call into the window thread to be answered",
                                      [] { wait_pumping_messages(25); },
                                      [&] { return WaitForSingleObject(sender, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(g_sent.load(), 1);
    EXPECT_EQ(g_posted.load(), 0) << "a posted message was dispatched after the quit";
    CloseHandle(sender);
    EXPECT_EQ(take_posted_quit(), 3);
    forget_quit();
    pump_messages();  // the posted message, now the thread no longer quits
    EXPECT_EQ(g_posted.load(), 1);
    DestroyWindow(w);
}

// A worker stopped while its request waits for a server that does not
// answer: the request gives up as it would at its deadline.
TEST_F(QuitInWait, ARequestOfAStoppedWorkerGivesUp) {
    if (!mock::available()) return;
    const std::string tok = mock::token();
    struct Case {
        const char* what;
        std::function<Bytes(const std::string&)> request;
    };
    const Case cases[] = {
        {"WinInet",
         [](const std::string& url) {
             WinInetOptions o;
             o.timeout_seconds = 60;
             return web_request_wininet(url, o);
         }},
        {"WinHTTP",
         [](const std::string& url) {
             WinHttpOptions o;
             o.timeout_seconds = 60;
             return web_request_winhttp(url, o);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_quit();
        const std::string url = mock::http_url("/stall/40?t=" + tok + "-" + c.what);
        Bytes body = "unset";
        bool stopped_when_returned = false;
        WorkerJob job;
        ASSERT_TRUE(job.start([&] {
            body = c.request(url);
            stopped_when_returned = stop_requested();
        }));
        // The request has reached the server before the close.
        ASSERT_TRUE(waits::until_stepping("the request to reach the mock server", [] { wait_pumping_messages(25); },
                                          [&] { return !mock::record(url.substr(url.find("/stall/"))).empty(); }));
        PostQuitMessage(0);
        job.wait();
        EXPECT_TRUE(stopped_when_returned) << "the request ran to the server's answer";
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(take_posted_quit(), 0);
    }
}
