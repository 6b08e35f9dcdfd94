// The accounts page under Xvfb: rows from account.json with heads and
// badges, selection by row, deletion with its question, and the refusals
// while the selected account is being validated for a launch.
#include <gtest/gtest.h>

#include "common/hostile_pictures.h"
#include "common/peak_memory.h"
#include "core/util/files.h"
#include "imaging/skin_image_tools.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_flow.h"
#include "online/online_globals.h"
#include "program/state.h"
#include "ui/message_box.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/page_pictures.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;

namespace {

class AccountsPage : public PagesTest {
protected:
    std::vector<std::string> names() {
        std::vector<std::string> out;
        auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
        for (int r = 1; r <= list.row_count(); ++r) out.push_back(list.text(r, 2));
        return out;
    }
    std::vector<std::string> record_names() {
        std::vector<std::string> out;
        for (const auto& r : *online::accounts) out.push_back(r.ID);
        return out;
    }
    std::string selected_record() {
        for (const auto& r : *online::accounts)
            if (r.select) return r.ID;
        return "";
    }
    std::string selected_row_name() {
        auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
        return list.selected_row() ? list.text(list.selected_row(), 2) : "";
    }
    void load(const std::vector<online::AccountRecord>& records) {
        write_accounts(records);
        window->accounts_page().load_accounts();
    }
};

}  // namespace

TEST_F(AccountsPage, RowsShowHeadNameBadgeAndSecondLineAndTheMarkedSelection) {
    // A cached head for one player: a 38 x 38 picture of one colour.
    ASSERT_TRUE(online::store_head_image("Alex", ui::default_head_picture()));
    load({record("Alex", online::ACCOUNT_OFFICIAL), record("Offline", online::ACCOUNT_OFFLINE),
          record("Pass", online::ACCOUNT_PASSPORT, true), record("Ext", online::ACCOUNT_EXTERNAL, true)});
    go_to(ui::PAGE_ACCOUNTS);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), 4);
    struct Row {
        const char* name;
        int badge;
        const char* line;
    } rows[] = {{"Alex", 1, "Alex@example.com"},
                {"Offline", 2, ""},
                {"Pass", 3, "0123456789abcdef"},
                {"Ext", 4, "https://skins.example/api/yggdrasil"}};
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(list.text(r, 2), rows[r - 1].name);
        EXPECT_EQ(list.value(r, 3), rows[r - 1].badge);
        EXPECT_EQ(list.text(r, 4), rows[r - 1].line);
        EXPECT_EQ(list.text(r, 5), "删除");
    }
    // Alex's cached head is a picture of its own; the others show the default head.
    EXPECT_GE(list.value(1, 1), 6);
    EXPECT_EQ(list.value(2, 1), 0);
    // Only the first account marked in the file is selected: row 3.
    EXPECT_EQ(list.selected_row(), 3);
    EXPECT_EQ(selected_record(), "Pass");
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "Pass");
    EXPECT_TRUE(get<kit::PictureBox>("图片框_帐户选项_验证模式").has_picture());
    EXPECT_FALSE(get<kit::GroupBox>("分组框_帐户管理_无账户").visible());
    // Four rows are shorter than the box: no scroll bar, centred 14 px above the middle.
    EXPECT_FALSE(get<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条").visible());
    auto& group = get<kit::GroupBox>("分组框_帐户管理_帐户列表");
    EXPECT_TRUE(wait_for("the list's glide to 14 px above the middle",
                         [&] { return list.top() == (group.height() - list.height()) / 2 - 14; }));
    EXPECT_EQ(list.top(), (group.height() - list.height()) / 2 - 14);
    screenshot("pages-accounts");

    // A click on a row selects it; the chip follows.
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 1, 2));
    EXPECT_EQ(selected_record(), "Alex");
    EXPECT_EQ(list.selected_row(), 1);
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "Alex");
}

// Deleting asks first; the selection stays with its row's account, or goes
// to row 1 when the selected row itself went; rows and records stay in step.
TEST_F(AccountsPage, DeleteAsksAndKeepsRowsAndRecordsInStep) {
    struct Case {
        const char* what;
        int selected;  // 1-based
        int row;
        int answer;
        std::vector<std::string> names;
        const char* selected_after;
    } cases[] = {
        {"cancelled", 2, 2, 2, {"A", "B", "C"}, "B"},
        {"the selected row", 2, 2, 1, {"A", "C"}, "A"},
        {"a row above the selected", 3, 1, 1, {"B", "C"}, "C"},
        {"a row below the selected", 1, 3, 1, {"A", "B"}, "A"},
    };
    go_to(ui::PAGE_ACCOUNTS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({record("A", 2, c.selected == 1), record("B", 2, c.selected == 2), record("C", 2, c.selected == 3)});
        BoxAnswers boxes({c.answer});
        if (c.answer == 1 && std::string(c.what) == "the selected row") boxes.screenshot_next = "pages-accounts-delete";
        ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", c.row, 5));
        ASSERT_EQ(boxes.seen.size(), 1u);
        const std::string name = std::string(1, static_cast<char>('A' + c.row - 1));
        EXPECT_EQ(boxes.seen[0], "是否删除帐户 " + name + "？|您将永远失去这一帐户信息，直到您再次创建。");
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(record_names(), c.names);
        EXPECT_EQ(selected_record(), c.selected_after);
        EXPECT_EQ(selected_row_name(), c.selected_after);
        EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), c.selected_after);
    }
}

