// The add-account page under Xvfb: the four methods and their boxes, the
// completeness check, an offline account added and replaced by name, and
// logins against the loopback authentication server.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "imaging/skin_settings.h"
#include "kit/kit_test_form.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/yggdrasil.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/pages/accounts_page.h"
#include "ui/message_box.h"
#include "ui/pages/add_account_page.h"
#include "ui/support/page_fixture.h"
#include "ui/support/refused_replies.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;

namespace {

class AddAccountPage : public PagesTest {
protected:
    void SetUp() override { open_add_account_page(); }
    kit::TabControl& sub() { return get<kit::TabControl>("选择夹_添加账户_显示列表"); }
    // A method switch slides the focus under a fading cover.
    void wait_cover() {
        EXPECT_TRUE(wait_for("the method switch's cover to fade out",
                             [&] { return !get<kit::GroupBox>("分组框_帐户添加_转场遮罩框").visible(); }));
    }
    void fill(const char* box, const std::string& text) { get<kit::EditBox>(box).set_text(text); }
    void verify_and_wait() {
        // The verify click returns once the flow has ended: the login runs
        // on a worker while the click's handler waits pumping messages.
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_添加账户_验证"));
        EXPECT_FALSE(kit::loading_spinner(3)->spinning());
        wait_fade();
    }
    std::vector<std::string> record_names() {
        std::vector<std::string> out;
        for (const auto& r : *online::accounts) out.push_back(r.ID);
        return out;
    }
};

}  // namespace

TEST_F(AddAccountPage, OpensFreshOnTheOfficialMethod) {
    EXPECT_EQ(sub().page(), ui::ADD_TAB_OFFICIAL);
    EXPECT_TRUE(get<kit::Label>("标签_添加帐户_正版验证").selected());
    EXPECT_EQ(get<kit::GroupBox>("分组框_添加帐户_焦点").top(), get<kit::Label>("标签_添加帐户_正版验证").top());
    EXPECT_FALSE(get<kit::GroupBox>("分组框_底层面板").visible());
    EXPECT_EQ(get<kit::Label>("分组框_帐户管理_添加帐户_标题").text(), "添加新帐户");
    screenshot("pages-add-account-official");
    // Typed texts are gone the next time the page opens.
    fill("编辑框_添加帐户_正版登录_帐户名", "left@over");
    ASSERT_TRUE(kit::testing::click(form(), "按钮_帐户管理_返回帐户管理"));
    wait_fade();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    wait_fade();
    EXPECT_EQ(get<kit::EditBox>("编辑框_添加帐户_正版登录_帐户名").text(), "");
}

