// Registering a URL scheme, and the text resource written into a copy of
// this test program and read back by that copy when it runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "common/test_env.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/url_protocol.h"
#include "platform/text.h"

using launch::LauncherToolkit;

namespace {

// Shorthand for the UTF-8 to wide conversion used throughout this file.
std::wstring w(const std::string& s) { return platform::to_wide(s); }

// The default (nullptr) or named REG_SZ value under HKCU\Software\Classes\<key>.
std::string user_class_value(const std::string& key, const wchar_t* name = nullptr, bool* found = nullptr) {
    // RegGetValueW takes the buffer size in bytes, which is 2048 here for 1024 wide characters.
    // The found flag tells an existing empty value apart from a missing one, since both return
    // empty text.
    const std::wstring path = std::wstring(launch::kUserClassesKey) + L"\\" + w(key);
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    DWORD type = 0;
    const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, &type, buf, &size);
    if (found) *found = r == ERROR_SUCCESS;
    return r == ERROR_SUCCESS ? platform::from_wide(buf) : std::string();
}

// The whole tree is deleted, so a rerun starts without subkeys left from before.
void delete_user_class(const std::string& key) {
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(launch::kUserClassesKey) + L"\\" + w(key)).c_str());
}

TEST(UrlProtocol, WritesEveryValueAndOverwritesThemInPlace) {
    // The process id makes the scheme unique to this run. The class is deleted first in case an
    // earlier run stopped midway.
    const std::string scheme = "tavrotest" + std::to_string(GetCurrentProcessId());
    delete_user_class(scheme);
    LauncherToolkit tk;
    tk.register_url_protocol(scheme, "C:\\p.exe,0", "C:\\p.exe");
    EXPECT_EQ(user_class_value(scheme), scheme + "Protocol");
    EXPECT_EQ(user_class_value(scheme, L"URL Protocol"), "C:\\p.exe");
    EXPECT_EQ(user_class_value(scheme + "\\DefaultIcon"), "C:\\p.exe,0");
    bool found = false;
    EXPECT_EQ(user_class_value(scheme + "\\shell", nullptr, &found), "");
    // found set with empty text shows that the shell key has an empty default value, not just that
    // the key exists.
    EXPECT_TRUE(found);
    EXPECT_EQ(user_class_value(scheme + "\\shell\\open", nullptr, &found), "");
    EXPECT_TRUE(found);
    EXPECT_EQ(user_class_value(scheme + "\\shell\\open\\command"), "\"C:\\p.exe\" \"%1\"");

    // Again with other values; a path with blanks is quoted in the command
    // (once: an already quoted path keeps its quotes).
    tk.register_url_protocol(scheme, "icon2", "C:\\Program Files\\启动器\\p.exe");
    EXPECT_EQ(user_class_value(scheme + "\\DefaultIcon"), "icon2");
    EXPECT_EQ(user_class_value(scheme, L"URL Protocol"), "C:\\Program Files\\启动器\\p.exe");
    EXPECT_EQ(user_class_value(scheme + "\\shell\\open\\command"), "\"C:\\Program Files\\启动器\\p.exe\" \"%1\"");
    // A path that already has quotes is not wrapped again.
    tk.register_url_protocol(scheme, "icon3", "\"C:\\Program Files\\p.exe\"");
    EXPECT_EQ(user_class_value(scheme + "\\shell\\open\\command"), "\"C:\\Program Files\\p.exe\" \"%1\"");
    delete_user_class(scheme);
}

