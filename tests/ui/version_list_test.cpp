// The version panel's decisions: selection after a refill, which versions a
// running game uses, deletion and its result, the launch button's texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/folder_link.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "launch/launch_globals.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/version_list.h"

namespace {

// Each test gets its own game folder from testenv::temp_folder, with the program's global launch
// state reset; TearDown resets that state again, because these globals outlive the test and a
// game_running left true would make version_in_use report versions in use in later tests of the
// same process.
class VersionListTest : public ::testing::Test {
protected:
    void SetUp() override {
        launch::init_launch_globals();
        run_ = testenv::temp_folder("run");
        program::init_game_folder(run_);
        program::game_running = false;
        program::game_launching = false;
        program::selected_version.clear();
    }
    void TearDown() override {
        program::game_running = false;
        program::game_launching = false;
        program::selected_version.clear();
    }
    // Writes versions\<id>\<id>.json with only id, an optional inheritsFrom and a mainClass; for
    // example, add("fabric", "1.20.1") writes
    // {"id":"fabric","inheritsFrom":"1.20.1","mainClass":"a.B"}. A failed ASSERT here ends only
    // this helper, not the calling test.
    void add(const std::string& id, const std::string& parent = {}) {
        std::string json = "{\"id\":\"" + id + "\"";
        if (!parent.empty()) json += ",\"inheritsFrom\":\"" + parent + "\"";
        json += ",\"mainClass\":\"a.B\"}";
        ASSERT_TRUE(testenv::write_file(folder(id) + "\\" + id + ".json", json));
    }
    // Reads program::game_folder at call time, so it follows the folder SetUp set.
    std::string folder(const std::string& id) { return program::game_folder + "\\versions\\" + id; }
    std::string run_;
};

}  // namespace

// The selected name's index: "1.20.1" is at index 1. A missing or empty name gives 0, the first
// row. An empty list gives -1.
TEST(VersionRows, LastSelectOrTheFirstRow) {
    std::vector<std::string> names = {"1.7.10", "1.20.1", "Forge"};
    EXPECT_EQ(ui::row_to_select(names, "1.20.1"), 1);
    EXPECT_EQ(ui::row_to_select(names, "gone"), 0);
    EXPECT_EQ(ui::row_to_select(names, ""), 0);
    EXPECT_EQ(ui::row_to_select({}, "1.20.1"), -1);
}

// Lineage lists the child first and then each parent. In the a→b→a loop, the walk stops when a
// would repeat, giving {a, b}.
TEST_F(VersionListTest, LineageFollowsParentsAndStopsAtALoop) {
    add("base");
    add("mid", "base");
    add("top", "mid");
    EXPECT_EQ(ui::version_lineage("top"), (std::vector<std::string>{"top", "mid", "base"}));
    add("a", "b");
    add("b", "a");
    EXPECT_EQ(ui::version_lineage("a"), (std::vector<std::string>{"a", "b"}));
}

// While the selected "fabric" runs, both it and its parent "1.20.1" count as in use. Deleting the
// parent is refused and its json stays. Once game_running is false, the same version is free
// again.
TEST_F(VersionListTest, TheRunningGamesChainIsInUseAndCannotBeDeleted) {
    add("1.20.1");
    add("fabric", "1.20.1");
    add("other");
    program::selected_version = "fabric";
    program::game_running = true;
    EXPECT_TRUE(ui::version_in_use("fabric"));
    EXPECT_TRUE(ui::version_in_use("1.20.1"));
    EXPECT_FALSE(ui::version_in_use("other"));
    EXPECT_EQ(ui::delete_installed_version("1.20.1"), ui::VERSION_IN_USE);
    EXPECT_TRUE(util::file_exists(folder("1.20.1") + "\\1.20.1.json"));
    EXPECT_EQ(ui::delete_installed_version("other"), ui::VERSION_DELETED);
    EXPECT_FALSE(util::file_exists(folder("other")));
    program::game_running = false;
    EXPECT_FALSE(ui::version_in_use("1.20.1"));
}

