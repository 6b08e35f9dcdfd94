/*
 * Tests GameFileCatalog, which rewrites download addresses from the game's, Forge's and Fabric's
 * official hosts to the source picked by a number: 0 official, 1 bmclapi, 2 mcbbs, as chosen in
 * the mapping test. map_url is checked against a table of addresses in which scheme and host match
 * without regard to case while the path keeps its own. Further tests cover an unknown source
 * number, the stored mapping text for each source, hosts taken from a DownloadHosts value or from
 * the global program::download_hosts, mapping while another thread switches sources, and
 * split_text_nonempty.
 */
#include "program/game_file_catalog.h"

#include <gtest/gtest.h>

#include <thread>

using program::DownloadHosts;
using program::GameFileCatalog;

namespace {

// One input address and the address map_url must give under each source; official, bmclapi and
// mcbbs go with sources 0, 1 and 2, as the pick inside the loop shows.
struct MapCase {
    const char* url;
    const char* official;
    const char* bmclapi;
    const char* mcbbs;
};

// Every official prefix, in both schemes and odd letter case, with the
// address each source turns it into. The path keeps its own case.
const MapCase kCases[] = {
    {"https://launchermeta.mojang.com/v1/packages/ab/1.20.1.json",
     "https://launchermeta.mojang.com/v1/packages/ab/1.20.1.json",
     "https://bmclapi2.bangbang93.com/v1/packages/ab/1.20.1.json",
     "https://download.mcbbs.net/v1/packages/ab/1.20.1.json"},
    {"HTTP://LauncherMeta.Mojang.COM/v1/X", "https://launchermeta.mojang.com/v1/X",
     "https://bmclapi2.bangbang93.com/v1/X", "https://download.mcbbs.net/v1/X"},
    // The launcher host comes out on the metadata host, not on itself.
    {"https://launcher.mojang.com/v1/objects/aa/client.jar", "https://launchermeta.mojang.com/v1/objects/aa/client.jar",
     "https://bmclapi2.bangbang93.com/v1/objects/aa/client.jar", "https://download.mcbbs.net/v1/objects/aa/client.jar"},
    {"http://LAUNCHER.mojang.com/v1/objects/aa/client.jar", "https://launchermeta.mojang.com/v1/objects/aa/client.jar",
     "https://bmclapi2.bangbang93.com/v1/objects/aa/client.jar", "https://download.mcbbs.net/v1/objects/aa/client.jar"},
    // Assets stay on plain http with the official source.
    {"https://resources.download.minecraft.net/ab/abcdef", "http://resources.download.minecraft.net/ab/abcdef",
     "https://bmclapi2.bangbang93.com/assets/ab/abcdef", "https://download.mcbbs.net/assets/ab/abcdef"},
    {"HTTP://Resources.Download.Minecraft.Net/AB/ABCDEF", "http://resources.download.minecraft.net/AB/ABCDEF",
     "https://bmclapi2.bangbang93.com/assets/AB/ABCDEF", "https://download.mcbbs.net/assets/AB/ABCDEF"},
    {"https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
     "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
     "https://bmclapi2.bangbang93.com/maven/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
     "https://download.mcbbs.net/maven/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"},
    {"http://LIBRARIES.minecraft.NET/a/b.jar", "https://libraries.minecraft.net/a/b.jar",
     "https://bmclapi2.bangbang93.com/maven/a/b.jar", "https://download.mcbbs.net/maven/a/b.jar"},
    // The Forge maven stays on itself with the official source (the game's
    // library host has none of its files) and is a mirror's maven.
    {"https://files.minecraftforge.net/maven/net/minecraftforge/forge/1.12.2/forge.jar",
     "https://files.minecraftforge.net/maven/net/minecraftforge/forge/1.12.2/forge.jar",
     "https://bmclapi2.bangbang93.com/maven/net/minecraftforge/forge/1.12.2/forge.jar",
     "https://download.mcbbs.net/maven/net/minecraftforge/forge/1.12.2/forge.jar"},
    {"http://Files.MinecraftForge.net/Maven/x.jar", "https://files.minecraftforge.net/maven/x.jar",
     "https://bmclapi2.bangbang93.com/maven/x.jar", "https://download.mcbbs.net/maven/x.jar"},
    {"https://meta.fabricmc.net/v2/versions/loader", "https://meta.fabricmc.net/v2/versions/loader",
     "https://bmclapi2.bangbang93.com/fabric-meta/v2/versions/loader",
     "https://download.mcbbs.net/fabric-meta/v2/versions/loader"},
    {"HTTP://META.FABRICMC.NET/v2", "https://meta.fabricmc.net/v2", "https://bmclapi2.bangbang93.com/fabric-meta/v2",
     "https://download.mcbbs.net/fabric-meta/v2"},
    // The Fabric maven is not its metadata service: it stays on itself with
    // the official source and is a mirror's maven, not its "/fabric-meta".
    {"https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar",
     "https://maven.fabricmc.net/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar",
     "https://bmclapi2.bangbang93.com/maven/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar",
     "https://download.mcbbs.net/maven/net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"},
    {"http://Maven.FabricMC.net/x", "https://maven.fabricmc.net/x", "https://bmclapi2.bangbang93.com/maven/x",
     "https://download.mcbbs.net/maven/x"},
    // The manifest keeps its path behind the metadata host.
    {"http://launchermeta.mojang.com/mc/game/version_manifest.json",
     "https://launchermeta.mojang.com/mc/game/version_manifest.json",
     "https://bmclapi2.bangbang93.com/mc/game/version_manifest.json",
     "https://download.mcbbs.net/mc/game/version_manifest.json"},
    // Other hosts, and nothing at all, pass through.
    {"https://sessionserver.mojang.com/session/minecraft/profile/x",
     "https://sessionserver.mojang.com/session/minecraft/profile/x",
     "https://sessionserver.mojang.com/session/minecraft/profile/x",
     "https://sessionserver.mojang.com/session/minecraft/profile/x"},
    {"", "", "", ""},
};

}  // namespace

