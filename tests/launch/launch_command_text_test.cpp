/*
 * Tests the text helpers behind the launch command: quoting an argument, dropping repeated
 * options, and joining game arguments along the inheritance chain. Through build_launch_command it
 * also checks that unusual values in the name, token, uuid, server and version description each
 * stay a single argument. The round-trip checks split the built command with CommandLineToArgvW.
 * They then compare the argument count and every position with a build that uses plain values.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "launch/launch_command.h"
#include "launch/version_fixtures.h"
#include "platform/text.h"

using launch::quote_argument;
using launch::remove_duplicate_options;

namespace {

// The command split the way a Windows program splits its command line.
std::vector<std::string> split_command(const std::string& command) {
    // A program name is put in front because CommandLineToArgvW parses the first token by
    // different rules. The loop skips it by starting at 1.
    const std::wstring line = L"javaw.exe " + platform::to_wide(command);
    int n = 0;
    // The array is allocated by the system in one block and released with LocalFree below.
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i) out.push_back(platform::from_wide(argv[i]));
    LocalFree(argv);
    return out;
}

std::string value_after(const std::vector<std::string>& argv, const std::string& option) {
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == option) return argv[i + 1];
    return "<none>";
}

}  // namespace

// Values are quoted only for a blank or a quote. Backslashes are doubled only before a quote or at
// the end of a quoted value, as "a b\" becomes "a b\\". Control characters are removed first. An
// input made only of controls comes out as a quoted empty pair, while an empty input stays empty.
TEST(QuoteArgument, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* value;
        const char* want;
    };
    const Case cases[] = {
        {"", ""},
        {"Steve", "Steve"},
        {"a\\b", "a\\b"},
        {"名字", "名字"},
        {"a b", "\"a b\""},
        // Control characters never reach the command line: a tab or line
        // break would split it, a NUL end it.
        {"a\tb", "ab"},
        {"a\r\nb c", "\"ab c\""},
        {"\x01\x1b", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a b\\", "\"a b\\\\\""},
        {"a b\\\\", "\"a b\\\\\\\\\""},
        {"\"", "\"\\\"\""},
        // A 936 pair whose trail byte is 0x5C is not a backslash.
        {"\xB1\x5C\"", "\"\xB1\x5C\\\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_argument(c.value), c.want) << c.value;
    // quote_argument_always quotes even values that need no quotes.
    EXPECT_EQ(launch::quote_argument_always("Steve"), "\"Steve\"");
    EXPECT_EQ(launch::quote_argument_always(""), "\"\"");
}

// A value counts as contained when exactly three arguments come back and the middle one equals it.
// Trailing backslashes, UNC paths and quotes are the cases that could merge it with "--after".
TEST(QuoteArgument, WindowsSplitsEveryQuotedValueBackIntoItself) {
    const char* values[] = {"a b", "a\"b", "a\\\"b --x", "x\\", "x \\", "\\\\server\\share dir\\", "\" \"",
                            "名字 \"中文\\", "a\\\\\"\"b", "--demo --server evil"};
    for (const char* v : values) {
        const std::vector<std::string> argv = split_command("--before " + quote_argument(v) + " --after");
        ASSERT_EQ(argv.size(), 3u) << v;
        EXPECT_EQ(argv[1], v);
        EXPECT_EQ(argv[2], "--after");
    }
}

// Only the first occurrence of each "--" option is kept; each later repeat is removed together
// with its value. The blank before the removed text remains, as in "--a 1 --a 2" becoming "--a 1
// ". A lone "-" or "--" is not treated as an option.
TEST(RemoveDuplicateOptions, KeepsTheFirstOfEachOption) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"--username a --username b", "--username a "},
        {"--username a --version 1 --username b --gameDir c", "--username a --version 1 --gameDir c"},
        {"--a 1 --b 2 --a 3 --c 4", "--a 1 --b 2 --c 4"},
        {"--a 1 --a 2 --a 3 --a 4", "--a 1 "},
        {"--gameDir \"C:\\x y\" --gameDir \"D:\\z\" --w 1", "--gameDir \"C:\\x y\" --w 1"},
        // An unclosed quote takes the rest of the text.
        {"--a 1 --a \"x --b 2", "--a 1 "},
        // An option with no value at the very end stays.
        {"--a 1 --a", "--a 1 --a"},
        // Values are scanned too: "--b" inside one counts as an option.
        {"--a x--b --b 1", "--a x--b "},
        {"--tweakClass A --tweakClass B", "--tweakClass A "},
        {"", ""},
        {"-", "-"},
        {"--", "--"},
        {"no options at all", "no options at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(remove_duplicate_options(c.text), c.want) << c.text;
}

TEST(CollectGameArguments, JoinsTheChainOnce) {
    fixtures::new_game_folder();
    fixtures::write_version("parent", R"({"minecraftArguments": "--username ${auth_player_name} --version ${version_name}"})");
    fixtures::write_version("same", R"({"inheritsFrom": "parent", "minecraftArguments": "--username ${auth_player_name} --version ${version_name}"})");
    fixtures::write_version("more", R"({"inheritsFrom": "parent", "minecraftArguments": "--tweakClass X"})");
    fixtures::write_version("mixed", R"({"arguments": {"game": ["--a", "1",
        {"rules": [{"action": "allow"}], "value": ["--b", "2"]}, "--c", {"value": "--d"}, "3"]}})");
    fixtures::write_version("rules-only", R"({"arguments": {"game": [
        {"rules": [], "value": ["--b", "2"]}, {"rules": [], "value": ["--c"]}, {"rules": [], "value": []}, 5]}})");
    fixtures::write_version("child-of-mixed", R"({"inheritsFrom": "mixed", "arguments": {"game": ["--a", "1"]},
        "minecraftArguments": "  --old x  "})");
    fixtures::write_version("nothing", R"({"arguments": {"game": []}})");

    EXPECT_EQ(launch::collect_game_arguments("parent"), "--username ${auth_player_name} --version ${version_name}");
    // The child's text already contains the parent's list in full, so it is added only once.
    EXPECT_EQ(launch::collect_game_arguments("same"), "--username ${auth_player_name} --version ${version_name}");
    // The child's arguments come first and the parent's are appended after them.
    EXPECT_EQ(launch::collect_game_arguments("more"),
              "--tweakClass X --username ${auth_player_name} --version ${version_name}");
    // Only the plain strings are kept here; both objects in the game list add nothing.
    EXPECT_EQ(launch::collect_game_arguments("mixed"), "--a 1 --c 3");
    EXPECT_EQ(launch::collect_game_arguments("rules-only"), "--b --c");
    // Containment is what counts: the parent's list begins with the child's
    // but is not inside the text so far, so it is added whole.
    EXPECT_EQ(launch::collect_game_arguments("child-of-mixed"), "--old x   --a 1 --a 1 --c 3");
    EXPECT_EQ(launch::collect_game_arguments("nothing"), "");
    EXPECT_EQ(launch::collect_game_arguments("no-such-version"), "");
}

namespace {

// Token, uuid and server are all given, so no random source is needed and every argument position
// stays the same between builds.
class HostileValues : public ::testing::Test {
protected:
    void SetUp() override {
        gf_ = fixtures::new_game_folder();
        fixtures::write_version(fixtures::kLegacyId, fixtures::kLegacy);
        java_ = gf_ + "\\javaw.exe";
        fixtures::touch(java_);
    }
    launch::LaunchCommandArgs args() const {
        launch::LaunchCommandArgs a;
        a.version = fixtures::kLegacyId;
        a.java_path = java_;
        a.player_name = "Steve";
        a.access_token = "secret-token";
        a.uuid = "0123";
        a.max_heap = "1024";
        a.server = "mc.example.com:25565";
        a.launcher_label = "Tavro Launcher";
        return a;
    }
    std::string gf_, java_;
};

}  // namespace

// Each name must leave the argument count and every other position exactly as in the plain build.
// Only the position that held "Steve" may change.
TEST_F(HostileValues, APlayerNameChangesNothingButItself) {
    const std::vector<std::string> plain = split_command(launch::build_launch_command(args()));
    ASSERT_EQ(value_after(plain, "--username"), "Steve");
    const char* names[] = {
        "x --demo",
        "a\"b --server evil.example --port 1",
        "x\\\" --quickPlayMultiplayer evil",
        "x\\",
        "x \\",
        "${auth_access_token}",  // must not pull the token into the name
        "${game_directory}",
        "x--version",            // must not make the real --version a repeat
        "--uuid",
        "\t-Dx=y",
        "名字\"-cp",
        "x\" \"y",
        "a&calc",
    };
    for (const char* name : names) {
        launch::LaunchCommandArgs a = args();
        a.player_name = name;
        const std::vector<std::string> argv = split_command(launch::build_launch_command(a));
        ASSERT_EQ(argv.size(), plain.size()) << name;
        // The name arrives whole, less its control characters.
        std::string arrives = name;
        // A tab is the only control character in these names, and quote_argument removes it.
        std::erase(arrives, '\t');
        for (size_t i = 0; i < argv.size(); ++i) {
            if (plain[i] == "Steve")
                EXPECT_EQ(argv[i], arrives);
            else
                EXPECT_EQ(argv[i], plain[i]) << name << " at " << i;
        }
    }
}

// A value cut after the first byte of a two-byte character: converted to
// UTF-16 that byte would swallow the quote or blank after it.
TEST_F(HostileValues, AValueEndingInAHalfCharacterChangesNothingButItself) {
    launch::LaunchCommandArgs base = args();
    base.agent_argument = "-javaagent:a.jar";
    const std::vector<std::string> plain = split_command(launch::build_launch_command(base));
    // First bytes from each region of the code page: the extension rows,
    // the symbol rows, the user-defined rows and the ideograph rows.
    const unsigned char leads[] = {0x81, 0xA0, 0xA1, 0xA9, 0xAA, 0xAF, 0xB0, 0xD7, 0xF7, 0xF8, 0xFE};
    const char* stems[] = {"abc", "ab c", "ab\\", "a b\\", "中文", "a\"", "x --demo"};
    for (unsigned char lead : leads) {
        for (const char* stem : stems) {
            // The stem plus one lead byte must arrive as just the stem, so the unpaired lead byte
            // is dropped rather than merging with the quote or blank after it.
            const std::string cut = std::string(stem) + static_cast<char>(lead);
            SCOPED_TRACE(std::string(stem) + " + " + std::to_string(lead));
            launch::LaunchCommandArgs a = base;
            a.player_name = cut;
            // The uuid and the agent option also end in a lead byte. Their positions must still
            // match the plain build, so the byte is dropped from them as well.
            a.uuid = "0123" + std::string(1, static_cast<char>(lead));
            a.agent_argument = "-javaagent:a.jar" + std::string(1, static_cast<char>(lead));
            const std::vector<std::string> argv = split_command(launch::build_launch_command(a));
            ASSERT_EQ(argv.size(), plain.size());
            for (size_t i = 0; i < argv.size(); ++i) {
                if (plain[i] == "Steve")
                    EXPECT_EQ(argv[i], stem);
                else
                    EXPECT_EQ(argv[i], plain[i]) << " at " << i;
            }
        }
    }
}

TEST_F(HostileValues, TokenUuidServerAndDescriptionValuesStayInside) {
    launch::LaunchCommandArgs a = args();
    a.access_token = "tok\" --demo";
    a.uuid = "u u";
    a.server = "evil --demo:25566 --x";
    fixtures::write_version("odd", R"({"inheritsFrom": "..\\..\\..\\x", "mainClass": "Main -Dexploit=1",
      "assets": "1.8 --demo", "minecraftArguments": "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token}",
      "libraries": [{"name": "a:b\" -Dx=1 \":1"}, {"name": "a:ok:1"}]})");
    a.version = "odd";
    const std::string command = launch::build_launch_command(a);
    const std::vector<std::string> argv = split_command(command);
    EXPECT_EQ(value_after(argv, "--accessToken"), "tok\" --demo");
    EXPECT_EQ(value_after(argv, "--uuid"), "u u");
    // The server is split at its last colon: "evil --demo" and "25566 --x" each arrive as one
    // argument.
    EXPECT_EQ(value_after(argv, "--server"), "evil --demo");
    EXPECT_EQ(value_after(argv, "--port"), "25566 --x");
    EXPECT_EQ(value_after(argv, "--assetIndex"), "1.8 --demo");
    // The library whose name holds a quote is left off the class path. "a:ok:1" maps to
    // libraries\a\ok\1\ok-1.jar, followed by the version's own jar.
    EXPECT_EQ(value_after(argv, "-cp"), gf_ + "\\libraries\\a\\ok\\1\\ok-1.jar;" + gf_ + "\\versions\\odd\\odd.jar");
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "Main -Dexploit=1"), 1);
    EXPECT_EQ(std::count(argv.begin(), argv.end(), "--demo"), 0);
    // The parent named by a path gives no client-jar option.
    EXPECT_EQ(command.find("-Dminecraft.client.jar"), std::string::npos);
    // No jvm_arguments are given, so the fixed option comes first and nothing has slipped in
    // before it.
    EXPECT_EQ(argv.front(), "-XX:+IgnoreUnrecognizedVMOptions");
}

TEST_F(HostileValues, TheBatchFileRunsTheSameCommand) {
    launch::LaunchCommandArgs a = args();
    // This name holds a line break and the batch operators &, |, % and ^.
    a.player_name = "a&calc|x\r\nb%PATH%^";
    a.batch = 1;
    const std::string batch = launch::build_launch_command(a);
    // Three lines, whatever the values hold.
    EXPECT_EQ(batch.rfind("@echo off\r\n\"" + java_ + "\" ", 0), 0u);
    // "\r\nPAUSE" is 7 bytes, so it must end the text.
    EXPECT_EQ(batch.size() - batch.find("\r\nPAUSE"), 7u);
    size_t lines = 0;
    // Two CRLFs mean three lines: the line break inside the name was removed rather than passed
    // through.
    for (size_t p = 0; (p = batch.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(lines, 2u);
    // The name's line break is gone, its operators are escaped outside
    // quotes and the percent signs doubled.
    EXPECT_NE(batch.find("--username a^&calc^|xb%%PATH%%^^ "), std::string::npos) << batch;
    a.player_name = "a&calc|x b%PATH%^";
    // Inside quotes only the percent signs are doubled; & | and ^ stay as they are.
    EXPECT_NE(launch::build_launch_command(a).find("--username \"a&calc|x b%%PATH%%^\" "), std::string::npos);

    // Outside quotes the operators are escaped.
    a.player_name = "a&calc";
    EXPECT_NE(launch::build_launch_command(a).find("--username a^&calc "), std::string::npos);
    a.batch = 0;
    // The plain command does not escape anything for the batch interpreter.
    EXPECT_NE(launch::build_launch_command(a).find("--username a&calc "), std::string::npos);
}
