/*
 * Checks the launch library lister against version descriptions that the fixtures write into a
 * fresh game folder, so every test calls new_game_folder and writes its versions before listing.
 * Expectations are kept as compact Want records for each fixture era. expand() turns them into the
 * absolute LibraryEntry values the lister returns, and expect_entries compares them field by field
 * and in order. Further tests split the list into present and missing files, pin how download
 * addresses are formed, show that unsafe names never yield a path outside the game folder, and
 * tabulate how rules_allow decides.
 */
#include <gtest/gtest.h>

#include <optional>

#include "launch/library.h"
#include "launch/version.h"
#include "launch/version_fixtures.h"
#include "program/game_file_catalog.h"

using launch::LibraryEntry;

namespace {

// Repository base of every expected address for a library whose description gives no url of its
// own; the host test below shows the lister takes this base from
// download_hosts.official_library_host, so these expectations assume that setting is left
// unchanged.
constexpr const char* kBase = "https://libraries.minecraft.net/";

// One expected entry: name, path below libraries (or below versions for a
// client jar, marked by a leading '>'), url.
struct Want {
    std::string name;
    // Relative and written with backslashes; expand() looks only at the first character to choose
    // between the libraries folder and the versions folder.
    std::string path;
    std::string url;
};

// Keeps the order of the wants, which matters because expect_entries compares by index; for
// example ">1.8.9\\1.8.9.jar" becomes game_folder + "\\versions\\1.8.9\\1.8.9.jar", while any
// other path is handed to fixtures::lib.
std::vector<LibraryEntry> expand(const std::vector<Want>& wants) {
    std::vector<LibraryEntry> out;
    for (const Want& w : wants) {
        // substr(1) drops only the '>' marker and keeps the rest of the relative path as written.
        const std::string path = w.path[0] == '>' ? program::game_folder + "\\versions\\" + w.path.substr(1)
                                                  : fixtures::lib(w.path);
        out.push_back({w.name, path, w.url});
    }
    return out;
}

// Expectations for one fixture version: the chain collect_version_chain should report, the natives
// and Java lists in listing order, and the client jar, which is appended only when the launch list
// is asked for with LIBRARY_LIST_WITH_CLIENT.
struct Era {
    std::string id;
    std::vector<std::string> chain;
    std::vector<Want> natives;
    std::vector<Want> java;
    // Empty for a version with nothing to name as client, as for kMergedId, so its mode 3 list
    // equals its mode 0 list.
    std::optional<Want> client;
};

// Shared pieces are built once and reused, so a child era's Java list is its own libraries
// followed by its parent's, in the same order as its chain.
std::vector<Era> eras() {
    // Fills the architecture part of the first legacy natives name; the first test pins this text
    // to "64".
    const std::string a = launch::architecture_text();
    // The client's name is the version id, and its path lies in that version's own folder under
    // versions.
    const Want legacy_client{"1.8.9", ">1.8.9\\1.8.9.jar",
                             "https://launcher.mojang.com/v1/objects/3870888a6c3d349d3771a3e9d16c9bf5e076b908/client.jar"};
    const std::vector<Want> legacy_natives = {
        {"tv.twitch:twitch-platform:6.5", "tv\\twitch\\twitch-platform\\6.5\\twitch-platform-6.5-natives-windows-" + a + ".jar",
         std::string(kBase) + "tv/twitch/twitch-platform/6.5/twitch-platform-6.5-natives-windows-" + a + ".jar"},
        {"org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
         "org\\lwjgl\\lwjgl\\lwjgl-platform\\2.9.4-nightly-20150209\\lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar",
         std::string(kBase) +
             "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar"},
    };
    // The oshi entry spells its address out in full, but it equals kBase plus the coordinate path,
    // as for the others.
    const std::vector<Want> legacy_java = {
        {"com.mojang:netty:1.6", "com\\mojang\\netty\\1.6\\netty-1.6.jar", std::string(kBase) + "com/mojang/netty/1.6/netty-1.6.jar"},
        {"oshi-project:oshi-core:1.1", "oshi-project\\oshi-core\\1.1\\oshi-core-1.1.jar",
         "https://libraries.minecraft.net/oshi-project/oshi-core/1.1/oshi-core-1.1.jar"},
        {"org.lwjgl.lwjgl:lwjgl:2.9.4-nightly-20150209",
         "org\\lwjgl\\lwjgl\\lwjgl\\2.9.4-nightly-20150209\\lwjgl-2.9.4-nightly-20150209.jar",
         std::string(kBase) + "org/lwjgl/lwjgl/lwjgl/2.9.4-nightly-20150209/lwjgl-2.9.4-nightly-20150209.jar"},
        {"com.paulscode:librarylwjglopenal:20100824", "com\\paulscode\\librarylwjglopenal\\20100824\\librarylwjglopenal-20100824.jar",
         std::string(kBase) + "com/paulscode/librarylwjglopenal/20100824/librarylwjglopenal-20100824.jar"},
    };
    const Want modern_client{"1.19.4", ">1.19.4\\1.19.4.jar",
                             "https://piston-data.mojang.com/v1/objects/958928a560c9167687bea0cefeb7375da1e552a8/client.jar"};
    // In this era natives come as classified Java libraries, so all of them, the linux and x86
    // classifiers included, are expected in the Java list, and kClassifiersId's natives list stays
    // empty.
    const std::vector<Want> modern_java = {
        {"com.mojang:blocklist:1.0.10", "com\\mojang\\blocklist\\1.0.10\\blocklist-1.0.10.jar",
         std::string(kBase) + "com/mojang/blocklist/1.0.10/blocklist-1.0.10.jar"},
        {"org.lwjgl:lwjgl:3.3.1", "org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1.jar", std::string(kBase) + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"},
        // The first rule names linux, not osx: listed.
        {"org.lwjgl:lwjgl:3.3.1:natives-linux", "org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-linux.jar",
         std::string(kBase) + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
        {"org.lwjgl:lwjgl:3.3.1:natives-windows", "org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows.jar",
         std::string(kBase) + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"},
        {"org.lwjgl:lwjgl:3.3.1:natives-windows-x86", "org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows-x86.jar",
         std::string(kBase) + "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows-x86.jar"},
    };
    // Libraries that name their own repository get their address built on that repository instead
    // of on kBase.
    const std::string forge_maven = "http://files.minecraftforge.net/maven/";
    // Not const because the parent's list is appended to it below.
    std::vector<Want> forge_java = {
        {"net.minecraftforge:forge:1.8.9-11.15.1.2318-1.8.9",
         "net\\minecraftforge\\forge\\1.8.9-11.15.1.2318-1.8.9\\forge-1.8.9-11.15.1.2318-1.8.9.jar",
         forge_maven + "net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar"},
        {"net.minecraft:launchwrapper:1.12", "net\\minecraft\\launchwrapper\\1.12\\launchwrapper-1.12.jar",
         std::string(kBase) + "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"},
        {"com.typesafe.akka:akka-actor_2.11:2.3.3", "com\\typesafe\\akka\\akka-actor_2.11\\2.3.3\\akka-actor_2.11-2.3.3.jar",
         forge_maven + "com/typesafe/akka/akka-actor_2.11/2.3.3/akka-actor_2.11-2.3.3.jar"},
    };
    // The parent 1.8.9's Java libraries follow the child's own, matching the chain {kForgeId,
    // "1.8.9"}.
    forge_java.insert(forge_java.end(), legacy_java.begin(), legacy_java.end());
    const std::string fabric_maven = "https://maven.fabricmc.net/";
    std::vector<Want> fabric_java = {
        {"net.fabricmc:tiny-mappings-parser:0.3.0+build.17",
         "net\\fabricmc\\tiny-mappings-parser\\0.3.0+build.17\\tiny-mappings-parser-0.3.0+build.17.jar",
         fabric_maven + "net/fabricmc/tiny-mappings-parser/0.3.0+build.17/tiny-mappings-parser-0.3.0+build.17.jar"},
        {"net.fabricmc:intermediary:1.19.4", "net\\fabricmc\\intermediary\\1.19.4\\intermediary-1.19.4.jar",
         fabric_maven + "net/fabricmc/intermediary/1.19.4/intermediary-1.19.4.jar"},
        {"net.fabricmc:fabric-loader:0.14.21", "net\\fabricmc\\fabric-loader\\0.14.21\\fabric-loader-0.14.21.jar",
         fabric_maven + "net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"},
    };
    // Same for the kFabricId era, whose parent is 1.19.4.
    fabric_java.insert(fabric_java.end(), modern_java.begin(), modern_java.end());

    // Six eras: kRulesId expects its client under its folder name; kClassifiersId and kFabricId
    // expect no natives; kMergedId expects a single Java library, no natives and no client.
    return {
        {fixtures::kLegacyId, {"1.8.9"}, legacy_natives, legacy_java, legacy_client},
        {fixtures::kRulesId,
         {fixtures::kRulesId},
         {{"org.lwjgl:lwjgl:3.2.2", "org\\lwjgl\\lwjgl\\3.2.2\\lwjgl-3.2.2-natives-windows.jar",
           std::string(kBase) + "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar"},
          {"com.mojang:text2speech:1.11.3", "com\\mojang\\text2speech\\1.11.3\\text2speech-1.11.3-natives-windows.jar",
           std::string(kBase) + "com/mojang/text2speech/1.11.3/text2speech-1.11.3-natives-windows.jar"}},
         {{"com.mojang:patchy:1.3.9", "com\\mojang\\patchy\\1.3.9\\patchy-1.3.9.jar",
           std::string(kBase) + "com/mojang/patchy/1.3.9/patchy-1.3.9.jar"},
          {"org.lwjgl:lwjgl:3.2.2", "org\\lwjgl\\lwjgl\\3.2.2\\lwjgl-3.2.2.jar", std::string(kBase) + "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar"}},
         // Named by the id inside, placed where the launch looks: the folder.
         Want{"1.16.5", ">" + std::string(fixtures::kRulesId) + "\\" + fixtures::kRulesId + ".jar",
              "https://launcher.mojang.com/v1/objects/37fd3c903861eeff3bc24b71eed48f828b5269c8/client.jar"}},
        {fixtures::kClassifiersId, {"1.19.4"}, {}, modern_java, modern_client},
        {fixtures::kForgeId, {fixtures::kForgeId, "1.8.9"}, legacy_natives, forge_java, legacy_client},
        {fixtures::kFabricId, {fixtures::kFabricId, "1.19.4"}, {}, fabric_java, modern_client},
        {fixtures::kMergedId,
         {fixtures::kMergedId},
         {},
         {{"net.minecraft:launchwrapper:1.12", "net\\minecraft\\launchwrapper\\1.12\\launchwrapper-1.12.jar",
           std::string(kBase) + "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"}},
         std::nullopt},
    };
}

// On a size mismatch ASSERT_EQ leaves only this helper, which keeps the loop from indexing past
// either list; each field failure names the list and the index.
void expect_entries(const std::vector<LibraryEntry>& got, const std::vector<LibraryEntry>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << what << " #" << i;
        EXPECT_EQ(got[i].path, want[i].path) << what << " #" << i;
        EXPECT_EQ(got[i].url, want[i].url) << what << " #" << i;
    }
}

}  // namespace

// Walks every fixture era through its chain, its natives and Java lists, and both launch list
// modes.
TEST(LibraryLists, EachEraGivesItsChainAndLists) {
    // A fresh folder first, so files left by an earlier test cannot change any list.
    fixtures::new_game_folder();
    fixtures::write_all_eras();
    EXPECT_EQ(launch::architecture_text(), "64");  // the tests run on 64-bit Windows
    for (const Era& era : eras()) {
        std::vector<std::string> chain;
        // The expected chains list the version first, then each version it inherits from.
        launch::collect_version_chain(era.id, chain);
        EXPECT_EQ(chain, era.chain) << era.id;

        // Seeded with a sentinel entry to check that list_native_libraries appends and returns the
        // new total size, here the era's natives count plus one; the sentinel is erased before
        // comparing.
        std::vector<LibraryEntry> natives{{"keep", "", ""}};
        EXPECT_EQ(launch::list_native_libraries(era.id, natives), static_cast<int>(era.natives.size()) + 1);
        natives.erase(natives.begin());
        expect_entries(natives, expand(era.natives), era.id + " natives");

        // The return value of list_java_libraries is not checked here, only the entries.
        std::vector<LibraryEntry> java;
        launch::list_java_libraries(era.id, java);
        expect_entries(java, expand(era.java), era.id + " java");

        // Default mode: natives first, then the Java libraries, each group in its own order, and
        // the returned count equals the list length.
        std::vector<LibraryEntry> mode0;
        std::vector<Want> want0 = era.natives;
        want0.insert(want0.end(), era.java.begin(), era.java.end());
        EXPECT_EQ(launch::list_launch_libraries(era.id, mode0), static_cast<int>(want0.size()));
        expect_entries(mode0, expand(want0), era.id + " mode 0");

        // With LIBRARY_LIST_WITH_CLIENT, the client jar, where the era has one, goes after
        // everything else.
        std::vector<LibraryEntry> mode3;
        std::vector<Want> want3 = want0;
        if (era.client) want3.push_back(*era.client);
        EXPECT_EQ(launch::list_launch_libraries(era.id, mode3, launch::LIBRARY_LIST_WITH_CLIENT),
                  static_cast<int>(want3.size()));
        expect_entries(mode3, expand(want3), era.id + " mode 3");
    }
}

// For every era, touching every other entry of the full launch list must make
// list_present_libraries and list_missing_libraries split it into two lists that keep the full
// list's order.
TEST(LibraryLists, PresentAndMissingSplitTheListInOrder) {
    for (const char* id : {fixtures::kLegacyId, fixtures::kRulesId, fixtures::kClassifiersId, fixtures::kForgeId,
                           fixtures::kFabricId, fixtures::kMergedId}) {
        fixtures::new_game_folder();  // the children share files with their parents
        fixtures::write_all_eras();
        std::vector<LibraryEntry> all;
        // Default mode only, so no client jar is touched or counted.
        launch::list_launch_libraries(id, all);
        // Every other file is on disk.
        for (size_t i = 0; i < all.size(); i += 2) fixtures::touch(all[i].path);
        std::vector<LibraryEntry> present, missing;
        // Even indexes are present, so an odd length gives present the extra one: five entries
        // give three present and two missing.
        EXPECT_EQ(launch::list_present_libraries(id, present), static_cast<int>((all.size() + 1) / 2));
        EXPECT_EQ(launch::list_missing_libraries(id, missing), static_cast<int>(all.size() / 2));
        std::vector<LibraryEntry> want_present, want_missing;
        // The index parity decides the list, the same rule that chose which files to touch.
        for (size_t i = 0; i < all.size(); ++i) (i % 2 == 0 ? want_present : want_missing).push_back(all[i]);
        expect_entries(present, want_present, std::string(id) + " present");
        expect_entries(missing, want_missing, std::string(id) + " missing");
    }
}

// Only the url field is checked; the want list also shows what is left out: natives only for
// linux, rules that allow only osx, a name with two parts, and an array item that is not an
// object.
TEST(LibraryLists, LibraryAddressRules) {
    fixtures::new_game_folder();
    fixtures::write_version("urls", R"({"libraries": [
      {"name": "a:full:1", "natives": {"windows": "natives-windows"}, "url": "https://example.org/full.jar"},
      {"name": "a:upper:1", "natives": {"windows": "natives-windows"}, "url": "https://example.org/UPPER.JAR"},
      {"name": "a:base:1", "natives": {"windows": "natives-windows"}, "url": "https://example.org/repo/"},
      {"name": "a:nowin:1", "natives": {"linux": "natives-linux"}},
      {"name": "a:jar:1", "url": "https://example.org/x.jar"},
      {"name": "a:repo:1", "url": "https://example.org/repo/"},
      {"name": "a:first-allows:1", "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]},
      {"name": "a:osx-only:1", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
      {"name": "a:OSX-upper:1", "rules": [{"action": "allow", "os": {"name": "OSX"}}]},
      {"name": "a:second-osx:1", "rules": [{"action": "allow", "os": {"name": "linux"}}, {"action": "allow", "os": {"name": "osx"}}]},
      {"name": "a:dup:1"}, {"name": "a:dup:1"},
      {"name": "two:parts"},
      "not an object"
    ]})");
    std::vector<LibraryEntry> list;
    launch::list_launch_libraries("urls", list);
    std::vector<std::string> urls;
    for (const LibraryEntry& e : list) urls.push_back(e.url);
    // For natives, a url ending in lowercase ".jar" is the whole address, and any other url is a
    // base that the coordinate path is appended to without adding a slash, hence the run-together
    // UPPER.JAR address; duplicate names are listed twice.
    const std::vector<std::string> want = {
        "https://example.org/full.jar",
        "https://example.org/UPPER.JARa/upper/1/upper-1-natives-windows.jar",
        "https://example.org/repo/a/base/1/base-1-natives-windows.jar",
        // Java libraries treat any address as a repository base.
        "https://example.org/x.jara/jar/1/jar-1.jar",
        "https://example.org/repo/a/repo/1/repo-1.jar",
        std::string(kBase) + "a/first-allows/1/first-allows-1.jar",
        std::string(kBase) + "a/OSX-upper/1/OSX-upper-1.jar",
        std::string(kBase) + "a/second-osx/1/second-osx-1.jar",
        std::string(kBase) + "a/dup/1/dup-1.jar",
        std::string(kBase) + "a/dup/1/dup-1.jar",
    };
    // Order counts too: the three natives come first, then the Java libraries in the order
    // described.
    EXPECT_EQ(urls, want);
}

// The base of addresses for libraries without a url follows program::download_hosts at the time of
// listing.
TEST(LibraryLists, TheOfficialBaseFollowsTheSetting) {
    fixtures::new_game_folder();
    fixtures::write_version("v", R"({"libraries": [{"name": "a:b:1"}, {"name": "a:n:1", "natives": {"windows": "w"}}]})");
    // Saved and restored before any ASSERT, so a failing check cannot leave the changed host in
    // the global settings for later tests.
    const program::DownloadHosts saved = program::download_hosts;
    program::download_hosts.official_library_host = "127.0.0.1:8765";
    std::vector<LibraryEntry> list;
    launch::list_launch_libraries("v", list);
    program::download_hosts = saved;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].url, "https://127.0.0.1:8765/a/n/1/n-1-w.jar");
    EXPECT_EQ(list[1].url, "https://127.0.0.1:8765/a/b/1/b-1.jar");
    // And a catalogue with that setting knows it as the library host.
    program::GameFileCatalog catalog{[] {
        program::DownloadHosts h;
        h.official_library_host = "127.0.0.1:8765";
        return h;
    }()};
    catalog.set_source(program::SOURCE_BMCLAPI);
    // Only the host part is replaced; the coordinate path a/b/1/b-1.jar carries over unchanged.
    EXPECT_EQ(catalog.map_url(list[1].url), "https://bmclapi2.bangbang93.com/maven/a/b/1/b-1.jar");
}

