// The Yggdrasil client against authentication servers that answer badly on
// purpose (tests/mock/routes/yggdrasil_hostile.py): control characters in
// names and tokens, names sent as \u escapes, and replies too large for any
// authentication answer.
#include "online/accounts/yggdrasil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/peak_memory.h"

namespace online {
namespace {

const AuthProfile kStale{"stale", "stale-id", "stale-access", "stale-client"};

class YggdrasilHostile : public mock::RequestTest {
protected:
    void SetUp() override {
        mock::RequestTest::SetUp();
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    }
    std::string base(const std::string& form) { return mock::https_url("/ygg-hostile/" + tok + "/" + form); }
};

// A login and a renewal against the server answering in one form, each
// from a caller that held the stale profile: what each answered and the
// profiles each left the caller.
struct LoginAndRenewal {
    std::string login, renewal;
    std::vector<AuthProfile> logged_in, renewed;
};
LoginAndRenewal login_and_renewal(const std::string& url) {
    LoginAndRenewal out;
    out.logged_in = {kStale};
    out.login = yggdrasil_authenticate("one@example.com", "secret", url, out.logged_in);
    out.renewed = {kStale};
    out.renewal = yggdrasil_refresh("valid-1", "c", url, out.renewed);
    return out;
}

TEST_F(YggdrasilHostile, ControlCharactersInNamesOrTokensRefuseTheReply) {
    for (const char* form : {"nul-name", "nul-token", "ctl-name", "newline-id"}) {
        SCOPED_TRACE(form);
        const LoginAndRenewal r = login_and_renewal(base(form));
        EXPECT_EQ(r.login, kAuthBadCharacters);
        EXPECT_TRUE(r.logged_in.empty());
        // A refresh that is refused leaves what the caller had.
        EXPECT_EQ(r.renewal, kAuthBadCharacters);
        ASSERT_EQ(r.renewed.size(), 1u);
        EXPECT_EQ(r.renewed[0], kStale);
    }
}

// A raw TAB inside a JSON string is no JSON: every operation reads its
// reply by one rule, and none takes it.
TEST_F(YggdrasilHostile, ARawControlCharacterInATokenIsRefusedToo) {
    std::vector<AuthProfile> profiles{kStale};
    EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base("raw-ctl-client"), profiles), kAuthUnknown);
    EXPECT_EQ(profiles, std::vector<AuthProfile>{kStale});
    EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("raw-ctl-client"), profiles), kAuthUnknown);
    EXPECT_TRUE(profiles.empty());
}

