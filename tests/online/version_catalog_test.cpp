#include "online/version_catalog.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "common/http_mock.h"
#include "online/support/mirror_client.h"
#include "online/version_download.h"

using online::VersionCatalogEntry;

// The mirror's manifest for each source: every version in manifest order,
// its label from its type, its description address mapped to the source.
TEST(VersionCatalog, ListsTheManifestForEachSource) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    struct Case {
        int32_t source;
        const char* layout;
    };
    for (const Case& c : {Case{program::SOURCE_OFFICIAL, "official-meta"}, Case{program::SOURCE_BMCLAPI, "bmclapi"},
                          Case{program::SOURCE_MCBBS, "mcbbs"}}) {
        mirror::MirrorWorld world(m, c.source);
        std::vector<VersionCatalogEntry> list;
        online::list_versions(world.catalog(), list);
        ASSERT_EQ(list.size(), 7u) << c.layout;
        const char* ids[] = {"tavro-full", "tavro-mid", "tavro-tiny", "tavro-snap", "tavro-beta", "tavro-alpha", "tavro-odd"};
        const char* labels[] = {"正式版", "正式版", "正式版", "快照版", "测试版", "远古版", "pending"};
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(list[i].id, ids[i]);
            EXPECT_EQ(list[i].label, labels[i]);
            EXPECT_EQ(list[i].url, m.url(c.layout, std::string("v1/packages/") + ids[i] + "/" + ids[i] + ".json"));
        }
        EXPECT_EQ(list[0].releaseTime, "2023-06-01T09:00:00+00:00");
        EXPECT_NE(online::cached_version_manifest().find("\"tavro-odd\""), std::string::npos);
    }
    // The manifest was asked of the source's host each time.
    EXPECT_EQ(m.stats().counts["mc/game/version_manifest.json"], 3);
}

// The four categories in the page's order; an unknown type in none of them.
TEST(VersionCatalog, CategoriesFilterByLabel) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    online::version_catalog.clear();
    ASSERT_EQ(online::fetch_version_catalog(online::version_catalog), 7);
    std::vector<VersionCatalogEntry> rows;
    struct Category {
        const char* label;
        std::vector<std::string> ids;
    };
    size_t listed = 0;
    for (const Category& c : {Category{"正式版", {"tavro-full", "tavro-mid", "tavro-tiny"}}, Category{"快照版", {"tavro-snap"}},
                              Category{"测试版", {"tavro-beta"}}, Category{"远古版", {"tavro-alpha"}}}) {
        EXPECT_EQ(online::filter_catalog_by_type(online::version_catalog, rows, c.label),
                  static_cast<int>(c.ids.size()));
        std::vector<std::string> ids;
        for (const VersionCatalogEntry& e : rows) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << c.label;
        listed += ids.size();
    }
    EXPECT_EQ(listed, 6u);  // "tavro-odd" shows in no category
    EXPECT_EQ(online::filter_catalog_by_type(online::version_catalog, rows, "pending  "), 0);
}

// A manifest that cannot be had gives no rows and keeps the last good copy.
TEST(VersionCatalog, FailedFetchGivesNothing) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_BMCLAPI);
    std::vector<VersionCatalogEntry> list;
    online::list_versions(world.catalog(), list);
    ASSERT_EQ(list.size(), 7u);
    const std::string good = online::cached_version_manifest();
    for (const char* kind : {"404", "500", "short", "empty"}) {
        m.fault("mc/game/version_manifest.json", kind);
        online::list_versions(world.catalog(), list);
        EXPECT_TRUE(list.empty()) << kind;
        EXPECT_EQ(online::cached_version_manifest(), good) << kind;
    }
}

