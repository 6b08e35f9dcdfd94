#include "online/accounts/auth_agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "common/test_env.h"
#include "core/util/files.h"
#include "platform/text.h"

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

// A launch that stops leaves a jar of the player's under the agent's name
// as it found it, and nothing beside it the player is not told of: a jar
// another program holds open (a game of another launcher still running)
// cannot be replaced, and a copy kept for that replacement is named in the
// error, once, however often the launch is tried; a server the agent cannot
// be given stops the launch before the jar is touched. A jar marked
// read-only is replaced and named, or (where the rename over it is refused)
// stays as it is.
TEST(AuthAgent, ALaunchThatStopsLeavesTheJarOfThePlayersAsFoundAndTellsOfItsCopy) {
    std::string program = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(program + "\\authlib-injector.jar", kJar));
    enum Hold { none, read_only, held_open };
    struct Case {
        const char* what;
        AccountRecord account;
        const char* file;
        Hold hold;
        const char* names;  // in the message; "" : the jar's path
    };
    const Case cases[] = {
        {"held open", account(ACCOUNT_PASSPORT, "0123abcd"), "nide8auth.jar", held_open, ""},
        {"read-only", account(ACCOUNT_PASSPORT, "0123abcd"), "nide8auth.jar", read_only, ""},
        {"a server that would change the command line", account(ACCOUNT_EXTERNAL, "", "https://a.example\" -Dx=1"),
         "authlib.jar", none, "https://a.example"},
        {"a passport server id with a space", account(ACCOUNT_PASSPORT, "a b"), "nide8auth.jar", none, "a b"},
    };
    const std::string found = "PK\x03\x04 the passport's own agent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game = testenv::temp_folder("game");
        const std::string target = game + "\\" + c.file;
        ASSERT_TRUE(testenv::write_file(target, found));
        const std::wstring wide = platform::to_wide(target);
        if (c.hold == read_only) {
            ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.hold == held_open) {
            held = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch);
            std::string agent, error, kept = "stale";
            const bool ready = prepare_auth_agent(c.account, program, game, agent, error, &kept);
            std::vector<std::string> beside;
            for (const std::string& name : testenv::files_in(game))
                if (name != c.file) beside.push_back(game + "\\" + name);
            if (ready && c.hold == read_only) {
                EXPECT_EQ(testenv::read_file(target), kJar);
                ASSERT_EQ(beside.size(), 1u);
                EXPECT_EQ(testenv::read_file(beside[0]), found);
                EXPECT_EQ(kept, launch == 0 ? beside[0] : "");
                continue;
            }
            EXPECT_FALSE(ready);
            EXPECT_EQ(agent, "");
            EXPECT_NE(error.find(*c.names ? std::string(c.names) : target), std::string::npos) << error;
            EXPECT_EQ(kept, "");
            EXPECT_EQ(testenv::read_file(target), found);
            ASSERT_LE(beside.size(), 1u);
            if (c.hold == none) EXPECT_TRUE(beside.empty());
            for (const std::string& copy : beside) {
                EXPECT_EQ(testenv::read_file(copy), found);
                EXPECT_NE(error.find(copy), std::string::npos) << error;
            }
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The agent the last launch put there is left as it lies: a second launch
// writes nothing, so the jar keeps its bytes, its time and its identity (a
// game still running from it, or a jar marked read-only, is no obstacle).
TEST(AuthAgent, TheSameAgentAlreadyThereIsLeftUntouched) {
    std::string program = testenv::temp_folder("prog");
    ASSERT_TRUE(testenv::write_file(program + "\\authlib-injector.jar", kJar));
    struct Case {
        AccountRecord account;
        const char* file;
        bool read_only;
    };
    const Case cases[] = {
        {account(ACCOUNT_PASSPORT, "0123abcd"), "nide8auth.jar", false},
        {account(ACCOUNT_EXTERNAL, "", "https://skin.example.com"), "authlib.jar", false},
        {account(ACCOUNT_EXTERNAL, "", "https://skin.example.com"), "authlib.jar", true},
    };
    // What a rewrite would change: the last write time (set far back here)
    // and the file's number on its volume (a rename puts another file there).
    auto same_stamp = [](const util::FileIdentity& a, const util::FileIdentity& b) {
        return a.written == b.written && a.same_file(b);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.read_only ? ", read-only" : ""));
        const std::string game = testenv::temp_folder("game");
        const std::string target = game + "\\" + c.file;
        const std::wstring wide = platform::to_wide(target);
        std::string first, agent, error, kept;
        ASSERT_TRUE(prepare_auth_agent(c.account, program, game, first, error, &kept)) << error;
        // 2001-01-01, long before any write of this run.
        const FILETIME long_ago{0xC89DC000u, 0x01C07385u};
        {
            HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &long_ago));
            CloseHandle(h);
        }
        if (c.read_only) {
            ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        util::FileIdentity before, after;
        ASSERT_TRUE(util::file_identity(wide, before));
        ASSERT_EQ(before.written, (uint64_t{long_ago.dwHighDateTime} << 32) | long_ago.dwLowDateTime);

        kept = "stale";
        EXPECT_TRUE(prepare_auth_agent(c.account, program, game, agent, error, &kept)) << error;
        EXPECT_EQ(agent, first);
        EXPECT_EQ(kept, "");
        ASSERT_TRUE(util::file_identity(wide, after));
        EXPECT_TRUE(same_stamp(after, before)) << "the agent was written again";
        EXPECT_EQ(testenv::read_file(target), kJar);
        EXPECT_EQ(testenv::files_in(game), std::vector<std::string>{c.file});
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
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
