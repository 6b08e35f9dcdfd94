// The real tavro.exe in a folder whose name code page 936 lacks (as under
// a Windows user named Łukasz): the launcher keeps its text in that code
// page, so it reaches the folder through its short (8.3) name. It writes
// its files there, and the next start finds what the last one kept.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launcher_start.h"
#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/util/process.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "platform/child_process.h"
#include "platform/text.h"

namespace {

// Whole file by its wide name; `ok` false when it cannot be read.
std::string read_wide(const std::wstring& path, bool& ok) {
    ok = false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    ok = true;
    return out;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Starts the launcher from `folder`, lets its first load end (its last step
// keeps the wallpaper's copies, the average colour's file last), closes it
// as the system does, and waits for it to end.
void start_and_close(const std::wstring& folder) {
    // The copies an earlier start kept are not made again: gone, the end of
    // this start's first load shows.
    const std::wstring cache = folder + L"\\Tavro\\cache\\wallpaper";
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((cache + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((cache + L"\\" + fd.cFileName).c_str());
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    platform::ChildProcess app;
    HWND w = nullptr;
    ASSERT_NO_FATAL_FAILURE(app_test::start_launcher_window(app, folder, w));
    EXPECT_TRUE(app_test::wait_for_first_load(app, folder)) << "the first load wrote nothing into the folder";
    PostMessageW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(app.wait(120000)) << "waited 120 s for the launcher to end after the close";
    EXPECT_EQ(app.exit_code(), 0u);
}

TEST(ForeignFolder, TheLauncherKeepsItsFilesInAFolderNamedOutsideTheCodePage) {
    const std::wstring folder = platform::to_wide(testenv::temp_folder("app")) + L"\\gra \u0141\u00f3d\u017a";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
    ASSERT_TRUE(CopyFileW(exe.c_str(), (folder + L"\\tavro.exe").c_str(), FALSE));

    // A first start on nothing: the close writes the settings and the
    // accounts, and the game folder is made, all in this folder.
    ASSERT_NO_FATAL_FAILURE(start_and_close(folder));
    EXPECT_TRUE(exists(folder + L"\\Tavro\\Tavro.ini")) << "no Tavro.ini in the folder";
    EXPECT_TRUE(exists(folder + L"\\Tavro\\account.json")) << "no account.json in the folder";
    EXPECT_TRUE(exists(folder + L"\\.minecraft")) << "no game folder in the folder";

    // The next start finds the account the player has there (written as an
    // editor would lay it out) and reads it; the close, nothing having
    // changed, leaves the file as the player laid it out.
    const std::string uuid = online::offline_uuid("Steve");
    const std::string laid_out = "{\r\n  \"Player\": [\r\n    {\"ID\": \"Steve\", \"type\": \"2\", \"time\": \"1700000000\", "
                                 "\"select\": \"true\", \"data\": [{\"uuid\": \"" + uuid + "\"}]}\r\n  ]\r\n}\r\n";
    ASSERT_TRUE(testenv::write_wide_file(folder + L"\\Tavro\\account.json", laid_out));
    ASSERT_NO_FATAL_FAILURE(start_and_close(folder));
    bool ok = false;
    const std::string after = read_wide(folder + L"\\Tavro\\account.json", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(after, laid_out) << "the close wrote over accounts nobody changed";
    const std::string copy = testenv::temp_folder("copy") + "\\account.json";
    ASSERT_TRUE(testenv::write_file(copy, after));
    std::vector<online::AccountRecord> accounts;
    ASSERT_EQ(online::read_account_file(copy, accounts), 1) << after;
    EXPECT_EQ(accounts[0].ID, "Steve");
    EXPECT_EQ(accounts[0].uuid, uuid);
    EXPECT_TRUE(accounts[0].select);
}

}  // namespace
