#include "online/version_download.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <new>

#include "common/edited_in_place.h"
#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "core/json/json_document.h"
#include "online/support/mirror_client.h"
#include "online/download/download_manager.h"
#include "online/download/game_file_lists.h"
#include "platform/out_of_memory.h"
#include "platform/text.h"
#include "program/state.h"

namespace {

std::string versions_dir() { return program::game_folder + "\\versions"; }

std::vector<std::string> boxes;
int box_answer = 1;
int record_box(const std::string& title, const std::string& content, const std::string& confirm,
               const std::string& cancel) {
    boxes.push_back(title + "|" + content + "|" + confirm + "|" + cancel);
    return box_answer;
}
bool installed_answer = false;
bool is_installed(const std::string&) { return installed_answer; }

}  // namespace

TEST(VersionDownload, LauncherHostSwapPerSource) {
    program::DownloadHosts h;
    h.official_launcher_host = "launcher.example";
    h.bmclapi_host = "bmcl.example";
    h.mcbbs_mirror_host = "mcbbs.example";
    const std::string url = "https://LAUNCHER.Example/v1/objects/ab/client.jar";
    EXPECT_EQ(online::swap_launcher_host(url, program::SOURCE_OFFICIAL, h),
              "https://launcher.example/v1/objects/ab/client.jar");
    EXPECT_EQ(online::swap_launcher_host(url, program::SOURCE_BMCLAPI, h),
              "https://bmcl.example/v1/objects/ab/client.jar");
    EXPECT_EQ(online::swap_launcher_host(url, program::SOURCE_MCBBS, h),
              "https://mcbbs.example/v1/objects/ab/client.jar");
    EXPECT_EQ(online::swap_launcher_host("https://other.example/x", program::SOURCE_MCBBS, h),
              "https://other.example/x");
}

// Both files byte for byte as the mirror serves them, from the chosen
// source's host, and the success texts.
TEST(VersionDownload, DownloadsDescriptionAndJar) {
    ASSERT_TRUE(mock::available());
    for (int32_t source : {program::SOURCE_OFFICIAL, program::SOURCE_BMCLAPI}) {
        mirror::Mirror m;
        mirror::MirrorWorld world(m, source);
        const char* layout = source == program::SOURCE_OFFICIAL ? "official-meta" : "bmclapi";
        const std::string desc_url = m.url(layout, "v1/packages/tavro-snap/tavro-snap.json");
        online::ClientJarInfo jar;
        const std::string jar_url = online::fetch_client_jar_url(desc_url, &jar);
        const std::string jar_layout = source == program::SOURCE_OFFICIAL ? "official-launcher" : "bmclapi";
        EXPECT_EQ(jar_url.rfind(m.url(jar_layout, "v1/objects/"), 0), 0u) << jar_url;
        EXPECT_EQ(jar.sha1.size(), 40u);

        const online::VersionDownloadOutcome out = online::download_game_version("tavro-snap", desc_url);
        EXPECT_EQ(out.result, 2);
        EXPECT_EQ(out.title, "tavro-snap 下载成功");
        EXPECT_EQ(out.content, "可选中版本进行启动了哦！");
        EXPECT_EQ(out.button, "知道了");
        const std::string dir = versions_dir() + "\\tavro-snap\\";
        EXPECT_EQ(testenv::read_file(dir + "tavro-snap.json"), m.get(desc_url));
        EXPECT_EQ(testenv::read_file(dir + "tavro-snap.jar"), m.get(jar_url));
        EXPECT_EQ(mock::sha1_hex(testenv::read_file(dir + "tavro-snap.jar")), jar.sha1);
    }
}

