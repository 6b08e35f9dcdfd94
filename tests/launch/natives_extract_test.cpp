// Natives extraction over real version folders and jars made by the test.
#include "launch/natives.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/file_tree.h"
#include "fakes/fixture_zip.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

// Every file below `folder` (folders end in "\"), relative to it.
void list_tree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
    // Fills out with every entry below folder, keyed by prefix plus name; folders get a trailing
    // backslash and an empty value so that empty folders take part in comparisons, and files map
    // to their bytes.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &found);
    // A missing folder adds nothing, so tree() of a folder that was never made is empty.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = platform::from_wide(found.cFileName);
        // Skipping the dot entries keeps the recursion from looping onto the same folder or its
        // parent.
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[prefix + name + "\\"] = "";
            // Recurses with the extended prefix, giving nested keys such as "lib\\mod.dll".
            list_tree(path, prefix + name + "\\", out);
        } else {
            out[prefix + name] = testenv::read_file(path);
        }
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

// Snapshot of a folder, used to compare states before and after, or against an expected map.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    list_tree(folder, "", out);
    return out;
}

// Each test gets its own temporary root and points the global program::game_folder at a game
// folder inside it, which is where the launch code looks for versions and libraries.
class NativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testenv::temp_folder("natives");
        program::game_folder = root_ + "\\.minecraft";
    }
    std::string game() const { return program::game_folder; }
    // Writes versions\id\id.json, the layout the launch code reads a version description from.
    void description(const std::string& id, const std::string& json) {
        ASSERT_TRUE(testenv::write_file(game() + "\\versions\\" + id + "\\" + id + ".json", json));
    }
    // Writes a zip built from items at a path relative to the libraries folder; items whose names
    // end in "/" come out as folders.
    void jar(const std::string& relative, const std::vector<fakes::ZipItem>& items) {
        ASSERT_TRUE(testenv::write_file(game() + "\\libraries\\" + relative, fakes::zip_archive(items)));
    }
    // The folder that extraction fills: versions\id\id-natives.
    std::string natives(const std::string& id) { return game() + "\\versions\\" + id + "\\" + id + "-natives"; }

    // A parent with natives for Windows (plain and ${arch}), natives for
    // another system only and a plain library; a child with its own natives.
    void modded_version() {
        // Of the parent's libraries, only lwjgl-platform and text2speech have Windows natives;
        // jinput is for linux only, gson has none, and nulled has a null natives value, so none of
        // those three may be unpacked.
        description("1.12.2", R"({"id":"1.12.2","libraries":[
            {"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.4","natives":{"linux":"natives-linux","windows":"natives-windows"}},
            {"name":"com.mojang:text2speech:1.10.3","natives":{"windows":"natives-windows-${arch}"}},
            {"name":"net.java.jinput:jinput-platform:2.0.5","natives":{"linux":"natives-linux"}},
            {"name":"com.google.code.gson:gson:2.8.0"},
            {"name":"org.example:nulled:1.0","natives":null}]})");
        description("forge", R"({"id":"forge","inheritsFrom":"1.12.2","libraries":[
            {"name":"org.example:modnative:3.0","natives":{"windows":"natives-windows"}}]})");
        jar("org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4\\lwjgl-platform-2.9.4-natives-windows.jar",
            {{"META-INF/", ""}, {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"}, {"lwjgl64.dll", "LWJGL64"},
             {"OpenAL64.dll", "OPENAL"}});
        // The expected tree holds only text2speech64.dll, so ${arch} must resolve to 64, and the
        // 32-bit jar written next to it must be left alone.
        jar("com\\mojang\\text2speech\\1.10.3\\text2speech-1.10.3-natives-windows-64.jar",
            {{"text2speech64.dll", "T2S-64"}});
        jar("com\\mojang\\text2speech\\1.10.3\\text2speech-1.10.3-natives-windows-32.jar",
            {{"text2speech32.dll", "T2S-32"}});
        // The jar exists on disk but is for linux, so finding libjinput.so would mean the system
        // filter failed.
        jar("net\\java\\jinput\\jinput-platform\\2.0.5\\jinput-platform-2.0.5-natives-linux.jar",
            {{"libjinput.so", "ELF"}});
        // Brings a sub-folder and an OpenAL64.dll that clashes with the parent's.
        jar("org\\example\\modnative\\3.0\\modnative-3.0-natives-windows.jar",
            {{"lib/", ""}, {"lib/mod.dll", "MOD"}, {"OpenAL64.dll", "OPENAL-FROM-CHILD"}});
    }

    std::string root_;
};

