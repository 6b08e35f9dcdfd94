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

TEST_F(YggdrasilHostile, ControlCharactersInNamesOrTokensRefuseTheReply) {
    for (const char* form : {"nul-name", "nul-token", "ctl-name", "newline-id"}) {
        SCOPED_TRACE(form);
        std::vector<AuthProfile> profiles{kStale};
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base(form), profiles), kAuthBadCharacters);
        EXPECT_TRUE(profiles.empty());

        // A refresh that is refused leaves what the caller had.
        profiles = {kStale};
        EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base(form), profiles), kAuthBadCharacters);
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(profiles[0], kStale);
    }
}

// A raw TAB inside a JSON string is no JSON, but the launcher's own reader
// takes it; the script engine's refuses the reply.
TEST_F(YggdrasilHostile, ARawControlCharacterInATokenIsRefusedToo) {
    std::vector<AuthProfile> profiles{kStale};
    EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base("raw-ctl-client"), profiles), kAuthBadCharacters);
    EXPECT_EQ(profiles, std::vector<AuthProfile>{kStale});
    EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("raw-ctl-client"), profiles), kAuthUnknown);
    EXPECT_TRUE(profiles.empty());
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
    const std::string incomplete = "服务器返回的数据缺少角色名、角色 ID 或令牌，已拒绝该回复。";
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
        std::vector<AuthProfile> profiles{kStale};
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base(c.form), profiles), c.authenticate);
        EXPECT_TRUE(profiles.empty());
        profiles = {kStale};
        EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base(c.form), profiles), c.refresh);
        // A reply that lists no profile leaves none; a failure, what the caller had.
        EXPECT_EQ(profiles, c.refresh == kAuthNoProfile ? std::vector<AuthProfile>{} : std::vector<AuthProfile>{kStale});
    }
}

TEST_F(YggdrasilHostile, RepliesLargerThanAnyAuthenticationAnswerAreRefused) {
    // 6 MB of well-formed JSON, and a stream of "[" far beyond the limit
    // with no length given: neither is read past the limit.
    for (const std::string& form : {std::string("oversize"), "brackets-" + std::to_string(8 << 20)}) {
        SCOPED_TRACE(form);
        std::vector<AuthProfile> profiles{kStale};
        EXPECT_EQ(yggdrasil_authenticate("one@example.com", "secret", base(form), profiles), kAuthNoReply);
        EXPECT_TRUE(profiles.empty());
        profiles = {kStale};
        EXPECT_EQ(yggdrasil_refresh("valid-1", "c", base(form), profiles), kAuthNoReply);
        EXPECT_EQ(profiles, std::vector<AuthProfile>{kStale});
    }
}

// The bound leaves room for far more than any real reply: a thousand
// profiles (about 70 KB) are read as they come, within the reader's memory.
TEST_F(YggdrasilHostile, ALongRealReplyIsStillRead) {
    std::vector<AuthProfile> profiles;
    testenv::PeakRise rise;
    ASSERT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("many-1000"), profiles), kAuthSuccess);
    const double megabytes = rise.megabytes();
    std::printf("auth authenticate, a thousand profiles: peak +%.1f MB\n", megabytes);
    EXPECT_LT(megabytes, 64);
    ASSERT_EQ(profiles.size(), 1000u);
    EXPECT_EQ(profiles[999].name, "Player999");
    ASSERT_EQ(yggdrasil_refresh("valid-1", "c", base("many-1000"), profiles), kAuthSuccess);
    EXPECT_EQ(profiles.size(), 1000u);
}

// A reply at the cap is read and understood by every operation, and the
// peak working set rises by less than what its reader needs for the cap
// plus 32 MB while it is; one past the cap, in any form, is no reply. A
// 1 MiB answer (the cap until now) took the launcher to 415 MB: the script
// engine that reads the login and validation replies.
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
            // The script engine reading the login and validation replies
            // takes about 400 bytes for each byte of text (50 MB at the
            // cap); the native reader of the refresh reply little more than
            // the text.
            const double engine = operation[0] == 'r' ? 1.0 : 400.0;
            EXPECT_LT(megabytes, engine * static_cast<double>(cap) / (1 << 20) + 32);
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
