// The keyboard on the window's pages and in its message box, with keys sent
// where the keyboard sends them (the window that has the focus), and what
// the player then sees read from the captured screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "ui/message_box.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/settings_page.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;
namespace kt = kit::testing;

namespace {

// Runs of text ink along one row of a box (each bullet of a masked box is
// one), and the column where its ink ends (-1: no ink).
struct RowInk {
    int runs = 0;
    int right = -1;
};

RowInk ink_along(const uitest::Shot& shot, const kit::Rect& box, int y) {
    RowInk ink;
    const std::uint32_t ground = uitest::ink_in(shot, RECT{box.left + 4, box.top + 4, box.right - 4, box.bottom - 4}).ground;
    bool in_run = false;
    for (int x = box.left + 4; x < box.right - 4; ++x) {
        const bool strong = uitest::contrast(shot.at(x, y), ground) >= 2.0;
        if (strong && !in_run) ++ink.runs;
        if (strong) ink.right = x;
        in_run = strong;
    }
    return ink;
}

// The widest ink of a box over its middle rows, and the runs on its middle row.
RowInk ink_of(const uitest::Shot& shot, const kit::Rect& box) {
    RowInk widest;
    const int middle = (box.top + box.bottom) / 2;
    for (int y = box.top + 6; y < box.bottom - 6; ++y) {
        RowInk row = ink_along(shot, box, y);
        widest.right = std::max(widest.right, row.right);
        if (y == middle) widest.runs = row.runs;
    }
    return widest;
}

class Keyboard : public PagesTest {
protected:
    void SetUp() override {
        online::accounts->clear();
        write_accounts({});
        window->accounts_page().load_accounts();
        go_to(ui::PAGE_HOME);
        window->open_add_account_page();
        wait_fade();
        ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ADD_ACCOUNT);
    }
    // The window as the screen shows it, with no box focused (no caret).
    uitest::Shot shot_without_caret() {
        SetFocus(form().handle());
        quiet();
        form().paint_now();
        uitest::Shot shot;
        EXPECT_TRUE(uitest::capture(form().handle(), shot));
        return shot;
    }
    kit::Rect rect_of(const char* name) { return get<kit::Control>(name).screen_rect(); }
    // Gives `box` the keyboard focus and waits until it has it: the system
    // may move the focus only once the window's activation has gone round.
    ::testing::AssertionResult focus_in(kit::EditBox& box) {
        box.focus();
        return wait_for("the keyboard focus in " + box.name(), [&] { return box.focused(); });
    }
    // The shared window as the tests after these expect it: no box focused,
    // the settings list at its top.
    void TearDown() override {
        SetFocus(form().handle());
        window->settings_page().scroll_settings_list(0);
        quiet();
    }
};

}  // namespace

// 正版登录: the e-mail, Tab, the password. The password box shows the
// password's bullets, one per character, and the account box only the
// e-mail, as the screen shows them.
TEST_F(Keyboard, TabTakesThePasswordToThePasswordBox) {
    const char* name_box = "编辑框_添加帐户_正版登录_帐户名";
    const char* password_box = "编辑框_添加帐户_正版登录_密码";
    auto& name = get<kit::EditBox>(name_box);
    auto& password = get<kit::EditBox>(password_box);
    ASSERT_TRUE(focus_in(name));
    ASSERT_TRUE(kt::type_at_focus(L"a@b.c"));
    const RowInk email = ink_of(shot_without_caret(), rect_of(name_box));
    ASSERT_GT(email.right, 0) << "the e-mail shows no ink";

    ASSERT_TRUE(focus_in(name));
    ASSERT_TRUE(kt::press_key(VK_TAB));
    ASSERT_TRUE(kt::type_at_focus(L"secret"));
    EXPECT_EQ(GetFocus(), password.edit_handle());
    // The picture a player sees, with the focus (and its caret) where Tab put it.
    quiet();
    form().paint_now();
    uitest::Shot seen;
    ASSERT_TRUE(uitest::capture(form().handle(), seen));
    uitest::save_shot(seen, "pages-add-account-tab-password");

    const uitest::Shot shot = shot_without_caret();
    const RowInk account = ink_of(shot, rect_of(name_box));
    const RowInk bullets = ink_of(shot, rect_of(password_box));
    EXPECT_EQ(account.right, email.right) << "the account box shows more than the e-mail";
    EXPECT_EQ(bullets.runs, 6) << "the password box shows no bullet per character";
    EXPECT_EQ(name.text(), "a@b.c");
    EXPECT_EQ(password.text(), "secret");

    // Shift+Tab goes back to the account box.
    ASSERT_TRUE(focus_in(password));
    ASSERT_TRUE(kt::press_key(VK_TAB, true));
    EXPECT_EQ(GetFocus(), name.edit_handle());
}

