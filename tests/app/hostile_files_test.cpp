// The real tavro.exe started on a player's folder holding files that claim
// to be pictures and are not what they claim: among the wallpapers a 2 GB
// file named .jpg that is no picture and a 1 x 1 PNG padded to 1 GB, and
// the selected player's cached head a 512-byte JPEG declaring 16000 x 16000. The window comes and
// the process stays small; a start on the same folder without them is the
// yardstick. How long the window takes to come with such files beside a
// plain start is bench/run-startup's to measure: a time depends on the
// machine's load, and the starts here measure none.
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
#include "common/no_short_names.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "imaging/bmp.h"
#include "imaging/skin_image_tools.h"
#include "imaging/wallpaper_tint.h"
#include "kit/testing/testing.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "ui/main_window.h"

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
    bool shown = false;  // the window came, and the start's work behind it ended
    std::size_t peak = 0;
};

// A version folder named with characters code page 936 lacks: the launcher
// cannot use it, and its first load tells so in a box as its very last
// step, once the account list (with its heads) is filled and the
// wallpaper's copies are kept or passed over. That box is how the end of
// a start's work is seen from here, whether or not it kept a copy.
const wchar_t kUnheldVersion[] = L"\u0141\u00f3d\u017a";

// Starts the launcher in `folder`, waits for its window and for the start's
// work behind it (the first load's box for the version folder it cannot
// name), then closes it; the peak working set is read before the close.
void run_launcher(const std::string& folder, const std::string& screenshot, Start& out) {
    platform::ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher(app, platform::to_wide(folder)));
    HWND w = nullptr;
    ASSERT_TRUE(waits::until_unpumped(
        "the launcher's window", [&] { return (w = main_window_of(app.id())) != nullptr || !app.running(); },
        120000));
    ASSERT_NE(w, nullptr) << "the launcher ended before its window showed";
    HWND box = app_test::wait_for_box(app, 120000);
    ASSERT_NE(box, nullptr) << "the first load never ended: no box told the version folder it passed over";
    wchar_t title[64] = L"";
    GetWindowTextW(box, title, 64);
    ASSERT_EQ(platform::from_wide(title), ui::kUnheldNamesTitle) << "the start showed another box first";
    out.peak = hostile::peak_working_set(app.handle());
    out.shown = true;
    ASSERT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";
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

// A player's folder in `folder`: the launcher, an offline account, a
// picture of the player's own (320 x 200) as the only wallpaper, at `own`,
// and a version folder the launcher cannot name (kUnheldVersion).
void make_player_folder(const std::string& folder, std::string& own, std::string& own_bytes) {
    const std::string data = folder + "\\Tavro";
    const std::wstring versions = platform::to_wide(folder) + L"\\.minecraft\\versions\\";
    ASSERT_TRUE(testenv::write_wide_file(versions + kUnheldVersion + L"\\" + kUnheldVersion + L".json",
                                         R"({"id":"ID","mainClass":"a.B","minecraftArguments":""})"));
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

    RecordProperty("plain_peak_mb", static_cast<int>(plain.peak >> 20));
    RecordProperty("hostile_peak_mb", static_cast<int>(hostile_start.peak >> 20));
    const std::string figures = "peak " + std::to_string(plain.peak >> 20) + " MB plain, " +
                                std::to_string(hostile_start.peak >> 20) + " MB with the files";
    std::printf("%s\n", figures.c_str());
    ASSERT_TRUE(hostile_start.shown) << "the start with the files did not come to its end";
    ASSERT_GT(hostile_start.peak, 0u) << "the launcher's peak memory cannot be read";
    EXPECT_LT(hostile_start.peak, std::size_t(300) << 20) << figures;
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
    ASSERT_TRUE(plain_after.shown) << "the plain start after them did not come to its end";
    const std::size_t plain_peak = std::max(plain_before.peak, plain_after.peak);
    ASSERT_GT(plain_peak, 0u) << "the launcher's peak memory cannot be read";
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const std::string figures = "peak " + std::to_string(plain_peak >> 20) + " MB plain, " +
                                    std::to_string(starts[i].peak >> 20) + " MB with the file";
        std::printf("%s: %s\n", files[i].name, figures.c_str());
        EXPECT_TRUE(starts[i].shown) << "the start with the file did not come to its end";
        // Reading the 140 MB file at all would show here.
        EXPECT_LT(starts[i].peak, plain_peak + (std::size_t(48) << 20)) << figures;
    }
}

}  // namespace
