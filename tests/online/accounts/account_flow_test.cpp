// The account flow against the loopback Yggdrasil and skin services of
// tests/mock/routes/.
#include "online/accounts/account_flow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "imaging/gdiplus_startup.h"
#include "imaging/skin_image_tools.h"
#include "imaging/skin_settings.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "online/accounts/yggdrasil.h"
#include "program/state.h"

namespace online {
namespace {

struct Message {
    std::string title, content;
    bool operator==(const Message&) const = default;
};

class FakeView : public AccountFlowView {
public:
    std::vector<AccountListRow> rows;
    std::vector<Message> messages;
    int page_switches = 0;
    void show_message(const std::string& title, const std::string& content) override {
        messages.push_back({title, content});
    }
    void switch_to_accounts_page() override { ++page_switches; }
    std::vector<AccountListRow> account_rows() override { return rows; }
    void set_row_name(std::size_t row, const std::string& name) override { rows.at(row).name = name; }
};

AccountRecord record(std::string id, int32_t type, std::string uuid, std::string access = {},
                     std::string client = {}) {
    AccountRecord r;
    r.ID = std::move(id);
    r.type = type;
    r.uuid = std::move(uuid);
    r.accessToken = std::move(access);
    r.clientToken = std::move(client);
    return r;
}

std::vector<AccountListRow> rows_of(const std::vector<AccountRecord>& accounts, std::ptrdiff_t selected) {
    std::vector<AccountListRow> rows;
    for (std::size_t i = 0; i < accounts.size(); ++i)
        rows.push_back({accounts[i].ID, static_cast<std::ptrdiff_t>(i) == selected});
    return rows;
}

// The check before a launch, the list showing `accounts` with the row
// `selected` chosen (-1: none): whether the launch goes on, the account it
// is handed and what the player was shown.
struct Check {
    bool passed = false;
    AccountRecord out;
    FakeView view;
};
Check check_before_launch(std::vector<AccountRecord>& accounts, std::ptrdiff_t selected) {
    Check c;
    c.view.rows = rows_of(accounts, selected);
    c.passed = validate_selected_account(c.view, accounts, c.out);
    return c;
}

AddAccountInput login(int32_t type, std::string user = {}, std::string password = {}) {
    AddAccountInput input;
    input.type = type;
    input.user_name = std::move(user);
    input.password = std::move(password);
    return input;
}

const char* kSteveId = "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f";

class AccountFlow : public mock::RequestTest {
protected:
    void SetUp() override {
        mock::RequestTest::SetUp();
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        ASSERT_TRUE(imaging::ensure_gdiplus_started());
        saved_official_ = official_auth_server;
        saved_passport_ = launch::passport_auth_root;
        saved_timeout_ = yggdrasil_timeout_seconds;
        saved_data_ = program::data_folder;
        saved_skins_ = imaging::skin_service_settings;
        official_auth_server = mock::https_url("/ygg/" + tok + "/official");
        launch::passport_auth_root = mock::https_url("/ygg/" + tok + "/passport/");
        yggdrasil_timeout_seconds = mock::kAnsweredTimeoutSeconds;
        program::data_folder = testenv::temp_folder("flow");
        std::string skins = "/skins-mock/" + tok;
        imaging::skin_service_settings.official_session_root = mock::http_url(skins + "/official");
        imaging::skin_service_settings.passport_root = mock::http_url(skins + "/passport");
        armed_ = true;
    }
    void TearDown() override {
        if (!armed_) return;
        official_auth_server = saved_official_;
        launch::passport_auth_root = saved_passport_;
        yggdrasil_timeout_seconds = saved_timeout_;
        program::data_folder = saved_data_;
        imaging::skin_service_settings = saved_skins_;
    }
    std::string external_root() { return mock::https_url("/ygg/" + tok + "/ext"); }
    // The server that answers badly on purpose, as the official server.
    void answer_with(const std::string& form) {
        official_auth_server = mock::https_url("/ygg-hostile/" + tok + "/" + form);
    }
    // Heads asked of the official session service.
    std::size_t head_requests() {
        return mock::record("/skins-mock/" + tok + "/official/session/minecraft/profile/").size();
    }
    std::vector<std::string> cached_heads() {
        const std::string folder = program::data_folder + "\\cache\\head";
        std::vector<std::string> names = util::file_exists(folder) ? testenv::files_in(folder) : std::vector<std::string>{};
        std::sort(names.begin(), names.end());
        return names;
    }
    std::size_t requests(const std::string& action) {
        std::size_t n = 0;
        for (const auto& r : mock::record("/ygg/" + tok + "/"))
            if (r.request_line.find("/" + action + " ") != std::string::npos) ++n;
        return n;
    }

private:
    bool armed_ = false;
    std::string saved_official_, saved_passport_, saved_data_;
    int32_t saved_timeout_ = 0;
    imaging::SkinServiceSettings saved_skins_;
};

TEST_F(AccountFlow, NoRowsOrNoSelectionSendThePlayerToTheAccountsPage) {
    struct Case {
        std::vector<AccountRecord> accounts;
        std::ptrdiff_t selected;
        Message message;
    };
    std::vector<Case> cases = {
        {{}, -1, {"貌似没有帐户呢！", "请先到左下角添加帐户后再启动游戏哦！"}},
        {{record("A", ACCOUNT_OFFLINE, "a")}, -1, {"貌似没有选择帐户呢！", "请先到左下角选择帐户后再启动游戏哦！"}},
    };
    for (auto& c : cases) {
        const Check check = check_before_launch(c.accounts, c.selected);
        EXPECT_FALSE(check.passed);
        EXPECT_EQ(check.view.messages, std::vector<Message>{c.message});
        EXPECT_EQ(check.view.page_switches, 1);
    }
    EXPECT_EQ(mock::record("/ygg/" + tok + "/").size(), 0u);
}

// The list shows 257 rows; the account selected past them is the one the
// launch takes, and one selected nowhere is still no selection.
TEST_F(AccountFlow, AnAccountSelectedPastTheRowsShownIsTheOneLaunched) {
    std::vector<AccountRecord> accounts;
    for (int i = 0; i < 300; ++i) accounts.push_back(record("P" + std::to_string(i), ACCOUNT_OFFLINE, "u" + std::to_string(i)));
    accounts[279].select = true;
    std::vector<AccountRecord> shown(accounts.begin(), accounts.begin() + 257);
    FakeView view;
    view.rows = rows_of(shown, -1);
    AccountRecord out;
    EXPECT_TRUE(validate_selected_account(view, accounts, out));
    EXPECT_EQ(out, accounts[279]);
    EXPECT_TRUE(view.messages.empty());
    accounts[279].select = false;
    EXPECT_FALSE(validate_selected_account(view, accounts, out));
    EXPECT_EQ(view.messages, (std::vector<Message>{{"貌似没有选择帐户呢！", "请先到左下角选择帐户后再启动游戏哦！"}}));
}

TEST_F(AccountFlow, ARowWhoseNameDiffersFromItsRecordStopsTheLaunch) {
    std::vector<AccountRecord> accounts = {record("A", ACCOUNT_OFFICIAL, kSteveId, "valid-1")};
    FakeView view;
    view.rows = {{"B", true}};
    AccountRecord out;
    EXPECT_FALSE(validate_selected_account(view, accounts, out));
    EXPECT_EQ(view.messages, (std::vector<Message>{{"帐户验证时出现异常(-2)", "无效的非同名ID，请重新运行启动器！"}}));
    EXPECT_EQ(view.page_switches, 0);
}

TEST_F(AccountFlow, OfflineAndValidTokensPassWithTheRecordAsStored) {
    std::vector<AccountRecord> accounts = {record("Off", ACCOUNT_OFFLINE, offline_uuid("Off")),
                                           record("Steve", ACCOUNT_OFFICIAL, kSteveId, "valid-1", "c1")};
    for (std::ptrdiff_t row : {0, 1}) {
        std::vector<AccountRecord> before = accounts;
        const Check check = check_before_launch(accounts, row);
        EXPECT_TRUE(check.passed);
        EXPECT_EQ(check.out, before[row]);
        EXPECT_EQ(accounts, before);
        EXPECT_TRUE(check.view.messages.empty());
    }
    EXPECT_EQ(requests("validate"), 1u);  // the offline account sent nothing
    EXPECT_EQ(requests("refresh"), 0u);
}

TEST_F(AccountFlow, AnExpiredTokenIsRefreshedIntoTheRecordAndItsRow) {
    // A token each kind of server still takes changes nothing.
    for (int32_t type : {ACCOUNT_OFFICIAL, ACCOUNT_PASSPORT, ACCOUNT_EXTERNAL}) {
        SCOPED_TRACE(type);
        std::vector<AccountRecord> accounts = {record("Old", ACCOUNT_OFFLINE, "x"),
                                               record("OldName", type, kSteveId, "valid-abc", "c1")};
        accounts[1].permitId = "srv1";
        accounts[1].authlibInjectorUrl = external_root();
        const Check check = check_before_launch(accounts, 1);
        ASSERT_TRUE(check.passed);
        EXPECT_EQ(check.out, accounts[1]);
        EXPECT_EQ(check.out.ID, "OldName");
    }
    EXPECT_EQ(requests("validate"), 3u);
    EXPECT_EQ(requests("refresh"), 0u);
    // A token the server no longer takes but renews, listing two profiles:
    // the record takes the one with its uuid, under the profile's new name.
    const std::string live = "available-77", client = "c1";
    std::vector<AccountRecord> accounts = {record("OldName", ACCOUNT_OFFICIAL, "2a2b2c2d2e2f40418293a4b5c6d7e8f9", live, client)};
    const Check check = check_before_launch(accounts, 0);
    ASSERT_TRUE(check.passed);
    const AccountRecord& out = check.out;
    EXPECT_EQ(out.ID, "Alex");
    EXPECT_NE(out.accessToken, live);
    EXPECT_EQ(out.accessToken.size(), 32u);
    EXPECT_EQ(out.clientToken, client);
    EXPECT_EQ(accounts[0], out);
    EXPECT_EQ(check.view.rows[0].name, "Alex");
    EXPECT_TRUE(check.view.messages.empty());
    EXPECT_EQ(requests("refresh"), 1u);
}

// A refresh that fails, or names no player of the record, stops the launch
// with its box and leaves the record. A stored account without a uuid (an
// older file's) whose refresh names no player, or answers with a gzip body
// nobody asked for, is stopped too: it never goes on with an empty name
// and token.
TEST_F(AccountFlow, RefreshFailuresShowTheirBoxAndLeaveTheRecord) {
    struct Case {
        std::string token;
        std::string uuid;
        Message message;
    };
    // The "available" profiles are other players: no uuid of this record.
    const std::string other = "ffffffffffffffffffffffffffffffff";
    std::vector<Case> cases = {
        {"dead-1", other, {"验证帐户时出现错误(-1)，请重新登录", "ForbiddenOperationException:Invalid token."}},
        {"bare-1", other, {"验证帐户时出现错误(-1)，请重新登录", "没有角色"}},
        {"available-1", other, {"验证帐户时出现错误(-3)", "未能从返回的数据中找到玩家帐户信息，请重新登录帐户！"}},
        {"bare-1", "", {"验证帐户时出现错误(-1)，请重新登录", "没有角色"}},
        {"gzip-1", "", {"验证帐户时出现错误(-1)，请重新登录", "未知错误"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token + " uuid \"" + c.uuid + "\"");
        std::vector<AccountRecord> accounts = {record("Steve", ACCOUNT_OFFICIAL, c.uuid, c.token, "client-1")};
        std::vector<AccountRecord> before = accounts;
        const Check check = check_before_launch(accounts, 0);
        EXPECT_FALSE(check.passed) << "launched as \"" << check.out.ID << "\" with token \"" << check.out.accessToken
                                   << "\"";
        EXPECT_EQ(check.view.messages, std::vector<Message>{c.message});
        EXPECT_EQ(accounts, before);
    }
}

std::vector<AccountRecord>* timer_accounts = nullptr;
int timer_fired = 0;
void CALLBACK delete_first_row(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (timer_accounts && !timer_accounts->empty()) timer_accounts->erase(timer_accounts->begin());
    ++timer_fired;
}

TEST_F(AccountFlow, ARowDeletedDuringTheWaitNeverHandsAnotherRecordToTheLaunch) {
    // The server stalls past the timeout, so validation waits about a second
    // (and then plays on with the stored token); a row above goes meanwhile.
    yggdrasil_timeout_seconds = 1;
    std::vector<AccountRecord> accounts = {record("Above", ACCOUNT_OFFICIAL, "aaaa", "valid-a"),
                                           record("Chosen", ACCOUNT_OFFICIAL, kSteveId, "stall-1", "c")};
    timer_accounts = &accounts;
    timer_fired = 0;
    SetTimer(nullptr, 0, 20, delete_first_row);
    const Check check = check_before_launch(accounts, 1);
    EXPECT_TRUE(check.passed);
    timer_accounts = nullptr;
    EXPECT_EQ(timer_fired, 1);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(check.out.ID, "Chosen");
    EXPECT_EQ(check.out.accessToken, "stall-1");
}

TEST_F(AccountFlow, AddingAccountsReplacesOlderRecordsOfTheSameProfile) {
    std::vector<AccountRecord> accounts = {record("Steve", ACCOUNT_OFFLINE, "old-offline"),
                                           record("Alex", ACCOUNT_OFFICIAL, "2a2b2c2d2e2f40418293a4b5c6d7e8f9", "t"),
                                           record("Alex", ACCOUNT_PASSPORT, "2a2b2c2d2e2f40418293a4b5c6d7e8f9", "t"),
                                           record("Kept", ACCOUNT_OFFLINE, "k")};
    accounts[3].select = true;
    FakeView view;
    AddAccountInput official = login(ACCOUNT_OFFICIAL, "two@x", "pw");
    ASSERT_TRUE(add_accounts(view, accounts, official));  // Alex and 测试玩家, one token pair
    AddAccountInput steve = login(ACCOUNT_OFFICIAL, "one@x", "pw");
    ASSERT_TRUE(add_accounts(view, accounts, steve));  // takes the offline Steve's place
    AddAccountInput offline = login(ACCOUNT_OFFLINE);
    offline.game_name = "Kept";
    ASSERT_TRUE(add_accounts(view, accounts, offline));
    std::vector<std::pair<std::string, int32_t>> got;
    for (const auto& a : accounts) got.push_back({a.ID, a.type});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int32_t>>{{"Alex", ACCOUNT_PASSPORT},
                                                                 {"Alex", ACCOUNT_OFFICIAL},
                                                                 {"\xB2\xE2\xCA\xD4\xCD\xE6\xBC\xD2", ACCOUNT_OFFICIAL},
                                                                 {"Steve", ACCOUNT_OFFICIAL},
                                                                 {"Kept", ACCOUNT_OFFLINE}}));
    EXPECT_EQ(accounts[1].accessToken, accounts[2].accessToken);
    EXPECT_EQ(accounts[1].userName, "two@x");
    EXPECT_EQ(accounts[4].uuid, offline_uuid("Kept"));
    for (const auto& a : accounts) EXPECT_FALSE(a.select);  // the selected one was replaced; none is added selected
    EXPECT_EQ(view.page_switches, 3);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(AccountFlow, AFailedLoginAddsNothing) {
    struct Case {
        AddAccountInput input;
        std::string content;
    };
    std::vector<Case> cases = {
        {login(ACCOUNT_OFFICIAL, "none@x", "pw"), kAuthNoProfile},
        {login(ACCOUNT_OFFICIAL, "bad@x", "pw"),
         "ForbiddenOperationException:Invalid credentials. Invalid username or password."},
    };
    for (const Case& c : cases) {
        std::vector<AccountRecord> accounts = {record("A", ACCOUNT_OFFLINE, "a")};
        std::vector<AccountRecord> before = accounts;
        FakeView view;
        EXPECT_FALSE(add_accounts(view, accounts, c.input));
        EXPECT_EQ(view.messages, (std::vector<Message>{{"登入帐户失败(-1)", c.content}}));
        EXPECT_EQ(accounts, before);
        EXPECT_EQ(view.page_switches, 0);
    }
}

// Every profile of a login becomes an account and the list shows 257 rows:
// a reply naming more adds nothing and fetches no head, and the check before
// a launch refuses a renewal naming as many (it fetched a head for each, one
// after another: minutes for a few thousand).
TEST_F(AccountFlow, AReplyNamingMoreProfilesThanTheListShowsAddsNothingAndFetchesNoHead) {
    answer_with("many-300");
    std::vector<AccountRecord> accounts = {record("A", ACCOUNT_OFFLINE, "a")};
    const std::vector<AccountRecord> before = accounts;
    FakeView view;
    EXPECT_FALSE(add_accounts(view, accounts, login(ACCOUNT_OFFICIAL, "u@x", "pw")));
    EXPECT_EQ(view.messages, (std::vector<Message>{{"登入帐户失败(-1)", kAuthTooManyProfiles}}));
    EXPECT_EQ(accounts, before);
    EXPECT_EQ(view.page_switches, 0);

    accounts = {record("Player5", ACCOUNT_OFFICIAL, "00000000000000000000000000000005", "t-1", "c")};
    const Check check = check_before_launch(accounts, 0);
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.view.messages, (std::vector<Message>{{"验证帐户时出现错误(-1)，请重新登录", kAuthTooManyProfiles}}));
    EXPECT_EQ(accounts[0].accessToken, "t-1");
    EXPECT_EQ(head_requests(), 0u);
    EXPECT_TRUE(cached_heads().empty());
}

// Heads are fetched for what the player sees or plays with: a login's new
// accounts that land within the list's 257 rows, and, before a launch, the
// account being launched, not every profile its renewal names.
TEST_F(AccountFlow, HeadsAreFetchedOnlyForTheRowsShownAndTheAccountLaunched) {
    answer_with("many-10");
    std::vector<AccountRecord> accounts;
    for (int i = 0; i < 250; ++i) accounts.push_back(record("O" + std::to_string(i), ACCOUNT_OFFLINE, "o"));
    FakeView view;
    ASSERT_TRUE(add_accounts(view, accounts, login(ACCOUNT_OFFICIAL, "u@x", "pw")));
    ASSERT_EQ(accounts.size(), 260u);
    EXPECT_EQ(accounts[250].ID, "Player0");
    EXPECT_EQ(head_requests(), 7u);  // rows 251 to 257
    EXPECT_EQ(cached_heads(), (std::vector<std::string>{"Player0.png", "Player1.png", "Player2.png", "Player3.png",
                                                        "Player4.png", "Player5.png", "Player6.png"}));

    // The renewal names 257 profiles; the launch plays Player200.
    answer_with("many-257");
    accounts = {record("OldName", ACCOUNT_OFFICIAL, "000000000000000000000000000000c8", "t-1", "c")};
    const Check check = check_before_launch(accounts, 0);
    ASSERT_TRUE(check.passed);
    EXPECT_EQ(check.out.ID, "Player200");
    EXPECT_EQ(head_requests(), 8u);
    EXPECT_TRUE(util::file_exists(program::data_folder + "\\cache\\head\\Player200.png"));
    EXPECT_TRUE(check.view.messages.empty());
}

// A name the code page lacks a character of (Łukasz, sent raw or escaped)
// was kept as "?ukasz" and reported 成功: the login and the check before a
// launch refuse it with the reason, and nothing changed is stored.
TEST_F(AccountFlow, ANameTheCodePageLacksIsRefusedAndNothingChangedIsStored) {
    answer_with("unheld-name-raw");
    std::vector<AccountRecord> accounts = {record("A", ACCOUNT_OFFLINE, "a")};
    const std::vector<AccountRecord> before = accounts;
    FakeView view;
    EXPECT_FALSE(add_accounts(view, accounts, login(ACCOUNT_OFFICIAL, "u@x", "pw")));
    const std::string why = unheld_reply_text("角色名", "?ukasz", 0x141);
    EXPECT_EQ(view.messages, (std::vector<Message>{{"登入帐户失败(-1)", why}}));
    EXPECT_EQ(accounts, before);

    answer_with("unheld-name-escaped");
    accounts = {record("Steve", ACCOUNT_OFFICIAL, "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f", "t-1", "c")};
    const std::vector<AccountRecord> stored = accounts;
    const Check check = check_before_launch(accounts, 0);
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.view.messages, (std::vector<Message>{{"验证帐户时出现错误(-1)，请重新登录", why}}));
    EXPECT_EQ(accounts, stored);
    EXPECT_EQ(check.view.rows[0].name, "Steve");
    EXPECT_TRUE(cached_heads().empty());
}

