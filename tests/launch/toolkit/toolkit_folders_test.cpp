// The toolkit's folder work: version checks, mods, copies, the toolkit log.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>

#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/toolkit_folders.h"
#include "launch/version_fixtures.h"
#include "platform/text.h"
#include "program/state.h"

using launch::LauncherToolkit;

namespace {

// result is 1 when the version passes and 0 on a fault, and message must match exactly.
struct CheckCase {
    const char* version;
    int32_t result;
    const char* message;  // "" when untouched
};

TEST(ToolkitFolders, CheckVersionFilesNamesEveryFault) {
    const std::string gf = fixtures::new_game_folder();
    fixtures::write_version("plain", R"({"id":"plain"})");
    fixtures::write_version("merged", R"({"id":"merged","root":true})");
    fixtures::write_version("broken", "{\"id\": ");
    fixtures::write_version("emptyfile", "");
    // "hollow" is a version folder with no json inside.
    CreateDirectoryW(platform::to_wide(gf + "\\versions\\hollow").c_str(), nullptr);
    fixtures::write_version("base", R"({"id":"base"})");
    // base has its jar, so "child" passes.
    fixtures::touch(gf + "\\versions\\base\\base.jar");
    fixtures::write_version("child", R"({"id":"child","inheritsFrom":"base"})");
    fixtures::write_version("nojar", R"({"id":"nojar"})");
    // The parent exists but has no jar, which gives the missing-dependency message.
    fixtures::write_version("child-nojar", R"({"id":"x","inheritsFrom":"nojar"})");
    fixtures::write_version("orphan", R"({"id":"x","inheritsFrom":"gone 1.0"})");
    // mid inherits from base, so grandchild's chain is two levels deep and is reported as a logic
    // error. Only one level of inheritance passes.
    fixtures::write_version("mid", R"({"id":"mid","inheritsFrom":"base"})");
    fixtures::touch(gf + "\\versions\\mid\\mid.jar");
    fixtures::write_version("grandchild", R"({"id":"x","inheritsFrom":"mid"})");
    fixtures::write_version("rootparent", R"({"id":"rootparent","root":true})");
    fixtures::touch(gf + "\\versions\\rootparent\\rootparent.jar");
    // A parent marked root gives the same message as a root version checked on its own.
    fixtures::write_version("child-of-root", R"({"id":"x","inheritsFrom":"rootparent"})");
    // A parent id that climbs out of the versions folder is reported as not existing, with the id
    // quoted as written.
    fixtures::write_version("escape", R"({"id":"x","inheritsFrom":"..\\..\\x"})");

    // "missing" is never written, and "..\\outside" is treated as a version with no json.
    const CheckCase cases[] = {
        {"plain", 1, ""},
        {"merged", 0, "Json错误"},
        {"broken", 0, "Json解析错误"},
        {"emptyfile", 0, "Json解析错误"},
        {"missing", 0, "Json不存在"},
        {"hollow", 0, "版本为空"},
        {"child", 1, ""},
        {"child-nojar", 0, "Forge依赖缺失"},
        {"orphan", 0, "Forge依赖版本gone 1.0不存在"},
        {"grandchild", 0, "Forge依赖逻辑错误"},
        {"child-of-root", 0, "Json错误"},
        {"escape", 0, "Forge依赖版本..\\..\\x不存在"},
        {"..\\outside", 0, "Json不存在"},
    };
    LauncherToolkit tk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::string message;
        EXPECT_EQ(tk.check_version_files(c.version, message), c.result);
        EXPECT_EQ(message, c.message);
    }
}

