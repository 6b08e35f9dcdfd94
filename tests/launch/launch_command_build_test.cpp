/*
 * Checks build_launch_command against whole expected command texts for each version era in the
 * fixtures: legacy, rule objects, classifiers, and Forge and Fabric children. It also covers the
 * order of error texts, the legacy assets folder and version members that are missing. SetUp
 * replaces the random text source with a counter so that generated identifiers are predictable,
 * and TearDown restores the previous source. SetUp also creates a game folder and a java
 * executable beside it. Expected texts use <GF> and <J> placeholders, which x() expands before
 * comparing.
 */
#include <gtest/gtest.h>

#include "core/util/text.h"
#include "launch/launch_command.h"
#include "launch/library.h"
#include "launch/version_fixtures.h"

using launch::build_launch_command;
using launch::LaunchCommandArgs;

namespace {

// Counts calls to fixed_random. SetUp resets it, and tests check it afterwards: 2 when both token
// and uuid had to be generated, 0 when both were given.
int g_random_calls = 0;
// First call "AAAA...", second "BBBB..." (after upper-casing): the token is
// made first, then the uuid.
std::string fixed_random(int count) { return std::string(count, static_cast<char>('a' + g_random_calls++)); }

// The expected token and uuid, assuming the builder asks the random source for 32 characters each
// time.
const std::string kA(32, 'A');
const std::string kB(32, 'B');

// The fixed JVM options, cut just before the heap number so each test can put its own max_heap
// there. kJvmAfterHeap resumes with the "m" unit and ends by opening the quoted library path,
// which the tests complete with the natives folder.
const char* kJvmFixed =
    " -XX:+IgnoreUnrecognizedVMOptions -XX:+UseConcMarkSweepGC -Xmx";
const char* kJvmAfterHeap =
    "m -Dfml.ignoreInvalidMinecraftCertificates=true -Dfml.ignorePatchDiscrepancies=true "
    "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump -Djava.library.path=\"";

class LaunchCommand : public ::testing::Test {
protected:
    void SetUp() override {
        g_random_calls = 0;
        // set_random_text_source returns the source it replaces. That source is kept in previous_
        // so TearDown can put it back and later tests are not left with fixed_random.
        previous_ = launch::set_random_text_source(&fixed_random);
        gf_ = fixtures::new_game_folder();
        fixtures::write_all_eras();
        // Drops "\.minecraft" from the game folder and places a "jre 8" folder beside it. The
        // blank in that path is why the batch form quotes it.
        java_ = gf_.substr(0, gf_.size() - std::string("\\.minecraft").size()) + "\\jre 8\\bin\\javaw.exe";
        // The file must exist for the java check to pass; ErrorsComeInTheirOrder appends
        // ".missing" to fail that check on purpose.
        fixtures::touch(java_);
    }
    void TearDown() override { launch::set_random_text_source(previous_); }

    // Token and uuid are left empty, so by default the builder draws both from the random source.
    LaunchCommandArgs args(const std::string& version) const {
        LaunchCommandArgs a;
        a.version = version;
        a.java_path = java_;
        a.player_name = "Steve";
        a.max_heap = "1024";
        a.launcher_label = "Tavro Launcher";
        return a;
    }

    // "<GF>" stands for the game folder in the expected texts.
    std::string x(std::string text) const {
        // <J> expands to the java path.
        return util::replace_text(util::replace_text(text, "<GF>", gf_, -1, 1, true), "<J>", java_, -1, 1, true);
    }

    // The class path of a version as the library lists give it.
    std::string class_path(const std::string& version, bool present_only = false) const {
        std::vector<launch::LibraryEntry> list;
        if (present_only)
            launch::list_present_libraries(version, list);
        else
            launch::list_launch_libraries(version, list);
        std::string out;
        // Every entry ends in ";", including the last, because in the expected texts the client
        // jar follows directly.
        for (const auto& e : list) out += e.path + ";";
        return out;
    }

    std::string gf_;
    std::string java_;
    launch::RandomTextSource previous_ = nullptr;
};

}  // namespace