// Every name, id and token the launcher keeps is a string it holds as the
// server sent it, by one rule in the login and the renewal: a number or an
// object where it belongs (which the script engine read as "3" and
// "[object Object]"), or a text longer than any of its kind, fails the
// reply, and nothing of it is taken.
TEST_F(YggdrasilHostile, ANameIdOrTokenThatIsNoTextFailsTheReply) {
    const struct {
        const char* form;
        std::string authenticate, refresh;
    } cases[] = {
        {"kind-name-number", kAuthNotText, kAuthNotText},
        {"kind-name-object", kAuthNotText, kAuthNotText},
        {"kind-name-array", kAuthNotText, kAuthNotText},
        {"kind-name-true", kAuthNotText, kAuthNotText},
        {"kind-name-long", kAuthNotText, kAuthNotText},
        {"kind-id-number", kAuthNotText, kAuthNotText},
        {"kind-id-object", kAuthNotText, kAuthNotText},
        {"kind-id-long", kAuthNotText, kAuthNotText},
        {"kind-access-number", kAuthNotText, kAuthNotText},
        {"kind-access-object", kAuthNotText, kAuthNotText},
        {"kind-access-long", kAuthNotText, kAuthNotText},
        {"kind-client-number", kAuthNotText, kAuthNotText},
        {"kind-client-object", kAuthNotText, kAuthNotText},
        {"kind-client-long", kAuthNotText, kAuthNotText},
        {"profiles-number", kAuthNotText, kAuthNotText},
        {"profiles-string", kAuthNotText, kAuthNotText},
        {"profiles-items", kAuthNotText, kAuthNotText},
        // A login's list is an array; a renewal may name its one profile.
        {"profiles-object", kAuthNotText, kAuthSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const LoginAndRenewal r = login_and_renewal(base(c.form));
        EXPECT_EQ(r.login, c.authenticate);
        EXPECT_TRUE(r.logged_in.empty()) << r.logged_in[0].name;
        EXPECT_EQ(r.renewal, c.refresh);
        if (c.refresh == kAuthSuccess) {
            ASSERT_EQ(r.renewed.size(), 1u);
            EXPECT_EQ(r.renewed[0].name, "Steve");
        } else {
            EXPECT_EQ(r.renewed, std::vector<AuthProfile>{kStale});
        }
    }
}

// One rule for the login and the renewal on the shape of what they keep: a
// field sent twice in its object says two things (the engine kept the last,
// another reader keeps the first), so the reply is refused, saying so; an
// empty name, id
// or access token names nobody; an id is 32 hex digits (dashes allowed in
// their places), anything else would reach the game as no player.
TEST_F(YggdrasilHostile, AFieldSentTwiceEmptyOrOfAnotherShapeFailsTheReply) {
    const std::string incomplete = kAuthIncomplete;
    const struct {
        const char* form;
        std::string result;
        const char* id;  // the id kept on success
    } cases[] = {
        {"twice-name", kAuthFieldTwice, ""},
        {"twice-id", kAuthFieldTwice, ""},
        {"twice-access", kAuthFieldTwice, ""},
        {"twice-client", kAuthFieldTwice, ""},
        {"blank-name", incomplete, ""},
        {"blank-id", incomplete, ""},
        {"blank-access", incomplete, ""},
        // A renewal needs no client token: a server may send none.
        {"blank-client", kAuthSuccess, "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f"},
        {"id-short", kAuthNotText, ""},
        {"id-nonhex", kAuthNotText, ""},
        {"id-spaced", kAuthNotText, ""},
        {"id-dashed", kAuthSuccess, "1f0e7c6d-2a3b-4c5d-8e9f-0a1b2c3d4e5f"},
        {"id-upper", kAuthSuccess, "1F0E7C6D2A3B4C5D8E9F0A1B2C3D4E5F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const LoginAndRenewal r = login_and_renewal(base(c.form));
        EXPECT_EQ(r.login, c.result);
        if (c.result == kAuthSuccess) {
            ASSERT_EQ(r.logged_in.size(), 1u);
            EXPECT_EQ(r.logged_in[0].id, c.id);
        } else {
            EXPECT_TRUE(r.logged_in.empty()) << r.logged_in[0].name;
        }
        EXPECT_EQ(r.renewal, c.result);
        if (c.result == kAuthSuccess) {
            ASSERT_EQ(r.renewed.size(), 1u);
            EXPECT_EQ(r.renewed[0].id, c.id);
        } else {
            EXPECT_EQ(r.renewed, std::vector<AuthProfile>{kStale});
        }
    }
}

// A name, id or token with a character code page 936 lacks (sent raw or
// escaped, a letter or an emoji) would be kept and passed to the game with
// "?" in its place: the reply fails with a text that names the field and
// the character; a name is shown as far as the code page shows it, a token
// never.
TEST_F(YggdrasilHostile, ANameTheCodePageLacksIsRefusedNamingTheCharacter) {
    const std::string lukasz = unheld_reply_text("角色名", "?ukasz", 0x141);
    EXPECT_EQ(lukasz, "服务器返回的角色名“?ukasz”含有启动器无法处理的字符 U+0141，无法原样保存和传给游戏，已拒绝该回复。");
    const struct {
        const char* form;
        std::string field;
        char32_t character;
    } cases[] = {
        {"unheld-name-raw", "角色名“?ukasz”", 0x141},
        {"unheld-name-escaped", "角色名“?ukasz”", 0x141},
        {"unheld-name-emoji", "角色名“", 0x1F600},
        {"unheld-name-emojiesc", "角色名“", 0x1F600},
        {"unheld-id-raw", "角色 ID“?ukasz”", 0x141},
        {"unheld-access-escaped", "令牌含有", 0x141},
        {"unheld-client-raw", "令牌含有", 0x141},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.character));
        const LoginAndRenewal r = login_and_renewal(base(c.form));
        EXPECT_TRUE(r.logged_in.empty()) << r.logged_in[0].name;
        EXPECT_EQ(r.renewed, std::vector<AuthProfile>{kStale});
        for (const std::string& result : {r.login, r.renewal}) {
            EXPECT_EQ(result.rfind("服务器返回的" + c.field, 0), 0u) << result;
            EXPECT_NE(result.find(code), std::string::npos) << result;
            if (c.field == "令牌含有") {
                EXPECT_EQ(result.find("ukasz"), std::string::npos) << "a token is never shown";
            }
        }
        EXPECT_EQ(r.login, r.renewal);
    }
}

