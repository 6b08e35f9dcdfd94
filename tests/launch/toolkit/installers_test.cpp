// The Forge and Fabric installers, from archives made at test time, and the
// launch of what they install.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <functional>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "common/zip_maker.h"
#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/toolkit_files.h"
#include "launch/detail/version_json.h"
#include "launch/toolkit/fabric_installer.h"
#include "launch/toolkit/forge_installer.h"
#include "launch/launch_command.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "launch/version_fixtures.h"
#include "program/state.h"

using launch::LauncherToolkit;

namespace {

// The description an old Forge installer carries in its profile's
// versionInfo (code page 936 text here; the archive gets UTF-8).
const char kForgeVersionInfo[] = R"({
  "id": "1.8.9-forge1.8.9-11.15.1.2318-1.8.9",
  "inheritsFrom": "1.8.9", "jar": "1.8.9", "type": "release",
  "mainClass": "net.minecraft.launchwrapper.Launch",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge",
  "description": "中文 \"quoted\" C:\\path \u00e9",
  "libraries": [
    {"name": "net.minecraftforge:forge:1.8.9-11.15.1.2318-1.8.9", "url": "http://files.minecraftforge.net/maven/"},
    {"name": "net.minecraft:launchwrapper:1.12"}
  ]
})";

// Splices the comment and the version description into the profile text as raw JSON, with no
// quoting or escaping, so both arguments must already be valid JSON text. The default "[]" gives
// an empty comment array, which the failure cases below expect not to be refused.
std::string profile_with(const std::string& version_info, const std::string& comment = "[]") {
    return R"({"_comment_": )" + comment + R"(, "install": {"profileName": "Forge"}, "versionInfo": )" + version_info +
           "}";
}

// Used wherever an archive entry must hold UTF-8: the literals in this source are code page 936
// text, and the installer is expected to read archive entries as UTF-8.
std::string utf8(const std::string& gbk) { return util::gbk_to_utf8(gbk); }

// Builds the zip in memory and writes it to folder\name. A failed write is only a non-fatal
// expectation, so the path is still returned. Reusing a name overwrites the earlier archive, which
// the case loops below rely on.
std::string write_archive(const std::string& folder, const std::string& name, const std::vector<testzip::Entry>& items) {
    const std::string path = folder + "\\" + name;
    EXPECT_TRUE(testenv::write_file(path, testzip::make_zip(items).bytes));
    return path;
}