TEST_F(VersionListTest, DependentsAreNamedInTheQuestion) {
    add("1.20.1");
    add("fabric", "1.20.1");
    add("forge", "1.20.1");
    add("alone");
    std::vector<std::string> deps = ui::versions_inheriting_from("1.20.1");
    // The order of dependents is not checked, so they are sorted before the comparison.
    std::sort(deps.begin(), deps.end());
    EXPECT_EQ(deps, (std::vector<std::string>{"fabric", "forge"}));
    EXPECT_TRUE(ui::versions_inheriting_from("alone").empty());
    EXPECT_EQ(ui::delete_question_content({}), "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。");
    EXPECT_EQ(ui::delete_question_content({"fabric", "forge"}),
              "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。\n以下版本依赖它，删除后将无法启动：fabric、forge");
}

// The deletion takes the version's whole folder: under version isolation
// the player's worlds, mods and game settings live there, and no download
// brings them back. The question names them before the player answers; a
// folder that holds only the version adds nothing to it.
TEST_F(VersionListTest, TheQuestionNamesWhatOfThePlayersTheFolderHolds) {
    // The jar, the natives folder and the .json.tmp file count as the version's own. The saves,
    // the mods, options.txt and the .json.bad- file are the ones named, sorted by name.
    add("iso");
    for (const char* file : {"\\iso.jar", "\\iso-natives\\lwjgl.dll", "\\iso.json.tmp12-34", "\\saves\\w\\level.dat",
                             "\\mods\\a.jar", "\\options.txt", "\\iso.json.bad-1700000000"})
        ASSERT_TRUE(testenv::write_file(folder("iso") + file, "x"));
    const std::vector<std::string> found = ui::player_files_in_version("iso");
    EXPECT_EQ(found, (std::vector<std::string>{"iso.json.bad-1700000000", "mods", "options.txt", "saves"}));
    EXPECT_EQ(ui::delete_question_content({}, found),
              "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。\n它的文件夹里还有以下文件，会一并删除且无法再下载回来"
              "（如存档、模组）：iso.json.bad-1700000000、mods、options.txt、saves");
    // Many are named up to eight, and counted.
    std::vector<std::string> many;
    // Twelve names w0..w11: the text names w0 through w7, then "等共 12 项", so w8 must be absent.
    for (int i = 0; i < 12; ++i) many.push_back("w" + std::to_string(i));
    const std::string text = ui::delete_question_content({"fabric"}, many);
    EXPECT_NE(text.find("w7 等共 12 项"), std::string::npos) << text;
    EXPECT_EQ(text.find("w8"), std::string::npos) << text;

    add("bare");
    ASSERT_TRUE(testenv::write_file(folder("bare") + "\\bare.jar", "x"));
    EXPECT_TRUE(ui::player_files_in_version("bare").empty());
    EXPECT_TRUE(ui::player_files_in_version("..\\evil").empty());
}

TEST_F(VersionListTest, DeletionRemovesTheWholeFolderAndReportsAFileItCouldNotDelete) {
    add("gone");
    ASSERT_TRUE(testenv::write_file(folder("gone") + "\\saves\\w\\level.dat", "x"));
    EXPECT_EQ(ui::delete_installed_version("gone"), ui::VERSION_DELETED);
    EXPECT_FALSE(util::file_exists(folder("gone")));

    add("held");
    std::string jar = folder("held") + "\\held.jar";
    ASSERT_TRUE(testenv::write_file(jar, "PK"));
    // The handle is opened without FILE_SHARE_DELETE, so held.jar cannot be deleted while it is
    // open. The deletion then reports VERSION_DELETE_FAILED, and the jar is still there after the
    // handle closes.
    HANDLE h = CreateFileW(platform::to_wide(jar).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ui::delete_installed_version("held"), ui::VERSION_DELETE_FAILED);
    CloseHandle(h);
    EXPECT_TRUE(util::file_exists(jar));
    // Ids never leave the versions folder.
    EXPECT_EQ(ui::delete_installed_version(".."), ui::VERSION_DELETE_FAILED);
    EXPECT_TRUE(util::file_exists(program::game_folder + "\\versions"));
}

