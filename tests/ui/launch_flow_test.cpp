// The launch flow and the game monitor driven headless through their view:
// accounts checked against the loopback Yggdrasil servers, missing files
// completed from the loopback mirror, and the stand-in javaw.exe as the
// game (a window after a delay, no window, an early crash, no Java).
#include "ui/launch_flow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "fakes/fake_javaw.h"
#include "fakes/fixture_zip.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/skin_settings.h"
#include "kit/testing/testing.h"
#include "launch/game_launch.h"
#include "launch/game_log_window.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "online/accounts/auth_agent.h"
#include "online/accounts/yggdrasil.h"
#include "ui/support/refused_replies.h"
#include "online/download/game_file_lists.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/game_monitor.h"
#include "ui/support/short_worker.h"
#include "ui/settings.h"
#include "ui/startup.h"

namespace {

using online::AccountRecord;
using Texts = std::pair<std::string, std::string>;

struct Message {
    std::string title, content;
    bool operator==(const Message&) const = default;
};

// Everything the flow and the monitor ask of the window, recorded.
class FakeView : public ui::LaunchFlowView, public ui::GameMonitorView {
public:
    ui::LaunchFlowSettings s;
    std::vector<AccountRecord> list;
    std::ptrdiff_t selected = 0;
    std::string agent_folder;
    bool settings_ok = true;

    std::vector<Texts> texts;
    std::vector<Message> messages;
    std::vector<bool> minimised;
    int settings_checks = 0;
    int account_page = 0;
    bool monitor_running = false;
    bool log_opened = false;
    bool log_shown = false;
    bool closed = false;
    bool window_gone = false;  // the player closed the launcher

    bool closing() override { return window_gone || ui::LaunchFlowView::closing(); }
    void show_message(const std::string& title, const std::string& content) override {
        messages.push_back({title, content});
    }
    void switch_to_accounts_page() override { ++account_page; }
    std::vector<online::AccountListRow> account_rows() override {
        std::vector<online::AccountListRow> rows;
        for (std::size_t i = 0; i < list.size(); ++i)
            rows.push_back({list[i].ID, static_cast<std::ptrdiff_t>(i) == selected});
        return rows;
    }
    void set_row_name(std::size_t, const std::string&) override {}
    bool check_settings() override {
        ++settings_checks;
        return settings_ok;
    }
    ui::LaunchFlowSettings settings() override { return s; }
    void set_texts(const std::string& title, const std::string& subtitle) override {
        texts.push_back({title, subtitle});
    }
    void pause(int) override {}
    void set_memory_text(const std::string& text) override { s.memory = text; }
    std::vector<AccountRecord>& accounts() override { return list; }
    std::string program_folder() override { return agent_folder; }
    void open_game_log() override { log_opened = true; }
    void start_monitor() override { monitor_running = true; }
    void show_game_log() override { log_shown = true; }
    void set_minimised(bool m) override { minimised.push_back(m); }
    int32_t after_launch() override { return s.after_launch; }
    void close_launcher() override { closed = true; }
    void stop_monitor() override { monitor_running = false; }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const Texts& t : texts) out.push_back(t.first);
        return out;
    }
};

const char* kVersion = "v1";
const char* kSteveId = "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f";
const char* kAlexId = "2a2b2c2d2e2f40418293a4b5c6d7e8f9";
const std::string kJar = std::string("PK\x05\x06", 4) + std::string(18, '\0');  // an empty zip

AccountRecord account(std::string id, int32_t type, std::string uuid, std::string token = {}) {
    AccountRecord r;
    r.ID = std::move(id);
    r.type = type;
    r.uuid = std::move(uuid);
    r.accessToken = std::move(token);
    r.clientToken = r.accessToken.empty() ? std::string() : "c1";
    return r;
}

std::string arg_starting(const fakes::Record& r, const std::string& prefix) {
    for (const std::string& a : r.argv)
        if (a.rfind(prefix, 0) == 0) return a;
    return {};
}

class LaunchFlow : public mock::RequestTest {
protected:
    static void SetUpTestSuite() { ui::init_globals(); }

    void SetUp() override {
        mock::RequestTest::SetUp();
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        ASSERT_TRUE(imaging::ensure_gdiplus_started());
        saved_official_ = online::official_auth_server;
        saved_passport_ = launch::passport_auth_root;
        saved_skins_ = imaging::skin_service_settings;
        saved_timeout_ = online::yggdrasil_timeout_seconds;
        online::official_auth_server = mock::https_url("/ygg/" + tok + "/official");
        launch::passport_auth_root = mock::https_url("/ygg/" + tok + "/passport/");
        online::yggdrasil_timeout_seconds = mock::kAnsweredTimeoutSeconds;
        imaging::skin_service_settings.official_session_root = mock::http_url("/skins-mock/" + tok + "/official");
        imaging::skin_service_settings.passport_root = mock::http_url("/skins-mock/" + tok + "/passport");
        // The shared window's tests go on in the run folder this suite found.
        saved_game_folder_ = program::game_folder;
        saved_data_folder_ = program::data_folder;
        saved_version_ = program::selected_version;
        saved_hosts_ = program::download_hosts;
        folders_saved_ = true;
        run_ = testenv::temp_folder("run");
        program::init_game_folder(run_);
        ui::make_program_folders();
        program::selected_version = kVersion;
        program::game_running = false;
        program::game_launching = false;
        program::game_pid = 0;
        add_version(kVersion, "[]");

        record_ = run_ + "\\record.bin";
        switches_.set("TAVRO_FAKE_RECORD", record_).set("TAVRO_FAKE_QUIET", "1");
        view.s.java_path = fakes::javaw_path();
        view.s.memory = "1024";
        view.s.window_width = "854";
        view.s.window_height = "480";
        view.s.natives_unzip = true;
        view.s.after_launch = ui::AFTER_MINIMISE;
        view.agent_folder = testenv::temp_folder("program");
        armed_ = true;
    }
    void TearDown() override {
        if (armed_) end_the_launch();
        if (folders_saved_) {
            program::game_folder = saved_game_folder_;
            program::data_folder = saved_data_folder_;
            program::selected_version = saved_version_;
            program::download_hosts = saved_hosts_;
        }
    }
    void end_the_launch() {
        // A game still running is ended here, so no test leaves one behind.
        if (program::game_running && launch::game_process_handle())
            TerminateProcess(launch::game_process_handle(), 0);
        EXPECT_TRUE(waits::until("the ended game to go", [] { return !ui::game_alive(); }));
        if (view.monitor_running) ui::watch_game_process(view);
        online::official_auth_server = saved_official_;
        launch::passport_auth_root = saved_passport_;
        imaging::skin_service_settings = saved_skins_;
        online::yggdrasil_timeout_seconds = saved_timeout_;
        program::game_running = false;
        program::game_launching = false;
    }

