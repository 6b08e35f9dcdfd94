// The toolkit's system queries: registry Java search, version comparison,
// memory figures, window texts, authentication base address.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>

#include "common/test_env.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/toolkit_system.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "platform/window.h"

using launch::LauncherToolkit;

namespace {

// The buffer starts zeroed, so if GetSystemDirectoryW fails the result is an empty path.
std::wstring system_folder() {
    wchar_t buf[MAX_PATH] = {};
    GetSystemDirectoryW(buf, MAX_PATH);
    return buf;
}

// Runs Wine's (or Windows') reg.exe with the arguments; its exit code.
DWORD run_reg(const std::string& arguments) {
    // reg.exe is started by its full path and quoted as the first word of its own command line. A
    // failed start returns 0xFFFFFFFF so that the callers' checks for 0 fail.
    platform::ChildProcessOptions options;
    options.application = system_folder() + L"\\reg.exe";
    options.command_line = L"\"" + options.application + L"\" " + platform::to_wide(arguments);
    options.creation_flags = CREATE_NO_WINDOW;
    platform::ChildProcess reg;
    if (!reg.start(options)) return 0xFFFFFFFF;
    EXPECT_TRUE(reg.wait(120000)) << "waited 120 s for reg.exe " << arguments;
    return reg.exit_code();
}

// The machine-wide key under which the Java runtime search finds its registered home.
const char kJre[] = "HKLM\\SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Builds the body of a release file, with the version and OS_ARCH values quoted as the
// architecture reader needs.
std::string release(const char* version, const char* arch) {
    return std::string("JAVA_VERSION=\"") + version + "\"\nOS_NAME=\"Windows\"\nOS_ARCH=\"" + arch + "\"\n";
}

// One test: the keys are the machine's, shared by every run.
TEST(FindJavaRuntimes, ListsEveryRuntimeBesideTheRegisteredHome) {
    // Any key left by an earlier run is removed first, and its result is ignored because the key
    // may be absent. With no key, the search returns -1 and adds nothing.
    run_reg(std::string("delete \"") + kJre + "\" /f");
    LauncherToolkit toolkit;
    std::vector<launch::JavaRuntime> none;
    EXPECT_EQ(toolkit.find_java_runtimes(none), -1);
    EXPECT_TRUE(none.empty());

    // Five runtime folders hold bin\javaw.exe. "no-javaw" has only java.exe, "empty" has nothing,
    // and ".hidden" has a dot name. Only the five are expected to be found.
    const std::string java = testenv::temp_folder("Java");
    ASSERT_TRUE(testenv::write_file(java + "\\jre1.8.0_381\\bin\\javaw.exe", "MZ"));
    ASSERT_TRUE(testenv::write_file(java + "\\jre1.8.0_381\\release", release("1.8.0_381", "amd64")));
    ASSERT_TRUE(testenv::write_file(java + "\\jdk-17\\bin\\javaw.exe", "MZ"));
    ASSERT_TRUE(testenv::write_file(java + "\\jdk-17\\release", release("17.0.8", "x86_64")));
    ASSERT_TRUE(testenv::write_file(java + "\\jre-old\\bin\\javaw.exe", "MZ"));
    ASSERT_TRUE(testenv::write_file(java + "\\jre-old\\release", release("1.7.0_80", "i586")));
    ASSERT_TRUE(testenv::write_file(java + "\\jre-arm\\bin\\javaw.exe", "MZ"));
    ASSERT_TRUE(testenv::write_file(java + "\\jre-arm\\release", release("21", "aarch64")));
    ASSERT_TRUE(testenv::write_file(java + "\\no-release\\bin\\javaw.exe", "MZ"));
    ASSERT_TRUE(testenv::write_file(java + "\\no-javaw\\bin\\java.exe", "MZ"));
    ASSERT_TRUE(CreateDirectoryW(platform::to_wide(java + "\\empty").c_str(), nullptr));
    ASSERT_TRUE(testenv::write_file(java + "\\.hidden\\bin\\javaw.exe", "MZ"));

    // CurrentVersion names the subkey 1.8, and that subkey's JavaHome points at one runtime
    // folder. The other runtimes are found beside it in the same parent folder.
    ASSERT_EQ(run_reg(std::string("add \"") + kJre + "\" /v CurrentVersion /d 1.8 /f"), 0u);
    ASSERT_EQ(run_reg(std::string("add \"") + kJre + "\\1.8\" /v JavaHome /d \"" + java + "\\jre1.8.0_381\" /f"), 0u);

    std::vector<launch::JavaRuntime> found = {{"kept", "kept", "kept"}};
    // Success is 0, and the found runtimes are appended after the caller's "kept" entry.
    EXPECT_EQ(toolkit.find_java_runtimes(found), 0);
    // The key is removed before any assertion, so a failing check does not leave it on the
    // machine.
    run_reg(std::string("delete \"") + kJre + "\" /f");

    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0].version, "kept");
    std::map<std::string, launch::JavaRuntime> by_path;
    // Runtimes are keyed by the javaw.exe path, because the order in which they are listed is not
    // checked.
    for (size_t i = 1; i < found.size(); ++i) by_path[found[i].javaw_path] = found[i];
    auto check = [&](const char* folder, const char* version, const char* arch) {
        SCOPED_TRACE(folder);
        auto it = by_path.find(java + "\\" + folder + "\\bin\\javaw.exe");
        ASSERT_NE(it, by_path.end());
        EXPECT_EQ(it->second.version, version);
        EXPECT_EQ(it->second.architecture, arch);
    };
    check("jre1.8.0_381", "1.8.0_381", "64");
    check("jdk-17", "17.0.8", "64");
    check("jre-old", "1.7.0_80", "32");
    check("jre-arm", "21", "");  // not the architecture of the runtime before it
    // With no release file, both version and architecture are empty. An unknown architecture is
    // empty text here, not the "-1" that java_architecture returns.
    check("no-release", "", "");
}

