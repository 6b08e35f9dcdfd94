// The launcher's own update against the manifest route of tests/mock/routes/update.py.
#include "online/self_update.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/deadline.h"
#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "online/download/download_manager.h"
#include "platform/text.h"

namespace online {
namespace {

TEST(CompareVersions, NumbersNotTexts) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"1.0.4.2", "1.0.4.2", 0}, {"1.0.4.3", "1.0.4.2", 1}, {"1.0.4.10", "1.0.4.9", 1},
        {"1.0.4", "1.0.4.0", 0},   {"1.0.4.1", "1.0.4", 1},   {"0.9.9.9", "1.0.4.2", -1},
        {"2", "1.99.99", 1},       {"1.0.3.99", "1.0.4.2", -1},
        // Texts that are no version are never taken for a newer one.
        {"", "1.0", 0},            {"1.0-beta", "1.0", 0},    {"v2.0", "1.0", 0}, {"1..2", "1.0", 0},
        {"99999999999999999999999", "1.0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int got = compare_versions(c.a, c.b);
        EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, c.sign);
        int back = compare_versions(c.b, c.a);
        EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.sign);
    }
}

TEST(UpdateManifest, ReadsTheFirstEntry) {
    UpdateInfo info;
    ASSERT_TRUE(parse_update_manifest(
        reinterpret_cast<const char*>(u8"{\"Update\":[{\"version\":\"1.0.5.0\",\"force\":\"true\",\"introduce\":\"新\","
                                      u8"\"DownloadURL\":\"https://h/x.exe\",\"md5\":\"ab\"},{\"version\":\"9\"}]}"),
        info));
    EXPECT_EQ(info, (UpdateInfo{"1.0.5.0", 1, "\xD0\xC2", "https://h/x.exe", "ab"}));
    UpdateInfo kept = info;
    for (const char* bad : {"", "not json", "{\"Update\":[]}", "{}"}) {
        EXPECT_FALSE(parse_update_manifest(bad, info)) << bad;
        EXPECT_EQ(info, kept);
    }
}

// The manifest is read as every reply is: its version names a file and its
// address and digest decide what runs next, so each is the text the
// manifest holds or there is no manifest (a number is never the version
// "2", an object never "[object Object]"); notes show as far as the code
// page shows them.
TEST(UpdateManifest, AVersionAddressOrDigestThatIsNoHeldTextIsNoManifest) {
    auto entry = [](const std::string& members) { return "{\"Update\":[{" + members + "}]}"; };
    const std::string url = "\"DownloadURL\":\"https://h/x.exe\",\"md5\":\"ab\"";
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {entry("\"version\":\"1.0.6\"," + url), true},
        {entry("\"version\":2," + url), false},
        {entry("\"version\":{}," + url), false},
        {entry("\"version\":[\"1.0.6\"]," + url), false},
        {entry("\"version\":\"1.0.\\u0141\"," + url), false},
        {entry("\"version\":\"1.0.6\",\"DownloadURL\":{},\"md5\":\"ab\""), false},
        {entry("\"version\":\"1.0.6\",\"DownloadURL\":\"https://h/\\u0001.exe\",\"md5\":\"ab\""), false},
        {entry("\"version\":\"1.0.6\",\"DownloadURL\":\"https://h/x.exe\",\"md5\":3"), false},
        {entry("\"version\":\"1.0.6\",\"introduce\":5," + url), false},
        {entry("\"version\":\"1.0.6\"," + url + ",\"force\":true"), true},
        {"{\"Update\":[{\"version\":\"1.0.6\"," + url + ",}]}", false},  // a trailing comma: no JSON
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UpdateInfo info;
        info.version = "kept";
        EXPECT_EQ(parse_update_manifest(c.text, info), c.read);
        EXPECT_EQ(info.version, c.read ? "1.0.6" : "kept");
        if (c.read) {
            EXPECT_EQ(info.force, 0);
        }
    }
    UpdateInfo info;
    ASSERT_TRUE(parse_update_manifest(entry("\"version\":\"1.0.6\",\"introduce\":\"\\u0141\\u00f3d\\u017a \\u4fee\\u590d\"," + url), info));
    EXPECT_EQ(info.introduce, "?\xA8\xAE" "d? 修复");
}