// Each method needs all of its boxes; a missing one gives the notice and
// nothing else happens.
TEST_F(AddAccountPage, IncompleteInputsAreRefused) {
    struct Case {
        const char* label;
        int page;
        std::vector<std::pair<const char*, const char*>> filled;
    } cases[] = {
        {"标签_添加帐户_正版验证", 1, {{"编辑框_添加帐户_正版登录_帐户名", "a@b"}}},
        {"标签_添加帐户_离线验证", 2, {}},
        {"标签_添加帐户_通行证", 3,
         {{"编辑框_添加帐户_统一_帐户名", "u"}, {"编辑框_添加帐户_统一_密码", "p"}}},
        {"标签_添加帐户_外置验证", 4,
         {{"编辑框_添加帐户_外置_验证地址", "https://x.example"}, {"编辑框_添加帐户_外置_帐户名", "u"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        window->add_account_page().reset_add_account_page();
        ASSERT_TRUE(kit::testing::press(form(), c.label));
        kit::testing::release(form(), c.label);
        wait_cover();
        ASSERT_EQ(sub().page(), c.page);
        for (auto& [box, text] : c.filled) fill(box, text);
        BoxAnswers boxes;
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_添加账户_验证"));
        quiet();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0], "登录出现错误|请填写完整的信息。");
        EXPECT_EQ(sub().page(), c.page);
        EXPECT_TRUE(online::accounts->empty());
    }
}

TEST_F(AddAccountPage, MethodSwitchSlidesTheFocusUnderAFadingCover) {
    // The click is handled right here, with no timer in between: on a busy
    // machine a pump after it could run the whole fade before the check.
    const kit::Rect r = get<kit::Label>("标签_添加帐户_通行证").screen_rect();
    const LPARAM at = MAKELPARAM(r.left + r.width() / 2, r.top + r.height() / 2);
    SendMessageW(form().handle(), WM_MOUSEMOVE, 0, at);
    SendMessageW(form().handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(form().handle(), WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(get<kit::GroupBox>("分组框_帐户添加_转场遮罩框").visible());
    EXPECT_EQ(sub().page(), ui::ADD_TAB_PASSPORT);
    const int target = get<kit::Label>("标签_添加帐户_通行证").top();
    wait_cover();
    EXPECT_EQ(get<kit::GroupBox>("分组框_添加帐户_焦点").top(), target);
    EXPECT_TRUE(get<kit::Label>("标签_添加帐户_通行证").selected());
    EXPECT_FALSE(get<kit::Label>("标签_添加帐户_正版验证").selected());
    screenshot("pages-add-account-passport");
    // The "离线登录" link of the official page chooses the offline method.
    window->add_account_page().reset_add_account_page();
    ASSERT_TRUE(kit::testing::press(form(), "标签_添加帐户_正版登录_其他提示_离线登录"));
    kit::testing::release(form(), "标签_添加帐户_正版登录_其他提示_离线登录");
    EXPECT_EQ(sub().page(), ui::ADD_TAB_OFFLINE);
    EXPECT_TRUE(get<kit::Label>("标签_添加帐户_离线验证").selected());
}

// A new offline account of a name replaces the older one of that name; it
// gets the standard offline id and lands at the end of the list.
TEST_F(AddAccountPage, OfflineAccountIsAddedAndReplacedByName) {
    *online::accounts = {record("Keep", online::ACCOUNT_OFFLINE, true)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window->open_add_account_page();
        wait_fade();
        ASSERT_TRUE(kit::testing::press(form(), "标签_添加帐户_离线验证"));
        kit::testing::release(form(), "标签_添加帐户_离线验证");
        wait_cover();
        ASSERT_TRUE(kit::testing::type_text(form(), "编辑框_添加帐户_离线登录_游戏ID", L"Player\x73A9\x5BB6"));
        EXPECT_EQ(get<kit::EditBox>("编辑框_添加帐户_离线登录_游戏ID").text(), "Player玩家");
        if (round == 0) screenshot("pages-add-account-offline");
        verify_and_wait();
        EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ACCOUNTS);
        EXPECT_EQ(record_names(), (std::vector<std::string>{"Keep", "Player玩家"}));
        const online::AccountRecord& added = online::accounts->back();
        EXPECT_EQ(added.type, online::ACCOUNT_OFFLINE);
        EXPECT_EQ(added.uuid, online::offline_uuid("Player玩家"));
        EXPECT_FALSE(added.select);
        EXPECT_TRUE(online::accounts->front().select);
        auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
        ASSERT_EQ(list.row_count(), 2);
        EXPECT_EQ(list.text(2, 2), "Player玩家");
        EXPECT_EQ(list.value(2, 3), online::ACCOUNT_OFFLINE);
    }
}

class AddAccountLogin : public AddAccountPage {
protected:
    void SetUp() override {
        saved_official_ = online::official_auth_server;
        saved_timeout_ = online::yggdrasil_timeout_seconds;
        saved_skins_ = imaging::skin_service_settings;
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        online::official_auth_server = mock::https_url("/ygg/" + tok + "/official");
        online::yggdrasil_timeout_seconds = mock::kAnsweredTimeoutSeconds;
        imaging::skin_service_settings.official_session_root = mock::http_url("/skins-mock/" + tok + "/official");
        AddAccountPage::SetUp();
    }
    void TearDown() override {
        online::official_auth_server = saved_official_;
        online::yggdrasil_timeout_seconds = saved_timeout_;
        imaging::skin_service_settings = saved_skins_;
        AddAccountPage::TearDown();
    }
    std::string saved_official_;
    int32_t saved_timeout_ = 0;
    imaging::SkinServiceSettings saved_skins_;
};

// Two profiles of one reply become two rows with the typed login name; a
// refused login shows the server's text and gives the boxes back as typed.
TEST_F(AddAccountLogin, OfficialLoginAddsItsProfilesOrShowsTheServerText) {
    fill("编辑框_添加帐户_正版登录_帐户名", "wrong@example.com");
    fill("编辑框_添加帐户_正版登录_密码", "pw");
    {
        BoxAnswers boxes;
        verify_and_wait();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].rfind("登入帐户失败(-1)|", 0), 0u) << boxes.seen[0];
        EXPECT_EQ(sub().page(), ui::ADD_TAB_OFFICIAL);
        EXPECT_EQ(get<kit::EditBox>("编辑框_添加帐户_正版登录_帐户名").text(), "wrong@example.com");
        EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ADD_ACCOUNT);
        EXPECT_TRUE(online::accounts->empty());
    }
    fill("编辑框_添加帐户_正版登录_帐户名", "two@example.com");
    // While the login is verified, the back button and the methods do nothing.
    bool checked = false;
    std::uintptr_t t = kit::set_thread_timer(30, [&] {
        if (checked || sub().page() != ui::ADD_TAB_VERIFYING) return;
        checked = true;
        // Sent, not posted and pumped: a pump here could run the login's
        // end, which rightly goes to the accounts page, before the checks.
        ASSERT_TRUE(kittest::send_click(form(), "按钮_帐户管理_返回帐户管理"));
        window->add_account_page().select_add_account_method(ui::ADD_TAB_OFFLINE, true, false, false);
        EXPECT_EQ(sub().page(), ui::ADD_TAB_VERIFYING);
        EXPECT_FALSE(get<kit::Label>("标签_添加帐户_离线验证").selected());
        EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ADD_ACCOUNT);
        screenshot_now("pages-add-account-verifying");
    });
    verify_and_wait();
    kit::kill_timer(nullptr, t);
    EXPECT_TRUE(checked);
    EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ACCOUNTS);
    ASSERT_EQ(online::accounts->size(), 2u);
    for (const auto& r : *online::accounts) {
        EXPECT_EQ(r.type, online::ACCOUNT_OFFICIAL);
        EXPECT_EQ(r.userName, "two@example.com");
        EXPECT_FALSE(r.accessToken.empty());
    }
    EXPECT_EQ((*online::accounts)[0].accessToken, (*online::accounts)[1].accessToken);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), 2);
    EXPECT_EQ(list.text(1, 4), "two@example.com");
    EXPECT_EQ(list.value(1, 3), online::ACCOUNT_OFFICIAL);
    screenshot("pages-accounts-after-login");
}