TEST(ToolkitFolders, ListModsSplitsArchivesByExactExtension) {
    const std::string gf = fixtures::new_game_folder();
    for (const char* name : {"a.jar", "b.zip", "c.JAR", "d.jar.disabled", "readme.txt"})
        fixtures::touch(gf + "\\mods\\" + name);
    CreateDirectoryW(platform::to_wide(gf + "\\mods\\sub.jar").c_str(), nullptr);  // a folder: not listed
    fixtures::touch(gf + "\\versions\\iso\\mods\\own.jar");

    LauncherToolkit tk;
    std::vector<std::string> archives{"old"}, others{"old"};
    // The first argument 0 lists the shared mods folder, and the last argument 0 gives bare names.
    // The count, 5, is both lists together. Only the exact lower-case ".jar" and ".zip" endings
    // count as archives. The "old" entries are replaced, not kept.
    EXPECT_EQ(tk.list_mods(0, "", archives, others, 0), 5);
    std::sort(archives.begin(), archives.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(archives, (std::vector<std::string>{"a.jar", "b.zip"}));
    EXPECT_EQ(others, (std::vector<std::string>{"c.JAR", "d.jar.disabled", "readme.txt"}));

    // The first argument 1 lists the named version's own mods folder, and the last argument 1
    // gives full paths.
    EXPECT_EQ(tk.list_mods(1, "iso", archives, others, 1), 1);
    EXPECT_EQ(archives, std::vector<std::string>{gf + "\\versions\\iso\\mods\\own.jar"});
    EXPECT_TRUE(others.empty());
    // ".." as a version gives 0 entries, the same as a version that does not exist.
    EXPECT_EQ(tk.list_mods(1, "..", archives, others, 1), 0);
    EXPECT_EQ(tk.list_mods(1, "missing", archives, others, 0), 0);
    EXPECT_TRUE(archives.empty());
}

// A version folder whose name code page 936 lacks a character of is no
// version the launcher can name (its id names the files inside as well):
// it is left out of the list and kept for the first load to tell, never
// listed as "?ód?". Mod files so named go by their short names, which open
// them; where the volume keeps none, they are left out.
TEST(ToolkitFolders, NamesOutsideTheCodePageAreShortNamesOrLeftOutAndTold) {
    const std::string gf = fixtures::new_game_folder();
    fixtures::write_version("1.20", R"({"id": "1.20", "mainClass": "m"})");
    const std::wstring versions = platform::to_wide(gf + "\\versions");
    // The name's characters lie outside code page 936. Both the version folder and a mod file
    // carry such a name.
    ASSERT_TRUE(testenv::write_wide_file(versions + L"\\\u0141\u00f3d\u017a\\\u0141\u00f3d\u017a.json", "{}"));
    ASSERT_TRUE(testenv::write_wide_file(platform::to_wide(gf) + L"\\mods\\\u0141\u00f3d\u017a.jar", "mod"));
    LauncherToolkit tk;
    for (bool short_names : {true, false}) {
        SCOPED_TRACE(short_names ? "short names" : "no short names");
        // The first pass leaves the pointer empty; the second keeps a NoShortNames guard alive for
        // the body of the loop.
        std::unique_ptr<testenv::NoShortNames> none;
        if (!short_names) none = std::make_unique<testenv::NoShortNames>();
        std::vector<std::string> names, unheld;
        EXPECT_EQ(tk.list_versions(names, 1, &unheld), 1);
        EXPECT_EQ(names, std::vector<std::string>{"1.20"});
        // The unheld folder is reported by its full path in code-page bytes, exactly as the
        // expected literal spells them.
        EXPECT_EQ(unheld, std::vector<std::string>{gf + "\\versions\\?\xA8\xAE" "d?"});
        std::vector<std::string> archives, others;
        tk.list_mods(0, "", archives, others, 1);
        if (short_names) {
            // The mod may land in either list, so only their combined size is checked.
            ASSERT_EQ(archives.size() + others.size(), 1u);
            const std::string mod = archives.empty() ? others[0] : archives[0];
            // No '?' in the path and a successful read show that the listed short name opens the
            // file.
            EXPECT_EQ(mod.find('?'), std::string::npos) << mod;
            EXPECT_EQ(testenv::read_file(mod), "mod") << mod;
        } else {
            EXPECT_TRUE(archives.empty() && others.empty());
        }
    }
}

TEST(ToolkitFolders, CopyFolderFilesCopiesFilesOnly) {
    const std::string from = testenv::temp_folder("copy from");
    const std::string to = testenv::temp_folder("copy to") + "\\deep\\er";
    testenv::write_file(from + "\\a.txt", "A");
    testenv::write_file(from + "\\中文.txt", "B");
    testenv::write_file(from + "\\sub\\c.txt", "C");
    LauncherToolkit tk;
    // Only the two top-level files are copied, and the nested target folders are created. The
    // non-ASCII name comes through intact.
    EXPECT_EQ(tk.copy_folder_files(from, to), 2);
    EXPECT_EQ(testenv::read_file(to + "\\a.txt"), "A");
    EXPECT_EQ(testenv::read_file(to + "\\中文.txt"), "B");
    EXPECT_FALSE(util::file_exists(to + "\\sub"));
    // A source folder that does not exist copies nothing and returns 0.
    EXPECT_EQ(tk.copy_folder_files(from + "\\missing", to), 0);
}

TEST(ToolkitFolders, RootVersionFollowsTheChain) {
    fixtures::new_game_folder();
    fixtures::write_all_eras();
    LauncherToolkit tk;
    // The chain is followed from the inheriting version to its base. A version with no parent, or
    // one not installed, returns its own id.
    EXPECT_EQ(tk.root_version(fixtures::kForgeId), "1.8.9");
    EXPECT_EQ(tk.root_version("1.8.9"), "1.8.9");
    EXPECT_EQ(tk.root_version("not installed"), "not installed");
}

TEST(ToolkitFolders, LogPutsTheNewestLineFirstAndRewritesWhole) {
    const std::string gf = fixtures::new_game_folder();
    util::ensure_folder_exists(gf);
    LauncherToolkit tk;
    std::string file = "ignored", text = "first";
    // file is an output: whatever it held, it is set to the log inside the game folder.
    tk.write_toolkit_log(text, file, 0, 0);
    EXPECT_EQ(file, gf + "\\Dravel.log");
    text = "  second\r\nline  ";
    tk.write_toolkit_log(text, file, 1, 0);
    text = "third";
    tk.write_toolkit_log(text, file, 1, 1);
    // With the last argument 1 the time stamp is written into text as well, so it starts with '['.
    EXPECT_EQ(text.front(), '[');  // the caller sees the time stamp
    const std::string log = testenv::read_file(file);
    // Each line goes above the existing content. Surrounding spaces and inner line breaks are
    // removed, so "  second\r\nline  " is stored as "secondline". Only the newest line carries a
    // stamp, and it ends at the first "] ".
    EXPECT_EQ(log.substr(log.find("] ") + 2), "third\r\nsecondline\r\nfirst\r\n");

    // No temporary file is left beside the log.
    std::vector<std::string> files;
    // Listing every file in the game folder finds only the log.
    launch::list_files(gf, "*", files, false, false);
    EXPECT_EQ(files, std::vector<std::string>{"Dravel.log"});
}

TEST(ToolkitFolders, LogTimeTextStopsAtTheLastUnitThatIsNotZero) {
    // The date is always given, followed by the hour, minute and second up to the last one that is
    // not zero. Zeros before that unit are kept, as in 0:0:5, and an all-zero time gives the date
    // alone.
    EXPECT_EQ(launch::toolkit_log_time_text({2024, 3, 5, 10, 0, 0}), "2024年3月5日10时");
    EXPECT_EQ(launch::toolkit_log_time_text({2024, 3, 5, 0, 0, 0}), "2024年3月5日");
    EXPECT_EQ(launch::toolkit_log_time_text({2024, 12, 25, 9, 7, 0}), "2024年12月25日9时7分");
    EXPECT_EQ(launch::toolkit_log_time_text({2024, 1, 1, 0, 0, 5}), "2024年1月1日0时0分5秒");
}

}  // namespace
