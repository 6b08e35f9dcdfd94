// The new-version button: offered only for a newer launcher.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "online/self_update.h"
#include "program/state.h"
#include "ui/pages/update_offer.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

TEST_F(PagesTest, UpdateButtonOnlyForANewerVersion) {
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
        EXPECT_EQ(ui::check_update_offer(), c.offered);
        EXPECT_EQ(button.visible(), c.offered == 1);
        if (c.offered) EXPECT_EQ(online::update_info.version, c.version);
    }
    screenshot("pages-update-offer");
}