// Enter in a login form presses its 登录: an incomplete form is refused
// with the page's box, whose Enter closes it; a complete offline form adds
// the account.
TEST_F(Keyboard, EnterPressesLogin) {
    auto& password = get<kit::EditBox>("编辑框_添加帐户_正版登录_密码");
    ASSERT_TRUE(focus_in(password));
    std::vector<std::string> boxes;
    bool pressed = false;
    std::uintptr_t timer = kit::set_thread_timer(100, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box || pressed) return;
        boxes.push_back(box->get<kit::Label>("标签_标题栏")->text());
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (ok && !ok->input_blocked() && GetFocus() == box->handle()) {
            pressed = true;
            kt::press_key(VK_RETURN);
        }
    });
    ASSERT_TRUE(kt::press_key(VK_RETURN));
    EXPECT_TRUE(wait_for("the box to close", [&] { return pressed && ui::message_box_form() == nullptr; }));
    kit::kill_timer(nullptr, timer);
    ASSERT_FALSE(boxes.empty()) << "Enter showed no box";
    EXPECT_EQ(boxes.front(), "登录出现错误");
    EXPECT_EQ(ui::message_box_result, 1);
    // The focus is back in the box the player typed in.
    EXPECT_EQ(GetFocus(), password.edit_handle());

    window->add_account_page().select_add_account_method(ui::ADD_TAB_OFFLINE, true, true, true);
    auto& offline = get<kit::EditBox>("编辑框_添加帐户_离线登录_游戏ID");
    ASSERT_TRUE(focus_in(offline));
    ASSERT_TRUE(kt::type_at_focus(L"Keys"));
    ASSERT_TRUE(kt::press_key(VK_RETURN));
    ASSERT_TRUE(wait_for("the offline account to be added", [&] { return !online::accounts->empty(); }));
    EXPECT_EQ(online::accounts->back().ID, "Keys");
    EXPECT_EQ(offline.text().find('\r'), std::string::npos);
}

// In the message box, Enter presses the confirm button and Esc the cancel
// button, or the only button; not before the buttons take clicks.
TEST_F(Keyboard, TheMessageBoxAnswersEnterAndEsc) {
    go_to(ui::PAGE_HOME);
    SetFocus(form().handle());
    quiet();
    struct Case {
        const char* cancel;
        unsigned key;
        int result;
    };
    const Case cases[] = {{"取消", VK_RETURN, 1}, {"取消", VK_ESCAPE, 2}, {"", VK_ESCAPE, 1}, {"", VK_RETURN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cancel) + (c.key == VK_RETURN ? " Enter" : " Esc"));
        bool early = false, sent = false;
        int ticks = 0;
        std::uintptr_t timer = kit::set_thread_timer(50, [&] {
            kit::Form* box = ui::message_box_form();
            if (!box || sent) return;
            auto* button = box->get<kit::Button>(*c.cancel ? "按钮_重按钮" : "按钮_重按钮_中间");
            if (!early) {
                // While the box fades in, a key does nothing (the other key,
                // so that a box it closed would answer otherwise).
                early = true;
                if (button && button->input_blocked() && GetFocus() == box->handle())
                    kt::press_key(c.key == VK_RETURN ? VK_ESCAPE : VK_RETURN);
                return;
            }
            if (button && !button->input_blocked() && GetFocus() == box->handle()) {
                sent = true;
                kt::press_key(c.key);
            }
            if (++ticks > 400) box->destroy();  // the test fails below instead of waiting
        });
        const int result = ui::show_message_box("按键", "Enter 与 Esc", "确定", c.cancel);
        kit::kill_timer(nullptr, timer);
        EXPECT_TRUE(sent) << "the box never had the keyboard focus";
        EXPECT_EQ(result, c.result);
        quiet();
    }
}

