// The self-update's restart ends the launcher the way a close does: the
// window goes, the message loop ends, the program's objects are released
// and the run returns 0; the player's files are saved and the new program
// is started before that.
//
// The launcher runs in a process of its own (a copy of this test program
// in a folder of its own, since the program keeps its files beside
// itself), through the same run routine as tavro.exe, with its update
// manifest on the mock server (its address in the Tavro.ini the test
// writes, as a packager sets it). Inside that process a timer plays the
// player: it clicks the new-version button once it shows and 更新 in the
// box that asks. The new program is the stand-in javaw.exe, uploaded to
// the mock server as the update's executable; it leaves a record when it
// starts. The launcher's half writes what its run returned only once the
// run is over: a program ended from inside its loop never writes it.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/program.h"
#include "common/http_mock.h"
#include "app/player_files.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "core/util/process.h"
#include "fakes/fake_javaw.h"
#include "kit/form.h"
#include "kit/kit.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "online/detail/hash.h"
#include "online/download/download_manager.h"
#include "online/self_update.h"
#include "platform/child_process.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "ui/message_box.h"

namespace {

constexpr const char* kNewVersion = "999.0";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The launcher's main window, as its paints show it.
kit::Form* main_form = nullptr;

// POSTs `body` to the mock server's plain listener; true on a 2xx reply.
bool post_to_mock(const std::string& target, const std::string& body) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(mock::http_port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        return false;
    }
    std::string request = "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        int n = send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buf[1024];
    for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    closesocket(s);
    return reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 9 && reply[9] == '2';
}

// A click at the middle of the control, posted to its window.
void post_click(kit::Form& form, const kit::Control& control) {
    const kit::Rect r = control.screen_rect();
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(form.handle(), WM_MOUSEMOVE, 0, at);
    PostMessageW(form.handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(form.handle(), WM_LBUTTONUP, 0, at);
}

}  // namespace

// The launcher's half: runs the program as tavro.exe does, with the timer
// that accepts the update, and then writes what the run returned.
TEST(SelfUpdateRestartLauncher, DISABLED_RunsUntilTheUpdateEndsIt) {
    const std::string returned_file = env("TAVRO_TEST_RETURNED");
    ASSERT_FALSE(returned_file.empty());
    kit::set_paint_listener([](const kit::Form& form) {
        if (form.name() != "" && form.find("按钮_有新版本") != nullptr) main_form = const_cast<kit::Form*>(&form);
    });
    // The player: the new-version button once it shows, then 更新 in the
    // box that asks.
    bool offered = false;
    // What the player did, for the test to show when the launcher does not end.
    auto note = [&, last = std::string()](const std::string& line) mutable {
        if (line == last) return;
        last = line;
        testenv::write_file(returned_file + ".trace", testenv::read_file(returned_file + ".trace") + line + "\n");
    };
    std::uintptr_t player = kit::set_thread_timer(100, [&] {
        if (kit::Form* box = ui::message_box_form()) {
            // The buttons take clicks once the box has faded in.
            auto* heavy = box->get<kit::Button>("按钮_重按钮");
            if (heavy == nullptr || heavy->input_blocked()) return;
            auto* title = box->get<kit::Label>("标签_标题栏");
            const std::string text = title ? title->text() : std::string();
            note("a box: " + text);
            if (text.rfind("有新版本！", 0) == 0) {
                post_click(*box, *heavy);
                note("更新 clicked in the box " + text);
            } else if (auto* middle = box->get<kit::Button>("按钮_重按钮_中间")) {
                // Any other box (a failure) is noted for the test and closed.
                post_click(*box, *middle);
                note("closed a box: " + text);
            }
            return;
        }
        if (offered && main_form != nullptr) {
            if (!main_form->exists()) note("the window is gone");
            else if (online::download_batch_active() != 0) note("the update downloads");
            else note("the window waits");
        }
        if (offered || main_form == nullptr) return;
        note("the main window shows");
        kit::Control* button = main_form->find("按钮_有新版本");
        if (button == nullptr || !button->shown()) return;
        offered = true;
        note("the new-version button shows; clicked");
        // Posted as the system would send it: the click is handled by the
        // program's own loop (the box it opens runs a loop of its own, in
        // which this timer ticks), and nothing of the test's takes the
        // program's quit off the queue once the update has ended it.
        post_click(*main_form, *button);
    });
    const int code = app::run(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
    note("the run returned " + std::to_string(code));
    kit::kill_timer(nullptr, player);
    ASSERT_TRUE(testenv::write_file(returned_file, std::to_string(code)));
}

namespace {

// An update accepted in a launcher of its own folder, whose new program is
// `new_program`: the launcher's half runs until the update ends it, and
// what it returned is checked; `folder` is the launcher's.
void run_update(const std::string& new_program, std::string& folder) {
    const std::string tok = mock::token();
    ASSERT_FALSE(new_program.empty()) << "the new program could not be read";
    ASSERT_TRUE(post_to_mock("/update-mock/" + tok + "/new.exe", new_program))
        << "the mock server did not take the new program";
    const std::string manifest = mock::https_url("/update-mock/" + tok + "/" + kNewVersion +
                                                 "/Update/update.json?md5=" +
                                                 online::detail::md5_hex(new_program));

    folder = testenv::temp_folder("update-restart");
    const std::string self = folder + "\\launcher.exe";
    wchar_t me[MAX_PATH] = L"";
    ASSERT_GT(GetModuleFileNameW(nullptr, me, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW(me, platform::to_wide(self).c_str(), FALSE));
    // The player's settings, with a value of the player's own that the
    // save before the restart must keep, and the manifest's address as a
    // packager sets it.
    ASSERT_TRUE(testenv::write_file(folder + "\\Tavro\\Tavro.ini",
                                    "[Launch]\r\nJava_path=" + fakes::javaw_path() +
                                        "\r\nJava_mem=1536\r\nJava_mem_auto=false\r\n"
                                        "[Program]\r\nUpdate_notice=true\r\nUpdate_url=" + manifest + "\r\n"));
    ASSERT_TRUE(app_test::write_offline_account(folder + "\\Tavro\\account.json", "Steve"));
    const std::string returned = folder + "\\returned.txt";
    SetEnvironmentVariableW(L"TAVRO_TEST_RETURNED", platform::to_wide(returned).c_str());

    platform::ChildProcessOptions o;
    o.application = platform::to_wide(self);
    o.command_line = L"\"" + o.application +
                     L"\" --gtest_also_run_disabled_tests "
                     L"--gtest_filter=SelfUpdateRestartLauncher.DISABLED_RunsUntilTheUpdateEndsIt";
    o.working_folder = platform::to_wide(folder);
    platform::ChildProcess launcher;
    const bool started = launcher.start(o);
    SetEnvironmentVariableW(L"TAVRO_TEST_RETURNED", nullptr);
    ASSERT_TRUE(started) << launcher.error();
    const bool ended = launcher.wait(180000);
    if (!ended) launcher.terminate(1);
    ASSERT_TRUE(ended) << "waited 3 minutes for the launcher to end after accepting the update; what it did:\n"
                       << testenv::read_file(returned + ".trace");
    EXPECT_EQ(launcher.exit_code(), 0u);

    // The run came back from its loop (the window closed, the objects were
    // released) and returned 0.
    EXPECT_EQ(testenv::read_file(returned), "0")
        << "the launcher's run never returned: it was ended from inside its loop. What it did:\n"
        << testenv::read_file(returned + ".trace");
    // The new program was downloaded beside it.
    const std::string downloaded = folder + "\\TavroLauncher_Alpha_" + kNewVersion + ".exe";
    EXPECT_TRUE(testenv::read_file(downloaded) == new_program);
    // The player's files were written for the new program to read.
    const std::string ini = testenv::read_file(folder + "\\Tavro\\Tavro.ini");
    EXPECT_NE(ini.find("Java_mem=1536"), std::string::npos) << ini;
    const std::string accounts = testenv::read_file(folder + "\\Tavro\\account.json");
    EXPECT_NE(accounts.find("Steve"), std::string::npos) << accounts;
}

// The process whose program is `path`, or 0.
DWORD process_of_program(const std::wstring& path) {
    struct Look {
        const std::wstring& path;
        DWORD pid = 0;
    } look{path};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* l = reinterpret_cast<Look*>(data);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
            if (p == nullptr) return TRUE;
            wchar_t image[MAX_PATH * 2] = L"";
            DWORD n = MAX_PATH * 2;
            const bool named = QueryFullProcessImageNameW(p, 0, image, &n) != 0;
            CloseHandle(p);
            if (!named || CompareStringOrdinal(image, static_cast<int>(n), l->path.c_str(),
                                               static_cast<int>(l->path.size()), TRUE) != CSTR_EQUAL)
                return TRUE;
            l->pid = pid;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&look));
    return look.pid;
}

}  // namespace

