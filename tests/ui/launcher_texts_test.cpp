// Texts that point the player somewhere agree with what is there: the
// completion failure names the settings check box by its own words, the
// empty accounts page's hint points where the add button is, and the launch
// button reads what the folder offers from the window's first frame.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/launch_flow.h"
#include "ui/main_window.h"
#include "ui/pages/accounts_page.h"
#include "ui/startup.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

class LauncherTexts : public PagesTest {};

}  // namespace

// Each process runs one test under ctest: this one makes the window itself,
// and reads the launch button before any message has been handled.
TEST(LaunchButtonFirstFrame, AnEmptyFolderReadsDownloadFromTheStart) {
    if (uitest::shared().window != nullptr) GTEST_SKIP() << "the window was made by an earlier test in this process";
    ui::init_globals();
    uitest::shared().run_folder = testenv::temp_folder("run");
    program::init_game_folder(uitest::shared().run_folder);
    ui::make_program_folders();
    
    auto* w = new ui::MainWindow();
    w->settings_page().java_path_finder = [](std::vector<std::string>&) { return 0; };
    ASSERT_TRUE(w->create(true));
    uitest::shared().window = w;
    uitest::keep_shared_windows(*w);  // the window is the program's from here on, as main_window() makes it
    // The first frame, painted now, before any timer has ticked.
    w->form().paint_now();
    EXPECT_EQ(w->form().get<kit::Label>("标签_启动游戏_标题")->text(), "下载游戏");
    EXPECT_EQ(w->form().get<kit::Label>("标签_启动游戏_副标题")->text(), "");
    EXPECT_EQ(w->form().get<kit::Label>("标签_启动游戏_标题")->alpha(), 255);
    // And it stays so: no fade from another text follows, when every
    // animation has run out.
    bool changed = false;
    const std::uintptr_t watch = kit::set_thread_timer(1, [&] {
        if (w->form().get<kit::Label>("标签_启动游戏_标题")->text() != "下载游戏") changed = true;
    });
    ASSERT_NE(watch, 0u);
    EXPECT_TRUE(waits::quiet(std::vector<std::uintptr_t>{watch}));
    kit::kill_timer(nullptr, watch);
    EXPECT_FALSE(changed);
    EXPECT_EQ(w->form().get<kit::Label>("标签_启动游戏_标题")->text(), "下载游戏");
    uitest::keep_shared_windows(*w);  // and its backdrop, made once it showed
}

TEST_F(LauncherTexts, TheCompletionFailureNamesTheCheckBoxByItsText) {
    online::DownloadTask task;
    task.path = "C:\\x\\libraries\\a.jar";
    std::string message = ui::missing_files_message({task});
    std::string box = get<kit::CheckBox>("选择框_设置_忽略游戏完整性").text();
    ASSERT_FALSE(box.empty());
    EXPECT_NE(message.find("“" + box + "”"), std::string::npos) << message;
}

TEST_F(LauncherTexts, TheEmptyAccountsHintPointsAtTheAddButton) {
    write_accounts({});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    ASSERT_TRUE(wait_for("the empty page's hint showing",
                         [&] { return get<kit::GroupBox>("分组框_帐户管理_无账户").visible(); }));
    std::string hint = get<kit::Label>("标签_帐户管理_无账户_提示").text();
    ASSERT_NE(hint.find("右下角"), std::string::npos) << hint;
    auto& page = get<kit::GroupBox>("分组框_帐户管理");
    auto& add = get<kit::SuperButton>("超级按钮_帐户管理_添加帐户");
    auto& list = get<kit::GroupBox>("分组框_帐户管理_帐户列表");
    ASSERT_TRUE(add.visible());
    kit::Rect a = add.screen_rect(), p = page.screen_rect(), l = list.screen_rect();
    // In the page's bottom right corner, clear of the list (its rows' own
    // delete areas lie at their right end).
    EXPECT_GE(a.left, p.left + p.width() * 3 / 4);
    EXPECT_GE(a.top, p.top + p.height() * 3 / 4);
    EXPECT_LE(a.bottom, p.bottom);
    EXPECT_LE(a.right, p.right);
    EXPECT_GE(a.top, l.bottom);
    screenshot("pages-accounts-empty");
    // And it answers: a click opens the add page.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    wait_fade();
    EXPECT_TRUE(wait_for("the add-account page",
                         [&] { return get<kit::TabControl>("选择夹_组件容器").page() == ui::PAGE_ADD_ACCOUNT; }));
    go_to(ui::PAGE_HOME);
}
