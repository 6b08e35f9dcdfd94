// The keyboard in a form: Tab and Shift+Tab along a focus order, Enter
// running the order's action, the form's own keys. Keys go where the
// keyboard sends them: to whichever window has the focus.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "common/wait.h"
#include "kit/kit_test_form.h"
#include "platform/text.h"

namespace {

namespace kt = kit::testing;

// The box whose edit window has the focus, or null.
kit::EditBox* focused_box(const std::vector<kit::EditBox*>& boxes) {
    for (kit::EditBox* b : boxes)
        if (b->edit_handle() == GetFocus()) return b;
    return nullptr;
}

}  // namespace

// Two sign-in boxes and a third on a page that is not shown, a disabled one
// and a box of another order: Tab goes from the name to the password and
// back around, past what cannot take the focus; what is typed after each
// Tab lands in the box the focus went to, and no Tab or Enter character is
// typed into any box.
TEST(FocusOrder, TabAndShiftTabMoveAlongTheShownBoxesAndEnterPressesTheDefault) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "focus-order", 500, 320));
    auto& tabs = form.add<kit::TabControl>("tabs", {0, 0, 500, 200});
    auto& page1 = form.add<kit::GroupBox>("page1", {0, 0, 500, 200}, &tabs);
    auto& page2 = form.add<kit::GroupBox>("page2", {0, 0, 500, 200}, &tabs);
    auto& name = form.add<kit::EditBox>("name", {10, 10, 300, 32}, &page1);
    auto& hidden = form.add<kit::EditBox>("hidden", {10, 10, 300, 32}, &page2);
    auto& password = form.add<kit::EditBox>("password", {10, 50, 300, 32}, &page1);
    auto& off = form.add<kit::EditBox>("off", {10, 90, 300, 32}, &page1);
    auto& other = form.add<kit::EditBox>("other", {10, 220, 300, 32});
    password.set_masked(true);
    off.set_enabled(false);
    tabs.set_page(1);
    int pressed = 0;
    form.add_focus_order({&name, &hidden, &password, &off}, [&pressed] { ++pressed; });
    form.add_focus_order({&other});
    const std::vector<kit::EditBox*> all = {&name, &hidden, &password, &off, &other};
    ASSERT_TRUE(waits::quiet());  // drawn, the edit windows made

    name.focus();
    ASSERT_TRUE(waits::until("the keyboard focus in the name box", [&] { return GetFocus() == name.edit_handle(); }));
    ASSERT_TRUE(kt::type_at_focus(L"a@b.c"));
    ASSERT_TRUE(kt::press_key(VK_TAB));
    EXPECT_EQ(focused_box(all), &password);
    ASSERT_TRUE(kt::type_at_focus(L"pw"));
    EXPECT_EQ(name.text(), "a@b.c");
    EXPECT_EQ(password.text(), "pw");

    // Around: past the disabled box and the box of the page not shown.
    ASSERT_TRUE(kt::press_key(VK_TAB));
    EXPECT_EQ(focused_box(all), &name);
    ASSERT_TRUE(kt::press_key(VK_TAB, true));
    EXPECT_EQ(focused_box(all), &password);
    ASSERT_TRUE(kt::press_key(VK_TAB, true));
    EXPECT_EQ(focused_box(all), &name);

    // Enter presses the order's button; nothing is typed.
    ASSERT_TRUE(kt::press_key(VK_RETURN));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(name.text(), "a@b.c");

    // An order of one box keeps it; Enter without an action does nothing.
    other.focus();
    ASSERT_TRUE(waits::until("the keyboard focus in the other box", [&] { return GetFocus() == other.edit_handle(); }));
    ASSERT_TRUE(kt::press_key(VK_TAB));
    EXPECT_EQ(focused_box(all), &other);
    ASSERT_TRUE(kt::press_key(VK_RETURN));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(other.text(), "");

    // The other page shows: its box takes part, the first page's do not.
    tabs.set_page(2);
    ASSERT_TRUE(waits::quiet());  // the page drawn
    hidden.focus();
    ASSERT_TRUE(waits::until("the keyboard focus in the second page's box", [&] { return GetFocus() == hidden.edit_handle(); }));
    ASSERT_TRUE(kt::press_key(VK_TAB));
    EXPECT_EQ(focused_box(all), &hidden);

    // Tab with the focus on the form itself: the first shown box.
    SetFocus(form.handle());
    ASSERT_TRUE(waits::until("the keyboard focus on the form", [&] { return GetFocus() == form.handle(); }));
    std::vector<unsigned> form_keys;
    form.on_key = [&form_keys](unsigned key) {
        form_keys.push_back(key);
        return key == VK_ESCAPE;
    };
    ASSERT_TRUE(kt::press_key(VK_ESCAPE));
    EXPECT_EQ(form_keys, std::vector<unsigned>{VK_ESCAPE});
    ASSERT_TRUE(kt::press_key(VK_TAB));
    EXPECT_EQ(focused_box(all), &hidden);
    EXPECT_EQ(form_keys.size(), 1u) << "Tab is the form's own key";
    form.destroy();
}

// As in a Windows dialog: Tab into a box selects its text, so that typing
// replaces it (Tab into a height of 480 and typing 600 gave "600480"), and
// Ctrl+A selects the whole text of the box that has the focus.
TEST(FocusOrder, TabIntoABoxAndCtrlASelectTheWholeText) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "select-all", 500, 200));
    auto& width = form.add<kit::EditBox>("width", {10, 10, 200, 32});
    auto& height = form.add<kit::EditBox>("height", {10, 50, 200, 32});
    form.add_focus_order({&width, &height});
    width.set_text("854");
    height.set_text("480");
    ASSERT_TRUE(waits::quiet());  // drawn, the edit windows made
    width.focus();
    ASSERT_TRUE(waits::until("the keyboard focus in the width box", [&] { return GetFocus() == width.edit_handle(); }));

    ASSERT_TRUE(kt::press_key(VK_TAB));
    ASSERT_EQ(GetFocus(), height.edit_handle());
    ASSERT_TRUE(kt::type_at_focus(L"600"));
    EXPECT_EQ(height.text(), "600");
    // Back with Shift+Tab: the same.
    ASSERT_TRUE(kt::press_key(VK_TAB, true));
    ASSERT_TRUE(kt::type_at_focus(L"1280"));
    EXPECT_EQ(width.text(), "1280");

    // Ctrl+A, the caret anywhere: the whole text, and no character typed.
    SendMessageW(width.edit_handle(), EM_SETSEL, 2, 2);
    ASSERT_TRUE(kt::press_key('A', false, true));
    DWORD start = 9, end = 9;
    SendMessageW(width.edit_handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(width.text(), "1280");
    ASSERT_TRUE(kt::type_at_focus(L"1920"));
    EXPECT_EQ(width.text(), "1920");
    // A plain A after it is a letter again.
    ASSERT_TRUE(kt::press_key('A'));
    EXPECT_EQ(width.text(), "1920a");
    form.destroy();
}
