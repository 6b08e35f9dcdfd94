// A catalogue row whose id cannot be a folder name under versions is never
// downloaded, and the player is told why instead of nothing happening.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "core/util/files.h"
#include "online/version_catalog.h"
#include "program/state.h"
#include "ui/pages/download_page.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

class DownloadUnsafeId : public PagesTest {
protected:
    void SetUp() override {
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        point_hosts_at_mirror();
        go_to(ui::PAGE_DOWNLOAD);
    }
};

TEST_F(DownloadUnsafeId, ARowWhoseIdCannotBeAFolderSaysWhy) {
    const char* const ids[] = {"x.", "COM1", "nul.json", "a\\b", "..", "trailing ", "q\"q", "com1", "aux.json"};
    for (const char* id : ids) {
        // Each id on a catalogue of its own: its row lies in view, where
        // the player clicks it.
        const std::vector<online::VersionCatalogEntry> rows = {
            {id, "2024-01-01", "正式版", mock::http_url("/never/" + tok)}};
        ASSERT_EQ(window->download_page().show_catalog_entries(rows), 1) << id;
        BoxAnswers boxes;
        if (id == ids[0]) boxes.screenshot_next = "pages-download-unsafe-id";
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", 1, 5)) << id;
        ASSERT_EQ(boxes.seen.size(), 1u) << id;
        EXPECT_EQ(boxes.seen[0], "无法进行下载|版本名 " + std::string(id) + " 不能用作文件夹名，无法下载该版本") << id;
    }
    // A catalogue longer than the page: the last rows, scrolled into view,
    // say why as well.
    std::vector<online::VersionCatalogEntry> rows;
    for (const char* id : ids) rows.push_back({id, "2024-01-01", "正式版", mock::http_url("/never/" + tok)});
    ASSERT_EQ(window->download_page().show_catalog_entries(rows), 1);
    auto* list = form().get<kit::IconList>("图标列表框_资源下载_列表框");
    ASSERT_NE(list, nullptr);
    window->download_page().scroll_download_list(-100000);
    const int lowest = list->parent()->height() - list->height();
    ASSERT_LT(lowest, 0) << "the catalogue fits the page: nothing to scroll";
    ASSERT_TRUE(wait_for("the list to reach its end", [&] { return list->top() == lowest; }));
    for (int row = static_cast<int>(rows.size()) - 2; row <= static_cast<int>(rows.size()); ++row) {
        const std::string& id = rows[static_cast<size_t>(row) - 1].id;
        BoxAnswers boxes;
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 5)) << id;
        ASSERT_EQ(boxes.seen.size(), 1u) << id;
        EXPECT_EQ(boxes.seen[0], "无法进行下载|版本名 " + id + " 不能用作文件夹名，无法下载该版本") << id;
    }
    // Windows would have made these of "x." and "trailing ".
    EXPECT_FALSE(util::file_exists(program::game_folder + "\\versions\\x"));
    EXPECT_FALSE(util::file_exists(program::game_folder + "\\versions\\trailing"));
}

}  // namespace