// The settings page: Tab goes down its boxes in reading order, and a box the
// focus reaches below the visible part scrolls into view.
TEST_F(Keyboard, TabGoesDownTheSettingsAndScrollsTheBoxIntoView) {
    go_to(ui::PAGE_SETTINGS);
    window->settings_page().scroll_settings_list(0);
    auto& first = get<kit::EditBox>("编辑框_设置_java路径");
    ASSERT_TRUE(focus_in(first));
    const char* order[] = {"编辑框_设置_启动运行内存", "编辑框_设置_jvm参数",  "编辑框_设置_前置参数",
                           "编辑框_设置_后置参数",     "编辑框_设置_自动进服", "编辑框_设置_游戏窗口宽度",
                           "编辑框_设置_游戏窗口高度", "编辑框_设置_java路径"};
    const kit::Rect viewport = get<kit::Control>("分组框_设置_父列表").screen_rect();
    for (const char* name : order) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(kt::press_key(VK_TAB));
        auto& box = get<kit::EditBox>(name);
        EXPECT_EQ(GetFocus(), box.edit_handle());
        ASSERT_TRUE(wait_for("the list to glide", [&] {
            return get<kit::GroupBox>("分组框_设置_子列表").top() == window->settings_page().settings_list_offset();
        }));
        const kit::Rect r = box.screen_rect();
        EXPECT_GE(r.top, viewport.top);
        EXPECT_LE(r.bottom, viewport.bottom);
    }
}

namespace {

// A box as the screen shows it with no box focused: its pixels row by row.
std::vector<std::uint32_t> box_pixels(const uitest::Shot& shot, const kit::Rect& r) {
    std::vector<std::uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(shot.at(x, y));
    return out;
}

struct BoxText {
    const char* box;
    const char* text;  // what it holds before the keys
};
// The settings page's boxes in their Tab order, each with a text.
const BoxText kSettingsBoxes[] = {
    {"编辑框_设置_java路径", "C:\\Java\\bin\\javaw.exe"}, {"编辑框_设置_启动运行内存", "4096"},
    {"编辑框_设置_jvm参数", "-Xss1M"},                  {"编辑框_设置_前置参数", "before"},
    {"编辑框_设置_后置参数", "after"},                  {"编辑框_设置_自动进服", "127.0.0.1:25565"},
    {"编辑框_设置_游戏窗口宽度", "854"},                {"编辑框_设置_游戏窗口高度", "480"},
};
// Each add-account method's boxes in their Tab order.
const std::vector<std::vector<BoxText>> kAddAccountForms = {
    {{"编辑框_添加帐户_正版登录_帐户名", "a@b.c"}, {"编辑框_添加帐户_正版登录_密码", "secret"}},
    {{"编辑框_添加帐户_离线登录_游戏ID", "Steve"}},
    {{"编辑框_添加帐户_统一_帐户名", "pass"}, {"编辑框_添加帐户_统一_密码", "secret"},
     {"编辑框_添加帐户_统一_统一ID", "0123456789abcdef"}},
    {{"编辑框_添加帐户_外置_验证地址", "https://127.0.0.1/api"}, {"编辑框_添加帐户_外置_帐户名", "ext"},
     {"编辑框_添加帐户_外置_密码", "secret"}},
};

}  // namespace

// Every box of a form, reached by Tab (from the one before it in the order)
// and by Ctrl+A: the text typed next replaces the box's text, as the
// screen shows it (Tab into 窗口高度 and typing 600 showed "600480"). The
// reference is the same box given "600" from code.
class SelectAll : public Keyboard {
protected:
    void check_form(const std::vector<BoxText>& boxes, const std::function<void()>& show) {
        std::vector<std::string> before;
        for (const BoxText& b : boxes) before.push_back(get<kit::EditBox>(b.box).text());
        for (int how = 0; how < 2; ++how) {
            for (size_t i = 0; i < boxes.size(); ++i) {
                SCOPED_TRACE(std::string(how == 0 ? "Tab into " : "Ctrl+A in ") + boxes[i].box);
                for (const BoxText& b : boxes) get<kit::EditBox>(b.box).set_text(b.text);
                show();
                auto& box = get<kit::EditBox>(boxes[i].box);
                if (how == 0) {
                    auto& previous = get<kit::EditBox>(boxes[(i + boxes.size() - 1) % boxes.size()].box);
                    ASSERT_TRUE(focus_in(previous));
                    ASSERT_TRUE(kt::press_key(VK_TAB));
                } else {
                    // The caret where a click leaves it: at the end.
                    ASSERT_TRUE(focus_in(box));
                    SendMessageW(box.edit_handle(), EM_SETSEL, 2, 2);
                    ASSERT_TRUE(kt::press_key('A', false, true));
                }
                ASSERT_EQ(GetFocus(), box.edit_handle());
                ASSERT_TRUE(kt::type_at_focus(L"600"));
                show();
                const std::vector<std::uint32_t> typed = box_pixels(shot_without_caret(), box.screen_rect());
                EXPECT_EQ(box.text(), "600");
                box.set_text("600");
                const std::vector<std::uint32_t> reference = box_pixels(shot_without_caret(), box.screen_rect());
                EXPECT_TRUE(typed == reference) << "the box does not show only what was typed";
            }
        }
        for (size_t i = 0; i < boxes.size(); ++i) get<kit::EditBox>(boxes[i].box).set_text(before[i]);
    }
};

