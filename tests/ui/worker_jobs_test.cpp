// The window's background jobs on a system that makes no thread: each job
// says so and the window goes on, where it used to wait for a worker that
// was never made.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/util/threads.h"
#include "kit/testing/testing.h"
#include "online/online_globals.h"
#include "ui/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

HANDLE make_no_thread(util::WorkerRoutine, void*, DWORD*) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

class NoThreadJobs : public PagesTest {
protected:
    void SetUp() override { previous_ = util::set_thread_maker(make_no_thread); }
    void TearDown() override { util::set_thread_maker(previous_); }

private:
    util::ThreadMaker previous_ = nullptr;
};

}  // namespace

// The list still shows every account: the heads are read here instead.
TEST_F(NoThreadJobs, TheAccountListIsFilledAllTheSame) {
    write_accounts({record("Alex", online::ACCOUNT_OFFLINE), record("Steve", online::ACCOUNT_OFFLINE, true)});
    window->accounts_page().load_accounts();
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), 2);
    EXPECT_EQ(list.text(1, 2), "Alex");
    EXPECT_EQ(list.selected_row(), 2);
    EXPECT_FALSE(get<kit::PictureBox>("图片框_帐户管理_加载转圈").visible());
}

// No catalogue without its worker: the page offers the retry.
TEST_F(NoThreadJobs, TheCatalogueLoadShowsTheFailurePanel) {
    go_to(ui::PAGE_DOWNLOAD);
    window->download_page().load_version_catalog();
    EXPECT_TRUE(get<kit::GroupBox>("分组框_下载_指引_获取失败").visible());
    EXPECT_FALSE(get<kit::PictureBox>("图片框_资源下载_加载转圈").visible());
    go_to(ui::PAGE_HOME);
}
