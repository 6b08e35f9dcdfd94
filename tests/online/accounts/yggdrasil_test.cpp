/*
 * Tests the Yggdrasil client calls (authenticate, validate and refresh) against scripted mock
 * servers for the official, passport and external kinds of account, and how their base addresses
 * are built. The fixture skips unless the mock's authority is trusted. Otherwise it points the
 * official address, the passport root and the time-out at paths under this test's token, and
 * restores them afterwards. Each test then compares the returned text, the profile array the call
 * rewrites, and the requests the mock recorded under "/ygg/<tok>/".
 */
#include "online/accounts/yggdrasil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http_mock.h"
#include "launch/toolkit/launcher_toolkit.h"

namespace online {
namespace {

// Reinterprets a u8 literal as plain chars so it compares with the std::string bodies the mock
// records.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Fills an AuthProfile by position: name, id, access token, client token.
AuthProfile profile(std::string name, std::string id = {}, std::string access = {}, std::string client = {}) {
    return {std::move(name), std::move(id), std::move(access), std::move(client)};
}

// Builds a minimal account record of one kind with an optional permit id, for the account-taking
// form of yggdrasil_base.
AccountRecord account(int32_t type, std::string permit_id = {}) {
    AccountRecord a;
    a.ID = "A";
    a.type = type;
    a.permitId = std::move(permit_id);
    return a;
}

// Points the three kinds of server at this test's part of the mock.
class Yggdrasil : public mock::RequestTest {
protected:
    void SetUp() override {
        mock::RequestTest::SetUp();
        // Skipping here returns before anything is saved, so TearDown must tell that case apart.
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        saved_official_ = official_auth_server;
        saved_passport_ = launch::passport_auth_root;
        saved_timeout_ = yggdrasil_timeout_seconds;
        // The official address has no trailing slash, while the passport root has one: path_of
        // builds the expected paths to match.
        official_auth_server = mock::https_url("/ygg/" + tok + "/official");
        launch::passport_auth_root = mock::https_url("/ygg/" + tok + "/passport/");
        yggdrasil_timeout_seconds = mock::kAnsweredTimeoutSeconds;
    }
    void TearDown() override {
        // After a skipped SetUp saved_official_ is still empty, and the globals are left
        // untouched.
        if (saved_official_.empty()) return;
        official_auth_server = saved_official_;
        launch::passport_auth_root = saved_passport_;
        yggdrasil_timeout_seconds = saved_timeout_;
    }
    // The base of each kind, as the callers make it.
    std::string base_of(int32_t type) {
        // Every kind shares the permit id "srv1" and one external address, so a single helper
        // serves the three kinds.
        return yggdrasil_base(type, "srv1", mock::https_url("/ygg/" + tok + "/ext"));
    }
    // The request path each kind should produce. For example, ACCOUNT_PASSPORT with "validate"
    // gives "/ygg/<tok>/passport/srv1/authserver/validate".
    std::string path_of(int32_t type, const std::string& action) {
        if (type == ACCOUNT_OFFICIAL) return "/ygg/" + tok + "/official/" + action;
        if (type == ACCOUNT_PASSPORT) return "/ygg/" + tok + "/passport/srv1/authserver/" + action;
        return "/ygg/" + tok + "/ext/api/yggdrasil/authserver/" + action;
    }

private:
    std::string saved_official_, saved_passport_;
    int32_t saved_timeout_ = 0;
};

TEST_F(Yggdrasil, AuthenticateSendsTheExactBodyToEachKindOfServer) {
    for (int32_t type : {ACCOUNT_OFFICIAL, ACCOUNT_PASSPORT, ACCOUNT_EXTERNAL}) {
        SCOPED_TRACE(type);
        // The "stale" entry checks that a successful call replaces the array instead of appending
        // to it.
        std::vector<AuthProfile> profiles{profile("stale")};
        // The password holds a quote, a backslash and non-ASCII text, which tests JSON escaping in
        // the request body.
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "p\"a\\ss密码", base_of(type), profiles), "成功");
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0].name, "Steve");
        EXPECT_EQ(profiles[0].id, "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f");
        EXPECT_EQ(profiles[0].accessToken.size(), 32u);
        EXPECT_EQ(profiles[0].clientToken.size(), 32u);
    }
    // The three requests come back in the order sent, which matches the order of the kinds in
    // `types`.
    std::vector<mock::RecordedRequest> sent = mock::record("/ygg/" + tok + "/");
    ASSERT_EQ(sent.size(), 3u);
    int32_t types[] = {ACCOUNT_OFFICIAL, ACCOUNT_PASSPORT, ACCOUNT_EXTERNAL};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].request_line, "POST " + path_of(types[i], "authenticate") + " HTTP/1.1");
        EXPECT_EQ(sent[i].scheme, "https");
        EXPECT_EQ(sent[i].values("Content-Type"), std::vector<std::string>{"application/json"});
        // Only the quote and the backslash are escaped; the Chinese characters go out as raw
        // UTF-8.
        EXPECT_EQ(sent[i].body, utf8(u8"{\"agent\":{\"name\":\"Minecraft\",\"version\":\"1\"},"
                                     u8"\"username\":\"one@example.com\",\"password\":\"p\\\"a\\\\ss密码\","
                                     u8"\"requestUser\":\"true\"}"));
    }
}