// Names that could lead a path out of the game folder or break the class path must be left out,
// and the client's path must stay inside too.
TEST(LibraryLists, HostileNamesAreLeftOut) {
    // The folder path, used below to check that every listed path stays inside it.
    const std::string gf = fixtures::new_game_folder();
    // Each name below hides a path step, a quote or a path in its classifier; only a:ok:1, a:ok:2
    // and the a:nat:1 with a plain classifier are harmless.
    fixtures::write_version("hostile", R"({"id": "..\\..\\evil", "downloads": {"client": {"url": "https://example.org/c.jar"}},
      "libraries": [
      {"name": "a:ok:1"},
      {"name": "..\\..\\..:x:1"},
      {"name": "a:..:1"},
      {"name": "a:b:..\\..\\..\\..\\windows"},
      {"name": "a:b:1:..\\..\\..\\..\\x"},
      {"name": "a:b:1@\\..\\..\\x"},
      {"name": "a:nat:1", "natives": {"windows": "..\\..\\..\\..\\evil"}},
      {"name": "a:nat:1", "natives": {"windows": "natives-windows"}},
      {"name": "a:q\" -cp x:1"},
      {"name": "a:ok:2"}
    ]})");
    std::vector<LibraryEntry> list;
    // Asked for with the client, so the client's path is checked the same way.
    launch::list_launch_libraries("hostile", list, launch::LIBRARY_LIST_WITH_CLIENT);
    std::vector<std::string> names;
    for (const LibraryEntry& e : list) {
        names.push_back(e.name);
        // rfind at position 0 is a prefix test: each path must begin with the game folder and a
        // backslash.
        EXPECT_EQ(e.path.rfind(gf + "\\", 0), 0u) << e.path;
        EXPECT_EQ(e.path.find(".."), std::string::npos) << e.path;
    }
    // The client jar keeps the folder's name whatever the id inside says.
    EXPECT_EQ(names, (std::vector<std::string>{"a:nat:1", "a:ok:1", "a:ok:2", "..\\..\\evil"}));
    EXPECT_EQ(list.back().path, gf + "\\versions\\hostile\\hostile.jar");
}