// Default DownloadHosts holds the real hosts the cases name, and a new catalog starts on the
// official source.
TEST(GameFileCatalog, MapsEveryOfficialHostForEachSource) {
    GameFileCatalog catalog{DownloadHosts{}};
    EXPECT_EQ(catalog.source(), program::SOURCE_OFFICIAL);
    // One catalog goes through every source in turn, so a table left over from the previous source
    // would show as a mismatch.
    for (int source : {0, 1, 2}) {
        catalog.set_source(source);
        EXPECT_EQ(catalog.source(), source);
        for (const MapCase& c : kCases) {
            const char* want = source == 0 ? c.official : source == 1 ? c.bmclapi : c.mcbbs;
            EXPECT_EQ(catalog.map_url(c.url), want) << "source " << source << ": " << c.url;
        }
    }
}

// Sources 3 and -1 are stored as given, since source() reports 3, but the table and the mapping
// stay those of the last known source: after bmclapi, a library jar still goes to the bmclapi
// /maven under both numbers. Setting 0 afterwards switches back as usual.
TEST(GameFileCatalog, UnknownSourceKeepsTheTableInUse) {
    GameFileCatalog catalog{DownloadHosts{}};
    catalog.set_source(program::SOURCE_BMCLAPI);
    const std::string table = catalog.mapping_table();
    catalog.set_source(3);
    EXPECT_EQ(catalog.source(), 3);
    EXPECT_EQ(catalog.mapping_table(), table);
    EXPECT_EQ(catalog.map_url("https://libraries.minecraft.net/a.jar"), "https://bmclapi2.bangbang93.com/maven/a.jar");
    catalog.set_source(-1);
    EXPECT_EQ(catalog.map_url("https://libraries.minecraft.net/a.jar"), "https://bmclapi2.bangbang93.com/maven/a.jar");
    catalog.set_source(0);
    EXPECT_EQ(catalog.map_url("https://libraries.minecraft.net/a.jar"), "https://libraries.minecraft.net/a.jar");
}