TEST_F(Yggdrasil, AuthenticateGivesEachScriptedReplyItsText) {
    struct Case {
        const char* user;
        const char* result;
        std::vector<std::string> names;
    } cases[] = {
        {"one@example.com", "成功", {"Steve"}},
        {"two@example.com", "成功", {"Alex", "测试玩家"}},
        {"none@example.com", "没有角色", {}},
        {"bad@example.com", "ForbiddenOperationException:Invalid credentials. Invalid username or password.", {}},
        {"webpage@example.com", "Whoops, looks like something went wrong.", {}},
        {"notfound@example.com", "API错误", {}},
        {"starts404@example.com", "未知错误", {}},
        {"html500@example.com", "未知错误", {}},
        {"close@example.com", "未知错误或服务器无响应，请检查您的网络连接是否正常。", {}},
        {"stall@example.com", "未知错误或服务器无响应，请检查您的网络连接是否正常。", {}},
    };
    // Every case passes an empty base, so each request goes to the official address set in SetUp.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // The stalling server answers after 15 s: the call gives up at its
        // time-out, well before.
        yggdrasil_timeout_seconds = std::string_view(c.user).starts_with("stall") ? 3 : mock::kAnsweredTimeoutSeconds;
        std::vector<AuthProfile> profiles{profile("stale")};
        EXPECT_EQ(yggdrasil_authenticate(c.user, "secret", {}, profiles), c.result);
        std::vector<std::string> names;
        for (const AuthProfile& p : profiles) names.push_back(p.name);
        // In a failing case the expected names are empty, so the "stale" entry must have been
        // removed as well.
        EXPECT_EQ(names, c.names);
        if (profiles.size() == 2) {
            // Both profiles of one login carry the same access token.
            EXPECT_EQ(profiles[0].accessToken, profiles[1].accessToken);
        }
    }
}