// A login whose reply names its player with a number or an object, with a
// character the code page lacks, or names more players than the list
// shows, is the failure box with the reason, on the screen as the player
// reads it; nothing is added and the boxes come back as typed.
TEST_F(AddAccountLogin, ARefusedReplyShowsWhyAndAddsNothing) {
    // The program's token is every test's here: count what this test asks for.
    const std::size_t heads_before = mock::record("/skins-mock/" + tok + "/").size();
    for (const uitest::RefusedReply& c : uitest::refused_replies(false)) {
        SCOPED_TRACE(c.form);
        online::official_auth_server = mock::https_url("/ygg-hostile/" + tok + "/" + c.form);
        fill("编辑框_添加帐户_正版登录_帐户名", "player@example.com");
        fill("编辑框_添加帐户_正版登录_密码", "pw");
        struct Seen {
            std::string title, content;
            uitest::Shot shot;
            RECT content_place{};
            bool closed = false;
        } seen;
        const std::uintptr_t timer = kit::set_thread_timer(50, [&] {
            kit::Form* box = ui::message_box_form();
            if (box == nullptr || seen.closed) return;
            auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
            auto* title = box->get<kit::Label>("标签_标题栏");
            auto* content = box->get<kit::Label>("标签_内容");
            if (ok == nullptr || ok->input_blocked() || title == nullptr || content == nullptr) return;
            seen.title = title->text();
            seen.content = content->text();
            const kit::Rect r = content->screen_rect();
            seen.content_place = {r.left, r.top, r.right, r.bottom};
            if (!uitest::capture(box->handle(), seen.shot)) return;
            seen.closed = kit::testing::click(*box, "按钮_重按钮_中间");
        });
        verify_and_wait();
        kit::kill_timer(nullptr, timer);
        ASSERT_TRUE(seen.closed) << "no failure box";
        EXPECT_EQ(seen.title, "登入帐户失败(-1)");
        EXPECT_EQ(seen.content, c.why);
        uitest::save_shot(seen.shot, std::string("pages-add-account-refused-") + c.form);
        const uitest::Ink ink = uitest::ink_in(seen.shot, seen.content_place);
        EXPECT_GT(ink.strong_pixels, 100) << "the reason " << uitest::hex(ink.strongest) << " on "
                                          << uitest::hex(ink.ground);
        EXPECT_EQ(sub().page(), ui::ADD_TAB_OFFICIAL);
        EXPECT_EQ(get<kit::EditBox>("编辑框_添加帐户_正版登录_帐户名").text(), "player@example.com");
        EXPECT_TRUE(online::accounts->empty());
        EXPECT_EQ(get<kit::IconList>("图标列表框_帐户管理_列表框").row_count(), 0);
    }
    EXPECT_EQ(mock::record("/skins-mock/" + tok + "/").size(), heads_before) << "a head was fetched for a refused reply";
}

