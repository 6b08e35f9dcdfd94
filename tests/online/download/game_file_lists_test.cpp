#include "online/download/game_file_lists.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/http_mock.h"
#include "common/peak_memory.h"
#include "common/test_env.h"
#include "core/util/text.h"
#include "online/download/detail/file_check.h"
#include "program/state.h"

using online::DownloadTask;

namespace {

// Hosts on a loopback port nobody serves: these tests never fetch, and if a
// fault made them try, nothing outside the machine would be asked.
program::DownloadHosts fixture_hosts() {
    program::DownloadHosts h;
    h.official_meta_host = "127.0.0.1:9/meta";
    h.official_launcher_host = "127.0.0.1:9/launcher";
    h.official_asset_host = "127.0.0.1:9/assets";
    h.official_library_host = "127.0.0.1:9/libs";
    h.forge_maven_address = "127.0.0.1:9/forge/maven";
    h.fabric_meta_host = "127.0.0.1:9/fabric-meta";
    h.fabric_maven_host = "127.0.0.1:9/fabric-maven";
    h.bmclapi_host = "127.0.0.1:9/bmclapi";
    h.mcbbs_mirror_host = "127.0.0.1:9/mcbbs";
    h.bmclapi_old_host = "127.0.0.1:9/bmclapi-old";
    return h;
}

const char* kH1 = "1111111111111111111111111111111111111111";
const char* kH2 = "2222222222222222222222222222222222222222";
const char* kH3 = "3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a3a";

// A version with a library present, a natives jar and the client jar
// missing, a library from the Forge maven, and coordinates that would leave
// the libraries folder.
const char* kDescription = R"({
  "id": "fx", "type": "release",
  "assetIndex": {"id": "fx-index", "url": "https://127.0.0.1:9/meta/idx/fx-index.json"},
  "logging": {"client": {"file": {"id": "log.xml", "url": "https://127.0.0.1:9/meta/log.xml"}}},
  "downloads": {"client": {"url": "https://127.0.0.1:9/launcher/v1/objects/cc/client.jar",
                           "sha1": "cccccccccccccccccccccccccccccccccccccccc", "size": 10}},
  "libraries": [
    {"name": "a.b:c:1.0", "downloads": {"artifact": {"path": "a/b/c/1.0/c-1.0.jar",
        "sha1": "a9993e364706816aba3e25717850c26c9cd0d89d", "size": 3}}},
    {"name": "n.n:nat:2.0", "natives": {"windows": "natives-windows"},
     "downloads": {"classifiers": {"natives-windows": {"path": "n/n/nat/2.0/nat-2.0-natives-windows.jar",
        "sha1": "dddddddddddddddddddddddddddddddddddddddd", "size": 4}}}},
    {"name": "f.g:h:1.0", "url": "https://127.0.0.1:9/forge/maven/"},
    {"name": "..:..:..", "url": "https://127.0.0.1:9/libs/"},
    {"name": "x.y:z:1.0:..\\..\\evil"}
  ]
})";

// Two names share kH1; one "hash" is a path; kH2 is an empty file; kH3 is
// written in capitals.
std::string index_text() {
    return std::string(R"({"objects":{"a/one":{"hash":")") + kH1 + R"(","size":3},"b/same":{"hash":")" + kH1 +
           R"(","size":3},"c/evil":{"hash":"..\\..\\..\\..\\evil","size":1},"d/empty":{"hash":")" + kH2 +
           R"(","size":0},"e/upper":{"hash":")" + util::to_upper_ascii(kH3) + R"(","size":5}}})";
}

class GameFileLists : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = program::download_hosts;
        program::download_hosts = fixture_hosts();
        program::init_game_folder(testenv::temp_folder("lists "));
        g = program::game_folder;
        testenv::write_file(g + "\\versions\\fx\\fx.json", kDescription);
        testenv::write_file(g + "\\assets\\indexes\\fx-index.json", index_text());
        testenv::write_file(g + "\\assets\\log_configs\\log.xml", "<x/>");
        testenv::write_file(g + "\\libraries\\a\\b\\c\\1.0\\c-1.0.jar", "abc");
        testenv::write_file(g + "\\assets\\objects\\22\\" + kH2, "");
        // Truncated: two of its three bytes.
        testenv::write_file(g + "\\assets\\objects\\11\\" + kH1, "ab");
        testenv::write_file(g + "\\assets\\objects\\3a\\" + std::string(kH3), "12345");
    }
    void TearDown() override { program::download_hosts = saved_; }

    std::vector<std::pair<std::string, std::string>> missing(int32_t source) {
        program::GameFileCatalog catalog(program::download_hosts);
        catalog.set_source(source);
        std::vector<DownloadTask> tasks;
        const int n = online::list_missing_files(catalog, "fx", tasks);
        EXPECT_EQ(n, static_cast<int>(tasks.size()));
        std::vector<std::pair<std::string, std::string>> out;
        for (const DownloadTask& t : tasks) out.emplace_back(t.path, t.url);
        return out;
    }

    std::string g;
    program::DownloadHosts saved_;
};

}  // namespace

