// The test side of the loopback download mirror (tests/mock/routes/mirror.py):
// host settings that point every download source at it, its fault switches
// and its counters.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "program/game_file_catalog.h"

namespace mirror {

struct FileInfo {
    std::string sha1;
    int64_t size = -1;
};

struct Stats {
    int high_water = 0;
    int requests = 0;
    int active = 0;
    std::map<std::string, int> counts;  // requests per file (rest path)
};

class Mirror {
public:
    // A new token: faults and counters of its own.
    Mirror();
    const std::string& token() const { return tok_; }
    // Every host setting on the mirror, each layout under its own prefix.
    program::DownloadHosts hosts() const;
    // "https://<host>/mirror/<tok>/<layout>" + rest.
    std::string url(const std::string& layout, const std::string& rest) const;
    // kind: "404", "500", "short", "gzip", "chunked", "stall", "empty", "none".
    void fault(const std::string& rest, const std::string& kind, int seconds = 0) const;
    Stats stats() const;
    // Every file of a version: rest path -> sha1 and size.
    std::map<std::string, FileInfo> files(const std::string& version) const;
    // The whole body of a mirror address (for byte comparisons).
    std::string get(const std::string& url) const;

private:
    std::string control(const std::string& what) const;
    std::string tok_;
};

// Sets the game folder to a fresh folder, the host settings to `m`'s and
// makes program::game_file_catalog for `source`. Undone by the destructor.
class MirrorWorld {
public:
    explicit MirrorWorld(const Mirror& m, int32_t source = program::SOURCE_OFFICIAL);
    ~MirrorWorld();
    MirrorWorld(const MirrorWorld&) = delete;
    MirrorWorld& operator=(const MirrorWorld&) = delete;
    program::GameFileCatalog& catalog() { return *catalog_; }

private:
    program::GameFileCatalog* catalog_;
    program::DownloadHosts saved_;
};

// <game folder>\<relative with '/' turned into '\'>, for a mirror rest path
// "assets/..." -> assets\objects\..., "maven/..." -> libraries\...
std::string local_path_of(const std::string& rest, const std::string& version);

}  // namespace mirror
