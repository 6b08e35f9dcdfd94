#include "online/version_catalog.h"

#include <mutex>

#include "core/json/json_document.h"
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

}  // namespace

std::string catalog_label_for_type(std::string_view type) {
    if (type == "snapshot") return "快照版";
    if (type == "release") return "正式版";
    if (type == "old_beta") return "测试版";
    if (type == "old_alpha") return "远古版";
    return std::string(type);
}

std::string fetch_version_manifest(const program::GameFileCatalog& catalog) {
    const std::string url =
        catalog.map_url("http://" + catalog.hosts().official_meta_host + "/mc/game/version_manifest.json");
    std::string header = catalog.request_header();
    int status = 0;
    util::WinInetOptions options;
    options.extra_headers = &header;
    options.status_out = &status;
    options.max_body_bytes = kMostVersionManifestBytes;
    const util::Bytes body = util::web_request_wininet(url, options);
    // An error page is no manifest; it must not replace the cached one.
    std::string text = status == 200 ? util::utf8_bytes_to_gbk(body) : std::string();
    if (!text.empty()) {
        std::lock_guard<std::mutex> hold(cache_mutex);
        version_manifest_cache = text;
    }
    return text;
}

void list_versions(const program::GameFileCatalog& catalog, std::vector<VersionCatalogEntry>& out) {
    out.clear();
    const std::string manifest = fetch_version_manifest(catalog);
    json::JsonDocument doc;
    if (manifest.empty() || !doc.reset(manifest)) return;
    std::vector<json::JsonDocument> versions;
    doc.children("versions", versions);
    out.reserve(versions.size());
    for (const json::JsonDocument& v : versions) {
        VersionCatalogEntry entry;
        entry.label = catalog_label_for_type(v.get_string("type"));
        entry.id = v.get_string("id");
        entry.releaseTime = v.get_string("releaseTime");
        entry.url = catalog.map_url(v.get_string("url"));
        out.push_back(std::move(entry));
    }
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