// The most the process has held at once so far (Wine reads the kernel's
// figure for it).
size_t peak_memory() {
    // Zero-initialised, with cb set to the structure's size, as GetProcessMemoryInfo requires
    // before it fills the counters.
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    // A failed call yields 0; the deep-description test asserts a nonzero reading before it trusts
    // the difference.
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

// `depth` objects nested under the key "a" around 1.
std::string nested(int depth) {
    // For example, depth 2 gives {"a":{"a":1}}: five bytes of prefix per level, the 1, then one
    // closing brace per level, 6*depth+1 bytes in all.
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1";
    text.append(static_cast<size_t>(depth), '}');
    return text;
}

// Each test gets a new game folder, with run_ as the folder holding it and work_ as a work folder
// beside it. A work folder the installer creates is expected to be gone after each install,
// whether it succeeds or fails.
class Installers : public ::testing::Test {
protected:
    void SetUp() override {
        gf_ = fixtures::new_game_folder();
        // Assumes the game folder path ends in "\.minecraft" and cuts that suffix off. For
        // example, "D:\t\r1\.minecraft" becomes "D:\t\r1". A path with any other ending would be
        // cut at the wrong place.
        run_ = gf_.substr(0, gf_.size() - std::string("\\.minecraft").size());
        work_ = run_ + "\\work";
    }
    // Returns the raw bytes of versions\id\id.json, which the tests expect to be UTF-8 written by
    // the installers.
    std::string description(const std::string& id) const {
        return testenv::read_file(gf_ + "\\versions\\" + id + "\\" + id + ".json");
    }
    json::JsonDocument parsed(const std::string& id) const {
        json::JsonDocument doc;
        // The file holds UTF-8, but it is converted to code page 936 before parsing. Strings read
        // back from the document then compare equal to this source's own literals, such as the
        // description with Chinese text checked in the first profile test.
        EXPECT_TRUE(doc.reset(util::utf8_to_gbk(description(id))));
        return doc;
    }
    // Read as the launcher reads an installed version: strict JSON.
    launch::DescValue strict(const std::string& id) const {
        launch::DescValue value;
        // Streaming the id into the failure message names which version failed the strict read.
        EXPECT_TRUE(launch::parse_description(launch::read_version_description(id), value)) << id;
        return value;
    }
    std::string gf_, run_, work_;
    // One toolkit serves every install call within a test, so installs in the same test share its
    // state.
    LauncherToolkit tk_;
};

// ---- Forge ----

TEST_F(Installers, ForgeProfileBecomesAVersionWrittenAsUtf8) {
    // The manifest and the extra jar entry sit beside the profile. Only the profile's versionInfo
    // is expected to become the written description.
    const std::string jar = write_archive(run_, "forge-installer.jar",
                                          {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"},
                                           {"install_profile.json", utf8(profile_with(kForgeVersionInfo))},
                                           {"forge-universal.jar", "PK"}});
    std::string work = work_ + "\\";
    // An empty string is the success result; every failure returns one of the named launch
    // constants.
    EXPECT_EQ(tk_.install_forge(jar, &work), "");
    EXPECT_EQ(work, work_);                      // one trailing backslash dropped, written back
    EXPECT_FALSE(util::file_exists(work_));      // made by the installer, so removed again
    const std::string id = "1.8.9-forge1.8.9-11.15.1.2318-1.8.9";
    const std::string text = description(id);
    // UTF-8 on disk, readable JSON, the \u escape decoded, CR LF and tabs.
    EXPECT_NE(text.find(utf8("中文")), std::string::npos);
    // The pretty-printed layout: CR LF and a tab before each member, and no space after the colon.
    EXPECT_NE(text.find("\r\n\t\"inheritsFrom\":\"1.8.9\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"url\":\"http://files.minecraftforge.net/maven/\""), std::string::npos);
    json::JsonDocument doc = parsed(id);
    EXPECT_EQ(doc.get_string("description"), "中文 \"quoted\" C:\\path é");
    EXPECT_EQ(doc.get_string("mainClass"), "net.minecraft.launchwrapper.Launch");
    // The versionInfo wrapper is unwrapped: its members become the root of the written
    // description.
    EXPECT_FALSE(doc.has_path("versionInfo"));
    // The version readers see it as an installed child of 1.8.9.
    std::vector<std::string> chain;
    // The chain lists the version first, then its parent named by inheritsFrom.
    launch::collect_version_chain(id, chain);
    EXPECT_EQ(chain, (std::vector<std::string>{id, "1.8.9"}));
}

TEST_F(Installers, ForgeVersionFileWinsOverTheProfileAndTheLaterEntryIsRead) {
    const std::string newer = R"({"id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher"})";
    const std::string jar = write_archive(run_, "new.jar",
                                          {{"version.json", newer},
                                           {"data/version.json", "not json"},
                                           {"install_profile.json", profile_with(R"({"id": "from-profile"})")}});
    // Both entries: the kind is the version file's, but the file read is the
    // later entry, the profile, whose root has no id.
    EXPECT_EQ(tk_.install_forge(jar, &work_), launch::kForgeNoId);
    // Only an upper-case VERSION.JSON is present, and it installs, so entry names are matched
    // without regard to case.
    const std::string only = write_archive(run_, "only.jar", {{"VERSION.JSON", newer}});
    EXPECT_EQ(tk_.install_forge(only, &work_), "");
    EXPECT_EQ(parsed("1.20.1-forge-47.2.0").get_string("inheritsFrom"), "1.20.1");
}

TEST_F(Installers, ForgeFailuresAndHostileInstallers) {
    struct Case {
        const char* what;
        std::vector<testzip::Entry> items;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"neither entry", {{"a.txt", "x"}, {"sub/install_profile.json", profile_with(kForgeVersionInfo)}}, ""},
        {"not json", {{"install_profile.json", "{\"versionInfo\": "}}, launch::kForgeParseFailed},
        {"refused", {{"install_profile.json", profile_with(R"({"x": 1})", R"(["Please do not automate this", ""])")}},
         launch::kForgeRefused},
        {"empty comment passes", {{"install_profile.json", profile_with(R"({"id": "ok-1"})", R"(["", "x"])")}}, ""},
        {"number comment passes", {{"install_profile.json", profile_with(R"({"id": "ok-2"})", "[5]")}}, ""},
        {"no id", {{"install_profile.json", profile_with(R"({"mainClass": "x"})")}}, launch::kForgeNoId},
        {"empty id", {{"version.json", R"({"id": ""})"}}, launch::kForgeNoId},
        {"id leaves the folder", {{"version.json", R"({"id": "..\\..\\..\\evil"})"}}, launch::kForgeNoId},
        {"id with a drive", {{"version.json", R"({"id": "C:\\evil"})"}}, launch::kForgeNoId},
        {"id with a slash", {{"version.json", R"({"id": "a/../../b"})"}}, launch::kForgeNoId},
    };
    // Every case writes over the same case.jar. The work folder must be gone after each case,
    // whichever result it gave.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jar = write_archive(run_, "case.jar", c.items);
        EXPECT_EQ(tk_.install_forge(jar, &work_), c.result);
        EXPECT_FALSE(util::file_exists(work_));
    }
    // These checks confirm that the hostile ids wrote nothing beside the run folder or in the game
    // folder.
    EXPECT_FALSE(util::file_exists(run_ + "\\evil.json"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\evil"));
    EXPECT_EQ(parsed("ok-1").get_string("id"), "ok-1");

    // Preset so the test can see that a failure to open the archive leaves the work path
    // untouched. A successful install instead writes the path back without its trailing backslash.
    std::string work = "unchanged";
    EXPECT_EQ(tk_.install_forge(run_ + "\\missing.jar", &work), launch::kForgeOpenFailed);
    EXPECT_EQ(work, "unchanged");
    // The bytes start with a zip local header signature but do not form an archive; this must
    // still give the open failure rather than a later one.
    testenv::write_file(run_ + "\\garbage.jar", "PK\x03\x04 this is not an archive");
    EXPECT_EQ(tk_.install_forge(run_ + "\\garbage.jar", &work_), launch::kForgeOpenFailed);
}

// This work folder already exists with a file in it. The installer keeps the folder and the
// player's file, and removes only the forge.json it wrote there.
TEST_F(Installers, ForgeKeepsTheFilesOfAWorkFolderItWasGiven) {
    testenv::write_file(work_ + "\\mine.txt", "keep me");
    const std::string jar = write_archive(run_, "i.jar", {{"version.json", R"({"id": "v1"})"}});
    EXPECT_EQ(tk_.install_forge(jar, &work_), "");
    EXPECT_EQ(testenv::read_file(work_ + "\\mine.txt"), "keep me");
    EXPECT_FALSE(util::file_exists(work_ + "\\forge.json"));
    // An existing description of the same id is replaced.
    const std::string again = write_archive(run_, "j.jar", {{"version.json", R"({"id": "v1", "type": "snapshot"})"}});
    EXPECT_EQ(tk_.install_forge(again, &work_), "");
    EXPECT_EQ(parsed("v1").get_string("type"), "snapshot");
}

// An archive whose entry `damaged` has one stored byte changed: its CRC
// check fails when it is read.
std::string write_damaged(const std::string& folder, const std::vector<testzip::Entry>& items, size_t damaged) {
    testzip::Archive a = testzip::make_zip(items);
    // Flipping bit 0x20 of the first stored byte of the chosen entry leaves the archive readable.
    // Only that entry's CRC check fails.
    a.bytes[a.data_offset[damaged]] ^= 0x20;
    const std::string path = folder + "\\damaged.zip";
    EXPECT_TRUE(testenv::write_file(path, a.bytes));
    return path;
}

// The damaged entry decides the result. A damaged version.json gives the extract failure and
// creates no version folder. For the pack, damage at index 1 (the patch) and at index 0 (the
// component list) give two different results.
TEST_F(Installers, DamagedEntriesFailTheExtraction) {
    EXPECT_EQ(tk_.install_forge(write_damaged(run_, {{"version.json", R"({"id": "dmg"})", false}}, 0), &work_),
              launch::kForgeExtractFailed);
    EXPECT_FALSE(util::file_exists(work_));
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\dmg"));
    EXPECT_EQ(tk_.install_fabric(write_damaged(run_, {{"mmc-pack.json", "{}"}, {"patches/net.fabricmc.json", "{}", false}}, 1), &work_),
              launch::kFabricExtractPatchFailed);
    EXPECT_EQ(tk_.install_fabric(write_damaged(run_, {{"mmc-pack.json", "{}", false}}, 0), &work_),
              launch::kFabricExtractPackFailed);
    EXPECT_FALSE(util::file_exists(work_));
}

// ---- Fabric ----

const char kFabricPatch[] = R"({
  "formatVersion": 1, "name": "Fabric Loader", "uid": "net.fabricmc.fabric-loader",
  "version": "0.14.21",
  "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "+libraries": [
    {"name": "net.fabricmc:tiny-mappings-parser:0.3.0+build.17", "url": "https://maven.fabricmc.net/"},
    {"name": "net.fabricmc:intermediary:1.19.4", "url": "https://maven.fabricmc.net/"},
    {"name": "net.fabricmc:fabric-loader:0.14.21", "url": "https://maven.fabricmc.net/"}
  ]
})";

