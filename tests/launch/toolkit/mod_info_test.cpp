// Version inheritance and a mod's mcmod.info.
#include <gtest/gtest.h>

#include <windows.h>

#include "common/test_env.h"
#include "common/zip_maker.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/mod_info.h"
#include "launch/version_fixtures.h"
#include "platform/text.h"
#include "program/state.h"

using launch::LauncherToolkit;
using launch::ModInfo;

namespace {

const char kInfo[] = R"([{
  "modid": "examplemod", "name": "示例模组", "description": "A \"quoted\" mod",
  "version": "1.0", "mcversion": "1.12.2", "url": "https://example.org/mod",
  "authorList": ["someone"]
}])";

// Each test starts with a fresh game folder from fixtures::new_game_folder(). mod() names its jars
// m0.jar, m1.jar and so on from n_, so several archives built in one test never overwrite each
// other.
class ModInfoTest : public ::testing::Test {
protected:
    void SetUp() override { gf_ = fixtures::new_game_folder(); }
    std::string mod(const std::vector<testzip::Entry>& items) {
        const std::string path = gf_ + "\\mods\\m" + std::to_string(n_++) + ".jar";
        // EXPECT rather than ASSERT, so a failed write still returns the path and the read that
        // follows then fails visibly.
        EXPECT_TRUE(testenv::write_file(path, testzip::make_zip(items).bytes));
        return path;
    }
    std::string gf_;
    int n_ = 0;
    LauncherToolkit tk_;
};

