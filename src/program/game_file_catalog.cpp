/*
 * Rewrites official download addresses for the chosen source in two passes. Pass 1 turns each
 * official scheme-and-host prefix into a placeholder, and pass 2 turns each placeholder into the
 * source's base. pass1_ is built once from the hosts. pass2_ is rebuilt by set_source and swapped
 * under mutex_ as a shared pointer, so map_url works on a table that cannot change under it.
 * Tables are text of "from->to" lines joined by CR LF, and parse_rows turns them into rows.
 */
#include "program/game_file_catalog.h"

#include "core/util/text.h"

namespace program {

DownloadHosts download_hosts;
std::atomic<int32_t> download_source{SOURCE_OFFICIAL};
GameFileCatalog* game_file_catalog = nullptr;

namespace {

// Official prefixes become placeholders first, so that a base written by one
// row can never be matched again by a later row. A placeholder stands for
// one host: the two mavens have their own, since neither the game's library
// host nor the Fabric metadata service has their files.
constexpr const char* kMeta = "%%AB%%";
constexpr const char* kAsset = "%%AAB%%";
constexpr const char* kLibrary = "%%AABB%%";
constexpr const char* kForgeMaven = "%%ABB%%";
constexpr const char* kFabric = "%%AAABB%%";
constexpr const char* kFabricMaven = "%%ABBB%%";
constexpr const char* kManifest = "%%AAABBB%%";
constexpr const char* kManifestPath = "/mc/game/version_manifest.json";

std::string row(const char* from, const std::string& to) { return std::string(from) + "->" + to + "\r\n"; }

// Each host gets two rows, one per scheme, both leading to the same placeholder. The asset host
// lists http first; the others list https first.
std::string pass1_table(const DownloadHosts& h) {
    std::string t;
    auto both = [&](const char* first, const char* second, const std::string& host, const char* to) {
        t += std::string(first) + host + "->" + to + "\r\n";
        t += std::string(second) + host + "->" + to + "\r\n";
    };
    both("https://", "http://", h.official_meta_host, kMeta);
    both("https://", "http://", h.official_launcher_host, kMeta);
    both("http://", "https://", h.official_asset_host, kAsset);
    both("https://", "http://", h.official_library_host, kLibrary);
    both("https://", "http://", h.forge_maven_address, kForgeMaven);
    both("https://", "http://", h.fabric_meta_host, kFabric);
    both("https://", "http://", h.fabric_maven_host, kFabricMaven);
    // Never match: the two meta rows above have already taken the host.
    both("https://", "http://", h.official_meta_host + kManifestPath, kManifest);
    return t;
}

// A mirror serves both mavens' files beside the game's libraries.
std::string mirror_table(const std::string& host) {
    const std::string base = "https://" + host;
    return row(kMeta, base) + row(kAsset, base + "/assets") + row(kLibrary, base + "/maven") +
           row(kForgeMaven, base + "/maven") + row(kFabric, base + "/fabric-meta") +
           row(kFabricMaven, base + "/maven") + row(kManifest, base + kManifestPath);
}

}  // namespace

// Built from the global download_hosts, not from a catalogue's own copy, so it reflects the global
// as it is at the time of the call.
std::string official_library_base() { return "https://" + download_hosts.official_library_host + "/"; }

// Empty pieces still count toward limit. Example: "a,,b,c" with limit 3 splits into "a", "" and
// "b,c", keeps "a" and "b,c", and returns 2. An empty text returns 0.
int split_text_nonempty(std::string_view text, std::string_view separator, std::vector<std::string>& out, int limit) {
    if (separator.empty()) separator = ",";
    out.clear();
    size_t pos = 0;
    int pieces = 0;
    while (pos <= text.size()) {
        size_t next = text.find(separator, pos);
        if (next == std::string_view::npos || (limit > 0 && pieces + 1 == limit)) next = text.size();
        std::string_view piece = text.substr(pos, next - pos);
        ++pieces;
        if (!piece.empty()) out.emplace_back(piece);
        if (next == text.size()) break;
        pos = next + separator.size();
    }
    return static_cast<int>(out.size());
}

GameFileCatalog::GameFileCatalog() : GameFileCatalog(download_hosts) {}

GameFileCatalog::GameFileCatalog(const DownloadHosts& hosts) : hosts_(hosts) { init_members(); }

// Members start default-built; the assignment then copies them under both locks.
GameFileCatalog::GameFileCatalog(const GameFileCatalog& other) { *this = other; }

GameFileCatalog& GameFileCatalog::operator=(const GameFileCatalog& other) {
    if (this == &other) return *this;
    // std::scoped_lock takes both mutexes with deadlock avoidance, so two catalogues assigned to
    // each other from two threads cannot lock in opposite orders.
    std::scoped_lock both(mutex_, other.mutex_);
    hosts_ = other.hosts_;
    source_ = other.source_;
    mapping_table_ = other.mapping_table_;
    request_header_ = other.request_header_;
    pass1_ = other.pass1_;
    // Only the pointer is copied, so both catalogues share the same unchanging pass-2 rows until
    // either one's set_source replaces its own.
    pass2_ = other.pass2_;
    return *this;
}

// An unknown source gives an empty table. The official table ends with an extra CR LF, which
// parse_rows drops as an empty line.
std::string GameFileCatalog::table_for(int32_t source, const DownloadHosts& h) {
    switch (source) {
    case SOURCE_OFFICIAL:
        // The launcher host's row comes second for its placeholder and never
        // applies: its addresses come out on the metadata host.
        return row(kMeta, "https://" + h.official_meta_host) + row(kMeta, "https://" + h.official_launcher_host) +
               row(kAsset, "http://" + h.official_asset_host) +
               row(kLibrary, "https://" + h.official_library_host) +
               row(kForgeMaven, "https://" + h.forge_maven_address) + row(kFabric, "https://" + h.fabric_meta_host) +
               row(kFabricMaven, "https://" + h.fabric_maven_host) +
               row(kManifest, "http://" + h.official_meta_host + kManifestPath) + "\r\n";
    case SOURCE_BMCLAPI:
        return mirror_table(h.bmclapi_host);
    case SOURCE_MCBBS:
        return mirror_table(h.mcbbs_mirror_host);
    default:
        return {};
    }
}

// Blank lines are skipped by split_text_nonempty. Each remaining line is split at its arrow into
// from and to.
std::vector<GameFileCatalog::Row> GameFileCatalog::parse_rows(std::string_view table) {
    std::vector<std::string> lines;
    split_text_nonempty(table, "\r\n", lines);
    std::vector<Row> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        rows.push_back({util::text_before(line, "->"), util::text_after_last(line, "->")});
    }
    return rows;
}