    void add_version(const std::string& id, const std::string& libraries) {
        std::string folder = program::game_folder + "\\versions\\" + id + "\\";
        testenv::write_file(folder + id + ".json",
                            "{\"id\":\"" + id +
                                "\",\"mainClass\":\"net.minecraft.client.main.Main\",\"minecraftArguments\":"
                                "\"--username ${auth_player_name} --uuid ${auth_uuid} --accessToken "
                                "${auth_access_token} --version ${version_name}\",\"libraries\":" +
                                libraries + "}");
        testenv::write_file(folder + id + ".jar", kJar);
    }

    // The game's record once it has written it (it does so first thing);
    // not found when no game started, which fails the test with what the
    // launch did unless no game was `expected`.
    fakes::Record game_record(bool expected = true) {
        const fakes::Record r = program::game_pid != 0
                                    ? fakes::wait_for_record(record_, [] { kit::testing::pump(20); })
                                    : fakes::parse_record(testenv::read_file(record_));
        if (!r.found && expected) {
            std::string said;
            for (const Texts& t : view.texts) said += " [" + t.first + "|" + t.second + "]";
            for (const Message& m : view.messages) said += " box [" + m.title + "|" + m.content + "]";
            ADD_FAILURE() << "no record of the stand-in game (waited 60 s when one started): game_pid "
                          << program::game_pid.load() << ", running " << program::game_running << ", launching "
                          << program::game_launching << ", the launch said" << said;
        }
        return r;
    }
    std::size_t requests(const std::string& action) {
        std::size_t n = 0;
        for (const auto& r : mock::record("/ygg/" + tok + "/"))
            if (r.request_line.find("/" + action + " ") != std::string::npos) ++n;
        return n;
    }
    // Ticks the monitor until it stops itself (the timer's 1000 ms period
    // only spaces the ticks out; here they come faster).
    void run_monitor() { EXPECT_TRUE(tick_until(view, "the monitor to stop itself", [&] { return !view.monitor_running; })); }
    // Ticks the view's monitor, dispatching this thread's messages between
    // ticks, until `done` holds.
    template <class View, class F>
    static ::testing::AssertionResult tick_until(View& v, const std::string& what, F done) {
        return waits::until_stepping(what, [&] {
            ui::watch_game_process(v);
            kit::testing::pump(150);
        }, done);
    }
    void launch() { ui::launch_selected_version(view, kVersion); }

    FakeView view;
    std::string run_, record_;
    fakes::Switches switches_;

private:
    bool armed_ = false;
    std::string saved_official_, saved_passport_;
    std::string saved_game_folder_, saved_data_folder_, saved_version_;
    program::DownloadHosts saved_hosts_;
    int32_t saved_timeout_ = 0;
    bool folders_saved_ = false;
    imaging::SkinServiceSettings saved_skins_;
};

TEST_F(LaunchFlow, AnOfflineGameRunsStepsAsideAndTheLauncherComesBack) {
    // The game runs until the test ends it (as the log window's button
    // would), so a slow machine cannot end it between two checks.
    switches_.set("TAVRO_FAKE_WINDOW_MS", "200").set("TAVRO_FAKE_LINGER_MS", "120000");
    view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    launch();
    EXPECT_EQ(view.titles(), (std::vector<std::string>{"正在验证帐户", "检查运行库", "检查资源文件", "解压Natives",
                                                       "正在启动...", "等待游戏窗口"}));
    for (std::size_t i = 0; i < view.texts.size(); ++i) EXPECT_EQ(view.texts[i].second, "启动游戏中");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(program::game_running);
    EXPECT_FALSE(program::game_launching);
    EXPECT_GT(program::game_pid.load(), 0);
    ASSERT_TRUE(view.monitor_running);
    EXPECT_FALSE(view.log_opened);

    // The first tick that sees the window only records it; the next one
    // shows the running state and minimises the launcher, once.
    ASSERT_TRUE(tick_until(view, "the monitor to find the game's window", [] { return ui::game_window != nullptr; }));
    EXPECT_EQ(view.texts.back().first, "等待游戏窗口");
    ui::watch_game_process(view);
    ui::watch_game_process(view);
    EXPECT_EQ(view.texts.back(), Texts("游戏运行中", ""));
    EXPECT_EQ(view.minimised, std::vector<bool>{true});

    fakes::Record r = game_record();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.pid, static_cast<unsigned long>(program::game_pid.load()));
    EXPECT_EQ(fakes::arg_after(r, "--username"), "Steve");
    EXPECT_EQ(fakes::arg_after(r, "--uuid"), online::offline_uuid("Steve"));
    EXPECT_EQ(arg_starting(r, "-javaagent:"), "");
    EXPECT_FALSE(util::file_exists(program::game_folder + "\\nide8auth.jar"));
    EXPECT_FALSE(util::file_exists(program::game_folder + "\\authlib.jar"));

    launch::kill_game_process();
    run_monitor();
    EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
    EXPECT_EQ(view.minimised, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(view.log_shown);
    EXPECT_FALSE(program::game_running);
    EXPECT_EQ(program::game_pid.load(), 0);
    EXPECT_EQ(ui::game_window, nullptr);
    EXPECT_FALSE(ui::game_window_seen);
}

TEST_F(LaunchFlow, TheAfterLaunchActionIsThePlayers) {
    struct Case {
        int32_t action;
        std::vector<bool> minimised;  // through the whole game
        bool closed;
    };
    for (const Case& c : {Case{ui::AFTER_NOTHING, {false}, false}, Case{ui::AFTER_CLOSE, {false}, true}}) {
        SCOPED_TRACE(c.action);
        FakeView fresh;
        fresh.s = view.s;
        fresh.agent_folder = view.agent_folder;
        view = fresh;
        view.s.after_launch = c.action;
        view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
        switches_.set("TAVRO_FAKE_WINDOW_MS", "0").set("TAVRO_FAKE_LINGER_MS", "120000");
        launch();
        ASSERT_TRUE(view.monitor_running);
        ASSERT_TRUE(tick_until(view, "the monitor to see the game's window", [] { return ui::game_window_seen; }));
        launch::kill_game_process();
        run_monitor();
        EXPECT_EQ(view.minimised, c.minimised);
        EXPECT_EQ(view.closed, c.closed);
        EXPECT_NE(std::find(view.texts.begin(), view.texts.end(), Texts("游戏运行中", "")), view.texts.end());
        EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
    }
}

