// One main window per test program, shared by the window's test files: it
// is made on first use, in a fresh run folder, and at the end of the run
// the window is destroyed and the long-lived objects released in order
// (animations attached to controls must go before the kit's timers do).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "core/util/file_tree.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/support/form_png.h"

namespace uitest {

struct SharedWindow {
    ui::MainWindow* window = nullptr;
    std::string run_folder;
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
        kit::testing::pump(50);
        s.window->stop_background_work();
        ui::release_globals();
    }
};

inline ::testing::Environment* const kSharedWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

// The window, made on first use (null when it could not be made).
inline ui::MainWindow* main_window() {
    SharedWindow& s = shared();
    if (s.window != nullptr) return s.window;
    ui::init_globals();
    s.run_folder = testenv::temp_folder("run");
    program::init_game_folder(s.run_folder);
    ui::make_program_folders();
    // No "where java" behind the tests' backs: its processes start on the
    // shared display while the tests drive the pointer. Tests of the search
    // set their own finder.
    auto* w = new ui::MainWindow();
    w->settings_page().java_path_finder = [](std::vector<std::string>&) { return 0; };
    if (!w->create(true)) return nullptr;
    s.window = w;
    kit::testing::pump(300);
    return w;
}

inline const std::string& run_folder() { return shared().run_folder; }

// An empty versions folder, for tests that list their own versions.
inline void remove_all_versions() { util::delete_folder_tree(program::game_folder + "\\versions"); }

// Pumps until `done` holds or about `ms` have passed; true when it held.
// Timers tick late on a busy machine: waits are generous, never asserted.
template <class F>
bool wait_until(F done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 25) {
        if (done()) return true;
        kit::testing::pump(25);
    }
    return done();
}

}  // namespace uitest