// The whole missing list, in order, for each source: the natives jar once
// (not again among the libraries), the Forge library, the client jar, the
// truncated asset; nothing for the present library, the present assets,
// the repeated hash or the names that would leave their folders.
TEST_F(GameFileLists, MissingFilesForEachSource) {
    const std::string nat = g + "\\libraries\\n\\n\\nat\\2.0\\nat-2.0-natives-windows.jar";
    const std::string forge = g + "\\libraries\\f\\g\\h\\1.0\\h-1.0.jar";
    const std::string jar = g + "\\versions\\fx\\fx.jar";
    const std::string asset = g + "\\assets\\objects\\11\\" + kH1;
    using List = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(missing(program::SOURCE_OFFICIAL),
              (List{{nat, "https://127.0.0.1:9/libs/n/n/nat/2.0/nat-2.0-natives-windows.jar"},
                    {forge, "https://127.0.0.1:9/forge/maven/f/g/h/1.0/h-1.0.jar"},  // its own maven
                    {jar, "https://127.0.0.1:9/meta/v1/objects/cc/client.jar"},
                    {asset, std::string("http://127.0.0.1:9/assets/11/") + kH1}}));
    EXPECT_EQ(missing(program::SOURCE_BMCLAPI),
              (List{{nat, "https://127.0.0.1:9/bmclapi/maven/n/n/nat/2.0/nat-2.0-natives-windows.jar"},
                    {forge, "https://127.0.0.1:9/bmclapi/maven/f/g/h/1.0/h-1.0.jar"},
                    {jar, "https://127.0.0.1:9/bmclapi/v1/objects/cc/client.jar"},
                    {asset, std::string("https://127.0.0.1:9/bmclapi/assets/11/") + kH1}}));
    EXPECT_EQ(missing(program::SOURCE_MCBBS),
              (List{{nat, "https://127.0.0.1:9/mcbbs/maven/n/n/nat/2.0/nat-2.0-natives-windows.jar"},
                    {forge, "https://127.0.0.1:9/mcbbs/maven/f/g/h/1.0/h-1.0.jar"},
                    {jar, "https://127.0.0.1:9/mcbbs/v1/objects/cc/client.jar"},
                    {asset, std::string("https://127.0.0.1:9/mcbbs/assets/11/") + kH1}}));
}

