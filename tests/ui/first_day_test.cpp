// A player's first day, end to end under Xvfb, through the window's own
// controls: an empty folder; an offline account added on the add-account
// page; the catalogue of the loopback mirror on the download page and a
// version downloaded from it; the launch button's steps; the stand-in game
// started with the command line the launch built; the launcher out of the
// way while the game runs and back, ready for the next game, when it ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "fakes/fake_javaw.h"
#include "kit/testing/testing.h"
#include "launch/game_log_window.h"
#include "online/accounts/account_flow.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/launch_flow.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/download_page.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

using Texts = std::pair<std::string, std::string>;

class FirstDay : public PagesTest {
protected:
    void SetUp() override {
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        point_hosts_at_mirror();
        // An empty folder, whatever ran before in this program.
        uitest::remove_all_versions();
        window->version_panel().refresh_version_list();
        online::accounts->clear();
        write_accounts({});
        ui::launch_texts_observer = [this](const std::string& t, const std::string& s) { texts.push_back({t, s}); };
    }
    void TearDown() override { ui::launch_texts_observer = nullptr; }
    bool seen(const Texts& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    std::vector<Texts> texts;
};

}  // namespace

TEST_F(FirstDay, FromAnEmptyFolderToAGameAndBack) {
    // An empty folder: no account, no version; the launch button offers the download.
    window->accounts_page().load_accounts();
    EXPECT_TRUE(util::is_directory(run_folder + "\\.minecraft"));
    EXPECT_EQ(program::selected_version, "");
    EXPECT_TRUE(wait_for("the launch button to offer the download",
                         [&] { return get<kit::Label>("标签_启动游戏_标题").text() == "下载游戏"; }));
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "请先选择帐户");
    screenshot("first-day-1-empty");

    // The chip leads to the accounts page, its add button to the add page.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户选项_选择帐户"));
    wait_fade();
    ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ACCOUNTS);
    ASSERT_TRUE(get<kit::GroupBox>("分组框_帐户管理_无账户").visible());
    screenshot("first-day-2-no-account");
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    wait_fade();
    ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ADD_ACCOUNT);
    ASSERT_TRUE(kit::testing::press(form(), "标签_添加帐户_离线验证"));
    kit::testing::release(form(), "标签_添加帐户_离线验证");
    EXPECT_TRUE(wait_for("the method switch's cover to fade out",
                         [&] { return !get<kit::GroupBox>("分组框_帐户添加_转场遮罩框").visible(); }));
    ASSERT_TRUE(kit::testing::type_text(form(), "编辑框_添加帐户_离线登录_游戏ID", L"Steve"));
    screenshot("first-day-3-add-offline");
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_添加账户_验证"));
    wait_fade();
    ASSERT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ACCOUNTS);
    ASSERT_EQ(online::accounts->size(), 1u);
    EXPECT_TRUE(online::accounts->front().select);
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "Steve");
    screenshot("first-day-4-account-added");

    // The download page lists the mirror's catalogue; a version comes down.
    ASSERT_TRUE(kit::testing::click(form(), "按钮_帐户管理_返回主页"));
    wait_fade();
    window->switch_page(ui::PAGE_DOWNLOAD);
    wait_fade();
    window->download_page().load_version_catalog();
    auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
    int row = 0;
    for (int r = 1; r <= list.row_count(); ++r)
        if (list.text(r, 2) == "tavro-tiny") row = r;
    ASSERT_GT(row, 0);
    screenshot("first-day-5-catalogue");
    {
        BoxAnswers boxes({1, 1});
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 5));
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1], "tavro-tiny 下载成功|可选中版本进行启动了哦！");
    }
    EXPECT_EQ(program::selected_version, "tavro-tiny");

    // The settings the launch needs: the stand-in Java, minimise after launch.
    window->switch_page(ui::PAGE_SETTINGS);
    wait_fade();
    get<kit::EditBox>("编辑框_设置_java路径").set_text("");
    ASSERT_TRUE(kit::testing::type_text(form(), "编辑框_设置_java路径", fakes::widen(fakes::javaw_path())));
    get<kit::RadioBox>("单选框_设置_启动完成_最小化").set_checked(true);
    window->switch_page(ui::PAGE_HOME);
    wait_fade();
    EXPECT_TRUE(wait_for("the launch button to read 启动游戏 / tavro-tiny", [&] {
        return get<kit::Label>("标签_启动游戏_标题").text() == "启动游戏" &&
               get<kit::Label>("标签_启动游戏_副标题").text() == "tavro-tiny";
    }));
    screenshot("first-day-6-ready");

    const std::string record = run_folder + "\\first-day-game.bin";
    fakes::Switches switches;
    switches.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1");
    // The game runs until the player ends it (here, the test), so a slow
    // machine cannot end it before the launcher has seen its window.
    switches.set("TAVRO_FAKE_WINDOW_MS", "1500").set("TAVRO_FAKE_LINGER_MS", "120000");
    // No box is expected on the way; one that shows is named and closed.
    BoxAnswers unexpected;
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    ASSERT_TRUE(wait_for("the launch texts \"游戏运行中\"", [&] { return seen({"游戏运行中", ""}); }, 60000));
    std::vector<std::string> steps;
    for (const Texts& t : texts)
        if (steps.empty() || steps.back() != t.first) steps.push_back(t.first);
    const std::vector<std::string> expected = {"正在验证帐户", "检查运行库", "检查资源文件", "解压Natives",
                                               "正在启动...",  "等待游戏窗口", "游戏运行中"};
    ASSERT_GE(steps.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + expected.size()), expected);
    EXPECT_TRUE(program::game_running);
    EXPECT_EQ(form().state(), kit::STATE_MINIMISED);

    // The stand-in game got the launch's command line: the account and the version.
    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.pid, static_cast<unsigned long>(program::game_pid.load()));
    const std::string& line = r.command_line;
    EXPECT_NE(line.find("Steve"), std::string::npos) << line;
    EXPECT_NE(line.find("--username Steve"), std::string::npos) << line;
    EXPECT_NE(line.find("\\versions\\tavro-tiny\\tavro-tiny.jar"), std::string::npos) << line;

    launch::kill_game_process();
    ASSERT_TRUE(wait_for("the launch texts \"启动游戏\", \"tavro-tiny\" once the game has ended",
                         [&] { return seen({"启动游戏", "tavro-tiny"}); }, 60000));
    EXPECT_FALSE(program::game_running);
    EXPECT_EQ(form().state(), kit::STATE_NORMAL);
    EXPECT_TRUE(wait_for("the launch button to read 启动游戏 / tavro-tiny again", [&] {
        return get<kit::Label>("标签_启动游戏_标题").text() == "启动游戏" &&
               get<kit::Label>("标签_启动游戏_副标题").text() == "tavro-tiny";
    }));
    EXPECT_TRUE(unexpected.seen.empty()) << unexpected.seen.front();
    screenshot("first-day-7-after-the-game");
}