// A description or a jar the player had under that id, different from the
// one downloaded (their own notes, a client they modded), is kept aside
// byte for byte and named in the success box; the same again keeps and
// tells nothing more. One downloaded into a folder of another name
// carries that name as its id.
TEST(VersionDownload, ADifferentFileThereIsKeptAsideAndTheIdIsTheFolders) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_OFFICIAL);
    const std::string desc_url = m.url("official-meta", "v1/packages/tavro-snap/tavro-snap.json");
    online::ClientJarInfo jar;
    const std::string jar_url = online::fetch_client_jar_url(desc_url, &jar);
    struct Case {
        const char* id;
        const char* ext;
        std::string own;
        std::string url;  // of the file that takes its name
    };
    const Case cases[] = {
        {"tavro-snap", ".json", "{\"id\":\"tavro-snap\",\"mainClass\":\"mine\",\"myNote\":1.50}", desc_url},
        {"tavro-jarred", ".jar", "PK my client, with the mods I put into it", jar_url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string dir = versions_dir() + "\\" + c.id + "\\";
        const std::string file = std::string(c.id) + c.ext;
        ASSERT_TRUE(testenv::write_file(dir + file, c.own));
        online::VersionDownloadOutcome out = online::download_game_version(c.id, desc_url);
        EXPECT_EQ(out.result, 2);
        EXPECT_EQ(testenv::read_file(dir + file), m.get(c.url));
        const std::vector<std::string> kept = testenv::kept_copies_in(dir, file);
        ASSERT_EQ(kept.size(), 1u) << "the file the player had was not kept aside";
        EXPECT_EQ(testenv::read_file(dir + kept[0]), c.own);
        EXPECT_NE(out.content.find(dir + kept[0]), std::string::npos) << out.content;
        // The same again: nothing more to keep, nothing more to tell.
        out = online::download_game_version(c.id, desc_url);
        EXPECT_EQ(out.result, 2);
        EXPECT_EQ(out.content, "可选中版本进行启动了哦！");
        EXPECT_EQ(testenv::files_in(dir).size(), 3u) << "the description, the jar and the one copy";
    }

    online::VersionDownloadOutcome out = online::download_game_version("my snap", desc_url);
    EXPECT_EQ(out.result, 2);
    json::JsonDocument doc;
    ASSERT_TRUE(doc.reset(testenv::read_file(versions_dir() + "\\my snap\\my snap.json")));
    EXPECT_EQ(doc.get_string("id"), "my snap");
    EXPECT_EQ(doc.get_string("type"), "snapshot");
}

// A failing jar (or description) leaves an existing install as it was, and
// a new version leaves no folder behind; the failure texts are shown.
TEST(VersionDownload, FailureKeepsThePreviousInstall) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_MCBBS);
    online::download_timeout_ms = 3000;
    const std::string desc_url = m.url("mcbbs", "v1/packages/tavro-beta/tavro-beta.json");
    online::ClientJarInfo jar;
    online::fetch_client_jar_url(desc_url, &jar);
    const std::string jar_rest = "v1/objects/" + jar.sha1 + "/client.jar";
    const std::string dir = versions_dir() + "\\tavro-beta\\";
    testenv::write_file(dir + "tavro-beta.json", "{\"id\":\"old\"}");
    testenv::write_file(dir + "tavro-beta.jar", "old jar");
    for (const char* kind : {"404", "short", "empty"}) {
        m.fault(jar_rest, kind);
        const online::VersionDownloadOutcome out = online::download_game_version("tavro-beta", desc_url);
        EXPECT_NE(out.result, 2) << kind;
        EXPECT_EQ(out.title, "tavro-beta 下载失败");
        EXPECT_EQ(out.content, "很遗憾，处于不可预料的原因，下载失败了，请尝试重新下载哦~");
        EXPECT_EQ(out.button, "好的");
        EXPECT_EQ(testenv::read_file(dir + "tavro-beta.json"), "{\"id\":\"old\"}") << kind;
        EXPECT_EQ(testenv::read_file(dir + "tavro-beta.jar"), "old jar") << kind;
    }
    m.fault(jar_rest, "none");
    m.fault("v1/packages/tavro-beta/tavro-beta.json", "500");
    EXPECT_NE(online::download_game_version("tavro-beta", desc_url).result, 2);
    EXPECT_EQ(testenv::read_file(dir + "tavro-beta.jar"), "old jar");

    // A version not installed before leaves no folder that would list as one.
    m.fault(jar_rest, "404");
    m.fault("v1/packages/tavro-beta/tavro-beta.json", "none");
    const std::string new_desc = m.url("mcbbs", "v1/packages/tavro-alpha/tavro-alpha.json");
    online::ClientJarInfo alpha;
    online::fetch_client_jar_url(new_desc, &alpha);
    m.fault("v1/objects/" + alpha.sha1 + "/client.jar", "404");
    EXPECT_NE(online::download_game_version("tavro-alpha", new_desc).result, 2);
    EXPECT_FALSE(online::is_file_present(versions_dir() + "\\tavro-alpha\\tavro-alpha.json", -1));
    EXPECT_EQ(GetFileAttributesW(platform::to_wide(versions_dir() + "\\tavro-alpha").c_str()), INVALID_FILE_ATTRIBUTES);
    online::download_timeout_ms = 30000;
}

