// The wallpaper: the player's pictures are never changed, a picture of
// another size is fitted once into the cache, a picture of the window's
// size in another form is decoded once into it, the copies are those the
// imaging steps make (the page blur's through apply_page_wallpaper_blur),
// and the copy the home page does not show is made when first asked for,
// the same whenever that is.
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/hostile_pictures.h"
#include "common/no_short_names.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/gfx.h"
#include "imaging/picture.h"
#include "imaging/stack_blur.h"
#include "imaging/wallpaper_tint.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/shell.h"
#include "ui/support/main_window.h"
#include "ui/wallpaper.h"

namespace {

// A picture with detail in it, as a BMP (the decoder reads any name).
std::string picture_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u + seed * 40503u) >> 8);
    return imaging::bmp24_from_argb(px.data(), w, h);
}

std::vector<std::uint32_t> detail_pixels(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u + seed * 40503u) >> 8);
    return px;
}

// Our own PNG of a picture with detail (the form the copies are kept in).
std::string own_png(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    const auto px = detail_pixels(w, h, seed);
    return imaging::png24_from_argb(px.data(), w, h);
}

// The same picture through the system's coder, in `format`.
std::string coded(const std::string& bmp, const std::string& format) {
    imaging::GfxBitmap bitmap;
    if (!bitmap.from_bytes(bmp)) return {};
    return bitmap.save_to_bytes(format);
}

bool size_of(const std::string& bytes, int& w, int& h) {
    imaging::Picture p;
    if (!p.load(bytes)) return false;
    w = p.width();
    h = p.height();
    return true;
}

class WallpaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(imaging::ensure_gdiplus_started());
        saved_ = program::data_folder;
        program::data_folder = testenv::temp_folder("wallpaper");
        pictures_ = program::data_folder + "\\backgroundImage";
        cache_ = program::data_folder + "\\cache\\wallpaper";
        ASSERT_TRUE(util::ensure_folder_exists(pictures_));
    }
    // The wallpaper these tests load is the program's own, which a main
    // window made before them shows (a program whole in one process): it
    // was left as a 48 x 30 picture of a removed folder, stretched over
    // every page, and each frame of the window's fades drew it scaled
    // (TypedText took 60-125 s after these tests instead of 20-30 s). The
    // start's wallpaper is read again from the restored folder, at the
    // settings' levels, and the window shows it.
    void TearDown() override {
        program::data_folder = saved_;
        ui::MainWindow* window = uitest::shared().window;
        if (window == nullptr) return;
        ui::load_random_wallpaper(ui::kWindowWidth, ui::kWindowHeight);
        window->settings_page().load_settings();  // its copies at the settings' levels, and the accent
    }
    std::vector<std::string> cached() { return testenv::files_in(cache_); }

    std::string saved_, pictures_, cache_;
};