// The stored tables: the launcher host's row stays a second row that never
// applies; the two mavens have rows of their own.
TEST(GameFileCatalog, StoredTablesGiveEachMavenItsOwnRow) {
    // table_for builds a source's stored text without a catalog, one row of a token and a base per
    // CRLF line. The official text ends with an empty line and repeats the first row's token for
    // the launcher host, a row the cases show never applies, since launcher addresses come out on
    // the metadata host. The mcbbs text has no launcher row and no closing empty line.
    const std::string table = GameFileCatalog::table_for(program::SOURCE_OFFICIAL, DownloadHosts{});
    EXPECT_EQ(table,
              "%%AB%%->https://launchermeta.mojang.com\r\n"
              "%%AB%%->https://launcher.mojang.com\r\n"
              "%%AAB%%->http://resources.download.minecraft.net\r\n"
              "%%AABB%%->https://libraries.minecraft.net\r\n"
              "%%ABB%%->https://files.minecraftforge.net/maven\r\n"
              "%%AAABB%%->https://meta.fabricmc.net\r\n"
              "%%ABBB%%->https://maven.fabricmc.net\r\n"
              "%%AAABBB%%->http://launchermeta.mojang.com/mc/game/version_manifest.json\r\n"
              "\r\n");
    // A default catalog starts with exactly the official stored text.
    EXPECT_EQ(GameFileCatalog{DownloadHosts{}}.mapping_table(), table);
    EXPECT_EQ(GameFileCatalog::table_for(program::SOURCE_MCBBS, DownloadHosts{}),
              "%%AB%%->https://download.mcbbs.net\r\n"
              "%%AAB%%->https://download.mcbbs.net/assets\r\n"
              "%%AABB%%->https://download.mcbbs.net/maven\r\n"
              "%%ABB%%->https://download.mcbbs.net/maven\r\n"
              "%%AAABB%%->https://download.mcbbs.net/fabric-meta\r\n"
              "%%ABBB%%->https://download.mcbbs.net/maven\r\n"
              "%%AAABBB%%->https://download.mcbbs.net/mc/game/version_manifest.json\r\n");
    // rfind with a start of 0 only matches at position 0, so this checks that the header begins
    // with the User-Agent line.
    EXPECT_EQ(GameFileCatalog{DownloadHosts{}}.request_header().rfind("User-Agent: VX/2.6.212 ", 0), 0u);
}

