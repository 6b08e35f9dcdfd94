// The real tavro.exe started on a player's folder holding files that claim
// to be pictures and are not what they claim: among the wallpapers a 2 GB
// file named .jpg that is no picture and a 1 x 1 PNG padded to 1 GB, and
// the selected player's cached head a 512-byte JPEG declaring 16000 x 16000. The window comes in its usual
// time and the process stays small; a start on the same folder without
// them is the yardstick.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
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
    Sleep(5000);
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

TEST(HostileFiles, AHugeNonPictureAndAHeadDeclaringAHugePictureCostNeitherTimeNorMemory) {
    const std::string folder = testenv::temp_folder("hostile-files");
    const std::string data = folder + "\\Tavro";
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
    ASSERT_TRUE(util::ensure_folder_exists(data + "\\backgroundImage"));
    ASSERT_TRUE(util::ensure_folder_exists(data + "\\cache\\head"));
    ASSERT_TRUE(app_test::write_offline_account(data + "\\account.json", "Steve"));
    // A picture of the player's own beside the hostile file.
    std::vector<std::uint32_t> px(320 * 200);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    ASSERT_TRUE(testenv::write_file(data + "\\backgroundImage\\own.png", imaging::bmp24_from_argb(px.data(), 320, 200)));

    Start plain, hostile_start;
    run_launcher(folder, "", plain);
    if (HasFatalFailure()) return;

    // The player's picture gives way to the hostile ones, so that the start
    // meets them whichever it picks first: it passes over both and draws
    // its own picture.
    ASSERT_TRUE(DeleteFileW(platform::to_wide(data + "\\backgroundImage\\own.png").c_str()));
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
    // The usual time, with room for a busy machine: reading 2 GB held the
    // window 9 s here, decoding the head far longer.
    EXPECT_LT(hostile_start.first_window_ms, plain.first_window_ms * 2 + 5000) << figures;
    // The player's files are as they were.
    EXPECT_EQ(testenv::read_file(head), hostile::tiny_jpeg(16000, 16000));
}

}  // namespace
