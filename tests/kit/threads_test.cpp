// Calls from worker threads run on the form's thread: a worker fills an
// icon list with 500 rows while the window thread keeps handling its timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/wait.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

TEST(Threads, WorkerFillsAListWhileTheWindowStaysResponsive) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "fill", 400, 400));
    auto& list = form.add<kit::IconList>("list", {10, 10, 380, 380});
    kit::ElementLayout text;
    text.kind = kit::ElementKind::Text;
    text.place = {10, 0, 300, 40};
    list.set_element(2, text);
    list.set_element(4, text);

    // The window thread's heartbeat: a 10 ms timer.
    std::atomic<int> ticks{0};
    form.set_timer(10, [&] { ++ticks; });

    // Halfway through, the worker waits for the window thread's timer to
    // tick: it can only when the window thread runs between the worker's
    // calls, as it must (a fill that held it for its whole length would
    // never see a tick here).
    std::atomic<bool> busy{true}, ticked_mid_fill{false};
    std::thread worker([&] {
        list.clear();
        for (int i = 1; i <= 500; ++i) {
            int row = list.insert_row();
            list.set_text(row, 2, "\xB0\xE6\xB1\xBE " + std::to_string(i));  // 版本
            list.set_text(row, 4, std::to_string(row));
            if (i % 50 == 0) list.select_row(row);
            if (i == 250) {
                const int mark = ticks.load();
                ticked_mid_fill = static_cast<bool>(
                    waits::until_unpumped("a tick", [&] { return ticks.load() != mark; }));
            }
        }
        busy = false;
    });
    // The window thread waits as the pages do: processing its messages.
    // (Twice the usual patience: 1,500 calls, each a round trip between
    // the threads, under Wine's heap checks.)
    EXPECT_TRUE(waits::until("the worker's fill of 500 rows", [&] { return !busy; }, 2 * waits::kPatienceMs));
    // (A stuck worker holds the test here; the failure above says why.)
    worker.join();
    EXPECT_TRUE(ticked_mid_fill) << "the window thread's timer never ticked while the worker waited mid-fill (60 s)";

    ASSERT_EQ(list.row_count(), 500);
    for (int row = 1; row <= 500; ++row) {
        ASSERT_EQ(list.text(row, 2), "\xB0\xE6\xB1\xBE " + std::to_string(row));
        ASSERT_EQ(list.text(row, 4), std::to_string(row));
    }
    EXPECT_EQ(list.selected_row(), 500);
    form.paint_now();
}

TEST(Threads, CallsFromAWorkerReturnResultsInOrder) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "order"));
    auto& label = form.add<kit::Label>("label", {10, 10, 100, 20});
    DWORD window_thread = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::string read_back;
    DWORD ran_on = 0;
    std::thread worker([&] {
        label.set_text("\xC4\xE3\xBA\xC3");  // 你好
        read_back = label.text();
        form.invoke([&] { ran_on = GetCurrentThreadId(); });
        done = true;
    });
    ASSERT_TRUE(waits::until("the worker's calls on the form thread", [&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(read_back, "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(ran_on, window_thread);
}

TEST(Threads, PostedCallsRunLaterOnTheFormThread) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "post"));
    int runs = 0;
    std::thread worker([&] { form.post([&] { ++runs; }); });
    worker.join();
    EXPECT_EQ(runs, 0);
    kit::testing::pump();  // what is posted by now
    EXPECT_EQ(runs, 1);
}

}  // namespace
