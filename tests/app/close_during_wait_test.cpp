// The launcher closed while it waits: whichever wait the close lands in (a
// download batch of the launch's completion, a message box, the pause after
// a failed launch, the first load), the real tavro.exe ends with code 0, and
// no game is started after the close.
//
// Each test runs its own copy of tavro.exe in a folder of its own (the
// program keeps its files beside itself), with the stand-in javaw.exe as
// its Java. A small loopback server of the test serves the version's one
// library and can hold its requests, so the close lands while the launcher
// waits for it. Clicks reach the window as the system would send them, at
// the places the same build's window has its controls (read from a hidden
// copy of the window made in this process).
//
// The same launch, with the Java a player under a folder named Łukasz
// chose, starts the game.
#include <winsock2.h>
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/http_mock.h"
#include "common/strict/leftovers.h"
#include "app/launcher_start.h"
#include "app/player_files.h"
#include "app/window_places.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/files.h"
#include "fakes/fake_javaw.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_flow.h"
#include "online/accounts/account_store.h"
#include "platform/child_process.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/launch_flow.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/startup.h"

namespace {

// A loopback HTTP server that answers from a table of files and holds the
// requests under a path prefix until released.
class HoldServer {
public:
    HoldServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0) return;
        int n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~HoldServer() {
        release();
        closesocket(listener_);
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : clients_) t.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void serve(const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> g(mutex_);
        files_[path] = body;
    }
    void hold(const std::string& prefix) {
        std::lock_guard<std::mutex> g(mutex_);
        held_prefix_ = prefix;
    }
    void release() {
        std::lock_guard<std::mutex> g(mutex_);
        held_prefix_.clear();
        changed_.notify_all();
    }
    // True once a request for `path` has arrived (and, when held, waits).
    bool wait_for_request(const std::string& path, int ms) {
        std::unique_lock<std::mutex> g(mutex_);
        return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return seen_.count(path) != 0; });
    }

private:
    void accept_loop() {
        for (;;) {
            SOCKET c = accept(listener_, nullptr, nullptr);
            if (c == INVALID_SOCKET) return;
            std::lock_guard<std::mutex> g(mutex_);
            clients_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(SOCKET c) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        size_t a = head.find(' '), b = a == std::string::npos ? a : head.find(' ', a + 1);
        std::string path = b == std::string::npos ? std::string() : head.substr(a + 1, b - a - 1);
        std::string reply;
        {
            std::unique_lock<std::mutex> g(mutex_);
            seen_[path] = true;
            changed_.notify_all();
            changed_.wait_for(g, std::chrono::seconds(60),
                              [&] { return held_prefix_.empty() || path.rfind(held_prefix_, 0) != 0; });
            auto it = files_.find(path);
            if (it == files_.end())
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            else
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/java-archive\r\nContent-Length: " +
                        std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
        }
        send(c, reply.data(), static_cast<int>(reply.size()), 0);
        shutdown(c, SD_SEND);
        while (recv(c, buf, sizeof buf, 0) > 0) {
        }
        closesocket(c);
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> clients_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> files_;
    std::map<std::string, bool> seen_;
    std::string held_prefix_;
};

using app_test::box_button;
using app_test::click;
using app_test::places;

using app_test::find_window;

// A message box of the process, whatever its title.
HWND find_box(DWORD pid) { return app_test::box_of_process(pid); }

// Clicks `at` in the box until it has gone: its button takes clicks once
// the box has faded in, and a click during the fade is dropped, so the
// click is posted again at each look until the box is gone.
::testing::AssertionResult click_until_gone(HWND box, POINT at) {
    return waits::until_unpumped_every(100, "the box to take a click and go", [&] {
        if (!IsWindow(box)) return true;
        click(box, at);
        return false;
    });
}

struct AnyOfClass {
    DWORD pid;
    const wchar_t* name;
    HWND window = nullptr;
};

BOOL CALLBACK look_for_class(HWND w, LPARAM data) {
    auto* f = reinterpret_cast<AnyOfClass*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t name[64] = L"";
    if (pid != f->pid || !GetClassNameW(w, name, 64) || std::wstring(name) != f->name) return TRUE;
    f->window = w;
    return FALSE;
}

struct AnyOfProcess {
    DWORD pid;
    int count = 0;
    int visible = 0;
};

BOOL CALLBACK count_windows(HWND w, LPARAM data) {
    auto* f = reinterpret_cast<AnyOfProcess*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == f->pid) {
        ++f->count;
        if (IsWindowVisible(w)) ++f->visible;
    }
    return TRUE;
}