// The jvm_arguments go first, and kJvmFixed starts with its own blank, so the text reads
// "-Xmn128m" followed by two blanks. The token comes out as kA and the uuid as kB, which matches
// the order the random calls are made in.
TEST_F(LaunchCommand, LegacyVersionWithRandomIdentifiers) {
    LaunchCommandArgs a = args(fixtures::kLegacyId);
    a.jvm_arguments = "-Xmn128m";
    const std::string cp = x(
        "<GF>\\libraries\\tv\\twitch\\twitch-platform\\6.5\\twitch-platform-6.5-natives-windows-64.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4-nightly-20150209\\lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar;"
        "<GF>\\libraries\\com\\mojang\\netty\\1.6\\netty-1.6.jar;"
        "<GF>\\libraries\\oshi-project\\oshi-core\\1.1\\oshi-core-1.1.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\lwjgl\\2.9.4-nightly-20150209\\lwjgl-2.9.4-nightly-20150209.jar;"
        "<GF>\\libraries\\com\\paulscode\\librarylwjglopenal\\20100824\\librarylwjglopenal-20100824.jar;");
    const std::string want =
        "-Xmn128m " + std::string(kJvmFixed) + "1024" + kJvmAfterHeap + x("<GF>\\versions\\1.8.9\\1.8.9-natives\" -cp \"") +
        cp + x("<GF>\\versions\\1.8.9\\1.8.9.jar\"  net.minecraft.client.main.Main  "
               "--username Steve --version \"Tavro Launcher - VX 2.6.212\" --gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" "
               "--assetIndex 1.8 --uuid ") +
        kB + " --accessToken " + kA + " --userProperties {} --userType mojang --height 480 --width 854";
    EXPECT_EQ(build_launch_command(a), want);
    EXPECT_EQ(g_random_calls, 2);

    // The batch form wraps the same command.
    g_random_calls = 0;
    a.batch = 1;
    // The batch form is "@echo off", CRLF, the quoted java path, a blank, the command, CRLF and
    // "PAUSE".
    EXPECT_EQ(build_launch_command(a), "@echo off\r\n\"" + java_ + "\" " + want + "\r\nPAUSE");
}

// Every value is supplied, so no random call is made. The empty label leaves the version text as
// just "VX 2.6.212". Isolation makes the version folder the game directory. arguments_before leads
// the command and arguments_after follows the main class.
TEST_F(LaunchCommand, RuleObjectEraWithEverySettingGiven) {
    LaunchCommandArgs a = args(fixtures::kRulesId);
    a.player_name = "Alex Smith";
    a.access_token = "tok123";
    a.uuid = "0123abcd";
    a.max_heap = "2048";
    a.arguments_before = "-Dfoo=bar";
    a.arguments_after = "--fullscreen";
    a.agent_argument = x("-javaagent:\"<GF>\\authlib.jar\"=https://127.0.0.1/api/yggdrasil/");
    a.window_height = "600";
    a.window_width = "800";
    // Split at the colon into "--server mc.example.com --port 25566", which comes after two
    // blanks.
    a.server = "mc.example.com:25566";
    a.isolation = 1;
    a.launcher_label = "";
    // The version folder is used both for the natives path and, because isolation is on, for
    // --gameDir.
    const std::string v = std::string("<GF>\\versions\\") + fixtures::kRulesId;
    const std::string id = fixtures::kRulesId;
    const std::string cp = x(
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.2.2\\lwjgl-3.2.2-natives-windows.jar;"
        "<GF>\\libraries\\com\\mojang\\text2speech\\1.11.3\\text2speech-1.11.3-natives-windows.jar;"
        "<GF>\\libraries\\com\\mojang\\patchy\\1.3.9\\patchy-1.3.9.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.2.2\\lwjgl-3.2.2.jar;");
    const std::string want =
        "-Dfoo=bar " + std::string(kJvmFixed) + "2048" + kJvmAfterHeap + x(v + "\\" + id + "-natives\" -cp \"") + cp +
        x(v + "\\" + id + ".jar\" -javaagent:\"<GF>\\authlib.jar\"=https://127.0.0.1/api/yggdrasil/ "
          "net.minecraft.client.main.Main --fullscreen "
          "--username \"Alex Smith\" --version \"VX 2.6.212\" --gameDir \"" + v + "\" --assetsDir \"<GF>\\assets\" "
          "--assetIndex 1.16 --uuid 0123abcd --accessToken tok123 --userType mojang --versionType \"VX 2.6.212\" "
          "--height 600 --width 800  --server mc.example.com --port 25566");
    EXPECT_EQ(build_launch_command(a), want);
    EXPECT_EQ(g_random_calls, 0);
}

