// The whole command line for real version descriptions of the game and for
// the shapes that went wrong on them, compared byte for byte with the
// expected text in tests/fixtures/commands/ (the game folder written <GF>).
//
// TAVRO_UPDATE_GOLDEN=1 rewrites the expected files from the output; read
// the difference before committing it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/text.h"
#include "launch/game_paths.h"
#include "launch/launch_command.h"
#include "fakes/fixture_zip.h"
#include "launch/library.h"
#include "launch/natives.h"
#include "launch/version_fixtures.h"
#include "platform/text.h"

namespace {

std::string fixture(const std::string& name) {
    return testenv::read_file(testenv::source_folder() + "\\tests\\fixtures\\versions\\" + name + ".json");
}

// Installs a fixture as the version `id` (its file stored as it is: the
// fixtures are UTF-8 already).
void install(const std::string& id, const std::string& name) {
    const std::string text = fixture(name);
    ASSERT_FALSE(text.empty()) << name;
    ASSERT_TRUE(testenv::write_file(launch::version_json_path(id), text));
}

class GoldenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        gf_ = fixtures::new_game_folder();
        java_ = gf_.substr(0, gf_.size() - std::string("\\.minecraft").size()) + "\\jre 17\\bin\\javaw.exe";
        fixtures::touch(java_);
        for (const char* v : {"1.7.10", "1.12.2", "1.20.1"}) {
            install(v, v);
            fixtures::touch(launch::version_jar_path(v));
        }
        install("1.5.2-like", "1.5.2-like");
        fixtures::touch(launch::version_jar_path("1.5.2-like"));
        install("forge-1.20.1", "forge-1.20.1");
        install("tweaked-1.12.2", "tweaked-1.12.2");
        install("orphan", "orphan");
        // The logging configurations the download fetches.
        fixtures::touch(gf_ + "\\assets\\log_configs\\client-1.7.xml");
        fixtures::touch(gf_ + "\\assets\\log_configs\\client-1.12.xml");
    }

    launch::LaunchCommandArgs args(const std::string& version) const {
        launch::LaunchCommandArgs a;
        a.version = version;
        a.java_path = java_;
        a.player_name = "Steve";
        a.access_token = "0123456789abcdef0123456789abcdef";
        a.uuid = "fedcba9876543210fedcba9876543210";
        a.max_heap = "2048";
        a.launcher_label = "Tavro Launcher";
        return a;
    }

    // Compares with tests/fixtures/commands/<name>.txt.
    void expect_golden(const std::string& name, const std::string& command) const {
        const std::string general = util::replace_text(command, gf_, "<GF>", -1, 1, true);
        const std::string file = testenv::source_folder() + "\\tests\\fixtures\\commands\\" + name + ".txt";
        const char* update = std::getenv("TAVRO_UPDATE_GOLDEN");
        if (update && *update == '1') {
            ASSERT_TRUE(testenv::write_file(file, general + "\n"));
        }
        std::string want = testenv::read_file(file);
        ASSERT_FALSE(want.empty()) << "no expected text " << file;
        if (want.back() == '\n') want.pop_back();
        EXPECT_EQ(general, want) << name;
    }

    std::string gf_;
    std::string java_;
};

TEST_F(GoldenCommand, RealVersionsOfTheGame) {
    for (const char* v : {"1.7.10", "1.12.2", "1.20.1"}) {
        SCOPED_TRACE(v);
        expect_golden(v, launch::build_launch_command(args(v)));
    }
}

TEST_F(GoldenCommand, PositionalNameAndSessionComeFirst) {
    launch::LaunchCommandArgs a = args("1.5.2-like");
    a.window_height = "720";
    a.window_width = "1280";
    a.server = "mc.example.net:25570";
    const std::string command = launch::build_launch_command(a);
    expect_golden("1.5.2-like", command);
    // The launch wrapper takes the first two bare arguments as the name and
    // the session: nothing may stand before them.
    EXPECT_NE(command.find("net.minecraft.launchwrapper.Launch  Steve 0123456789abcdef0123456789abcdef --gameDir"),
              std::string::npos)
        << command;
}

TEST_F(GoldenCommand, ModernForgeChildWithModulePathOptions) {
    const std::string command = launch::build_launch_command(args("forge-1.20.1"));
    expect_golden("forge-1.20.1", command);
    // Each option the launcher gives itself appears once.
    for (const char* once : {"-Djava.library.path=", "-XX:HeapDumpPath=", " -cp ", "-Djna.tmpdir="}) {
        const size_t first = command.find(once);
        ASSERT_NE(first, std::string::npos) << once;
        EXPECT_EQ(command.find(once, first + 1), std::string::npos) << once;
    }
}

TEST_F(GoldenCommand, ChildWithoutMainClassUsesItsParents) {
    const std::string command = launch::build_launch_command(args("tweaked-1.12.2"));
    expect_golden("tweaked-1.12.2", command);
    EXPECT_NE(command.find("\"  net.minecraft.client.main.Main  --username"), std::string::npos) << command;
}