TEST_F(LaunchFlow, AGameThatNeverShowsAWindowIsAFailedStartWithItsLog) {
    struct Case {
        const char* name;
        const char* value;
    };
    // One that just ends, and one that crashes while it loads.
    for (const Case& c : {Case{"TAVRO_FAKE_LINGER_MS", "600"}, Case{"TAVRO_FAKE_CRASH_MS", "100"}}) {
        SCOPED_TRACE(c.name);
        FakeView fresh;
        fresh.s = view.s;
        fresh.agent_folder = view.agent_folder;
        view = fresh;
        fakes::Switches::clear();
        switches_.set("TAVRO_FAKE_RECORD", record_).set(c.name, c.value);
        view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
        launch();
        ASSERT_TRUE(view.monitor_running);
        run_monitor();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].title, "启动失败");
        EXPECT_EQ(view.messages[0].content, "Minecraft窗口未出现，游戏启动异常。");
        EXPECT_TRUE(view.log_shown);
        ASSERT_GE(view.texts.size(), 2u);
        EXPECT_EQ(view.texts[view.texts.size() - 2], Texts("游戏启动失败", "窗口未出现"));
        EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
        EXPECT_FALSE(program::game_running);
        EXPECT_TRUE(view.minimised.empty() || view.minimised == std::vector<bool>{false});
    }
}

TEST_F(LaunchFlow, AFailedStartShowsItsBoxAndTheLauncherIsIdleAgain) {
    struct Case {
        const char* what;
        std::string java;     // "" keeps the stand-in
        std::string player;   // the offline account's name
        bool no_arguments;    // a description without game arguments
        std::string title, content;
    };
    const std::vector<Case> cases = {
        {"no Java", run_ + "\\jre\\bin\\javaw.exe", "Steve", false, "启动失败(-3)",
         "在创建Java进程时遇到了一个不可预料的错误，请尝试选择正确的Java路径。"},
        {"no game arguments", "", "Steve", true, "启动失败(-2)",
         "java.lang.NullPointerException: Minecraft Arguments can not be null\r\nMinecraft Arguments出现异常"},
        // The command builder's own text is the content.
        {"no player name", "", "", false, "启动失败(-4)", "name内没有名字"},
    };
    const ui::LaunchFlowSettings settings = view.s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView fresh;
        fresh.s = settings;
        fresh.agent_folder = view.agent_folder;
        view = fresh;
        if (!c.java.empty()) view.s.java_path = c.java;
        if (c.no_arguments)
            testenv::write_file(program::game_folder + "\\versions\\v1\\v1.json",
                                "{\"id\":\"v1\",\"mainClass\":\"a.B\",\"libraries\":[]}");
        else
            add_version(kVersion, "[]");
        view.list = {account(c.player, online::ACCOUNT_OFFLINE, online::offline_uuid(c.player))};
        launch();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_EQ(view.messages[0].title, c.title);
        EXPECT_EQ(view.messages[0].content, c.content);
        ASSERT_GE(view.texts.size(), 2u);
        EXPECT_EQ(view.texts[view.texts.size() - 2], Texts("游戏启动失败", ""));
        EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
        EXPECT_FALSE(program::game_running);
        EXPECT_FALSE(program::game_launching);
        EXPECT_FALSE(view.monitor_running);
        EXPECT_FALSE(game_record(false).found);
    }
}

TEST_F(LaunchFlow, RefusedSettingsChangeNothingAndSkipTheAccount) {
    view.settings_ok = false;
    view.list = {account("Steve", online::ACCOUNT_OFFICIAL, kSteveId, "valid-1")};
    launch();
    EXPECT_EQ(view.settings_checks, 1);
    EXPECT_TRUE(view.texts.empty());
    EXPECT_FALSE(program::game_launching);
    EXPECT_EQ(requests("validate"), 0u);
    EXPECT_FALSE(util::file_exists(program::data_folder + "\\account.json"));
}

TEST_F(LaunchFlow, OfficialAccountsAreValidatedAndRenewedTokensStored) {
    switches_.set("TAVRO_FAKE_LINGER_MS", "300");
    const std::string account_file = program::data_folder + "\\account.json";

    // A token the server still takes: no refresh, the stored token is used.
    view.list = {account("Steve", online::ACCOUNT_OFFICIAL, kSteveId, "valid-1")};
    launch();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(requests("validate"), 1u);
    EXPECT_EQ(requests("refresh"), 0u);
    EXPECT_EQ(fakes::arg_after(game_record(), "--accessToken"), "valid-1");
    run_monitor();
    DeleteFileA(record_.c_str());

    // An expired one: refreshed, the new token goes to the game and into
    // account.json, protected.
    view.messages.clear();
    view.list = {account("OldName", online::ACCOUNT_OFFICIAL, kAlexId, "available-77")};
    launch();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(requests("refresh"), 1u);
    const std::string renewed = view.list[0].accessToken;
    EXPECT_NE(renewed, "available-77");
    fakes::Record r = game_record();
    EXPECT_EQ(fakes::arg_after(r, "--accessToken"), renewed);
    EXPECT_EQ(fakes::arg_after(r, "--username"), "Alex");
    std::vector<AccountRecord> stored;
    ASSERT_EQ(online::read_account_file(account_file, stored), 1);
    EXPECT_EQ(stored[0].accessToken, renewed);
    EXPECT_EQ(stored[0].ID, "Alex");
    EXPECT_EQ(testenv::read_file(account_file).find(renewed), std::string::npos);
    run_monitor();
}

// What a thread timer does while the flow waits, dispatched by that wait.
std::function<void()> on_tick;
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    if (on_tick) on_tick();
}

// The player closes the launcher while the server renews the token: the
// close saves the accounts as they are (the old token), then the renewal
// reaches the flow. The server has retired the old token by then, so the
// new one must reach account.json even though no game starts.
TEST_F(LaunchFlow, ATokenRenewedAsTheLauncherClosesIsStillStored) {
    const std::string account_file = program::data_folder + "\\account.json";
    view.list = {account("Steve", online::ACCOUNT_OFFICIAL, kSteveId, "held-1")};
    bool closed_during_refresh = false;
    on_tick = [&] {
        if (closed_during_refresh || requests("refresh") == 0) return;
        closed_during_refresh = true;
        // The close: the window goes and the accounts are saved as they are.
        view.window_gone = true;
        EXPECT_TRUE(ui::save_accounts_on_close(account_file, view.list));
        mock::plain_get("/ygg/" + tok + "/release");
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, tick);
    ASSERT_NE(timer, 0u);
    launch();
    KillTimer(nullptr, timer);
    on_tick = nullptr;

    ASSERT_TRUE(closed_during_refresh) << "the flow never waited for the refresh";
    EXPECT_EQ(requests("refresh"), 1u);
    const std::string renewed = view.list[0].accessToken;
    EXPECT_NE(renewed, "held-1");
    std::vector<AccountRecord> stored;
    ASSERT_EQ(online::read_account_file(account_file, stored), 1);
    EXPECT_EQ(stored[0].accessToken, renewed) << "the renewed token was lost at the close";
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(game_record(false).found);
}

