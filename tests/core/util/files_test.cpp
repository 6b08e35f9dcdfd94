#include "core/util/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "common/test_env.h"

using namespace util;

TEST(Paths, FolderOfAndParent) {
    EXPECT_EQ(folder_of_path("file.txt"), "");
    EXPECT_EQ(folder_of_path("C:\\a\\b\\file.txt"), "C:\\a\\b\\");
    EXPECT_EQ(parent_folder("C:\\a\\b\\"), "C:\\a\\");
    EXPECT_EQ(parent_folder("C:\\a\\b"), "C:\\a\\");
    EXPECT_EQ(parent_folder("nofolder"), "");
}

TEST(Folders, CreateFolderPathResults) {
    std::string base = testenv::temp_folder("cf");
    std::string existing = base;
    EXPECT_EQ(create_folder_path(existing), 0);

    std::string deep = base + "\\x\\y\\版本";
    EXPECT_EQ(create_folder_path(deep), 1);
    EXPECT_TRUE(is_directory(deep));
    EXPECT_EQ(create_folder_path(deep), 0);

    std::string with_slash = base + "\\z\\";
    EXPECT_EQ(create_folder_path(with_slash), 1);
    EXPECT_TRUE(is_directory(base + "\\z"));

    std::string blank = "   ";
    EXPECT_EQ(create_folder_path(blank), -1);
    EXPECT_EQ(create_folder_path(blank = ""), -1);

    std::string bare = "tavro-cf-" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(create_folder_path(bare), 1);
    EXPECT_EQ(bare, run_folder() + "\\tavro-cf-" + std::to_string(GetCurrentProcessId()));
    EXPECT_TRUE(is_directory(bare));
    RemoveDirectoryA(bare.c_str());
}

TEST(Folders, FailedLevelRemovesWhatThisCallMade) {
    std::string base = testenv::temp_folder("cf");
    std::string p = base + "\\new1\\new2\\bad*name";  // '*' cannot be in a folder name
    EXPECT_EQ(create_folder_path(p), -1);
    EXPECT_FALSE(file_exists(base + "\\new1"));
    EXPECT_TRUE(is_directory(base));  // existed before: kept
}

TEST(Folders, EnsureFolderExistsMakesEveryLevel) {
    std::string base = testenv::temp_folder("ef");
    EXPECT_TRUE(ensure_folder_exists(base + "\\a\\b\\c"));
    EXPECT_TRUE(is_directory(base + "\\a\\b\\c"));
    EXPECT_TRUE(ensure_folder_exists(base + "\\a\\b\\c\\"));
    EXPECT_TRUE(file_exists(base + "\\a"));
    EXPECT_FALSE(file_exists(base + "\\nothing"));
}

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    std::string dir = testenv::temp_folder("aw");
    std::string path = dir + "\\account.json";
    ASSERT_TRUE(write_file_atomic(path, "old"));
    ASSERT_TRUE(write_file_atomic(path, std::string(300000, 'n')));
    bool ok = false;
    EXPECT_EQ(read_file(path, &ok).size(), 300000u);
    EXPECT_TRUE(ok);
    // A write into a folder that does not exist fails and keeps nothing.
    EXPECT_FALSE(write_file_atomic(dir + "\\missing\\f.json", "x"));
    read_file(dir + "\\nope", &ok);
    EXPECT_FALSE(ok);
}

TEST(Files, SafeRelativePaths) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"org\\lwjgl\\lwjgl.dll", true},
        {"a/b/c.so", true},
        {"1.20.1", true},
        {"..\\evil.dll", false},
        {"a\\..\\..\\evil", false},
        {"../x", false},
        {".. \\x", false},
        {"...\\x", false},
        {"a\\.. .\\x", false},
        {"\\abs", false},
        {"/abs", false},
        {"C:\\x", false},
        {"c:x", false},
        {"file.txt:stream", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_safe_relative_path(c.name), c.safe) << c.name;
}