TEST(SelfUpdateRestart, TheNewProgramStartsAndTheLauncherEndsThroughItsTeardown) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    // The new program: the stand-in, as the update's executable; it leaves
    // a record when it starts.
    std::string folder;
    const std::string started = testenv::temp_folder("update-record") + "\\new-program.bin";
    fakes::Switches switches;
    switches.set("TAVRO_FAKE_RECORD", started).set("TAVRO_FAKE_QUIET", "1");
    ASSERT_NO_FATAL_FAILURE(run_update(testenv::read_file(fakes::javaw_path()), folder));
    const fakes::Record record = fakes::wait_for_record(started);
    ASSERT_TRUE(record.found) << "waited 60 s for the new program's record: it was never started";
    ASSERT_FALSE(record.argv.empty());
    EXPECT_NE(record.argv[0].find("TavroLauncher_Alpha_999.0.exe"), std::string::npos) << record.command_line;
}

// The new program is a launcher (tavro.exe itself): one launcher per data
// folder, and the old one lets the folder go to the new one, which shows
// its window (it does not find the folder taken and bring the old one
// forward instead), and closes as any launcher does.
TEST(SelfUpdateRestart, TheNewLauncherTakesTheFolderOver) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(
        run_update(testenv::read_file(testenv::binary_folder() + "\\src\\app\\tavro.exe"), folder));
    const std::wstring program = platform::to_wide(folder + "\\TavroLauncher_Alpha_" + kNewVersion + ".exe");
    DWORD pid = 0;
    // A start of the whole program: the two minutes the app tests give it.
    ASSERT_TRUE(waits::until_unpumped_every(50, "the new launcher's window",
                                            [&] { return (pid = process_of_program(program)) != 0; }, 120000));
    platform::Handle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    ASSERT_TRUE(process);
    HWND window = util::find_process_window(pid, "Tavro Launcher", {}, 120000);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(process.get(), 120000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.get(), 1);
    ASSERT_TRUE(ended) << "waited 120 s for the new launcher to end after its close";
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
    const std::string accounts = testenv::read_file(folder + "\\Tavro\\account.json");
    EXPECT_NE(accounts.find("Steve"), std::string::npos) << accounts;
}