TEST_F(LaunchFlow, ARefreshWithoutTheAccountsUuidStopsTheLaunch) {
    view.list = {account("Someone", online::ACCOUNT_OFFICIAL, "99999999999999999999999999999999", "available-5")};
    launch();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, "验证帐户时出现错误(-3)");
    EXPECT_EQ(view.messages[0].content, "未能从返回的数据中找到玩家帐户信息，请重新登录帐户！");
    EXPECT_EQ(view.titles(), (std::vector<std::string>{"正在验证帐户", "帐户验证不通过", "启动游戏"}));
    EXPECT_EQ(view.texts.back().second, kVersion);
    EXPECT_EQ(view.list[0].accessToken, "available-5");
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
    EXPECT_FALSE(util::file_exists(program::data_folder + "\\account.json"));
    EXPECT_FALSE(game_record(false).found);
}

// The check before a launch reads the renewal by the login's rule: a
// name that is no text or holds a character the code page lacks, or more
// profiles than the list shows, stops the launch with the reason, and
// nothing is stored.
TEST_F(LaunchFlow, ARenewalTheLauncherCannotTakeAsSentStopsTheLaunch) {
    for (const uitest::RefusedReply& c : uitest::refused_replies(true)) {
        SCOPED_TRACE(c.form);
        online::official_auth_server = mock::https_url("/ygg-hostile/" + tok + "/" + c.form);
        view.messages.clear();
        view.texts.clear();
        view.list = {account("Steve", online::ACCOUNT_OFFICIAL, kSteveId, "expired-1")};
        launch();
        EXPECT_EQ(view.messages, (std::vector<Message>{{"验证帐户时出现错误(-1)，请重新登录", c.why}}));
        EXPECT_EQ(view.titles(), (std::vector<std::string>{"正在验证帐户", "帐户验证不通过", "启动游戏"}));
        EXPECT_EQ(view.list[0].ID, "Steve");
        EXPECT_EQ(view.list[0].accessToken, "expired-1");
        EXPECT_FALSE(program::game_launching);
        EXPECT_FALSE(program::game_running);
    }
    EXPECT_FALSE(util::file_exists(program::data_folder + "\\account.json"));
    EXPECT_FALSE(game_record(false).found);
    EXPECT_TRUE(mock::record("/skins-mock/" + tok + "/").empty()) << "a head was fetched for a refused renewal";
}

// An account another program stored with a name the launcher cannot hold
// (kept in account.json as found, shown as "?ukasz") is never launched as
// "?ukasz": the launch stops with a box that says why.
TEST_F(LaunchFlow, AnAccountNamedOutsideTheCodePageIsNotLaunched) {
    const std::string file = program::data_folder + "\\account.json";
    const std::string text =
        "{\"Player\":[{\"ID\":\"\\u0141ukasz\",\"type\":\"2\",\"time\":\"1\",\"select\":\"true\","
        "\"data\":[{\"uuid\":\"0123456789abcdef0123456789abcdef\"}]}]}";
    ASSERT_TRUE(testenv::write_file(file, text));
    ASSERT_EQ(online::read_account_file(file, view.list), 1);
    ASSERT_EQ(view.list[0].ID, "?ukasz");
    launch();
    EXPECT_EQ(view.messages, (std::vector<Message>{{"帐户无法原样使用",
                                                    "帐户“?ukasz”的角色名含有启动器无法处理的字符，不能原样传给游戏，"
                                                    "已停止启动。\r\n请选择其他帐户。"}}));
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
    EXPECT_FALSE(game_record(false).found);
    EXPECT_EQ(testenv::read_file(file), text);
}

TEST_F(LaunchFlow, ServerAccountsStartWithTheAgentAndItsJar) {
    const std::string jar = std::string("PK\x03\x04 agent of the test ", 24) + tok;
    ASSERT_TRUE(testenv::write_file(view.agent_folder + "\\" + online::kAgentJarName, jar));
    struct Case {
        int32_t type;
        const char* file;
        std::string option_tail;
    };
    std::string ext = mock::https_url("/ygg/" + tok + "/ext");
    for (const Case& c : {Case{online::ACCOUNT_PASSPORT, "nide8auth.jar", "=srv1"},
                          Case{online::ACCOUNT_EXTERNAL, "authlib.jar", "=" + ext + "/api/yggdrasil/"}}) {
        SCOPED_TRACE(c.file);
        switches_.set("TAVRO_FAKE_LINGER_MS", "300");
        DeleteFileA(record_.c_str());
        view.messages.clear();
        AccountRecord a = account("Steve", c.type, kSteveId, "valid-9");
        a.permitId = "srv1";
        a.authlibInjectorUrl = ext;
        view.list = {a};
        launch();
        EXPECT_TRUE(view.messages.empty());
        std::string path = program::game_folder + "\\" + c.file;
        EXPECT_EQ(testenv::read_file(path), jar);
        EXPECT_EQ(arg_starting(game_record(), "-javaagent:"), "-javaagent:" + path + c.option_tail);
        run_monitor();
    }
}

TEST_F(LaunchFlow, WithoutTheAgentJarAServerAccountIsToldAndNoGameStarts) {
    AccountRecord a = account("Steve", online::ACCOUNT_PASSPORT, kSteveId, "valid-3");
    a.permitId = "srv1";
    view.list = {a};
    launch();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].content.find(online::kAgentJarName), std::string::npos);
    EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
    EXPECT_FALSE(program::game_running);
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(game_record(false).found);
    EXPECT_FALSE(util::file_exists(program::game_folder + "\\nide8auth.jar"));
}