TEST_F(ModInfoTest, ReadsTheFieldsOfTheFirstEntry) {
    ModInfo info;
    // error starts non-empty, so a successful read is shown to clear it rather than leave it
    // alone.
    std::string error = "old";
    // A class entry sits beside mcmod.info, so the reader must pick the entry by its name. kInfo
    // is converted with gbk_to_utf8 before zipping, and the name field is compared against that
    // converted text.
    ASSERT_TRUE(tk_.read_mod_info(mod({{"mcmod.info", util::gbk_to_utf8(kInfo)}, {"a/B.class", "x"}}), info, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(info.modid, "examplemod");
    EXPECT_EQ(info.name, "示例模组");
    EXPECT_EQ(info.version, "1.0");
    EXPECT_EQ(info.mcversion, "1.12.2");
    EXPECT_EQ(info.url, "https://example.org/mod");
    EXPECT_EQ(info.description, "A \\");  // cut at the escaped quote
    // A successful read leaves no .VX-ls file behind in the game folder.
    EXPECT_FALSE(util::file_exists(gf_ + "\\.VX-ls"));
}

TEST_F(ModInfoTest, FieldsComeFromTheFirstOccurrenceOfEachKey) {
    // The keys are searched across the whole text, not per object, and the first match wins.
    // "NAME" in upper case does not match "name", so name still comes from the first object.
    const ModInfo a = launch::mod_info_from_text(
        R"([{"modid": "one", "name": "First"}, {"modid": "two", "version": "2.0", "NAME": "x"}])");
    EXPECT_EQ(a.modid, "one");
    EXPECT_EQ(a.name, "First");
    EXPECT_EQ(a.version, "2.0");  // from the second mod: the first has none
    // A value that is not a string gives the next quoted text.
    const ModInfo b = launch::mod_info_from_text(R"({"version": 3, "url": "u"})");
    // 3 is not quoted, so the search moves on to the next quoted text, which is the key "url"
    // itself.
    EXPECT_EQ(b.version, "url");
    // A key with nothing after it gives an empty field, not a failure.
    EXPECT_EQ(launch::mod_info_from_text(R"({"modid": )").modid, "");
}

TEST_F(ModInfoTest, FailuresAndArchivesWithoutTheFile) {
    struct Case {
        const char* what;
        std::vector<testzip::Entry> items;
    };
    // The entry name must be exactly "mcmod.info" at the archive root. An upper-case name and one
    // inside a folder are both treated as absent.
    const Case cases[] = {
        {"upper case", {{"MCMOD.INFO", kInfo}}},
        {"in a folder", {{"META-INF/mcmod.info", kInfo}}},
        {"none", {{"fabric.mod.json", "{}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModInfo info;
        // modid is preset so each failed read is shown to leave info unchanged.
        info.modid = "untouched";
        std::string error;
        const std::string path = mod(c.items);
        EXPECT_FALSE(tk_.read_mod_info(path, info, error));
        // kModNoInfo means the archive opened but held no matching entry, unlike the open failures
        // below.
        EXPECT_EQ(error, launch::kModNoInfo);
        EXPECT_EQ(info.modid, "untouched");
        // The archive was closed: the file can be removed at once.
        EXPECT_TRUE(DeleteFileW(platform::to_wide(path).c_str()));
    }
    ModInfo info;
    std::string error;
    // A path that does not exist and a file of 300 'J' bytes with no zip structure both give
    // kModOpenFailed.
    EXPECT_FALSE(tk_.read_mod_info(gf_ + "\\mods\\missing.jar", info, error));
    EXPECT_EQ(error, launch::kModOpenFailed);
    testenv::write_file(gf_ + "\\mods\\junk.jar", std::string(300, 'J'));
    EXPECT_FALSE(tk_.read_mod_info(gf_ + "\\mods\\junk.jar", info, error));
    EXPECT_EQ(error, launch::kModOpenFailed);
    // An entry far larger than any mcmod.info is not read.
    EXPECT_FALSE(tk_.read_mod_info(mod({{"mcmod.info", std::string(3u << 20, ' ')}}), info, error));
    EXPECT_EQ(error, launch::kModReadFailed);
    // Failed reads leave no .VX-ls file either.
    EXPECT_FALSE(util::file_exists(gf_ + "\\.VX-ls"));
}

// An entry whose directory lies about its data (a size larger than the data,
// a wrong CRC-32, stored or deflated, sizes after the data or before) is no
// mcmod.info: it is refused as extraction refuses it, and nothing is filled.
TEST_F(ModInfoTest, AnEntryThatDoesNotMatchItsDirectoryIsRefused) {
    const std::string text = util::gbk_to_utf8(kInfo);
    const int64_t size = static_cast<int64_t>(text.size());
    struct Case {
        const char* what;
        testzip::Entry entry;
    };
    // Per the case names, the third field chooses deflated (true) or stored, and the fourth puts
    // the sizes after the data. The fifth is a declared size, where -1 keeps the real one, and the
    // sixth is a declared CRC-32.
    const Case cases[] = {
        {"declared larger", {"mcmod.info", text, true, false, size + 100}},
        {"declared larger, stored", {"mcmod.info", text, false, false, size + 1}},
        {"declared larger, sizes after the data", {"mcmod.info", text, true, true, size + 7}},
        {"wrong CRC", {"mcmod.info", text, true, false, -1, 0x12345678}},
        {"wrong CRC, stored", {"mcmod.info", text, false, false, -1, 0x12345678}},
        {"wrong CRC, sizes after the data", {"mcmod.info", text, true, true, -1, 0x12345678}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModInfo info;
        info.modid = "untouched";
        std::string error;
        EXPECT_FALSE(tk_.read_mod_info(mod({c.entry}), info, error));
        EXPECT_EQ(error, launch::kModReadFailed);
        EXPECT_EQ(info.modid, "untouched");
    }
    ModInfo info;
    std::string error;
    // Control case: the same text, deflated with its sizes after the data but honestly declared,
    // is read. So the refusals above come from the false sizes and CRCs, not from the layout.
    EXPECT_TRUE(tk_.read_mod_info(mod({{"mcmod.info", text, true, true}}), info, error));
    EXPECT_EQ(info.modid, "examplemod");
}

TEST_F(ModInfoTest, InheritanceInfo) {
    fixtures::write_all_eras();
    // alone starts at -1 so the first call is seen to set it.
    int32_t alone = -1;
    std::string root;
    // An inheriting version reports alone 0 and the id of its base as root.
    tk_.inheritance_info(fixtures::kForgeId, alone, root);
    EXPECT_EQ(alone, 0);
    EXPECT_EQ(root, "1.8.9");
    tk_.inheritance_info("1.8.9", alone, root);
    EXPECT_EQ(alone, 1);
    EXPECT_EQ(root, "1.8.9");
    // A version that is not installed counts as standing alone, with itself as root.
    tk_.inheritance_info("not installed", alone, root);
    EXPECT_EQ(alone, 1);
    EXPECT_EQ(root, "not installed");
    // An id that climbs out of the versions folder also gives alone 1.
    tk_.inheritance_info("..\\..\\x", alone, root);
    EXPECT_EQ(alone, 1);
}

}  // namespace
