// The download page under Xvfb against the loopback mirror: the catalogue
// by category, the failure panel and its retry, and a version downloaded
// from a row with the progress in the launch bar.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/testing/testing.h"
#include "online/version_catalog.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "ui/pages/download_page.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

class DownloadPage : public PagesTest {
protected:
    void SetUp() override {
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        point_hosts_at_mirror();
        go_to(ui::PAGE_DOWNLOAD);
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
        for (int r = 1; r <= list.row_count(); ++r) out.push_back(list.text(r, 2));
        return out;
    }
    int row_of(const std::string& id) {
        auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
        for (int r = 1; r <= list.row_count(); ++r)
            if (list.text(r, 2) == id) return r;
        return 0;
    }
    bool has(const std::vector<std::string>& v, const std::string& id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    }
};

}  // namespace

// Each category lists its own versions only; a type of no category shows
// nowhere; the focus bar follows the chosen label.
TEST_F(DownloadPage, CatalogueByCategory) {
    window->download_page().load_version_catalog();
    EXPECT_FALSE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
    EXPECT_TRUE(get<kit::GroupBox>("分组框_下载_资源列表").visible());
    EXPECT_FALSE(get<kit::PictureBox>("图片框_资源下载_加载转圈").visible());
    EXPECT_TRUE(get<kit::Label>("标签_下载_分类_正式版").selected());
    struct Case {
        const char* label;
        const char* category;
        const char* present;
        std::vector<const char*> absent;
    } cases[] = {
        {"标签_下载_分类_正式版", "正式版", "tavro-tiny", {"tavro-snap", "tavro-beta", "tavro-alpha", "tavro-odd"}},
        {"标签_下载_分类_快照版", "快照版", "tavro-snap", {"tavro-tiny", "tavro-odd"}},
        {"标签_下载_分类_测试版", "测试版", "tavro-beta", {"tavro-tiny", "tavro-odd"}},
        {"标签_下载_分类_远古版", "远古版", "tavro-alpha", {"tavro-tiny", "tavro-odd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        ASSERT_TRUE(kit::testing::press(form(), c.label));
        kit::testing::release(form(), c.label);
        quiet();
        std::vector<std::string> shown = ids();
        EXPECT_TRUE(has(shown, c.present));
        for (const char* id : c.absent) EXPECT_FALSE(has(shown, id)) << id;
        std::vector<online::VersionCatalogEntry> expected;
        online::filter_catalog_by_type(online::version_catalog, expected, c.category);
        ASSERT_EQ(shown.size(), std::min<size_t>(expected.size(), 210));
        auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
        EXPECT_EQ(list.text(1, 3), expected[0].label + "  |  " + expected[0].releaseTime);
        EXPECT_EQ(list.text(1, 4), expected[0].url);
        EXPECT_TRUE(get<kit::Label>(c.label).selected());
        EXPECT_TRUE(wait_for("the focus bar's slide under the chosen label", [&] {
            return get<kit::Label>("标签_下载_指引1_焦点").left() == get<kit::Label>(c.label).left();
        }));
    }
    ASSERT_TRUE(kit::testing::press(form(), "标签_下载_分类_正式版"));
    kit::testing::release(form(), "标签_下载_分类_正式版");
    screenshot("pages-download");
}

TEST_F(DownloadPage, FailurePanelAndRetry) {
    const std::string good = program::download_hosts.official_meta_host;
    program::download_hosts.official_meta_host = "127.0.0.1:" + std::to_string(mock::dead_port());
    delete program::game_file_catalog;
    program::game_file_catalog = new program::GameFileCatalog(program::download_hosts);
    window->download_page().load_version_catalog();
    EXPECT_TRUE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
    EXPECT_EQ(get<kit::Label>("标签_下载_指引_获取失败").text(), "QAQ！获取失败了呢！");
    EXPECT_FALSE(get<kit::Label>("标签_下载_分类_正式版").visible());
    // A category click while nothing is loaded changes nothing.
    window->download_page().show_snapshot_category();
    EXPECT_FALSE(get<kit::GroupBox>("分组框_下载_资源列表").visible());
    screenshot("pages-download-failed");
    point_hosts_at_mirror();
    ASSERT_TRUE(kit::testing::click(form(), "分组框_下载_指引_获取失败_重试按钮"));
    ASSERT_TRUE(wait_for("the version list after the retry",
                         [&] { return get<kit::GroupBox>("分组框_下载_资源列表").visible(); }));
    EXPECT_FALSE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
    EXPECT_TRUE(has(ids(), "tavro-tiny"));
}

// A row's download button asks, downloads description and jar from the
// mirror with the progress shown in the launch bar, and makes the version
// the selected one of an empty game folder; a second download asks to
// overwrite.
TEST_F(DownloadPage, DownloadAVersionFromItsRow) {
    window->download_page().load_version_catalog();
    const int row = row_of("tavro-tiny");
    ASSERT_GT(row, 0);
    bool progress_seen = false;
    std::uintptr_t watch = kit::set_thread_timer(20, [&] {
        if (progress_seen || !get<kit::GroupBox>("分组框_底层面板_下载进度").visible()) return;
        progress_seen = true;
        EXPECT_EQ(get<kit::Label>("标签_底部控制栏_下载标题").text().rfind("正在下载tavro-tiny", 0), 0u);
        screenshot_now("pages-download-progress");
    });
    {
        BoxAnswers boxes({1, 1});
        // A click beside the button only selects nothing and asks nothing.
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 2));
        EXPECT_TRUE(boxes.seen.empty());
        boxes.screenshot_next = "pages-download-ask";
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 5));
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0], "是否下载 tavro-tiny|下载需要一定的时间，是否进行下载");
        EXPECT_EQ(boxes.seen[1], "tavro-tiny 下载成功|可选中版本进行启动了哦！");
    }
    kit::kill_timer(nullptr, watch);
    EXPECT_TRUE(progress_seen);
    const std::string dir = program::game_folder + "\\versions\\tavro-tiny\\";
    EXPECT_TRUE(util::file_exists(dir + "tavro-tiny.json"));
    EXPECT_TRUE(util::file_exists(dir + "tavro-tiny.jar"));
    EXPECT_EQ(program::selected_version, "tavro-tiny");
    EXPECT_TRUE(wait_for("the download progress to hide",
                         [&] { return !get<kit::GroupBox>("分组框_底层面板_下载进度").visible(); }));
    EXPECT_TRUE(wait_for("the launch button's subtitle to read tavro-tiny",
                         [&] { return get<kit::Label>("标签_启动游戏_副标题").text() == "tavro-tiny"; }));
    {
        BoxAnswers boxes({2});
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 5));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0], "是否下载 tavro-tiny|您已经拥有当前版本的游戏核心，是否覆盖");
    }
    // The selected version cannot be downloaded while its game runs.
    {
        program::game_running = true;
        struct NoGame {
            ~NoGame() { program::game_running = false; }
        } no_game;
        BoxAnswers boxes;
        ASSERT_TRUE(click_row("图标列表框_资源下载_列表框", row, 2));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0], "无法进行下载|无法下载正在游戏的版本！");
    }
    // The window as the test found it: no version installed, none chosen.
    uitest::remove_all_versions();
    window->version_panel().refresh_version_list();
    EXPECT_EQ(program::selected_version, "");
}