// The part after the last backslash is the value name, and the path is cut back to the key. With a
// trailing backslash or no backslash at all, the value is empty and the default-value flag is set.
TEST(Registry, SplitsPathsIntoKeyAndValue) {
    struct Case {
        const char* path;
        const char* key;
        const char* value;
        bool default_value;
    } cases[] = {
        {"SOFTWARE\\JavaSoft\\CurrentVersion", "SOFTWARE\\JavaSoft", "CurrentVersion", false},
        {"SOFTWARE\\JavaSoft\\", "SOFTWARE\\JavaSoft", "", true},
        {"SOFTWARE", "SOFTWARE", "", true},
        {"", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        bool default_value = false;
        EXPECT_EQ(launch::split_registry_path(path, default_value), c.value);
        EXPECT_EQ(path, c.key);
        EXPECT_EQ(default_value, c.default_value);
    }
}

// The key name includes the process id, so parallel runs do not share it.
TEST(Registry, ReadsTextsBytesAndDefaultValues) {
    const std::string key = "Software\\TavroTest" + std::to_string(GetCurrentProcessId());
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::to_wide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const std::wstring text = platform::to_wide("游戏 C:\\Java");
    // The size in bytes counts the terminating zero.
    RegSetValueExW(h, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    // Eight wide characters are the seven letters of "default" plus its terminator.
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"default"), 8 * sizeof(wchar_t));
    const DWORD number = 0x01020304;
    RegSetValueExW(h, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(h);

    // The values were written under HKEY_CURRENT_USER and are read with root 3. The Chinese text
    // comes back as the UTF-8 it was written from.
    EXPECT_EQ(launch::registry_text(3, key + "\\Text"), "游戏 C:\\Java");
    // For a REG_SZ value the bytes are the text with its terminating zero kept.
    EXPECT_EQ(launch::registry_bytes(3, key + "\\Text"), std::string("游戏 C:\\Java") + '\0');
    EXPECT_EQ(launch::registry_text(3, key + "\\"), "default");
    // A REG_DWORD comes back as its raw little-endian bytes, so 0x01020304 reads 04 03 02 01.
    EXPECT_EQ(launch::registry_bytes(3, key + "\\Number"), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(launch::registry_text(3, key + "\\Missing"), "");
    EXPECT_EQ(launch::registry_text(3, key + "Missing\\Text"), "");
    // Roots 0 and 6 do not reach this key and give empty text.
    EXPECT_EQ(launch::registry_text(0, key + "\\Text"), "");
    EXPECT_EQ(launch::registry_text(6, key + "\\Text"), "");
    // The key has no subkeys, so RegDeleteKeyW removes it entirely.
    RegDeleteKeyW(HKEY_CURRENT_USER, platform::to_wide(key).c_str());
}

TEST(CompareVersions, TrueWhenTheSecondIsNewer) {
    struct Case {
        const char* first;
        const char* second;
        bool newer;
    } cases[] = {
        {"1.8", "1.8", false},    {"1.8", "1.9", true},     {"1.9", "1.8", false},   {"1.8", "1.8.1", true},
        {"1.8.1", "1.8", true},   {"1.10", "1.9", false},   {"1.9", "1.10", true},   {"1.0.4.2", "1.0.5", true},
        {"2.0", "1.99.9", false}, {"1.x", "1.1", true},     {"1.1", "1.x", false},   {"", "1", true},
    };
    LauncherToolkit toolkit;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " -> " + c.second);
        EXPECT_EQ(toolkit.compare_versions(c.first, c.second), c.newer);
    }
}

