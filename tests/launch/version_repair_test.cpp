// Splitting merged version descriptions into a game and a loader version.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/edited_in_place.h"
#include "common/no_short_names.h"
#include "common/save_stop.h"
#include "common/test_env.h"
#include "core/json/json_document.h"
#include "core/util/detail/save_steps.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/version_json.h"
#include "launch/game_paths.h"
#include "launch/version.h"
#include "launch/version_fixtures.h"
#include "launch/version_repair.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

// A merged description in the shape some launchers store: the game patch
// and a Forge patch, with non-ASCII text, a "\u003d" escape and a regular
// expression holding a backslash.
const char kMerged[] = R"({
  "id": "My Pack", "root": true,
  "patches": [
    {"id": "game", "version": "1.12.2", "mainClass": "net.minecraft.client.main.Main",
     "minecraftArguments": "--username ${auth_player_name} --version ${version_name}",
     "arguments": {"jvm": ["-Dpattern\u003d^1.10\\.*$"]},
     "libraries": [{"name": "com.mojang:patchy:1.1"}],
     "description": "原版 \"game\""},
    {"id": "forge", "version": "14.23.5.2854", "mainClass": "net.minecraft.launchwrapper.Launch",
     "libraries": [{"name": "net.minecraftforge:forge:1.12.2-14.23.5.2854"}, {"name": "net.minecraft:launchwrapper:1.12"}]},
    {"id": "optifine", "version": "HD_U_G5", "tweakers": ["optifine.OptiFineTweaker"],
     "libraries": [{"name": "optifine:OptiFine:1.12.2_HD_U_G5"}]}
  ]
})";

// The most the process has held at once so far (Wine reads the kernel's
// figure for it).
size_t peak_memory() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

class Repair : public ::testing::Test {
protected:
    void SetUp() override { gf_ = fixtures::new_game_folder(); }
    std::string v(const std::string& id, const char* ext = ".json") const {
        return gf_ + "\\versions\\" + id + "\\" + id + ext;
    }
    json::JsonDocument read(const std::string& id) const {
        json::JsonDocument doc;
        EXPECT_TRUE(doc.reset(launch::read_version_description(id))) << id;
        return doc;
    }
    // Read as the launcher reads an installed version: strict JSON.
    launch::DescValue strict(const std::string& id) const {
        launch::DescValue value;
        EXPECT_TRUE(launch::parse_description(launch::read_version_description(id), value)) << id;
        return value;
    }
    void install_merged(const std::string& id, const std::string& text) {
        fixtures::write_version(id, text);
        testenv::write_file(v(id, ".jar"), "client jar bytes");
    }
    std::string gf_;
};

TEST_F(Repair, SplitsGameAndLoaderAndThePackPlaysOnInItsFolder) {
    install_merged("My Pack", kMerged);
    // With isolation the player's worlds and mods live in the version folder.
    testenv::write_file(gf_ + "\\versions\\My Pack\\saves\\World\\level.dat", "world");
    testenv::write_file(gf_ + "\\versions\\My Pack\\mods\\a.jar", "mod");
    const std::string merged_bytes = testenv::read_file(v("My Pack"));
    std::vector<std::string> names{"stale"};
    launch::SplitOutcome out;
    EXPECT_TRUE(launch::repair_version_json("My Pack", names, 1, &out));

    const std::string loader = "1.12.2-optifine1.12.2HD_U_G5";
    EXPECT_EQ(names, (std::vector<std::string>{"1.12.2", loader}));
    EXPECT_EQ(testenv::read_file(v("1.12.2", ".jar")), "client jar bytes");

    json::JsonDocument game = read("1.12.2");
    EXPECT_EQ(game.get_string("id"), "1.12.2");  // its folder's name
    EXPECT_EQ(game.get_string("description"), "原版 \"game\"");
    EXPECT_EQ(game.get_string("arguments.jvm[0]"), "-Dpattern=^1.10\\.*$");
    const std::string raw = testenv::read_file(v("1.12.2"));
    EXPECT_NE(raw.find("^1.10\\\\.*$"), std::string::npos) << raw;  // 10\. stays a valid JSON escape
    EXPECT_NE(raw.find(util::gbk_to_utf8("原版")), std::string::npos);

    json::JsonDocument merged = read(loader);
    EXPECT_EQ(merged.get_string("inheritsFrom"), "1.12.2");
    EXPECT_EQ(merged.get_string("id"), loader);  // its folder's name, made of the last patch's id
    EXPECT_EQ(merged.get_string("version"), "HD_U_G5");  // a later patch replaces an earlier value
    EXPECT_EQ(merged.get_string("tweakers[0]"), "optifine.OptiFineTweaker");
    EXPECT_EQ(merged.get_string("mainClass"), "net.minecraft.launchwrapper.Launch");
    ASSERT_EQ(merged.count_at("libraries"), 3);
    EXPECT_EQ(merged.get_string("libraries[0].name"), "net.minecraftforge:forge:1.12.2-14.23.5.2854");
    EXPECT_EQ(merged.get_string("libraries[2].name"), "optifine:OptiFine:1.12.2_HD_U_G5");
    std::vector<std::string> chain;
    launch::collect_version_chain(loader, chain);
    EXPECT_EQ(chain, (std::vector<std::string>{loader, "1.12.2"}));

    // The pack plays on under its own name, in its folder, with the
    // player's files: its description is the loader's now, and the merged
    // one is kept aside byte for byte and named. Nothing is deleted.
    EXPECT_EQ(out.plays_as, "My Pack");
    ASSERT_EQ(out.kept_aside.size(), 1u);
    EXPECT_EQ(out.kept_aside[0].rfind(v("My Pack") + ".bad-", 0), 0u) << out.kept_aside[0];
    EXPECT_TRUE(testenv::read_file(out.kept_aside[0]) == merged_bytes) << "the copy is not the merged description";
    EXPECT_TRUE(out.moved_to.empty());
    EXPECT_TRUE(out.left_behind.empty());
    json::JsonDocument pack = read("My Pack");
    EXPECT_FALSE(pack.has_path("root"));
    EXPECT_FALSE(pack.has_path("patches"));
    EXPECT_EQ(pack.get_string("id"), "My Pack");
    EXPECT_EQ(pack.get_string("inheritsFrom"), "1.12.2");
    EXPECT_EQ(pack.get_string("mainClass"), "net.minecraft.launchwrapper.Launch");
    EXPECT_EQ(pack.count_at("libraries"), 3);
    chain.clear();
    launch::collect_version_chain("My Pack", chain);
    EXPECT_EQ(chain, (std::vector<std::string>{"My Pack", "1.12.2"}));
    EXPECT_EQ(testenv::read_file(v("My Pack", ".jar")), "client jar bytes");
    EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\My Pack\\saves\\World\\level.dat"), "world");
    EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\My Pack\\mods\\a.jar"), "mod");
}