// The row limit is the download page's alone: the catalogue of a crowded
// manifest (tests/mock/routes/crowded.py) keeps all of its 603 versions, and
// the category its 600 releases, in manifest order.
TEST(VersionCatalog, ACrowdedManifestIsListedWhole) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    program::DownloadHosts hosts = m.hosts();
    hosts.official_meta_host = mock::https_url("/crowded/" + m.token()).substr(8);
    program::GameFileCatalog catalog(hosts);
    std::vector<VersionCatalogEntry> list;
    online::list_versions(catalog, list);
    ASSERT_EQ(list.size(), 603u);
    std::vector<VersionCatalogEntry> releases;
    ASSERT_EQ(online::filter_catalog_by_type(list, releases, "正式版"), 600);
    for (int i = 0; i < 600; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "crowd-%03d", 600 - i);
        ASSERT_EQ(releases[i].id, id) << i;
    }
    EXPECT_EQ(releases[0].releaseTime, "2023-06-01T09:00:00+00:00");
    EXPECT_EQ(releases[0].url, "https://" + hosts.official_meta_host + "/v1/packages/crowd-600/crowd-600.json");
}

namespace {

size_t peak_working_set() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

}  // namespace

// Replies read whole into memory have a cap of their kind: a manifest, and
// a version description asked for its client jar, padded with 100 MB of
// "0," (tests/mock/routes/hostile_downloads.py) are no manifest and no
// description. Nothing is listed, the last good manifest stays, and the
// reading stops after a few megabytes (the peak working set and the time
// are printed; they once were 5.4 GB and three minutes).
TEST(VersionCatalog, APaddedReplyIsReadOnlyUpToItsKindsCap) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_BMCLAPI);
    std::vector<VersionCatalogEntry> list;
    online::list_versions(world.catalog(), list);
    ASSERT_EQ(list.size(), 7u);
    const std::string good = online::cached_version_manifest();

    program::DownloadHosts hosts = m.hosts();
    hosts.official_meta_host = mock::https_url("/hostile-dl/" + mock::token() + "/padded/manifest").substr(8);
    program::GameFileCatalog padded(hosts);
    const size_t peak_before = peak_working_set();
    const auto start = std::chrono::steady_clock::now();
    online::list_versions(padded, list);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t peak_after = peak_working_set();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(online::cached_version_manifest(), good);
    std::printf("padded manifest: %.2f s, peak working set %.1f MB (%.1f MB before)\n", seconds,
                static_cast<double>(peak_after) / (1 << 20), static_cast<double>(peak_before) / (1 << 20));

    online::ClientJarInfo jar;
    EXPECT_EQ(online::fetch_client_jar_url(mock::http_url("/hostile-dl/" + mock::token() + "/padded/description"), &jar),
              "");
    EXPECT_TRUE(jar.url.empty());
}

// A manifest is read as every reply is: a version whose id, address, type
// or time is no text the launcher holds as the server sent it (a number, an
// object, an array, an empty text, a control character, a character code
// page 936 lacks) is left out, never listed as "" or "?"; the good ones
// around it stay. A manifest that is no strict JSON, names a key twice,
// holds an escaped NUL or lists its versions as anything but an array
// lists nothing: the page says the fetch failed.
TEST(VersionCatalog, AVersionOfAnotherShapeIsLeftOutAndABrokenManifestListsNothing) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    const struct {
        const char* shape;
        std::vector<std::string> ids;
    } cases[] = {
        {"mixed", {"good-1", "good-2", "good-3"}},
        {"twice", {}},
        {"nul", {}},
        {"trailing", {}},
        {"object", {}},
        {"string", {}},
        {"array", {}},
        {"deep", {}},
        {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        program::DownloadHosts hosts = m.hosts();
        hosts.official_meta_host =
            mock::https_url("/hostile-dl/" + mock::token() + "/manifest/" + c.shape).substr(8);
        program::GameFileCatalog catalog(hosts);
        std::vector<VersionCatalogEntry> list;
        online::list_versions(catalog, list);
        std::vector<std::string> ids;
        for (const VersionCatalogEntry& e : list) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids);
        if (c.ids.empty()) continue;
        EXPECT_EQ(list[0].label, "正式版");
        EXPECT_EQ(list[0].releaseTime, "2023-06-01T09:00:00+00:00");
        EXPECT_EQ(list[0].url, catalog.map_url("https://localhost/v/good-1.json"));
        EXPECT_EQ(list[1].label, "快照版");
        EXPECT_EQ(list[2].label, "远古版");
    }
}