// Only a height is given, so the default 480 by 854 is used. A server with no colon gets port
// 25565. Placeholders such as ${clientid} that the builder does not fill stay as written.
TEST_F(LaunchCommand, ClassifierEraWithHalfAWindowAndAServerWithoutPort) {
    LaunchCommandArgs a = args(fixtures::kClassifiersId);
    a.access_token = "T0K";
    a.uuid = "U1D";
    a.max_heap = "4096";
    a.jvm_arguments = "-XX:+UseG1GC";
    a.window_height = "600";  // without a width the default size is used
    a.server = "play.example.net";
    const std::string cp = x(
        "<GF>\\libraries\\com\\mojang\\blocklist\\1.0.10\\blocklist-1.0.10.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-linux.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows-x86.jar;");
    const std::string want =
        "-XX:+UseG1GC " + std::string(kJvmFixed) + "4096" + kJvmAfterHeap +
        x("<GF>\\versions\\1.19.4\\1.19.4-natives\" -cp \"") + cp +
        x("<GF>\\versions\\1.19.4\\1.19.4.jar\"  net.minecraft.client.main.Main  "
          "--username Steve --version \"Tavro Launcher - VX 2.6.212\" "
          "--gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" --assetIndex 3 --uuid U1D --accessToken T0K "
          "--clientId ${clientid} --xuid ${auth_xuid} --userType mojang --versionType \"Tavro Launcher - VX 2.6.212\" "
          "--height 480 --width 854  --server play.example.net --port 25565");
    EXPECT_EQ(build_launch_command(a), want);
}

// Nine libraries are listed. Seven are created, and the Forge jar and the lwjgl-platform natives
// jar are left missing, so that skip_integrity can be seen to drop them from the class path.
TEST_F(LaunchCommand, ForgeChildWithOnlyPresentLibraries) {
    std::vector<launch::LibraryEntry> all;
    launch::list_launch_libraries(fixtures::kForgeId, all);
    ASSERT_EQ(all.size(), 9u);
    for (const auto& e : all) {
        if (e.name != "net.minecraftforge:forge:1.8.9-11.15.1.2318-1.8.9" &&
            e.name != "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209")
            fixtures::touch(e.path);
    }
    LaunchCommandArgs a = args(fixtures::kForgeId);
    a.server = ":";  // no server part, one blank more
    a.skip_integrity = 1;
    const std::string f = fixtures::kForgeId;
    const std::string cp = x(
        "<GF>\\libraries\\tv\\twitch\\twitch-platform\\6.5\\twitch-platform-6.5-natives-windows-64.jar;"
        "<GF>\\libraries\\net\\minecraft\\launchwrapper\\1.12\\launchwrapper-1.12.jar;"
        "<GF>\\libraries\\com\\typesafe\\akka\\akka-actor_2.11\\2.3.3\\akka-actor_2.11-2.3.3.jar;"
        "<GF>\\libraries\\com\\mojang\\netty\\1.6\\netty-1.6.jar;"
        "<GF>\\libraries\\oshi-project\\oshi-core\\1.1\\oshi-core-1.1.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\lwjgl\\2.9.4-nightly-20150209\\lwjgl-2.9.4-nightly-20150209.jar;"
        "<GF>\\libraries\\com\\paulscode\\librarylwjglopenal\\20100824\\librarylwjglopenal-20100824.jar;");
    // Pins the present-library list first, so a failure here points at the library listing rather
    // than at the builder.
    ASSERT_EQ(class_path(f, true), cp);
    // The parent's arguments are not inside the child's, so both are taken
    // and the repeated options dropped: only --userProperties comes from the
    // parent.
    const std::string want =
        x("-Dminecraft.client.jar=\"<GF>\\versions\\1.8.9\\1.8.9.jar\"  ") + kJvmFixed + "1024" + kJvmAfterHeap +
        x("<GF>\\versions\\" + f + "\\" + f + "-natives\" -cp \"") + cp +
        x("<GF>\\versions\\1.8.9\\1.8.9.jar\"  net.minecraft.launchwrapper.Launch  "
          "--username Steve --version \"Tavro Launcher - VX 2.6.212\" --gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" "
          "--assetIndex 1.8 --uuid ") +
        kB + " --accessToken " + kA +
        " --userType mojang --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge "
        "--userProperties {} --height 480 --width 854";
    EXPECT_EQ(build_launch_command(a), want);

    // Without skipping, every library is on the class path, present or not.
    a.skip_integrity = 0;
    // With the check on, the full launch list, including the missing Forge jar, comes before the
    // parent's client jar.
    const std::string full = build_launch_command(a);
    EXPECT_NE(full.find(x("-cp \"") + class_path(f) + x("<GF>\\versions\\1.8.9\\1.8.9.jar\"")), std::string::npos);
    EXPECT_NE(full.find("forge-1.8.9-11.15.1.2318-1.8.9.jar;"), std::string::npos);
}

