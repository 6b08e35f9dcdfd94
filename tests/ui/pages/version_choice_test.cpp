// A version chosen in the panel while Tavro.ini cannot be written (another
// program holds it): the choice is kept, the panel opened again shows it,
// and the close's save writes it once the file can take it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

constexpr const char* kList = "图标列表框_版本选择_列表";

class VersionChoice : public PagesTest {
protected:
    void TearDown() override {
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
        uitest::clear_versions(*window);
    }
    kit::IconList& list() { return get<kit::IconList>(kList); }
    int row_of(const std::string& id) {
        for (int r = 1; r <= list().row_count(); ++r)
            if (list().text(r, 2) == id) return r;
        return 0;
    }
    bool panel_open() { return get<kit::GroupBox>("分组框_版本选择_板块").visible(); }
    void open_panel() {
        go_to(ui::PAGE_HOME);
        ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
        ASSERT_TRUE(wait_for("the version panel to slide in",
                             [&] { return panel_open() && !window->version_panel().version_panel_sliding(); }));
    }
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(VersionChoice, AChoiceTheFileCannotTakeNowIsKeptAndWrittenAtTheClose) {
    uitest::remove_all_versions();
    for (const char* id : {"1.20.1", "1.8.9", "fabric-1.20.1"}) uitest::add_version(id);
    const std::string ini = ui::settings_file_path();
    ASSERT_TRUE(ui::write_last_select(ini, "1.20.1"));
    window->version_panel().refresh_version_list();
    ASSERT_EQ(program::selected_version, "1.20.1");

    // Another program holds Tavro.ini open and lets nobody replace it.
    held_ = CreateFileW(platform::to_wide(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
    ASSERT_NO_FATAL_FAILURE(open_panel());
    const int row = row_of("1.8.9");
    ASSERT_GT(row, 0);
    ASSERT_TRUE(click_row(kList, row, 2));
    ASSERT_TRUE(wait_for("the panel to close on the choice", [&] { return !panel_open(); }));
    EXPECT_EQ(program::selected_version, "1.8.9");
    EXPECT_EQ(ui::read_last_select(ini), "1.20.1") << "the file was held, yet it changed";

    // Opened again, the panel shows the choice, not the file's older one.
    ASSERT_NO_FATAL_FAILURE(open_panel());
    EXPECT_EQ(list().selected_row(), row_of("1.8.9"));
    EXPECT_EQ(program::selected_version, "1.8.9") << "the choice was forgotten";
    uitest::close_version_panel(*window);

    // The other program lets go; the close's save writes the choice.
    CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(window->save_launcher_files(false).empty());
    EXPECT_EQ(ui::read_last_select(ini), "1.8.9") << "the close did not write the choice";
}