void GameFileCatalog::init_members() {
    // Both tables are built before the lock is taken, so the lock covers only the moves.
    std::string table = table_for(SOURCE_OFFICIAL, hosts_);
    std::vector<Row> p1 = parse_rows(pass1_table(hosts_));
    auto p2 = std::make_shared<const std::vector<Row>>(parse_rows(table));
    std::lock_guard lock(mutex_);
    source_ = SOURCE_OFFICIAL;
    mapping_table_ = std::move(table);
    pass1_ = std::move(p1);
    pass2_ = std::move(p2);
    // The second token names the runtime the program is built with.
#if defined(_MSC_VER)
    request_header_ = "User-Agent: VX/2.6.212 MSVC/" + std::to_string(_MSC_VER);
#elif defined(__GNUC__)
    request_header_ = "User-Agent: VX/2.6.212 GCC/" + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#else
    request_header_ = "User-Agent: VX/2.6.212 CXX/20";
#endif
}

std::string GameFileCatalog::map_url(std::string_view url) const {
    // Only the pointer is copied under the lock. This copy keeps the rows alive even if set_source
    // swaps pass2_ meanwhile. pass1_ is read without the lock; it is set only by init_members and
    // assignment.
    std::shared_ptr<const std::vector<Row>> second;
    {
        std::lock_guard lock(mutex_);
        second = pass2_;
    }
    std::string out(url);
    if (out.empty()) return out;
    for (const Row& r : pass1_) out = util::replace_text(out, r.from, r.to, -1, 1, false);
    for (const Row& r : *second) out = util::replace_text(out, r.from, r.to, -1, 1, false);
    return out;
}

void GameFileCatalog::set_source(int32_t n) {
    std::string table = table_for(n, hosts_);
    auto rows = std::make_shared<const std::vector<Row>>(parse_rows(table));
    std::lock_guard lock(mutex_);
    source_ = n;
    // source_ is stored even when out of range. For example, set_source(7) makes source() return 7
    // while mapping_table and pass2_ stay as they were.
    if (n < SOURCE_OFFICIAL || n > SOURCE_MCBBS) return;
    mapping_table_ = std::move(table);
    pass2_ = std::move(rows);
}

int32_t GameFileCatalog::source() const {
    std::lock_guard lock(mutex_);
    return source_;
}

std::string GameFileCatalog::mapping_table() const {
    std::lock_guard lock(mutex_);
    return mapping_table_;
}

}  // namespace program