// The client-jar option comes before jvm_arguments and starts with a blank. Because of that, the
// batch line has two blanks after the quoted java path.
TEST_F(LaunchCommand, FabricChildAsABatchFile) {
    LaunchCommandArgs a = args(fixtures::kFabricId);
    a.access_token = "tok";
    a.uuid = "uid";
    a.max_heap = "513";
    a.jvm_arguments = "-Dlog4j2.formatMsgNoLookups=true";
    a.batch = 1;
    const std::string f = fixtures::kFabricId;
    const std::string cp = x(fixtures::kFabricClassPath);
    const std::string command =
        x(" -Dminecraft.client.jar=\"<GF>\\versions\\1.19.4\\1.19.4.jar\" -Dlog4j2.formatMsgNoLookups=true ") + kJvmFixed +
        "513" + kJvmAfterHeap + x("<GF>\\versions\\" + f + "\\" + f + "-natives\" ") +
        // The loader's own JVM option, one argument although it holds blanks.
        "\"-DFabricMcEmu= net.minecraft.client.main.Main \" -cp \"" + cp +
        x("<GF>\\versions\\1.19.4\\1.19.4.jar\"  net.fabricmc.loader.impl.launch.knot.KnotClient  "
          "--username Steve --version \"Tavro Launcher - VX 2.6.212\" --gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" "
          "--assetIndex 3 --uuid uid --accessToken tok --clientId ${clientid} --xuid ${auth_xuid} --userType mojang "
          "--versionType \"Tavro Launcher - VX 2.6.212\" --height 480 --width 854");
    EXPECT_EQ(build_launch_command(a), x("@echo off\r\n\"<J>\" ") + command + "\r\nPAUSE");
    a.batch = 0;
    // The plain form is the same text with its first blank removed.
    EXPECT_EQ(build_launch_command(a), command.substr(1));
}

