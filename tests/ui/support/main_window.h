// One main window per test program, shared by the window's test files: it
// is made on first use, in a fresh run folder, and at the end of the run
// the window is destroyed and the long-lived objects released in order
// (animations attached to controls must go before the kit's timers do).
//
// Every suite of window tests starts from a run folder of its own
// (start_in_fresh_folder), so that none sees the versions, accounts or
// settings another one left behind: CTest runs each test in a process of
// its own, but the program also runs whole, all suites in one process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/strict/leftovers.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_store.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/pages/accounts_page.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"

namespace uitest {

struct SharedWindow {
    ui::MainWindow* window = nullptr;
    std::string start_folder;  // where the window was made
    std::string run_folder;    // the current suite's
};

inline SharedWindow& shared() {
    static SharedWindow s;
    return s;
}

class SharedWindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        SharedWindow& s = shared();
        if (s.window == nullptr) return;
        s.window->form().destroy();
        // What the window's end left waiting is dispatched before the
        // objects it reaches go.
        kit::testing::pump();
        s.window->stop_background_work();
        ui::release_globals();
    }
};

inline ::testing::Environment* const kSharedWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

// The window and its backdrop (made once the window shows) are kept from
// one test to the next, until the end of the run.
inline void keep_shared_windows(ui::MainWindow& w) {
    strict::keep_window(w.form().handle());
    if (w.backdrop()) {
        strict::keep_window(w.backdrop()->form.handle());
    }
}

// The window, made on first use (null when it could not be made).
inline ui::MainWindow* main_window() {
    SharedWindow& s = shared();
    if (s.window != nullptr) return s.window;
    ui::init_globals();
    s.run_folder = s.start_folder = testenv::temp_folder("run");
    program::init_game_folder(s.run_folder);
    ui::make_program_folders();
    // No "where java" behind the tests' backs: its processes start on the
    // shared display while the tests drive the pointer. Tests of the search
    // set their own finder.
    auto* w = new ui::MainWindow();
    w->settings_page().java_path_finder = [](std::vector<std::string>&) { return 0; };
    if (!w->create(true)) return nullptr;
    // What the first load does once the window shows: a launch clicked
    // before it waits for the accounts, and would go on in a later test.
    w->accounts_page().load_accounts();
    s.window = w;
    EXPECT_TRUE(waits::quiet()) << "the window's first animations";
    keep_shared_windows(*w);
    return w;
}

inline const std::string& run_folder() { return shared().run_folder; }
// The folder the window was made in: where the start-up did its work.
inline const std::string& start_folder() { return shared().start_folder; }

// Pumps until `done` holds (common/wait.h); every caller checks the
// result, which names what was waited for:
//   ASSERT_TRUE(wait_until("the page fade to end", [] { ... }));
template <class F>
::testing::AssertionResult wait_until(const std::string& what, F done, int ms = waits::kPatienceMs) {
    return waits::until(what, done, ms);
}

// The window made on first use, or else the shared window brought to what a
// start in a new, empty run folder shows: no versions, no accounts, the
// default settings, the home page with the version panel closed. Null (with
// a failure) when the window could not be made.
inline ui::MainWindow* start_in_fresh_folder() {
    SharedWindow& s = shared();
    if (s.window == nullptr) {
        ui::MainWindow* w = main_window();
        EXPECT_NE(w, nullptr) << "the main window could not be made";
        return w;
    }
    s.run_folder = testenv::temp_folder("run");
    program::init_game_folder(s.run_folder);
    EXPECT_TRUE(ui::make_program_folders()) << s.run_folder;
    ui::MainWindow& w = *s.window;
    kit::Form& form = w.form();
    const auto quiet = [&] {
        return !form.get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible() && !w.version_panel().version_panel_sliding();
    };
    EXPECT_TRUE(wait_until("the page fade and the version panel's slide to end", quiet));
    if (form.get<kit::GroupBox>("分组框_版本选择_板块")->visible()) w.version_panel().show_version_panel(false);
    const auto page = [&] { return form.get<kit::TabControl>("选择夹_组件容器")->page(); };
    w.switch_page(ui::PAGE_HOME);
    EXPECT_TRUE(wait_until("the home page", [&] { return quiet() && page() == ui::PAGE_HOME; }));
    keep_shared_windows(w);
    online::accounts->clear();
    w.accounts_page().load_accounts();
    w.settings_page().load_settings();
    w.version_panel().refresh_version_list();
    return s.window;
}

// An empty versions folder, for tests that list their own versions.
inline void remove_all_versions() { util::delete_folder_tree(program::game_folder + "\\versions"); }

// A version of the least description the launcher lists, in the game folder.
inline bool add_version(const std::string& id) {
    return testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json",
                               "{\"id\":\"" + id + "\",\"mainClass\":\"a.B\",\"minecraftArguments\":\"\"}");
}

// The version panel closed, once its slide has ended, and gone.
inline void close_version_panel(ui::MainWindow& w) {
    kit::GroupBox* panel = w.form().get<kit::GroupBox>("分组框_版本选择_板块");
    if (panel == nullptr || !panel->visible()) return;
    EXPECT_TRUE(wait_until("the version panel's slide to end", [&] { return !w.version_panel().version_panel_sliding(); }));
    w.version_panel().show_version_panel(false);
    EXPECT_TRUE(wait_until("the version panel to slide out", [&] { return !panel->visible(); }));
}

// The shared window as a test that listed versions of its own leaves it:
// the version panel closed, no version in the game folder, the panel's
// list read again.
inline void clear_versions(ui::MainWindow& w) {
    close_version_panel(w);
    remove_all_versions();
    w.version_panel().refresh_version_list();
}

}  // namespace uitest