// A scheme name starts with an ASCII letter and continues with letters, digits, '+', '-' or '.'.
// An empty name, a leading digit or dot, blanks, backslashes, colons and non-ASCII text are
// refused.
TEST(UrlProtocol, NamesThatAreNoSchemeAreNotRegistered) {
    struct Case {
        const char* name;
        bool scheme;
    };
    const Case cases[] = {{"demo", true},      {"a+b-c.d", true}, {"x1", true},   {"", false},
                          {"1abc", false},     {"*", false},      {"a\\b", false}, {"..\\x", false},
                          {"a b", false},      {"中文", false},    {"a:b", false}, {".exe", false}};
    LauncherToolkit tk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launch::is_url_scheme_name(c.name), c.scheme);
    }
    // found starts true, so false proves that the read failed. A refused name writes neither the
    // nested key nor its parent "tavro".
    tk.register_url_protocol("tavro\\nested", "i", "C:\\p.exe");
    bool found = true;
    user_class_value("tavro\\nested", nullptr, &found);
    EXPECT_FALSE(found);
    user_class_value("tavro", nullptr, &found);
    EXPECT_FALSE(found);
}

// ---- the embedded text ----

std::string own_path() {
    // The returned length n is used, not a search for the terminating zero.
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    return platform::from_wide(std::wstring_view(buf, n));
}

// Runs a copy of this program with only the child test below; the child
// writes the text it reads from itself into `out`.
std::string run_copy(const std::string& exe, const std::string& out) {
    // The variable is set in this process just before CreateProcessW, so the child inherits it
    // through the null environment argument. It is cleared right after.
    SetEnvironmentVariableW(L"TAVRO_EMBEDDED_OUT", w(out).c_str());
    std::wstring command = L"\"" + w(exe) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=EmbeddedText.DISABLED_ChildWritesItsText";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it is passed the wstring's mutable
    // buffer.
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &si, &pi);
    SetEnvironmentVariableW(L"TAVRO_EMBEDDED_OUT", nullptr);
    // A text that no test expects, so a failed start shows up in the comparison.
    if (!started) return "<not started>";
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0) << "waited 120 s for the copy to end";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The file is read only after the child has ended.
    return testenv::read_file(out);
}

// Only run by run_copy.
TEST(EmbeddedText, DISABLED_ChildWritesItsText) {
    const char* out = std::getenv("TAVRO_EMBEDDED_OUT");
    ASSERT_NE(out, nullptr);
    LauncherToolkit tk;
    // The brackets make an empty text visible as "[]".
    testenv::write_file(out, "[" + tk.read_embedded_text() + "]");
}

TEST(EmbeddedText, WrittenIntoACopyAndReadBackByThatCopy) {
    LauncherToolkit tk;
    // The test program itself carries no text, so reading gives empty.
    EXPECT_EQ(tk.read_embedded_text(), "");  // this program has none
    const std::string folder = testenv::temp_folder("embedded");
    const std::string copy = folder + "\\copy.exe";
    ASSERT_TRUE(CopyFileW(w(own_path()).c_str(), w(copy).c_str(), FALSE));

    // Before any writing, the copy reads an empty text as well.
    EXPECT_EQ(run_copy(copy, folder + "\\none.txt"), "[]");
    ASSERT_TRUE(tk.write_embedded_text(copy, "公告 notice 1"));
    EXPECT_EQ(run_copy(copy, folder + "\\one.txt"), "[公告 notice 1]");
    // Written again: replaced, and cut at a zero byte when read.
    ASSERT_TRUE(tk.write_embedded_text(copy, std::string("before\0after", 12)));
    EXPECT_EQ(run_copy(copy, folder + "\\two.txt"), "[before]");
}

TEST(EmbeddedText, MissingFilesAndOtherFilesAreNotWritten) {
    LauncherToolkit tk;
    // A missing file and a file that is not a program are both refused. The second is left byte
    // for byte as it was.
    EXPECT_FALSE(tk.write_embedded_text(testenv::temp_folder("nofile") + "\\missing.exe", "x"));
    const std::string folder = testenv::temp_folder("notpe");
    testenv::write_file(folder + "\\text.exe", "not a program");
    EXPECT_FALSE(tk.write_embedded_text(folder + "\\text.exe", "x"));
    EXPECT_EQ(testenv::read_file(folder + "\\text.exe"), "not a program");
}

}  // namespace