TEST_F(AccountsPage, DeletingTheLastAccountShowsTheEmptyHint) {
    go_to(ui::PAGE_ACCOUNTS);
    load({record("Only", 2, true)});
    BoxAnswers boxes({1});
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 1, 5));
    EXPECT_TRUE(online::accounts->empty());
    EXPECT_EQ(get<kit::IconList>("图标列表框_帐户管理_列表框").row_count(), 0);
    EXPECT_TRUE(get<kit::GroupBox>("分组框_帐户管理_无账户").visible());
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "请先选择帐户");
    screenshot("pages-accounts-empty");
}

// While the selected account is validated for a launch, neither another
// row nor the add page can be chosen and the selected row cannot go;
// another row can still be deleted.
TEST_F(AccountsPage, ValidationHoldsTheSelection) {
    go_to(ui::PAGE_ACCOUNTS);
    load({record("A", 2, true), record("B", 2), record("C", 2)});
    program::validating_account = true;
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 2, 2));
    EXPECT_EQ(selected_record(), "A");
    {
        BoxAnswers boxes({1});
        ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 1, 5));
        quiet();
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(record_names(), (std::vector<std::string>{"A", "B", "C"}));
        ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 3, 5));
        EXPECT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(record_names(), (std::vector<std::string>{"A", "B"}));
    }
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    quiet();
    EXPECT_EQ(get<kit::TabControl>("选择夹_组件容器").page(), ui::PAGE_ACCOUNTS);
    program::validating_account = false;
    EXPECT_EQ(selected_record(), "A");
}

// More rows than the list holds: the first 257 are shown, every record is kept.
TEST_F(AccountsPage, AtMost257RowsAndTheWheelStopsAtTheEnds) {
    std::vector<online::AccountRecord> many;
    for (int i = 0; i < 300; ++i) many.push_back(record("P" + std::to_string(i), 2, i == 299));
    go_to(ui::PAGE_ACCOUNTS);
    load(many);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    EXPECT_EQ(list.row_count(), ui::kMaxAccountRows);
    EXPECT_EQ(online::accounts->size(), 300u);
    // The marked record is not shown: it stays selected, and no row is.
    EXPECT_EQ(list.selected_row(), 0);
    EXPECT_EQ(selected_record(), "P299");
    EXPECT_TRUE(get<kit::ScrollBar>("图标列表框_帐户管理_列表框_滚动条").visible());
    auto& group = get<kit::GroupBox>("分组框_帐户管理_帐户列表");
    const int lowest = group.height() - list.height();
    window->accounts_page().scroll_account_list(1000000 * -1);
    EXPECT_EQ(window->accounts_page().account_list_offset(), lowest);
    window->accounts_page().scroll_account_list(500);
    EXPECT_EQ(window->accounts_page().account_list_offset(), 0);
    // The mouse wheel over the page scrolls this list by 100 a notch.
    ASSERT_TRUE(kit::testing::wheel(form(), "分组框_帐户管理_帐户列表", -120));
    EXPECT_EQ(window->accounts_page().account_list_offset(), -100);
    ASSERT_TRUE(kit::testing::wheel(form(), "分组框_帐户管理_帐户列表", 120));
    EXPECT_EQ(window->accounts_page().account_list_offset(), 0);
}

// The account selected lies past the rows the list shows: it stays the
// selected one, on the chip and in the file, with no row lit; choosing a
// row moves the selection there, and deleting another row keeps it.
TEST_F(AccountsPage, AnAccountSelectedPastTheLastRowStaysSelected) {
    std::vector<online::AccountRecord> many;
    for (int i = 0; i < 300; ++i) many.push_back(record("P" + std::to_string(i), 2, i == 279));
    go_to(ui::PAGE_ACCOUNTS);
    load(many);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), ui::kMaxAccountRows);
    EXPECT_EQ(list.selected_row(), 0) << "a row shows another account as selected";
    EXPECT_EQ(selected_record(), "P279");
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "P279");
    // The close writes the selection where it was.
    ASSERT_TRUE(online::write_account_file(ui::account_file_path(), *online::accounts));
    std::vector<online::AccountRecord> stored;
    ASSERT_EQ(online::read_account_file(ui::account_file_path(), stored), 300);
    EXPECT_FALSE(stored[0].select);
    EXPECT_TRUE(stored[279].select);
    {
        // Another row goes: the selection stays where it was.
        BoxAnswers boxes({1});
        ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 1, 5));
        ASSERT_EQ(boxes.seen.size(), 1u);
    }
    EXPECT_EQ(list.selected_row(), 0);
    EXPECT_EQ(selected_record(), "P279");
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "P279");
    // A row chosen takes the selection.
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 2, 2));
    EXPECT_EQ(selected_record(), "P2");
    EXPECT_EQ(selected_row_name(), "P2");
}