int threads_of(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int n = 0;
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snapshot, &t); more; more = Thread32Next(snapshot, &t))
        if (t.th32OwnerProcessID == pid) ++n;
    CloseHandle(snapshot);
    return n;
}

// A top-level window of the process of this class, shown or not.
HWND find_class(DWORD pid, const wchar_t* name, int ms) {
    HWND found = nullptr;
    (void)waits::until_unpumped_every(20, "a window of the class", [&] {
        AnyOfClass f{pid, name};
        EnumWindows(look_for_class, reinterpret_cast<LPARAM>(&f));
        found = f.window;
        return found != nullptr;
    }, ms);
    return found;
}

constexpr const char* kVersion = "cw1";

class CloseDuringWait : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(places().ok) << "the window's layout could not be read";
        ASSERT_GT(server.port(), 0);
        folder = testenv::temp_folder("app");
        record = folder + "\\game-record.bin";
        const std::wstring exe = platform::to_wide(testenv::binary_folder() + "\\src\\app\\tavro.exe");
        ASSERT_TRUE(CopyFileW(exe.c_str(), platform::to_wide(folder + "\\tavro.exe").c_str(), FALSE));
        write_settings();
        ASSERT_TRUE(app_test::write_offline_account(folder + "\\Tavro\\account.json", "Steve"));
        switches.set("TAVRO_FAKE_RECORD", record).set("TAVRO_FAKE_QUIET", "1").set("TAVRO_FAKE_LINGER_MS", "60000");
    }
    void TearDown() override {
        if (app.running()) app.terminate(1);
    }

    void write_settings(const std::string& java = fakes::javaw_path()) {
        ASSERT_TRUE(testenv::write_file(folder + "\\Tavro\\Tavro.ini",
                                        "[Launch]\r\nJava_path=" + java +
                                            "\r\nJava_mem=1024\r\nJava_mem_auto=false\r\nNatives_unzip=false\r\n"
                                            "Json_fix=false\r\nDefect_uncheck=false\r\nlast_select=" +
                                            kVersion +
                                            "\r\n[Game]\r\nWindow_width=854\r\nWindow_height=480\r\n"
                                            "[Program]\r\nUpdate_notice=false\r\n"));
    }
    // The version, with one library on the test's server (its address is
    // the repository's base and the library's path).
    void write_version() {
        const std::string jar = std::string("PK\x05\x06", 4) + std::string(18, '\0');
        server.serve("/lib/t/a/1/a-1.jar", jar);
        const std::string dir = folder + "\\.minecraft\\versions\\" + kVersion + "\\";
        ASSERT_TRUE(testenv::write_file(
            dir + kVersion + ".json",
            std::string("{\"id\":\"") + kVersion +
                "\",\"mainClass\":\"a.B\",\"minecraftArguments\":\"--username ${auth_player_name}\","
                "\"libraries\":[{\"name\":\"t:a:1\",\"url\":\"" + server.url("/lib/") + "\",\"downloads\":{\"artifact\":{\"path\":\"t/a/1/a-1.jar\",\"sha1\":\"" + mock::sha1_hex(jar) +
                "\",\"size\":" + std::to_string(jar.size()) + "}}}]}"));
        ASSERT_TRUE(testenv::write_file(dir + kVersion + ".jar", jar));
    }
    // The version, with one library of `size` bytes at `base` (its address
    // is the base and the library's path).
    void write_version_at(const std::string& base, size_t size) {
        const std::string jar(size, 'j');
        const std::string dir = folder + "\\.minecraft\\versions\\" + kVersion + "\\";
        ASSERT_TRUE(testenv::write_file(
            dir + kVersion + ".json",
            std::string("{\"id\":\"") + kVersion +
                "\",\"mainClass\":\"a.B\",\"minecraftArguments\":\"--username ${auth_player_name}\","
                "\"libraries\":[{\"name\":\"t:a:1\",\"url\":\"" + base + "\",\"downloads\":{\"artifact\":{\"path\":\"t/a/1/a-1.jar\",\"sha1\":\"" + mock::sha1_hex(jar) +
                "\",\"size\":" + std::to_string(size) + "}}}]}"));
        ASSERT_TRUE(testenv::write_file(dir + kVersion + ".jar", std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    }
    void start() {
        platform::ChildProcessOptions o;
        o.application = platform::to_wide(folder + "\\tavro.exe");
        o.command_line = L"\"" + o.application + L"\"";
        o.working_folder = platform::to_wide(folder);
        o.kill_on_close = true;  // a launcher (or game) left behind is ended with the test
        ASSERT_TRUE(app.start(o)) << app.error();
        main = find_window(app.id(), "Tavro Launcher", false, waits::kPatienceMs);
        ASSERT_NE(main, nullptr) << "the launcher's window never showed";
    }
    // True once the launcher's first load has run to its end (its last
    // step keeps the wallpaper's copies, the average colour's file last).
    // A click made before it (a busy machine keeps the window's first-load
    // timer behind the posted clicks) starts a launch that finds no account
    // and opens its box; the first load then runs inside that box while the
    // launch still holds the account check, so the list it fills selects no
    // row, and every later click stops at another box.
    bool wait_for_the_first_load() { return app_test::wait_for_first_load(app, platform::to_wide(folder)); }
    // Clicks the launch button, once the first load is done, until the
    // launch asks for the library. A click that still meets a box (a
    // one-line notice) closes it, and is made again: a click while the
    // launch that met the box still shows its failure is passed over, and
    // the next attempt's click, five seconds on, lands once it is over.
    void launch_until_the_library_is_asked_for(std::function<bool()> asked = nullptr) {
        static const POINT no_account_ok = box_button("貌似没有帐户呢！", "请先到左下角添加帐户后再启动游戏哦！");
        ASSERT_TRUE(wait_for_the_first_load()) << "the launcher's first load never ended";
        for (int attempt = 0; attempt < 20; ++attempt) {
            click(main, places().launch);
            bool got = false;
            HWND box = nullptr;
            // The server's own wait paces the looks when there is no `asked`.
            (void)waits::until_unpumped_every(asked ? 100 : 0, "the library's request or a box", [&] {
                got = asked ? asked() : server.wait_for_request("/lib/t/a/1/a-1.jar", 100);
                box = got ? nullptr : find_box(app.id());
                return got || box != nullptr;
            }, 5000);
            if (got) return;
            if (box) {
                ASSERT_TRUE(click_until_gone(box, no_account_ok)) << "the box the launch met did not close";
            }
        }
        FAIL() << "the launch never asked for the library";
    }
    // What is left of a launcher that has not ended: did the close reach
    // its window, and what still runs.
    std::string what_is_left() const {
        std::string out = IsWindow(main) ? (IsWindowVisible(main) ? "its window still shows" : "its window is hidden")
                                         : "its window is gone";
        AnyOfProcess windows{app.id()};
        EnumWindows(count_windows, reinterpret_cast<LPARAM>(&windows));
        out += "; " + std::to_string(windows.count) + " top-level windows (" + std::to_string(windows.visible) +
               " shown); " + std::to_string(threads_of(app.id())) + " threads";
        return out;
    }
    // The game's record once the game has written it whole (its arguments
    // and, last, its class path), up to a minute after the launch; not
    // found when no game started.
    fakes::Record wait_for_the_game() {
        fakes::Record game;
        const bool whole = waits::until_unpumped("the game's record", [&] {
            game = fakes::parse_record(testenv::read_file(record));
            return game.found && game.classpath_count >= 0;
        });
        EXPECT_TRUE(whole) << (game.found ? "the game's record was never written whole" : "no game started");
        return game;
    }
    // The launcher has ended by itself, with code 0, and started no game.
    void expect_ended_without_a_game() {
        const bool ended = app.wait(60000);
        EXPECT_TRUE(ended) << "tavro.exe was still running a minute after the close: " << what_is_left();
        if (ended) {
            EXPECT_EQ(app.exit_code(), 0u);
        }
        EXPECT_FALSE(util::file_exists(record)) << "a game was started after the close";
    }

    HoldServer server;
    fakes::Switches switches;
    std::string folder, record;
    platform::ChildProcess app;
    HWND main = nullptr;
};

}  // namespace