// Manifests written by tools that escape everything outside ASCII (and
// line breaks) still show the player the notes' own characters.
TEST(UpdateManifest, EscapedNotesAreDecoded) {
    UpdateInfo info;
    ASSERT_TRUE(parse_update_manifest(
        "{\"Update\":[{\"version\":\"1.0.6\",\"introduce\":\"\\u4fee\\u590d\\u95ee\\u9898\\r\\n- \\u65b0\\u7248\","
        "\"DownloadURL\":\"https:\\/\\/h\\/x.exe\",\"md5\":\"\\u0061b\"}]}",
        info));
    EXPECT_EQ(info.introduce, "修复问题\r\n- 新版");
    EXPECT_EQ(info.DownloadURL, "https://h/x.exe");
    EXPECT_EQ(info.md5, "ab");
}

TEST(SelfDeleteScript, IsTheExactFiveLines) {
    EXPECT_EQ(self_delete_script("C:\\Games\\", "TavroLauncher.exe"),
              "  Dim fso\r\n"
              "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
              "  Wscript.Sleep(1000)\r\n"
              "  fso.DeleteFile(\"C:\\Games\\TavroLauncher.exe\")\r\n"
              "  fso.DeleteFile(\"C:\\Games\\tem.vbs\")");
}

UpdateInfo offer(std::string version, std::string url = {}) {
    UpdateInfo info;
    info.version = std::move(version);
    info.DownloadURL = std::move(url);
    return info;
}

class FakeActions : public UpdateActions {
public:
    bool busy = false, accept = true, save_ok = true;
    std::vector<std::string> calls;
    bool download_running() override { return busy; }
    bool confirm(const std::string& title, const std::string& content) override {
        calls.push_back("confirm " + title + " / " + content);
        return accept;
    }
    void show_message(const std::string& title, const std::string& content) override {
        calls.push_back("message " + title + " / " + content);
    }
    // The launcher's own download path, as a batch of one runs it.
    bool download(const std::string& path, const std::string& url, const std::string& md5) override {
        calls.push_back("download");
        DownloadCheck check;
        check.md5 = md5;
        return download_file(url, path, nullptr, 1, 0, 0, &check) == 0;
    }
    bool save_player_data() override {
        calls.push_back("save");
        return save_ok;
    }
    bool start_program(const std::string& path) override {
        calls.push_back("start " + path);
        return true;
    }
    bool open_hidden(const std::string& path) override {
        calls.push_back("script " + path);
        return true;
    }
    void end_program() override { calls.push_back("end"); }
};

class SelfUpdate : public mock::RequestTest {
protected:
    void SetUp() override {
        mock::RequestTest::SetUp();
        if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
        saved_ = update_manifest_url;
        armed_ = true;
    }
    void TearDown() override {
        if (armed_) update_manifest_url = saved_;
    }
    void point_at(const std::string& version, const std::string& query = {}) {
        update_manifest_url = mock::https_url("/update-mock/" + tok + "/" + version + "/Update/update.json" + query);
    }
    bool armed_ = false;
    std::string saved_;
};

