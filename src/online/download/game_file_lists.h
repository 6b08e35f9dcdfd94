// The files a game version needs, as download tasks whose addresses are
// mapped to the chosen source, and the ones missing from the game folder.
//
// Paths are built from program::game_folder. Names from outside that become
// paths (asset hashes, index and logging ids, library coordinates) are used
// only when they stay inside their folder; anything else is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "online/download/download_manager.h"
#include "program/game_file_catalog.h"

namespace online {

// The asset index and logging configuration a version names.
struct AssetIndexRef {
    std::string index_id;
    std::string index_url;
    std::string index_sha1;
    int64_t index_size = -1;
    std::string logging_id;
    std::string logging_url;
    std::string logging_sha1;
    int64_t logging_size = -1;
};

// Every object of the version's asset index, one task per file (objects
// sharing a hash give one task). The index (and the logging configuration)
// is fetched first when its file is missing or does not parse. 1 when the
// index was read, else 0 (the list is then empty).
int list_assets(const program::GameFileCatalog& catalog, std::string_view version, std::vector<DownloadTask>& out);
// Maps both addresses (written back into `ref`), then fetches the logging
// configuration and the asset index into the game folder. Each is stored
// exactly as received, and only when the reply was 200, matched the
// description's size and SHA-1 and (the index) parsed. True when the index
// file is in place afterwards.
bool fetch_asset_index(const program::GameFileCatalog& catalog, AssetIndexRef& ref);
// list_assets keeping the files that are not present (see is_file_present);
// `out` is emptied first.
int list_missing_assets(const program::GameFileCatalog& catalog, std::string_view version,
                        std::vector<DownloadTask>& out);

// Natives jars of the version's chain; appended.
int list_natives(const program::GameFileCatalog& catalog, std::string_view version, std::vector<DownloadTask>& out);
int list_missing_natives(const program::GameFileCatalog& catalog, std::string_view version,
                         std::vector<DownloadTask>& out);
// Natives jars, then the libraries and the client jar; appended.
int list_libraries(const program::GameFileCatalog& catalog, std::string_view version,
                   std::vector<DownloadTask>& out);
int list_missing_libraries(const program::GameFileCatalog& catalog, std::string_view version,
                           std::vector<DownloadTask>& out);
// Empties `out`, then appends the missing natives, libraries and assets in
// that order, each path once. Returns the count.
int list_missing_files(const program::GameFileCatalog& catalog, std::string_view version,
                       std::vector<DownloadTask>& out);

// A file counts as present when it exists and, where a size is known, has
// that size: a truncated file is missing.
bool is_file_present(const std::string& path, int64_t size);

// The mapped "downloads.client.url" of the version's root description; ""
// on any failure.
std::string client_jar_url(const program::GameFileCatalog& catalog, std::string_view version);
// The real asset indexes run to about 0.5 MB: this leaves room for years
// of growth while a padded or endless reply, or a file grown past it, fails
// after a few megabytes instead of filling the memory.
inline constexpr size_t kMostAssetIndexBytes = size_t{4} << 20;
// The mirror's Java list names a handful of runtimes in a few kilobytes;
// a reply past this is none, and no more of it is read.
inline constexpr size_t kMostJavaListBytes = size_t{256} << 10;
// The mirror's Java runtime list, as code page 936 text ("" on failure).
std::string fetch_java_list(const program::GameFileCatalog& catalog);
// 1: the 64-bit installer, 0: the 32-bit one, other values "".
std::string java_installer_url(const program::GameFileCatalog& catalog, int architecture);
// The mapped "url" of the manifest's first version whose id equals `id`;
// "" when none or when the manifest does not parse.
std::string version_json_url(const program::GameFileCatalog& catalog, std::string_view manifest, std::string_view id);

}  // namespace online