TEST_F(SelectAll, OnEverySettingsBox) {
    go_to(ui::PAGE_SETTINGS);
    auto& list = get<kit::GroupBox>("分组框_设置_子列表");
    // A box the focus reaches glides into view: the shot waits for it.
    check_form({std::begin(kSettingsBoxes), std::end(kSettingsBoxes)}, [&] {
        ASSERT_TRUE(wait_for("the settings list to glide",
                             [&] { return list.top() == window->settings_page().settings_list_offset(); }));
    });
}

TEST_F(SelectAll, OnEveryAddAccountForm) {
    for (size_t method = 0; method < kAddAccountForms.size(); ++method) {
        SCOPED_TRACE("method " + std::to_string(method + 1));
        window->add_account_page().select_add_account_method(static_cast<int32_t>(method + 1), true, true, true);
        ASSERT_TRUE(wait_for("the method's boxes to show",
                             [&] { return get<kit::EditBox>(kAddAccountForms[method][0].box).shown(); }));
        check_form(kAddAccountForms[method], [] {});
    }
}

// A character refused in 设置's JVM 参数 box: the note that says so covers
// no other box (it hid 前置参数 for five seconds), and nothing the player
// reads or uses on the page.
TEST_F(Keyboard, TheRefusalNoteCoversNoOtherBox) {
    go_to(ui::PAGE_SETTINGS);
    auto& list = get<kit::GroupBox>("分组框_设置_子列表");
    auto& jvm = get<kit::EditBox>("编辑框_设置_jvm参数");
    const std::string jvm_before = jvm.text();
    ASSERT_TRUE(focus_in(jvm));
    ASSERT_TRUE(wait_for("the settings list to glide",
                         [&] { return list.top() == window->settings_page().settings_list_offset(); }));
    const uitest::Shot before = shot_without_caret();
    ASSERT_TRUE(focus_in(jvm));
    ASSERT_TRUE(kt::type_at_focus(L"\U0001F600"));
    HWND note = jvm.refusal_note();
    ASSERT_NE(note, nullptr) << "nothing told the player";
    const uitest::Shot after = shot_without_caret();
    ASSERT_NE(jvm.refusal_note(), nullptr) << "the note went before the shot";
    EXPECT_EQ(jvm.text(), jvm_before);
    RECT n{};
    GetWindowRect(note, &n);
    MapWindowPoints(nullptr, form().handle(), reinterpret_cast<POINT*>(&n), 2);
    uitest::save_shot(after, "settings-refusal-note");
    const kit::Rect note_rect{n.left, n.top, n.right, n.bottom};
    for (const char* name : {"编辑框_设置_前置参数", "编辑框_设置_后置参数", "编辑框_设置_启动运行内存",
                             "标签_设置_前置参数", "选择框_设置_进行json修复"}) {
        SCOPED_TRACE(name);
        const kit::Rect r = get<kit::Control>(name).screen_rect();
        EXPECT_TRUE(r.intersect(note_rect).empty()) << "the note lies over it";
        const kit::Rect shown = r.intersect(get<kit::Control>("分组框_设置_父列表").screen_rect());
        if (!shown.empty()) {
            EXPECT_TRUE(box_pixels(before, shown) == box_pixels(after, shown)) << "it looks otherwise";
        }
    }
}
