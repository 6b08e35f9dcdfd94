// Download sources: which servers game files come from, and the rewriting
// of official addresses for the source the player chose.
//
// Shared by the launch code (its library addresses must be recognised as
// official) and the download code (which maps every address before use), so
// it lives below both. The file lists and the version catalogue are added on
// top of this class by the download code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace program {

enum DownloadSource : int32_t {
    SOURCE_OFFICIAL = 0,
    SOURCE_BMCLAPI = 1,
    SOURCE_MCBBS = 2,
};

// Server addresses, without scheme (a host, optionally with ":port";
// forge_maven_address also carries its "/maven" path). They are settings:
// tests point them at loopback servers before making a catalogue.
struct DownloadHosts {
    std::string official_meta_host = "launchermeta.mojang.com";
    std::string official_launcher_host = "launcher.mojang.com";
    std::string official_asset_host = "resources.download.minecraft.net";
    std::string official_library_host = "libraries.minecraft.net";
    std::string forge_maven_address = "files.minecraftforge.net/maven";
    std::string fabric_meta_host = "meta.fabricmc.net";
    std::string fabric_maven_host = "maven.fabricmc.net";
    std::string bmclapi_host = "bmclapi2.bangbang93.com";
    std::string mcbbs_mirror_host = "download.mcbbs.net";
    std::string bmclapi_old_host = "bmclapi.bangbang93.com";
};

// The addresses in use. Set at start-up (or by a test) before any catalogue
// is made; read everywhere else.
extern DownloadHosts download_hosts;

// The source the player chose (set_download_source keeps it here as well as
// in the catalogue).
extern std::atomic<int32_t> download_source;

// "https://" + official_library_host + "/": the base under which library
// addresses without a repository are built. map_url recognises it.
std::string official_library_base();

// Splits `text` at `separator` ("," when empty) into at most `limit` pieces
// (no limit when below 1; the last piece keeps the rest), keeps the non-empty
// pieces in `out` (replacing its contents) and returns their count.
int split_text_nonempty(std::string_view text, std::string_view separator, std::vector<std::string>& out,
                        int limit = 0);

class GameFileCatalog {
public:
    // Takes the addresses from `download_hosts` as they are now.
    GameFileCatalog();
    explicit GameFileCatalog(const DownloadHosts& hosts);
    GameFileCatalog(const GameFileCatalog& other);
    GameFileCatalog& operator=(const GameFileCatalog& other);

    // Source 0, the official table and the request header.
    void init_members();

    // `url` with every official prefix (either scheme, any letter case)
    // replaced by the chosen source's base; other addresses unchanged.
    // Safe to call from any thread while set_source runs.
    std::string map_url(std::string_view url) const;

    // Stores `n`; 0, 1 and 2 also switch the mapping table, any other value
    // keeps the table in use.
    void set_source(int32_t n);

    int32_t source() const;
    std::string mapping_table() const;
    const std::string& request_header() const { return request_header_; }
    const DownloadHosts& hosts() const { return hosts_; }

    // The pass-2 table of a source: lines "placeholder->base" joined by CR LF.
    static std::string table_for(int32_t source, const DownloadHosts& hosts);

private:
    struct Row {
        std::string from;
        std::string to;
    };
    static std::vector<Row> parse_rows(std::string_view table);

    DownloadHosts hosts_;
    mutable std::mutex mutex_;
    int32_t source_ = SOURCE_OFFICIAL;
    std::string mapping_table_;
    std::string request_header_;
    std::vector<Row> pass1_;
    // Shared so that map_url can keep using a table set_source replaces.
    std::shared_ptr<const std::vector<Row>> pass2_;
};

// The one catalogue of the program, made by init_globals at start-up and
// destroyed by release_globals; null before and after.
extern GameFileCatalog* game_file_catalog;

}  // namespace program