// A description the player already has where the split writes one (their
// own 1.12.2, with a field and a library they added) is kept aside byte
// for byte before it is replaced; one that is the same is left as it is.
// Every description written carries its folder's name as its id.
TEST_F(Repair, ADifferentDescriptionThereIsKeptAsideAndEachWrittenOneIsNamedAsItsFolder) {
    const std::string loader = "1.12.2-optifine1.12.2HD_U_G5";
    const std::string own = util::gbk_to_utf8(
        "{\"id\":\"1.12.2\",\"mainClass\":\"net.minecraft.client.main.Main\",\"myNote\":\"我的\",\r\n"
        "\"libraries\":[{\"name\":\"me:extra:1\"}],\"weight\":1.50}");
    struct Case {
        const char* what;
        std::string merged_id;
        std::vector<std::string> had;  // ids whose description the player had
    };
    const Case cases[] = {
        {"the game description", "pack", {"1.12.2"}},
        {"the loader description", "pack", {loader}},
        {"both", "pack", {"1.12.2", loader}},
        {"the merged file is the game version's own", "1.12.2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gf_ = fixtures::new_game_folder();
        for (const std::string& id : c.had) ASSERT_TRUE(testenv::write_file(v(id), own));
        install_merged(c.merged_id, kMerged);
        const std::string merged_bytes = testenv::read_file(v(c.merged_id));
        std::vector<std::string> names;
        launch::SplitOutcome out;
        EXPECT_TRUE(launch::repair_version_json(c.merged_id, names, 1, &out));
        std::vector<std::string> kept_aside = out.kept_aside;
        ASSERT_EQ(names, (std::vector<std::string>{"1.12.2", loader}));
        std::vector<std::string> all_kept = testenv::kept_copies_of(v("1.12.2"));
        for (const std::string& k : testenv::kept_copies_of(v(loader))) all_kept.push_back(k);
        // The merged description itself, which the pack's new one replaces.
        if (c.merged_id != "1.12.2") {
            const std::vector<std::string> merged_kept = testenv::kept_copies_of(v(c.merged_id));
            ASSERT_EQ(merged_kept.size(), 1u) << "the merged description was not kept aside";
            EXPECT_TRUE(testenv::read_file(merged_kept[0]) == merged_bytes);
            all_kept.push_back(merged_kept[0]);
        }
        std::sort(all_kept.begin(), all_kept.end());
        std::sort(kept_aside.begin(), kept_aside.end());
        EXPECT_EQ(kept_aside, all_kept) << "the copies kept are not the ones named";
        for (const std::string& id : names) {
            SCOPED_TRACE(id);
            EXPECT_EQ(read(id).get_string("id"), id) << "a description not named as its folder";
            const std::vector<std::string> kept = testenv::kept_copies_of(v(id));
            const bool had = std::find(c.had.begin(), c.had.end(), id) != c.had.end();
            const bool merged_there = id == c.merged_id;
            if (!had && !merged_there) {
                EXPECT_TRUE(kept.empty());
                continue;
            }
            ASSERT_EQ(kept.size(), 1u) << "the file the player had was not kept aside";
            EXPECT_TRUE(testenv::read_file(kept[0]) == (had ? own : merged_bytes)) << "the copy is not the file";
        }
        // Split again (the merged file kept): what is there is the same, and
        // nothing more is kept.
        if (c.merged_id == "pack") {
            install_merged("pack", kMerged);
            const size_t before = testenv::kept_copies_of(v("1.12.2")).size() + testenv::kept_copies_of(v(loader)).size();
            EXPECT_TRUE(launch::repair_version_json("pack", names, 0));
            EXPECT_EQ(testenv::kept_copies_of(v("1.12.2")).size() + testenv::kept_copies_of(v(loader)).size(), before);
        }
    }
}

// A later patch's empty object where an earlier one has members changes
// nothing there, and stops none of the later patch's other members.
TEST_F(Repair, AnEmptyObjectInALaterPatchStopsNothing) {
    install_merged("e", R"({"root": true, "patches": [{"id": "game", "version": "1.16.5"},
        {"id": "forge", "version": "36", "mainClass": "f", "arguments": {"game": ["--a"], "jvm": {"x": {}}}},
        {"id": "optifine", "version": "G8", "arguments": {"jvm": {"x": {}}, "extra": {}}, "mainClass": "o",
         "tweakers": ["t"]}]})");
    std::vector<std::string> names;
    launch::repair_version_json("e", names, 0);
    ASSERT_EQ(names.size(), 2u);
    json::JsonDocument loader = read(names[1]);
    EXPECT_EQ(loader.get_string("mainClass"), "o");
    EXPECT_EQ(loader.get_string("tweakers[0]"), "t");
    EXPECT_EQ(loader.get_string("arguments.game[0]"), "--a");
    EXPECT_EQ(loader.type_at("arguments.extra"), json::JSON_OBJECT);  // new: added, empty
}