// The first component has no version, so the parent comes from the second: 1.19.4.
const char kMmcPack[] = R"({"components": [
  {"cachedName": "LWJGL 3", "uid": "org.lwjgl3", "dependencyOnly": true},
  {"cachedName": "Minecraft", "uid": "net.minecraft", "version": "1.19.4", "important": true},
  {"cachedName": "Fabric Loader", "uid": "net.fabricmc.fabric-loader", "version": "0.14.21"}
], "formatVersion": 1})";

TEST_F(Installers, FabricPackBecomesAVersionInheritingTheGame) {
    const std::string pack = write_archive(run_, "pack.zip",
                                           {{"instance.cfg", "name=x"},
                                            {"mmc-pack.json", kMmcPack},
                                            {"patches/net.fabricmc.json", kFabricPatch}});
    EXPECT_EQ(tk_.install_fabric(pack, &work_), "");
    EXPECT_FALSE(util::file_exists(work_));
    const std::string text = description("0.14.21");
    // Members in their fixed order.
    const char* order[] = {"\"id\"", "\"inheritsFrom\"", "\"releaseTime\"", "\"time\"", "\"type\"",
                           "\"mainClass\"", "\"arguments\"", "\"libraries\""};
    size_t at = 0;
    // Each key must first appear after the previous key's first appearance. The first key must
    // appear after offset 0, which the opening brace guarantees.
    for (const char* key : order) {
        const size_t found = text.find(key);
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found, at) << key;
        at = found;
    }
    json::JsonDocument doc = parsed("0.14.21");
    EXPECT_EQ(doc.get_string("inheritsFrom"), "1.19.4");
    EXPECT_EQ(doc.get_string("type"), "release");
    // The description gets an empty game arguments array. Its libraries are the three "+libraries"
    // entries of the patch, in order.
    EXPECT_EQ(doc.type_at("arguments.game"), json::JSON_ARRAY);
    EXPECT_EQ(doc.count_at("arguments.game"), 0);
    EXPECT_EQ(doc.count_at("libraries"), 3);
    EXPECT_EQ(doc.get_string("libraries[2].name"), "net.fabricmc:fabric-loader:0.14.21");
    // time and releaseTime carry the same stamp, with a fixed +0800 offset.
    const std::string stamp = doc.get_string("time");
    EXPECT_EQ(stamp, doc.get_string("releaseTime"));
    EXPECT_EQ(stamp.substr(stamp.size() - 5), "+0800");
}