TEST_F(GoldenCommand, MissingClientJarAndMissingParent) {
    DeleteFileW(platform::to_wide(launch::version_jar_path("1.12.2")).c_str());
    expect_golden("1.12.2-without-jar", launch::build_launch_command(args("1.12.2")));
    expect_golden("orphan", launch::build_launch_command(args("orphan")));
}

TEST_F(GoldenCommand, LogConfigurationOnlyWhenItsFileIsThere) {
    struct Case {
        const char* version;
        const char* file;
    };
    for (const Case& c : {Case{"1.7.10", "client-1.7.xml"}, Case{"1.12.2", "client-1.12.xml"}}) {
        SCOPED_TRACE(c.version);
        const std::string file = gf_ + "\\assets\\log_configs\\" + c.file;
        const std::string option = "\"-Dlog4j.configurationFile=" + file + "\"";
        std::string command = launch::build_launch_command(args(c.version));
        // A JVM option: after the natives folder, before the class path.
        const size_t at = command.find(option);
        ASSERT_NE(at, std::string::npos) << command;
        EXPECT_LT(command.find("-Djava.library.path="), at);
        EXPECT_LT(at, command.find(" -cp "));

        ASSERT_TRUE(DeleteFileW(platform::to_wide(file).c_str()));
        command = launch::build_launch_command(args(c.version));
        EXPECT_EQ(command.find("-Dlog4j.configurationFile"), std::string::npos) << command;
    }
    // A child names no logging of its own and takes its parent's.
    EXPECT_EQ(launch::build_launch_command(args("tweaked-1.12.2")).find("-Dlog4j.configurationFile"), std::string::npos);
    fixtures::touch(gf_ + "\\assets\\log_configs\\client-1.12.xml");
    EXPECT_NE(launch::build_launch_command(args("tweaked-1.12.2")).find("-Dlog4j.configurationFile="),
              std::string::npos);
}

TEST_F(GoldenCommand, LogConfigurationNamesNeverLeaveTheirFolder) {
    for (const char* id : {"..\\..\\evil.xml", "../evil.xml", "a/b.xml", "C:evil.xml", ".."}) {
        SCOPED_TRACE(id);
        std::string text = fixture("1.12.2");
        text = util::replace_text(text, "\"client-1.12.xml\"", "\"" + util::replace_text(id, "\\", "\\\\") + "\"");
        ASSERT_TRUE(testenv::write_file(launch::version_json_path("1.12.2"), text));
        fixtures::touch(gf_ + "\\evil.xml");
        fixtures::touch(gf_ + "\\assets\\evil.xml");
        EXPECT_EQ(launch::build_launch_command(args("1.12.2")).find("-Dlog4j.configurationFile"), std::string::npos);
    }
}

// The natives of an osx-only build of a library are neither listed (so not
// downloaded or required) nor put on the class path.
TEST_F(GoldenCommand, NativesObeyTheirLibrarysRules) {
    std::vector<launch::LibraryEntry> natives;
    launch::list_native_libraries("1.12.2", natives);
    std::vector<std::string> names;
    for (const auto& e : natives) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
                                               "net.java.jinput:jinput-platform:2.0.5",
                                               "com.mojang:text2speech:1.10.3"}));
    natives.clear();
    launch::list_native_libraries("1.5.2-like", natives);
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_EQ(natives[0].name, "org.lwjgl.lwjgl:lwjgl-platform:2.9.0");
    EXPECT_EQ(natives[1].name, "net.java.jinput:jinput-platform:2.0.5");
    // 1.7.10's twitch natives: allowed everywhere but Linux, and one only
    // on Windows.
    natives.clear();
    launch::list_native_libraries("1.7.10", natives);
    EXPECT_EQ(natives.size(), 4u);
}

// 1.12.2 lists LWJGL 2.9.4 for Windows and 2.9.2 for macOS only; the
// macOS build's DLLs must not overwrite the right ones.
TEST_F(GoldenCommand, NativesOfAnotherSystemsBuildAreNotExtracted) {
    const std::string libs = gf_ + "\\libraries\\org\\lwjgl\\lwjgl\\lwjgl-platform\\";
    ASSERT_TRUE(testenv::write_file(
        libs + "2.9.4-nightly-20150209\\lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar",
        fakes::zip_archive({{"lwjgl64.dll", "2.9.4 for Windows"}})));
    ASSERT_TRUE(testenv::write_file(
        libs + "2.9.2-nightly-20140822\\lwjgl-platform-2.9.2-nightly-20140822-natives-windows.jar",
        fakes::zip_archive({{"lwjgl64.dll", "2.9.2 for macOS"}, {"only-in-2.9.2.dll", "x"}})));
    launch::extract_natives("1.12.2");
    const std::string folder = launch::natives_folder("1.12.2");
    EXPECT_EQ(testenv::read_file(folder + "\\lwjgl64.dll"), "2.9.4 for Windows");
    EXPECT_EQ(GetFileAttributesW(platform::to_wide(folder + "\\only-in-2.9.2.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
