// The version list read from a manifest: the strict reader the launcher
// uses now (online::versions_from_manifest, with the copy list_versions
// keeps) against the lenient reading it replaced (the whole text in code
// page 936, parsed by the JSON engine, each version's fields taken by
// get_string), in interleaved rounds on the same bytes. Manifests: the
// real one's size (about 800 versions), one at the reader's 4 MB cap, and
// 4 MB of empty versions ({}).
// Usage: bench_catalog [rounds=9]
// Prints one line a manifest: its size, versions listed by each reading,
// the medians in ms and the ratio new / old.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/json/json_document.h"
#include "core/util/text.h"
#include "online/version_catalog.h"
#include "program/game_file_catalog.h"

namespace {

std::string manifest_of(size_t versions) {
    std::string text = "{\"latest\":{\"release\":\"1.20.4\",\"snapshot\":\"24w03a\"},\"versions\":[";
    for (size_t i = 0; i < versions; ++i) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "%s{\"id\":\"1.%zu.%zu\",\"type\":\"%s\",\"url\":\"https://piston-meta.mojang.com/v1/packages/"
                      "%040zx/1.%zu.%zu.json\",\"time\":\"2023-12-07T08:56:44+00:00\",\"releaseTime\":"
                      "\"2023-12-07T08:56:44+00:00\",\"sha1\":\"%040zx\",\"complianceLevel\":1}",
                      i ? "," : "", i / 10, i % 10, i % 3 ? "snapshot" : "release", i, i / 10, i % 10, i);
        text += entry;
    }
    return text + "]}";
}

std::string empty_versions(size_t bytes) {
    std::string text = "{\"versions\":[{}";
    while (text.size() + 3 < bytes) text += ",{}";
    return text + "]}";
}

// The reading the strict one replaced.
size_t lenient(const std::string& body, const program::GameFileCatalog& catalog) {
    const std::string manifest = util::utf8_bytes_to_gbk(body);
    json::JsonDocument doc;
    if (manifest.empty() || !doc.reset(manifest)) return 0;
    std::vector<json::JsonDocument> versions;
    doc.children("versions", versions);
    std::vector<online::VersionCatalogEntry> out;
    out.reserve(versions.size());
    for (const json::JsonDocument& v : versions) {
        online::VersionCatalogEntry entry;
        entry.label = online::catalog_label_for_type(v.get_string("type"));
        entry.id = v.get_string("id");
        entry.releaseTime = v.get_string("releaseTime");
        entry.url = catalog.map_url(v.get_string("url"));
        out.push_back(std::move(entry));
    }
    return out.size();
}

size_t strict(const std::string& body, const program::GameFileCatalog& catalog) {
    std::vector<online::VersionCatalogEntry> out;
    // list_versions keeps a copy in code page 936 of a manifest it read.
    if (online::versions_from_manifest(body, catalog, out)) (void)util::utf8_bytes_to_gbk(body);
    return out.size();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    program::GameFileCatalog catalog;
    catalog.init_members();
    const struct {
        const char* name;
        std::string body;
    } manifests[] = {
        {"real-800", manifest_of(800)},
        {"cap-4MB", manifest_of(4 * 1024 * 1024 / 330)},
        {"empty-4MB", empty_versions(4 * 1024 * 1024 - 16)},
    };
    std::printf("%-10s %9s %8s %8s %10s %10s %7s\n", "manifest", "bytes", "old n", "new n", "old ms", "new ms", "new/old");
    for (const auto& m : manifests) {
        std::vector<double> old_ms, new_ms;
        size_t old_n = 0, new_n = 0;
        for (int r = 0; r < rounds; ++r) {
            double t = seconds_now();
            old_n = lenient(m.body, catalog);
            old_ms.push_back((seconds_now() - t) * 1000);
            t = seconds_now();
            new_n = strict(m.body, catalog);
            new_ms.push_back((seconds_now() - t) * 1000);
        }
        const double o = median(old_ms), n = median(new_ms);
        std::printf("%-10s %9zu %8zu %8zu %10.1f %10.1f %7.2f\n", m.name, m.body.size(), old_n, new_n, o, n, n / o);
    }
    std::printf("(%d interleaved rounds, medians)\n", rounds);
    return 0;
}