// Table test for rules_allow, with each rule built field by field.
TEST(RulesAllow, FollowTheGamesRuleFormat) {
    // A rule restricts only by the fields given; empty strings and false leave that part open.
    auto rule = [](bool allow, std::string name = {}, std::string arch = {}, std::string version = {},
                   bool features = false) {
        launch::LibraryRule r;
        r.allow = allow;
        r.os_name = std::move(name);
        r.os_arch = std::move(arch);
        r.os_version = std::move(version);
        r.has_features = features;
        return r;
    };
    // The system's own version, as an expression that matches only it.
    std::string own = "^";
    // Escapes each dot so the version text is matched literally; for example "6.1" becomes
    // "^6\\.1$".
    for (char c : launch::windows_version_text()) own += c == '.' ? std::string("\\.") : std::string(1, c);
    own += "$";
    struct Case {
        const char* what;
        std::vector<launch::LibraryRule> rules;
        bool java_32bit;
        bool want;
    };
    // From these cases: with no rules the library is allowed; otherwise the last matching rule
    // decides, and if none matches it is not allowed. A rule with features never matches, x86
    // matches only a 32-bit Java and x86_64 only a 64-bit one, and an expression that fails to
    // compile makes its rule not match.
    const Case cases[] = {
        {"no rules", {}, false, true},
        {"allow", {rule(true)}, false, true},
        {"allow osx only", {rule(true, "osx")}, false, false},
        {"allow windows only", {rule(true, "windows")}, false, true},
        {"allow, then disallow osx", {rule(true), rule(false, "osx")}, false, true},
        {"allow, then disallow windows", {rule(true), rule(false, "windows")}, false, false},
        {"disallow windows, then allow", {rule(false, "windows"), rule(true)}, false, true},
        {"allow x86 with a 64-bit Java", {rule(true, "", "x86")}, false, false},
        {"allow x86 with a 32-bit Java", {rule(true, "", "x86")}, true, true},
        {"allow windows x86_64 with a 64-bit Java", {rule(true, "windows", "x86_64")}, false, true},
        {"allow windows x86_64 with a 32-bit Java", {rule(true, "windows", "x86_64")}, true, false},
        {"allow a feature", {rule(true, "", "", "", true)}, false, false},
        {"disallow a feature", {rule(true), rule(false, "", "", "", true)}, false, true},
        {"allow this version", {rule(true, "windows", "", own)}, false, true},
        {"allow another version", {rule(true, "windows", "", "^5\\.1$")}, false, false},
        {"disallow osx 10.5", {rule(true), rule(false, "osx", "", "^10\\.5\\.\\d$")}, false, true},
        {"an expression that does not compile", {rule(true, "windows", "", "(")}, false, false},
    };
    // java_32bit is passed per case, so the same rules can give different answers.
    for (const Case& c : cases) EXPECT_EQ(launch::rules_allow(c.rules, c.java_32bit), c.want) << c.what;
}
