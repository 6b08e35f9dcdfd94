// A second catalogue row clicked while the first row's download still looks
// up its jar address is refused, as a second catalogue fetch is: no question
// for it, and no failure box for a download that was never tried.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "core/util/file_tree.h"
#include "core/util/http.h"
#include "kit/kit.h"
#include "program/state.h"
#include "ui/message_box.h"
#include "ui/pages/download_page.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

constexpr const char* kList = "图标列表框_资源下载_列表框";

class CatalogueRow : public PagesTest {
protected:
    void SetUp() override {
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        point_hosts_at_mirror();
        go_to(ui::PAGE_DOWNLOAD);
    }
    void TearDown() override {
        fault("none");
        util::delete_folder_tree(program::game_folder + "\\versions");
    }
    // A fault of the mirror on tavro-tiny's description.
    void fault(const std::string& kind) {
        util::WinHttpOptions o;
        int status = 0;
        o.status_out = &status;
        util::web_request_winhttp(mock::http_url("/mirror/" + tok + "/_fault?path=" +
                                                 mock::encode("v1/packages/tavro-tiny/tavro-tiny.json") +
                                                 "&kind=" + kind + "&seconds=3"),
                                  o);
        ASSERT_EQ(status, 200);
    }
    int row_of(const std::string& id) {
        auto& list = get<kit::IconList>(kList);
        for (int r = 1; r <= list.row_count(); ++r)
            if (list.text(r, 2) == id) return r;
        return 0;
    }
};

}  // namespace

TEST_F(CatalogueRow, ASecondRowIsRefusedWhileTheFirstLooksUpItsJar) {
    window->download_page().load_version_catalog();
    const int first = row_of("tavro-tiny");
    const int second = row_of("tavro-mid");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The first row's description (where its jar address is) comes late.
    ASSERT_NO_FATAL_FAILURE(fault("stall"));
    BoxAnswers boxes;
    bool clicked = false;
    std::uintptr_t timer = kit::set_thread_timer(50, [&] {
        // The first question answered: its lookup now waits for the mirror.
        if (clicked || boxes.seen.size() != 1 || ui::message_box_form()) return;
        clicked = true;
        click_row(kList, second, 5);
    });
    ASSERT_TRUE(click_row(kList, first, 5));
    kit::kill_timer(nullptr, timer);
    EXPECT_TRUE(clicked);
    const std::vector<std::string> expected = {"是否下载 tavro-tiny|下载需要一定的时间，是否进行下载",
                                               "tavro-tiny 下载成功|可选中版本进行启动了哦！"};
    EXPECT_EQ(boxes.seen, expected);
}
