#include <gtest/gtest.h>

#include "launch/library.h"
#include "launch/version.h"
#include "launch/version_fixtures.h"
#include "core/util/files.h"
#include "platform/text.h"

#include <windows.h>

using Chain = std::vector<std::string>;

namespace {

Chain chain_of(const std::string& id) {
    Chain chain;
    launch::collect_version_chain(id, chain);
    return chain;
}

}  // namespace

TEST(VersionChain, FollowsOneLevelOfInheritance) {
    fixtures::new_game_folder();
    fixtures::write_version("plain", R"({"id": "plain"})");
    fixtures::write_version("empty-parent", R"({"inheritsFrom": ""})");
    fixtures::write_version("null-parent", R"({"inheritsFrom": null})");
    fixtures::write_version("child", R"({"inheritsFrom": "middle"})");
    fixtures::write_version("middle", R"({"inheritsFrom": "plain"})");
    fixtures::write_version("broken", R"({"inheritsFrom": "plain")");
    fixtures::write_version("子版本", R"({"inheritsFrom": "父版本"})");

    EXPECT_EQ(chain_of("plain"), Chain{"plain"});
    EXPECT_EQ(chain_of("empty-parent"), Chain{"empty-parent"});
    EXPECT_EQ(chain_of("null-parent"), Chain{"null-parent"});
    EXPECT_EQ(chain_of("child"), (Chain{"child", "middle"}));  // the grandparent is not followed
    EXPECT_EQ(chain_of("broken"), Chain{"broken"});
    EXPECT_EQ(chain_of("no-such-folder"), Chain{"no-such-folder"});
    EXPECT_EQ(chain_of("子版本"), (Chain{"子版本", "父版本"}));

    // The chain is appended to what the caller passes.
    Chain chain{"x"};
    launch::collect_version_chain("child", chain);
    EXPECT_EQ(chain, (Chain{"x", "child", "middle"}));

    std::vector<launch::LibraryEntry> list;
    EXPECT_EQ(launch::list_launch_libraries("no-such-folder", list, launch::LIBRARY_LIST_WITH_CLIENT), 0);
}

TEST(VersionChain, ParentsThatWouldLeaveTheVersionsFolderAreIgnored) {
    fixtures::new_game_folder();
    for (const char* parent : {"..", "..\\\\..\\\\x", "../x", "a\\\\b", "C:x", "x:stream", ". .", "a\\\"b", "a|b"}) {
        fixtures::write_version("v", std::string(R"({"inheritsFrom": ")") + parent + "\"}");
        EXPECT_EQ(chain_of("v"), Chain{"v"}) << parent;
    }
    EXPECT_EQ(launch::version_json_path(".."), "");
    EXPECT_EQ(launch::version_json_path("a\\b"), "");
    EXPECT_EQ(launch::read_version_description("..\\versions\\v"), "");
}

TEST(VersionChain, DescriptionsAreReadAsUtf8) {
    const std::string gf = fixtures::new_game_folder();
    fixtures::write_version("cn", R"({"mainClass": "中文.Main"})");
    EXPECT_EQ(launch::read_version_description("cn"), R"({"mainClass": "中文.Main"})");
    // A byte-order mark in front does not hide the description.
    testenv::write_file(gf + "\\versions\\bom\\bom.json", "\xEF\xBB\xBF{\"inheritsFrom\": \"cn\"}");
    EXPECT_EQ(chain_of("bom"), (Chain{"bom", "cn"}));
    EXPECT_EQ(launch::version_json_path("cn"), gf + "\\versions\\cn\\cn.json");
}

// Descriptions are kept between calls only as long as the file is the one
// that was read: every way a player or the launcher changes it is seen by
// the next call.
TEST(VersionChain, EveryChangeOnDiskIsSeenByTheNextCall) {
    fixtures::new_game_folder();
    fixtures::write_version("p1", "{}");
    fixtures::write_version("p2", "{}");
    const std::string path = launch::version_json_path("v");
    auto parent = [] { return chain_of("v").size() > 1 ? chain_of("v")[1] : std::string(); };

    fixtures::write_version("v", R"({"inheritsFrom": "p1"})");
    EXPECT_EQ(parent(), "p1");
    // Rewritten in place with the same size, at once.
    fixtures::write_version("v", R"({"inheritsFrom": "p2"})");
    EXPECT_EQ(parent(), "p2");
    // Replaced by a rename, as the launcher writes its files.
    ASSERT_TRUE(util::write_file_atomic(path, R"({"inheritsFrom": "p1"})"));
    EXPECT_EQ(parent(), "p1");
    // Grown, emptied, deleted.
    fixtures::write_version("v", R"({"inheritsFrom": "p2", "id": "v"})");
    EXPECT_EQ(parent(), "p2");
    fixtures::write_version("v", "");
    EXPECT_EQ(parent(), "");
    fixtures::write_version("v", R"({"inheritsFrom": "p1"})");
    EXPECT_EQ(parent(), "p1");
    ASSERT_TRUE(DeleteFileW(platform::to_wide(path).c_str()));
    EXPECT_EQ(chain_of("v"), Chain{"v"});
}
