// The toolkit methods the launcher calls: version list, Java architecture,
// heap recommendation, agent option.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "common/test_env.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"
#include "program/state.h"

using launch::LauncherToolkit;

namespace {

// One row of the heap table test: the architecture text as the launcher passes it, the free
// physical memory in megabytes, and the two figures the row expects.
struct HeapCase {
    const char* arch;
    int32_t free_mb;
    int32_t table;        // the raw table's figure
    int32_t recommended;  // after dropping figures the command builder refuses
};

// Every boundary of both architectures; 512 and 256 come out of the table
// but a heap of 512 MB or less fails the launch, so they are no advice.
const HeapCase kHeapCases[] = {
    {"64", 100000, 4096, 4096}, {"64", 5121, 4096, 4096}, {"64", 5120, 2048, 2048}, {"64", 3073, 2048, 2048},
    {"64", 3072, 0, 0},         {"64", 2048, 0, 0},       {"64", 2047, 1024, 1024}, {"64", 1537, 1024, 1024},
    {"64", 1536, 0, 0},         {"64", 1024, 0, 0},       {"64", 1023, 512, 0},     {"64", 769, 512, 0},
    {"64", 768, 0, 0},          {"64", 0, 0, 0},          {"32", 1946, 1433, 1433}, {"32", 1945, 1024, 1024},
    {"32", 1537, 1024, 1024},   {"32", 1536, 0, 0},       {"32", 1024, 0, 0},       {"32", 1023, 512, 0},
    {"32", 769, 512, 0},        {"32", 768, 0, 0},        {"32", 512, 0, 0},        {"32", 511, 256, 0},
    {"32", 361, 256, 0},        {"32", 360, 0, 0},        {"-1", 8000, 0, 0},       {"", 8000, 0, 0},
    {"64 ", 8000, 0, 0},
};

// Each row is checked against both the raw table and the filtered recommendation, and the trace
// names the row that failed. For example, 64-bit with 5121 MB free gives 4096 but 5120 gives 2048,
// so each step starts one megabyte above its boundary. Between 2048 and 3072 MB free the 64-bit
// table gives 0, not 1024. The rows "-1", "" and "64 " all give 0, so the architecture must match
// exactly, with no trimming.
TEST(HeapRecommendation, FollowsTheTableAtEveryBoundary) {
    for (const auto& c : kHeapCases) {
        SCOPED_TRACE(std::string(c.arch) + " with " + std::to_string(c.free_mb) + " MB free");
        EXPECT_EQ(launch::heap_table_size(c.arch, c.free_mb), c.table);
        EXPECT_EQ(launch::recommended_heap_for(c.arch, c.free_mb), c.recommended);
    }
}

// recommend_heap_size reads the machine's memory itself and reports the figures it used through
// the out parameter, so the test compares them with its own GlobalMemoryStatusEx call.
TEST(HeapRecommendation, FillsTheMemoryFiguresFromTheSystem) {
    LauncherToolkit toolkit;
    launch::MemoryFigures figures;
    const int32_t size = toolkit.recommend_heap_size("64", figures);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    // Bytes become megabytes by dividing by 1048576, which is 2 to the 20th power.
    const double total = static_cast<double>(status.ullTotalPhys) / 1048576.0;
    EXPECT_GT(figures.total_mb, 0);
    // The two readings may differ by 1% of the total plus 1 MB. With 16384 MB installed, that is
    // about 164.8 MB either way.
    EXPECT_NEAR(figures.total_mb, total, total * 0.01 + 1);
    EXPECT_GE(figures.free_mb, 0);
    EXPECT_LE(figures.free_mb, figures.total_mb);
    // The recommendation must equal the pure table function applied to the free figure the method
    // reported, so nothing but that figure decides the result.
    EXPECT_EQ(size, launch::recommended_heap_for("64", figures.free_mb));
    // An unknown architecture gives 0 even when the memory figures are real.
    EXPECT_EQ(toolkit.recommend_heap_size("-1", figures), 0);
}

// One agent option case. The address is passed in and read back, because kind 2 may rewrite the
// caller's string.
struct AgentCase {
    int32_t kind;
    const char* server_id;
    const char* url_in;
    const char* expected;
    const char* url_out;  // the caller's address afterwards
};

const AgentCase kAgentCases[] = {
    {1, "0123abcd", "", "-javaagent:\"C:\\mc\\nide8auth.jar\"=0123abcd", ""},
    {1, "", "", "-javaagent:\"C:\\mc\\nide8auth.jar\"=", ""},
    {2, "", "https://skin.example.org", "-javaagent:\"C:\\mc\\nide8auth.jar\"=https://skin.example.org/api/yggdrasil/",
     "https://skin.example.org/"},
    {2, "", "https://skin.example.org/",
     "-javaagent:\"C:\\mc\\nide8auth.jar\"=https://skin.example.org/api/yggdrasil/", "https://skin.example.org/"},
    {2, "", "HTTP://127.0.0.1:8080/auth", "-javaagent:\"C:\\mc\\nide8auth.jar\"=HTTP://127.0.0.1:8080/auth/api/yggdrasil/",
     "HTTP://127.0.0.1:8080/auth/"},
    {0, "id", "https://a.example/", "", "https://a.example/"},
    {3, "id", "https://a.example/", "", "https://a.example/"},
    // Outside text that would split or extend the command line.
    {1, "abc -Dx=1", "", "", ""},
    {1, "abc\"", "", "", ""},
    {1, "abc\tdef", "", "", ""},
    {2, "", "https://a.example/ -Dx=1", "", "https://a.example/ -Dx=1"},
    {2, "", "https://a.example/\"", "", "https://a.example/\""},
    {2, "", "file:///C:/x", "", "file:///C:/x"},
    {2, "", "javascript:alert(1)", "", "javascript:alert(1)"},
    {2, "", "https://", "", "https://"},
    {2, "", "", "", ""},
};

TEST(AgentArgument, BuildsTheOptionOfEachKindAndRefusesUnsafeParts) {
    LauncherToolkit toolkit;
    for (const auto& c : kAgentCases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.server_id + " " + c.url_in);
        // A fresh copy for each row, since the call may append a slash to it.
        std::string url = c.url_in;
        EXPECT_EQ(toolkit.build_agent_argument(c.kind, "C:\\mc\\nide8auth.jar", c.server_id, url), c.expected);
        EXPECT_EQ(url, c.url_out);
    }
}