// With every host moved to a loopback port, mapping follows the given DownloadHosts, not the
// built-in names.
TEST(GameFileCatalog, AddressesAreSettings) {
    DownloadHosts loop;
    loop.official_meta_host = "127.0.0.1:8001";
    loop.official_launcher_host = "127.0.0.1:8002";
    loop.official_asset_host = "127.0.0.1:8003";
    loop.official_library_host = "127.0.0.1:8004";
    loop.forge_maven_address = "127.0.0.1:8005/maven";
    loop.fabric_meta_host = "127.0.0.1:8006";
    loop.fabric_maven_host = "127.0.0.1:8007";
    loop.bmclapi_host = "localhost:9001";
    loop.mcbbs_mirror_host = "localhost:9002";
    GameFileCatalog catalog{loop};
    // Under the official source the launcher host (8002) is sent to the metadata host (8001) and
    // made https, as with the real hosts.
    EXPECT_EQ(catalog.map_url("http://127.0.0.1:8002/v1/c.jar"), "https://127.0.0.1:8001/v1/c.jar");
    // The Forge maven keeps its /maven path, and both Fabric hosts stay on themselves, only moved
    // to https.
    EXPECT_EQ(catalog.map_url("http://127.0.0.1:8005/maven/f.jar"), "https://127.0.0.1:8005/maven/f.jar");
    EXPECT_EQ(catalog.map_url("http://127.0.0.1:8007/n/l.jar"), "https://127.0.0.1:8007/n/l.jar");
    EXPECT_EQ(catalog.map_url("http://127.0.0.1:8006/v2/x"), "https://127.0.0.1:8006/v2/x");
    catalog.set_source(program::SOURCE_MCBBS);
    // Under mcbbs the asset host gains /assets, both mavens land on /maven and Fabric's metadata
    // host on /fabric-meta; Forge's own /maven prefix is replaced, not doubled, so f.jar ends at
    // /maven/f.jar.
    EXPECT_EQ(catalog.map_url("https://127.0.0.1:8003/ab/cd"), "https://localhost:9002/assets/ab/cd");
    EXPECT_EQ(catalog.map_url("https://127.0.0.1:8005/maven/f.jar"), "https://localhost:9002/maven/f.jar");
    EXPECT_EQ(catalog.map_url("https://127.0.0.1:8007/n/l.jar"), "https://localhost:9002/maven/n/l.jar");
    EXPECT_EQ(catalog.map_url("https://127.0.0.1:8006/v2/x"), "https://localhost:9002/fabric-meta/v2/x");
    // The real hosts mean nothing to a catalogue pointed elsewhere.
    EXPECT_EQ(catalog.map_url("https://libraries.minecraft.net/a.jar"), "https://libraries.minecraft.net/a.jar");

    // The library base the launch code builds addresses on is recognised.
    const DownloadHosts saved = program::download_hosts;
    // program::download_hosts is a global read by a default-built catalog and by
    // official_library_base; it is saved first and put back at the end so later tests see the real
    // hosts.
    program::download_hosts = loop;
    GameFileCatalog from_settings;
    // The library base is the library host made https with a trailing slash, and the catalog built
    // from settings maps an address on it to itself under the official source.
    EXPECT_EQ(program::official_library_base(), "https://127.0.0.1:8004/");
    EXPECT_EQ(from_settings.map_url(program::official_library_base() + "a/b.jar"), "https://127.0.0.1:8004/a/b.jar");
    program::download_hosts = saved;
}

// One thread switches the source 2000 times while this one maps; every result must be one source's
// whole answer, never a mix of two tables.
TEST(GameFileCatalog, MapsWhileTheSourceChangesOnAnotherThread) {
    GameFileCatalog catalog{DownloadHosts{}};
    std::thread switcher([&] {
        for (int i = 0; i < 2000; ++i) catalog.set_source(i % 3);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string got = catalog.map_url("https://libraries.minecraft.net/a.jar");
        ASSERT_TRUE(got == "https://libraries.minecraft.net/a.jar" ||
                    got == "https://bmclapi2.bangbang93.com/maven/a.jar" ||
                    got == "https://download.mcbbs.net/maven/a.jar")
            << got;
    }
    switcher.join();
}

// split_text_nonempty splits text at sep, drops empty pieces, puts the rest in out and returns how
// many there are.
TEST(SplitTextNonempty, KeepsNonEmptyPiecesUpToTheLimit) {
    struct Case {
        const char* text;
        const char* sep;
        int limit;
        std::vector<std::string> want;
    };
    // A limit of 0 splits fully. With limit 2, "a,b,c,d" gives "a" and the rest, separators kept.
    // ",a,b" gives only "a,b", so the limit counts the empty first piece before it is dropped. An
    // empty sep still splits "a,,b,c" at its commas, and empty text or text of nothing but
    // separators gives no pieces.
    const Case cases[] = {
        {"a\r\n\r\nb\r\n", "\r\n", 0, {"a", "b"}},
        {"a,,b,c", "", 0, {"a", "b", "c"}},
        {"a,b,c,d", ",", 2, {"a", "b,c,d"}},
        {",a,b", ",", 2, {"a,b"}},
        {"", ",", 0, {}},
        {",,,", ",", 0, {}},
    };
    for (const Case& c : cases) {
        // out starts with "old", so the check shows it is cleared, not added to.
        std::vector<std::string> out{"old"};
        EXPECT_EQ(program::split_text_nonempty(c.text, c.sep, out, c.limit), static_cast<int>(c.want.size()));
        EXPECT_EQ(out, c.want) << c.text;
    }
}