// Each task carries what its file is checked against.
TEST_F(GameFileLists, TasksCarryTheDescriptionsSizeAndSha1) {
    program::GameFileCatalog catalog(program::download_hosts);
    std::vector<DownloadTask> libs;
    online::list_libraries(catalog, "fx", libs);
    ASSERT_EQ(libs.size(), 4u);  // natives jar, c, h, client jar
    EXPECT_EQ(libs[0].sha1, "dddddddddddddddddddddddddddddddddddddddd");
    EXPECT_EQ(libs[0].size, 4);
    EXPECT_EQ(libs[1].sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(libs[1].size, 3);
    EXPECT_EQ(libs[2].sha1, "");  // a maven library without downloads: nothing to check
    EXPECT_EQ(libs[2].size, -1);
    EXPECT_EQ(libs[3].sha1, "cccccccccccccccccccccccccccccccccccccccc");
    EXPECT_EQ(libs[3].size, 10);

    std::vector<DownloadTask> assets;
    ASSERT_EQ(online::list_assets(catalog, "fx", assets), 1);
    ASSERT_EQ(assets.size(), 3u);  // one task per hash; the path-like "hash" left out
    EXPECT_EQ(assets[0].name, kH1);
    EXPECT_EQ(assets[0].sha1, kH1);
    EXPECT_EQ(assets[0].size, 3);
    EXPECT_EQ(assets[2].path, g + "\\assets\\objects\\3a\\" + kH3);
}

// A library names what its file is checked against by a digest (a text of
// 40 hex digits) and a size (a whole number from 0 up), or leaves either
// out. One named by something else (a digest that is a number, an object,
// an array, a truth value or cut by an escaped NUL; a size written as text,
// below zero or as a fraction) is checked against what no file passes, so
// its download fails; read leniently, such a digest had become no digest
// and the file was taken unchecked. The client jar is held to the same.
TEST_F(GameFileLists, AFileNamedInAnotherShapeIsCheckedAgainstWhatNoFilePasses) {
    const std::string good = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const struct {
        const char* shape;
        std::string fields;  // the artifact's and the client jar's check fields
        bool refused;
        std::string sha1;
        int64_t size;
    } cases[] = {
        {"good", R"("sha1":")" + good + R"(","size":3)", false, good, 3},
        {"no sha1", R"("size":3)", false, "", 3},
        {"no size", R"("sha1":")" + good + R"(")", false, good, -1},
        {"sha1 null", R"("sha1":null,"size":3)", false, "", 3},
        {"sha1 number", R"("sha1":1234567890,"size":3)", true, "", -1},
        {"sha1 object", R"("sha1":{"x":")" + good + R"("},"size":3)", true, "", -1},
        {"sha1 array", R"("sha1":[")" + good + R"("],"size":3)", true, "", -1},
        {"sha1 true", R"("sha1":true,"size":3)", true, "", -1},
        {"sha1 escaped NUL", R"("sha1":"\u0000)" + good + R"(","size":3)", true, "", -1},
        {"size text", R"("sha1":")" + good + R"(","size":"3")", true, "", -1},
        {"size negative", R"("sha1":")" + good + R"(","size":-3)", true, "", -1},
        {"size fraction", R"("sha1":")" + good + R"(","size":3.5)", true, "", -1},
    };
    program::GameFileCatalog catalog(program::download_hosts);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        testenv::write_file(g + "\\versions\\shape\\shape.json",
                            R"({"id":"shape","downloads":{"client":{"url":"https://127.0.0.1:9/launcher/c.jar",)" +
                                c.fields +
                                R"(}},"libraries":[{"name":"s.t:u:1.0","downloads":{"artifact":{"path":"s/t/u/1.0/u-1.0.jar",)" +
                                c.fields + "}}}]}");
        std::vector<DownloadTask> libs;
        online::list_libraries(catalog, "shape", libs);
        ASSERT_EQ(libs.size(), 2u);  // the library, the client jar
        for (const DownloadTask& t : libs) {
            SCOPED_TRACE(t.path);
            if (c.refused) {
                // Something to check, and no file's SHA-1.
                EXPECT_FALSE(t.sha1.empty());
                EXPECT_FALSE(online::detail::is_sha1_text(t.sha1)) << t.sha1;
            } else {
                EXPECT_EQ(t.sha1, c.sha1);
                EXPECT_EQ(t.size, c.size);
            }
        }
    }
}


// A complete install lists nothing, an empty file of size 0 included.
TEST_F(GameFileLists, CompleteInstallListsNothing) {
    testenv::write_file(g + "\\assets\\objects\\11\\" + kH1, "abc");
    testenv::write_file(g + "\\libraries\\n\\n\\nat\\2.0\\nat-2.0-natives-windows.jar", "abcd");
    testenv::write_file(g + "\\libraries\\f\\g\\h\\1.0\\h-1.0.jar", "anything");
    testenv::write_file(g + "\\versions\\fx\\fx.jar", "0123456789");
    program::GameFileCatalog catalog(program::download_hosts);
    std::vector<DownloadTask> tasks;
    EXPECT_EQ(online::list_missing_files(catalog, "fx", tasks), 0);
    EXPECT_TRUE(tasks.empty());
}