// An error reply is the server's error whatever its parts are: never
// "成功", never "未过期". A part that is no text is shown as written.
TEST_F(YggdrasilHostile, AnErrorOfAnyShapeIsAFailureInEveryOperation) {
    const struct {
        const char* form;
        const char* text;
    } cases[] = {
        {"error-number", "3:Invalid token."},
        {"error-object", "{}:Invalid token."},
        {"error-array", "[1]:Invalid token."},
        {"error-unheld", "?ukasz:Invalid token."},
        {"error-null", ":7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const LoginAndRenewal r = login_and_renewal(base(c.form));
        EXPECT_EQ(r.login, c.text);
        EXPECT_TRUE(r.logged_in.empty());
        EXPECT_EQ(yggdrasil_validate("valid-1", "c", base(c.form)), c.text);
        EXPECT_EQ(r.renewal, c.text);
        EXPECT_EQ(r.renewed, std::vector<AuthProfile>{kStale});
    }
}

TEST_F(YggdrasilHostile, EscapedNamesAreDecodedByEveryOperation) {
    const std::string name = "张三";  // sent as \u5f20\u4e09 only
    std::vector<AuthProfile> profiles;
    ASSERT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("escaped"), profiles), kAuthSuccess);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, name);

    ASSERT_EQ(yggdrasil_refresh("valid-1", "c", base("escaped"), profiles), kAuthSuccess);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, name);
    EXPECT_EQ(profiles[0].id, "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f");
    EXPECT_EQ(profiles[0].accessToken, "0123456789abcdef0123456789abcdef");
}

// A reply that names no player (a profile without a name or an id), holds
// no access token, or is not the JSON asked for (a gzip body nobody asked
// for) is a failure, never "成功": the launch would go on with an empty
// name and token. A reply listing no profile at all is "没有角色".
TEST_F(YggdrasilHostile, ARepliesWithoutANameAnIdOrATokenIsAFailure) {
    const std::string incomplete = kAuthIncomplete;
    EXPECT_EQ(incomplete, "服务器返回的数据缺少角色名、角色 ID 或令牌，已拒绝该回复。");
    const struct {
        const char* form;
        std::string authenticate, refresh;
    } cases[] = {
        {"no-name", incomplete, incomplete},
        {"no-id", incomplete, incomplete},
        {"empty-profile", incomplete, incomplete},
        {"null-profile", incomplete, incomplete},
        {"no-token", incomplete, incomplete},
        {"no-profile", kAuthNoProfile, kAuthNoProfile},
        {"gzip", kAuthUnknown, kAuthUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const LoginAndRenewal r = login_and_renewal(base(c.form));
        EXPECT_EQ(r.login, c.authenticate);
        EXPECT_TRUE(r.logged_in.empty());
        EXPECT_EQ(r.renewal, c.refresh);
        // A reply that lists no profile leaves none; a failure, what the caller had.
        EXPECT_EQ(r.renewed, c.refresh == kAuthNoProfile ? std::vector<AuthProfile>{} : std::vector<AuthProfile>{kStale});
    }
}

TEST_F(YggdrasilHostile, RepliesLargerThanAnyAuthenticationAnswerAreRefused) {
    // 6 MB of well-formed JSON, and a stream of "[" far beyond the limit
    // with no length given: neither is read past the limit.
    for (const std::string& form : {std::string("oversize"), "brackets-" + std::to_string(8 << 20)}) {
        SCOPED_TRACE(form);
        const LoginAndRenewal r = login_and_renewal(base(form));
        EXPECT_EQ(r.login, kAuthNoReply);
        EXPECT_TRUE(r.logged_in.empty());
        EXPECT_EQ(r.renewal, kAuthNoReply);
        EXPECT_EQ(r.renewed, std::vector<AuthProfile>{kStale});
    }
}

// Every profile of a login becomes an account, and the list shows 257: a
// reply naming more is refused before any of them is read, in the login
// and the renewal alike, and the refusal costs what the reply's size
// allows (about 43,000 empty profiles fill the cap). A reply naming as
// many as the list shows is read whole.
TEST_F(YggdrasilHostile, AReplyNamingMoreProfilesThanTheListShowsIsRefused) {
    std::vector<AuthProfile> profiles;
    {
        testenv::PeakRise rise;
        ASSERT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("many-257"), profiles), kAuthSuccess);
        std::printf("auth authenticate, 257 profiles: peak +%.1f MB\n", rise.megabytes());
        EXPECT_LT(rise.megabytes(), 32);
    }
    ASSERT_EQ(profiles.size(), 257u);
    EXPECT_EQ(profiles[256].name, "Player256");
    ASSERT_EQ(yggdrasil_refresh("valid-1", "c", base("many-257"), profiles), kAuthSuccess);
    EXPECT_EQ(profiles.size(), 257u);

    for (const char* form : {"many-258", "many-2000", "empty-43000"}) {
        SCOPED_TRACE(form);
        profiles = {kStale};
        testenv::PeakRise rise;
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base(form), profiles), kAuthTooManyProfiles);
        const double megabytes = rise.megabytes();
        std::printf("auth authenticate, %s: peak +%.1f MB\n", form, megabytes);
        EXPECT_LT(megabytes, 32);
        EXPECT_TRUE(profiles.empty());
        profiles = {kStale};
        EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base(form), profiles), kAuthTooManyProfiles);
        EXPECT_EQ(profiles, std::vector<AuthProfile>{kStale});
    }
}