// The close (×) lands while the completion waits for a library's reply:
// the download gives up, and the launch goes no further.
TEST_F(CloseDuringWait, TheCompletionsDownload) {
    write_version();
    server.hold("/lib/");
    start();
    ASSERT_NO_FATAL_FAILURE(launch_until_the_library_is_asked_for());
    click(main, places().close);
    EXPECT_TRUE(waits::until_unpumped("the window to close", [&] { return !IsWindow(main); }));
    server.release();
    expect_ended_without_a_game();
}

// A system close (as from the taskbar) while the completion's failure box
// is open: the box goes with the window, and the pause after it ends too.
TEST_F(CloseDuringWait, AMessageBox) {
    write_version();
    // An empty reply for the library: three passes fail, and the box names it.
    server.serve("/lib/t/a/1/a-1.jar", {});
    start();
    ASSERT_NO_FATAL_FAILURE(launch_until_the_library_is_asked_for());
    HWND box = find_window(app.id(), "补全运行库失败", true, 60000);
    ASSERT_NE(box, nullptr) << "the completion's failure box never showed";
    PostMessageW(main, WM_CLOSE, 0, 0);
    expect_ended_without_a_game();
}

// Alt+F4 during the two seconds 游戏启动失败 shows after the failure box.
TEST_F(CloseDuringWait, ThePauseAfterAFailedLaunch) {
    write_version();
    server.serve("/lib/t/a/1/a-1.jar", {});
    const POINT ok = box_button("补全运行库失败", ui::missing_files_message({[] {
                                    online::DownloadTask t;
                                    t.path = "x\\a-1.jar";
                                    return t;
                                }()}));
    ASSERT_GE(ok.x, 0) << "the box's button could not be placed";
    start();
    ASSERT_NO_FATAL_FAILURE(launch_until_the_library_is_asked_for());
    HWND box = find_window(app.id(), "补全运行库失败", true, 60000);
    ASSERT_NE(box, nullptr) << "the completion's failure box never showed";
    ASSERT_TRUE(click_until_gone(box, ok)) << "the box did not close";
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    expect_ended_without_a_game();
}