TEST_F(WallpaperTest, APictureOfAnotherSizeIsFittedOnceIntoTheCache) {
    const std::string path = pictures_ + "\\wide.png";
    const std::string original = picture_bytes(120, 50, 1);
    ASSERT_TRUE(testenv::write_file(path, original));

    std::string fitted = ui::fitted_wallpaper(path, 48, 30);
    int w = 0, h = 0;
    ASSERT_TRUE(size_of(fitted, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(testenv::read_file(path), original) << "the player's picture was changed";
    ASSERT_EQ(cached().size(), 1u);
    EXPECT_EQ(ui::fitted_wallpaper(path, 48, 30), fitted);

    // Later calls take the cache's copy: a different picture put there shows.
    const std::string entry = cache_ + "\\" + cached()[0];
    const std::string planted = picture_bytes(48, 30, 7);
    ASSERT_TRUE(testenv::write_file(entry, planted));
    EXPECT_EQ(ui::fitted_wallpaper(path, 48, 30), planted);

    // A damaged or wrongly sized entry is made again.
    for (const std::string& bad : {std::string("BM junk"), picture_bytes(47, 30, 7)}) {
        ASSERT_TRUE(testenv::write_file(entry, bad));
        EXPECT_EQ(ui::fitted_wallpaper(path, 48, 30), fitted);
        EXPECT_EQ(testenv::read_file(entry), fitted);
    }
    // Another size is another entry; the first stays.
    ui::fitted_wallpaper(path, 24, 15);
    EXPECT_EQ(cached().size(), 2u);
    EXPECT_EQ(testenv::read_file(entry), fitted);
    EXPECT_EQ(testenv::read_file(path), original);
}

// A valid PNG of one grey, `side` pixels square, made a row at a time
// (its pixels would take gigabytes; its file a few megabytes).
std::string one_colour_png(std::uint32_t side) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    be32(header, side);
    be32(header, side);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    chunk(png, "IHDR", header);
    std::string row(1 + static_cast<size_t>(side) * 3, '\0');
    // One grey: every byte of a row the same, so a run-length deflate packs it.
    std::fill(row.begin() + 1, row.end(), '\x64');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    std::string idat, out(1 << 16, '\0');
    for (std::uint32_t y = 0; y < side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    for (size_t at = 0; at < idat.size(); at += 1 << 20) chunk(png, "IDAT", idat.substr(at, 1 << 20));
    chunk(png, "IEND", "");
    return png;
}

size_t peak_memory() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

// A picture far larger than the window in pixels (a small file) is not
// decoded: the start shows another picture, or our own, without waiting for
// gigabytes of pixels.
TEST_F(WallpaperTest, AHugePictureIsPassedOverWithoutDecodingIt) {
    const std::string huge = pictures_ + "\\huge.png";
    const std::string bytes = one_colour_png(16384);
    ASSERT_LT(bytes.size(), size_t(16) << 20);
    ASSERT_TRUE(testenv::write_file(huge, bytes));
    const size_t before = peak_memory();
    EXPECT_TRUE(ui::fitted_wallpaper(huge, 960, 576).empty());
    ASSERT_TRUE(ui::load_random_wallpaper(960, 576));
    const size_t after = peak_memory();
    ASSERT_GT(after, 0u) << "the process's peak memory cannot be read";
    EXPECT_LT(after - before, size_t(64) << 20) << "peak before " << before << ", after " << after;
    // Our own picture shows, and the folder is left as it was.
    int w = 0, h = 0;
    ASSERT_TRUE(size_of(imaging::wallpaper_image, w, h));
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 576);
    ui::keep_wallpaper_copies();
    EXPECT_EQ(testenv::files_in(pictures_), std::vector<std::string>{"huge.png"});
    EXPECT_EQ(testenv::read_file(huge), bytes);
    // Beside a picture that fits, that one shows whichever is picked first.
    const std::string good = pictures_ + "\\good.png";
    ASSERT_TRUE(testenv::write_file(good, picture_bytes(96, 60, 3)));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
        EXPECT_TRUE(imaging::wallpaper_image == ui::fitted_wallpaper(good, 48, 30));
    }
    // The bound is on pixels, not sides: a picture just within it decodes.
    EXPECT_LT(uint64_t(ui::kMaxWallpaperPixels), uint64_t(16384) * 16384);
}

// Files among the pictures that no picture within the bound could be: a
// 128 MB one (within the size bound) that is no picture, a 1 x 1 PNG
// padded to 1 GB, and a 2 GB one that is no picture. Each is passed over
// having read at most its header, and the file beside them shows.
TEST_F(WallpaperTest, FilesNoPictureWithinTheBoundCouldBeArePassedOverUnread) {
    const std::vector<std::uint32_t> dot{0xFF336699u};
    const struct {
        const char* name;
        std::string head;
        std::uint64_t size;
    } files[] = {
        {"middling.jpg", std::string(64, '\0'), std::uint64_t(128) << 20},
        {"padded.png", imaging::png24_from_argb(dot.data(), 1, 1), std::uint64_t(1) << 30},
        {"big.jpg", "not a picture", std::uint64_t(2) << 30},
    };
    const std::string good = pictures_ + "\\good.png";
    ASSERT_TRUE(testenv::write_file(good, picture_bytes(96, 60, 3)));
    const std::string good_fitted = ui::fitted_wallpaper(good, 48, 30);
    ASSERT_FALSE(good_fitted.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = pictures_ + "\\" + f.name;
        ASSERT_TRUE(hostile::sparse_file(path, f.head, f.size));
        testenv::PeakRise rise;
        const DWORD started = GetTickCount();
        EXPECT_TRUE(ui::fitted_wallpaper(path, 48, 30).empty());
        for (int i = 0; i < 4; ++i) {  // whichever the random pick starts with
            ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
            EXPECT_TRUE(imaging::wallpaper_image == good_fitted);
        }
        // The margin: what fitting the small picture and a header read
        // take, far below any of the files' sizes.
        const double mb = rise.megabytes();
        EXPECT_LT(mb, 32.0) << "the peak rose " << mb << " MB; " << GetTickCount() - started << " ms";
        DeleteFileW(platform::to_wide(path).c_str());
    }
}