TEST_F(LaunchFlow, FilesThatNeverArriveEndTheLaunchAfterThreePassesNamingThem) {
    const std::string rest = "maven/org/tavro/gone/1.0/gone-1.0.jar";
    const std::string url = mock::https_url("/mirror/" + tok + "/official-libraries/" + rest.substr(6));
    program::download_hosts.official_library_host =
        mock::https_url("/mirror/" + tok + "/official-libraries").substr(std::string("https://").size());
    add_version(kVersion, "[{\"name\":\"org.tavro:gone:1.0\",\"downloads\":{\"artifact\":{\"path\":"
                          "\"org/tavro/gone/1.0/gone-1.0.jar\",\"url\":\"" + url + "\"}}}]");
    view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    launch();
    std::size_t fetches = 0;
    for (const auto& r : mock::record("/mirror/" + tok + "/"))
        if (r.request_line.find("gone-1.0.jar") != std::string::npos) ++fetches;
    EXPECT_EQ(fetches, static_cast<std::size_t>(ui::kCompletionPasses));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, "补全运行库失败");
    EXPECT_NE(view.messages[0].content.find("gone-1.0.jar"), std::string::npos);
    EXPECT_EQ(view.titles(), (std::vector<std::string>{"正在验证帐户", "检查运行库", "游戏启动失败", "启动游戏"}));
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(game_record(false).found);

    // With the check skipped nothing is scanned or fetched, and the start
    // takes only the libraries that are there.
    view.messages.clear();
    view.texts.clear();
    view.s.skip_integrity = true;
    switches_.set("TAVRO_FAKE_LINGER_MS", "300");
    launch();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.titles(), (std::vector<std::string>{"正在验证帐户", "解压Natives", "正在启动...", "等待游戏窗口"}));
    fetches = 0;
    for (const auto& r : mock::record("/mirror/" + tok + "/"))
        if (r.request_line.find("gone-1.0.jar") != std::string::npos) ++fetches;
    EXPECT_EQ(fetches, static_cast<std::size_t>(ui::kCompletionPasses));
    EXPECT_TRUE(game_record().found);
    run_monitor();
}

// A step that cannot write its files (a file held open by another program
// stands for a folder the launcher may not write: a running game holds its
// natives, and under Wine a read-only attribute stops nothing) ends the
// launch with a box that names what could not be written.
TEST_F(LaunchFlow, AStepThatCannotWriteEndsTheLaunchAndSaysWhat) {
    const std::string jar_path = program::game_folder +
                                 "\\libraries\\org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4\\"
                                 "lwjgl-platform-2.9.4-natives-windows.jar";
    const std::string natives = program::game_folder + "\\versions\\v1\\v1-natives";
    const std::string dll = natives + "\\lwjgl64.dll";
    const std::string arguments = "\"minecraftArguments\":\"--username ${auth_player_name} --uuid ${auth_uuid} "
                                  "--accessToken ${auth_access_token} --version ${version_name}\"";
    const std::string merged =
        "{\"id\":\"v1\",\"root\":true,\"mainClass\":\"net.minecraft.client.main.Main\"," + arguments +
        ",\"libraries\":[],\"patches\":[{\"id\":\"game\",\"version\":\"1.12.2\",\"mainClass\":"
        "\"net.minecraft.client.main.Main\"," + arguments + ",\"libraries\":[]},{\"id\":\"forge\",\"version\":"
        "\"14.23\",\"mainClass\":\"net.minecraft.launchwrapper.Launch\",\"libraries\":[]}]}";
    const std::string game_json = program::game_folder + "\\versions\\1.12.2\\1.12.2.json";
    struct Case {
        const char* what;
        bool natives_unzip, json_fix;
        std::string held, held_bytes;  // a file held open, and what it holds
        std::string title, named;      // the box, "" for none; what its text names
    };
    const std::vector<Case> cases = {
        {"natives over a held DLL", true, false, dll, "OLD", "解压Natives失败", "lwjgl64.dll"},
        // The start itself unpacks them again, asked or not.
        {"natives at the start over a held DLL", false, false, dll, "OLD", "启动失败(-6)", "lwjgl64.dll"},
        // A game of this version still running holds what the jar holds:
        // nothing had to be written.
        {"natives over a held DLL that is already right", true, false, dll, "NEW", "", ""},
        {"the description repair over a held description", true, true, game_json, "{}", "修复版本 JSON 失败",
         "1.12.2.json"},
    };
    const ui::LaunchFlowSettings settings = view.s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView fresh;
        fresh.s = settings;
        fresh.agent_folder = view.agent_folder;
        view = fresh;
        view.s.natives_unzip = c.natives_unzip;
        view.s.json_fix = c.json_fix;
        view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
        switches_.set("TAVRO_FAKE_LINGER_MS", "300");
        DeleteFileW(platform::to_wide(record_).c_str());
        util::delete_folder_tree(natives);
        util::delete_folder_tree(program::game_folder + "\\versions\\1.12.2");
        if (c.json_fix) {
            ASSERT_TRUE(testenv::write_file(program::game_folder + "\\versions\\v1\\v1.json", merged));
        } else {
            add_version(kVersion, "[{\"name\":\"org.lwjgl.lwjgl:lwjgl-platform:2.9.4\",\"natives\":"
                                  "{\"windows\":\"natives-windows\"}}]");
            ASSERT_TRUE(testenv::write_file(jar_path, fakes::zip_archive({{"lwjgl64.dll", "NEW"},
                                                                          {"OpenAL64.dll", "OPENAL"}})));
        }
        ASSERT_TRUE(testenv::write_file(c.held, c.held_bytes));
        platform::Handle held(CreateFileW(platform::to_wide(c.held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid()) << c.held;
        launch();
        held.reset();
        if (c.title.empty()) {
            EXPECT_TRUE(view.messages.empty());
            EXPECT_TRUE(game_record().found);
            run_monitor();
            continue;
        }
        EXPECT_FALSE(program::game_running);
        EXPECT_FALSE(program::game_launching);
        EXPECT_FALSE(game_record(false).found);
        if (program::game_running) {
            launch::kill_game_process();
            run_monitor();
        }
        EXPECT_EQ(view.messages.size(), 1u);
        if (view.messages.size() != 1u) continue;
        EXPECT_EQ(view.messages[0].title, c.title);
        EXPECT_NE(view.messages[0].content.find(c.named), std::string::npos) << view.messages[0].content;
        ASSERT_GE(view.texts.size(), 2u);
        EXPECT_EQ(view.texts[view.texts.size() - 2], Texts("游戏启动失败", ""));
        EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
    }
}

// A version stored as one merged description, launched with the
// description repair on: the split's last version (the loader, or the game
// alone) is launched, and it is the selected and remembered version from
// then on. A parent written as the number 1.20 stays 1.20.
TEST_F(LaunchFlow, AMergedVersionLaunchesAsTheVersionItsSplitMade) {
    const std::string arguments = "\"minecraftArguments\":\"--username ${auth_player_name} --uuid ${auth_uuid} "
                                  "--accessToken ${auth_access_token} --version ${version_name}\"";
    const std::string game = "{\"id\":\"game\",\"version\":1.20,\"mainClass\":\"net.minecraft.client.main.Main\"," +
                             arguments + ",\"libraries\":[]}";
    const std::string forge = ",{\"id\":\"forge\",\"version\":\"47.1\",\"inheritsFrom\":1.20,\"mainClass\":"
                              "\"net.minecraft.launchwrapper.Launch\",\"libraries\":[]}";
    struct Case {
        const char* what;
        std::string id;       // the merged version's
        std::string patches;  // after the game patch
        std::string launched, main_class;
        bool merged_file_stays;       // a description under the merged version's name
        bool merged_file_kept_aside;  // and the player told where
    };
    const Case cases[] = {
        // The pack plays on under its own id, as the loader; its merged
        // description is kept.
        {"a game and a loader", "pack", forge, "pack", "net.minecraft.launchwrapper.Launch", true, true},
        // The game description takes the merged file's place, which is kept.
        {"named as its game version", "1.20", forge, "1.20-forge1.2047.1", "net.minecraft.launchwrapper.Launch", true,
         true},
        // The game alone plays on under its own id too.
        {"the game alone", "solo", "", "solo", "net.minecraft.client.main.Main", true, true},
    };
    view.s.json_fix = true;
    const FakeView fresh = view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = fresh;
        view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
        util::delete_folder_tree(program::game_folder + "\\versions\\1.20");
        const std::string folder = program::game_folder + "\\versions\\" + c.id + "\\";
        ASSERT_TRUE(testenv::write_file(folder + c.id + ".json", "{\"id\":\"" + c.id +
                                                                     "\",\"root\":true,\"patches\":[" + game +
                                                                     c.patches + "]}"));
        ASSERT_TRUE(testenv::write_file(folder + c.id + ".jar", kJar));
        const std::string merged_file = testenv::read_file(folder + c.id + ".json");
        DeleteFileW(platform::to_wide(record_).c_str());
        switches_.set("TAVRO_FAKE_LINGER_MS", "300");
        program::selected_version = c.id;
        ui::launch_selected_version(view, c.id);
        std::vector<Message> boxes = view.messages;
        if (c.merged_file_kept_aside) {
            ASSERT_FALSE(boxes.empty()) << "the player was not told where the merged file was kept";
            EXPECT_EQ(boxes[0].title, ui::kKeptDescriptionsTitle);
            const std::string named = folder + c.id + ".json.bad-";
            const size_t at = boxes[0].content.find(named);
            ASSERT_NE(at, std::string::npos) << boxes[0].content;
            const std::string copy = boxes[0].content.substr(at, boxes[0].content.find_first_of("\r\n", at) - at);
            EXPECT_TRUE(testenv::read_file(copy) == merged_file) << copy << " is not the merged file";
            boxes.erase(boxes.begin());
        }
        for (const Message& m : boxes) ADD_FAILURE() << "box: " << m.title << " | " << m.content;
        fakes::Record r = game_record();
        if (r.found) {
            EXPECT_NE(std::find(r.argv.begin(), r.argv.end(), c.main_class), r.argv.end()) << r.command_line;
            EXPECT_NE(r.command_line.find("versions\\" + c.launched + "\\"), std::string::npos) << r.command_line;
        }
        EXPECT_EQ(program::selected_version, c.launched);
        EXPECT_EQ(ui::read_last_select(ui::settings_file_path()), c.launched);
        EXPECT_EQ(util::file_exists(folder + c.id + ".json"), c.merged_file_stays);
        std::vector<std::string> chain;
        launch::collect_version_chain(c.launched, chain);
        // A loader builds on the game version 1.20; a game alone is its own.
        EXPECT_EQ(chain.back(), c.patches.empty() ? c.launched : std::string("1.20"));
        run_monitor();
        ASSERT_FALSE(view.texts.empty());
        EXPECT_EQ(view.texts.back(), Texts("启动游戏", c.launched));
    }
}