// Where the index is found: a parent's, a merged description's, the one of
// the version named by "jar"; ids that would leave their folder are refused.
TEST_F(GameFileLists, IndexOfParentsMergedAndJarVersions) {
    testenv::write_file(g + "\\versions\\child\\child.json", R"({"id":"child","inheritsFrom":"fx"})");
    testenv::write_file(g + "\\versions\\merged\\merged.json",
                        R"({"id":"merged","root":true,"patches":[{"assetIndex":{"id":"fx-index"}}]})");
    testenv::write_file(g + "\\versions\\byjar\\byjar.json", R"({"id":"byjar","jar":"fx"})");
    testenv::write_file(g + "\\versions\\evil\\evil.json", R"({"id":"evil","assetIndex":{"id":"..\\..\\x"}})");
    testenv::write_file(g + "\\versions\\badjar\\badjar.json", R"({"id":"badjar","jar":"..\\fx"})");
    program::GameFileCatalog catalog(program::download_hosts);
    struct Case {
        const char* version;
        int result;
        size_t count;
    };
    for (const Case& c : {Case{"child", 1, 3}, Case{"merged", 1, 3}, Case{"byjar", 1, 3}, Case{"evil", 0, 0},
                          Case{"badjar", 0, 0}, Case{"absent", 0, 0}}) {
        std::vector<DownloadTask> tasks;
        EXPECT_EQ(online::list_assets(catalog, c.version, tasks), c.result) << c.version;
        EXPECT_EQ(tasks.size(), c.count) << c.version;
    }
}

// The asset index on disk is read only up to an index's cap: one past it
// (here a whole JSON object padded with a long string) counts as broken, so
// it is fetched again (the test's server is unreachable: nothing is
// listed), and no more of it is read (the peak working set rises by less
// than the cap plus 48 MB). It was read and parsed whole.
TEST_F(GameFileLists, AnIndexFilePastItsCapIsFetchedAgain) {
    program::GameFileCatalog catalog(program::download_hosts);
    const std::string path = g + "\\assets\\indexes\\fx-index.json";
    const std::string whole = index_text();
    for (const size_t size : {online::kMostAssetIndexBytes, online::kMostAssetIndexBytes + 1, size_t{64} << 20}) {
        SCOPED_TRACE(size);
        {
            std::string padded = whole.substr(0, whole.size() - 1) + ",\"pad\":\"";
            padded.append(size - padded.size() - 2, 'a').append("\"}");
            ASSERT_EQ(padded.size(), size);
            ASSERT_TRUE(testenv::write_file(path, padded));
        }
        std::vector<DownloadTask> assets;
        testenv::PeakRise rise;
        const int listed = online::list_assets(catalog, "fx", assets);
        const double megabytes = rise.megabytes();
        std::printf("asset index file of %zu bytes: peak +%.1f MB\n", size, megabytes);
        EXPECT_EQ(listed, size <= online::kMostAssetIndexBytes ? 1 : 0);
        EXPECT_LT(megabytes, static_cast<double>(online::kMostAssetIndexBytes) / (1 << 20) + 48);
    }
    DeleteFileA(path.c_str());
}

// Every asset address is what mapping it on its own gives, also where a host
// setting reaches into the "<two>/<hash>" part of asset addresses (a host
// whose rows come before the asset host's then takes those addresses).
TEST_F(GameFileLists, AssetAddressesAreMappedLikeEachAlone) {
    struct Case {
        const char* what;
        void (*set)(program::DownloadHosts&);
    };
    const Case cases[] = {
        {"plain hosts", [](program::DownloadHosts&) {}},
        {"a host on two digits", [](program::DownloadHosts& h) { h.official_launcher_host = "127.0.0.1:9/assets/11"; }},
        {"a host into a hash", [](program::DownloadHosts& h) { h.official_meta_host = "127.0.0.1:9/assets/3a/3a3a"; }},
        {"a host on one digit", [](program::DownloadHosts& h) { h.official_launcher_host = "127.0.0.1:9/assets/2"; }},
    };
    for (const Case& c : cases) {
        program::DownloadHosts hosts = fixture_hosts();
        c.set(hosts);
        for (int32_t source : {program::SOURCE_OFFICIAL, program::SOURCE_BMCLAPI, program::SOURCE_MCBBS}) {
            program::GameFileCatalog catalog(hosts);
            catalog.set_source(source);
            std::vector<DownloadTask> assets;
            ASSERT_EQ(online::list_assets(catalog, "fx", assets), 1) << c.what;
            ASSERT_EQ(assets.size(), 3u) << c.what;
            for (const DownloadTask& t : assets) {
                EXPECT_EQ(t.url, catalog.map_url("http://" + hosts.official_asset_host + "/" + t.sha1.substr(0, 2) +
                                                 "/" + t.sha1))
                    << c.what << ", source " << source;
            }
            if (source == program::SOURCE_OFFICIAL && std::string(c.what) == "a host on two digits") {
                EXPECT_EQ(assets[0].url, std::string("https://127.0.0.1:9/meta/") + kH1);
            }
        }
    }
}