// A reply at the cap is read and understood by every operation, and the
// peak working set rises by less than what its reader needs for the cap
// plus 32 MB while it is; one past the cap, in any form, is no reply. A
// 1 MiB answer (an earlier cap) took the launcher to 415 MB: the script
// engine that read the login and validation replies then.
TEST_F(YggdrasilHostile, AReplyAtTheCapIsReadWithinItsKindsMemory) {
    const size_t cap = kMaxAuthReplyBytes;
    enum Answer { understood, none, not_understood };
    struct Case {
        const char* shape;
        size_t bytes;
        Answer answer;
    };
    // A gzip body nobody asked for is not unpacked: its bytes are read as
    // they came (what each reader makes of them is its own).
    const Case cases[] = {
        {"length", cap - 1, understood}, {"length", cap, understood},  {"chunked", cap, understood},
        {"length", cap + 1, none},       {"chunked", cap + 1, none},   {"chunked", size_t{64} << 20, none},
        {"gzip", cap + 1, not_understood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.bytes));
        const std::string at = mock::https_url("/capped/" + tok + "/auth/" + c.shape + "/" + std::to_string(c.bytes));
        for (const char* operation : {"authenticate", "validate", "refresh"}) {
            SCOPED_TRACE(operation);
            std::vector<AuthProfile> profiles;
            std::string answer;
            testenv::PeakRise rise;
            if (operation[0] == 'a') answer = yggdrasil_authenticate("one@example.com", "secret", at, profiles);
            if (operation[0] == 'v') answer = yggdrasil_validate("a", "c", at);
            if (operation[0] == 'r') answer = yggdrasil_refresh("a", "c", at, profiles);
            const double megabytes = rise.megabytes();
            std::printf("auth %s %s %zu: peak +%.1f MB\n", operation, c.shape, c.bytes, megabytes);
            // Every reply is read natively: little more than its text (the
            // script engine took about 400 bytes a byte, 50 MB at the cap).
            EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 32);
            if (operation[0] == 'v' && c.answer != not_understood) {
                // A reply is an error (here one with empty parts); none means valid.
                EXPECT_EQ(answer, c.answer == none ? kTokenValid : ":");
            } else if (c.answer != not_understood) {
                EXPECT_EQ(answer == kAuthSuccess, c.answer == understood) << answer;
                EXPECT_EQ(answer == kAuthNoReply, c.answer == none) << answer;
                EXPECT_EQ(profiles.size(), c.answer == understood ? 1u : 0u);
            } else {
                EXPECT_NE(answer, kAuthNoReply);
            }
        }
    }
}

}  // namespace
}  // namespace online