TEST_F(SelfUpdate, OnlyANewerVersionIsOffered) {
    struct Case {
        const char* version;
        int offered;
    };
    const Case cases[] = {{"1.0.4.3", 1}, {"1.0.10.0", 1}, {"1.0.4.2", 0}, {"1.0.3.9", 0}, {"0.1", 0}, {"beta", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        point_at(c.version);
        UpdateInfo info = offer("kept");
        EXPECT_EQ(check_for_update(info, "1.0.4.2"), c.offered);
        if (c.offered) {
            EXPECT_EQ(info.version, c.version);
            EXPECT_EQ(info.DownloadURL, mock::https_url("/update-mock/" + tok + "/new.exe"));
            EXPECT_EQ(info.md5.size(), 32u);
        } else {
            EXPECT_EQ(info.version, "kept");
        }
    }
    // The manifest travels only over HTTPS, and a failed fetch offers nothing.
    UpdateInfo info = offer("kept");
    update_manifest_url = mock::http_url("/update-mock/" + tok + "/9.0/Update/update.json");
    EXPECT_EQ(check_for_update(info, "1.0.4.2"), 0);
    update_manifest_url = mock::https_url("/update-mock/" + tok + "/9.0/nothing-here");
    EXPECT_EQ(check_for_update(info, "1.0.4.2"), 0);
    EXPECT_EQ(info.version, "kept");
    EXPECT_EQ(mock::record("/update-mock/" + tok + "/9.0/Update").size(), 0u);
}

TEST_F(SelfUpdate, TheRightDigestStartsTheNewProgramAfterSaving) {
    point_at("1.0.5.0");
    UpdateInfo info;
    ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
    std::string folder = testenv::temp_folder("upd");
    FakeActions actions;
    EXPECT_EQ(apply_update(actions, info, folder, "TavroLauncher.exe"), UPDATE_STARTED);
    std::string exe = folder + "\\TavroLauncher_Alpha_1.0.5.0.exe";
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"confirm 有新版本！1.0.5.0 / " + info.introduce, "download", "save",
                                                       "start " + exe, "script " + folder + "\\tem.vbs", "end"}));
    EXPECT_EQ(testenv::read_file(folder + "\\tem.vbs"), self_delete_script(folder + "\\", "TavroLauncher.exe"));
    EXPECT_TRUE(GetFileAttributesA((folder + "\\tem.vbs").c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(SelfUpdate, AWrongDigestOrAFailedSaveStartsNothing) {
    std::string folder = testenv::temp_folder("upd");
    const std::string failure = "message 下载失败了！ / 请稍后再进行下载哦！~";
    struct Case {
        std::string query;
        bool save_ok;
        std::vector<std::string> tail;
    };
    // The digest of the stand-in in capitals: the same number, but not the text the manifest promises.
    std::vector<Case> cases = {
        {"?md5=00000000000000000000000000000000", true, {"download", failure}},
        {"?md5=" + std::string(32, 'g'), true, {"download", failure}},
        {"", false, {"download", "save", failure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        point_at("1.0.6.0", c.query);
        UpdateInfo info;
        ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
        FakeActions actions;
        actions.save_ok = c.save_ok;
        EXPECT_EQ(apply_update(actions, info, folder, "TavroLauncher.exe"), UPDATE_FAILED);
        actions.calls.erase(actions.calls.begin());  // the offer
        EXPECT_EQ(actions.calls, c.tail);
        EXPECT_FALSE(util::file_exists(folder + "\\tem.vbs"));
    }
    // The right digest with a failed save left the new launcher, whole and
    // verified, under its name, for the next try.
    EXPECT_TRUE(util::file_exists(folder + "\\TavroLauncher_Alpha_1.0.6.0.exe"));
    // Upper-case hex of the right digest is refused too.
    folder = testenv::temp_folder("upd");
    point_at("1.0.6.0");
    UpdateInfo info;
    ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
    for (char& ch : info.md5) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    FakeActions actions;
    EXPECT_EQ(apply_update(actions, info, folder, "TavroLauncher.exe"), UPDATE_FAILED);
    EXPECT_EQ(actions.calls.back(), failure);
}

// The new launcher is checked as it arrives, never read whole afterwards
// (a 400 MiB one took the launcher to 424 MB), and one that fails its
// digest is not left under the new launcher's name, nor half of it under
// another: the folder holds what it held before. A failing file an
// earlier launcher left under that name is somebody's file: it stays as
// it is, and nothing is downloaded over it.
TEST_F(SelfUpdate, TheNewLauncherIsCheckedAsItArrivesAndWhatFailsIsNotKept) {
    const std::string folder = testenv::temp_folder("upd-big");
    const std::string exe = folder + "\\TavroLauncher_Alpha_1.0.7.0.exe";
    const std::string wrong = "&md5=" + std::string(32, '0');
    const struct {
        const char* what;
        std::string query;
        const char* left_before;  // under the new launcher's name before the click; null: nothing
        UpdateOutcome outcome;
    } cases[] = {
        // First: a process's first large download raises its peak by some
        // 70 MB once (Wine's heap and network layers, measured here;
        // later ones of any size by a few), so its rise is not compared.
        {"a wrong digest, first", "?exe=big&mb=100" + wrong, nullptr, UPDATE_FAILED},
        {"the right digest", "?exe=big&mb=100", nullptr, UPDATE_STARTED},
        {"a wrong digest", "?exe=big&mb=100" + wrong, nullptr, UPDATE_FAILED},
        {"a wrong digest over an earlier failed file", "?exe=big&mb=100" + wrong, "MZ half a launcher", UPDATE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(platform::to_wide(exe).c_str());
        if (c.left_before) {
            ASSERT_TRUE(testenv::write_file(exe, c.left_before));
        }
        point_at("1.0.7.0", c.query);
        UpdateInfo info;
        ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
        FakeActions actions;
        testenv::PeakRise rise;
        EXPECT_EQ(apply_update(actions, info, folder, "TavroLauncher.exe"), c.outcome);
        const double megabytes = rise.megabytes();
        std::printf("update of %s: peak +%.1f MB\n", c.what, megabytes);
        // Reading the 100 MB file whole would show here.
        if (&c != &cases[0]) {
            EXPECT_LT(megabytes, 48.0);
        }
        if (c.outcome == UPDATE_STARTED) {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            ASSERT_TRUE(GetFileAttributesExW(platform::to_wide(exe).c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, std::uint64_t{100} << 20);
        } else if (c.left_before) {
            EXPECT_EQ(testenv::read_file(exe), c.left_before);
        } else {
            EXPECT_FALSE(util::file_exists(exe));
        }
        // Nothing else was left behind: the launcher's files are all there is.
        std::vector<std::string> names;
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &fd);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        do {
            const std::string name = platform::from_wide(fd.cFileName);
            if (name != "." && name != ".." && name != "tem.vbs" && folder + "\\" + name != exe) names.push_back(name);
        } while (FindNextFileW(find, &fd));
        FindClose(find);
        EXPECT_EQ(names, std::vector<std::string>{});
    }
    DeleteFileW(platform::to_wide(exe).c_str());
}

// The mock's new launcher, byte for byte (tests/mock/routes/update.py).
std::string new_launcher_bytes() {
    std::string out;
    for (int i = 0; i < 64; ++i) out += "MZ stand-in for the new launcher\r\n";
    return out;
}

// What a folder holds, each entry by name with its bytes (a folder's:
// "<folder>" and what it holds, in turn).
std::vector<std::pair<std::string, std::string>> contents_of(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(platform::to_wide(folder + "\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = platform::from_wide(fd.cFileName);
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        std::string held;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            held = "<folder>";
            for (const auto& inside : contents_of(path)) held += " " + inside.first + "=" + inside.second;
        } else {
            held = testenv::read_file(path);
        }
        out.emplace_back(name, held);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(out.begin(), out.end());
    return out;
}

// Whatever is already under the new launcher's name is someone's: the
// player's own good copy of it, a file of theirs, a folder. The update
// uses a file there that is the new launcher (its digest is the
// manifest's) without fetching it again, read-only or not; anything else
// it leaves exactly as it is, downloads nothing over it and says what is
// in the way; and a failure of its own (no network, no digest, a wrong
// one) deletes nothing it did not write.
TEST_F(SelfUpdate, WhatIsAlreadyUnderTheNewLaunchersNameIsNeverDeletedNorWrittenOver) {
    const std::string good = new_launcher_bytes();
    enum Found { NOTHING, GOOD, OTHER, FOLDER };
    enum Hold { FREE, READ_ONLY, LOCKED };
    enum Network { ANSWERS, REFUSED, WRONG_DIGEST, NO_DIGEST };
    struct Case {
        const char* what;
        Found found;
        Hold hold;
        Network network;
        UpdateOutcome outcome;
        bool downloads;
        const char* box;  // the title of the box that ends it; null: none
        bool running_there;  // the running launcher is the file under the new one's name
    };
    const char* in_the_way = "无法保存新版本";
    const Case cases[] = {
        {"nothing there, no network", NOTHING, FREE, REFUSED, UPDATE_FAILED, true, "下载失败了！", false},
        {"the new launcher, no network", GOOD, FREE, REFUSED, UPDATE_STARTED, false, nullptr, false},
        {"the new launcher, the network answers", GOOD, FREE, ANSWERS, UPDATE_STARTED, false, nullptr, false},
        {"the new launcher, read-only", GOOD, READ_ONLY, REFUSED, UPDATE_STARTED, false, nullptr, false},
        {"the new launcher, but no digest to show it is", GOOD, FREE, NO_DIGEST, UPDATE_FAILED, false, "下载失败了！", false},
        {"the new launcher, a manifest with another digest", GOOD, FREE, WRONG_DIGEST, UPDATE_FAILED, false,
         in_the_way, false},
        {"another file, the network answers", OTHER, FREE, ANSWERS, UPDATE_FAILED, false, in_the_way, false},
        {"another file, no network", OTHER, FREE, REFUSED, UPDATE_FAILED, false, in_the_way, false},
        {"another file, a wrong digest", OTHER, FREE, WRONG_DIGEST, UPDATE_FAILED, false, in_the_way, false},
        {"another file, no digest", OTHER, FREE, NO_DIGEST, UPDATE_FAILED, false, "下载失败了！", false},
        {"another file, read-only", OTHER, READ_ONLY, ANSWERS, UPDATE_FAILED, false, in_the_way, false},
        {"the new launcher, held open by another program", GOOD, LOCKED, ANSWERS, UPDATE_FAILED, false, in_the_way, false},
        {"a folder", FOLDER, FREE, ANSWERS, UPDATE_FAILED, false, in_the_way, false},
        // The player renamed the running launcher to the new one's name: it
        // is not started as the new one, whose script would then delete it.
        {"the running launcher's own file", GOOD, FREE, ANSWERS, UPDATE_FAILED, false, in_the_way, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testenv::temp_folder("upd-there");
        const std::string exe = folder + "\\TavroLauncher_Alpha_1.0.8.0.exe";
        if (c.found == GOOD) {
            ASSERT_TRUE(testenv::write_file(exe, good));
        }
        if (c.found == OTHER) {
            ASSERT_TRUE(testenv::write_file(exe, "MZ the player's own program"));
        }
        if (c.found == FOLDER) {
            ASSERT_TRUE(testenv::write_file(exe + "\\inside.txt", "the player's notes"));
        }
        if (c.hold == READ_ONLY) {
            ASSERT_TRUE(SetFileAttributesW(platform::to_wide(exe).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const auto before = contents_of(folder);
        point_at("1.0.8.0", c.network == WRONG_DIGEST ? "?md5=" + std::string(32, '0') : std::string());
        UpdateInfo info;
        ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
        if (c.network == REFUSED) info.DownloadURL = "https://127.0.0.1:1/new.exe";
        if (c.network == NO_DIGEST) info.md5.clear();
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.hold == LOCKED) {
            held = CreateFileW(platform::to_wide(exe).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        FakeActions actions;
        const UpdateOutcome outcome =
            apply_update(actions, info, folder, c.running_there ? "TavroLauncher_Alpha_1.0.8.0.exe" : "TavroLauncher.exe");
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(outcome, c.outcome);
        const bool downloaded = std::find(actions.calls.begin(), actions.calls.end(), "download") != actions.calls.end();
        EXPECT_EQ(downloaded, c.downloads);
        if (c.box) {
            ASSERT_FALSE(actions.calls.empty());
            const std::string& last = actions.calls.back();
            EXPECT_EQ(last.rfind(std::string("message ") + c.box + " / ", 0), 0u) << last;
            if (c.box == in_the_way) {
                EXPECT_NE(last.find(exe), std::string::npos) << "the box does not name what is in the way: " << last;
            }
        }
        if (outcome == UPDATE_STARTED) {
            EXPECT_EQ(actions.calls.back(), "end");
            EXPECT_NE(std::find(actions.calls.begin(), actions.calls.end(), "start " + exe), actions.calls.end());
            DeleteFileW(platform::to_wide(folder + "\\tem.vbs").c_str());
        }
        if (c.hold == READ_ONLY) {
            EXPECT_TRUE(GetFileAttributesW(platform::to_wide(exe).c_str()) & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesW(platform::to_wide(exe).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        // The folder holds what it held, byte for byte: nothing deleted,
        // nothing written over, nothing left beside it.
        EXPECT_EQ(contents_of(folder), before);
    }
}

// The removal script goes under a name nothing else has: a file of the
// player's named tem.vbs (or a folder) stays as it is, and the script
// that runs deletes the old launcher and itself, nothing else. A script an
// earlier update left, the same bytes, is the script.
TEST_F(SelfUpdate, TheRemovalScriptTakesNoNameOfThePlayers) {
    point_at("1.0.5.0");
    UpdateInfo info;
    ASSERT_EQ(check_for_update(info, "1.0.4.2"), 1);
    struct Case {
        const char* what;
        bool file, folder, earlier_script;
    };
    const Case cases[] = {
        {"a file of the player's", true, false, false},
        {"a folder", false, true, false},
        {"a file and tem-1.vbs taken too", true, true, false},
        {"the script an earlier update left", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testenv::temp_folder("upd-script");
        if (c.file) {
            ASSERT_TRUE(testenv::write_file(folder + "\\tem.vbs", "MsgBox \"the player's own\""));
        }
        if (c.folder) {
            ASSERT_TRUE(testenv::write_file(folder + (c.file ? "\\tem-1.vbs" : "\\tem.vbs") + "\\note.txt", "mine"));
        }
        if (c.earlier_script) {
            ASSERT_TRUE(testenv::write_file(folder + "\\tem.vbs", self_delete_script(folder + "\\", "TavroLauncher.exe")));
        }
        const auto before = contents_of(folder);
        FakeActions actions;
        EXPECT_EQ(apply_update(actions, info, folder, "TavroLauncher.exe"), UPDATE_STARTED);
        std::string script;
        for (const std::string& call : actions.calls)
            if (call.rfind("script ", 0) == 0) script = call.substr(7);
        ASSERT_FALSE(script.empty());
        const std::string text = testenv::read_file(script);
        EXPECT_NE(text.find("fso.DeleteFile(\"" + folder + "\\TavroLauncher.exe\")"), std::string::npos) << text;
        EXPECT_NE(text.find("fso.DeleteFile(\"" + script + "\")"), std::string::npos)
            << "the script does not delete itself: " << text;
        // What was there is there as it was; the new launcher and the
        // script are all that is new.
        auto after = contents_of(folder);
        const std::string script_name = script.substr(folder.size() + 1);
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const auto& e) {
                                       return (e.first == script_name && !c.earlier_script) ||
                                              e.first == "TavroLauncher_Alpha_1.0.5.0.exe";
                                   }),
                    after.end());
        EXPECT_EQ(after, before);
    }
}

TEST_F(SelfUpdate, VersionsThatWouldLeaveTheFolderAndDeclinedOffersDoNothing) {
    std::string folder = testenv::temp_folder("upd");
    for (const char* version : {"..\\..\\x", "a/b", "C:x", ""}) {
        FakeActions actions;
        EXPECT_EQ(apply_update(actions, offer(version, mock::https_url("/update-mock/x/new.exe")),
                               folder, "T.exe"),
                  UPDATE_FAILED);
        EXPECT_EQ(actions.calls, std::vector<std::string>{"message 下载失败了！ / 请稍后再进行下载哦！~"}) << version;
    }
    FakeActions declined;
    declined.accept = false;
    EXPECT_EQ(apply_update(declined, offer("2.0"), folder, "T.exe"), UPDATE_SKIPPED);
    EXPECT_EQ(declined.calls.size(), 1u);
    FakeActions busy;
    busy.busy = true;
    EXPECT_EQ(apply_update(busy, offer("2.0"), folder, "T.exe"), UPDATE_SKIPPED);
    EXPECT_TRUE(busy.calls.empty());
}

// A real manifest is a few hundred bytes: a reply past the manifest's cap is
// none, whatever its form, and it is read no further than the cap (the peak
// working set rises by less than the cap plus 48 MB for the request's own
// machinery), within the check's 15 s deadline. 100 MB replies once took
// the launcher to 604 MB; 300 MB past the deadline.
TEST_F(SelfUpdate, TheManifestIsReadOnlyUpToItsCap) {
    const size_t cap = kMostUpdateManifestBytes;
    struct Case {
        const char* shape;
        size_t bytes;
        int offered;
        std::string query;
    };
    const Case cases[] = {
        {"length", cap - 1, 1, ""},
        {"length", cap, 1, ""},
        {"chunked", cap, 1, ""},
        {"length", cap + 1, 0, ""},
        {"chunked", cap + 1, 0, ""},
        {"lie", cap + 1, 0, "?declared=300"},           // says less than it sends
        {"lie", 300, 0, "?declared=" + std::to_string(cap + 1)},  // says more than the cap
        {"gzip", cap + 1, 0, ""},                        // expands past the cap
        {"chunked", size_t{100} << 20, 0, ""},
        {"length", size_t{100} << 20, 0, ""},
        {"gzip", size_t{100} << 20, 0, ""},
    };
    // The room past the deadline scales with the machine's pace now: a
    // check of a small manifest, timed just before and just after.
    const auto quick = [&] {
        update_manifest_url = mock::https_url("/capped/" + tok + "/manifest/length/300");
        UpdateInfo info = offer("kept");
        check_for_update(info, "1.0.4.2");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.bytes));
        const double before = deadline::time_ms(quick);
        update_manifest_url = mock::https_url("/capped/" + tok + "/manifest/" + c.shape + "/" +
                                              std::to_string(c.bytes) + c.query);
        UpdateInfo info = offer("kept");
        testenv::PeakRise rise;
        const double ms = deadline::time_ms([&] { EXPECT_EQ(check_for_update(info, "1.0.4.2"), c.offered); });
        const double megabytes = rise.megabytes();
        const double margin = deadline::margin_ms(before, deadline::time_ms(quick));
        std::printf("manifest %s %zu: %.2f s, peak +%.1f MB\n", c.shape, c.bytes, ms / 1000, megabytes);
        EXPECT_EQ(info.version, c.offered ? "9.9.9" : "kept");
        EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 48);
        EXPECT_LT(ms, kUpdateCheckSeconds * 1000.0 + margin) << "past the check's deadline by more than " << margin << " ms";
    }
    // A manifest within the cap that comes a byte a second ends at the
    // check's deadline, not when the server lets go (ten minutes on).
    const double before = deadline::time_ms(quick);
    update_manifest_url = mock::https_url("/hostile-dl/" + tok + "/drip?size=300&chunked=1&limit=600");
    UpdateInfo info = offer("kept");
    const double ms = deadline::time_ms([&] { EXPECT_EQ(check_for_update(info, "1.0.4.2"), 0); });
    const double margin = deadline::margin_ms(before, deadline::time_ms(quick));
    std::printf("manifest dripping: %.2f s\n", ms / 1000);
    EXPECT_GT(ms, kUpdateCheckSeconds * 1000.0 - 1000);
    EXPECT_LT(ms, kUpdateCheckSeconds * 1000.0 + margin) << "past the check's deadline by more than " << margin << " ms";
}

}  // namespace
}  // namespace online