TEST(FabricTimeStamp, NumbersWithoutLeadingZeros) {
    // No zero padding, in the date or in the time: month 3, day 6 and hour 9 become "3", "6" and
    // "9".
    EXPECT_EQ(launch::fabric_time_stamp(2020, 3, 6, 9, 5, 7), "2020-3-6T9:5:7+0800");
    EXPECT_EQ(launch::fabric_time_stamp(2021, 1, 1, 10, 0, 0), "2021-1-1T10:0:0+0800");
}

TEST_F(Installers, FabricFailuresAndHostilePacks) {
    struct Case {
        const char* what;
        std::vector<testzip::Entry> items;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"no component list", {{"patches/net.fabricmc.json", kFabricPatch}}, launch::kFabricNoParent},
        {"components without versions",
         {{"patches/net.fabricmc.json", kFabricPatch}, {"mmc-pack.json", R"({"components": [{"uid": "a"}]})"}},
         launch::kFabricNoParent},
        {"patch not json", {{"patches/net.fabricmc.json", "{\"version\": "}, {"mmc-pack.json", kMmcPack}},
         launch::kFabricParseFailed},
        {"no patch: empty id", {{"mmc-pack.json", kMmcPack}}, launch::kFabricNoId},
        {"unsafe id",
         {{"patches/net.fabricmc.json", R"({"version": "..\\..\\x", "mainClass": "m"})"}, {"mmc-pack.json", kMmcPack}},
         launch::kFabricNoId},
        {"inside a top folder",
         {{"MyPack/mmc-pack.json", kMmcPack}, {"MyPack/patches/net.fabricmc.json", kFabricPatch}},
         launch::kFabricNoParent},
        {"first component with a version wins",
         {{"patches/net.fabricmc.json", R"({"version": "loader-2", "mainClass": "m"})"},
          {"mmc-pack.json", R"({"components": [{"uid": "org.lwjgl", "version": "3.2.2"}, {"version": "1.16.5"}]})"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pack = write_archive(run_, "case.zip", c.items);
        EXPECT_EQ(tk_.install_fabric(pack, &work_), c.result);
        EXPECT_FALSE(util::file_exists(work_));
    }
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\.json"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\\\.json"));
    json::JsonDocument loader = parsed("loader-2");
    EXPECT_EQ(loader.get_string("inheritsFrom"), "3.2.2");
    // Without "+libraries" the written description has no libraries array; the member reads as
    // null.
    EXPECT_EQ(loader.type_at("libraries"), json::JSON_NULL);  // no "+libraries"
    EXPECT_EQ(tk_.install_fabric(run_ + "\\missing.zip", &work_), launch::kFabricOpenFailed);
}