// The checks run in a fixed order: name, heap, java, unofficial format, then game arguments. Each
// case passes every earlier check, so it shows which check stops it.
TEST_F(LaunchCommand, ErrorsComeInTheirOrder) {
    fixtures::write_version("merged-no-args", R"({"root": true})");
    fixtures::write_version("root-false", R"({"root": false, "minecraftArguments": "--a b"})");
    fixtures::write_version("root-null", R"({"root": null, "minecraftArguments": "--a b"})");
    fixtures::write_version("child-of-merged", R"({"inheritsFrom": "merged-1.12.2", "minecraftArguments": "--a b"})");
    fixtures::write_version("no-args", R"({"mainClass": "x.Main", "arguments": {"game": []}})");
    struct Case {
        const char* version;
        const char* name;
        const char* heap;
        bool java;
        const char* want;
    };
    // The heap must be numeric and above 512: "512" fails while "513" passes. Any "root" member,
    // whether true, false or null, counts as the unofficial format, and so does inheriting from
    // one. That check comes before the missing-arguments check, as "merged-no-args" shows.
    const Case cases[] = {
        {fixtures::kMergedId, "", "100", false, launch::kErrorNoName},
        {fixtures::kMergedId, "Steve", "512", false, launch::kErrorHeap},
        {fixtures::kMergedId, "Steve", "", false, launch::kErrorHeap},
        {fixtures::kMergedId, "Steve", "lots", false, launch::kErrorHeap},
        {fixtures::kMergedId, "Steve", "-2048", false, launch::kErrorHeap},
        {fixtures::kMergedId, "Steve", "513", false, launch::kErrorNoJava},
        {fixtures::kMergedId, "Steve", "513", true, launch::kErrorMerged},
        {"merged-no-args", "Steve", "1024", true, launch::kErrorMerged},
        {"root-false", "Steve", "1024", true, launch::kErrorMerged},
        {"root-null", "Steve", "1024", true, launch::kErrorMerged},
        {"child-of-merged", "Steve", "1024", true, launch::kErrorMerged},
        {"no-args", "Steve", "1024", true, launch::kErrorNoArguments},
        {"no-such-version", "Steve", "1024", true, launch::kErrorNoArguments},
    };
    for (const Case& c : cases) {
        LaunchCommandArgs a = args(c.version);
        a.player_name = c.name;
        a.max_heap = c.heap;
        // Points at a file that does not exist, to trip the java check.
        if (!c.java) a.java_path = java_ + ".missing";
        const std::string got = build_launch_command(a);
        EXPECT_EQ(got, c.want) << c.version << " " << c.name << " " << c.heap;
        // Every error is shorter than 71 bytes, while a real command is longer, so the two can be
        // told apart by length.
        EXPECT_LT(got.size(), 71u);
    }
    EXPECT_EQ(std::string(launch::kErrorMerged), "启动核心不支持非官方体启动，若启动则需要转换格式。");
    // A command is always longer than any error text.
    EXPECT_GT(build_launch_command(args(fixtures::kLegacyId)).size(), 71u);
}

// ${GAME_ASSETS} and ${Auth_Session} are filled, but ${auth_player_NAME} is left as written.
TEST_F(LaunchCommand, LegacyAssetsFolderIsUsedWhenItExists) {
    fixtures::write_version("old", R"({"mainClass": "Main", "assets": "legacy",
      "minecraftArguments": "${auth_player_name} ${GAME_ASSETS} ${Auth_Session} ${auth_player_NAME}"})");
    LaunchCommandArgs a = args("old");
    a.access_token = "tk";
    auto tail = [&] {
        const std::string c = build_launch_command(a);
        // 8 is the length of "  Main  ", so the tail starts at the first game argument.
        return c.substr(c.find("  Main  ") + 8);
    };
    EXPECT_EQ(tail(), x("Steve \"<GF>\\assets\" tk ${auth_player_NAME} --height 480 --width 854"));
    // Writing a file creates assets\virtual\legacy. Once that folder exists the builder uses it as
    // the assets path.
    testenv::write_file(gf_ + "\\assets\\virtual\\legacy\\x", "");
    EXPECT_EQ(tail(), x("Steve \"<GF>\\assets\\virtual\\legacy\" tk ${auth_player_NAME} --height 480 --width 854"));
}

TEST_F(LaunchCommand, MissingMembersReadAsEmpty) {
    // No main class, no asset index anywhere: the blanks stay.
    fixtures::write_version("bare", R"({"inheritsFrom": "", "minecraftArguments": "--assetIndex ${assets_index_name} --x y"})");
    const std::string c = build_launch_command(args("bare"));
    // With no main class there are four blanks between the jar's closing quote and --assetIndex.
    // The unknown asset index becomes empty, which leaves two blanks before --x.
    EXPECT_NE(c.find(x("<GF>\\versions\\bare\\bare.jar\"    --assetIndex  --x y --height 480 --width 854")), std::string::npos)
        << c;
    // An inheritsFrom member, even an empty one, adds the client-jar option.
    EXPECT_EQ(c.rfind(x("-Dminecraft.client.jar=\"<GF>\\versions\\\\.jar\"  "), 0), 0u) << c;
}