// A picture whose name (or folder) code page 936 lacks a character of, as
// Łódź.png in the player's wallpaper folder: found through its short name
// and shown; where the volume keeps none, passed over and kept for the
// first load to tell.
TEST_F(WallpaperTest, APictureNamedOutsideTheCodePageIsUsedThroughItsShortNameOrTold) {
    const std::wstring folder = platform::to_wide(pictures_);
    const std::wstring named = folder + L"\\\u0141\u00f3d\u017a.png";
    const std::wstring below = folder + L"\\gra \u0141\\b.png";
    ASSERT_TRUE(testenv::write_wide_file(named, picture_bytes(48, 30, 7)));
    ASSERT_TRUE(testenv::write_wide_file(below, picture_bytes(48, 30, 8)));
    std::vector<std::string> unheld;
    std::vector<std::string> found = ui::find_wallpaper_files(pictures_, &unheld);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(unheld.empty());
    for (const std::string& path : found) {
        EXPECT_EQ(path.find('?'), std::string::npos) << path;
        EXPECT_FALSE(ui::fitted_wallpaper(path, 48, 30).empty()) << path << " does not reach the picture";
    }

    testenv::NoShortNames none;
    found = ui::find_wallpaper_files(pictures_, &unheld);
    EXPECT_TRUE(found.empty());
    std::sort(unheld.begin(), unheld.end());
    std::vector<std::string> told = {platform::shown_in_code_page(named), platform::shown_in_code_page(below)};
    std::sort(told.begin(), told.end());
    EXPECT_EQ(unheld, told);
    ui::pick_random_wallpaper_file();
    EXPECT_EQ(ui::unheld_wallpaper_files.size(), 2u);
    ui::unheld_wallpaper_files.clear();
}

TEST_F(WallpaperTest, APictureOfTheWindowsSizeIsUsedAsItIs) {
    const std::string path = pictures_ + "\\exact.png";
    const std::string original = picture_bytes(48, 30, 2);
    ASSERT_TRUE(testenv::write_file(path, original));
    EXPECT_EQ(ui::fitted_wallpaper(path, 48, 30), original);
    EXPECT_TRUE(cached().empty());
}

TEST_F(WallpaperTest, AnUndecodableFileIsPassedOverAndLeftAsItWas) {
    const std::string bad = pictures_ + "\\a.jpg";
    ASSERT_TRUE(testenv::write_file(bad, "not a picture"));
    EXPECT_EQ(ui::fitted_wallpaper(bad, 48, 30), "");
    const std::string good = pictures_ + "\\b.png";
    ASSERT_TRUE(testenv::write_file(good, picture_bytes(96, 60, 3)));
    for (int i = 0; i < 4; ++i) {  // whichever the random pick starts with
        ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
        int w = 0, h = 0;
        ASSERT_TRUE(size_of(imaging::wallpaper_image, w, h));
        EXPECT_EQ(w, 48);
        EXPECT_EQ(imaging::wallpaper_image, ui::fitted_wallpaper(good, 48, 30));
    }
    EXPECT_EQ(testenv::read_file(bad), "not a picture");
    for (const std::string& name : testenv::files_in(pictures_)) EXPECT_TRUE(name == "a.jpg" || name == "b.png") << name;
}