// An account file another program wrote may hold a name, an id or a token
// with characters the launcher lacks (kept in the file as found, shown with
// "?"): the launch stops and says so, never handing the game "?ukasz".
TEST_F(AccountFlow, AnAccountTheFileHoldsWithCharactersTheLauncherLacksIsNotLaunched) {
    const std::string path = program::data_folder + "\\account.json";
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"{\"Player\":[{\"ID\":\"\\u0141ukasz\",\"type\":\"2\",\"time\":\"1\",\"select\":\"true\","
         "\"data\":[{\"uuid\":\"a\"}]}]}",
         "角色名"},
        {"{\"Player\":[{\"ID\":\"Steve\",\"type\":\"1\",\"time\":\"1\",\"select\":\"true\","
         "\"data\":[{\"uuid\":\"\\u0141\",\"accessToken\":\"valid-1\",\"clientToken\":\"c\"}]}]}",
         "角色 ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(testenv::write_file(path, c.text));
        std::vector<AccountRecord> accounts;
        ASSERT_EQ(read_account_file(path, accounts), 1);
        const std::vector<AccountRecord> before = accounts;
        const Check check = check_before_launch(accounts, 0);
        EXPECT_FALSE(check.passed) << "launched as \"" << check.out.ID << "\"";
        ASSERT_EQ(check.view.messages.size(), 1u);
        EXPECT_EQ(check.view.messages[0].title, "帐户无法原样使用");
        EXPECT_EQ(check.view.messages[0].content, "帐户“" + accounts[0].ID + "”的" + c.field +
                                                "含有启动器无法处理的字符，不能原样传给游戏，已停止启动。\r\n"
                                                "请选择其他帐户。");
        EXPECT_EQ(accounts, before);
    }
    EXPECT_EQ(mock::record("/ygg/" + tok + "/").size(), 0u);
}

