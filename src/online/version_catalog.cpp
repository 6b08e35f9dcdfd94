#include "online/version_catalog.h"

#include <mutex>

#include "core/json/reply_json.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"

namespace online {

std::vector<VersionCatalogEntry> version_catalog;

namespace {

// The real manifest lists every version ever published in 0.5-1 MB; a
// reply past 4 MB is none (a padded one took minutes and gigabytes to read
// and parse whole).
constexpr size_t kMostVersionManifestBytes = size_t{4} << 20;

std::mutex cache_mutex;
std::string version_manifest_cache;

util::WorkerJob catalog_job{util::WorkerJob::REFUSE_WHILE_RUNNING};

std::vector<VersionCatalogEntry> version_catalog_worker() {
    std::vector<VersionCatalogEntry> entries;
    if (program::game_file_catalog) list_versions(*program::game_file_catalog, entries);
    return entries;
}

// The manifest's bytes as they came; "" when no whole 200 reply arrived.
util::Bytes fetch_manifest_bytes(const program::GameFileCatalog& catalog) {
    const std::string url =
        catalog.map_url("http://" + catalog.hosts().official_meta_host + "/mc/game/version_manifest.json");
    std::string header = catalog.request_header();
    int status = 0;
    util::WinInetOptions options;
    options.extra_headers = &header;
    options.status_out = &status;
    options.max_body_bytes = kMostVersionManifestBytes;
    util::Bytes body = util::web_request_wininet(url, options);
    // An error page is no manifest.
    return status == 200 ? std::move(body) : util::Bytes();
}

// Keeps the manifest for cached_version_manifest.
std::string keep_manifest(const util::Bytes& body) {
    std::string text = util::utf8_bytes_to_gbk(body);
    if (!text.empty()) {
        std::lock_guard<std::mutex> hold(cache_mutex);
        version_manifest_cache = text;
    }
    return text;
}

}  // namespace

std::string catalog_label_for_type(std::string_view type) {
    if (type == "snapshot") return "快照版";
    if (type == "release") return "正式版";
    if (type == "old_beta") return "测试版";
    if (type == "old_alpha") return "远古版";
    return std::string(type);
}

std::string fetch_version_manifest(const program::GameFileCatalog& catalog) {
    return keep_manifest(fetch_manifest_bytes(catalog));
}

void list_versions(const program::GameFileCatalog& catalog, std::vector<VersionCatalogEntry>& out) {
    const util::Bytes body = fetch_manifest_bytes(catalog);
    // A reply that is no manifest keeps no copy.
    if (versions_from_manifest(body, catalog, out)) keep_manifest(body);
}

bool versions_from_manifest(std::string_view body, const program::GameFileCatalog& catalog,
                            std::vector<VersionCatalogEntry>& out) {
    out.clear();
    // Read as every reply is: strict JSON, each text only as sent.
    json::ReplyJson manifest;
    if (body.empty() || !manifest.parse_utf8(body) || manifest.type_at("versions") != json::JSON_ARRAY) return false;
    const int32_t count = manifest.count_at("versions");
    for (int32_t i = 0; i < count; ++i) {
        const json::ReplyJson version = manifest.item_at("versions", i);
        // A version whose id or address is no such text cannot be fetched
        // or named: it is left out, never listed as "" or with "?".
        const json::ReplyField id = version.text_at("id");
        const json::ReplyField url = version.text_at("url");
        const json::ReplyField type = version.text_at("type");
        const json::ReplyField time = version.text_at("releaseTime");
        const auto usable = [](const json::ReplyField& f) {
            return f.state == json::ReplyText::ok || f.state == json::ReplyText::missing;
        };
        if (id.state != json::ReplyText::ok || url.state != json::ReplyText::ok || !usable(type) || !usable(time))
            continue;
        VersionCatalogEntry entry;
        entry.label = catalog_label_for_type(type.text);
        entry.id = id.text;
        entry.releaseTime = time.text;
        entry.url = catalog.map_url(url.text);
        out.push_back(std::move(entry));
    }
    return true;
}

std::string cached_version_manifest() {
    std::lock_guard<std::mutex> hold(cache_mutex);
    return version_manifest_cache;
}

int filter_catalog_by_type(const std::vector<VersionCatalogEntry>& catalog, std::vector<VersionCatalogEntry>& out,
                           std::string_view label) {
    out.clear();
    for (const VersionCatalogEntry& e : catalog) {
        if (e.label == label) out.push_back(e);
    }
    return static_cast<int>(out.size());
}

int fetch_version_catalog(std::vector<VersionCatalogEntry>& out) {
    out.clear();
    // One catalogue worker at a time: a second call nested in the wait
    // finds the first one running and returns nothing.
    catalog_job.run(version_catalog_worker,
                    [&out](std::vector<VersionCatalogEntry> catalog_result) { out = std::move(catalog_result); });
    return static_cast<int>(out.size());
}

}  // namespace online