// A start reads the decoded picture the first one left, and every copy is
// the same whether it is made from the pixels in memory, after they were
// let go, or at the next start.
TEST_F(WallpaperTest, TheNextStartAndLateCopiesGiveTheSamePictures) {
    const std::string path = pictures_ + "\\only.png";
    const std::string original = picture_bytes(48, 30, 4);
    ASSERT_TRUE(testenv::write_file(path, original));
    struct Copies {
        std::string image, home, add_account, panel, page;
        uint32_t average;
    };
    auto start = [&] {
        EXPECT_TRUE(ui::load_random_wallpaper(48, 30));
        ui::apply_home_wallpaper_blur(12);
        ui::apply_page_wallpaper_level(20);
        ui::finish_wallpaper_copies();
        return Copies{imaging::wallpaper_image, ui::home_wallpaper, ui::add_account_wallpaper,
                      imaging::panel_wallpaper, imaging::page_wallpaper, ui::wallpaper_average_colour};
    };
    Copies first = start();
    EXPECT_EQ(first.image, original);
    EXPECT_TRUE(cached().empty()) << "a 24-bit BMP of the window's size is used as it is";
    for (const std::string* copy : {&first.home, &first.add_account, &first.panel, &first.page}) {
        int w = 0, h = 0;
        ASSERT_TRUE(size_of(*copy, w, h));
        EXPECT_EQ(w, 48);
        EXPECT_EQ(h, 30);
    }
    EXPECT_NE(first.home, first.add_account);
    EXPECT_NE(first.panel, first.page);
    // Once more, and after the home page's bytes were let go.
    for (bool let_go : {false, true}) {
        if (let_go) {
            ui::apply_home_wallpaper_blur(30);
            ui::let_go_of_start_copy_bytes();
        }
        Copies again = start();
        EXPECT_EQ(again.image, first.image) << let_go;
        EXPECT_EQ(again.home, first.home) << let_go;
        EXPECT_EQ(again.add_account, first.add_account) << let_go;
        EXPECT_EQ(again.panel, first.panel) << let_go;
        EXPECT_EQ(again.page, first.page) << let_go;
        EXPECT_EQ(again.average, first.average) << let_go;
    }
    EXPECT_EQ(testenv::read_file(path), original);

    // A new blur level leaves the late copies until they are asked for,
    // then makes them at that level.
    ui::apply_home_wallpaper_blur(30);
    EXPECT_EQ(ui::add_account_wallpaper, first.add_account);
    ui::finish_wallpaper_copies();
    EXPECT_NE(ui::add_account_wallpaper, first.add_account);
    EXPECT_NE(ui::home_wallpaper, first.home);
}

}  // namespace

namespace {

std::vector<std::string> ending_with(const std::vector<std::string>& names, const std::string& end) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.size() >= end.size() && n.compare(n.size() - end.size(), end.size(), end) == 0) out.push_back(n);
    return out;
}