// The list opens with the selected account in view and never past its
// ends, read from the captured window: the first account's head (a colour
// of its own) at its place at the top of the list's box, or the last
// listed one's at the bottom, whether the selection lies past the rows the
// list holds, on its last row, on its first, or nowhere; a short list
// stands 14 px above the middle.
TEST_F(AccountsPage, TheListOpensAtItsTopOrOnTheSelectedRowNeverPastAnEnd) {
    constexpr std::uint32_t kFirstHead = 0xFFE0109Cu, kLastHead = 0xFF10C8D8u;
    auto head_of = [&](const std::string& name, std::uint32_t argb) {
        const std::vector<std::uint32_t> px(38 * 38, argb);
        const std::string file = run_folder + "\\head-" + name + ".png";
        ASSERT_TRUE(kit::testing::save_png(px, 38, 38, file));
        ASSERT_TRUE(online::store_head_image(name, util::read_file(file)));
    };
    head_of("P0", kFirstHead);
    head_of("P256", kLastHead);
    enum Where { TOP, BOTTOM, SHORT };
    struct Case {
        const char* what;
        int accounts;
        int selected;  // 0-based; -1 none
        Where where;
        const char* chip;
    } cases[] = {
        {"the 300th of 300 selected, past the rows listed", 300, 299, TOP, "P299"},
        {"the last row listed selected", 300, 256, BOTTOM, "P256"},
        {"the first selected", 300, 0, TOP, "P0"},
        {"none selected", 300, -1, TOP, "P0"},
        {"a short list, its last row selected", 4, 3, SHORT, "P3"},
        {"the 300th selected again, after a short list", 300, 299, TOP, "P299"},
    };
    go_to(ui::PAGE_ACCOUNTS);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    auto& group = get<kit::GroupBox>("分组框_帐户管理_帐户列表");
    kit::ValueTween* glide = kit::value_tween(102);
    ASSERT_NE(glide, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<online::AccountRecord> many;
        for (int i = 0; i < c.accounts; ++i) many.push_back(record("P" + std::to_string(i), 2, i == c.selected));
        load(many);
        ASSERT_TRUE(wait_for("the list to come to rest", [&] { return glide->interval() == 0; }));
        EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), c.chip);
        const int pitch = list.row_height() + list.row_spacing();
        const int rows = list.row_count();
        ASSERT_EQ(rows, std::min(c.accounts, ui::kMaxAccountRows));
        int first_row_top = 0;  // in the box
        if (c.where == TOP) first_row_top = 0;
        if (c.where == BOTTOM) first_row_top = group.height() - list.height();
        if (c.where == SHORT) first_row_top = (group.height() - list.height()) / 2 - 14;
        EXPECT_EQ(list.top(), first_row_top);

        form().paint_now();
        uitest::Shot shot;
        ASSERT_TRUE(uitest::capture(form().handle(), shot));
        uitest::save_shot(shot, std::string("pages-accounts-opens-") + std::to_string(&c - cases));
        const kit::Rect box = group.screen_rect();
        const int head_x = box.left + 22 + 19;
        // The head of row r, where the list puts it: its middle pixel.
        auto head_at = [&](int row) { return shot.at(head_x, box.top + first_row_top + (row - 1) * pitch + 11 + 19); };
        const std::uint32_t first = kFirstHead & 0xFFFFFFu, last = kLastHead & 0xFFFFFFu;
        if (c.where == BOTTOM) {
            EXPECT_EQ(uitest::hex(head_at(257)), uitest::hex(last)) << "the last row is not at the box's bottom";
        } else {
            EXPECT_EQ(uitest::hex(head_at(1)), uitest::hex(first)) << "the first row is not where the list opens";
        }
    }

    // The selected account, on the last row shown, deleted: the list keeps
    // to its end, nothing below its new last row, and row 1 takes the
    // selection.
    std::vector<online::AccountRecord> many;
    for (int i = 0; i < 300; ++i) many.push_back(record("P" + std::to_string(i), 2, i == 256));
    load(many);
    ASSERT_TRUE(wait_for("the list to come to rest", [&] { return glide->interval() == 0; }));
    {
        BoxAnswers boxes({1});
        ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 257, 5));
        ASSERT_EQ(boxes.seen.size(), 1u);
    }
    ASSERT_TRUE(wait_for("the list to come to rest", [&] { return glide->interval() == 0; }));
    EXPECT_EQ(list.row_count(), 256);
    EXPECT_EQ(list.top(), group.height() - list.height());
    EXPECT_EQ(selected_record(), "P0");
    // No account: the hint, no row, the chip asks for one.
    load({});
    EXPECT_EQ(list.row_count(), 0);
    EXPECT_TRUE(get<kit::GroupBox>("分组框_帐户管理_无账户").visible());
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "请先选择帐户");
}

