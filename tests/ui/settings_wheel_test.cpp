// The wheel over the settings page's edit boxes scrolls the page: the edit
// child under the pointer receives the wheel, not the form.
#include <windows.h>

#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

class SettingsWheel : public PagesTest {
protected:
    void TearDown() override {
        window->settings_page().scroll_settings_list(0);
        go_to(ui::PAGE_HOME);
    }
    // The wheel as Windows delivers it with the pointer over an edit box:
    // the form saw the pointer leave into its child, the child gets the wheel.
    void wheel_over_edit(const char* name, int distance) {
        auto& box = get<kit::EditBox>(name);
        HWND edit = box.edit_handle();
        ASSERT_NE(edit, nullptr) << name;
        RECT r;
        GetWindowRect(edit, &r);
        ASSERT_TRUE(kit::testing::leave(form()));
        PostMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(distance))),
                     MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        kit::testing::pump();
    }
};

}  // namespace

TEST_F(SettingsWheel, TheWheelOverTheJvmArgumentsBoxScrollsThePage) {
    go_to(ui::PAGE_SETTINGS);
    window->settings_page().scroll_settings_list(0);
    quiet();
    auto& inner = get<kit::GroupBox>("分组框_设置_子列表");
    auto& outer = get<kit::GroupBox>("分组框_设置_父列表");
    auto& jvm = get<kit::EditBox>("编辑框_设置_jvm参数");
    // The box is on screen, inside the page's viewport.
    ASSERT_TRUE(jvm.visible());
    ASSERT_GE(jvm.screen_rect().top, outer.screen_rect().top);
    ASSERT_LE(jvm.screen_rect().bottom, outer.screen_rect().bottom);

    wheel_over_edit("编辑框_设置_jvm参数", -120);
    EXPECT_EQ(window->settings_page().settings_list_offset(), -100);
    EXPECT_TRUE(wait_for("the window's state the test waits for", [&] { return inner.top() == -100; })) << "the list gliding to -100, at " << inner.top();

    wheel_over_edit("编辑框_设置_jvm参数", 120);
    EXPECT_EQ(window->settings_page().settings_list_offset(), 0);
    EXPECT_TRUE(wait_for("the window's state the test waits for", [&] { return inner.top() == 0; })) << "the list gliding back to 0, at " << inner.top();
}