// The copies a box names: each line of its content that begins with the
// game folder.
std::vector<std::string> paths_named(const std::string& content) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find_first_of("\r\n", at);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(at, end - at);
        if (line.rfind(program::game_folder + "\\", 0) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// A modpack another launcher stored as one merged description, with the
// player's worlds, mods and other files in its folder (where that launcher
// ran it isolated), launched with the description repair on. The game
// plays with those files wherever version isolation has it play: the pack
// keeps its folder and its name, and plays there. A pack named as its own
// game version gives that name to the plain game, so its files go with the
// loader version it becomes, into that version's folder, except where a
// file of the same name is already there: that one stays, and the box says
// where. The merged description is kept aside byte for byte and named; a
// second launch changes nothing more and says nothing.
TEST_F(LaunchFlow, ASplitModpackPlaysWithTheWorldsAndModsOfItsFolder) {
    const std::string arguments = "\"minecraftArguments\":\"--username ${auth_player_name} --version ${version_name} "
                                  "--gameDir ${game_directory}\"";
    const std::string patches = "[{\"id\":\"game\",\"version\":\"1.20\",\"mainClass\":\"net.minecraft.client.main.Main\"," +
                                arguments +
                                ",\"libraries\":[]},{\"id\":\"forge\",\"version\":\"47.1\",\"mainClass\":"
                                "\"net.minecraft.launchwrapper.Launch\",\"libraries\":[]}]";
    const std::string loader = "1.20-forge1.2047.1";
    // What the other launcher's isolated runs left in the pack's folder.
    const std::vector<std::pair<std::string, std::string>> players_files = {
        {"mods\\jei.jar", "a mod"},
        {"saves\\My World\\level.dat", "the world"},
        {"options.txt", "fov:90"},
        {"config\\forge.cfg", "# config"},
        {"resourcepacks\\faithful.zip", "pack"},
        {"screenshots\\2023-01-01.png", "png"},
    };
    struct Case {
        const char* what;
        std::string id;  // the merged version's
        bool isolation;
        bool loader_has_saves;   // the loader version's folder holds saves\Other of its own
        std::string launched;    // the version launched, and selected from then on
        std::string home;        // the folder whose contents are the pack's afterwards
        std::vector<std::string> stayed;  // of the player's files, those left in the pack's folder anyway
    };
    const std::string versions = "versions\\";
    const Case cases[] = {
        {"isolated", "pack", true, false, "pack", "pack", {}},
        {"not isolated", "pack", false, false, "pack", "pack", {}},
        {"isolated, the loader's folder has worlds of its own", "pack", true, true, "pack", "pack", {}},
        {"isolated, named as its game version", "1.20", true, false, loader, loader, {}},
        {"not isolated, named as its game version", "1.20", false, false, loader, loader, {}},
        {"isolated, named as its game version, the loader's folder has worlds of its own", "1.20", true, true, loader,
         loader, {"saves\\My World\\level.dat"}},
    };
    const FakeView fresh = view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view = fresh;
        view.s.json_fix = true;
        view.s.isolation = c.isolation;
        view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
        // A game folder of its own (the run's record stays where it is).
        program::init_game_folder(testenv::temp_folder("split"));
        ui::make_program_folders();
        const std::string folder = program::game_folder + "\\versions\\" + c.id + "\\";
        const std::string merged = "{\"id\":\"" + c.id + "\",\"root\":true,\"patches\":" + patches + "}";
        ASSERT_TRUE(testenv::write_file(folder + c.id + ".json", merged));
        ASSERT_TRUE(testenv::write_file(folder + c.id + ".jar", kJar));
        for (const auto& f : players_files) ASSERT_TRUE(testenv::write_file(folder + f.first, f.second));
        const std::string loader_folder = program::game_folder + "\\versions\\" + loader + "\\";
        if (c.loader_has_saves) {
            ASSERT_TRUE(testenv::write_file(loader_folder + "saves\\Other\\level.dat", "other"));
        }
        const std::string home = program::game_folder + "\\versions\\" + c.home;
        const std::string plays_in = c.isolation ? home : program::game_folder;

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the launch that splits" : "the launch after it");
            view.messages.clear();
            view.texts.clear();
            DeleteFileW(platform::to_wide(record_).c_str());
            switches_.set("TAVRO_FAKE_LINGER_MS", "300");
            program::selected_version = run == 0 ? c.id : c.launched;
            ui::launch_selected_version(view, program::selected_version);
            std::vector<Message> boxes = view.messages;
            if (run == 0 && boxes.empty()) {
                ADD_FAILURE() << "the player was not told where the merged description was kept";
            } else if (run == 0) {
                EXPECT_EQ(boxes[0].title, ui::kKeptDescriptionsTitle);
                const std::vector<std::string> named = paths_named(boxes[0].content);
                bool copy_named = false;
                for (const std::string& path : named)
                    copy_named = copy_named || (path.rfind(folder + c.id + ".json.bad-", 0) == 0 &&
                                                testenv::read_file(path) == merged);
                EXPECT_TRUE(copy_named) << "no copy of the merged description is named in: " << boxes[0].content;
                for (const std::string& stayed : c.stayed) {
                    const std::string top = folder + stayed.substr(0, stayed.find('\\'));
                    EXPECT_NE(std::find(named.begin(), named.end(), top), named.end())
                        << top << " stayed where it was, untold: " << boxes[0].content;
                }
                if (c.home != c.id) {
                    EXPECT_NE(boxes[0].content.find(home), std::string::npos)
                        << "the box does not say where the pack's files went: " << boxes[0].content;
                }
                boxes.erase(boxes.begin());
            }
            for (const Message& m : boxes) ADD_FAILURE() << "box: " << m.title << " | " << m.content;
            const fakes::Record r = game_record();
            if (r.found) {
                EXPECT_EQ(util::to_lower_ascii(r.working_folder), util::to_lower_ascii(plays_in));
                EXPECT_EQ(util::to_lower_ascii(fakes::arg_after(r, "--gameDir")), util::to_lower_ascii(plays_in))
                    << r.command_line;
                EXPECT_NE(std::find(r.argv.begin(), r.argv.end(), "net.minecraft.launchwrapper.Launch"), r.argv.end())
                    << r.command_line;
            }
            EXPECT_EQ(program::selected_version, c.launched);
            if (run == 0) {
                EXPECT_EQ(ui::read_last_select(ui::settings_file_path()), c.launched);
            }
            run_monitor();
            // Every file of the player's is whole, where the box says.
            for (const auto& f : players_files) {
                const bool stayed = std::find(c.stayed.begin(), c.stayed.end(), f.first) != c.stayed.end();
                const std::string where = (stayed ? folder : home + "\\") + f.first;
                EXPECT_EQ(testenv::read_file(where), f.second) << where;
            }
            if (c.loader_has_saves) {
                EXPECT_EQ(testenv::read_file(loader_folder + "saves\\Other\\level.dat"), "other");
            }
            EXPECT_EQ(testenv::read_file(folder + c.id + ".jar"), kJar) << "the pack's jar is gone";
        }
    }
}