// A player whose skin is the legacy 64 x 32 saved without alpha (its hat
// area a solid white): the row and the chip show the face, not a white square.
TEST_F(AccountsPage, AHeadFromALegacyOpaqueSkinShowsTheFace) {
    constexpr std::uint32_t kSkin = 0xFFC8966Eu, kEye = 0xFF3C2878u, kHatArea = 0xFFFFFFFFu, kRest = 0xFF2A2A2Au;
    std::vector<std::uint32_t> px(64 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint32_t c = kRest;
            if (x >= 8 && x < 16 && y >= 8 && y < 16) c = (y == 12 && (x == 9 || x == 14)) ? kEye : kSkin;
            else if (x >= 32 && y < 16) c = kHatArea;
            px[static_cast<size_t>(y) * 64 + x] = c;
        }
    const std::string file = run_folder + "\\legacy-skin.png";
    ASSERT_TRUE(kit::testing::save_png(px, 64, 32, file));
    const std::string head = imaging::SkinImageTools().render_head_front(util::read_file(file), 38);
    ASSERT_FALSE(head.empty());
    ASSERT_TRUE(online::store_head_image("Legacy", head));
    online::AccountRecord legacy;
    legacy.ID = "Legacy";
    legacy.type = online::ACCOUNT_OFFLINE;
    legacy.uuid = "0000000000000000000000000000000a";
    legacy.select = true;
    load({legacy});
    go_to(ui::PAGE_ACCOUNTS);
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), 1);
    EXPECT_GE(list.value(1, 1), 6) << "the row shows the default head, not the player's";
    screenshot("pages-accounts-legacy-skin");
}

// Cached heads are the launcher's own 38 x 38 pictures; a file there that
// declares a larger picture (a 512-byte JPEG of 16000 x 16000, a PNG of
// 200 x 200) is not decoded: its row and the chip show the default head,
// while a head of the right kind beside them shows.
TEST_F(AccountsPage, AHeadOverItsBoundIsNotDrawnFromTheCache) {
    ASSERT_TRUE(online::store_head_image("Alex", ui::default_head_picture()));
    std::vector<std::uint32_t> px(200 * 200, 0xFF4080C0u);
    const std::string file = run_folder + "\\big-head.png";
    ASSERT_TRUE(kit::testing::save_png(px, 200, 200, file));
    ASSERT_TRUE(util::ensure_folder_exists(program::data_folder + "\\cache\\head"));
    ASSERT_TRUE(util::write_file_atomic(online::head_image_path("Huge"), hostile::tiny_jpeg(16000, 16000)));
    ASSERT_TRUE(util::write_file_atomic(online::head_image_path("Big"), util::read_file(file)));
    testenv::PeakRise rise;
    load({record("Alex", online::ACCOUNT_OFFLINE), record("Huge", online::ACCOUNT_OFFLINE, true),
          record("Big", online::ACCOUNT_OFFLINE)});
    go_to(ui::PAGE_ACCOUNTS);
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 3, 2));  // the chip shows Big's head
    ASSERT_TRUE(click_row("图标列表框_帐户管理_列表框", 2, 2));  // and Huge's
    quiet();
    const double mb = rise.megabytes();
    auto& list = get<kit::IconList>("图标列表框_帐户管理_列表框");
    ASSERT_EQ(list.row_count(), 3);
    EXPECT_GE(list.value(1, 1), 6) << "Alex's own head is not shown";
    EXPECT_EQ(list.value(2, 1), 0) << "a head declaring 16000 x 16000 is shown";
    EXPECT_EQ(list.value(3, 1), 0) << "a head of 200 x 200 is shown";
    EXPECT_EQ(get<kit::Label>("标签_帐户选项_游戏名").text(), "Huge");
    // The margin: the page's own pictures, far below one decoded head of
    // 16000 x 16000 (1 GB of pixels).
    EXPECT_LT(mb, 64.0) << "the peak rose " << mb << " MB";
    screenshot("pages-accounts-head-over-bound");
}
