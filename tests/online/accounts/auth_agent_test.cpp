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