// A click before the window has read the accounts waits for them, however
// many clicks come meanwhile, and then launches once with them.
TEST_F(LaunchFlow, AClickBeforeTheAccountsAreReadGoesOnOnceTheyAre) {
    struct EarlyView : FakeView {
        bool loaded = false;
        bool accounts_loaded() override { return loaded; }
    } early;
    early.s = view.s;
    early.agent_folder = view.agent_folder;
    switches_.set("TAVRO_FAKE_LINGER_MS", "300");
    int panel_opened = 0;
    auto open_panel = [&panel_opened] { ++panel_opened; };
    ui::handle_launch_click(early, open_panel);
    ui::handle_launch_click(early, open_panel);
    EXPECT_TRUE(early.messages.empty());
    EXPECT_FALSE(program::game_launching);
    EXPECT_EQ(early.settings_checks, 0);
    EXPECT_FALSE(util::file_exists(record_));
    // The file's accounts are in the list now.
    early.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    early.loaded = true;
    ui::resume_held_launch(early, open_panel);
    ui::resume_held_launch(early, open_panel);
    for (const Message& m : early.messages) ADD_FAILURE() << "box: " << m.title << " | " << m.content;
    EXPECT_EQ(early.settings_checks, 2);  // one launch: its two checks
    EXPECT_EQ(panel_opened, 0);
    EXPECT_GT(program::game_pid.load(), 0);
    const fakes::Record r = fakes::wait_for_record(record_, [] { kit::testing::pump(20); });
    ASSERT_TRUE(r.found);
    EXPECT_EQ(fakes::arg_after(r, "--username"), "Steve");
    EXPECT_TRUE(tick_until(early, "the game's monitor to stop", [&] { return !early.monitor_running; }));

    // Held, then the launcher closes: nothing is launched.
    EarlyView closing;
    closing.s = view.s;
    closing.list = early.list;
    DeleteFileW(platform::to_wide(record_).c_str());
    ui::handle_launch_click(closing, open_panel);
    closing.window_gone = true;
    closing.loaded = true;
    ui::resume_held_launch(closing, open_panel);
    EXPECT_EQ(closing.settings_checks, 0);
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
}

TEST_F(LaunchFlow, AutomaticMemoryWritesTheHeapFigure) {
    view.s.memory_auto = true;
    view.s.memory = "abc";
    view.s.skip_integrity = true;
    switches_.set("TAVRO_FAKE_LINGER_MS", "300");
    view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    launch();
    EXPECT_TRUE(view.messages.empty());
    ASSERT_TRUE(ui::is_valid_memory(view.s.memory)) << view.s.memory;
    EXPECT_GE(ui::decimal_value(view.s.memory), 256);
    EXPECT_EQ(arg_starting(game_record(), "-Xmx"), "-Xmx" + view.s.memory + "m");
    run_monitor();
}

