// The new-version button: offered only for a newer launcher, and only
// from the address a packager puts into Tavro.ini.
#include <gtest/gtest.h>

#include <windows.h>

#include "common/http_mock.h"
#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "online/self_update.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/pages/update_offer.h"
#include "ui/settings.h"
#include "ui/startup.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

// The tests play other launcher versions and write their own settings
// file; the program's version, the address and the settings come back after each.
class UpdateOffer : public PagesTest {
protected:
    void SetUp() override { saved_version_ = program::version_text; }
    void TearDown() override {
        program::version_text = saved_version_;
        online::update_manifest_url.clear();
        DeleteFileW(platform::to_wide(ui::settings_file_path()).c_str());
        window->settings_page().load_settings();
        get<kit::Button>("按钮_有新版本").set_visible(false);
    }
    // Tavro.ini holding the two update keys, read as the program reads it
    // at start: the settings page's controls, then the start settings.
    void start_with(const std::string& address, bool notice) {
        std::string text = "[Program]\r\nUpdate_notice=" + std::string(notice ? "true" : "false") + "\r\n";
        if (!address.empty()) text += "Update_url=" + address + "\r\n";
        ASSERT_TRUE(testenv::write_file(ui::settings_file_path(), text));
        window->settings_page().load_settings();
        ui::read_start_settings();
    }
    std::string saved_version_;
};

// The packager's address in Tavro.ini is the one the first load fetches;
// the offer it finds goes on to the download and its digest check.
TEST_F(UpdateOffer, TheAddressInTheSettingsFileLeadsToTheOffer) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    program::version_text = "1.0.4.2";
    const std::string t = mock::token();  // this test's requests only
    const std::string address =
        mock::https_url("/update-mock/" + t + "/3.0/Update/update.json?md5=0123456789abcdef0123456789abcdef");
    start_with(address, true);
    EXPECT_EQ(online::update_manifest_url, address);
    EXPECT_TRUE(get<kit::CheckBox>("选择框_设置_接收更新").checked());
    auto& button = get<kit::Button>("按钮_有新版本");
    ASSERT_FALSE(button.visible());
    ASSERT_EQ(window->update_offer().check_at_start(), 1);
    EXPECT_TRUE(button.visible());
    std::vector<mock::RecordedRequest> requests = mock::record(t);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method(), "GET");
    EXPECT_NE(requests[0].request_line.find("/3.0/Update/update.json"), std::string::npos) << requests[0].request_line;
    const std::string downloaded = util::run_folder() + "\\TavroLauncher_Alpha_3.0.exe";
    {
        BoxAnswers boxes({1, 1});
        boxes.screenshot_next = "pages-update-ask";
        ASSERT_TRUE(kit::testing::click(form(), "按钮_有新版本"));
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0], "有新版本！3.0|修复了一些问题");
        EXPECT_EQ(boxes.seen[1], "下载失败了！|请稍后再进行下载哦！~");
    }
    // A download whose digest is not the manifest's is never started: the
    // player is told and the offer stays.
    EXPECT_FALSE(util::file_exists(util::run_folder() + "\\tem.vbs"));
    requests = mock::record(t);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].request_line.find("/new.exe"), std::string::npos) << requests[1].request_line;
    EXPECT_TRUE(button.visible());
    DeleteFileW(platform::to_wide(downloaded).c_str());
    // The settings page's save keeps the packager's key.
    ASSERT_TRUE(window->settings_page().save_settings());
    EXPECT_EQ(ui::read_update_url(util::load_ini_file(ui::settings_file_path())), address);
}

// Without an address, or with 接收更新 unchecked, the first load fetches
// nothing and shows no button. The address a previous start read is
// forgotten when the file no longer holds one.
TEST_F(UpdateOffer, NoAddressOrNoNoticeFetchesNothing) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    program::version_text = "1.0.4.2";
    const std::string t = mock::token();  // this test's requests only
    const std::string address = mock::https_url("/update-mock/" + t + "/3.0/Update/update.json");
    struct Case {
        const char* what;
        bool address;
        bool notice;
    } cases[] = {{"no address", false, true}, {"notices off", true, false}, {"neither", false, false}};
    auto& button = get<kit::Button>("按钮_有新版本");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        online::update_manifest_url = address;  // as an earlier start left it
        start_with(c.address ? address : "", c.notice);
        EXPECT_EQ(online::update_manifest_url, c.address ? address : "");
        EXPECT_EQ(window->update_offer().check_at_start(), 0);
        EXPECT_FALSE(button.visible());
        EXPECT_TRUE(mock::record(t).empty());
    }
}

TEST_F(UpdateOffer, UpdateButtonOnlyForANewerVersion) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    program::version_text = "1.0.4.2";
    const std::string t = mock::token();  // this test's requests only
    struct Case {
        const char* version;
        int offered;
    } cases[] = {{"1.0.4.2", 0}, {"1.0.3.9", 0}, {"0.9", 0}, {"1.0.4.10", 1}, {"2.0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto& button = get<kit::Button>("按钮_有新版本");
        button.set_visible(false);
        online::update_manifest_url = mock::https_url("/update-mock/" + t + "/" + c.version + "/Update/update.json");
        EXPECT_EQ(window->update_offer().check(), c.offered);
        EXPECT_EQ(button.visible(), c.offered == 1);
        if (c.offered) {
            EXPECT_EQ(online::update_info.version, c.version);
        }
    }
    screenshot("pages-update-offer");
}

// The running program named outside code page 936 (tavroŁ.exe): the update
// names it through its short name; on a volume that keeps none, its
// old-program script would name "tavro?.exe", a pattern the script host
// deletes every match of. The player is told, and nothing is fetched.
TEST_F(UpdateOffer, AProgramNamedOutsideTheCodePageWithoutAShortNameIsNotUpdated) {
    const std::wstring self = platform::to_wide(testenv::temp_folder("self")) + L"\\tavro\u0141.exe";
    ASSERT_TRUE(testenv::write_wide_file(self, "MZ"));
    online::update_info = online::UpdateInfo{};
    online::update_info.version = "3.0";
    online::update_info.introduce = "修复了一些问题";
    auto& offer = window->update_offer();
    offer.program_path = self;
    std::vector<std::string> seen;
    {
        testenv::NoShortNames none;
        BoxAnswers boxes({2});  // the offer's question, were it asked, declined
        boxes.screenshot_next = "pages-update-unheld-program";
        offer.offer();
        seen = boxes.seen;
    }
    offer.program_path.clear();
    online::update_info = online::UpdateInfo{};
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(0, seen[0].find('|')), ui::kUnheldProgramTitle);
    EXPECT_NE(seen[0].find(platform::shown_in_code_page(self)), std::string::npos) << seen[0];
}
