// The download page's list as a category fills it: it shows its first row
// at the top of its box at once, wherever the previous category's list was
// scrolled to, never gliding in from that place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "online/version_catalog.h"
#include "ui/pages/download_page.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;

namespace {

std::vector<online::VersionCatalogEntry> entries(const char* label, const char* prefix, int count) {
    std::vector<online::VersionCatalogEntry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({std::string(prefix) + std::to_string(i), "2023-06-01", label, "https://127.0.0.1/v.json"});
    return out;
}

class DownloadListTop : public PagesTest {};

}  // namespace

TEST_F(DownloadListTop, ACategoryOpensAtItsFirstRowWhereverTheLastOneWasScrolled) {
    go_to(ui::PAGE_DOWNLOAD);
    ui::DownloadPage& page = window->download_page();
    auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
    auto& box = get<kit::GroupBox>("分组框_下载_资源列表");
    kit::ValueTween* glide = kit::value_tween(101);
    ASSERT_NE(glide, nullptr);
    struct Case {
        const char* what;
        int rows;
        const char* label;
        const char* icon;  // the lower half of the category's icon
    } cases[] = {{"a long category", 220, "正式版", "#1F5C28"},
                 {"a short one", 3, "快照版", "#785018"},
                 {"a long one again", 220, "正式版", "#1F5C28"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list before: scrolled to its end.
        page.show_catalog_entries(entries("正式版", "old-", 220));
        page.scroll_download_list(-1000000);
        ASSERT_TRUE(wait_for("the old list to reach its end", [&] { return glide->interval() == 0; }));
        ASSERT_LT(list.top(), -5000);

        page.show_catalog_entries(entries(c.label, "new-", c.rows));
        int farthest = 0;
        ASSERT_TRUE(wait_for("the new list to come to rest", [&] {
            farthest = std::max(farthest, std::abs(list.top()));
            return glide->interval() == 0;
        }));
        EXPECT_EQ(farthest, 0) << "the new list showed scrolled by " << farthest << " px";
        EXPECT_EQ(list.top(), 0);
        form().paint_now();
        uitest::Shot shot;
        ASSERT_TRUE(uitest::capture(form().handle(), shot));
        uitest::save_shot(shot, std::string("pages-download-category-top-") + std::to_string(&c - cases));
        // The first row's icon (its lower half, the category's darker
        // shade) where the first row lies at the box's top.
        const kit::Rect r = box.screen_rect();
        EXPECT_EQ(uitest::hex(shot.at(r.left + 20 + 12, r.top + 14 + 16)), c.icon)
            << "the first row's icon is not at the box's top";
    }
}