// A close as soon as the first load has begun lands in one of its waits
// (the accounts' fill, the catalogue's fetch). A click made as the window
// shows would come before the first load: the window's first-load timer
// waits behind posted clicks. The first load makes the game-log window,
// hidden (the only window of its class), before its first wait.
TEST_F(CloseDuringWait, TheFirstLoad) {
    start();
    ASSERT_NE(find_class(app.id(), L"TavroForm", 60000), nullptr) << "the first load never began";
    click(main, places().close);
    expect_ended_without_a_game();
}

// Five accounts saved, the launch button pressed as the window appears
// (twice): the click comes before the window's first load has read the
// accounts, and the launch waits for them instead of telling the player
// there is none. One game starts, with the account the file selects, and
// no box ever shows.
TEST_F(CloseDuringWait, ALaunchClickedAtTheFirstFrameWaitsForTheAccounts) {
    write_version();
    std::vector<online::AccountRecord> saved;
    for (const char* name : {"Alex", "Steve", "Notch", "Herobrine", "Jeb"}) {
        online::AccountRecord r;
        r.ID = name;
        r.type = online::ACCOUNT_OFFLINE;
        r.uuid = online::offline_uuid(name);
        r.select = r.ID == "Notch";
        saved.push_back(r);
    }
    ASSERT_TRUE(online::write_account_file(folder + "\\Tavro\\account.json", saved));
    start();
    click(main, places().launch);
    click(main, places().launch);
    bool box_seen = false;
    const bool started = waits::until_unpumped("the game to start", [&] {
        if (find_box(app.id())) box_seen = true;
        return util::file_exists(record);
    });
    ASSERT_TRUE(started) << (box_seen ? "(a box showed)" : "");
    EXPECT_FALSE(box_seen) << "a box showed during the launch";
    const fakes::Record game = wait_for_the_game();
    ASSERT_GE(game.classpath_count, 0);
    std::string name;
    for (size_t i = 0; i + 1 < game.argv.size(); ++i)
        if (game.argv[i] == "--username") name = game.argv[i + 1];
    EXPECT_EQ(name, "Notch");
    click(main, places().close);
    const bool ended = app.wait(60000);
    EXPECT_TRUE(ended) << "tavro.exe was still running a minute after the close: " << what_is_left();
}