TEST_F(Repair, WithoutTheDeleteFlagTheMergedVersionStays) {
    install_merged("pack", kMerged);
    std::vector<std::string> names;
    launch::repair_version_json("pack", names, 0);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(util::file_exists(v("pack")));
    EXPECT_TRUE(util::file_exists(v("pack", ".jar")));
}

// The natives a launch unpacked for the merged version stay with it: it
// plays on in its folder, as a version the launcher can start.
TEST_F(Repair, TheNativesAndTheFolderOfTheMergedVersionStay) {
    install_merged("bare", kMerged);
    testenv::write_file(gf_ + "\\versions\\bare\\bare-natives\\lwjgl64.dll", "dll");
    std::vector<std::string> names;
    launch::repair_version_json("bare", names, 1);
    EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\bare\\bare-natives\\lwjgl64.dll"), "dll");
    EXPECT_EQ(strict("bare")["inheritsFrom"].string(), "1.12.2");
}

TEST_F(Repair, AMissingJarKeepsTheMergedVersion) {
    fixtures::write_version("nojar", kMerged);
    const std::string merged = testenv::read_file(v("nojar"));
    std::vector<std::string> names;
    launch::SplitOutcome out;
    // No jar to give is not a file that could not be written.
    EXPECT_TRUE(launch::repair_version_json("nojar", names, 1, &out));
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(testenv::read_file(v("nojar")), merged);  // nothing verified, nothing replaced
    EXPECT_TRUE(out.plays_as.empty());
    EXPECT_FALSE(util::file_exists(v("1.12.2", ".jar")));
}

// A file held open by another program without sharing stands for one the
// launcher may not write (under Wine a read-only attribute stops nothing).
// The merged description held: the pack cannot take its new one, so the
// launch must not go on as if it had; it stays as it was.
TEST_F(Repair, AFileThatCannotBeWrittenIsNamedAndNothingIsDeleted) {
    struct Case {
        const char* what;
        std::string id;
        const char* ext;
        bool the_merged_one;  // held as installed; else a file of its own is there
    };
    const std::vector<Case> cases = {
        {"the game description", "1.12.2", ".json", false},
        {"the loader description", "1.12.2-optifine1.12.2HD_U_G5", ".json", false},
        {"the game jar", "1.12.2", ".jar", false},
        {"the merged description", "pack", ".json", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gf_ = fixtures::new_game_folder();
        install_merged("pack", kMerged);
        const std::string path = v(c.id, c.ext);
        if (!c.the_merged_one) {
            ASSERT_TRUE(testenv::write_file(path, "held"));
        }
        const std::string bytes = testenv::read_file(path);
        HANDLE held = CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::vector<std::string> names;
        launch::SplitOutcome out;
        const bool repaired = launch::repair_version_json("pack", names, 1, &out);
        CloseHandle(held);
        EXPECT_FALSE(repaired);
        EXPECT_EQ(out.unwritten, path);
        EXPECT_TRUE(out.plays_as.empty());
        EXPECT_EQ(testenv::read_file(path), bytes);
        EXPECT_TRUE(util::file_exists(v("pack")));
        EXPECT_TRUE(util::file_exists(v("pack", ".jar")));
    }
    // Nothing merged: nothing to split, nothing failed.
    std::vector<std::string> names;
    fixtures::write_version("plain", R"({"id": "plain", "mainClass": "a.B"})");
    EXPECT_TRUE(launch::repair_version_json("plain", names, 1));
}

// A game alone plays on as itself, in its folder, with its own jar.
TEST_F(Repair, OnlyTheGamePatchWritesTheGameAndDeletesNothing) {
    install_merged("solo", R"({"root": true, "patches": [{"id": "game", "version": "1.7.10", "mainClass": "m"}]})");
    std::vector<std::string> names;
    launch::SplitOutcome out;
    launch::repair_version_json("solo", names, 1, &out);
    EXPECT_EQ(names, std::vector<std::string>{"1.7.10"});
    EXPECT_TRUE(util::file_exists(v("1.7.10", ".jar")));
    EXPECT_EQ(out.plays_as, "solo");
    EXPECT_EQ(strict("solo")["id"].string(), "solo");
    EXPECT_EQ(strict("solo")["mainClass"].string(), "m");
    EXPECT_FALSE(read("solo").has_path("root"));
    EXPECT_EQ(testenv::read_file(v("solo", ".jar")), "client jar bytes");
    EXPECT_EQ(out.kept_aside.size(), 1u);
}

TEST_F(Repair, ALoaderNamingItsOwnParentKeepsIt) {
    install_merged("p2", R"({"root": true, "patches": [{"id": "game", "version": "1.16.5"},
        {"id": "fabric", "version": "0.11", "inheritsFrom": "1.16.5-base"}]})");
    std::vector<std::string> names;
    launch::repair_version_json("p2", names, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"1.16.5", "1.16.5-base-fabric1.16.5-base0.11"}));
}

