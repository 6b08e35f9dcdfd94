// One launcher per data folder, through the real tavro.exe as a player
// starts it. Two launchers on one folder lose each other's changes (the
// second adds an account and closes, the first closes and its save drops
// it), so a second start in the folder of a running launcher brings that
// one forward and ends, having written nothing; whatever name leads to the
// folder (another copy of the program beside it, the folder's short name,
// another case). Two folders run two launchers, and a launcher that was
// killed does not keep its folder from the next start.
//
// Bare Xvfb has no window manager; the foreground, which the second start
// hands to the first, is read in a Wine virtual desktop (the inner test
// below), where Windows' rules of activation hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "app/player_files.h"
#include "common/test_env.h"
#include "common/virtual_desktop.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "fakes/fake_javaw.h"
#include "kit/testing/testing.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace {

constexpr const char* kInnerSwitch = "TAVRO_ONE_LAUNCHER_DESKTOP";

std::wstring wide(const std::string& s) { return platform::to_wide(s); }

// A folder holding tavro.exe and the files a player's earlier start left:
// one account, and settings that need no search for Java.
struct LauncherFolder {
    std::string folder, data;
    explicit LauncherFolder(const char* tag, bool unreadable_accounts = false) {
        folder = testenv::temp_folder(tag);
        data = folder + "\\Tavro";
        const std::wstring exe = wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
        EXPECT_TRUE(CopyFileW(exe.c_str(), wide(folder + "\\tavro.exe").c_str(), FALSE));
        EXPECT_TRUE(util::ensure_folder_exists(data));
        EXPECT_TRUE(app_test::write_offline_account(data + "\\account.json", "Steve"));
        if (unreadable_accounts) {
            EXPECT_TRUE(testenv::write_file(data + "\\account.json", "{\"Player\":[{\"ID\":\"Ste"));
        }
        EXPECT_TRUE(testenv::write_file(data + "\\Tavro.ini", "[Launch]\r\nJava_path=" + fakes::javaw_path() +
                                                                  "\r\nJava_mem=1024\r\nJava_mem_auto=false\r\n"
                                                                  "[Program]\r\nUpdate_notice=false\r\n"));
    }
    // The data folder's files, name and bytes, for "nothing was written".
    std::vector<std::pair<std::string, std::string>> files() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& name : testenv::files_in(data))
            if (name == "account.json" || name == "Tavro.ini" || name.find(".bad-") != std::string::npos)
                out.emplace_back(name, testenv::read_file(data + "\\" + name));
        return out;
    }
};

// How a second start went: it ended by itself (with its code), or it showed
// a window of its own, a second launcher on the folder (closed then, as a
// player would, so that the test goes on).
struct SecondStart {
    bool ended = false;
    bool own_window = false;
    uint32_t code = 0;
};

SecondStart start_again(const std::wstring& program, const std::wstring& working_folder) {
    SecondStart out;
    platform::ChildProcessOptions o;
    o.application = program;
    o.command_line = L"\"" + program + L"\"";
    o.working_folder = working_folder;
    o.kill_on_close = true;
    platform::ChildProcess second;
    EXPECT_TRUE(second.start(o)) << second.error();
    if (!second.started()) return out;
    // A start of the whole program, given the two minutes the app tests
    // give every start of it on a loaded machine.
    HWND w = nullptr;
    EXPECT_TRUE(waits::until_unpumped_every(50, "the second start to end or show a window", [&] {
        return !second.running() || (w = util::find_process_window(second.id(), "Tavro Launcher", {}, 0)) != nullptr;
    }, 120000));
    if (w == nullptr) {
        out.ended = !second.running();
        if (out.ended) out.code = second.exit_code();
        return out;
    }
    out.own_window = true;
    // What the second launcher shows first (a box naming a file it found
    // kept aside, say) is answered, then it is closed.
    EXPECT_TRUE(waits::until_unpumped_every(100, "the second launcher to end at its close", [&] {
        if (!second.running()) return true;
        if (HWND box = app_test::box_of_process(second.id())) PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
        else PostMessageW(w, WM_CLOSE, 0, 0);
        return false;
    }, 120000));
    return out;
}

// The first launcher's window and its box (the start's, when one shows),
// once its first load has ended.
struct FirstLauncher {
    platform::ChildProcess app;
    HWND window = nullptr;
    HWND box = nullptr;
};

void start_first(FirstLauncher& first, const LauncherFolder& f, bool expect_box) {
    HWND any = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(first.app, wide(f.folder), any));
    first.window = app_test::wait_for_window(first.app.id(), app_test::is_main_window, 120000,
                                             [&] { return first.app.running(); });
    ASSERT_NE(first.window, nullptr) << "the launcher's main window never showed";
    if (expect_box) {
        first.box = app_test::box_at_the_start(first.app, f.folder);
        ASSERT_NE(first.box, nullptr) << "the start did not tell that account.json was kept aside";
    } else {
        ASSERT_TRUE(app_test::wait_for_first_load(first.app, wide(f.folder))) << "the first load never ended";
    }
}

