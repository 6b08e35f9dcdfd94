// The real tavro.exe on a player's files named with characters code page
// 936 lacks. A wallpaper named Łódź.png is used through its short (8.3)
// name and told nowhere. A version folder named Łódź cannot be used at all
// (a version is named by its folder, and its description by that name), so
// the first load tells it in the box 有文件无法使用, read here from the
// screen's pixels. A wallpaper with no short name would be told in the same
// box: Wine makes a short name for every file, so that branch is reached
// through the short-name seam in the wallpaper tests, not here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "imaging/wallpaper_tint.h"
#include "kit/testing/testing.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace {

// The names of the files (not folders) in `folder`, by their wide names.
std::vector<std::wstring> wide_files_in(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(fd.cFileName);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    return out;
}

TEST(UnheldNames, AVersionFolderNamedOutsideTheCodePageIsToldAndAWallpaperSoNamedIsUsed) {
    const std::string folder = testenv::temp_folder("app");
    const std::wstring wide_folder = platform::to_wide(folder);
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), (wide_folder + L"\\tavro.exe").c_str(), FALSE));
    const std::wstring lodz = L"\u0141\u00f3d\u017a";
    // The only wallpaper: one plain colour.
    const std::vector<std::uint32_t> green(static_cast<size_t>(320) * 200, 0xFF2E8B57u);
    const std::wstring pictures = wide_folder + L"\\Tavro\\backgroundImage";
    ASSERT_TRUE(testenv::write_wide_file(pictures + L"\\" + lodz + L".png", imaging::png24_from_argb(green.data(), 320, 200)));
    // A version the launcher can name, and one it cannot.
    const std::string description = R"({"id":"ID","mainClass":"a.B","minecraftArguments":""})";
    ASSERT_TRUE(testenv::write_wide_file(wide_folder + L"\\.minecraft\\versions\\1.12.2\\1.12.2.json", description));
    ASSERT_TRUE(testenv::write_wide_file(wide_folder + L"\\.minecraft\\versions\\" + lodz + L"\\" + lodz + L".json",
                                         description));

    platform::ChildProcess app;
    HWND w = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, wide_folder, w));
    EXPECT_TRUE(app_test::wait_for_first_load(app, wide_folder)) << "the launcher's first load never ended";
    // The box follows the wallpaper's copies at the first load's end.
    HWND box = app_test::wait_for_box(app, 120000);
    ASSERT_NE(box, nullptr) << "the first load did not tell the version folder it passed over";
    // Only the version: the wallpaper went through its short name.
    const app_test::BoxOnScreen seen = app_test::read_box_on_screen(
        box, "有文件无法使用",
        "以下文件或文件夹的名字中有启动器无法处理的字符（以“?”表示），启动器没有使用它们：\r\n版本：" + folder +
            "\\.minecraft\\versions\\?ód?\r\n请把它们改为只含中英文和数字的名字。",
        "start-unheld-names-box");
    ASSERT_TRUE(seen.drawn) << "the box could not be drawn here";
    EXPECT_EQ(seen.title_off, 0u) << "the box's title is not 有文件无法使用";
    EXPECT_EQ(seen.content_off, 0u) << "the box's content does not name the version folder ?ód? alone";
    EXPECT_TRUE(app_test::press_enter_until_gone(box)) << "Enter did not close the box";

    // The wallpaper was used: a start that found none would have put the
    // launcher's own picture beside it, and the home page shows its green
    // (blurred, a plain colour stays itself) once the box's dimming has
    // gone from the screen (the window's tint and panels leave it green).
    EXPECT_EQ(wide_files_in(pictures), std::vector<std::wstring>{lodz + L".png"})
        << "the picture folder holds other files: the wallpaper was not used";
    std::vector<std::uint32_t> screen;
    int width = 0, height = 0;
    double green_share = 0;
    // The share as it stands when the wait ends is what is checked below.
    (void)waits::until_unpumped_every(100, "half the window to show the wallpaper's green", [&] {
        RECT r{};
        GetWindowRect(w, &r);
        if (kit::testing::capture_screen(screen, width, height)) {
            size_t greens = 0, all = 0;
            for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height); ++y)
                for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width); ++x, ++all) {
                    const std::uint32_t px = screen[static_cast<size_t>(y) * width + x];
                    const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
                    greens += green >= red + 24 && green >= blue + 12;
                }
            green_share = all == 0 ? 0 : static_cast<double>(greens) / all;
        }
        return green_share >= 0.5;
    });
    const std::string shots = testenv::binary_folder() + "\\screenshots";
    util::ensure_folder_exists(shots);
    EXPECT_TRUE(kit::testing::save_png(screen, width, height, shots + "\\start-short-named-wallpaper.png"));
    EXPECT_GE(green_share, 0.5) << "of the window shows the wallpaper's green";
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);
}

}  // namespace