TEST_F(Repair, DescriptionsThatAreNotMergedAreLeftAlone) {
    fixtures::write_version("plain", R"({"id": "plain", "patches": [{"id": "game", "version": "x"}]})");
    fixtures::write_version("falsy", R"({"root": false, "patches": [{"id": "game", "version": "x"}]})");
    fixtures::write_version("broken", R"({"root": true, "patches": [)");
    for (const char* id : {"plain", "falsy", "broken", "missing", "..\\..\\evil"}) {
        std::vector<std::string> names{"kept"};
        launch::repair_version_json(id, names, 1);
        EXPECT_EQ(names, std::vector<std::string>{"kept"}) << id;
    }
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\x"));
}

TEST_F(Repair, HostileIdsInTheFileNeverMakePathsOutside) {
    install_merged("evil", R"({"root": true, "patches": [
        {"id": "game", "version": "..\\..\\..\\outside"},
        {"id": "forge", "version": "1", "inheritsFrom": "..\\..\\up"}]})");
    install_merged("evil2", R"({"root": true, "patches": [
        {"id": "game", "version": "1.12.2"}, {"id": "x/../../../y", "version": "1"}]})");
    std::vector<std::string> names;
    launch::repair_version_json("evil", names, 1);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(util::file_exists(v("evil")));
    launch::repair_version_json("evil2", names, 1);
    EXPECT_EQ(names, std::vector<std::string>{"1.12.2"});  // the unsafe loader id is not written
    EXPECT_TRUE(util::file_exists(v("evil2")));             // so nothing is deleted
    const std::string run = gf_.substr(0, gf_.size() - std::string("\\.minecraft").size());
    EXPECT_FALSE(util::file_exists(run + "\\outside"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\outside"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\y"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\y"));
}

// Control characters in a merged description (here as \u escapes, the
// only way JSON holds them) come out escaped in both descriptions, which
// the launcher then reads with the characters intact.
TEST_F(Repair, ControlCharactersSurviveTheSplit) {
    install_merged("cc", R"({"root": true, "patches": [
        {"id": "game", "version": "1.10.2", "description": "a\u0001b\u001b[0mc\u007f"},
        {"id": "forge", "version": "12", "mainClass": "m", "tweak": "x\u0007\ty"}]})");
    std::vector<std::string> names;
    launch::repair_version_json("cc", names, 1);
    ASSERT_EQ(names, (std::vector<std::string>{"1.10.2", "1.10.2-forge1.10.212"}));
    EXPECT_EQ(strict("1.10.2")["description"].string(), "a\x01" "b\x1b[0mc\x7f");
    EXPECT_EQ(strict("1.10.2-forge1.10.212")["tweak"].string(), "x\x07\ty");
    EXPECT_EQ(strict("cc")["tweak"].string(), "x\x07\ty");
}

// What the repair writes must read as a description before the merged
// version goes: a value the engine reads leniently but writes as no JSON
// (an unquoted word is kept as it stood) stops the split, and nothing is
// deleted or replaced.
TEST_F(Repair, ADescriptionThatWouldNotReadBackDeletesNothing) {
    install_merged("lax", R"({"root": true, "patches": [
        {"id": "game", "version": "1.11", "mainClass": unquoted},
        {"id": "forge", "version": "13", "mainClass": "m"}]})");
    const std::string before = testenv::read_file(v("lax"));
    std::vector<std::string> names;
    launch::repair_version_json("lax", names, 1);
    EXPECT_EQ(names, std::vector<std::string>{"1.11-forge1.1113"});  // the loader reads back
    EXPECT_FALSE(util::file_exists(v("1.11")));
    EXPECT_EQ(testenv::read_file(v("lax")), before);
    EXPECT_TRUE(util::file_exists(v("lax", ".jar")));

    // When the game version is the merged id itself, the unreadable game
    // description does not replace the merged file.
    install_merged("1.12", R"({"root": true, "patches": [{"id": "game", "version": "1.12", "x": [1, bare]}]})");
    const std::string merged = testenv::read_file(v("1.12"));
    launch::repair_version_json("1.12", names, 1);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(testenv::read_file(v("1.12")), merged);
}

// A version that inherits from a merged one starts the repair from its
// chain: the merged version's files are what the child still names, and
// the repair is no licence to delete another version's files. The merged
// version becomes a launchable one under its own id, so the child now
// launches through it.
TEST_F(Repair, AVersionAnotherStillNamesIsNeverDeleted) {
    const std::string child = R"({"id": "X", "inheritsFrom": "R", "mainClass": "m", "minecraftArguments": "--x"})";
    install_merged("R", kMerged);
    fixtures::write_version("X", child);
    std::vector<std::string> names;
    launch::repair_version_json("X", names, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"1.12.2", "1.12.2-optifine1.12.2HD_U_G5"}));
    EXPECT_TRUE(util::file_exists(v("R")));
    EXPECT_EQ(testenv::read_file(v("R", ".jar")), "client jar bytes");
    std::vector<std::string> chain;
    launch::collect_version_chain("X", chain);
    EXPECT_EQ(chain, (std::vector<std::string>{"X", "R"}));
    chain.clear();
    launch::collect_version_chain("R", chain);
    EXPECT_EQ(chain, (std::vector<std::string>{"R", "1.12.2"}));
    EXPECT_FALSE(read("R").has_path("root"));

    // Started from R itself, with or without X: R is no merged version any
    // more, so nothing changes, and nothing goes.
    const std::string r = testenv::read_file(v("R"));
    launch::repair_version_json("R", names, 1);
    DeleteFileA(v("X").c_str());
    launch::repair_version_json("R", names, 1);
    EXPECT_EQ(testenv::read_file(v("R")), r);
    EXPECT_TRUE(util::file_exists(v("R", ".jar")));
}

