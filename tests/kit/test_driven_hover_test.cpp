// The kit's test hooks are the only pointer a test that uses them has. The
// display's real pointer is shared: it rests wherever it was left, other
// programs' windows come and go over ours, and the system reports what
// that does to it (a move at its place, or its leaving the window) as if
// a hand had moved it. Such a report must not undo what the test did.
#include <gtest/gtest.h>

#include <windows.h>

#include "common/wait.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

class TestDrivenHover : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kittest::open_form(form, "test-driven hover", 400, 300));
        button = &form.add<kit::Button>("button", {20, 20, 120, 40});
        label = &form.add<kit::Label>("label", {20, 150, 120, 24});
        label->set_text("标签");
        label->on(2, [this] { ++label_enters; });
        ASSERT_TRUE(waits::quiet());  // drawn
    }
    void TearDown() override { kit::testing::follow_real_pointer(false); }

    LPARAM middle_of(const kit::Control& c) {
        const kit::Rect r = c.screen_rect();
        return MAKELPARAM(r.left + r.width() / 2, r.top + r.height() / 2);
    }

    kit::Form form;
    kit::Button* button = nullptr;
    kit::Label* label = nullptr;
    int label_enters = 0;
};

}  // namespace

// The messages as the system posts them for the real pointer: a leave with
// nothing in it, a move at the place of the real pointer (here, the label).
TEST_F(TestDrivenHover, TheSystemsReportsOfTheRealPointerCountOnlyWhenTheTestFollowsIt) {
    struct Case {
        const char* what;
        UINT message;
        bool follow_real_pointer;
    } cases[] = {
        {"a leave", WM_MOUSELEAVE, false},
        {"a move elsewhere", WM_MOUSEMOVE, false},
        {"a leave, the test following the real pointer", WM_MOUSELEAVE, true},
        {"a move elsewhere, the test following the real pointer", WM_MOUSEMOVE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::testing::follow_real_pointer(c.follow_real_pointer);
        ASSERT_TRUE(kit::testing::hover(form, "button"));
        ASSERT_TRUE(button->hovered());
        PostMessageW(form.handle(), c.message, 0, c.message == WM_MOUSEMOVE ? middle_of(*label) : 0);
        kit::testing::pump();
        EXPECT_EQ(button->hovered(), !c.follow_real_pointer);
        EXPECT_EQ(label->hovered(), c.follow_real_pointer && c.message == WM_MOUSEMOVE);
        // The test's own leave always takes its pointer out of the window.
        ASSERT_TRUE(kit::testing::leave(form));
        EXPECT_FALSE(button->hovered());
        EXPECT_EQ(form.hovered_control(), nullptr);
    }
    EXPECT_EQ(label_enters, 1);
}

// With the real pointer on the window when the test hovers, the system
// watches it for the window's sake; when it goes (another program moved it,
// or a window came over it), the system reports a leave, and the test's
// hover stays.
TEST_F(TestDrivenHover, StaysWhenTheRealPointerLeavesTheWindow) {
    POINT on_button{button->screen_rect().left + 10, button->screen_rect().top + 10};
    ClientToScreen(form.handle(), &on_button);
    ASSERT_TRUE(SetCursorPos(on_button.x, on_button.y));
    ASSERT_TRUE(waits::until("the real pointer on the button", [&] {
        POINT at{};
        return GetCursorPos(&at) && at.x == on_button.x && at.y == on_button.y;
    }));
    ASSERT_TRUE(kit::testing::hover(form, "button"));
    ASSERT_TRUE(kittest::pump_until([&] { return kittest::leave_tracked(form.handle()); }))
        << "the system does not watch the real pointer for the window: the pointer is not on it";
    RECT r{};
    GetWindowRect(form.handle(), &r);
    ASSERT_TRUE(SetCursorPos(r.right + 200, r.bottom + 200));
    // The system stops watching once it has posted its leave.
    ASSERT_TRUE(kittest::pump_until([&] { return !kittest::leave_tracked(form.handle()); }))
        << "the system never saw the real pointer leave the window";
    kit::testing::pump();
    EXPECT_TRUE(button->hovered());
    EXPECT_EQ(form.hovered_control(), button);
    ASSERT_TRUE(kit::testing::leave(form));
    EXPECT_FALSE(button->hovered());
}