void close_first(FirstLauncher& first) {
    if (first.box != nullptr) {
        EXPECT_TRUE(app_test::press_enter_until_gone(first.box)) << "Enter did not close the box";
    }
    PostMessageW(first.window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(first.app.exit_code(), 0u);
}

std::wstring upper(std::wstring s) {
    CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Whether the window, or the box over it, is the foreground window.
bool in_front(HWND window, HWND box) {
    const HWND front = GetForegroundWindow();
    return front != nullptr && (front == window || (box != nullptr && front == box));
}

}  // namespace

// A second start in the folder of a running launcher, however it names the
// folder and whatever the first shows: it ends (code 0) without a window
// and without writing a byte, and the first runs on, shown (restored when
// it was minimised, its box still up when it showed one). At its close the
// first saves as ever.
TEST(OneLauncher, ASecondStartInTheFolderBringsTheFirstForwardAndEnds) {
    struct Case {
        const char* what;
        enum How { same_program, copy_beside, short_name, other_case } how;
        bool minimised;
        bool box;
    } cases[] = {
        {"the same tavro.exe again", Case::same_program, false, false},
        {"another copy of tavro.exe beside the same data folder", Case::copy_beside, false, false},
        {"the folder by its short name", Case::short_name, false, false},
        {"the folder's path in upper case", Case::other_case, false, false},
        {"the first launcher minimised", Case::same_program, true, false},
        {"the first launcher showing a box", Case::same_program, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name longer than 8.3 has a short form of its own.
        const LauncherFolder f(c.how == Case::short_name ? "one-launcher-folder" : "one", c.box);
        std::wstring program = wide(f.folder + "\\tavro.exe"), working = wide(f.folder);
        if (c.how == Case::copy_beside) {
            ASSERT_TRUE(CopyFileW(program.c_str(), wide(f.folder + "\\tavro-copy.exe").c_str(), FALSE));
            program = wide(f.folder + "\\tavro-copy.exe");
        } else if (c.how == Case::short_name) {
            working = testenv::short_path(working);
            ASSERT_FALSE(working.empty()) << "the folder has no short name";
            ASSERT_NE(working, wide(f.folder)) << "the folder's short name is its name";
            program = working + L"\\tavro.exe";
        } else if (c.how == Case::other_case) {
            working = upper(working);
            program = working + L"\\TAVRO.EXE";
        }
        FirstLauncher first;
        ASSERT_NO_FATAL_FAILURE(start_first(first, f, c.box));
        RECT r{};  // where the launcher is shown again
        GetWindowRect(first.window, &r);
        if (c.minimised) {
            ShowWindow(first.window, SW_MINIMIZE);
            ASSERT_TRUE(waits::until_unpumped_every(50, "the launcher to minimise", [&] { return IsIconic(first.window) != FALSE; }));
        }
        const auto before = f.files();

        const SecondStart second = start_again(program, working);
        EXPECT_FALSE(second.own_window) << "a second launcher ran on the folder";
        EXPECT_TRUE(second.ended) << "the second start was still running after 120 s";
        EXPECT_EQ(second.code, 0u);
        EXPECT_TRUE(f.files() == before) << "the second start changed the data folder";
        EXPECT_TRUE(first.app.running()) << "the first launcher ended";
        EXPECT_TRUE(waits::until_unpumped_every(50, "the first launcher to be brought back", [&] { return !IsIconic(first.window); }));
        EXPECT_TRUE(IsWindowVisible(first.window));
        if (c.box) {
            EXPECT_TRUE(IsWindow(first.box)) << "the first launcher's box went";
        }
        ASSERT_NO_FATAL_FAILURE(close_first(first));
        std::vector<online::AccountRecord> after;
        if (!c.box) {
            EXPECT_EQ(online::read_account_file(f.data + "\\account.json", after), 1);
        }
    }
}

// Two folders, two launchers: both run at once, each on its own files.
TEST(OneLauncher, TwoFoldersRunTwoLaunchers) {
    const LauncherFolder a("two-a"), b("two-b");
    FirstLauncher first, second;
    ASSERT_NO_FATAL_FAILURE(start_first(first, a, false));
    ASSERT_NO_FATAL_FAILURE(start_first(second, b, false));
    EXPECT_TRUE(first.app.running());
    EXPECT_TRUE(IsWindowVisible(first.window) && IsWindowVisible(second.window));
    ASSERT_NO_FATAL_FAILURE(close_first(second));
    ASSERT_NO_FATAL_FAILURE(close_first(first));
}

// A launcher ended from outside (a crash, the task manager) keeps nothing
// from the next start in its folder.
TEST(OneLauncher, AKilledLauncherDoesNotKeepItsFolder) {
    const LauncherFolder f("killed");
    FirstLauncher killed;
    ASSERT_NO_FATAL_FAILURE(start_first(killed, f, false));
    ASSERT_TRUE(killed.app.terminate(9));
    ASSERT_TRUE(killed.app.wait(60000)) << "waited 60 s for the killed launcher to go";
    FirstLauncher next;
    ASSERT_NO_FATAL_FAILURE(start_first(next, f, false));
    ASSERT_NO_FATAL_FAILURE(close_first(next));
}

// Runs on the virtual desktop only (the outer test starts it there): the
// first launcher is covered by another window, minimised, or shows a box
// under another window; the second start makes it (its box) the window in
// front.
TEST(OneLauncher, InnerOnTheDesktop) {
    if (std::getenv(kInnerSwitch) == nullptr) GTEST_SKIP() << "runs inside OneLauncher.InAVirtualDesktop";
    struct Case {
        const char* what;
        bool minimised;
        bool box;
        const char* shot;
    } cases[] = {
        {"the first launcher covered by another window", false, false, "one-launcher-covered"},
        {"the first launcher minimised", true, false, "one-launcher-minimised"},
        {"the first launcher's box covered by another window", false, true, "one-launcher-box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LauncherFolder f("desk", c.box);
        FirstLauncher first;
        ASSERT_NO_FATAL_FAILURE(start_first(first, f, c.box));
        // Another program's window in front (the stand-in game's), and the
        // launcher minimised, as it minimises itself once the game shows.
        platform::ChildProcess other;
        {
            fakes::Switches switches;
            switches.set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_WINDOW_MS", "0").set("TAVRO_FAKE_LINGER_MS", "600000");
            platform::ChildProcessOptions o;
            o.application = wide(fakes::javaw_path());
            o.command_line = L"\"" + o.application + L"\"";
            o.kill_on_close = true;
            ASSERT_TRUE(other.start(o)) << other.error();
        }
        const HWND cover = util::find_process_window(other.id(), {}, {}, 120000);
        ASSERT_NE(cover, nullptr) << "the covering window never showed";
        RECT r{};  // where the launcher is shown again
        GetWindowRect(first.window, &r);
        if (c.minimised) {
            ShowWindow(first.window, SW_MINIMIZE);
            ASSERT_TRUE(waits::until_unpumped_every(50, "the launcher to minimise", [&] { return IsIconic(first.window) != FALSE; }));
        }
        SetForegroundWindow(cover);
        ASSERT_TRUE(waits::until_unpumped_every(50, "the covering window to come to the front", [&] { return GetForegroundWindow() == cover; }));
        ASSERT_FALSE(in_front(first.window, first.box));
        // The pixel the launcher's top shows once in front, as the screen
        // shows it now: where the covering window lies over it, the pixel
        // must change, or the cover alone would pass for the launcher.
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        RECT cover_place{};
        GetWindowRect(cover, &cover_place);
        const POINT top{(r.left + r.right) / 2, r.top + 20};
        const auto pixel_at_top = [&](std::uint32_t& pixel, std::uint32_t& desktop) {
            if (!kit::testing::capture_screen(pixels, width, height) || width < 8 || height < 8) return false;
            if (top.x < 0 || top.x >= width || top.y < 0 || top.y >= height) return false;
            desktop = pixels[static_cast<size_t>(height - 4) * width + width - 4] & 0xFFFFFFu;
            pixel = pixels[static_cast<size_t>(top.y) * width + top.x] & 0xFFFFFFu;
            return true;
        };
        std::uint32_t covered = 0, desktop = 0;
        ASSERT_TRUE(pixel_at_top(covered, desktop)) << "the launcher's top is off the screen";
        const bool cover_over_top = PtInRect(&cover_place, top) != FALSE;

        const SecondStart second = start_again(wide(f.folder + "\\tavro.exe"), wide(f.folder));
        EXPECT_FALSE(second.own_window) << "a second launcher ran on the folder";
        EXPECT_TRUE(second.ended && second.code == 0);
        EXPECT_TRUE(waits::until_unpumped_every(50, "the first launcher to come to the front", [&] { return in_front(first.window, first.box); }))
            << "the foreground is " << util::window_title(GetForegroundWindow());
        EXPECT_FALSE(IsIconic(first.window));
        // What the player sees: the launcher drawn over the game's window
        // (a restored window is shown before its pixels are there).
        const auto drawn = [&] {
            std::uint32_t pixel = 0, now_desktop = 0;
            return pixel_at_top(pixel, now_desktop) && pixel != now_desktop && !(cover_over_top && pixel == covered);
        };
        EXPECT_TRUE(waits::until_unpumped_every(100, "the launcher's window drawn on the screen", drawn));
        const std::string shots = testenv::binary_folder() + "\\screenshots";
        util::ensure_folder_exists(shots);
        EXPECT_TRUE(kit::testing::save_png(pixels, width, height, shots + "\\" + c.shot + ".png"));
        other.terminate(0);
        other.wait(60000);
        ASSERT_NO_FATAL_FAILURE(close_first(first));
    }
}

TEST(OneLauncher, InAVirtualDesktop) {
    const testenv::DesktopRun run = testenv::run_on_virtual_desktop(
        L"TavroOne" + std::to_wstring(GetCurrentProcessId()), kInnerSwitch, "OneLauncher.InnerOnTheDesktop", false,
        600000);
    ASSERT_TRUE(run.ended) << "the inner test did not end within 10 minutes:\n" << run.output;
    EXPECT_EQ(run.code, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}