// Even indexes 0, 2 and 4 are the physical, virtual and page-file totals. Each odd index is the
// free figure that follows its total. Indexes outside 0 to 5 give 0.
TEST(MemoryStatus, GivesEachFigureInMegabytes) {
    LauncherToolkit toolkit;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    auto mb = [](DWORDLONG bytes) { return static_cast<double>(bytes) / 1048576.0; };
    EXPECT_NEAR(toolkit.memory_status(0), mb(status.ullTotalPhys), 1.0);
    EXPECT_NEAR(toolkit.memory_status(2), mb(status.ullTotalVirtual), 1.0);
    EXPECT_NEAR(toolkit.memory_status(4), mb(status.ullTotalPageFile), 1.0);
    // The free figures move; they stay within their totals.
    EXPECT_GT(toolkit.memory_status(1), 0);
    EXPECT_LE(toolkit.memory_status(1), toolkit.memory_status(0));
    EXPECT_LE(toolkit.memory_status(3), toolkit.memory_status(2));
    EXPECT_LE(toolkit.memory_status(5), toolkit.memory_status(4));
    EXPECT_EQ(toolkit.memory_status(6), 0);
    EXPECT_EQ(toolkit.memory_status(-1), 0);
}

// Kind 2 appends "/api/yggdrasil/authserver" to the address exactly as given, so a trailing slash
// doubles. build_agent_argument instead normalises the slash. Kind 1 appends the server id and
// "/authserver" to passport_auth_root, which must end in '/'.
TEST(AuthServerUrl, BuildsTheBaseOfEachKind) {
    LauncherToolkit toolkit;
    EXPECT_EQ(toolkit.auth_server_url(2, "", "https://skin.example.org"),
              "https://skin.example.org/api/yggdrasil/authserver");
    EXPECT_EQ(toolkit.auth_server_url(2, "", "https://skin.example.org/"),
              "https://skin.example.org//api/yggdrasil/authserver");
    const std::string passport = toolkit.auth_server_url(1, "0123abcd", "");
    EXPECT_EQ(passport, launch::passport_auth_root + "0123abcd/authserver");
    EXPECT_EQ(passport.rfind("https://", 0), 0u);
    EXPECT_EQ(launch::passport_auth_root.back(), '/');
    EXPECT_EQ(toolkit.auth_server_url(0, "x", "https://a.example"), "");
    EXPECT_EQ(toolkit.auth_server_url(3, "x", "https://a.example"), "");
}

// A real window is created so its title can be read back. The Chinese title checks the text
// conversion in both directions.
TEST(SendWindowText, SetsAnotherWindowsTitle) {
    platform::Form form;
    platform::FormOptions options;
    options.title = "before";
    ASSERT_TRUE(form.create(options));
    LauncherToolkit toolkit;
    toolkit.send_window_text(form.handle(), "游戏监控 1");
    EXPECT_EQ(form.text(), "游戏监控 1");
}

}  // namespace