// The mixed source against the mirror: the hosts of one layout give every
// file; putting the official launcher host among the mirrors (whose paths
// it does not serve) loses about a third of them.
TEST_F(LaunchFlow, TheMixedSourceDrawsOnlyHostsOfOneLayout) {
    auto host = [&](const char* layout) {
        return mock::https_url("/mirror/" + tok + "/" + layout).substr(std::string("https://").size());
    };
    program::DownloadHosts hosts;
    hosts.official_meta_host = host("official-meta");
    hosts.official_launcher_host = host("official-launcher");
    hosts.official_asset_host = host("official-assets");
    hosts.official_library_host = host("official-libraries");
    hosts.bmclapi_host = host("bmclapi");
    hosts.mcbbs_mirror_host = host("mcbbs");
    program::download_hosts = hosts;
    program::GameFileCatalog catalog(hosts);
    catalog.set_source(program::SOURCE_MCBBS);
    EXPECT_EQ(ui::mix_hosts(hosts, program::SOURCE_MCBBS),
              (std::vector<std::string>{hosts.bmclapi_host, hosts.mcbbs_mirror_host}));
    EXPECT_TRUE(ui::mix_hosts(hosts, program::SOURCE_OFFICIAL).empty());

    const std::string id = "tavro-mid";
    int status = 0;
    util::WinHttpOptions o;
    o.status_out = &status;
    o.timeout_seconds = 60;
    std::string description =
        util::web_request_winhttp(mock::https_url("/mirror/" + tok + "/official-meta/v1/packages/" + id + "/" + id + ".json"), o);
    ASSERT_EQ(status, 200);
    ASSERT_TRUE(testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json", description));

    struct Measure {
        int total = 0, fetched = 0;
        std::map<std::string, int> hosts_used;
    };
    auto measure = [&](const std::vector<std::string>& table, const std::string& folder) {
        program::init_game_folder(testenv::temp_folder(folder));
        testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json", description);
        Measure m;
        std::mt19937 random(7);
        for (int kind : {2, 1}) {
            std::vector<online::DownloadTask> tasks;
            ui::scan_missing_files(catalog, id, tasks, kind, false);
            ui::mix_task_hosts(tasks, table, hosts.mcbbs_mirror_host, random);
            for (const auto& t : tasks)
                for (const std::string& h : table)
                    if (t.url.find(h + "/") != std::string::npos) ++m.hosts_used[h];
            m.total += static_cast<int>(tasks.size());
            m.fetched += online::run_download_batch(tasks, "mix", 16);

        }
        return m;
    };
    Measure three = measure({hosts.official_launcher_host, hosts.bmclapi_host, hosts.mcbbs_mirror_host}, "three");
    Measure ours = measure(ui::mix_hosts(hosts, program::SOURCE_MCBBS), "ours");
    std::printf("mixed source, %d files: launcher+mirrors fetched %d (%.1f%% lost); mirrors only fetched %d of %d\n",
                three.total, three.fetched, 100.0 * (three.total - three.fetched) / three.total, ours.fetched,
                ours.total);
    ASSERT_GT(ours.total, 400);
    EXPECT_EQ(ours.fetched, ours.total);
    EXPECT_EQ(ours.hosts_used.size(), 2u);  // both mirrors were drawn
    EXPECT_LT(three.fetched, three.total * 9 / 10);
    program::init_game_folder(run_);
}

}  // namespace

namespace {

// Once the game has gone its id can belong to another program; the
// monitor watches the game's own process, so that cannot keep it running.
TEST_F(LaunchFlow, AReusedProcessIdDoesNotKeepTheGameAlive) {
    switches_.set("TAVRO_FAKE_LINGER_MS", "800");
    view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    launch();
    ASSERT_TRUE(view.monitor_running);
    program::game_pid = static_cast<int32_t>(GetCurrentProcessId());  // a live process that is not the game
    run_monitor();
    EXPECT_FALSE(program::game_running);
    EXPECT_EQ(program::game_pid.load(), 0);
    EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
}

}  // namespace

namespace {

TEST(AccountsOnClose, AnEmptyListNeverWipesStoredAccounts) {
    ui::init_globals();
    const AccountRecord steve = account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"));
    const AccountRecord alex = account("Alex", online::ACCOUNT_OFFICIAL, kAlexId, "valid-1");
    struct Case {
        const char* what;
        std::vector<AccountRecord> stored;  // empty: no file
        std::vector<AccountRecord> list;
        std::vector<AccountRecord> after;
    };
    const std::vector<Case> cases = {
        {"a list replaces the file", {steve, alex}, {alex}, {alex}},
        {"no file: even an empty list is written", {}, {}, {}},
        {"an empty list leaves stored accounts", {steve, alex}, {}, {steve, alex}},
        {"a new list where there was none", {}, {steve}, {steve}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = testenv::temp_folder("close") + "\\account.json";
        if (!c.stored.empty()) {
            ASSERT_TRUE(online::write_account_file(path, c.stored));
        }
        EXPECT_TRUE(ui::save_accounts_on_close(path, c.list));
        std::vector<AccountRecord> read;
        EXPECT_EQ(online::read_account_file(path, read), static_cast<int32_t>(c.after.size()));
        EXPECT_EQ(read, c.after);
    }
}

}  // namespace

// A worker the launch waits for (the scan for missing files, the first)
// that runs out of memory ends the launch where it stands, as out of memory
// on the window thread would: the flow fails on its thread (whose door
// tells the player), no game starts, no flag is left set, the button shows
// its idle texts, and the next click is taken.
TEST_F(LaunchFlow, AWorkerThatRunsShortEndsTheLaunchAndLeavesTheLauncherIdle) {
    add_version(kVersion, "[]");
    view.list = {account("Steve", online::ACCOUNT_OFFLINE, online::offline_uuid("Steve"))};
    view.s.skip_integrity = false;
    {
        uitest::ShortWorker short_worker;
        EXPECT_THROW(launch(), std::bad_alloc);
    }
    EXPECT_FALSE(program::game_launching);
    EXPECT_FALSE(program::game_running);
    EXPECT_FALSE(program::validating_account);
    ASSERT_FALSE(view.texts.empty());
    EXPECT_EQ(view.texts.back(), Texts("启动游戏", kVersion));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_FALSE(view.monitor_running);
    EXPECT_FALSE(game_record(false).found);
    // The next click is taken (here its settings are refused at once).
    const int checks = view.settings_checks;
    view.settings_ok = false;
    launch();
    EXPECT_EQ(view.settings_checks, checks + 1);
}