// Each test gets a new temporary "run" folder, set as the game folder before the versions path is
// taken from program::game_folder.
class VersionList : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = testenv::temp_folder("run");
        program::init_game_folder(run_);
        versions_ = program::game_folder + "\\versions";
    }
    // With a file, the version is a folder holding <name>\<name>.json. Without one,
    // CreateDirectoryW makes only one level, so the game and versions folders are created first;
    // their failure when they already exist is ignored.
    void make_version(const std::string& name, bool with_file) {
        std::string dir = versions_ + "\\" + name;
        if (with_file) {
            ASSERT_TRUE(testenv::write_file(dir + "\\" + name + ".json", "{}"));
        } else {
            CreateDirectoryW(platform::to_wide(program::game_folder).c_str(), nullptr);
            CreateDirectoryW(platform::to_wide(versions_).c_str(), nullptr);
            ASSERT_TRUE(CreateDirectoryW(platform::to_wide(dir).c_str(), nullptr));
        }
    }
    std::string run_, versions_;
};

// Mode 0 lists only folders that hold their own .json file. It skips the dot-named ".fabric", the
// folder without a file and the plain notes.txt. The return value is the number of names added
// (2), not the vector's size (3). The caller's "kept" stays first.
TEST_F(VersionList, AppendsVersionFoldersAfterTheCallersItems) {
    make_version("1.20.1", true);
    make_version("1.12.2-forge", true);
    make_version(".fabric", true);
    make_version("empty", false);
    ASSERT_TRUE(testenv::write_file(versions_ + "\\notes.txt", "not a version"));

    LauncherToolkit toolkit;
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(toolkit.list_versions(names, 0), 2);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "kept");
    std::vector<std::string> got(names.begin() + 1, names.end());
    // The names after "kept" are sorted before comparing, because the test does not depend on the
    // order of the listing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1.12.2-forge", "1.20.1"}));

    std::vector<std::string> all;
    // Mode 1 also lists folders without a .json file, such as "empty", but it still skips
    // ".fabric".
    EXPECT_EQ(toolkit.list_versions(all, 1), 3);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"1.12.2-forge", "1.20.1", "empty"}));
}

// No version is made here, so the versions folder does not exist. The call adds nothing and
// returns 0 instead of failing.
TEST_F(VersionList, MissingVersionsFolderGivesNothing) {
    LauncherToolkit toolkit;
    std::vector<std::string> names;
    EXPECT_EQ(toolkit.list_versions(names, 1), 0);
    EXPECT_TRUE(names.empty());
}