// A version folder named outside code page 936 (a player's "Łukasz") that
// builds on the merged version keeps it, whether its description can be
// read (through its short name) or not (no short name): nothing of a
// merged version is deleted, and it plays on under its own id.
TEST_F(Repair, AVersionNamedOutsideTheCodePageStillKeepsTheOneItBuildsOn) {
    const std::wstring versions = platform::to_wide(gf_) + L"\\versions\\";
    const std::wstring name = L"\u0141ukasz";
    struct Case {
        const char* what;
        const char* parent;  // what the foreign version builds on
        bool short_names;
        bool merged_stays;
    };
    const Case cases[] = {
        {"builds on R, read by its short name", "R", true, true},
        {"builds on another, read by its short name", "1.12.2", true, true},
        {"builds on R, no short name", "R", false, true},
        {"builds on another, no short name: unreadable, so R stays", "1.12.2", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_merged("R", kMerged);
        const std::string child = std::string(R"({"id": "\u0141ukasz", "inheritsFrom": ")") + c.parent +
                                  R"(", "mainClass": "m", "minecraftArguments": "--x"})";
        ASSERT_TRUE(testenv::write_wide_file(versions + name + L"\\" + name + L".json", child));
        std::vector<std::string> names;
        {
            std::optional<testenv::NoShortNames> none;
            if (!c.short_names) none.emplace();
            launch::repair_version_json("R", names, 1);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"1.12.2", "1.12.2-optifine1.12.2HD_U_G5"}));
        EXPECT_EQ(util::file_exists(v("R")), c.merged_stays);
        EXPECT_EQ(util::file_exists(v("R", ".jar")), c.merged_stays);
        EXPECT_FALSE(read("R").has_path("root")) << "the merged version does not play on as R";
        EXPECT_TRUE(GetFileAttributesW((versions + name + L"\\" + name + L".json").c_str()) != INVALID_FILE_ATTRIBUTES)
            << "the player's version is never touched";
    }
}

// A version written as a JSON number is still that version's text; a
// loader whose parent would be empty is not written at all.
TEST_F(Repair, AVersionGivenAsANumberIsItsTextAndNoLoaderLacksAParent) {
    install_merged("num", R"({"root": true, "patches": [
        {"id": "game", "version": 1.12, "mainClass": "m", "minecraftArguments": "--x"},
        {"id": "forge", "version": 14, "mainClass": "f"}]})");
    std::vector<std::string> names;
    launch::repair_version_json("num", names, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"1.12", "1.12-forge1.1214"}));
    EXPECT_EQ(read("1.12-forge1.1214").get_string("inheritsFrom"), "1.12");
    EXPECT_EQ(testenv::read_file(v("1.12", ".jar")), "client jar bytes");
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\-forge14"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\-forge1.1214"));
    std::vector<std::string> chain;
    launch::collect_version_chain("1.12-forge1.1214", chain);
    EXPECT_EQ(chain, (std::vector<std::string>{"1.12-forge1.1214", "1.12"}));

    // No game patch to inherit from: no loader, and the merged version stays.
    install_merged("nogame", R"({"root": true, "patches": [
        {"id": "forge", "version": "14", "mainClass": "f"}, {"id": "optifine", "version": "G5"}]})");
    names.clear();
    launch::repair_version_json("nogame", names, 1);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(util::file_exists(v("nogame")));
    for (const std::string& name : testenv::files_in(gf_ + "\\versions"))
        EXPECT_NE(name.front(), '-') << "a loader with no parent: " << name;
}

// A description nested 10,000 deep once took 520 MB on its way through the
// repair (each level pretty-printed with one more tab); deeper than the
// description reader takes, it is refused before any of that.
TEST_F(Repair, ADeepMergedDescriptionIsRefusedCheaply) {
    std::string deep = R"({"root": true, "patches": [{"id": "game", "version": "1.13", "x": )";
    for (int i = 0; i < 10000; ++i) deep += R"({"a":)";
    deep += "1";
    deep.append(10000, '}');
    deep += R"(}, {"id": "forge", "version": "14", "mainClass": "m"}]})";
    install_merged("deep", deep);
    const size_t before = peak_memory();
    std::vector<std::string> names{"kept"};
    launch::repair_version_json("deep", names, 1);
    const size_t after = peak_memory();
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_FALSE(util::file_exists(v("1.13")));
    EXPECT_TRUE(util::file_exists(v("deep")));
    ASSERT_GT(after, 0u) << "the process's peak memory cannot be read";
    EXPECT_LT(after - before, size_t(64) << 20) << "peak before " << before << ", after " << after;
}

}  // namespace

