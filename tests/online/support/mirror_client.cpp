/*
 * Test-side client for a loopback download mirror that keys its faults and counters by a
 * per-instance token under /mirror/<token>/. Mirror builds host settings and addresses, fetches
 * bodies, sets faults and parses the mirror's plain-text stats and file lists through control
 * addresses. MirrorWorld swaps the program's game folder, download hosts, source and file
 * catalogue for one scope. A gtest global environment brackets every test with the online globals'
 * init and release.
 */
#include "online/support/mirror_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "core/util/http.h"
#include "online/online_globals.h"
#include "program/state.h"

namespace {

// The download manager's pool and lock exist from start-up to exit in the
// program; here from the first test to the last.
class OnlineGlobals : public ::testing::Environment {
public:
    void SetUp() override { online::init_online_globals(); }
    void TearDown() override { online::release_online_globals(); }
};
// gtest takes ownership of the environment; registering during static initialisation runs SetUp
// before the first test.
const auto* const kOnlineGlobals = ::testing::AddGlobalTestEnvironment(new OnlineGlobals);

}  // namespace

namespace mirror {

Mirror::Mirror() : tok_(mock::token()) {}

program::DownloadHosts Mirror::hosts() const {
    auto https = [&](const char* layout) {
        std::string u = mock::https_url("/mirror/" + tok_ + "/" + layout);
        return u.substr(std::string("https://").size());
    };
    program::DownloadHosts h;
    h.official_meta_host = https("official-meta");
    h.official_launcher_host = https("official-launcher");
    h.official_asset_host = mock::http_url("/mirror/" + tok_ + "/official-assets").substr(7);
    h.official_library_host = https("official-libraries");
    h.forge_maven_address = https("forge") + "/maven";
    h.fabric_meta_host = https("fabric-meta");
    h.fabric_maven_host = https("fabric-maven");
    h.bmclapi_host = https("bmclapi");
    h.mcbbs_mirror_host = https("mcbbs");
    h.bmclapi_old_host = https("bmclapi-old");
    return h;
}

std::string Mirror::url(const std::string& layout, const std::string& rest) const {
    return mock::https_url("/mirror/" + tok_ + "/" + layout + "/" + rest);
}

// EXPECT rather than ASSERT, so a wrong status is reported but the body is still returned to the
// caller.
std::string Mirror::get(const std::string& url) const {
    int status = 0;
    util::WinHttpOptions o;
    o.status_out = &status;
    o.timeout_seconds = 60;
    std::string body = util::web_request_winhttp(url, o);
    EXPECT_EQ(status, 200) << url;
    return body;
}

// Control requests use plain http, not the mirror's https layouts.
std::string Mirror::control(const std::string& what) const { return get(mock::http_url("/mirror/" + tok_ + "/" + what)); }

void Mirror::fault(const std::string& rest, const std::string& kind, int seconds) const {
    std::string q = "_fault?path=" + mock::encode(rest) + "&kind=" + kind;
    // A zero or negative duration sends no seconds parameter at all.
    if (seconds > 0) q += "&seconds=" + std::to_string(seconds);
    EXPECT_EQ(control(q), "ok");
}

Stats Mirror::stats() const {
    Stats s;
    std::istringstream in(control("_stats"));
    std::string line;
    while (std::getline(in, line)) {
        // rfind at 0 tests for a prefix; lines without a known key read as "<count> <rest>", e.g.
        // "3 mc/game/version_manifest.json" gives counts["mc/game/version_manifest.json"] = 3.
        if (line.rfind("high_water=", 0) == 0)
            s.high_water = std::stoi(line.substr(11));
        else if (line.rfind("requests=", 0) == 0)
            s.requests = std::stoi(line.substr(9));
        else if (line.rfind("active=", 0) == 0)
            s.active = std::stoi(line.substr(7));
        else if (!line.empty())
            s.counts[line.substr(line.find(' ') + 1)] = std::stoi(line.substr(0, line.find(' ')));
    }
    return s;
}

std::map<std::string, FileInfo> Mirror::files(const std::string& version) const {
    std::map<std::string, FileInfo> out;
    std::istringstream in(control("_files?version=" + version));
    std::string sha1, rest;
    int64_t size = 0;
    while (in >> sha1 >> size >> rest) out[rest] = FileInfo{sha1, size};
    return out;
}

// saved_ copies the hosts before the body overwrites them, so the destructor can restore them.
MirrorWorld::MirrorWorld(const Mirror& m, int32_t source) : saved_(program::download_hosts) {
    program::init_game_folder(testenv::temp_folder("game "));
    program::download_hosts = m.hosts();
    catalog_ = new program::GameFileCatalog(program::download_hosts);
    catalog_->set_source(source);
    program::download_source = source;
    program::game_file_catalog = catalog_;
}

// The global pointer is cleared before the delete, so it never points at a freed catalogue.
MirrorWorld::~MirrorWorld() {
    program::game_file_catalog = nullptr;
    delete catalog_;
    program::download_hosts = saved_;
    program::download_source = 0;
}

// E.g. "maven/a/b.jar" gives <game>\libraries\a\b.jar; any other path, with version "tavro-mid",
// gives versions\tavro-mid\tavro-mid.jar.
std::string local_path_of(const std::string& rest, const std::string& version) {
    std::string p;
    if (rest.rfind("assets/", 0) == 0)
        p = "assets\\objects\\" + rest.substr(7);
    else if (rest.rfind("maven/", 0) == 0)
        p = "libraries\\" + rest.substr(6);
    else
        p = "versions\\" + version + "\\" + version + ".jar";
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return program::game_folder + "\\" + p;
}

}  // namespace mirror