// Each folder holds a file, so write_file creates it. The plain file "file" and the dot-named
// ".git" are left out.
TEST(Subfolders, ListsFullPathsSortedAndSkipsDotNames) {
    std::string dir = testenv::temp_folder("sub");
    for (const char* name : {"b", "A", "c", ".git"}) ASSERT_TRUE(testenv::write_file(dir + "\\" + name + "\\f", "1"));
    ASSERT_TRUE(testenv::write_file(dir + "\\file", "1"));
    std::vector<std::string> items;
    // The folder is given with a trailing backslash, yet each result has a single separator, as in
    // dir\A.
    EXPECT_EQ(launch::list_subfolders(dir + "\\", items, true, true), 3);
    EXPECT_EQ(items, (std::vector<std::string>{dir + "\\A", dir + "\\b", dir + "\\c"}));
    EXPECT_TRUE(launch::is_directory_empty(testenv::temp_folder("empty")));
    EXPECT_FALSE(launch::is_directory_empty(dir));
    // A folder that does not exist does not count as empty.
    EXPECT_FALSE(launch::is_directory_empty(dir + "\\missing"));
}

// Ascending order is checked against lstrcmpA's comparison. The descending result, reversed, must
// equal the ascending one, which holds with the duplicate "fig" because equal texts are
// indistinguishable.
TEST(SortTexts, AscendingDescendingAndWithoutCase) {
    std::vector<std::string> items = {"pear", "Apple", "fig", "apple", "fig", "banana"};
    launch::sort_texts(items, false);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return lstrcmpA(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_EQ(items.size(), 6u);
    std::vector<std::string> down = items;
    launch::sort_texts(down, true);
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(down, items);
    std::vector<std::string> nocase = {"b", "A", "a", "C"};
    // Without case "A" and "a" compare equal, so they keep their input order ahead of "b".
    launch::sort_texts(nocase, false, false);
    EXPECT_EQ(nocase, (std::vector<std::string>{"A", "a", "b", "C"}));  // equal texts keep their order
}

// One release file body and the architecture text java_architecture should return for it.
struct ArchCase {
    const char* release;  // nullptr: no release file
    const char* expected;
};

// Only a quoted, lower-case OS_ARCH value is recognised: "amd64" or "x86_64" give "64", and "i586"
// or "x86" give "32". An upper-case value, an unquoted value, a missing key, an empty file and a
// missing file all give "-1".
const ArchCase kArchCases[] = {
    {"JAVA_VERSION=\"1.8.0_381\"\nOS_ARCH=\"amd64\"\n", "64"},
    {"IMPLEMENTOR=\"Eclipse Adoptium\"\nOS_ARCH=\"x86_64\"\nOS_NAME=\"Windows\"\n", "64"},
    {"OS_ARCH=\"i586\"", "32"},
    {"OS_ARCH=\"x86\"", "32"},
    {"OS_ARCH=\"aarch64\"", "-1"},
    {"OS_ARCH=\"AMD64\"", "-1"},
    {"OS_ARCH=amd64", "-1"},
    {"JAVA_VERSION=\"17\"", "-1"},
    {"", "-1"},
    {nullptr, "-1"},
};

// The release file is looked for two levels above javaw.exe, so jre\bin\javaw.exe is matched with
// jre\release.
TEST(JavaArchitecture, ReadsTheReleaseFileTwoLevelsUp) {
    LauncherToolkit toolkit;
    for (const auto& c : kArchCases) {
        SCOPED_TRACE(c.release ? c.release : "(no release file)");
        std::string jre = testenv::temp_folder("jre");
        ASSERT_TRUE(testenv::write_file(jre + "\\bin\\javaw.exe", "MZ"));
        if (c.release) {
            ASSERT_TRUE(testenv::write_file(jre + "\\release", c.release));
        }
        EXPECT_EQ(toolkit.java_architecture(jre + "\\bin\\javaw.exe"), c.expected);
    }
    // Paths with fewer than two folders above the program have no such parent and give "-1", as
    // does an empty path.
    EXPECT_EQ(toolkit.java_architecture("javaw.exe"), "-1");
    EXPECT_EQ(toolkit.java_architecture("bin\\javaw.exe"), "-1");
    EXPECT_EQ(toolkit.java_architecture(""), "-1");
}

}  // namespace