// Numbers that name versions keep their own text through the merge: a
// parent written 1.20 is version 1.20, never 1.2 (which may not exist, or
// be another version), and the other figures of the patches are written
// as the file had them.
TEST_F(Repair, NumbersKeepTheirOwnTextThroughTheMerge) {
    struct Case {
        const char* game_version;  // the game patch's version, as written
        const char* inherits;      // the loader's inheritsFrom, as written ("" for none)
        const char* loader_version;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"1.20", "1.20", "47.10", {"1.20", "1.20-forge1.2047.10"}},
        {"1.20", "", "47.10", {"1.20", "1.20-forge1.2047.10"}},
        {"\"1.20\"", "1.20", "\"47.1.0\"", {"1.20", "1.20-forge1.2047.1.0"}},
        {"1.10", "1.10", "10.00", {"1.10", "1.10-forge1.1010.00"}},
        {"2.0", "2.0", "-0.50", {"2.0", "2.0-forge2.0-0.50"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game_version) + " / " + c.inherits + " / " + c.loader_version);
        const std::string id = "num" + std::to_string(n++);
        std::string loader = std::string(R"({"id": "forge", "version": )") + c.loader_version +
                             R"(, "mainClass": "f", "minimumLauncherVersion": 21, "weight": 1.50)";
        if (*c.inherits) loader += std::string(R"(, "inheritsFrom": )") + c.inherits;
        loader += "}";
        install_merged(id, std::string(R"({"root": true, "patches": [{"id": "game", "version": )") +
                               c.game_version + R"(, "mainClass": "m", "minecraftArguments": "--x"}, )" + loader +
                               "]}");
        std::vector<std::string> names;
        EXPECT_TRUE(launch::repair_version_json(id, names, 1));
        EXPECT_EQ(names, c.names);
        if (names.size() != 2) continue;
        json::JsonDocument merged = read(names[1]);
        EXPECT_EQ(merged.get_string("inheritsFrom"), names[0]);
        std::vector<std::string> chain;
        launch::collect_version_chain(names[1], chain);
        EXPECT_EQ(chain, (std::vector<std::string>{names[1], names[0]}));
        const std::string raw = testenv::read_file(v(names[1]));
        EXPECT_NE(raw.find("1.50"), std::string::npos) << raw;
        EXPECT_NE(raw.find("21"), std::string::npos) << raw;
        for (const std::string& name : names) EXPECT_TRUE(util::file_exists(v(name))) << name;
        // The merged version plays on under its id, built on the game version.
        chain.clear();
        launch::collect_version_chain(id, chain);
        EXPECT_EQ(chain, (std::vector<std::string>{id, names[0]}));
    }
}

namespace {

// What a modpack's isolated runs leave in its version folder, by path
// under the folder, with a folder named outside code page 936.
const std::vector<std::pair<std::wstring, std::string>>& pack_files() {
    static const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"mods\\jei.jar", "a mod"},
        {L"saves\\My World\\level.dat", "the world"},
        {L"saves\\\u0141\u00f3d\u017a\\level.dat", "a world named outside the code page"},
        {L"options.txt", "fov:90"},
        {L"config\\forge.cfg", "# config"},
        {L"resourcepacks\\faithful.zip", "pack"},
        {L"screenshots\\2023-01-01.png", "png"},
    };
    return files;
}

std::wstring wide_version_folder(const std::string& id) {
    return platform::to_wide(program::game_folder + "\\versions\\" + id) + L"\\";
}

// Where a file of the pack's is, by its path under a version folder: the
// folder's id, or "" when it is nowhere (or in two places).
std::string where_is(const std::wstring& relative, const std::string& bytes, std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string found;
    int places = 0;
    for (const std::string& id : ids) {
        bool ok = false;
        const std::string there = util::read_file(wide_version_folder(id) + relative, &ok);
        if (ok && there == bytes) {
            found = id;
            ++places;
        }
    }
    return places == 1 ? found : std::string();
}

// The merged version keeps its worlds, mods and settings where the game
// looks for them once it is split: a pack plays on in its own folder, and
// one named as its own game version (which the plain game then takes) has
// them moved into the loader version's folder, except where that folder
// already has an entry of the same name, which stays and is named. A
// second split (a second launch) changes nothing more and keeps nothing
// more aside.
TEST_F(Repair, TheMergedVersionsOwnFilesStayWhereItPlays) {
    const std::string loader = "1.12.2-optifine1.12.2HD_U_G5";
    struct Case {
        const char* what;
        std::string id;                   // the merged version's
        std::vector<std::string> loader_has;  // entries the loader's folder already holds (files, by path)
        std::string plays_as, home;       // the version that plays the pack; where its files are after
        std::vector<std::wstring> stayed;  // top entries left in the merged version's folder
    };
    const Case cases[] = {
        {"a pack", "pack", {}, "pack", "pack", {}},
        {"a pack, the loader's folder already in use", "pack", {"saves\\Other\\level.dat", "options.txt"}, "pack",
         "pack", {}},
        {"named as its game version", "1.12.2", {}, loader, loader, {}},
        {"named as its game version, the loader's folder has saves and options", "1.12.2",
         {"saves\\Other\\level.dat", "options.txt"}, loader, loader, {L"saves", L"options.txt"}},
        {"named as its loader version", loader, {}, loader, loader, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gf_ = fixtures::new_game_folder();
        install_merged(c.id, kMerged);
        const std::string merged = testenv::read_file(v(c.id));
        for (const auto& f : pack_files())
            ASSERT_TRUE(testenv::write_wide_file(wide_version_folder(c.id) + f.first, f.second));
        for (const std::string& path : c.loader_has)
            ASSERT_TRUE(testenv::write_file(gf_ + "\\versions\\" + loader + "\\" + path, "the loader's own"));

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the split" : "the launch after it");
            std::vector<std::string> names;
            launch::SplitOutcome out;
            const std::string pack = run == 0 ? c.id : c.plays_as;
            EXPECT_TRUE(launch::repair_version_json(pack, names, 1, &out));
            if (run == 0) {
                EXPECT_EQ(out.plays_as, c.plays_as);
                // The merged description, kept aside byte for byte and named.
                bool kept = false;
                for (const std::string& copy : out.kept_aside)
                    kept = kept || (copy.rfind(v(c.id) + ".bad-", 0) == 0 && testenv::read_file(copy) == merged);
                EXPECT_TRUE(kept) << "the merged description was not kept aside and named";
                size_t copies = testenv::kept_copies_of(v("1.12.2")).size() + testenv::kept_copies_of(v(loader)).size();
                if (c.id != "1.12.2" && c.id != loader) copies += testenv::kept_copies_of(v(c.id)).size();
                EXPECT_EQ(out.kept_aside.size(), copies) << "a copy kept and not named";
                if (c.home != c.id) {
                    EXPECT_EQ(out.moved_from, gf_ + "\\versions\\" + c.id);
                    EXPECT_EQ(out.moved_to, gf_ + "\\versions\\" + c.home);
                } else {
                    EXPECT_TRUE(out.moved_to.empty());
                }
                std::vector<std::string> left;
                for (const std::wstring& top : c.stayed)
                    left.push_back(platform::path_in_code_page(wide_version_folder(c.id) + top));
                std::vector<std::string> told = out.left_behind;
                std::sort(told.begin(), told.end());
                std::sort(left.begin(), left.end());
                EXPECT_EQ(told, left);
            } else {
                // Nothing more to do, tell or keep.
                EXPECT_TRUE(names.empty());
                EXPECT_TRUE(out.kept_aside.empty());
                EXPECT_TRUE(out.moved_to.empty());
                EXPECT_TRUE(out.left_behind.empty());
            }
            // The version that plays the pack reads as one the launcher starts.
            std::vector<std::string> chain;
            launch::collect_version_chain(c.plays_as, chain);
            EXPECT_EQ(chain.back(), "1.12.2");
            EXPECT_FALSE(read(c.plays_as).has_path("root"));
            EXPECT_EQ(read(c.plays_as).get_string("mainClass"), "net.minecraft.launchwrapper.Launch");
            // Every file of the pack's is whole, once, where it should be.
            for (const auto& f : pack_files()) {
                const std::wstring top = f.first.substr(0, f.first.find(L'\\'));
                const bool stayed = std::find(c.stayed.begin(), c.stayed.end(), top) != c.stayed.end();
                EXPECT_EQ(where_is(f.first, f.second, {c.id, loader}), stayed ? c.id : c.home)
                    << platform::u16_to_utf8(std::u16string(f.first.begin(), f.first.end()));
            }
            for (const std::string& path : c.loader_has)
                EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\" + loader + "\\" + path), "the loader's own") << path;
            EXPECT_EQ(testenv::read_file(v(c.id, ".jar")), "client jar bytes");
        }
    }
}

