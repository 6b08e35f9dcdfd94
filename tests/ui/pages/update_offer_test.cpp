// The new-version button: offered only for a newer launcher.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "online/self_update.h"
#include <windows.h>

#include "core/util/files.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/pages/update_offer.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

// The tests play other launcher versions; the program's own comes back after each.
class UpdateOffer : public PagesTest {
protected:
    void SetUp() override { saved_version_ = program::version_text; }
    void TearDown() override { program::version_text = saved_version_; }
    std::string saved_version_;
};

TEST_F(UpdateOffer, UpdateButtonOnlyForANewerVersion) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    program::version_text = "1.0.4.2";
    struct Case {
        const char* version;
        int offered;
    } cases[] = {{"1.0.4.2", 0}, {"1.0.3.9", 0}, {"0.9", 0}, {"1.0.4.10", 1}, {"2.0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto& button = get<kit::Button>("按钮_有新版本");
        button.set_visible(false);
        online::update_manifest_url = mock::https_url("/update-mock/" + tok + "/" + c.version + "/Update/update.json");
        EXPECT_EQ(window->update_offer().check(), c.offered);
        EXPECT_EQ(button.visible(), c.offered == 1);
        if (c.offered) {
            EXPECT_EQ(online::update_info.version, c.version);
        }
    }
    screenshot("pages-update-offer");
}

// A download whose digest is not the manifest's is never started: the
// player is told and the offer stays.
TEST_F(UpdateOffer, AWrongDigestIsNotStarted) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    program::version_text = "1.0.4.2";
    online::update_manifest_url =
        mock::https_url("/update-mock/" + tok + "/3.0/Update/update.json?md5=0123456789abcdef0123456789abcdef");
    ASSERT_EQ(window->update_offer().check(), 1);
    const std::string downloaded = util::run_folder() + "\\TavroLauncher_Alpha_3.0.exe";
    {
        BoxAnswers boxes({1, 1});
        boxes.screenshot_next = "pages-update-ask";
        ASSERT_TRUE(kit::testing::click(form(), "按钮_有新版本"));
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0], "有新版本！3.0|修复了一些问题");
        EXPECT_EQ(boxes.seen[1], "下载失败了！|请稍后再进行下载哦！~");
    }
    EXPECT_TRUE(get<kit::Button>("按钮_有新版本").visible());
    EXPECT_FALSE(util::file_exists(util::run_folder() + "\\tem.vbs"));
    DeleteFileW(platform::to_wide(downloaded).c_str());
}
