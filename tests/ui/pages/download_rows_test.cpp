// The download page's row limit, against the mock's crowded catalogue
// (tests/mock/routes/crowded.py: 600 releases with three snapshots among
// them), which the metadata host points at for this suite only.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "common/http_mock.h"
#include "online/version_catalog.h"
#include "program/game_file_catalog.h"
#include "ui/pages/download_page.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

class DownloadRows : public PagesTest {
protected:
    void SetUp() override {
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        program::download_hosts.official_meta_host = mock::https_url("/crowded/" + tok).substr(8);
        delete program::game_file_catalog;
        program::game_file_catalog = new program::GameFileCatalog(program::download_hosts);
        go_to(ui::PAGE_DOWNLOAD);
    }
    void TearDown() override { point_hosts_at_mirror(); }
};

// The n-th release of the crowded manifest, counted from 1.
std::string release(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "crowd-%03d", 601 - n);
    return id;
}

}  // namespace

// Each fill of a crowded category shows between 210 and 230 rows, drawn
// afresh each time, and they are the category's first ones in manifest
// order; the list is as tall as the rows shown and scrolls.
TEST_F(DownloadRows, ACrowdedCategoryShowsItsFirst210To230) {
    window->download_page().load_version_catalog();
    ASSERT_EQ(online::version_catalog.size(), 603u) << "the crowded manifest was not loaded";
    auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
    auto pick = [&](const char* label) {
        ASSERT_TRUE(kit::testing::press(form(), label));
        ASSERT_TRUE(kit::testing::release(form(), label));
    };
    std::set<int> shown_counts;
    for (int fill = 0; fill < 24; ++fill) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        // The first fill is the load's own; then the player goes to the
        // snapshots (the three among the releases, in their order) and back.
        if (fill > 0) {
            pick("标签_下载_分类_快照版");
            ASSERT_EQ(list.row_count(), 3);
            EXPECT_EQ(list.text(1, 2), "crowd-snap-3");
            EXPECT_EQ(list.text(3, 2), "crowd-snap-1");
            pick("标签_下载_分类_正式版");
        }
        const int shown = list.row_count();
        ASSERT_GE(shown, 210);
        ASSERT_LE(shown, 230);
        shown_counts.insert(shown);
        for (int r = 1; r <= shown; ++r) {
            ASSERT_EQ(list.text(r, 2), release(r)) << "row " << r;
            ASSERT_EQ(list.text(r, 3).rfind("正式版  |  2023-", 0), 0u) << "row " << r;
        }
        EXPECT_EQ(list.height(), shown * (list.row_height() + list.row_spacing()));
        EXPECT_TRUE(get<kit::ScrollBar>("图标列表框_资源下载_列表框_滚动条").visible());
    }
    // 24 draws of one fixed figure would mean no draw at all (by chance:
    // 21 to the power of -23).
    EXPECT_GT(shown_counts.size(), 1u);
}