// ---- a split killed at each of its steps ----

}  // namespace

// The save's steps, told by write_file_atomic: in the child process of the
// kill series below, a save stops where TAVRO_SAVE_STOP names
// (common/save_stop.h). Anywhere else it does nothing.
namespace util::detail {

void reached_save_step(SaveStep step, std::wstring_view target) { testenv::stop_at_named_save_step(step, target); }

}  // namespace util::detail

namespace {

// Runs only as the child of the test below (disabled: not a test of its
// own): the split of TAVRO_SPLIT_ID in the run folder TAVRO_SPLIT_FOLDER,
// one of whose saves stops at the step TAVRO_SAVE_STOP names.
TEST(SplitKill, DISABLED_ChildSplits) {
    wchar_t folder[MAX_PATH * 2] = {}, id[256] = {};
    if (!GetEnvironmentVariableW(L"TAVRO_SPLIT_FOLDER", folder, MAX_PATH * 2) ||
        !GetEnvironmentVariableW(L"TAVRO_SPLIT_ID", id, 256))
        GTEST_SKIP() << "runs only as the child process of SplitKill.AtEachStepNothingIsLostAndTheNextLaunchFinishes";
    program::init_game_folder(platform::from_wide(folder));
    std::vector<std::string> names;
    launch::repair_version_json(platform::from_wide(id), names, 1);
    testenv::write_file(platform::from_wide(folder) + "\\split", "1");  // no stop came: the parent fails the trial
}

// Every step of every description the split writes, each one killed there,
// then the next launch's split: after every kill each file of the pack's
// is whole in exactly one place, the merged description is under its name
// or in a copy beside it, and the next split ends where an uncut one ends.
// A split cut between two of its moves (each one rename, which a kill
// cannot cut) is the state of its first moves done, made by hand.
TEST(SplitKill, AtEachStepNothingIsLostAndTheNextLaunchFinishes) {
    const std::string loader = "1.12.2-optifine1.12.2HD_U_G5";
    const char* const step_names[] = {"before the write", "after the write", "after the copy is kept aside",
                                      "after the rename"};
    struct Trial {
        std::string id;       // the merged version's
        std::string file;     // the description whose save is killed ("" for the moves made by hand)
        int step;
        int moved_by_hand;    // entries moved before the split ran
    };
    std::vector<Trial> trials;
    for (const std::string& id : {std::string("pack"), std::string("1.12.2")})
        for (const std::string& file : {loader, std::string("1.12.2"), std::string("pack")})
            for (int step : {0, 1, 3}) {
                if (id == "1.12.2" && file == "pack") continue;
                trials.push_back({id, file + ".json", step, 0});
            }
    trials.push_back({"1.12.2", "", 0, 1});
    trials.push_back({"1.12.2", "", 0, 3});
    const std::string saved_folder = program::game_folder, saved_data = program::data_folder;
    for (const Trial& t : trials) {
        SCOPED_TRACE(t.id + ": " + (t.file.empty() ? std::to_string(t.moved_by_hand) + " entries moved by hand"
                                                   : t.file + " killed " + step_names[t.step]));
        const std::string run = testenv::temp_folder("split kill");
        program::init_game_folder(run);
        const std::string gf = program::game_folder;
        const std::string pack_json = gf + "\\versions\\" + t.id + "\\" + t.id + ".json";
        ASSERT_TRUE(testenv::write_file(pack_json, kMerged));
        ASSERT_TRUE(testenv::write_file(gf + "\\versions\\" + t.id + "\\" + t.id + ".jar", "client jar bytes"));
        for (const auto& f : pack_files())
            ASSERT_TRUE(testenv::write_wide_file(wide_version_folder(t.id) + f.first, f.second));
        const std::string merged = testenv::read_file(pack_json);
        const std::string home = t.id == "pack" ? "pack" : loader;

        if (t.file.empty()) {
            // The loader written and the first entries moved, as the split
            // does them, then the kill.
            std::vector<std::string> names;
            program::init_game_folder(testenv::temp_folder("scratch"));
            fixtures::write_version("scratch", kMerged);
            launch::repair_version_json("scratch", names, 0);
            const std::string loader_text = testenv::read_file(launch::version_json_path(loader));
            program::init_game_folder(run);
            ASSERT_FALSE(loader_text.empty());
            ASSERT_TRUE(testenv::write_file(launch::version_json_path(loader), loader_text));
            std::vector<std::wstring> tops;
            for (const auto& f : pack_files()) {
                const std::wstring top = f.first.substr(0, f.first.find(L'\\'));
                if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
            }
            for (int i = 0; i < t.moved_by_hand; ++i)
                ASSERT_TRUE(MoveFileExW((wide_version_folder(t.id) + tops[i]).c_str(),
                                        (wide_version_folder(loader) + tops[i]).c_str(), 0));
        } else {
            // The mark comes beside the description whose save stopped.
            ASSERT_TRUE(testenv::kill_child_in_save({"SplitKill.DISABLED_ChildSplits",
                                                     {{L"TAVRO_SPLIT_FOLDER", platform::to_wide(run)},
                                                      {L"TAVRO_SPLIT_ID", platform::to_wide(t.id)}},
                                                     t.step,
                                                     t.file,
                                                     gf + "\\versions\\" + t.file.substr(0, t.file.size() - 5),
                                                     run + "\\split"}));
        }

        // After the kill: each file of the pack's whole, once, and the merged
        // description under its name or in a copy beside it.
        for (const auto& f : pack_files())
            EXPECT_NE(where_is(f.first, f.second, {t.id, loader}), "")
                << platform::u16_to_utf8(std::u16string(f.first.begin(), f.first.end())) << " is lost or doubled";
        bool merged_found = testenv::read_file(pack_json) == merged;
        for (const std::string& copy : testenv::kept_copies_of(pack_json))
            merged_found = merged_found || testenv::read_file(copy) == merged;
        EXPECT_TRUE(merged_found) << "the merged description is nowhere";

        // The next launch of the version the player chose: the split ends
        // as an uncut one does.
        std::vector<std::string> names;
        launch::SplitOutcome out;
        EXPECT_TRUE(launch::repair_version_json(t.id, names, 1, &out));
        for (const auto& f : pack_files())
            EXPECT_EQ(where_is(f.first, f.second, {t.id, loader}), home)
                << platform::u16_to_utf8(std::u16string(f.first.begin(), f.first.end()));
        json::JsonDocument plays;
        ASSERT_TRUE(plays.reset(launch::read_version_description(home)));
        EXPECT_FALSE(plays.has_path("root"));
        EXPECT_EQ(plays.get_string("inheritsFrom"), "1.12.2");
        json::JsonDocument game;
        ASSERT_TRUE(game.reset(launch::read_version_description("1.12.2")));
        EXPECT_FALSE(game.has_path("root"));
        EXPECT_EQ(testenv::read_file(gf + "\\versions\\1.12.2\\1.12.2.jar"), "client jar bytes");
        // The merged description is kept, however often the split ran.
        int copies = 0;
        for (const std::string& copy : testenv::kept_copies_of(pack_json))
            if (testenv::read_file(copy) == merged) ++copies;
        EXPECT_GE(copies, 1);
    }
    program::game_folder = saved_folder;
    program::data_folder = saved_data;
}

}  // namespace

