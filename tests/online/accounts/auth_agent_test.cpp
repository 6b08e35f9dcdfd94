#include "online/accounts/auth_agent.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "core/util/files.h"

namespace online {
namespace {

AccountRecord account(int32_t type, std::string permit = {}, std::string url = {}) {
    AccountRecord a;
    a.ID = "P";
    a.type = type;
    a.permitId = std::move(permit);
    a.authlibInjectorUrl = std::move(url);
    return a;
}

const std::string kJar = std::string("PK\x03\x04 a small agent jar", 24);

TEST(AuthAgent, EachKindGetsItsJarAndOption) {
    std::string program = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(program + "\\authlib-injector.jar", kJar));
    std::string game = testenv::temp_folder("game") + "\\.minecraft";
    struct Case {
        AccountRecord account;
        std::string file;    // "" : none written
        std::string option;  // after the jar path
    };
    const Case cases[] = {
        {account(ACCOUNT_OFFICIAL), "", ""},
        {account(ACCOUNT_OFFLINE), "", ""},
        {account(ACCOUNT_PASSPORT, "0123abcd"), "nide8auth.jar", "=0123abcd"},
        {account(ACCOUNT_EXTERNAL, "", "https://skin.example.com"), "authlib.jar",
         "=https://skin.example.com/api/yggdrasil/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.type);
        std::string agent = "stale", error = "stale";
        ASSERT_TRUE(prepare_auth_agent(c.account, program, game, agent, error));
        EXPECT_EQ(error, "");
        if (c.file.empty()) {
            EXPECT_EQ(agent, "");
            continue;
        }
        std::string path = game + "\\" + c.file;
        EXPECT_EQ(agent, "-javaagent:\"" + path + "\"" + c.option);
        EXPECT_EQ(testenv::read_file(path), kJar);
    }
    EXPECT_EQ(testenv::files_in(game).size(), 2u);
}

// The game folder may hold a jar of that name the player put there (the
// passport's own agent, another version): the launch keeps it aside as
// found and names the copy, once; the launcher's own copy of the agent is
// replaced in silence.
TEST(AuthAgent, AJarOfThePlayersUnderTheAgentsNameIsKeptAsideAndNamed) {
    std::string program = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(program + "\\authlib-injector.jar", kJar));
    struct Case {
        const char* what;
        const char* found;  // nullptr: no file there
        bool kept;
    } cases[] = {
        {"none there", nullptr, false},
        {"the same jar", "", false},
        {"another jar", "PK\x03\x04 the passport's own agent", true},
        {"an empty file", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = testenv::temp_folder("game");
        const std::string target = game + "\\nide8auth.jar";
        std::string found;
        if (c.found) {
            found = *c.found == 0 ? kJar : std::string(c.found) == "-" ? std::string() : std::string(c.found);
            ASSERT_TRUE(testenv::write_file(target, found));
        }
        std::string agent, error, kept = "stale";
        ASSERT_TRUE(prepare_auth_agent(account(ACCOUNT_PASSPORT, "0123abcd"), program, game, agent, error, &kept));
        EXPECT_EQ(testenv::read_file(target), kJar);
        if (!c.kept) {
            EXPECT_EQ(kept, "");
            EXPECT_EQ(testenv::files_in(game).size(), 1u);
            continue;
        }
        ASSERT_NE(kept, "");
        EXPECT_EQ(kept.rfind(target + ".bad-", 0), 0u) << kept;
        EXPECT_EQ(testenv::read_file(kept), found);
        // The next launch finds the agent there and keeps nothing more.
        ASSERT_TRUE(prepare_auth_agent(account(ACCOUNT_PASSPORT, "0123abcd"), program, game, agent, error, &kept));
        EXPECT_EQ(kept, "");
        EXPECT_EQ(testenv::files_in(game).size(), 2u);
    }
}

TEST(AuthAgent, AMissingJarAnUnwritableTargetOrAnUnsafeServerStopTheLaunch) {
    std::string with_jar = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(with_jar + "\\authlib-injector.jar", kJar));
    std::string empty_jar = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(empty_jar + "\\authlib-injector.jar", ""));
    std::string without = testenv::temp_folder("prog");
    std::string game = testenv::temp_folder("game");
    // The target name taken by a folder: the jar cannot be written there.
    std::string blocked = testenv::temp_folder("game");
    ASSERT_TRUE(util::ensure_folder_exists(blocked + "\\authlib.jar"));
    struct Case {
        AccountRecord account;
        std::string program, game;
        std::string names;  // a text the message must hold
    };
    const Case cases[] = {
        {account(ACCOUNT_PASSPORT, "0123abcd"), without, game, "authlib-injector.jar"},
        {account(ACCOUNT_EXTERNAL, "", "https://a.example"), without, game, "authlib-injector.jar"},
        {account(ACCOUNT_EXTERNAL, "", "https://a.example"), empty_jar, game, "authlib-injector.jar"},
        {account(ACCOUNT_EXTERNAL, "", "https://a.example"), with_jar, blocked, blocked + "\\authlib.jar"},
        {account(ACCOUNT_EXTERNAL, "", "https://a.example\" -Dx=1"), with_jar, game, "https://a.example"},
        {account(ACCOUNT_PASSPORT, "a b"), with_jar, game, "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        std::string agent, error;
        EXPECT_FALSE(prepare_auth_agent(c.account, c.program, c.game, agent, error));
        EXPECT_EQ(agent, "");
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace online