// An index holding names outside ASCII (UTF-8, as the servers send them)
// still lists its objects.
TEST_F(GameFileLists, IndexWithNamesOutsideAscii) {
    testenv::write_file(g + "\\assets\\indexes\\fx-index.json",
                        std::string("\xEF\xBB\xBF{\"objects\":{\"minecraft/lang/\xE4\xB8\xAD\xE6\x96\x87.json\":{\"hash\":\"") +
                            kH1 + "\",\"size\":3}}}");
    program::GameFileCatalog catalog(program::download_hosts);
    std::vector<DownloadTask> assets;
    ASSERT_EQ(online::list_assets(catalog, "fx", assets), 1);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].name, kH1);
}

TEST_F(GameFileLists, SmallLookups) {
    program::GameFileCatalog catalog(program::download_hosts);
    catalog.set_source(program::SOURCE_BMCLAPI);
    EXPECT_EQ(online::client_jar_url(catalog, "fx"), "https://127.0.0.1:9/bmclapi/v1/objects/cc/client.jar");
    EXPECT_EQ(online::client_jar_url(catalog, "absent"), "");
    EXPECT_EQ(online::java_installer_url(catalog, 1), "https://127.0.0.1:9/bmclapi-old/java/jre_x64.exe");
    EXPECT_EQ(online::java_installer_url(catalog, 0), "https://127.0.0.1:9/bmclapi-old/java/jre_x86.exe");
    EXPECT_EQ(online::java_installer_url(catalog, 2), "");
    const std::string manifest =
        R"({"versions":[{"id":"a","url":"https://127.0.0.1:9/meta/a.json"},{"id":"b","url":"https://127.0.0.1:9/meta/b1.json"},{"id":"b","url":"https://127.0.0.1:9/meta/b2.json"}]})";
    EXPECT_EQ(online::version_json_url(catalog, manifest, "b"), "https://127.0.0.1:9/bmclapi/b1.json");
    EXPECT_EQ(online::version_json_url(catalog, manifest, "c"), "");
    EXPECT_EQ(online::version_json_url(catalog, "{not json", "a"), "");
}

// Present means right: size where the description gives one.
TEST(GameFilePresence, ExistsAndHasTheGivenSize) {
    const std::string dir = testenv::temp_folder("presence");
    testenv::write_file(dir + "\\f", "1234");
    EXPECT_TRUE(online::is_file_present(dir + "\\f", 4));
    EXPECT_TRUE(online::is_file_present(dir + "\\f", -1));
    EXPECT_FALSE(online::is_file_present(dir + "\\f", 5));
    EXPECT_FALSE(online::is_file_present(dir + "\\g", -1));
    EXPECT_FALSE(online::is_file_present(dir, -1));  // a folder is no file
}

// The mirror's Java list is read only up to its cap: a reply past it, in
// any form, is none, and no more of it is read (the peak working set rises
// by less than the cap plus 48 MB).
TEST(JavaList, IsReadOnlyUpToItsCap) {
    ASSERT_TRUE(mock::available());
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    const size_t cap = online::kMostJavaListBytes;
    const std::string tok = mock::token();
    const struct {
        const char* shape;
        size_t bytes;
        bool listed;
    } cases[] = {
        {"length", cap, true},      {"chunked", cap, true},
        {"length", cap + 1, false}, {"chunked", cap + 1, false},
        {"chunked", size_t{100} << 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.bytes));
        program::DownloadHosts hosts = program::download_hosts;
        hosts.bmclapi_host =
            mock::https_url("/capped/" + tok + "/list/" + c.shape + "/" + std::to_string(c.bytes)).substr(8);
        program::GameFileCatalog catalog(hosts);
        testenv::PeakRise rise;
        const std::string list = online::fetch_java_list(catalog);
        const double megabytes = rise.megabytes();
        std::printf("java list %s %zu: peak +%.1f MB\n", c.shape, c.bytes, megabytes);
        EXPECT_EQ(list.size(), c.listed ? c.bytes : 0u);
        EXPECT_LT(megabytes, static_cast<double>(cap) / (1 << 20) + 48);
    }
}