TEST_F(Yggdrasil, ValidateAnswers) {
    struct Case {
        const char* token;
        const char* client;
        const char* result;
    } cases[] = {
        {"valid-1", "c1", "未过期"},
        {"expired-1", "c1", "ForbiddenOperationException:Invalid token"},
        {"webpage-1", "", ":"},
        {"html500-1", "c1", ":"},
        {"close-1", "c1", "未过期"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // The mock picks its reply from the token. A connection closed unanswered still gives
        // "未过期", and an HTML page gives ":".
        EXPECT_EQ(yggdrasil_validate(c.token, c.client, base_of(ACCOUNT_PASSPORT)), c.result);
    }
    std::vector<mock::RecordedRequest> sent = mock::record("/ygg/" + tok + "/");
    // WinInet sends a request again once when the connection closes unanswered.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0].request_line, "POST " + path_of(ACCOUNT_PASSPORT, "validate") + " HTTP/1.1");
    EXPECT_EQ(sent[0].values("Content-Type"), std::vector<std::string>{"application/json"});
    // The client token appears in the body only when one is given: sent[2], from the empty-client
    // case, has just the access token.
    EXPECT_EQ(sent[0].body, "{\"accessToken\":\"valid-1\",\"clientToken\":\"c1\"}");
    EXPECT_EQ(sent[2].body, "{\"accessToken\":\"webpage-1\"}");

    // No server at all: the player plays on with the stored tokens.
    official_auth_server = "https://localhost:" + std::to_string(mock::dead_port()) + "/" + tok;
    EXPECT_EQ(yggdrasil_validate("valid-1", "c1"), "未过期");
}

TEST_F(Yggdrasil, RefreshAnswers) {
    struct Case {
        const char* token;
        const char* result;
        // With `kept` set, the whole array must equal the original stale profile, tokens included.
        std::vector<std::string> names;  // empty with `kept`: the array is left as it was
        bool kept;
    } cases[] = {
        {"valid-1", "成功", {"Steve"}, false},
        {"available-1", "成功", {"Alex", "测试玩家"}, false},
        {"bare-1", "没有角色", {}, false},  // no profile at all: none, not one with no name
        {"emptylist-1", "没有角色", {}, false},
        {"spent-1", "ForbiddenOperationException:Invalid token.", {}, true},
        {"webpage-1", "未知错误", {}, true},
        {"close-1", "未知错误或服务器无响应，请检查您的网络连接是否正常。", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::vector<AuthProfile> profiles{profile("stale", "id0", "a0", "c0")};
        EXPECT_EQ(yggdrasil_refresh(c.token, "client-7", base_of(ACCOUNT_EXTERNAL), profiles), c.result);
        if (c.kept) {
            EXPECT_EQ(profiles, std::vector<AuthProfile>{profile("stale", "id0", "a0", "c0")});
            continue;
        }
        std::vector<std::string> names;
        for (const AuthProfile& p : profiles) {
            names.push_back(p.name);
            // Refreshed profiles keep the client token that was passed in and get a fresh
            // 32-character access token.
            EXPECT_EQ(p.clientToken, "client-7");
            EXPECT_EQ(p.accessToken.size(), 32u);
        }
        EXPECT_EQ(names, c.names);
    }
    std::vector<mock::RecordedRequest> sent = mock::record("/ygg/" + tok + "/");
    ASSERT_GE(sent.size(), 7u);
    EXPECT_EQ(sent[0].request_line, "POST " + path_of(ACCOUNT_EXTERNAL, "refresh") + " HTTP/1.1");
    EXPECT_EQ(sent[0].body, "{\"accessToken\":\"valid-1\",\"clientToken\":\"client-7\"}");
}

// Runs one session end to end against the official mock. A token validates only with its own
// client token, and refreshing retires the old access token.
TEST_F(Yggdrasil, ALoginLivesThroughValidateAndRefresh) {
    std::vector<AuthProfile> profiles;
    ASSERT_EQ(yggdrasil_authenticate("one@example.com", "secret", base_of(ACCOUNT_OFFICIAL), profiles), "成功");
    AuthProfile first = profiles[0];
    EXPECT_EQ(yggdrasil_validate(first.accessToken, first.clientToken), "未过期");
    EXPECT_EQ(yggdrasil_validate(first.accessToken, "another client"), "ForbiddenOperationException:Invalid token");

    ASSERT_EQ(yggdrasil_refresh(first.accessToken, first.clientToken, {}, profiles), "成功");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "Steve");
    EXPECT_EQ(profiles[0].clientToken, first.clientToken);
    // The refresh must issue a new access token, which the next two lines check from both sides.
    EXPECT_NE(profiles[0].accessToken, first.accessToken);
    EXPECT_EQ(yggdrasil_validate(profiles[0].accessToken, first.clientToken), "未过期");
    EXPECT_EQ(yggdrasil_validate(first.accessToken, first.clientToken), "ForbiddenOperationException:Invalid token");
}

TEST_F(Yggdrasil, ExternalAddressIsASiteRootLikeTheGameAgents) {
    // Typed with or without a trailing "/": one address, no double slash.
    for (std::string typed : {mock::https_url("/ygg/" + tok + "/ext"), mock::https_url("/ygg/" + tok + "/ext/")}) {
        SCOPED_TRACE(typed);
        std::string base = yggdrasil_base(ACCOUNT_EXTERNAL, "", typed);
        EXPECT_EQ(base, mock::https_url("/ygg/" + tok + "/ext/api/yggdrasil/authserver"));
        // The game's agent gets the same API root.
        std::string agent = launch::LauncherToolkit{}.build_agent_argument(2, "C:\\a.jar", "", typed);
        // The agent argument's value ends in ".../api/yggdrasil/", so adding "authserver" must
        // give exactly the base the calls use.
        EXPECT_EQ(agent.substr(agent.find('=') + 1) + "authserver", base);
        std::vector<AuthProfile> profiles;
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base, profiles), "成功");
    }
    // From an account record, the passport kind adds the permit id and "/authserver" to the
    // passport root. The official and offline kinds give an empty base.
    EXPECT_EQ(yggdrasil_base(account(ACCOUNT_PASSPORT, "srv1")),
              mock::https_url("/ygg/" + tok + "/passport/srv1/authserver"));
    EXPECT_EQ(yggdrasil_base(account(ACCOUNT_OFFICIAL, "srv1")), "");
    EXPECT_EQ(yggdrasil_base(account(ACCOUNT_OFFLINE, "srv1")), "");
}

TEST_F(Yggdrasil, PlainHttpAddressesAreRefusedBeforeAnythingIsSent) {
    std::string typed = mock::http_url("/ygg/" + tok + "/ext");
    std::string base = yggdrasil_base(ACCOUNT_EXTERNAL, "", typed);
    std::vector<AuthProfile> profiles{profile("kept")};
    // Even a refused authenticate clears the profile array; a refused refresh leaves it as it was.
    EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base, profiles), kAuthNotSecure);
    EXPECT_TRUE(profiles.empty());
    EXPECT_EQ(yggdrasil_validate("valid-1", "c", base), kAuthNotSecure);
    profiles = {profile("kept")};
    EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base, profiles), kAuthNotSecure);
    EXPECT_EQ(profiles.size(), 1u);
    // The official address is checked too: a plain-http official server is refused when the base
    // is left empty.
    official_auth_server = mock::http_url("/ygg/" + tok + "/official");
    EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", {}, profiles), kAuthNotSecure);
    // Nothing reached the mock, which shows the refusal happens before any connection is made.
    EXPECT_TRUE(mock::record("/ygg/" + tok + "/").empty());
}

}  // namespace
}  // namespace online
