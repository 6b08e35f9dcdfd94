// A whole synthetic version installed from the loopback mirror, and the
// asset index's own fetch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "online/support/mirror_client.h"
#include "online/download/download_manager.h"
#include "online/download/game_file_lists.h"
#include "program/state.h"

using online::DownloadTask;

namespace {

// Keeps every mirror file except the 32-bit Windows natives, since a 64-bit system asks only for
// its own; the install count and the per-file checks below both rest on it.
bool wanted(const std::string& rest) { return rest.find("natives-windows-32") == std::string::npos; }

// Distinct labels in the order shown, filled by on_display_changed while its hook is installed and
// cleared before each batch.
std::vector<std::string> percent_labels;
std::vector<std::string> speed_labels;

// Appends a label only when it differs from the last one kept, so repeated notices collapse:
// "12.3%", "12.3%", "50%" are stored as two entries.
void on_display_changed() {
    if (percent_labels.empty() || percent_labels.back() != online::download_display().percent_label)
        percent_labels.push_back(online::download_display().percent_label);
    if (speed_labels.empty() || speed_labels.back() != online::download_display().speed_label)
        speed_labels.push_back(online::download_display().speed_label);
}

// Fetches a version description from the mirror under the given layout, at
// v1/packages/<id>/<id>.json.
std::string description_of(const mirror::Mirror& m, const std::string& layout, const std::string& id) {
    return m.get(m.url(layout, "v1/packages/" + id + "/" + id + ".json"));
}

}  // namespace

// A whole version (about 400 files; bench/run-download installs the one of
// 3,000) at 16 threads: every file present with its SHA-1, never more than
// 16 downloads at once, the percent never falling, the speed shown.
TEST(FullInstall, WholeVersionAtSixteenThreads) {
    ASSERT_TRUE(mock::available());
    ASSERT_TRUE(mock::trusted());
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_MCBBS);
    // The description must be on disk first: list_missing_files reads it to know which files the
    // version needs.
    testenv::write_file(program::game_folder + "\\versions\\tavro-mid\\tavro-mid.json",
                        description_of(m, "mcbbs", "tavro-mid"));
    std::vector<DownloadTask> tasks;
    const int n = online::list_missing_files(world.catalog(), "tavro-mid", tasks);
    const std::map<std::string, mirror::FileInfo> files = m.files("tavro-mid");
    int expected = 0;
    for (const auto& f : files) expected += wanted(f.first) ? 1 : 0;
    // On a fresh game folder every wanted mirror file is missing, so the scan must list exactly
    // that many.
    ASSERT_EQ(n, expected);

    percent_labels.clear();
    speed_labels.clear();
    // The hook is set only around the batch and cleared after it, so later display changes do not
    // append to the shared label lists.
    online::set_download_display_hooks({.changed = on_display_changed});
    EXPECT_EQ(online::run_download_batch(tasks, "正在补全文件", 16), n);
    online::set_download_display_hooks({});

    for (const auto& [rest, info] : files) {
        if (!wanted(rest)) continue;
        const std::string p = mirror::local_path_of(rest, "tavro-mid");
        const std::string bytes = testenv::read_file(p);
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), info.size) << p;
        ASSERT_EQ(mock::sha1_hex(bytes), info.sha1) << p;
    }
    const mirror::Stats stats = m.stats();
    EXPECT_LE(stats.high_water, 16);
    // Each path requested exactly once: no file was fetched twice by parallel workers.
    for (const auto& [rest, count] : stats.counts) EXPECT_EQ(count, 1) << rest;

    // Starts below any percent so the first numeric label passes; "-" is the reset display and is
    // skipped, and atof reads the leading number, e.g. 12.3 from "12.3%".
    double last = -1;
    for (const std::string& label : percent_labels) {
        if (label == "-") continue;
        const double p = std::atof(label.c_str());
        EXPECT_GE(p, last) << label;
        last = p;
    }
    // Fails if only "-" was ever shown.
    EXPECT_GT(last, 0);
    bool speed_shown = false;
    for (const std::string& label : speed_labels) {
        // The size check rules out a bare " kb/s"; "- kb/s" is the idle placeholder, so only a
        // real number counts as shown.
        if (label != "- kb/s" && label.size() > 5 && label.compare(label.size() - 5, 5, " kb/s") == 0)
            speed_shown = true;
    }
    EXPECT_TRUE(speed_shown);
    EXPECT_EQ(online::list_missing_files(world.catalog(), "tavro-mid", tasks), 0);
}

// The index and logging configuration are stored byte for byte as the
// mirror sends them (the game checks their SHA-1), only when right, and
// fetched again while missing or broken.
TEST(AssetIndex, StoredAsReceivedOnlyWhenRightAndFetchedAgain) {
    ASSERT_TRUE(mock::available());
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const std::string id = "tavro-tiny";
    testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json",
                        description_of(m, "official-meta", id));
    const std::string index_rest = "v1/packages/index/tavro-tiny-index.json";
    const std::string log_rest = "v1/packages/log/client-1.12.xml";
    const std::string index_file = program::game_folder + "\\assets\\indexes\\tavro-tiny-index.json";
    const std::string log_file = program::game_folder + "\\assets\\log_configs\\client-1.12.xml";
    std::vector<DownloadTask> tasks;

    // Both files fail together under each fault: no tasks come back and neither file is written.
    for (const char* kind : {"404", "empty", "short"}) {
        m.fault(index_rest, kind);
        m.fault(log_rest, kind);
        EXPECT_EQ(online::list_assets(world.catalog(), id, tasks), 0) << kind;
        EXPECT_TRUE(tasks.empty());
        EXPECT_FALSE(online::is_file_present(index_file, -1)) << kind;
        EXPECT_FALSE(online::is_file_present(log_file, -1)) << kind;
    }
    m.fault(index_rest, "none");
    m.fault(log_rest, "none");
    EXPECT_EQ(online::list_assets(world.catalog(), id, tasks), 1);
    // The same task vector is reused and the size stays 12 on the later calls, so the test expects
    // it refilled rather than appended to.
    EXPECT_EQ(tasks.size(), 12u);
    EXPECT_EQ(testenv::read_file(index_file), m.get(m.url("official-meta", index_rest)));
    EXPECT_EQ(testenv::read_file(log_file), m.get(m.url("official-meta", log_rest)));

    // Present and whole: not fetched again.
    const int before = m.stats().counts[index_rest];
    EXPECT_EQ(online::list_assets(world.catalog(), id, tasks), 1);
    // A present, whole index costs no request: the mirror's count for it is unchanged.
    EXPECT_EQ(m.stats().counts[index_rest], before);

    // Broken on disk: fetched again.
    testenv::write_file(index_file, "{\"objects\":{");
    // The cut text on disk does not read back as JSON, so the index is fetched once more and
    // rewritten with the mirror's bytes.
    EXPECT_EQ(online::list_assets(world.catalog(), id, tasks), 1);
    EXPECT_EQ(tasks.size(), 12u);
    EXPECT_EQ(m.stats().counts[index_rest], before + 1);
    EXPECT_EQ(testenv::read_file(index_file), m.get(m.url("official-meta", index_rest)));
}