// The accent colour, chosen on the settings page as a player does, reaches
// the verify button and the methods' focus bar as the screen shows them.
TEST_F(AddAccountPage, TheVerifyButtonAndTheFocusBarShowTheAccentColour) {
    const KeptAccent kept(*this);
    // The settings page's own colour: its sample's colour, chosen by its radio.
    auto choose = [&](const char* radio_name, kit::Colour colour) {
        go_to(ui::PAGE_SETTINGS);
        auto& radio = get<kit::RadioBox>(radio_name);
        auto& list = get<kit::GroupBox>("分组框_设置_子列表");
        window->settings_page().scroll_settings_list(-(radio.top() - 40));
        ASSERT_TRUE(wait_for("the settings list to glide to the colours",
                             [&] { return list.top() == window->settings_page().settings_list_offset(); }));
        get<kit::Label>("标签_设置_外观色彩_示例").set_colour(colour);
        ASSERT_TRUE(kit::testing::click(form(), radio_name));
        window->settings_page().scroll_settings_list(0);
    };
    const kit::Colour accent = kit::rgb(200, 40, 160);
    choose("单选框_设置_色彩_自定义色彩", accent);
    ASSERT_EQ(kit::theme().accent, accent);
    wait_fade();
    window->open_add_account_page();
    wait_fade();
    window->add_account_page().select_add_account_method(ui::ADD_TAB_OFFLINE, true, true, true);
    ASSERT_TRUE(kit::testing::type_text(form(), "编辑框_添加帐户_离线登录_游戏ID", L"Steve"));
    SetFocus(form().handle());
    quiet();
    form().paint_now();
    uitest::Shot shot;
    ASSERT_TRUE(uitest::capture(form().handle(), shot));
    uitest::save_shot(shot, "pages-add-account-typed-name");

    const std::uint32_t want = ((accent & 255) << 16) | (accent & 0xFF00) | ((accent >> 16) & 255);
    auto ground_of = [&](const char* name) {
        kit::Rect r = get<kit::Control>(name).screen_rect();
        return uitest::ink_in(shot, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}).ground;
    };
    EXPECT_EQ(uitest::hex(ground_of("超级按钮_添加账户_验证")), uitest::hex(want)) << "the verify button";
    EXPECT_EQ(uitest::hex(ground_of("分组框_添加帐户_焦点")), uitest::hex(want)) << "the focus bar";
}