// A description is held to its kind's cap on both requests for its address:
// the client-jar lookup and the download. A server that answers the second
// request with a description past the cap (once 60 MiB wrapped in an
// object, installed, and every later scan of missing files then took 5.5
// GB) gets no install: the player sees the failure, no folder is left, and
// the peak working set rises by less than the cap plus 48 MB.
TEST(VersionDownload, ADescriptionPastItsCapIsNotInstalled) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_OFFICIAL);
    const int64_t cap = online::kMostVersionDescriptionBytes;
    const std::string dir = versions_dir() + "\\capped";
    const auto url = [](const std::string& tok, int64_t n, const char* query) {
        return mock::http_url("/capped/" + tok + "/description/chunked/" + std::to_string(n) + query);
    };
    // The lookup alone.
    online::ClientJarInfo jar;
    EXPECT_EQ(online::fetch_client_jar_url(url(mock::token(), cap + 1, ""), &jar), "");
    EXPECT_NE(online::fetch_client_jar_url(url(mock::token(), cap, ""), &jar), "");

    const struct {
        int64_t bytes;
        int result;
    } cases[] = {{cap, 2}, {cap + 1, 1}, {int64_t{60} << 20, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        testenv::PeakRise rise;
        const online::VersionDownloadOutcome out = online::download_game_version("capped", url(mock::token(), c.bytes, "?from=2"));
        const double megabytes = rise.megabytes();
        std::printf("description of %lld bytes on the second request: peak +%.1f MB\n",
                    static_cast<long long>(c.bytes), megabytes);
        EXPECT_EQ(out.result, c.result);
        EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 48);
        if (c.result == 2) {
            EXPECT_EQ(out.title, "capped 下载成功");
            EXPECT_TRUE(online::is_file_present(dir + "\\capped.json", cap));
            DeleteFileW(platform::to_wide(dir + "\\capped.json").c_str());
            DeleteFileW(platform::to_wide(dir + "\\capped.jar").c_str());
            RemoveDirectoryW(platform::to_wide(dir).c_str());
        } else {
            EXPECT_EQ(out.title, "capped 下载失败");
            EXPECT_EQ(out.content, "很遗憾，处于不可预料的原因，下载失败了，请尝试重新下载哦~");
            EXPECT_EQ(GetFileAttributesW(platform::to_wide(dir).c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

// A description names its client jar by an address, a digest and a size:
// one that names them by something else (a digest that is a number, an
// object or is sent twice, a size written as text or below zero, no strict
// JSON) names no jar, and the download fails rather than keep a jar nobody
// checked. A description without a digest is taken as before.
TEST(VersionDownload, AJarNamedInAnotherShapeIsNoJar) {
    ASSERT_TRUE(mock::available());
    const std::string jar_url = "https://localhost/c/client.jar";
    const std::string jar_sha1 = "0123456789abcdef0123456789abcdef01234567";
    const struct {
        const char* shape;
        std::string url, sha1;
        int64_t size;
    } cases[] = {
        {"good", jar_url, jar_sha1, 7},
        {"nosha1", jar_url, "", 7},
        {"sha1empty", jar_url, "", 7},
        {"sha1number", "", "", -1},
        {"sha1object", "", "", -1},
        {"sha1array", "", "", -1},
        {"urlnumber", "", "", -1},
        {"sizetext", "", "", -1},
        {"sizenegative", "", "", -1},
        {"sizefraction", "", "", -1},
        {"sha1twice", "", "", -1},
        {"trailing", "", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        online::ClientJarInfo jar;
        EXPECT_EQ(online::fetch_client_jar_url(mock::http_url("/hostile-dl/" + mock::token() + "/description/" + c.shape),
                                               &jar),
                  c.url);
        EXPECT_EQ(jar.url, c.url);
        EXPECT_EQ(jar.sha1, c.sha1);
        EXPECT_EQ(jar.size, c.size);
    }
}

// Running out of memory while a row's download is asked for or runs (on
// the window thread) tells the player that (内存不足), not a failure of the
// download's own, instead of ending the program, and the next row can be
// downloaded.
static int told_short = 0;
TEST(VersionDownload, OutOfMemoryOnTheWindowThreadIsToldAsSuch) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    boxes.clear();
    box_answer = 1;
    told_short = 0;
    const platform::OutOfMemoryNotice before = platform::set_out_of_memory_notice([] { ++told_short; });
    online::version_download_hooks.show_message_box = record_box;
    online::version_download_hooks.is_installed = [](const std::string&) -> bool { throw std::bad_alloc(); };
    const std::string desc_url = m.url("official-meta", "v1/packages/tavro-tiny/tavro-tiny.json");
    program::selected_version.clear();
    program::game_running = false;
    online::download_selected_version("tavro-tiny", desc_url, 5);
    platform::set_out_of_memory_notice(before);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(told_short, 1);

    boxes.clear();
    online::version_download_hooks.is_installed = is_installed;
    installed_answer = false;
    online::download_selected_version("tavro-tiny", desc_url, 5);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "tavro-tiny 下载成功|可选中版本进行启动了哦！|知道了|");
    online::version_download_hooks = {};
}

// The row handler: the running version cannot be downloaded, only the
// action button starts a download, ids that would leave the versions folder
// are refused, an installed version asks to overwrite.
TEST(VersionDownload, RowHandlerAsksAndReports) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    online::version_download_hooks.show_message_box = record_box;
    online::version_download_hooks.is_installed = is_installed;
    const std::string desc_url = m.url("official-meta", "v1/packages/tavro-tiny/tavro-tiny.json");

    program::selected_version = "tavro-tiny";
    program::game_running = true;
    boxes.clear();
    online::download_selected_version("tavro-tiny", desc_url, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"无法进行下载|无法下载正在游戏的版本！|知道了|"});
    program::game_running = false;

    boxes.clear();
    online::download_selected_version("tavro-tiny", desc_url, 3);  // not the action button
    EXPECT_TRUE(boxes.empty());
    // Every id the versions folder cannot take is refused with the reason,
    // and nothing is fetched for it.
    for (const char* id : {"..\\tavro-tiny", "a/b", "q\"q", "com1", "aux.json", "x.", "trailing ", "c:d", "LPT9.txt"}) {
        boxes.clear();
        online::download_selected_version(id, desc_url, 5);
        EXPECT_EQ(boxes, std::vector<std::string>{"无法进行下载|版本名 " + std::string(id) +
                                                  " 不能用作文件夹名，无法下载该版本|知道了|"})
            << id;
    }
    boxes.clear();

    installed_answer = true;
    box_answer = 2;
    online::download_selected_version("tavro-tiny", desc_url, 5);
    EXPECT_EQ(boxes, std::vector<std::string>{"是否下载 tavro-tiny|您已经拥有当前版本的游戏核心，是否覆盖|覆盖|取消"});
    EXPECT_EQ(m.stats().requests, 0);  // declined: nothing fetched

    installed_answer = false;
    box_answer = 1;
    boxes.clear();
    online::download_selected_version("tavro-tiny", desc_url, 5);
    EXPECT_EQ(boxes, (std::vector<std::string>{"是否下载 tavro-tiny|下载需要一定的时间，是否进行下载|下载|取消",
                                               "tavro-tiny 下载成功|可选中版本进行启动了哦！|知道了|"}));
    online::version_download_hooks = {};
    program::selected_version.clear();
}