TEST_F(NativesTest, UnpacksEveryWindowsNativesJarOfTheChainInOrder) {
    modded_version();
    launch::extract_natives("forge");
    // The child's jar comes first in the chain; the parent's copy of a
    // shared file is unpacked after it and stays.
    std::map<std::string, std::string> expected = {
        {"META-INF\\", ""},
        {"META-INF\\MANIFEST.MF", "Manifest-Version: 1.0\r\n"},
        {"lwjgl64.dll", "LWJGL64"},
        {"OpenAL64.dll", "OPENAL"},
        {"text2speech64.dll", "T2S-64"},
        {"lib\\", ""},
        {"lib\\mod.dll", "MOD"},
    };
    // Seven entries, counting the two folders; the worker test checks the same count.
    EXPECT_EQ(tree(natives("forge")), expected);
    // Only the version's own natives folder was made.
    EXPECT_EQ(GetFileAttributesW(platform::to_wide(natives("1.12.2")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(NativesTest, AVersionWithoutNativesGetsAnEmptyFolder) {
    description("plain", R"({"id":"plain","libraries":[{"name":"a.b:c:1.0"}]})");
    // Even with no natives to unpack, the folder is created and left empty.
    launch::extract_natives("plain");
    DWORD attributes = GetFileAttributesW(platform::to_wide(natives("plain")).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(tree(natives("plain")).empty());
}

// A jar missing from the libraries folder is skipped, and the one that is present is still
// unpacked.
TEST_F(NativesTest, AMissingJarIsPassedOver) {
    description("v", R"({"id":"v","libraries":[
        {"name":"x.y:gone:1.0","natives":{"windows":"natives-windows"}},
        {"name":"x.y:here:1.0","natives":{"windows":"natives-windows"}}]})");
    jar("x\\y\\here\\1.0\\here-1.0-natives-windows.jar", {{"here.dll", "HERE"}});
    launch::extract_natives("v");
    EXPECT_EQ(tree(natives("v")), (std::map<std::string, std::string>{{"here.dll", "HERE"}}));
}

TEST_F(NativesTest, UnpackingAgainOverwritesAndKeepsStrayFiles) {
    modded_version();
    launch::extract_natives("forge");
    std::map<std::string, std::string> first = tree(natives("forge"));
    // Changes an unpacked file and adds one that no jar contains.
    ASSERT_TRUE(testenv::write_file(natives("forge") + "\\lwjgl64.dll", "changed"));
    ASSERT_TRUE(testenv::write_file(natives("forge") + "\\stray.dll", "stray"));
    launch::extract_natives("forge");
    std::map<std::string, std::string> second = tree(natives("forge"));
    // The second run writes the jar's bytes back over the change.
    EXPECT_EQ(second["lwjgl64.dll"], "LWJGL64");
    // Nothing is deleted first, so the stray file survives.
    EXPECT_EQ(second["stray.dll"], "stray");
    second.erase("stray.dll");
    // Apart from the stray file, the second tree equals the first.
    EXPECT_EQ(second, first);
}

TEST_F(NativesTest, HostileEntryNamesLandNowhere) {
    description("v", R"({"id":"v","libraries":[{"name":"x.y:evil:1.0","natives":{"windows":"natives-windows"}}]})");
    // Entry names that climb with dots (with or without blanks), are rooted, name a drive, use the
    // long-path prefix or carry a stream.
    const std::vector<std::string> hostile = {
        "../escape1.dll",          "..\\escape2.dll",      "sub/../../escape3.dll", "/escape4.dll",
        "\\escape5.dll",           "C:/escape6.dll",       "C:escape7.dll",         "ok.dll:stream",
        ".. /escape8.dll",         "sub/.. ./../escape9.dll", "... /escape10.dll",  "sub/..../../escape11.dll",
        "../../../../escape12.dll", "\\\\?\\C:\\escape13.dll",
    };
    std::vector<fakes::ZipItem> items = {{"good.dll", "GOOD"}};
    for (const std::string& name : hostile) items.push_back({name, "EVIL"});
    // A good entry after the hostile ones shows that extraction goes on past them.
    items.push_back({"sub/after.dll", "AFTER"});
    jar("x\\y\\evil\\1.0\\evil-1.0-natives-windows.jar", items);

    // Snapshot of the whole root, so any file written outside the natives folder shows up as new.
    std::map<std::string, std::string> before = tree(root_);
    launch::extract_natives("v");
    std::map<std::string, std::string> after = tree(root_);
    for (const auto& [path, bytes] : after) {
        if (before.count(path)) continue;
        // Everything new is inside the natives folder, and holds no evil.
        EXPECT_EQ(path.rfind(".minecraft\\versions\\v\\v-natives\\", 0), 0u) << path;
        EXPECT_NE(bytes, "EVIL") << path;
    }
    std::map<std::string, std::string> unpacked = tree(natives("v"));
    EXPECT_EQ(unpacked["good.dll"], "GOOD");
    EXPECT_EQ(unpacked["sub\\after.dll"], "AFTER");
    // Drive-rooted names would land outside root_, where tree() cannot see them, so they are
    // checked directly.
    for (const char* outside : {"C:\\escape6.dll", "C:\\escape7.dll", "C:\\escape13.dll"})
        EXPECT_EQ(GetFileAttributesW(platform::to_wide(outside).c_str()), INVALID_FILE_ATTRIBUTES) << outside;
}

// A file held open by another program without sharing (a running game
// holds its natives so) stands for one the launcher may not write: under
// Wine a read-only attribute stops nothing.
TEST_F(NativesTest, FilesThatCannotBeWrittenAreReportedUnlessAlreadyRight) {
    description("v", R"({"id":"v","libraries":[{"name":"x.y:n:1.0","natives":{"windows":"natives-windows"}}]})");
    jar("x\\y\\n\\1.0\\n-1.0-natives-windows.jar", {{"a.dll", "AAA"}, {"sub/b.dll", "BBB"}, {"c.dll", "CCC"}});
    // held is a path below the natives folder that is written with held_bytes beforehand and kept
    // open; ok is the expected outcome of the report.
    struct Case {
        const char* what;
        std::string held, held_bytes;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"an old copy held", "a.dll", "old", false},
        {"one in a sub-folder held", "sub\\b.dll", "old", false},
        {"the right copy held", "a.dll", "AAA", true},
        {"a longer copy held", "c.dll", "CCCC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = natives("v") + "\\" + c.held;
        ASSERT_TRUE(testenv::write_file(path, c.held_bytes));
        // Opening with only FILE_SHARE_READ makes every write by extraction fail while the handle
        // is open.
        HANDLE held =
            CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const launch::NativesReport report = launch::extract_natives("v");
        // Closed before the checks, so the cleanup at the end of the loop can delete the folder.
        CloseHandle(held);
        EXPECT_EQ(report.ok(), c.ok);
        EXPECT_TRUE(report.finished);
        // Only the held file is reported, by its full path, unless its bytes already equal the
        // jar's; "a longer copy held" shows that matching leading bytes are not enough.
        EXPECT_EQ(report.unwritten, c.ok ? std::vector<std::string>{} : std::vector<std::string>{path});
        if (!c.ok) {
            // The failure text names the file that could not be written.
            EXPECT_NE(launch::natives_failure_text(report).find(path), std::string::npos);
        }
        // The others are unpacked all the same.
        std::map<std::string, std::string> files = tree(natives("v"));
        for (const auto& [name, bytes] : std::map<std::string, std::string>{
                 {"a.dll", "AAA"}, {"sub\\b.dll", "BBB"}, {"c.dll", "CCC"}})
            if (name != c.held) {
                EXPECT_EQ(files[name], bytes) << name;
            }
        // The held file keeps its old bytes either way.
        EXPECT_EQ(files[c.held], c.held_bytes);
        // Each case starts with no natives folder.
        util::delete_folder_tree(natives("v"));
    }
}

TEST_F(NativesTest, AFolderThatCannotBeMadeAndADamagedJarAreReported) {
    description("v", R"({"id":"v","libraries":[{"name":"x.y:n:1.0","natives":{"windows":"natives-windows"}}]})");
    std::string bytes = fakes::zip_archive({{"a.dll", "AAAA"}});
    bytes[bytes.find("AAAA")] = 'B';  // the data no longer has its CRC
    jar("x\\y\\n\\1.0\\n-1.0-natives-windows.jar", {});
    // Replaces the jar with the damaged bytes.
    ASSERT_TRUE(testenv::write_file(game() + "\\libraries\\x\\y\\n\\1.0\\n-1.0-natives-windows.jar", bytes));
    launch::NativesReport report = launch::extract_natives("v");
    EXPECT_FALSE(report.ok());
    // The damaged entry is reported as unwritten at its target path, like a held file.
    EXPECT_EQ(report.unwritten, std::vector<std::string>{natives("v") + "\\a.dll"});

    // A file where the folder should be.
    util::delete_folder_tree(natives("v"));
    // A file in the folder's place means the folder cannot be made.
    ASSERT_TRUE(testenv::write_file(natives("v"), "not a folder"));
    report = launch::extract_natives("v");
    EXPECT_FALSE(report.ok());
    // folder_made separates this failure from unwritten files, and the failure text names the
    // folder.
    EXPECT_FALSE(report.folder_made);
    EXPECT_NE(launch::natives_failure_text(report).find(natives("v")), std::string::npos);

    // A version without natives, or with its jar missing, has nothing to fail.
    description("plain", R"({"id":"plain","libraries":[{"name":"x.y:gone:1.0","natives":{"windows":"natives-windows"}}]})");
    // A missing jar is skipped rather than failed, so this version is reported ok.
    EXPECT_TRUE(launch::extract_natives("plain").ok());
}

TEST_F(NativesTest, AnUnsafeVersionIdUnpacksNothing) {
    modded_version();
    std::map<std::string, std::string> before = tree(root_);
    // Ids with a path step, with either separator, are refused before anything is written.
    launch::extract_natives("..\\forge");
    launch::extract_natives("../1.12.2");
    // The whole root is unchanged, so not even a natives folder was made.
    EXPECT_EQ(tree(root_), before);
}

// A second start from a handler that runs inside the first one's wait.
LRESULT CALLBACK nested_start(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    // Starts another extraction of the same version from inside the message handling of the first
    // call's wait.
    if (message == WM_APP) {
        launch::extract_natives_async("forge");
        return 0;
    }
    return DefWindowProcW(window, message, wp, lp);
}

TEST_F(NativesTest, TheWorkerJobUnpacksTheSameAndNestsSafely) {
    modded_version();
    // Returns only after the worker is done, as the busy flag shows right after.
    launch::extract_natives_async("forge");
    EXPECT_FALSE(launch::natives_job.busy());
    // Clearing the flag is the worker's last action; its thread ends just after.
    EXPECT_EQ(WaitForSingleObject(launch::natives_job.thread(), 60000), WAIT_OBJECT_0)
        << "waited 60 s for the natives worker's thread to end";
    // The thread itself has ended, not just cleared the flag.
    EXPECT_EQ(util::is_thread_running(launch::natives_job.thread()), 0);
    std::map<std::string, std::string> once = tree(natives("forge"));
    // Same seven entries as the synchronous extraction gives.
    EXPECT_EQ(once.size(), 7u);

    WNDCLASSW wc{};
    wc.lpfnWndProc = nested_start;
    wc.lpszClassName = L"TavroNativesNested";
    RegisterClassW(&wc);
    // A message-only window, which is enough to receive the posted WM_APP.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Posted before the call so that the handler runs while that call waits, starting a nested
    // extraction.
    PostMessageW(window, WM_APP, 0, 0);
    launch::extract_natives_async("forge");
    // After the outer call returns the job is idle, and the nested run left the tree as it was.
    EXPECT_FALSE(launch::natives_job.busy());
    EXPECT_EQ(tree(natives("forge")), once);
    // Destroys the window; the registered class stays registered.
    DestroyWindow(window);
}

}  // namespace
