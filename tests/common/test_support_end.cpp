// What one test sets up for its own sake ends with that test (see
// common/strict/leftovers.h), so that a test program whole in one process
// runs each test as it would run alone:
//   - the kit's test helpers let go of their hook and settings;
//   - the download pool that a test's first download started: it would
//     keep its threads, and its size, for every download after it;
//   - the mock server's replies still going to this program (a helper
//     thread would read on to their end).
// What the program itself keeps for its whole run is not counted as left
// behind: the game's log window, made when first needed. The folders the
// program works in, which nearly every test sets for itself, are set back
// as each test ends; the other program-wide settings a test may change for
// itself must be as it found them when it ends. (The chosen version is the
// shared window's own, which each suite of window tests starts afresh.)
#include <windows.h>

#include <string>

#include "common/http_mock.h"
#include "common/strict/leftovers.h"
#include "core/util/thread_pool.h"
#include "imaging/skin_settings.h"
#include "kit/testing/testing.h"
#include "launch/game_log_window.h"
#include "launch/game_process.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/toolkit/web_sources.h"
#include "online/accounts/yggdrasil.h"
#include "online/download/download_manager.h"
#include "online/online_globals.h"
#include "online/self_update.h"
#include "platform/text.h"
#include "program/game_file_catalog.h"
#include "program/state.h"

namespace {

void end_of_test() {
    kit::testing::end_of_test();
    mock::hang_up_this_program();
    if (online::download_thread_pool) online::download_thread_pool->stop(util::POOL_STOP_DISCARD_WAIT, 60000, true);
}

HWND__* log_window() { return launch::game_log_window.form.handle(); }

std::string joined(std::initializer_list<const std::string*> parts) {
    std::string out;
    for (const std::string* p : parts) out += (out.empty() ? "" : " ") + *p;
    return out;
}

struct Watched {
    const char* name;
    std::string (*read)();
};

const Watched kWatched[] = {
    {"program::version_text", [] { return program::version_text; }},
    {"program::game_running", [] { return std::to_string(program::game_running.load()); }},
    {"program::game_launching", [] { return std::to_string(program::game_launching.load()); }},
    {"program::validating_account", [] { return std::to_string(program::validating_account.load()); }},
    {"program::download_source", [] { return std::to_string(program::download_source.load()); }},
    {"program::download_hosts",
     [] {
         const program::DownloadHosts& h = program::download_hosts;
         return joined({&h.official_meta_host, &h.official_launcher_host, &h.official_asset_host,
                        &h.official_library_host, &h.forge_maven_address, &h.fabric_meta_host, &h.fabric_maven_host,
                        &h.bmclapi_host, &h.mcbbs_mirror_host, &h.bmclapi_old_host});
     }},
    // The session's display: a Wine virtual desktop sets it to its own
    // size for every process, and windows made before then paint as if
    // on that smaller screen.
    {"the screen's size",
     [] { return std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN)); }},
    {"online::official_auth_server", [] { return online::official_auth_server; }},
    {"online::yggdrasil_timeout_seconds", [] { return std::to_string(online::yggdrasil_timeout_seconds); }},
    {"online::update_manifest_url", [] { return online::update_manifest_url; }},
    {"online::download_timeout_ms", [] { return std::to_string(online::download_timeout_ms.load()); }},
    {"launch::passport_auth_root", [] { return launch::passport_auth_root; }},
    {"platform's short-name finder",
     [] { return std::string(platform::short_path_finder() ? "a test's" : "the system's"); }},
    {"launch::game_log_name", [] { return launch::game_log_name; }},
    {"imaging::skin_service_settings",
     [] {
         const imaging::SkinServiceSettings& s = imaging::skin_service_settings;
         return joined({&s.official_session_root, &s.passport_root, &s.public_site_root, &s.skin_lookup_page});
     }},
    {"launch::web_source_settings",
     [] {
         const launch::WebSourceSettings& s = launch::web_source_settings;
         return joined({&s.forum_portal, &s.forum_front, &s.forum_root, &s.forum_host, &s.forum_domain,
                        &s.news_service, &s.picture_a, &s.picture_b, &s.picture_c, &s.picture_d, &s.picture_e}) +
                " " + std::to_string(s.timeout_seconds);
     }},
};

bool register_all() {
    strict::at_test_end(&end_of_test);
    strict::keep_window(&log_window);
    for (const Watched& w : kWatched) strict::watch_value(w.name, w.read);
    strict::restore_value([] { return program::game_folder; }, [](const std::string& v) { program::game_folder = v; });
    strict::restore_value([] { return program::data_folder; }, [](const std::string& v) { program::data_folder = v; });
    return true;
}

const bool registered = register_all();

}  // namespace
