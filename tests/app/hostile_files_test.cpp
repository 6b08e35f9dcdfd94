// The real tavro.exe started on a player's folder holding files that claim
// to be pictures and are not what they claim: among the wallpapers a 2 GB
// file named .jpg that is no picture and a 1 x 1 PNG padded to 1 GB, and
// the selected player's cached head a 512-byte JPEG declaring 16000 x 16000. The window comes and
// the process stays small; a start on the same folder without them is the
// yardstick. How long the window takes to come with such files beside a
// plain start is bench/run-startup's to measure: a time depends on the
// machine's load, and the starts here only print theirs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "app/player_files.h"
#include "common/hostile_pictures.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "imaging/bmp.h"
#include "imaging/skin_image_tools.h"
#include "imaging/wallpaper_tint.h"
#include "kit/testing/testing.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace {

// The launcher's main window once it shows (its backdrop, a tool window,
// shows first).
HWND main_window_of(DWORD pid) {
    struct Look {
        DWORD pid;
        HWND found;
    } look{pid, nullptr};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* l = reinterpret_cast<Look*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != l->pid || !IsWindowVisible(w) || (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
                return TRUE;
            l->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.found;
}

struct Start {
    DWORD first_window_ms = 0;
    std::size_t peak = 0;
};

// Waits until the process has used less than a tenth of a second of
// processor time over one second (the start's work behind the window is
// done: the account list and its heads, the wallpaper's copies), for at
// most two minutes. A busy machine can give the process less than that
// while its work goes on; the end of its first load cannot be seen from
// here when the start kept no copy of a wallpaper (it passed over every
// file and drew its own picture), as these starts do.
void wait_until_settled(HANDLE process) {
    const auto used = [&] {
        FILETIME created{}, exited{}, kernel{}, user{};
        GetProcessTimes(process, &created, &exited, &kernel, &user);
        const auto ticks = [](FILETIME t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return ticks(kernel) + ticks(user);  // in 100 ns
    };
    for (const ULONGLONG give_up = GetTickCount64() + 120000; GetTickCount64() < give_up;) {
        const std::uint64_t before = used();
        Sleep(1000);
        if (used() - before < 1000000) return;
    }
}

// Starts the launcher in `folder`, waits for its window and for the start's
// work behind it (the account list with its heads, the wallpaper's copies),
// then closes it; the peak working set is read before the close.
void run_launcher(const std::string& folder, const std::string& screenshot, Start& out) {
    platform::ChildProcess app;
    // The time counts from before the start, as the player's wait does.
    const DWORD started = GetTickCount();
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher(app, platform::to_wide(folder)));
    HWND w = nullptr;
    while ((w = main_window_of(app.id())) == nullptr && app.running() && GetTickCount() - started < 120000) Sleep(5);
    ASSERT_NE(w, nullptr) << "waited 120 s for the launcher's window";
    out.first_window_ms = GetTickCount() - started;
    // The window's own work after it shows: the account list fills (the
    // chip and the rows draw the heads), the copies are made and kept.
    WaitForInputIdle(app.handle(), 30000);
    wait_until_settled(app.handle());
    out.peak = hostile::peak_working_set(app.handle());
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!screenshot.empty() && kit::testing::capture_window(w, pixels, width, height)) {
        const std::string shots = testenv::binary_folder() + "\\screenshots";
        util::ensure_folder_exists(shots);
        EXPECT_TRUE(kit::testing::save_png(pixels, width, height, shots + "\\" + screenshot + ".png"));
    }
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);
}

// A player's folder in `folder`: the launcher, an offline account and a
// picture of the player's own (320 x 200) as the only wallpaper, at `own`.
void make_player_folder(const std::string& folder, std::string& own, std::string& own_bytes) {
    const std::string data = folder + "\\Tavro";
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
    ASSERT_TRUE(util::ensure_folder_exists(data + "\\backgroundImage"));
    ASSERT_TRUE(util::ensure_folder_exists(data + "\\cache\\head"));
    ASSERT_TRUE(app_test::write_offline_account(data + "\\account.json", "Steve"));
    std::vector<std::uint32_t> px(320 * 200);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    own = data + "\\backgroundImage\\own.png";
    own_bytes = imaging::bmp24_from_argb(px.data(), 320, 200);
    ASSERT_TRUE(testenv::write_file(own, own_bytes));
}