// A player keeps something big on another drive and links it in: the
// version's whole folder, or its worlds inside it. Deleting the version
// takes the link, never what it leads to, which may be another game
// folder's or the only copy of the worlds.
TEST_F(VersionListTest, DeletionTakesALinkToAFolderElsewhereNotWhatItLeadsTo) {
    const std::string elsewhere = testenv::temp_folder("elsewhere");
    // In "linked", the version's folder is itself the link, so only the versions folder is made.
    // In "inner", the version is added and its saves folder is the link. Each target holds a world
    // and a json that must survive.
    struct Case {
        const char* id;
        const char* link;  // under the version's folder; "" for the folder itself
    } cases[] = {
        {"linked", ""},
        {"inner", "\\saves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string target = elsewhere + "\\" + c.id;
        ASSERT_TRUE(testenv::write_file(target + "\\w\\level.dat", "the only copy"));
        ASSERT_TRUE(testenv::write_file(target + "\\" + c.id + ".json", "{\"id\":\"x\"}"));
        // An empty link string marks the whole-folder case.
        if (*c.link == 0) {
            ASSERT_TRUE(util::ensure_folder_exists(program::game_folder + "\\versions"));
        } else {
            add(c.id);
        }
        ASSERT_TRUE(testenv::make_folder_link(folder(c.id) + c.link, target));

        const ui::DeleteOutcome outcome = ui::delete_installed_version(c.id);
        EXPECT_EQ(testenv::read_file(target + "\\w\\level.dat"), "the only copy");
        EXPECT_EQ(testenv::read_file(target + "\\" + c.id + ".json"), "{\"id\":\"x\"}");
        // Where the system takes no link away without what it leads to
        // (Wine), the deletion fails and says so.
        EXPECT_EQ(outcome == ui::VERSION_DELETED, !util::file_exists(folder(c.id)));
        // Removes the link so it does not outlive the case.
        EXPECT_TRUE(testenv::remove_folder_link(folder(c.id) + c.link));
    }
}

// Alpha moves 51 per tick: from 255 down to 0 at the fifth tick (i == 4), when the new title takes
// its place, then back up to 255 by the tenth. The subtitle is unchanged, so it stays opaque, and
// the title keeps its top of 17.
TEST(LaunchTexts, AChangedTitleFadesOutSwapsAndFadesInOverTenTicks) {
    ui::LaunchTexts t;
    t.title.text = "启动游戏";
    t.subtitle.text = "1.20.1";
    std::vector<int32_t> alphas;
    for (int i = 0; i < 10; ++i) {
        ui::step_launch_texts(t, "正在验证帐户", "1.20.1");
        alphas.push_back(t.title.alpha);
        if (i == 4) {
            EXPECT_EQ(t.title.text, "正在验证帐户");
        }
        if (i < 4) {
            EXPECT_EQ(t.title.text, "启动游戏");
        }
    }
    EXPECT_EQ(alphas, (std::vector<int32_t>{204, 153, 102, 51, 0, 51, 102, 153, 204, 255}));
    EXPECT_EQ(t.subtitle.alpha, 255);
    EXPECT_EQ(t.title_top, 17);
}

// With an empty subtitle, five ticks bring the title to 27 and the subtitle to 52, each 10 below
// their usual 17 and 42. A sixth tick holds them there, and five ticks with a subtitle bring both
// back.
TEST(LaunchTexts, AnEmptySubtitleSlidesTheTitleDownAndBack) {
    ui::LaunchTexts t;
    t.title.text = "下载游戏";
    t.subtitle.text = "x";
    for (int i = 0; i < 5; ++i) ui::step_launch_texts(t, "下载游戏", "");
    EXPECT_EQ(t.title_top, 27);
    EXPECT_EQ(t.subtitle_top, 52);
    ui::step_launch_texts(t, "下载游戏", "");
    EXPECT_EQ(t.title_top, 27);
    for (int i = 0; i < 5; ++i) ui::step_launch_texts(t, "启动游戏", "1.20.1");
    EXPECT_EQ(t.title_top, 17);
    EXPECT_EQ(t.subtitle_top, 42);
}