namespace {

// The game version's jar the player already had (a client they modded,
// or the same client) where the split copies the merged version's: a
// different one is kept aside byte for byte and named with the
// descriptions' copies; the same one is left as it is.
TEST(RepairJar, AJarThePlayerHadUnderTheGameVersionIsKeptAsideAndNamed) {
    struct Case {
        const char* what;
        std::string had;  // the player's 1.12.2.jar
        bool kept;
    };
    const Case cases[] = {
        {"a modded client", "PK the client with my mods in it", true},
        {"the same client", "client jar bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string gf = fixtures::new_game_folder();
        const std::string jar = gf + "\\versions\\1.12.2\\1.12.2.jar";
        ASSERT_TRUE(testenv::write_file(jar, c.had));
        fixtures::write_version("pack", kMerged);
        ASSERT_TRUE(testenv::write_file(gf + "\\versions\\pack\\pack.jar", "client jar bytes"));
        std::vector<std::string> names;
        launch::SplitOutcome out;
        EXPECT_TRUE(launch::repair_version_json("pack", names, 1, &out));
        EXPECT_EQ(testenv::read_file(jar), "client jar bytes");
        const std::vector<std::string> copies = testenv::kept_copies_of(jar);
        ASSERT_EQ(copies.size(), c.kept ? 1u : 0u) << "the jar the player had was not kept aside";
        if (c.kept) {
            EXPECT_EQ(testenv::read_file(copies[0]), c.had);
            EXPECT_NE(std::find(out.kept_aside.begin(), out.kept_aside.end(), copies[0]), out.kept_aside.end())
                << "the copy of the jar is not named";
        }
    }
}

}  // namespace