// Once the window has shown, the copies every start shows are kept for
// the picture and level; the next start reads them (and the mean colour)
// instead of blurring, and a new level replaces the kept one.
TEST_F(WallpaperTest, TheStartCopiesAreKeptAndReadAtTheNextStart) {
    const std::string path = pictures_ + "\\only.png";
    const std::string original = picture_bytes(48, 30, 5);
    ASSERT_TRUE(testenv::write_file(path, original));

    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    const uint32_t average = ui::wallpaper_average_colour;
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    const std::string home = ui::home_wallpaper, panel = imaging::panel_wallpaper, page = imaging::page_wallpaper;
    ui::keep_wallpaper_copies();
    ASSERT_EQ(ending_with(cached(), ".home-12.png").size(), 1u);
    ASSERT_EQ(ending_with(cached(), ".panel-20.png").size(), 1u);
    ASSERT_EQ(ending_with(cached(), ".page-20.png").size(), 1u);
    ASSERT_EQ(ending_with(cached(), ".average").size(), 1u);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".home-12.png")[0]), home);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".panel-20.png")[0]), panel);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".page-20.png")[0]), page);

    // The next start shows what the cache holds: a different picture
    // planted there shows, and the kept mean colour is taken.
    const std::string planted = own_png(48, 30, 9);
    ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".home-12.png")[0], planted));
    ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".average")[0], "00123456"));
    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    EXPECT_EQ(ui::wallpaper_average_colour, 0x00123456u);
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    EXPECT_EQ(ui::home_wallpaper, planted);
    EXPECT_EQ(imaging::panel_wallpaper, panel);
    // The pages' copy is read when a page shows it.
    EXPECT_TRUE(imaging::page_wallpaper.empty());
    ui::finish_wallpaper_copies();
    EXPECT_EQ(imaging::page_wallpaper, page);

    // A damaged entry or mean colour is made again, as before.
    for (const std::string& bad : {std::string("\x89PNG junk"), own_png(47, 30, 7), picture_bytes(48, 30, 7)}) {
        ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".home-12.png")[0], bad));
        ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".average")[0], "zz"));
        ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
        EXPECT_EQ(ui::wallpaper_average_colour, average);
        ui::apply_home_wallpaper_blur(12);
        EXPECT_EQ(ui::home_wallpaper, home);
    }

    // A new level: kept in place of the old one, which goes.
    ui::apply_home_wallpaper_blur(30);
    ui::keep_wallpaper_copies();
    EXPECT_TRUE(ending_with(cached(), ".home-12.png").empty());
    ASSERT_EQ(ending_with(cached(), ".home-30.png").size(), 1u);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".average")[0]).size(), 8u);
    EXPECT_EQ(testenv::read_file(path), original) << "the player's picture was changed";
}

