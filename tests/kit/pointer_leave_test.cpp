// The pointer's leaving of a window, with the real pointer. Asking the
// system to report it (TrackMouseEvent) makes Wine poll the pointer several
// times a second for as long as it is asked, so a form asks only while what
// is under the pointer shows or reports hover; and whatever looked hovered
// must still look plain once the pointer has left the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/wait.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

class PointerLeave : public ::testing::Test {
protected:
    void SetUp() override {
        // The real pointer drives the form here, not the kit's test hooks
        // (which other tests of the program may have used before).
        kit::testing::follow_real_pointer(true);
        ASSERT_TRUE(kittest::open_form(form, "pointer leave", 400, 300, kit::rgb(30, 33, 40)));
        backdrop = &form.add<kit::PictureBox>("backdrop", {0, 0, 400, 300});
        button = &form.add<kit::Button>("button", {20, 20, 120, 40});
        plain_label = &form.add<kit::Label>("plain label", {20, 100, 120, 24});
        plain_label->set_text("标签");
        watched_label = &form.add<kit::Label>("watched label", {20, 150, 120, 24});
        watched_label->set_text("标签");
        watched_label->on(2, [this] { ++enters; });
        ASSERT_TRUE(waits::quiet());  // drawn
    }
    void TearDown() override {
        put_pointer_away();
        kit::testing::follow_real_pointer(false);
    }

    // Puts the real pointer at a point of the form's client area.
    ::testing::AssertionResult point_at(int x, int y) {
        POINT p{x, y};
        ClientToScreen(form.handle(), &p);
        if (!SetCursorPos(p.x, p.y)) return ::testing::AssertionFailure() << "SetCursorPos failed";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult point_into(kit::Control& c) {
        const kit::Rect r = c.screen_rect();
        return point_at(r.left + r.width() / 2, r.top + r.height() / 2);
    }
    // Far off the form, on no window of this program.
    void put_pointer_away() {
        RECT r{};
        GetWindowRect(form.handle(), &r);
        SetCursorPos(r.right + 200, r.bottom + 200);
    }
    // The pointer's move has reached the form: `c` is the control under it.
    ::testing::AssertionResult hovering(kit::Control& c) {
        if (kittest::pump_until([&] { return c.hovered() && form.hovered_control() == &c; }))
            return ::testing::AssertionSuccess();
        kit::Control* under = form.hovered_control();
        return ::testing::AssertionFailure() << "the pointer's move onto " << c.name() << " did not reach the form; under it: "
                                             << (under ? under->name() : std::string("nothing"));
    }
    // The button's middle as the window shows it (0xRRGGBB).
    std::uint32_t button_on_screen() {
        std::vector<std::uint32_t> px;
        int w = 0, h = 0;
        if (!kit::testing::capture_window(form.handle(), px, w, h)) return 0xFFFFFFFFu;
        const kit::Rect r = button->screen_rect();
        const int x = r.left + 10, y = r.top + r.height() / 2;  // beside the (empty) text, inside the fill
        if (x >= w || y >= h) return 0xFFFFFFFFu;
        return px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFFu;
    }

    kit::Form form;
    kit::PictureBox* backdrop = nullptr;
    kit::Button* button = nullptr;
    kit::Label* plain_label = nullptr;
    kit::Label* watched_label = nullptr;
    int enters = 0;
};

}  // namespace

// Resting on what shows no hover, the window asks for no report of the
// pointer's leaving (Wine would wake the program every 400 ms for it).
TEST_F(PointerLeave, AskedOnlyWhileWhatIsUnderThePointerShowsHover) {
    struct Case {
        kit::Control* control;
        bool tracked;
    };
    const Case cases[] = {
        {backdrop, false},      // a picture: no hover look, no hover events
        {button, true},         // a hover shade
        {backdrop, false},      // off the button again: the request is withdrawn
        {plain_label, false},   // a label nobody asked about the pointer's coming
        {watched_label, true},  // a label whose hover event is handled
        {backdrop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->name());
        ASSERT_TRUE(point_into(*c.control));
        ASSERT_TRUE(hovering(*c.control));
        EXPECT_EQ(kittest::leave_tracked(form.handle()), c.tracked);
    }
    EXPECT_EQ(enters, 1);
}

// A click whose handling waits (a launch that fails, says so in a box and
// shows its texts for two seconds) may end long after the pointer moved on.
// The hover then stays where the pointer went meanwhile: the click's own
// point would light the button again and ask for the report of a leave that
// never comes while the pointer rests elsewhere in the window (Wine polls
// for it every 400 ms, for good).
TEST_F(PointerLeave, AClickHandledAtLengthLeavesTheHoverWhereThePointerWent) {
    ASSERT_TRUE(point_into(*button));
    ASSERT_TRUE(hovering(*button));
    bool moved = false;
    button->on(0, [&] {
        // The pointer rests on what shows no hover before the click's handling ends.
        if (point_into(*backdrop)) moved = static_cast<bool>(hovering(*backdrop));
    });
    ASSERT_TRUE(kit::testing::click(form, "button"));
    ASSERT_TRUE(moved) << "the pointer's move during the click did not reach the form";
    kit::Control* under = form.hovered_control();
    EXPECT_EQ(under, backdrop) << "after the click, the form hovers " << (under ? under->name() : std::string("nothing"));
    EXPECT_FALSE(button->hovered());
    EXPECT_FALSE(kittest::leave_tracked(form.handle()))
        << "the window asks for the pointer's leave with the pointer on the backdrop";
}

// A hovered button's shade goes when the pointer leaves the window, straight
// from the button or by way of what shows no hover.
TEST_F(PointerLeave, AHoveredButtonLooksPlainAgainOnceThePointerLeftTheWindow) {
    struct Path {
        const char* name;
        kit::Control* via;  // crossed on the way out (null: straight out)
    };
    const Path paths[] = {{"straight out", nullptr}, {"over the backdrop", backdrop}, {"over a plain label", plain_label}};
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        put_pointer_away();
        ASSERT_TRUE(waits::until("the button's hover to go", [&] { return !button->hovered(); }));
        ASSERT_TRUE(waits::quiet());  // its fade has ended
        const std::uint32_t plain = button_on_screen();
        ASSERT_NE(plain, 0xFFFFFFFFu) << "the window could not be read";
        ASSERT_TRUE(point_into(*button));
        ASSERT_TRUE(hovering(*button));
        ASSERT_TRUE(kittest::pump_until([&] { return button_on_screen() != plain; }))
            << "the hovered button shows no shade";
        if (path.via != nullptr) {
            ASSERT_TRUE(point_into(*path.via));
            ASSERT_TRUE(hovering(*path.via));
        }
        put_pointer_away();
        std::uint32_t now = 0;
        EXPECT_TRUE(kittest::pump_until([&] { return (now = button_on_screen()) == plain; }))
            << std::hex << "the button shows " << now << " where it showed " << plain << " before the pointer came";
        EXPECT_FALSE(button->hovered());
    }
}
