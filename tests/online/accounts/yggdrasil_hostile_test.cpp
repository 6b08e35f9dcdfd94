// The Yggdrasil client against authentication servers that answer badly on
// purpose (tests/mock/routes/yggdrasil_hostile.py): control characters in
// names and tokens, names sent as \u escapes, and replies too large for any
// authentication answer.
#include "online/accounts/yggdrasil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http_mock.h"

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
// profiles (about 70 KB) are read as they come.
TEST_F(YggdrasilHostile, ALongRealReplyIsStillRead) {
    std::vector<AuthProfile> profiles;
    ASSERT_EQ(yggdrasil_authenticate("one@example.com", "secret", base("many-1000"), profiles), kAuthSuccess);
    ASSERT_EQ(profiles.size(), 1000u);
    EXPECT_EQ(profiles[999].name, "Player999");
    ASSERT_EQ(yggdrasil_refresh("valid-1", "c", base("many-1000"), profiles), kAuthSuccess);
    EXPECT_EQ(profiles.size(), 1000u);
}

}  // namespace
}  // namespace online