// A folder without pictures: the start shows our own picture without
// coding it; once the window has shown it becomes the folder's bg1.jpg,
// and the next start shows the very same pictures from the cache.
TEST_F(WallpaperTest, AnEmptyFolderGetsOurPictureOnceTheWindowHasShown) {
    const std::string file = pictures_ + "\\bg1.jpg";
    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    const std::string image = imaging::wallpaper_image;
    int w = 0, h = 0;
    ASSERT_TRUE(size_of(image, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 30);
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    const std::string home = ui::home_wallpaper, panel = imaging::panel_wallpaper;
    EXPECT_FALSE(util::file_exists(file)) << "the start waited for the picture to be coded";
    ui::keep_wallpaper_copies();
    ASSERT_TRUE(util::file_exists(file));
    ASSERT_TRUE(size_of(testenv::read_file(file), w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(ending_with(cached(), ".bmp").size(), 1u);
    EXPECT_EQ(ending_with(cached(), ".home-12.png").size(), 1u);
    EXPECT_EQ(ending_with(cached(), ".panel-20.png").size(), 1u);

    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    EXPECT_EQ(imaging::wallpaper_image, image);
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    EXPECT_EQ(ui::home_wallpaper, home);
    EXPECT_EQ(imaging::panel_wallpaper, panel);
    ui::keep_wallpaper_copies();
    EXPECT_EQ(testenv::files_in(pictures_), std::vector<std::string>{"bg1.jpg"});
}

// Our picture is written only into a folder that had none, and never over
// a picture that came meanwhile.
TEST_F(WallpaperTest, OurPictureNeverTakesAPlayersPlace) {
    const std::string bad = pictures_ + "\\broken.png";
    ASSERT_TRUE(testenv::write_file(bad, "not a picture"));
    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    ui::keep_wallpaper_copies();
    EXPECT_EQ(testenv::files_in(pictures_), std::vector<std::string>{"broken.png"});
    ASSERT_TRUE(DeleteFileA(bad.c_str()));

    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    const std::string players = picture_bytes(48, 30, 11);
    ASSERT_TRUE(testenv::write_file(pictures_ + "\\bg1.jpg", players));
    ui::keep_wallpaper_copies();
    EXPECT_EQ(testenv::read_file(pictures_ + "\\bg1.jpg"), players);
}

}  // namespace

namespace {

// Top-down pixels of any picture, through the system's coder.
std::vector<std::uint32_t> decoded(const std::string& bytes, int& w, int& h) {
    imaging::Picture p;
    std::vector<std::uint32_t> px;
    if (!p.load(bytes)) return px;
    w = p.width();
    h = p.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = p.get_pixel(x, y);  // 0x00BBGGRR
            px.push_back(0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
    return px;
}

// Black at `alpha` over every channel, as one uniform layer lays it.
std::uint32_t under_black(std::uint32_t c, std::uint32_t alpha) {
    auto ch = [&](int shift) { return (((c >> shift) & 255) * (255 - alpha) + 127) / 255 << shift; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

void expect_near(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(static_cast<int>((got[i] >> shift) & 255) -
                                             static_cast<int>((want[i] >> shift) & 255)));
    EXPECT_LE(worst, 1) << what;
}

}  // namespace

// A picture of the window's size in a coded form (PNG, JPEG) is decoded
// once: the plain copy waits in the cache, and the copies are made from it.
TEST_F(WallpaperTest, APictureOfTheWindowsSizeIsDecodedOnceIntoTheCache) {
    for (const std::string& format : {std::string(imaging::ImageFormatPNG), std::string(imaging::ImageFormatJPEG)}) {
        const std::string path = pictures_ + "\\exact" + (format == imaging::ImageFormatPNG ? ".png" : ".jpg");
        const std::string original = coded(picture_bytes(48, 30, 6), format);
        ASSERT_FALSE(original.empty());
        ASSERT_TRUE(testenv::write_file(path, original));
        const std::string plain = ui::fitted_wallpaper(path, 48, 30);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(imaging::bmp24_size(plain, w, h)) << format;
        EXPECT_EQ(w, 48u);
        int dw = 0, dh = 0;
        EXPECT_EQ(decoded(plain, dw, dh), decoded(original, dw, dh)) << "the same picture, " << format;
        EXPECT_EQ(testenv::read_file(path), original);
        EXPECT_EQ(ui::fitted_wallpaper(path, 48, 30), plain);
    }
    EXPECT_EQ(cached().size(), 2u);
}

// What the window shows is what the imaging steps make: the home page's
// copy blurred twice (level, then 10) under black at 60, the add-account
// mask 80 more; the panels' copy is apply_page_wallpaper_blur's (blurred
// twice, black at 20), the pages' 70 more, handed to its presenter once.
TEST_F(WallpaperTest, TheCopiesAreThoseOfTheImagingSteps) {
    const std::string path = pictures_ + "\\only.png";
    ASSERT_TRUE(testenv::write_file(path, picture_bytes(64, 40, 8)));
    ASSERT_TRUE(ui::load_random_wallpaper(64, 40));
    static int presented = 0;
    static std::string shown_panel, shown_page;
    presented = 0;
    // The program's window may be presenting (its tests share this process).
    const imaging::PageWallpaperPresenter window_presenter = imaging::page_wallpaper_presenter();
    imaging::set_page_wallpaper_presenter([](const imaging::Bytes& panel, const imaging::Bytes& page) {
        ++presented;
        shown_panel = panel;
        shown_page = page;
    });
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    ui::finish_wallpaper_copies();
    imaging::set_page_wallpaper_presenter(window_presenter);

    const imaging::PageWallpapers page = imaging::make_page_wallpapers(imaging::wallpaper_image, 20);
    EXPECT_EQ(imaging::panel_wallpaper, page.panel);
    EXPECT_EQ(imaging::page_wallpaper, page.page);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(shown_panel, page.panel);
    EXPECT_EQ(shown_page, page.page);
    const std::string home =
        imaging::tint_image(imaging::blur_wallpaper_twice(imaging::wallpaper_image, 12), -60);
    EXPECT_EQ(ui::home_wallpaper, home);
    EXPECT_EQ(ui::add_account_wallpaper, imaging::tint_image(home, -80));
    EXPECT_EQ(ui::home_wallpaper.compare(0, 4, "\x89PNG"), 0) << "the tint gives PNG";

    // And the pixels are what the steps say, whatever the copies' form.
    auto twice = detail_pixels(64, 40, 8);
    imaging::stack_blur_pixels(twice.data(), 64, 40, 20);
    imaging::stack_blur_pixels(twice.data(), 64, 40, 10);
    std::vector<std::uint32_t> panel = twice, pages = twice;
    for (auto& c : panel) c = under_black(c, 20);
    for (auto& c : pages) c = under_black(under_black(c, 20), 70);
    int w = 0, h = 0;
    expect_near(decoded(imaging::panel_wallpaper, w, h), panel, "panel");
    expect_near(decoded(imaging::page_wallpaper, w, h), pages, "pages");
    auto home_px = detail_pixels(64, 40, 8);
    imaging::stack_blur_pixels(home_px.data(), 64, 40, 12);
    imaging::stack_blur_pixels(home_px.data(), 64, 40, 10);
    for (auto& c : home_px) c = under_black(c, 60);
    expect_near(decoded(ui::home_wallpaper, w, h), home_px, "home");

    // Level 0: no blur at all.
    ui::apply_page_wallpaper_level(0);
    std::vector<std::uint32_t> sharp = detail_pixels(64, 40, 8);
    for (auto& c : sharp) c = under_black(c, 20);
    expect_near(decoded(imaging::panel_wallpaper, w, h), sharp, "panel at level 0");
}

namespace {

// A box that shows only a part of a copy gets exactly that part, whether
// the copy is one of our own pictures or one the system's coder reads; a
// part over the edge is cut at it, one outside the picture and bytes that
// are no picture give nothing.
TEST_F(WallpaperTest, PartsOfAPictureAreCutExactly) {
    const std::uint32_t w = 40, h = 24;
    const std::vector<std::uint32_t> px = detail_pixels(w, h, 7);
    const std::string own = imaging::png24_from_argb(px.data(), w, h);
    const std::string bmp = imaging::bmp24_from_argb(px.data(), w, h);
    const std::string system_png = coded(bmp, imaging::ImageFormatPNG);  // the system's coder: not one of ours
    ASSERT_FALSE(system_png.empty());
    struct Case {
        kit::Place part;
        int left, top, width, height;  // what it is cut to (width 0: nothing)
    };
    const Case cases[] = {
        {{0, 0, 40, 24}, 0, 0, 40, 24},     // the whole picture
        {{0, 20, 40, 4}, 0, 20, 40, 4},     // a strip at the bottom, as the bottom panel's
        {{30, 5, 8, 9}, 30, 5, 8, 9},       // a box inside, as the news panel's
        {{35, 20, 10, 10}, 35, 20, 5, 4},   // over the corner: cut at the edges
        {{-3, -2, 5, 4}, 0, 0, 2, 2},       // before the picture's start
        {{40, 0, 5, 5}, 0, 0, 0, 0},        // beside it
        {{5, 5, 0, 3}, 0, 0, 0, 0},         // empty
    };
    for (const std::string* bytes : {&own, &bmp, &system_png}) {
        std::vector<kit::Place> places;
        for (const Case& c : cases) places.push_back(c.part);
        const std::vector<std::string> parts = ui::picture_parts(*bytes, places);
        ASSERT_EQ(parts.size(), places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            const Case& c = cases[i];
            const std::string where = "part " + std::to_string(i) + " of the " +
                                      (bytes == &own ? "own PNG" : bytes == &bmp ? "BMP" : "system's PNG");
            if (c.width == 0) {
                EXPECT_TRUE(parts[i].empty()) << where;
                continue;
            }
            std::vector<std::uint32_t> got;
            std::uint32_t gw = 0, gh = 0;
            ASSERT_TRUE(imaging::read_own_picture(parts[i], got, gw, gh)) << where;
            ASSERT_EQ(gw, static_cast<std::uint32_t>(c.width)) << where;
            ASSERT_EQ(gh, static_cast<std::uint32_t>(c.height)) << where;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(got[static_cast<size_t>(y) * gw + x] & 0xFFFFFFu,
                              px[static_cast<size_t>(c.top + y) * w + c.left + x] & 0xFFFFFFu)
                        << where << " at " << x << "," << y;
        }
    }
    for (const std::string& nothing : {std::string(), std::string("not a picture")}) {
        const std::vector<std::string> parts = ui::picture_parts(nothing, {{0, 0, 4, 4}, {1, 1, 2, 2}});
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_TRUE(parts[0].empty() && parts[1].empty());
    }
}

}  // namespace