// A player named Łukasz chose, with 浏览, the javaw.exe under his own
// folder. Tavro.ini holds code page 936 text, so what the choice stores is
// the path through its short (8.3) name; a start on that setting launches
// the game with that Java, with the game's arguments.
class ChosenJavaLaunch : public CloseDuringWait {};

TEST_F(ChosenJavaLaunch, AJavaUnderAFolderNamedLukaszStartsTheGame) {
    write_version();
    std::wstring bin = platform::to_wide(folder);
    for (const wchar_t* part : {L"\\\u0141ukasz", L"\\jdk", L"\\bin"}) {
        bin += part;
        ASSERT_TRUE(CreateDirectoryW(bin.c_str(), nullptr));
    }
    const std::wstring javaw = bin + L"\\javaw.exe";
    ASSERT_TRUE(CopyFileW(platform::to_wide(fakes::javaw_path()).c_str(), javaw.c_str(), FALSE));
    // What the choice stores: the path as the code page can hold it.
    bool held = false;
    const std::string stored = platform::path_in_code_page(javaw, &held);
    ASSERT_TRUE(held) << "Wine made no short name for " << stored;
    ASSERT_EQ(stored.find('?'), std::string::npos) << stored;
    ASSERT_NO_FATAL_FAILURE(write_settings(stored));
    start();
    ASSERT_NO_FATAL_FAILURE(launch_until_the_library_is_asked_for());
    const fakes::Record game = wait_for_the_game();
    ASSERT_FALSE(game.argv.empty()) << "the game's record holds no arguments";
    EXPECT_EQ(game.argv[0], stored) << "the game was not started with the chosen Java";
    EXPECT_NE(std::find(game.argv.begin(), game.argv.end(), "a.B"), game.argv.end()) << game.command_line;
    std::string name;
    for (size_t i = 0; i + 1 < game.argv.size(); ++i)
        if (game.argv[i] == "--username") name = game.argv[i + 1];
    EXPECT_EQ(name, "Steve") << game.command_line;
    click(main, places().close);
    const bool ended = app.wait(60000);
    EXPECT_TRUE(ended) << "tavro.exe was still running a minute after the close: " << what_is_left();
}

// A launch clicked as the window appears waits for the accounts; the
// launcher closed during that wait (or during the launch that follows it)
// still ends by itself, and starts no game.
TEST_F(CloseDuringWait, ALaunchHeldForTheAccounts) {
    write_version();
    server.hold("/lib/");
    start();
    click(main, places().launch);
    ASSERT_NE(find_class(app.id(), L"TavroForm", 60000), nullptr) << "the first load never began";
    click(main, places().close);
    server.release();
    expect_ended_without_a_game();
}

// The close (×) lands while the completion downloads a library from a
// server that drips it a byte a second (tests/mock/routes): the download
// gives up at once instead of at its deadline (30 s away), the real
// tavro.exe ends within moments, and no half library is left under its name.
TEST_F(CloseDuringWait, ADownloadFromADrippingServer) {
    const std::string tok = mock::token();
    write_version_at(mock::http_url("/hostile-dl/" + tok + "/drip-file/200/"), 200);
    start();
    ASSERT_NO_FATAL_FAILURE(launch_until_the_library_is_asked_for(
        [&] { return !mock::record(tok + "/drip-file/200/t/a/1/a-1.jar").empty(); }));
    click(main, places().close);
    const bool ended = app.wait(waits::kPatienceMs);
    ASSERT_TRUE(ended) << "tavro.exe was still running a minute after the close: " << what_is_left();
    EXPECT_EQ(app.exit_code(), 0u);
    // The server drips a byte a second from the reply's head on, and sees
    // the hang-up at its next byte: a launcher that gave up only at the
    // download's deadline (30 s from the request) would have taken 30 bytes
    // first, one that gave up at the close as many as the close took it
    // seconds (here, well inside the 25 left before that deadline).
    std::string state;
    ASSERT_TRUE(waits::until_unpumped_every(100, "the server to see the launcher hang up", [&] {
        state = mock::plain_get("/hostile-dl/" + tok + "/_state");
        return state.rfind("sending", 0) != 0 && state.rfind("none", 0) != 0;
    }));
    ASSERT_EQ(state.rfind("client-closed ", 0), 0u) << "the drip ended as " << state << ", not at the launcher's hang-up";
    const int taken = std::atoi(state.c_str() + std::strlen("client-closed "));
    std::printf("the launcher hung up after %d bytes, a byte a second\n", taken);
    EXPECT_LT(taken, 25) << "the launcher hung up only as the download's deadline came";
    EXPECT_FALSE(util::file_exists(record)) << "a game was started after the close";
    const std::string library = folder + "\\.minecraft\\libraries\\t\\a\\1";
    EXPECT_FALSE(util::file_exists(library + "\\a-1.jar")) << "a half library was kept";
    EXPECT_TRUE(testenv::files_in(library).empty()) << "a temporary file was left";
}

