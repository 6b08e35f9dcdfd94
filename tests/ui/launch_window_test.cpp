// The launch button of the real main window under Xvfb: a refused setting
// sends the player to the settings page; a launch with an offline account
// shows its steps on the button, starts the stand-in game, minimises the
// launcher while the game runs and brings it back when the game has ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "fakes/fake_javaw.h"
#include "launch/game_log_window.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_flow.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/game_monitor.h"
#include "ui/launch_flow.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"
#include "ui/support/main_window.h"

namespace {

using Texts = std::pair<std::string, std::string>;

using uitest::save_form_png;

std::string run_folder;

// Where no box is expected: one that shows anyway has its title kept in
// `boxes` and is closed by its middle button, so the test fails instead of
// waiting for a player. The caller ends the timer (kit::kill_timer).
std::uintptr_t close_unexpected_boxes(std::vector<std::string>& boxes) {
    return kit::set_thread_timer(200, [&boxes] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        boxes.push_back(box->get<kit::Label>("标签_标题栏")->text());
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (ok && ok->visible() && !ok->input_blocked()) kit::testing::click(*box, "按钮_重按钮_中间");
    });
}

class LaunchWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The program's one window, shared with the other window tests.
        ASSERT_NE(uitest::start_in_fresh_folder(), nullptr);
        run_folder = uitest::run_folder();
    }
    void SetUp() override {
        ASSERT_NE(uitest::main_window(), nullptr);
        // Only this test's versions: the first one is then selected.
        uitest::remove_all_versions();
        ui::launch_texts_observer = [this](const std::string& t, const std::string& s) { texts.push_back({t, s}); };
    }
    void TearDown() override { ui::launch_texts_observer = nullptr; }

    kit::Form& form() { return window().form(); }
    static ui::MainWindow& window() { return *uitest::main_window(); }
    template <class T>
    T& get(const char* name) {
        T* c = form().get<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Types into a box as the player would, so its check colours it.
    void type(const char* box, const std::string& text) {
        if (get<kit::TabControl>("选择夹_组件容器").page() != ui::PAGE_SETTINGS) {
            window().switch_page(ui::PAGE_SETTINGS);
            wait_fade();
        }
        get<kit::EditBox>(box).set_text("");
        ASSERT_TRUE(kit::testing::type_text(form(), box, fakes::widen(text)));
        ASSERT_TRUE(uitest::wait_until("the typed text in " + std::string(box),
                                       [&] { return get<kit::EditBox>(box).text() == text; }))
            << get<kit::EditBox>(box).text();
    }
    void wait_fade() {
        EXPECT_TRUE(uitest::wait_until("the page cross-fade to end",
                                       [&] { return !get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩").visible(); }));
    }
    bool seen(const Texts& t) const { return std::find(texts.begin(), texts.end(), t) != texts.end(); }
    // The launch button's title as the player reads it, once its fade to
    // the new text has ended.
    void wait_title(const std::string& title) {
        ASSERT_TRUE(uitest::wait_until("the launch button to read \"" + title + "\"",
                                       [&] { return get<kit::Label>("标签_启动游戏_标题").text() == title; }));
    }
    void wait_for(const Texts& t, int limit_ms = 60000) {
        ASSERT_TRUE(uitest::wait_until("the launch texts \"" + t.first + "\", \"" + t.second + "\"",
                                       [&] { return seen(t); }, limit_ms));
        wait_title(t.first);
    }

    std::vector<Texts> texts;
};

TEST_F(LaunchWindow, AZeroWidthSendsThePlayerToTheSettingsPage) {
    testenv::write_file(program::game_folder + "\\versions\\w1\\w1.json",
                        "{\"id\":\"w1\",\"mainClass\":\"a.B\",\"minecraftArguments\":\"--username x\"}");
    window().version_panel().refresh_version_list();
    ASSERT_EQ(program::selected_version, "w1");
    type("编辑框_设置_游戏窗口宽度", "0");
    ASSERT_NE(get<kit::EditBox>("编辑框_设置_游戏窗口宽度").text_colour(), kit::rgb(255, 255, 255));
    type("编辑框_设置_java路径", fakes::javaw_path());

    std::vector<std::string> boxes;
    std::uintptr_t timer = kit::set_thread_timer(100, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        std::string title = box->get<kit::Label>("标签_标题栏")->text();
        if (boxes.empty() || boxes.back() != title) boxes.push_back(title);
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (ok && ok->visible() && !ok->input_blocked()) {
            save_form_png(*box, "launch-width-zero-box");
            kit::testing::click(*box, "按钮_重按钮_中间");
        }
    });
    window().switch_page(ui::PAGE_HOME);
    wait_fade();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    kit::kill_timer(nullptr, timer);
    wait_fade();
    EXPECT_EQ(boxes, std::vector<std::string>{"游戏窗口大小设置错误"});
    EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_SETTINGS);
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
    type("编辑框_设置_游戏窗口宽度", "854");
    window().switch_page(ui::PAGE_HOME);
    wait_fade();
}

TEST_F(LaunchWindow, AnOfflineLaunchStepsAsideForTheGameAndComesBack) {
    testenv::write_file(program::game_folder + "\\versions\\w1\\w1.json",
                        "{\"id\":\"w1\",\"mainClass\":\"net.minecraft.client.main.Main\",\"minecraftArguments\":"
                        "\"--username ${auth_player_name} --uuid ${auth_uuid} --version ${version_name}\","
                        "\"libraries\":[]}");
    testenv::write_file(program::game_folder + "\\versions\\w1\\w1.jar", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    window().version_panel().refresh_version_list();
    ASSERT_EQ(program::selected_version, "w1");
    type("编辑框_设置_java路径", fakes::javaw_path());
    ASSERT_TRUE(window().settings_page().check_launch_settings());
    get<kit::RadioBox>("单选框_设置_启动完成_最小化").set_checked(true);

    online::AccountRecord steve;
    steve.ID = "Steve";
    steve.type = online::ACCOUNT_OFFLINE;
    steve.uuid = online::offline_uuid("Steve");
    steve.select = true;
    *online::accounts = {steve};
    // The accounts page's list, where the window has one: one row, selected.
    if (auto* list = form().get<kit::IconList>("图标列表框_帐户管理_列表框")) {
        list->clear();
        int row = list->insert_row();
        list->set_text(row, 2, "Steve");
        list->select_row(row);
    }

    const std::string record = run_folder + "\\game-record.bin";
    fakes::Switches switches;
    switches.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1");
    // The game runs until the test ends it, as a player could from the
    // game-log window, so a slow machine cannot end it mid-check; its window
    // opens when the test has seen the launcher wait for it.
    const std::wstring window_event = L"TavroLaunchWindowTest" + std::to_wstring(GetCurrentProcessId());
    HANDLE open_window = CreateEventW(nullptr, TRUE, FALSE, window_event.c_str());
    ASSERT_NE(open_window, nullptr);
    switches.set("TAVRO_FAKE_WINDOW_MS", "0").set("TAVRO_FAKE_LINGER_MS", "120000");
    switches.set("TAVRO_FAKE_WINDOW_EVENT", fakes::narrow(window_event.c_str()));

    window().switch_page(ui::PAGE_HOME);
    wait_fade();
    std::vector<std::string> boxes;
    std::uintptr_t timer = close_unexpected_boxes(boxes);
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    // The click returns once the game has started.
    std::vector<Texts> started = {{"正在验证帐户", "启动游戏中"}, {"检查运行库", "启动游戏中"},
                                  {"检查资源文件", "启动游戏中"}, {"解压Natives", "启动游戏中"},
                                  {"正在启动...", "启动游戏中"},  {"等待游戏窗口", "启动游戏中"}};
    EXPECT_EQ(texts, started);
    EXPECT_TRUE(program::game_running);
    wait_title("等待游戏窗口");
    save_form_png(form(), "launch-waiting-for-window");
    SetEvent(open_window);
    CloseHandle(open_window);

    wait_for({"游戏运行中", ""});
    EXPECT_EQ(get<kit::Label>("标签_启动游戏_标题").text(), "游戏运行中");
    EXPECT_EQ(form().state(), kit::STATE_MINIMISED);
    // A minimised window has no picture: shown a moment for the screenshot.
    form().set_state(kit::STATE_NORMAL);
    EXPECT_TRUE(uitest::wait_until("the window to be restored", [&] { return form().state() == kit::STATE_NORMAL; }));
    EXPECT_TRUE(waits::quiet(2)) << "the window's animations (the game's monitor and the box closer tick on)";
    save_form_png(form(), "launch-game-running");
    form().set_state(kit::STATE_MINIMISED);
    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.pid, static_cast<unsigned long>(program::game_pid.load()));

    launch::kill_game_process();
    wait_for({"启动游戏", "w1"});
    EXPECT_EQ(form().state(), kit::STATE_NORMAL);
    EXPECT_FALSE(program::game_running);
    EXPECT_EQ(program::game_pid.load(), 0);
    EXPECT_EQ(get<kit::Label>("标签_启动游戏_标题").text(), "启动游戏");
    EXPECT_EQ(get<kit::Label>("标签_启动游戏_副标题").text(), "w1");
    save_form_png(form(), "launch-game-ended");
    // Nothing was told to the player on the way.
    kit::kill_timer(nullptr, timer);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace

namespace {

TEST_F(LaunchWindow, AClickWithoutAVersionOpensThePanelAndIsIgnoredWhileAGameRuns) {
    window().switch_page(ui::PAGE_HOME);
    wait_fade();
    program::game_running = true;
    // The click is handled, and whatever it posted run, when click returns.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    program::game_running = false;
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(get<kit::GroupBox>("分组框_版本选择_板块").visible());

    const std::string kept = program::selected_version;
    program::selected_version.clear();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    EXPECT_TRUE(uitest::wait_until("the version panel to slide open", [&] {
        return !window().version_panel().version_panel_sliding() && get<kit::GroupBox>("分组框_版本选择_板块").visible();
    }));
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(program::game_launching);
    window().version_panel().show_version_panel(false);
    EXPECT_TRUE(uitest::wait_until("the version panel's slide to end", [] { return !window().version_panel().version_panel_sliding(); }));
    program::selected_version = kept;
}

}  // namespace

namespace {

// A game that dies while loading: the player is told, and the game-log
// window opens with what the game wrote.
TEST_F(LaunchWindow, AGameThatCrashesBeforeItsWindowOpensTheLog) {
    testenv::write_file(program::game_folder + "\\versions\\w2\\w2.json",
                        "{\"id\":\"w2\",\"mainClass\":\"net.minecraft.client.main.Main\",\"minecraftArguments\":"
                        "\"--username ${auth_player_name} --version ${version_name}\",\"libraries\":[]}");
    testenv::write_file(program::game_folder + "\\versions\\w2\\w2.jar", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // A panel still sliding keeps the selection as it is.
    ASSERT_TRUE(uitest::wait_until("the version panel's slide to end", [] { return !window().version_panel().version_panel_sliding(); }));
    window().version_panel().refresh_version_list();
    // An earlier launch with isolation leaves the launcher's current folder
    // in its version's folder, which then cannot be removed: pick w2.
    auto& versions = get<kit::IconList>("图标列表框_版本选择_列表");
    for (int row = 1; row <= versions.row_count(); ++row)
        if (versions.text(row, 2) == "w2") window().version_panel().select_version(row, -1);
    ASSERT_EQ(program::selected_version, "w2");
    type("编辑框_设置_java路径", fakes::javaw_path());
    get<kit::CheckBox>("选择框_设置_显示游戏日志").set_checked(false);
    window().switch_page(ui::PAGE_HOME);
    wait_fade();
    online::AccountRecord alex;
    alex.ID = "Alex";
    alex.type = online::ACCOUNT_OFFLINE;
    alex.uuid = online::offline_uuid("Alex");
    alex.select = true;
    *online::accounts = {alex};
    if (auto* list = form().get<kit::IconList>("图标列表框_帐户管理_列表框")) {
        list->clear();
        list->select_row(list->insert_row());
        list->set_text(1, 2, "Alex");
    }
    // Start-up loads the log window hidden before any launch.
    ASSERT_TRUE(launch::game_log_window.load());
    launch::game_log_window.form.set_visible(false);

    fakes::Switches switches;
    switches.set("TAVRO_FAKE_CRASH_MS", "300");
    std::vector<std::string> boxes;
    bool log_hidden_at_box = false;
    std::uintptr_t timer = kit::set_thread_timer(150, [&] {
        kit::Form* box = ui::message_box_form();
        if (!box) return;
        std::string title = box->get<kit::Label>("标签_标题栏")->text();
        if (!boxes.empty() && boxes.back() == title) return;
        auto* ok = box->get<kit::Button>("按钮_重按钮_中间");
        if (!ok || !ok->visible() || ok->input_blocked()) return;
        boxes.push_back(title);
        log_hidden_at_box = !launch::game_log_window.form.visible();
        save_form_png(*box, "launch-no-window-box");
        kit::testing::click(*box, "按钮_重按钮_中间");
    });
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    wait_for({"启动游戏", "w2"});
    kit::kill_timer(nullptr, timer);
    EXPECT_TRUE(seen({"游戏启动失败", "窗口未出现"}));
    EXPECT_EQ(boxes, std::vector<std::string>{"启动失败"});
    EXPECT_TRUE(log_hidden_at_box);
    EXPECT_TRUE(launch::game_log_window.form.visible());
    EXPECT_FALSE(program::game_running);
    // What the game wrote is in the log (the reader may hand it on late).
    std::wstring crash = fakes::widen("java.lang.NoClassDefFoundError");
    EXPECT_TRUE(uitest::wait_until("the game's crash report in the log", [&] {
        return launch::game_log_window.log_view().plain_text().find(crash) != std::wstring::npos;
    }));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (kit::testing::capture_window(launch::game_log_window.form.handle(), pixels, w, h))
        kit::testing::save_png(pixels, w, h, testenv::binary_folder() + "\\screenshots\\launch-no-window-log.png");
    launch::game_log_window.form.set_visible(false);
}

}  // namespace

namespace {

// A version another launcher stored as one merged description, launched
// from the window with the description repair on: the game runs as the
// loader on the game version the split made, under the merged version's
// own id, and the version list shows the split's versions beside it, the
// merged version still chosen, as the launch button does once the game
// has ended. A box names where the merged description was kept.
TEST_F(LaunchWindow, AMergedVersionIsLaunchedAndChosenAsItsSplit) {
    const std::string merged =
        "{\"id\":\"pack\",\"root\":true,\"patches\":[{\"id\":\"game\",\"version\":1.20,\"mainClass\":"
        "\"net.minecraft.client.main.Main\",\"minecraftArguments\":\"--username ${auth_player_name}\","
        "\"libraries\":[]},{\"id\":\"forge\",\"version\":\"47.1\",\"inheritsFrom\":1.20,\"mainClass\":"
        "\"net.minecraft.launchwrapper.Launch\",\"libraries\":[]}]}";
    testenv::write_file(program::game_folder + "\\versions\\pack\\pack.json", merged);
    testenv::write_file(program::game_folder + "\\versions\\pack\\pack.jar", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    window().version_panel().refresh_version_list();
    ASSERT_EQ(program::selected_version, "pack");
    type("编辑框_设置_java路径", fakes::javaw_path());
    get<kit::CheckBox>("选择框_设置_进行json修复").set_checked(true);
    get<kit::RadioBox>("单选框_设置_启动完成_最小化").set_checked(true);
    online::AccountRecord steve;
    steve.ID = "Steve";
    steve.type = online::ACCOUNT_OFFLINE;
    steve.uuid = online::offline_uuid("Steve");
    steve.select = true;
    *online::accounts = {steve};
    if (auto* list = form().get<kit::IconList>("图标列表框_帐户管理_列表框")) {
        list->clear();
        list->set_text(list->insert_row(), 2, "Steve");
        list->select_row(1);
    }
    const std::string record = run_folder + "\\merged-record.bin";
    fakes::Switches switches;
    switches.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "120000");
    window().switch_page(ui::PAGE_HOME);
    wait_fade();
    std::vector<std::string> boxes;
    std::uintptr_t timer = close_unexpected_boxes(boxes);
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏"));
    const std::string loader = "1.20-forge1.2047.1";
    EXPECT_TRUE(uitest::wait_until("the game's record", [&] { return util::file_exists(record); }, 60000));
    // The one box (seen at each tick until it closed): where the merged
    // description was kept.
    EXPECT_FALSE(boxes.empty()) << "the player was not told where the merged description was kept";
    for (const std::string& title : boxes) EXPECT_EQ(title, ui::kKeptDescriptionsTitle);
    fakes::Record r = fakes::parse_record(testenv::read_file(record));
    EXPECT_NE(std::find(r.argv.begin(), r.argv.end(), "net.minecraft.launchwrapper.Launch"), r.argv.end())
        << r.command_line;

    auto& versions = get<kit::IconList>("图标列表框_版本选择_列表");
    EXPECT_TRUE(window().version_panel().lists(loader));
    EXPECT_TRUE(window().version_panel().lists("1.20"));
    EXPECT_TRUE(window().version_panel().lists("pack"));
    ASSERT_GT(versions.selected_row(), 0);
    EXPECT_EQ(versions.text(versions.selected_row(), 2), "pack");

    launch::kill_game_process();
    wait_for({"启动游戏", "pack"});
    EXPECT_EQ(get<kit::Label>("标签_启动游戏_副标题").text(), "pack");
    kit::kill_timer(nullptr, timer);
    EXPECT_EQ(ui::read_last_select(ui::settings_file_path()), "pack");
}

}  // namespace
