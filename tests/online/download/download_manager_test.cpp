#include "online/download/download_manager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "common/http_mock.h"
#include "common/test_env.h"
#include "online/detail/hash.h"
#include "online/support/mirror_client.h"
#include "online/download/game_file_lists.h"
#include "platform/text.h"
#include "program/state.h"

using online::DownloadTask;

namespace {

// Every file name in a folder tree (relative, backslashes).
void list_tree(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(platform::to_wide(root + "\\" + rel + (rel.empty() ? "*" : "\\*")).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = platform::from_wide(fd.cFileName);
        if (name == "." || name == "..") continue;
        const std::string sub = rel.empty() ? name : rel + "\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            list_tree(root, sub, out);
        else
            out.push_back(sub);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::vector<std::string> files_under(const std::string& root) {
    std::vector<std::string> out;
    list_tree(root, "", out);
    return out;
}

bool any_part_file(const std::string& root) {
    for (const std::string& f : files_under(root)) {
        if (f.size() > 5 && f.compare(f.size() - 5, 5, ".part") == 0) return true;
    }
    return false;
}

// One asset of the small version, by size, with its rest path.
std::pair<std::string, mirror::FileInfo> asset_of(const mirror::Mirror& m, int64_t min_size) {
    for (const auto& [rest, info] : m.files("tavro-tiny")) {
        if (rest.rfind("assets/", 0) == 0 && info.size >= min_size) return {rest, info};
    }
    ADD_FAILURE() << "no asset of " << min_size << " bytes";
    return {};
}

// The mirror serves the natives of both architectures; a 64-bit system asks
// for the 64-bit ones only.
bool wanted(const std::string& rest) { return rest.find("natives-windows-32") == std::string::npos; }

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mock::available());
        ASSERT_TRUE(mock::trusted()) << "the test authority is not trusted: mock-run needs root";
        // Far below the mirror's 30 s stalls, which must fail, and ample for
        // a good reply on a busy machine, which must not.
        online::download_timeout_ms = 10000;
        online::set_download_display_hooks({});
    }
    void TearDown() override {
        online::download_timeout_ms = 30000;
        online::set_download_display_hooks({});
    }
};

struct FaultCase {
    const char* kind;
    bool arrives;  // the file comes whole (the reply is right, only its form differs)
};

}  // namespace

// Every fault: the file is not counted, the previous file stays as it was and
// nothing else is left behind; once the fault is off the same call fetches it.
// gzip and chunked replies are right, only framed differently: they arrive.
TEST_F(DownloadTest, FaultsLeaveNothingAndTheNextTryFetches) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const auto [rest, info] = asset_of(m, 20000);
    const std::string url = m.url("official-meta", rest);
    const FaultCase cases[] = {{"404", false},   {"500", false},  {"short", false}, {"empty", false},
                               {"stall", false}, {"gzip", true},  {"chunked", true}};
    for (const FaultCase& c : cases) {
        const std::string dir = testenv::temp_folder(std::string("fault-") + c.kind);
        const std::string path = dir + "\\file.bin";
        testenv::write_file(path, "previous good file");
        m.fault(rest, c.kind, 30);
        online::DownloadCheck check{info.size, info.sha1};
        const int result = online::download_file(url, path, nullptr, 1, 0, 0, &check);
        if (c.arrives) {
            EXPECT_EQ(result, 0) << c.kind;
            EXPECT_EQ(mock::sha1_hex(testenv::read_file(path)), info.sha1) << c.kind;
        } else {
            EXPECT_EQ(result, -1) << c.kind;
            EXPECT_TRUE(testenv::read_file(path) == "previous good file") << c.kind;
        }
        EXPECT_EQ(files_under(dir), std::vector<std::string>{"file.bin"}) << c.kind;
        m.fault(rest, "none");
        EXPECT_EQ(online::download_file(url, path, nullptr, 1, 0, 0, &check), 0) << c.kind;
        EXPECT_EQ(mock::sha1_hex(testenv::read_file(path)), info.sha1) << c.kind;
    }
}

// Without a size or SHA-1 to check against, an error status and a body
// shorter than its length still fail; a new file is then not made at all.
TEST_F(DownloadTest, ErrorsAndShortBodiesFailWithoutChecks) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const auto [rest, info] = asset_of(m, 20000);
    const std::string dir = testenv::temp_folder("nocheck");
    for (const char* kind : {"404", "500", "short"}) {
        m.fault(rest, kind);
        EXPECT_EQ(online::download_file(m.url("bmclapi", rest), dir + "\\x.jar", nullptr, 1, 0, 0), -1) << kind;
        EXPECT_TRUE(files_under(dir).empty()) << kind;
    }
}

// A file that arrives whole but is not the one the description names.
TEST_F(DownloadTest, WrongSha1OrSizeIsNotKept) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const auto [rest, info] = asset_of(m, 100);
    const std::string dir = testenv::temp_folder("wrong");
    online::DownloadCheck bad_sha{info.size, std::string(40, '0')};
    online::DownloadCheck bad_size{info.size + 1, ""};
    EXPECT_EQ(online::download_file(m.url("mcbbs", rest), dir + "\\a", nullptr, 1, 0, 0, &bad_sha), -1);
    EXPECT_EQ(online::download_file(m.url("mcbbs", rest), dir + "\\a", nullptr, 1, 0, 0, &bad_size), -1);
    EXPECT_TRUE(files_under(dir).empty());
}

