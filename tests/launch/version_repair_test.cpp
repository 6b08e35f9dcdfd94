// Splitting merged version descriptions into a game and a loader version.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <optional>

#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/version_json.h"
#include "launch/version.h"
#include "launch/version_fixtures.h"
#include "launch/version_repair.h"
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

TEST_F(Repair, SplitsGameAndLoaderAndDeletesOnlyTheMergedFiles) {
    install_merged("My Pack", kMerged);
    // With isolation the player's worlds and mods live in the version folder.
    testenv::write_file(gf_ + "\\versions\\My Pack\\saves\\World\\level.dat", "world");
    testenv::write_file(gf_ + "\\versions\\My Pack\\mods\\a.jar", "mod");
    std::vector<std::string> names{"stale"};
    launch::repair_version_json("My Pack", names, 1);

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

    // The merged description and jar are gone; the player's files are not.
    EXPECT_FALSE(util::file_exists(v("My Pack")));
    EXPECT_FALSE(util::file_exists(v("My Pack", ".jar")));
    EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\My Pack\\saves\\World\\level.dat"), "world");
    EXPECT_EQ(testenv::read_file(gf_ + "\\versions\\My Pack\\mods\\a.jar"), "mod");
}

// The copies of `file` kept aside ("<file>.bad-<time>[-n]"), by name.
std::vector<std::string> copies_of(const std::string& file) {
    const size_t slash = file.rfind('\\');
    const std::string folder = file.substr(0, slash), name = file.substr(slash + 1) + ".bad-";
    std::vector<std::string> out;
    for (const std::string& f : testenv::files_in(folder))
        if (f.rfind(name, 0) == 0) out.push_back(folder + "\\" + f);
    return out;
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
        std::vector<std::string> names, kept_aside;
        EXPECT_TRUE(launch::repair_version_json(c.merged_id, names, 1, nullptr, &kept_aside));
        ASSERT_EQ(names, (std::vector<std::string>{"1.12.2", loader}));
        std::vector<std::string> all_kept = copies_of(v("1.12.2"));
        for (const std::string& k : copies_of(v(loader))) all_kept.push_back(k);
        std::sort(all_kept.begin(), all_kept.end());
        std::sort(kept_aside.begin(), kept_aside.end());
        EXPECT_EQ(kept_aside, all_kept) << "the copies kept are not the ones named";
        for (const std::string& id : names) {
            SCOPED_TRACE(id);
            EXPECT_EQ(read(id).get_string("id"), id) << "a description not named as its folder";
            const std::vector<std::string> kept = copies_of(v(id));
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
            const size_t before = copies_of(v("1.12.2")).size() + copies_of(v(loader)).size();
            EXPECT_TRUE(launch::repair_version_json("pack", names, 0));
            EXPECT_EQ(copies_of(v("1.12.2")).size() + copies_of(v(loader)).size(), before);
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

// The natives a launch unpacked for the merged version go with it (a folder
// left with only them would be listed as a version that cannot launch).
TEST_F(Repair, WhenTheEmptyFolderIsLeftItGoesToo) {
    install_merged("bare", kMerged);
    testenv::write_file(gf_ + "\\versions\\bare\\bare-natives\\lwjgl64.dll", "dll");
    std::vector<std::string> names;
    launch::repair_version_json("bare", names, 1);
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\bare"));
}

TEST_F(Repair, AMissingJarKeepsTheMergedVersion) {
    fixtures::write_version("nojar", kMerged);
    std::vector<std::string> names;
    // No jar to give is not a file that could not be written.
    EXPECT_TRUE(launch::repair_version_json("nojar", names, 1));
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(util::file_exists(v("nojar")));  // nothing verified, nothing deleted
    EXPECT_FALSE(util::file_exists(v("1.12.2", ".jar")));
}

// A file held open by another program without sharing stands for one the
// launcher may not write (under Wine a read-only attribute stops nothing).
TEST_F(Repair, AFileThatCannotBeWrittenIsNamedAndNothingIsDeleted) {
    struct Case {
        const char* what;
        std::string id;
        const char* ext;
    };
    const std::vector<Case> cases = {
        {"the game description", "1.12.2", ".json"},
        {"the loader description", "1.12.2-optifine1.12.2HD_U_G5", ".json"},
        {"the game jar", "1.12.2", ".jar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gf_ = fixtures::new_game_folder();
        install_merged("pack", kMerged);
        const std::string path = v(c.id, c.ext);
        ASSERT_TRUE(testenv::write_file(path, "held"));
        HANDLE held = CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::vector<std::string> names;
        std::string unwritten;
        const bool repaired = launch::repair_version_json("pack", names, 1, &unwritten);
        CloseHandle(held);
        EXPECT_FALSE(repaired);
        EXPECT_EQ(unwritten, path);
        EXPECT_EQ(testenv::read_file(path), "held");
        EXPECT_TRUE(util::file_exists(v("pack")));
        EXPECT_TRUE(util::file_exists(v("pack", ".jar")));
    }
    // Nothing merged: nothing to split, nothing failed.
    std::vector<std::string> names;
    fixtures::write_version("plain", R"({"id": "plain", "mainClass": "a.B"})");
    EXPECT_TRUE(launch::repair_version_json("plain", names, 1));
}

TEST_F(Repair, OnlyTheGamePatchWritesTheGameAndDeletesNothing) {
    install_merged("solo", R"({"root": true, "patches": [{"id": "game", "version": "1.7.10"}]})");
    std::vector<std::string> names;
    launch::repair_version_json("solo", names, 1);
    EXPECT_EQ(names, std::vector<std::string>{"1.7.10"});
    EXPECT_TRUE(util::file_exists(v("1.7.10", ".jar")));
    EXPECT_TRUE(util::file_exists(v("solo")));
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
    EXPECT_FALSE(util::file_exists(v("cc")));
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
// the repair is no licence to delete another version's files. Nor does a
// launch of the merged version take the files a child still names.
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

    // Started from R itself, with X still inheriting from it.
    launch::repair_version_json("R", names, 1);
    EXPECT_TRUE(util::file_exists(v("R")));
    EXPECT_TRUE(util::file_exists(v("R", ".jar")));
    // Once no version names R any more, its own launch removes it.
    DeleteFileA(v("X").c_str());
    launch::repair_version_json("R", names, 1);
    EXPECT_FALSE(util::file_exists(v("R")));
    EXPECT_FALSE(util::file_exists(v("R", ".jar")));
}

// A version folder named outside code page 936 (a player's "Łukasz") that
// builds on the merged version keeps it: its description is read through
// its short name, and where the volume keeps none it cannot be read at all,
// so the merged files stay rather than leave it without a parent.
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
        {"builds on another, read by its short name", "1.12.2", true, false},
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
        // Launched by its new id, the version must not be gone with the merged one.
        EXPECT_FALSE(util::file_exists(v(id)));
        for (const std::string& name : names) EXPECT_TRUE(util::file_exists(v(name))) << name;
    }
}
