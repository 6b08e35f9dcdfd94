// Calls from worker threads run on the form's thread: a worker fills an
// icon list with 500 rows while the window thread keeps handling its timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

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
    int ticks = 0;
    ULONGLONG last_tick = GetTickCount64(), longest_gap = 0;
    form.set_timer(10, [&] {
        ULONGLONG now = GetTickCount64();
        longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
        ++ticks;
    });

    std::atomic<bool> busy{true};
    std::atomic<DWORD> worker_thread{0};
    std::thread worker([&] {
        worker_thread = GetCurrentThreadId();
        list.clear();
        for (int i = 1; i <= 500; ++i) {
            int row = list.insert_row();
            list.set_text(row, 2, "\xB0\xE6\xB1\xBE " + std::to_string(i));  // 版本
            list.set_text(row, 4, std::to_string(row));
            if (i % 50 == 0) list.select_row(row);
        }
        busy = false;
    });
    // The window thread waits as the pages do: processing its messages.
    ULONGLONG give_up = GetTickCount64() + 60000;
    int ticks_before = ticks;
    while (busy && GetTickCount64() < give_up) kit::testing::pump(20);
    worker.join();
    ASSERT_FALSE(busy);

    ASSERT_EQ(list.row_count(), 500);
    for (int row = 1; row <= 500; ++row) {
        ASSERT_EQ(list.text(row, 2), "\xB0\xE6\xB1\xBE " + std::to_string(row));
        ASSERT_EQ(list.text(row, 4), std::to_string(row));
    }
    EXPECT_EQ(list.selected_row(), 500);
    EXPECT_GT(ticks, ticks_before) << "the timer kept ticking during the fill";
    // Not blocked for the length of the fill: the window thread ran its
    // timer between the worker's calls.
    EXPECT_LT(longest_gap, 2000u);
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
    while (!done) kit::testing::pump(5);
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
    kit::testing::pump(10);
    EXPECT_EQ(runs, 1);
}

}  // namespace