// A hash is started only for a file that has a SHA-1 to check: under Wine
// each one cost as much as a small file's whole download.
TEST_F(DownloadTest, OnlyAFileWithADigestIsHashed) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const auto [rest, info] = asset_of(m, 100);
    const std::string dir = testenv::temp_folder("hashed");
    const online::DownloadCheck sized{info.size, ""}, digested{info.size, info.sha1};
    struct Case {
        const char* what;
        const online::DownloadCheck* check;
        size_t hashes;
    } cases[] = {{"no check", nullptr, 0}, {"a size alone", &sized, 0}, {"a size and a SHA-1", &digested, 1}};
    for (const Case& c : cases) {
        const size_t before = online::detail::hashes_started();
        EXPECT_EQ(online::download_file(m.url("mcbbs", rest), dir + "\\a", nullptr, 1, 0, 0, c.check), 0) << c.what;
        EXPECT_EQ(online::detail::hashes_started() - before, c.hashes) << c.what;
        EXPECT_EQ(mock::sha1_hex(testenv::read_file(dir + "\\a")), info.sha1) << c.what;
    }
}

TEST_F(DownloadTest, SendsTheDownloadHeaders) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const std::string own_version = program::version_text;
    program::version_text = "2.0.1";
    const auto [rest, info] = asset_of(m, 100);
    const std::string dir = testenv::temp_folder("headers");
    ASSERT_EQ(online::download_file(m.url("bmclapi", rest), dir + "\\a", nullptr, 1, 0, 0), 0);
    const std::vector<mock::RecordedRequest> reqs = mock::record(m.token() + "/bmclapi/");
    ASSERT_EQ(reqs.size(), 1u);
    const mock::RecordedRequest& r = reqs[0];
    EXPECT_EQ(r.method(), "GET");
    EXPECT_EQ(r.values("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(r.values("Accept-Language"), std::vector<std::string>{"zh-cn"});
    EXPECT_EQ(r.values("Accept-Encoding"), std::vector<std::string>{"gzip, deflate"});
    EXPECT_EQ(r.values("User-Agent"),
              std::vector<std::string>{"TavroLauncher/1.0(compatible;TavroLauncher 2.0.1)"});
    EXPECT_TRUE(r.values("Range").empty());
    program::version_text = own_version;
}

// Progress comes from bytes: a file of a few bytes gives a whole fraction
// (rounded KiB would divide by zero), an unknown length gives 0, and a
// decoded body longer than its compressed length stays at 1.
TEST(DownloadProgress, FractionFromBytesIsGuarded) {
    // Three records, from a batch whose files all fail at once.
    const std::string dead = "http://127.0.0.1:" + std::to_string(mock::dead_port()) + "/f";
    const std::string dir = testenv::temp_folder("fraction");
    std::vector<DownloadTask> tasks;
    for (int i = 0; i < 3; ++i) tasks.push_back({dir + "\\" + std::to_string(i), dead, "f", -1, ""});
    ASSERT_EQ(online::run_download_batch(tasks, "fraction", 1), 0);
    ASSERT_EQ(online::download_progress_records().size(), 3u);

    online::record_download_progress(5, 5, 1, 5);
    online::record_download_progress(0, 4000, 2, 4000);
    online::record_download_progress(100, 250, 3, 250);
    online::record_download_progress(100, 50, 9, 50);  // no such record: ignored
    const std::vector<online::DownloadProgress> records = online::download_progress_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_DOUBLE_EQ(records[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(records[1].fraction, 0.0);
    EXPECT_DOUBLE_EQ(records[1].bytes, 4000.0);
    EXPECT_DOUBLE_EQ(records[2].fraction, 1.0);
}

// The percent text holds its highest value while the bar follows both ways.
TEST(DownloadMonitor, PercentNeverFallsAndSpeedIsOneDecimal) {
    // A batch starts the display afresh: percent "-", its tag "0".
    online::set_download_display_hooks({});
    ASSERT_EQ(online::run_download_batch({}, "monitor", 1), 0);
    struct Step {
        double value;
        int bar;
        const char* label;
    };
    for (const Step& s : {Step{0, 0, "-"}, Step{123, 123, "12.3%"}, Step{500.4, 500, "50%"}, Step{300, 300, "50%"},
                          Step{1000, 1000, "100%"}}) {
        online::show_download_percent(s.value);
        EXPECT_EQ(online::download_display().progress_value, s.bar) << s.value;
        EXPECT_EQ(online::download_display().percent_label, s.label) << s.value;
    }
    online::show_download_speed(1536.26);
    EXPECT_EQ(online::download_display().speed_label, "1536.3 kb/s");
    online::show_download_speed(12);
    EXPECT_EQ(online::download_display().speed_label, "12 kb/s");
}

TEST_F(DownloadTest, EmptyBatchAndThreadCountZero) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    EXPECT_EQ(online::run_download_batch({}, "empty", 4), 0);
    EXPECT_EQ(online::download_batch_active(), 0);
    std::vector<DownloadTask> tasks;
    int i = 0;
    for (const auto& [rest, info] : m.files("tavro-tiny")) {
        if (rest.rfind("assets/", 0) != 0 || ++i > 3) continue;
        tasks.push_back({testenv::temp_folder("zero") + "\\f", m.url("bmclapi", rest), rest, info.size, info.sha1});
    }
    // Thread count 0 counts as 1: the batch ends with every file.
    EXPECT_EQ(online::run_download_batch(tasks, "zero", 0), 3);
    EXPECT_EQ(m.stats().high_water, 1);
}

// Two tasks for one path: one request, one writer, both counted.
TEST_F(DownloadTest, OnePathTwiceIsFetchedOnce) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    const auto [rest, info] = asset_of(m, 50000);
    const std::string path = testenv::temp_folder("twice") + "\\Same.bin";
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::vector<DownloadTask> tasks = {{path, m.url("bmclapi", rest), "a", info.size, info.sha1},
                                       {upper, m.url("bmclapi", rest), "b", info.size, info.sha1}};
    EXPECT_EQ(online::run_download_batch(tasks, "twice", 4), 2);
    EXPECT_EQ(m.stats().counts[rest], 1);
    EXPECT_EQ(mock::sha1_hex(testenv::read_file(path)), info.sha1);
}

// The small version with a fault on six of its files: those are not
// counted and leave nothing; the next scan lists exactly them and a second
// batch fetches them once the faults are off.
TEST_F(DownloadTest, FaultedFilesFailAndASecondBatchFetchesThem) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m, program::SOURCE_BMCLAPI);
    std::vector<DownloadTask> tasks;
    // The description first, as the version download would leave it.
    const std::string json = m.get(m.url("bmclapi", "v1/packages/tavro-tiny/tavro-tiny.json"));
    testenv::write_file(program::game_folder + "\\versions\\tavro-tiny\\tavro-tiny.json", json);
    ASSERT_GT(online::list_missing_files(world.catalog(), "tavro-tiny", tasks), 10);

    std::vector<std::string> faulted;
    const char* kinds[] = {"404", "500", "short", "empty", "stall", "404"};
    size_t k = 0;
    for (const auto& [rest, info] : m.files("tavro-tiny")) {
        if (k < 6 && wanted(rest) && info.size > 1000 && (k < 3 ? rest.rfind("assets/", 0) == 0 : rest.rfind("assets/", 0) != 0)) {
            m.fault(rest, kinds[k++], 30);
            faulted.push_back(mirror::local_path_of(rest, "tavro-tiny"));
        }
    }
    ASSERT_EQ(faulted.size(), 6u);
    const int n = static_cast<int>(tasks.size());
    EXPECT_EQ(online::run_download_batch(tasks, "first", 4), n - 6);
    for (const std::string& p : faulted) EXPECT_FALSE(online::is_file_present(p, -1)) << p;
    EXPECT_FALSE(any_part_file(program::game_folder));

    std::vector<DownloadTask> again;
    ASSERT_EQ(online::list_missing_files(world.catalog(), "tavro-tiny", again), 6);
    for (const DownloadTask& t : again) {
        EXPECT_NE(std::find(faulted.begin(), faulted.end(), t.path), faulted.end()) << t.path;
    }
    for (const auto& [rest, info] : m.files("tavro-tiny")) m.fault(rest, "none");
    EXPECT_EQ(online::run_download_batch(again, "second", 4), 6);
    EXPECT_EQ(online::list_missing_files(world.catalog(), "tavro-tiny", again), 0);
    for (const auto& [rest, info] : m.files("tavro-tiny")) {
        if (!wanted(rest)) continue;
        const std::string p = mirror::local_path_of(rest, "tavro-tiny");
        EXPECT_EQ(mock::sha1_hex(testenv::read_file(p)), info.sha1) << p;
    }
}

// The first batch fixes the pool's size: a later one asking for 16 still
// runs at most 2 downloads at once.
TEST_F(DownloadTest, FirstBatchFixesThePoolSize) {
    mirror::Mirror m;
    mirror::MirrorWorld world(m);
    std::vector<DownloadTask> first, second;
    const std::string dir = testenv::temp_folder("pool");
    int i = 0;
    for (const auto& [rest, info] : m.files("tavro-full")) {
        if (rest.rfind("assets/", 0) != 0 || info.size < 30000 || info.size > 5000000) continue;
        DownloadTask t{dir + "\\" + std::to_string(i), m.url("bmclapi", rest), rest, info.size, info.sha1};
        (i++ < 2 ? first : second).push_back(t);
        if (i >= 40) break;
    }
    EXPECT_EQ(online::run_download_batch(first, "first", 2), 2);
    EXPECT_EQ(online::run_download_batch(second, "second", 16), 38);
    EXPECT_LE(m.stats().high_water, 2);
}
