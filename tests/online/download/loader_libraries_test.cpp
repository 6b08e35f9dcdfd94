// The libraries of Fabric and Forge versions completed from each download
// source, the way a launch completes them: the missing-library scan over the
// version's chain, one download batch, and a second scan that finds nothing.
#include <gtest/gtest.h>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "online/download/download_manager.h"
#include "online/download/game_file_lists.h"
#include "online/support/mirror_client.h"
#include "program/state.h"

using online::DownloadTask;

namespace {

struct Source {
    int32_t source;
    const char* layout;  // the mirror layout, or "" for the official hosts
};

const Source kSources[] = {
    {program::SOURCE_OFFICIAL, ""},
    {program::SOURCE_BMCLAPI, "bmclapi"},
    {program::SOURCE_MCBBS, "mcbbs"},
};

// Where a loader library ("maven/<path>" on the mirror) must be fetched from:
// its own maven with the official source, the mirror's maven otherwise.
std::string expected_url(const mirror::Mirror& m, const Source& s, const std::string& loader, const std::string& rest) {
    if (*s.layout) return m.url(s.layout, rest);
    return loader == "tavro-fabric" ? m.url("fabric-maven", rest.substr(6)) : m.url("forge", rest);
}

// The loader's description as its installer leaves it in the game folder,
// fetched through the source the player chose (the Fabric profile from the
// Fabric metadata service, the Forge one from the game's metadata host).
std::string loader_description(const mirror::Mirror& m, const program::GameFileCatalog& catalog,
                               const std::string& loader) {
    const program::DownloadHosts& h = catalog.hosts();
    const std::string official =
        loader == "tavro-fabric"
            ? "https://" + h.fabric_meta_host + "/v2/versions/loader/tavro-tiny/0.14.21/profile/json"
            : "https://" + h.official_meta_host + "/v1/packages/tavro-forge/tavro-forge.json";
    return m.get(catalog.map_url(official));
}

void install_description(const std::string& id, const std::string& text) {
    ASSERT_FALSE(text.empty()) << id;
    ASSERT_TRUE(testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json", text)) << id;
}

const DownloadTask* task_for(const std::vector<DownloadTask>& tasks, const std::string& path) {
    for (const DownloadTask& t : tasks)
        if (t.path == path) return &t;
    return nullptr;
}

}  // namespace

TEST(LoaderLibraries, CompletedFromEverySource) {
    ASSERT_TRUE(mock::available());
    ASSERT_TRUE(mock::trusted());
    mirror::Mirror m;
    for (const Source& s : kSources) {
        for (const std::string loader : {"tavro-fabric", "tavro-forge"}) {
            SCOPED_TRACE(loader + " from source " + std::to_string(s.source));
            mirror::MirrorWorld world(m, s.source);
            const std::string parent_layout = *s.layout ? s.layout : "official-meta";
            install_description("tavro-tiny", m.get(m.url(parent_layout, "v1/packages/tavro-tiny/tavro-tiny.json")));
            install_description(loader, loader_description(m, world.catalog(), loader));

            std::vector<DownloadTask> tasks;
            online::list_missing_libraries(world.catalog(), loader, tasks);
            const std::map<std::string, mirror::FileInfo> own = m.files(loader);
            ASSERT_EQ(own.size(), loader == "tavro-fabric" ? 4u : 3u);
            for (const auto& [rest, info] : own) {
                const DownloadTask* t = task_for(tasks, mirror::local_path_of(rest, loader));
                ASSERT_NE(t, nullptr) << rest;
                EXPECT_EQ(t->url, expected_url(m, s, loader, rest));
            }

            const int found = static_cast<int>(tasks.size());
            EXPECT_EQ(online::run_download_batch(tasks, "正在补全运行库", 4), found);
            for (const auto& [rest, info] : own) {
                const std::string bytes = testenv::read_file(mirror::local_path_of(rest, loader));
                EXPECT_EQ(static_cast<int64_t>(bytes.size()), info.size) << rest;
                EXPECT_EQ(mock::sha1_hex(bytes), info.sha1) << rest;
            }
            std::vector<DownloadTask> again;
            online::list_missing_libraries(world.catalog(), loader, again);
            EXPECT_TRUE(again.empty()) << again.size() << " still missing, the first " << again.front().url;
        }
    }
}