// A close whose saves fail (here a folder stands where each file belongs):
// the start tells each file, then at the close a box names the one it
// tried to write with that cause, the close goes on once it is read, the launcher ends, and what
// stood there is left as it was.
TEST_F(CloseDuringWait, ASaveThatFailsIsToldThenTheCloseGoesOn) {
    const std::string data = folder + "\\Tavro";
    for (const char* name : {"account.json", "Tavro.ini"}) {
        ASSERT_TRUE(DeleteFileW(platform::to_wide(data + "\\" + name).c_str()));
        ASSERT_TRUE(CreateDirectoryW(platform::to_wide(data + "\\" + name).c_str(), nullptr));
    }
    // No account changed, so the close writes no account file: the box
    // names the settings alone.
    const std::string content = ui::unsaved_files_message({data + "\\Tavro.ini"});
    const POINT ok = box_button(ui::kUnsavedFilesTitle, content);
    ASSERT_GE(ok.x, 0) << "the box's button could not be placed";
    start();
    // The start has told it already, a box for each file, each read.
    for (int told = 0; told < 2; ++told) {
        HWND start_box = find_window(app.id(), "文件无法保存", true, waits::kPatienceMs);
        ASSERT_NE(start_box, nullptr) << "the start told " << told << " of the two files";
        ASSERT_TRUE(app_test::press_enter_until_gone(start_box)) << "Enter did not close the start's box";
    }
    ASSERT_TRUE(wait_for_the_first_load()) << "the launcher's first load never ended";
    click(main, places().close);
    HWND box = find_window(app.id(), ui::kUnsavedFilesTitle, true, 60000);
    ASSERT_NE(box, nullptr) << "no box told that the files were not saved: " << what_is_left();
    // What the player sees: the box over the window, its text drawn once it
    // has faded in (late on a busy machine: the screen is read until then).
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    size_t light = 0, dark = 0;
    bool faded_in = false;
    const auto text_on_its_ground = [&] {
        RECT r{};
        light = dark = 0;
        // While the box fades in, its place shows the window under it, whose
        // own texts and grounds pass for the box's.
        faded_in = !(GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_LAYERED);
        if (!kit::testing::capture_screen(pixels, width, height) || !GetWindowRect(box, &r)) return false;
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width); ++x) {
                const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                const int lum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
                if (lum > 600) ++light;
                if (lum < 150) ++dark;
            }
        return faded_in && std::min(light, dark) > 500u;
    };
    (void)waits::until_unpumped_every(100, "the box to show its text on its ground", text_on_its_ground);
    const std::string shots = testenv::binary_folder() + "\\screenshots";
    CreateDirectoryW(platform::to_wide(shots).c_str(), nullptr);
    EXPECT_TRUE(kit::testing::save_png(pixels, width, height, shots + "\\unsaved-files-box.png"));
    EXPECT_TRUE(faded_in) << "the screen was read before the box had faded in";
    EXPECT_GT(std::min(light, dark), 500u) << "the box showed no text on its ground within 60 s";
    EXPECT_TRUE(click_until_gone(box, ok)) << "the box's button did not close it";
    const bool ended = app.wait(waits::kPatienceMs);
    EXPECT_TRUE(ended) << "tavro.exe was still running a minute after the box: " << what_is_left();
    if (ended) {
        EXPECT_EQ(app.exit_code(), 0u);
    }
    for (const char* name : {"account.json", "Tavro.ini"})
        EXPECT_TRUE(util::is_directory(data + "\\" + name)) << name << " is not as it was";
}
