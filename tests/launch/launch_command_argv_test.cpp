// Values holding control characters (a NUL above all) against the stand-in
// javaw.exe: what a hostile server or file puts into a name, token or uuid,
// and what a settings box puts into the JVM arguments, must neither cut
// the game's command line nor reach the game.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "fakes/fake_javaw.h"
#include "fakes/fixture_zip.h"
#include "launch/game_launch.h"
#include "launch/launch_command.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

using namespace std::string_literals;

// Splits a command line with CommandLineToArgvW and turns each piece back into narrow text. If the
// call fails, the result is an empty vector. The array it returns is one allocation, so a single
// LocalFree releases it.
std::vector<std::string> split_windows_way(const std::string& command_line) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(platform::to_wide(command_line).c_str(), &argc);
    std::vector<std::string> out;
    for (int i = 0; argv && i < argc; ++i) out.push_back(platform::from_wide(argv[i]));
    if (argv) LocalFree(argv);
    return out;
}

// The cast to unsigned char keeps bytes 0x80 and above, such as UTF-8 sequences, out of the
// control range. Only bytes below 0x20 and DEL count.
bool has_control_character(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

class LaunchArgv : public ::testing::Test {
protected:
    // Each test gets a fresh game folder holding a minimal 1.12.2 version: its json with the
    // placeholder arguments, one gson library jar and the client jar. That is all launch_game
    // needs here to build and start a command.
    void SetUp() override {
        root_ = testenv::temp_folder("argv");
        program::game_folder = root_ + "\\.minecraft";
        launch::set_output_handlers(nullptr, nullptr);
        launch::init_game_process();
        const std::string v = program::game_folder + "\\versions\\1.12.2";
        ASSERT_TRUE(testenv::write_file(v + "\\1.12.2.json", R"({"id":"1.12.2","mainClass":"net.minecraft.client.main.Main",
            "assets":"1.12",
            "minecraftArguments":"--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type}",
            "libraries":[{"name":"com.google.code.gson:gson:2.8.0"}]})"));
        ASSERT_TRUE(testenv::write_file(
            program::game_folder + "\\libraries\\com\\google\\code\\gson\\gson\\2.8.0\\gson-2.8.0.jar", "gson"));
        ASSERT_TRUE(testenv::write_file(v + "\\1.12.2.jar", "client"));
    }
    void TearDown() override {
        HANDLE game = launch::game_process_handle();
        if (game && WaitForSingleObject(game, 0) == WAIT_TIMEOUT) TerminateProcess(game, 0);
        launch::release_game_process();
    }

    launch::LaunchOptions options() const {
        launch::LaunchOptions o;
        o.version = "1.12.2";
        o.java_path = fakes::javaw_path();
        o.player_name = "Steve";
        o.access_token = "0123456789abcdef0123456789abcdef";
        o.uuid = "fedcba9876543210fedcba9876543210";
        o.max_heap = "1024";
        o.jvm_arguments = "-Xmn128m";
        o.launcher_label = "Tavro Launcher";
        return o;
    }

    // Starts the quiet stand-in and gives what it recorded of its start.
    fakes::Record run(const launch::LaunchOptions& o) {
        const std::string record = root_ + "\\record.bin";
        // Deleting the old record first means a launch that writes nothing cannot pass with the
        // previous case's record.
        DeleteFileW(platform::to_wide(record).c_str());
        switches_.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1");
        std::string message = "unchanged";
        EXPECT_GT(launch::launch_game(o, message), 0) << message;
        HANDLE game = launch::game_process_handle();
        if (!game) {
            ADD_FAILURE() << "no game process to wait for";
            return {};
        }
        EXPECT_EQ(WaitForSingleObject(game, 20000), WAIT_OBJECT_0) << "waiting for the stand-in game to end";
        return fakes::parse_record(testenv::read_file(record));
    }

    std::string root_;
    fakes::Switches switches_;
};

TEST_F(LaunchArgv, ControlCharactersNeitherCutTheCommandLineNorReachTheGame) {
    struct Case {
        const char* what;
        void (*hostile)(launch::LaunchOptions&);
        void (*clean)(launch::LaunchOptions&);  // what the game must get instead
    };
    // Each hostile setup is paired with the clean options the game must receive. In names, tokens
    // and uuids, control characters are dropped: "Steve\x01\x1b[31m" keeps only "Steve[31m". In
    // JVM arguments each one becomes a blank: "\r\n" gives the two spaces before -Xss1M, and the
    // NUL gives the one before -Dx=1.
    const Case cases[] = {
        {"NUL in the name", [](launch::LaunchOptions& o) { o.player_name = "Ste\0ve"s; },
         [](launch::LaunchOptions& o) { o.player_name = "Steve"; }},
        {"escape sequence in the name", [](launch::LaunchOptions& o) { o.player_name = "Steve\x01\x1b[31m"; },
         [](launch::LaunchOptions& o) { o.player_name = "Steve[31m"; }},
        {"line break and option in the name", [](launch::LaunchOptions& o) { o.player_name = "Steve\r\n--demo"; },
         [](launch::LaunchOptions& o) { o.player_name = "Steve--demo"; }},
        {"NUL in the token", [](launch::LaunchOptions& o) { o.access_token = "0123\0abcd"s; },
         [](launch::LaunchOptions& o) { o.access_token = "0123abcd"; }},
        {"tab and DEL in the uuid", [](launch::LaunchOptions& o) { o.uuid = "fedc\tba\x7f"; },
         [](launch::LaunchOptions& o) { o.uuid = "fedcba"; }},
        // Free command-line text: a line break or NUL separates, as a blank.
        {"line breaks and NUL in the JVM arguments",
         [](launch::LaunchOptions& o) { o.jvm_arguments = "-Xmn128m\r\n-Xss1M\0-Dx=1"s; },
         [](launch::LaunchOptions& o) { o.jvm_arguments = "-Xmn128m  -Xss1M -Dx=1"; }},
    };
    // The run with unchanged options gives the argument count the non-JVM cases must keep.
    const fakes::Record plain = run(options());
    ASSERT_TRUE(plain.found);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launch::LaunchOptions hostile = options(), clean = options();
        c.hostile(hostile);
        c.clean(clean);
        const fakes::Record r = run(hostile);
        ASSERT_TRUE(r.found);
        const launch::LaunchCommandArgs& args = clean;
        const std::vector<std::string> want =
            split_windows_way("\"" + clean.java_path + "\" " + launch::build_launch_command(args));
        EXPECT_EQ(r.argv, want);
        for (const std::string& a : r.argv) EXPECT_FALSE(has_control_character(a)) << a;
        // JVM cases are left out of the count check, because a break turned into a blank adds
        // arguments: -Xss1M and -Dx=1 become arguments of their own.
        if (std::string(c.what).find("JVM") == std::string::npos) {
            EXPECT_EQ(r.argv.size(), plain.argv.size());
        }
    }
}

// Once its control characters are removed, such a name is empty. build_launch_command then gives
// kErrorNoName instead of a command.
TEST_F(LaunchArgv, ANameOfControlCharactersOnlyIsNoName) {
    launch::LaunchOptions o = options();
    o.player_name = "\0\x01\x1b"s;
    const launch::LaunchCommandArgs& a = o;
    EXPECT_EQ(launch::build_launch_command(a), launch::kErrorNoName);
}

}  // namespace