// Control characters reach the written descriptions escaped, so the
// launcher reads them back; a description that would not read back (a
// value the engine keeps leniently as it stood) replaces nothing and the
// install says so.
TEST_F(Installers, WrittenDescriptionsReadBackOrAreNotWritten) {
    const std::string forge = write_archive(run_, "cc.jar",
                                            {{"version.json", R"({"id": "cc-1", "description": "a\u0001b\u001b[0m\tc"})"}});
    EXPECT_EQ(tk_.install_forge(forge, &work_), "");
    EXPECT_EQ(strict("cc-1")["description"].string(), "a\x01" "b\x1b[0m\tc");

    const std::string fabric = write_archive(
        run_, "cc.zip",
        {{"mmc-pack.json", kMmcPack},
         {"patches/net.fabricmc.json", R"({"version": "cc-2", "mainClass": "m\u0002", "+libraries": [{"name": "x\u001fy"}]})"}});
    EXPECT_EQ(tk_.install_fabric(fabric, &work_), "");
    const launch::DescValue written = strict("cc-2");
    EXPECT_EQ(written["mainClass"].string(), "m\x02");
    EXPECT_EQ(written["libraries"].at(0)["name"].string(), "x\x1fy");

    // Existing descriptions under the same ids, so the checks can show that a failed install
    // leaves them as they were.
    fixtures::write_version("lax-1", R"({"id": "lax-1", "type": "release"})");
    fixtures::write_version("lax-2", R"({"id": "lax-2", "type": "release"})");
    const std::string old1 = description("lax-1"), old2 = description("lax-2");
    const std::string lax_forge = write_archive(run_, "lax.jar", {{"version.json", R"({"id": "lax-1", "type": unquoted})"}});
    // The unquoted value never reaches disk. The install reports a write failure, and the earlier
    // description stays byte for byte.
    EXPECT_EQ(tk_.install_forge(lax_forge, &work_), launch::detail::kInstallWriteFailed);
    EXPECT_EQ(description("lax-1"), old1);
    const std::string lax_fabric = write_archive(
        run_, "lax.zip", {{"mmc-pack.json", kMmcPack}, {"patches/net.fabricmc.json", R"({"version": "lax-2", "+libraries": [bare]})"}});
    EXPECT_EQ(tk_.install_fabric(lax_fabric, &work_), launch::detail::kInstallWriteFailed);
    EXPECT_EQ(description("lax-2"), old2);
    EXPECT_FALSE(util::file_exists(work_));
}

// A description the player has under the id an installer writes is kept
// aside byte for byte first, and the copy's path handed back for the
// player to be told; installing the same again keeps nothing more and
// names no copy.
TEST_F(Installers, ADifferentDescriptionThereIsKeptAsideAndNamed) {
    const std::string forge_id = "1.20.1-forge-47.2.0";
    const std::string forge = write_archive(
        run_, "forge.jar",
        {{"version.json", R"({"id": ")" + forge_id + R"(", "inheritsFrom": "1.20.1", "mainClass": "m"})"}});
    const std::string fabric = write_archive(run_, "fabric.zip",
                                             {{"mmc-pack.json", kMmcPack}, {"patches/net.fabricmc.json", kFabricPatch}});
    struct Case {
        const char* what;
        std::string id;
        std::function<std::string(std::string*)> install;
    };
    // The lambdas capture by reference so both cases share the fixture's toolkit and work folder.
    // Each case passes its kept-copy path out through the pointer.
    const Case cases[] = {
        {"Forge", forge_id, [&](std::string* kept) { return tk_.install_forge(forge, &work_, kept); }},
        {"Fabric", "0.14.21", [&](std::string* kept) { return tk_.install_fabric(fabric, &work_, kept); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The player's description has its own spacing and the number text 1.50. The byte
        // comparison of the copy therefore shows that the file was copied, not parsed and written
        // again.
        const std::string own = "{\"id\": \"" + c.id + "\", \"mainClass\": \"mine\", \"myNote\": 1.50}";
        fixtures::write_version(c.id, own);
        const std::string folder = gf_ + "\\versions\\" + c.id;
        // Preset to "stale" so each check shows the installer overwrote it, with the copy's path
        // here and with an empty string later.
        std::string named = "stale";
        EXPECT_EQ(c.install(&named), "");
        EXPECT_EQ(parsed(c.id).get_string("id"), c.id);
        EXPECT_NE(parsed(c.id).get_string("mainClass"), "mine");
        const std::vector<std::string> kept = testenv::kept_copies_in(folder, c.id + ".json");
        ASSERT_EQ(kept.size(), 1u) << "the description the player had was not kept aside";
        EXPECT_EQ(testenv::read_file(folder + "\\" + kept[0]), own);
        EXPECT_EQ(named, folder + "\\" + kept[0]) << "the copy was not named to the caller";
    }
    // Installed again, the same description (Fabric's carries the time of
    // its install): nothing more is kept, and no copy is named.
    const std::string folder = gf_ + "\\versions\\" + forge_id;
    const std::string installed = description(forge_id);
    std::string named = "stale";
    EXPECT_EQ(tk_.install_forge(forge, &work_, &named), "");
    EXPECT_EQ(named, "");
    EXPECT_EQ(description(forge_id), installed);
    // The folder holds the description and the single copy kept by the first install.
    EXPECT_EQ(testenv::files_in(folder).size(), 2u) << "the description and the one copy";
    // One that fails names none either.
    EXPECT_EQ(tk_.install_forge(run_ + "\\missing.jar", &work_, &named), launch::kForgeOpenFailed);
    EXPECT_EQ(named, "");
}

// A description nested 10,000 deep once took 520 MB in the Forge installer
// (one more tab per level when pretty-printed), and a 60 KB Fabric patch
// wrote a 100 MB file. Deeper than the description reader takes, either is
// refused as JSON that does not parse, before any of that.
TEST_F(Installers, DeepDescriptionsAreRefusedCheaply) {
    // The outer object adds one more level. For the Fabric entry, the libraries array adds one
    // level and the patch root another, around 30,000 nested objects.
    const std::string forge =
        write_archive(run_, "deep.jar", {{"version.json", R"({"id": "deep-1", "x": )" + nested(10000) + "}"}});
    const std::string fabric = write_archive(
        run_, "deep.zip",
        {{"mmc-pack.json", kMmcPack}, {"patches/net.fabricmc.json", R"({"version": "deep-2", "+libraries": [)" + nested(30000) + "]}"}});
    // Peak memory is a high-water mark, so after minus before counts only growth during these two
    // installs. The bound is 64 << 20 = 67,108,864 bytes.
    const size_t before = peak_memory();
    EXPECT_EQ(tk_.install_forge(forge, &work_), launch::kForgeParseFailed);
    EXPECT_EQ(tk_.install_fabric(fabric, &work_), launch::kFabricParseFailed);
    const size_t after = peak_memory();
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\deep-1"));
    EXPECT_FALSE(util::file_exists(gf_ + "\\versions\\deep-2"));
    EXPECT_FALSE(util::file_exists(work_));
    ASSERT_GT(after, 0u) << "the process's peak memory cannot be read";
    EXPECT_LT(after - before, size_t(64) << 20) << "peak before " << before << ", after " << after;

    // At the limit itself a description still installs.
    const std::string fits =
        write_archive(run_, "fits.jar", {{"version.json", R"({"id": "deep-3", "x": )" + nested(999) + "}"}});
    EXPECT_EQ(tk_.install_forge(fits, &work_), "");
    EXPECT_TRUE(strict("deep-3").is_object());
}

// ---- launching what was installed ----

class InstalledLaunch : public Installers {
protected:
    // Fixed login values and a heap of "2048", which reappears as -Xmx2048m in the expected JVM
    // options.
    launch::LaunchCommandArgs args(const std::string& version) const {
        launch::LaunchCommandArgs a;
        a.version = version;
        a.java_path = java_;
        a.player_name = "Steve";
        a.access_token = "tok";
        a.uuid = "uid";
        a.max_heap = "2048";
        return a;
    }
    void SetUp() override {
        Installers::SetUp();
        // An empty file at this path gives the command an existing java executable inside the run
        // folder.
        java_ = run_ + "\\jre\\bin\\javaw.exe";
        fixtures::touch(java_);
    }
    // Replaces the <GF> marker in the expected text with this test's game folder.
    std::string x(const std::string& text) const { return util::replace_text(text, "<GF>", gf_, -1, 1, true); }
    std::string java_;
};

// The JVM options shared by both launch tests, from after the client jar property up to the
// opening quote of the natives path.
const char kJvm[] =
    " -XX:+IgnoreUnrecognizedVMOptions -XX:+UseConcMarkSweepGC -Xmx2048m -Dfml.ignoreInvalidMinecraftCertificates=true "
    "-Dfml.ignorePatchDiscrepancies=true "
    "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump -Djava.library.path=\"";

TEST_F(InstalledLaunch, ForgeInstalledFromAnInstallerLaunches) {
    // The installed version inherits from this description, so it must be written before the
    // command is built.
    fixtures::write_version(fixtures::kLegacyId, fixtures::kLegacy);
    const std::string jar =
        write_archive(run_, "forge.jar", {{"install_profile.json", utf8(profile_with(kForgeVersionInfo))}});
    ASSERT_EQ(tk_.install_forge(jar, &work_), "");
    const std::string f = "1.8.9-forge1.8.9-11.15.1.2318-1.8.9";
    const std::string cp = x(
        "<GF>\\libraries\\tv\\twitch\\twitch-platform\\6.5\\twitch-platform-6.5-natives-windows-64.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4-nightly-20150209\\lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar;"
        "<GF>\\libraries\\net\\minecraftforge\\forge\\1.8.9-11.15.1.2318-1.8.9\\forge-1.8.9-11.15.1.2318-1.8.9.jar;"
        "<GF>\\libraries\\net\\minecraft\\launchwrapper\\1.12\\launchwrapper-1.12.jar;"
        "<GF>\\libraries\\com\\mojang\\netty\\1.6\\netty-1.6.jar;"
        "<GF>\\libraries\\oshi-project\\oshi-core\\1.1\\oshi-core-1.1.jar;"
        "<GF>\\libraries\\org\\lwjgl\\lwjgl\\lwjgl\\2.9.4-nightly-20150209\\lwjgl-2.9.4-nightly-20150209.jar;"
        "<GF>\\libraries\\com\\paulscode\\librarylwjglopenal\\20100824\\librarylwjglopenal-20100824.jar;");
    // The client jar and the final class path entry come from the parent's folder, and the natives
    // folder comes from the installed version's. The game arguments are the profile's
    // minecraftArguments with the login values filled in.
    const std::string want =
        x("-Dminecraft.client.jar=\"<GF>\\versions\\1.8.9\\1.8.9.jar\"  ") + kJvm +
        x("<GF>\\versions\\" + f + "\\" + f + "-natives\" -cp \"") + cp +
        x("<GF>\\versions\\1.8.9\\1.8.9.jar\"  net.minecraft.launchwrapper.Launch  "
          "--username Steve --version \"VX 2.6.212\" --gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" "
          "--assetIndex 1.8 --uuid uid --accessToken tok --userType mojang "
          "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge --userProperties {} --height 480 --width 854");
    EXPECT_EQ(launch::build_launch_command(args(f)), want);
}

TEST_F(InstalledLaunch, FabricInstalledFromAPackLaunches) {
    // The parent description for the pack's version, which inherits 1.19.4.
    fixtures::write_version(fixtures::kClassifiersId, fixtures::kClassifiers);
    const std::string pack = write_archive(run_, "pack.zip",
                                           {{"mmc-pack.json", kMmcPack}, {"patches/net.fabricmc.json", kFabricPatch}});
    ASSERT_EQ(tk_.install_fabric(pack, &work_), "");
    // The class path text is taken from the fixtures, with its <GF> markers replaced like the
    // rest.
    const std::string cp = x(fixtures::kFabricClassPath);
    const std::string want =
        x("-Dminecraft.client.jar=\"<GF>\\versions\\1.19.4\\1.19.4.jar\"  ") + kJvm +
        x("<GF>\\versions\\0.14.21\\0.14.21-natives\" -cp \"") + cp +
        x("<GF>\\versions\\1.19.4\\1.19.4.jar\"  net.fabricmc.loader.impl.launch.knot.KnotClient  "
          "--username Steve --version \"VX 2.6.212\" --gameDir \"<GF>\" --assetsDir \"<GF>\\assets\" "
          "--assetIndex 3 --uuid uid --accessToken tok --clientId ${clientid} --xuid ${auth_xuid} --userType mojang "
          "--versionType \"VX 2.6.212\" --height 480 --width 854");
    // The pack's version brings no game arguments of its own. Its expected arguments, with the
    // clientId and xuid placeholders left unfilled, come from the parent.
    EXPECT_EQ(launch::build_launch_command(args("0.14.21")), want);
}

}  // namespace
