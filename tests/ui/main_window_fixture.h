// One main window per test program, shared by the window's test files: it
// is made on first use, in a fresh run folder, and at the end of the run
// the window is destroyed and the long-lived objects released in order
// (animations attached to controls must go before the kit's timers do).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/startup.h"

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
        s.window->form.destroy();
        kit::testing::pump(50);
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
    auto* w = new ui::MainWindow();
    if (!w->create(true)) return nullptr;
    s.window = w;
    kit::testing::pump(300);
    return w;
}

inline const std::string& run_folder() { return shared().run_folder; }

// What a form shows, from its own back buffer: other test programs open
// windows on the same display meanwhile, so the screen may show theirs.
inline void save_form_png(kit::Form& form, const std::string& name) {
    form.paint_now();
    kit::Place p = form.place();
    std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) pixels[static_cast<size_t>(y) * p.width + x] = 0xFF000000u | form.pixel(x, y);
    std::string folder = testenv::binary_folder() + "\\screenshots";
    util::ensure_folder_exists(folder);
    EXPECT_TRUE(kit::testing::save_png(pixels, p.width, p.height, folder + "\\" + name + ".png"));
}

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