TEST(OfflineUuid, IsTheNameBasedIdOfflineServersDerive) {
    // Figures of the standard version-3 UUID of "OfflinePlayer:" + the UTF-8 name.
    EXPECT_EQ(offline_uuid("Notch"), "b50ad385829d3141a2167e7d7539ba7f");
    EXPECT_EQ(offline_uuid("Steve"), "5627dd98e6be3c21b8a8e92344183641");
    EXPECT_EQ(offline_uuid("\xB2\xE2\xCA\xD4"), "5f86ebd57b663ed18d58e0cc731886be");  // 测试 in code page 936
}

TEST_F(AccountFlow, HeadImagesAreFetchedRenderedAndStoredOnlyWhenSound) {
    std::string head = fetch_head_image(1, "Steve", "skin64", "", "");
    ASSERT_FALSE(head.empty());
    ASSERT_TRUE(store_head_image("Steve", head));
    std::string path = program::data_folder + "\\cache\\head\\Steve.png";
    EXPECT_EQ(testenv::read_file(path), head);

    EXPECT_TRUE(fetch_head_image(1, "Steve", "notpng", "", "").empty());
    imaging::SkinImageTools tools;
    std::string skin = tools.download_skin(imaging::SKIN_SOURCE_OFFICIAL, "Steve", "skin64");
    for (const std::string& bad : {std::string(), std::string("not an image"), skin, head.substr(0, head.size() / 2)}) {
        EXPECT_FALSE(store_head_image("Steve", bad));
        EXPECT_EQ(testenv::read_file(path), head);
    }
    // A name from a server never leaves the head folder.
    ASSERT_TRUE(store_head_image("..\\..\\evil", head));
    EXPECT_FALSE(util::file_exists(program::data_folder + "\\evil.png"));
    EXPECT_EQ(testenv::files_in(program::data_folder + "\\cache\\head").size(), 2u);
}

}  // namespace
}  // namespace online
