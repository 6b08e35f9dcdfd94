// The wallpaper: the player's pictures are never changed, a picture of
// another size is fitted once into the cache, the decoded picture is kept
// there for the next start, and the copies the home page does not show are
// made when first asked for, the same whenever that is.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/files.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/picture.h"
#include "imaging/wallpaper_tint.h"
#include "program/state.h"
#include "ui/wallpaper.h"

namespace {

// A picture with detail in it, as a BMP (the decoder reads any name).
std::string picture_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u + seed * 40503u) >> 8);
    return imaging::bmp24_from_argb(px.data(), w, h);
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
    void TearDown() override { program::data_folder = saved_; }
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
    auto start = [&](bool release_first) {
        EXPECT_TRUE(ui::load_random_wallpaper(48, 30));
        ui::apply_home_wallpaper_blur(12);
        ui::apply_page_wallpaper_level(20);
        if (release_first) ui::release_wallpaper_pixels();
        ui::finish_wallpaper_copies();
        return Copies{imaging::wallpaper_image, ui::home_wallpaper, ui::add_account_wallpaper,
                      imaging::panel_wallpaper, imaging::page_wallpaper, ui::wallpaper_average_colour};
    };
    Copies first = start(false);
    EXPECT_EQ(first.image, original);
    ASSERT_EQ(cached().size(), 1u) << "the decoded picture is kept for the next start";
    for (const std::string* copy : {&first.home, &first.add_account, &first.panel, &first.page}) {
        int w = 0, h = 0;
        ASSERT_TRUE(size_of(*copy, w, h));
        EXPECT_EQ(w, 48);
        EXPECT_EQ(h, 30);
    }
    EXPECT_NE(first.home, first.add_account);
    EXPECT_NE(first.panel, first.page);
    for (bool release : {false, true}) {
        Copies again = start(release);
        EXPECT_EQ(again.image, first.image) << release;
        EXPECT_EQ(again.home, first.home) << release;
        EXPECT_EQ(again.add_account, first.add_account) << release;
        EXPECT_EQ(again.panel, first.panel) << release;
        EXPECT_EQ(again.page, first.page) << release;
        EXPECT_EQ(again.average, first.average) << release;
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
    const std::string home = ui::home_wallpaper, panel = imaging::panel_wallpaper;
    ui::keep_wallpaper_copies();
    ASSERT_EQ(ending_with(cached(), ".home-12.bmp").size(), 1u);
    ASSERT_EQ(ending_with(cached(), ".panel-20.bmp").size(), 1u);
    ASSERT_EQ(ending_with(cached(), ".average").size(), 1u);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".home-12.bmp")[0]), home);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".panel-20.bmp")[0]), panel);

    // The next start shows what the cache holds: a different picture
    // planted there shows, and the kept mean colour is taken.
    const std::string planted = picture_bytes(48, 30, 9);
    ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".home-12.bmp")[0], planted));
    ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".average")[0], "00123456"));
    ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
    EXPECT_EQ(ui::wallpaper_average_colour, 0x00123456u);
    ui::apply_home_wallpaper_blur(12);
    ui::apply_page_wallpaper_level(20);
    EXPECT_EQ(ui::home_wallpaper, planted);
    EXPECT_EQ(imaging::panel_wallpaper, panel);
    // The copies made late still come from the picture itself.
    ui::finish_wallpaper_copies();
    ui::release_wallpaper_pixels();

    // A damaged entry or mean colour is made again, as before.
    for (const std::string& bad : {std::string("BM junk"), picture_bytes(47, 30, 7)}) {
        ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".home-12.bmp")[0], bad));
        ASSERT_TRUE(testenv::write_file(cache_ + "\\" + ending_with(cached(), ".average")[0], "zz"));
        ASSERT_TRUE(ui::load_random_wallpaper(48, 30));
        EXPECT_EQ(ui::wallpaper_average_colour, average);
        ui::apply_home_wallpaper_blur(12);
        EXPECT_EQ(ui::home_wallpaper, home);
    }

    // A new level: kept in place of the old one, which goes.
    ui::apply_home_wallpaper_blur(30);
    ui::keep_wallpaper_copies();
    EXPECT_TRUE(ending_with(cached(), ".home-12.bmp").empty());
    ASSERT_EQ(ending_with(cached(), ".home-30.bmp").size(), 1u);
    EXPECT_EQ(testenv::read_file(cache_ + "\\" + ending_with(cached(), ".average")[0]).size(), 8u);
    EXPECT_EQ(testenv::read_file(path), original) << "the player's picture was changed";
}

}  // namespace