TEST(HostileFiles, AHugeNonPictureAndAHeadDeclaringAHugePictureCostNoMemory) {
    const std::string folder = testenv::temp_folder("hostile-files");
    const std::string data = folder + "\\Tavro";
    // A picture of the player's own beside the hostile file.
    std::string own, own_bytes;
    ASSERT_NO_FATAL_FAILURE(make_player_folder(folder, own, own_bytes));

    Start plain, hostile_start;
    run_launcher(folder, "", plain);
    if (HasFatalFailure()) return;

    // The player's picture gives way to the hostile ones, so that the start
    // meets them whichever it picks first: it passes over both and draws
    // its own picture.
    ASSERT_TRUE(DeleteFileW(platform::to_wide(own).c_str()));
    const std::string big = data + "\\backgroundImage\\big.jpg";
    const std::string padded = data + "\\backgroundImage\\padded.png";
    const std::string head = data + "\\cache\\head\\" + imaging::head_image_file_name("Steve");
    struct Clean {
        std::string big, padded;
        ~Clean() {
            DeleteFileW(platform::to_wide(big).c_str());
            DeleteFileW(platform::to_wide(padded).c_str());
        }
    } clean{big, padded};
    ASSERT_TRUE(hostile::sparse_file(big, "not a picture at all", std::uint64_t(2) << 30));
    const std::uint32_t dot = 0xFF336699u;
    ASSERT_TRUE(hostile::sparse_file(padded, imaging::png24_from_argb(&dot, 1, 1), std::uint64_t(1) << 30));
    ASSERT_TRUE(testenv::write_file(head, hostile::tiny_jpeg(16000, 16000)));
    run_launcher(folder, "app-hostile-files", hostile_start);
    if (HasFatalFailure()) return;

    RecordProperty("plain_first_window_ms", static_cast<int>(plain.first_window_ms));
    RecordProperty("hostile_first_window_ms", static_cast<int>(hostile_start.first_window_ms));
    RecordProperty("plain_peak_mb", static_cast<int>(plain.peak >> 20));
    RecordProperty("hostile_peak_mb", static_cast<int>(hostile_start.peak >> 20));
    const std::string figures = "first window " + std::to_string(plain.first_window_ms) + " ms plain, " +
                                std::to_string(hostile_start.first_window_ms) + " ms with the files; peak " +
                                std::to_string(plain.peak >> 20) + " MB plain, " +
                                std::to_string(hostile_start.peak >> 20) + " MB with the files";
    std::printf("%s\n", figures.c_str());
    ASSERT_GT(hostile_start.peak, 0u) << "the launcher's peak memory cannot be read";
    EXPECT_LT(hostile_start.peak, std::size_t(300) << 20) << figures;
    EXPECT_GT(hostile_start.first_window_ms, 0u) << "the window never showed";
    // The player's files are as they were.
    EXPECT_EQ(testenv::read_file(head), hostile::tiny_jpeg(16000, 16000));
}

// Each alone as the only wallpaper, files far longer than the sides their
// headers declare need: a 100 x 100 PNG of 141 MB whose rows unpack to
// about 140 GB of zeros (it once held the first window 1,058 s), and a
// 1 x 1 PNG and a 100 x 100 JPEG padded to 140 MB (2.5 times a plain
// start, near 300 MB at every start); all within the 145 MB a wallpaper's
// file may be. Each is passed over unread: the window comes at a plain
// start's memory, and shows the launcher's own picture. The yardstick is
// the larger peak of two plain starts of the same folder, one before and
// one after.
TEST(HostileFiles, AWallpaperFarLongerThanItsSidesNeedIsPassedOverUnread) {
    const std::string folder = testenv::temp_folder("hostile-wallpapers");
    const std::string data = folder + "\\Tavro";
    std::string own, own_bytes;
    ASSERT_NO_FATAL_FAILURE(make_player_folder(folder, own, own_bytes));

    Start plain_before, plain_after;
    run_launcher(folder, "", plain_before);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DeleteFileW(platform::to_wide(own).c_str()));

    const std::uint32_t dot = 0xFF336699u;
    const struct {
        const char* name;
        const char* screenshot;
        std::function<bool(const std::string&)> make;
    } files[] = {
        {"dot.png", "app-hostile-wallpaper-padded-png",
         [&](const std::string& path) {
             return hostile::sparse_file(path, imaging::png24_from_argb(&dot, 1, 1), 140000000);
         }},
        {"small.jpg", "app-hostile-wallpaper-padded-jpeg",
         [](const std::string& path) {
             return hostile::sparse_file(path, hostile::tiny_jpeg(100, 100), 140000000);
         }},
        {"bomb.png", "app-hostile-wallpaper-bomb",
         [](const std::string& path) {
             const std::size_t piece = hostile::zeros_deflate_piece().size();
             return piece > 0 && hostile::deflate_bomb_png_file(path, 100, 100, 141000000 / piece);
         }},
    };
    std::vector<Start> starts(std::size(files));
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const std::string path = data + "\\backgroundImage\\" + files[i].name;
        struct Remove {
            std::string path;
            ~Remove() { DeleteFileW(platform::to_wide(path).c_str()); }
        } remove{path};
        ASSERT_TRUE(files[i].make(path));
        // A start that never shows its window has failed already; the
        // others are still started and measured.
        run_launcher(folder, files[i].screenshot, starts[i]);
    }

    ASSERT_TRUE(testenv::write_file(own, own_bytes));
    run_launcher(folder, "", plain_after);
    ASSERT_GT(plain_after.first_window_ms, 0u) << "the plain start after them did not show its window";
    const std::size_t plain_peak = std::max(plain_before.peak, plain_after.peak);
    ASSERT_GT(plain_peak, 0u) << "the launcher's peak memory cannot be read";
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const std::string figures = "first window " + std::to_string(plain_before.first_window_ms) + " and " +
                                    std::to_string(plain_after.first_window_ms) + " ms plain, " +
                                    std::to_string(starts[i].first_window_ms) + " ms with the file; peak " +
                                    std::to_string(plain_peak >> 20) + " MB plain, " +
                                    std::to_string(starts[i].peak >> 20) + " MB with the file";
        std::printf("%s: %s\n", files[i].name, figures.c_str());
        EXPECT_GT(starts[i].first_window_ms, 0u) << "the window never showed";
        // Reading the 140 MB file at all would show here.
        EXPECT_LT(starts[i].peak, plain_peak + (std::size_t(48) << 20)) << figures;
    }
}

}  // namespace
