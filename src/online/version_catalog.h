// The version catalogue: the official version manifest as a list of
// versions with their category labels, and the category filter.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "program/game_file_catalog.h"

namespace online {

struct VersionCatalogEntry {
    std::string id;
    std::string releaseTime;
    std::string label;  // "正式版", "快照版", "测试版", "远古版", or the type as written
    std::string url;    // the description's address, mapped to the source
};

// The category label of a manifest "type"; other types stay as written.
std::string catalog_label_for_type(std::string_view type);

// GETs the manifest for the chosen source and keeps it (code page 936) in
// version_manifest_cache; "" when no whole 200 reply arrived.
std::string fetch_version_manifest(const program::GameFileCatalog& catalog);
// Empties `out`, fetches the manifest and lists its versions in manifest
// order; empty when the manifest cannot be fetched or is no manifest (read
// as every reply is, by json::ReplyJson: strict JSON, no key twice, its
// versions an array). A version whose id or address is no text the
// launcher holds as sent, or whose type or time is some other value than
// such a text, is left out.
void list_versions(const program::GameFileCatalog& catalog, std::vector<VersionCatalogEntry>& out);
// The versions of a manifest's bytes (UTF-8) as list_versions reads them;
// false, `out` empty, when they are no manifest.
bool versions_from_manifest(std::string_view body, const program::GameFileCatalog& catalog,
                            std::vector<VersionCatalogEntry>& out);
// A copy of the last manifest fetched.
std::string cached_version_manifest();

// The entries whose label equals `label` exactly, in catalogue order.
int filter_catalog_by_type(const std::vector<VersionCatalogEntry>& catalog, std::vector<VersionCatalogEntry>& out,
                           std::string_view label);

// The catalogue fetch as the download page runs it: list_versions of
// program::game_file_catalog on a worker thread while the calling thread
// waits in 100 ms steps, processing its window messages. Returns the count.
int fetch_version_catalog(std::vector<VersionCatalogEntry>& out);

// The whole catalogue of the last successful load (filled by the page).
extern std::vector<VersionCatalogEntry> version_catalog;

}  // namespace online
