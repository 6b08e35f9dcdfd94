// Game folders with version descriptions in the shapes the game has used
// over the years, made fresh by each test.
#pragma once

#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/util/text.h"
#include "launch/library.h"
#include "program/state.h"

namespace fixtures {

// A new run folder (with a blank in its name, so every path needs quoting)
// whose .minecraft becomes the game folder. Returns the game folder.
inline std::string new_game_folder() {
    // The prefix ends in a blank, and temp_folder supplies the rest of the name, so each call
    // gives the test a folder of its own.
    const std::string run = testenv::temp_folder("run dir ");
    // init_game_folder fills the global program::game_folder. Every other helper here reads that
    // global, so this function must run before write_version, lib or write_all_eras in each test.
    program::init_game_folder(run);
    // The global is returned as it stands, so tests can build expected paths from it, such as gf +
    // "\\versions\\cn\\cn.json".
    return program::game_folder;
}

// Writes versions\<id>\<id>.json; `json` is code page 936 text (as the test
// sources' literals are) and is stored as UTF-8, as the game stores it.
inline void write_version(const std::string& id, const std::string& json) {
    // The id is used twice, as the folder name and as the file name. For example, kRulesId gives
    // versions\1.16.5 中文\1.16.5 中文.json. The text is converted to UTF-8 before writing. An empty
    // json string writes an empty file, which the chain test uses for its "emptied" step.
    testenv::write_file(program::game_folder + "\\versions\\" + id + "\\" + id + ".json", util::gbk_to_utf8(json));
}

// The content is the single byte "x", so afterwards the file exists and is not empty.
inline void touch(const std::string& path) { testenv::write_file(path, "x"); }

// The relative path is appended after a backslash. It should therefore already use backslashes,
// e.g. lib("org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1.jar"), which is the form of the entries in
// kFabricClassPath with <GF> filled in.
inline std::string lib(const std::string& relative) { return program::game_folder + "\\libraries\\" + relative; }

// ---- the eras ----

// 1.8.9: minecraftArguments, natives with "${arch}", an osx-only library
// and a library whose first rule allows everything.
inline const char* kLegacyId = "1.8.9";
// Each library entry is a separate case. netty has only a name, and oshi adds a repository url.
// twitch lists an allow-all rule before a linux disallow. Of the two lwjgl 2.9.x jars, one has a
// single osx-only allow and the other has allow then disallow osx. lwjgl-platform adds an extract
// exclude list. jinput-platform has natives with no windows key, and the openal library has
// natives set to null.
inline const char* kLegacy = R"({
  "id": "1.8.9", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type}",
  "assets": "1.8",
  "assetIndex": {"id": "1.8", "url": "https://launchermeta.mojang.com/v1/packages/f6ad102bcaa53b1a58358f16e376d548d44933ec/1.8.json"},
  "downloads": {"client": {"sha1": "3870888a6c3d349d3771a3e9d16c9bf5e076b908", "size": 8461484,
                           "url": "https://launcher.mojang.com/v1/objects/3870888a6c3d349d3771a3e9d16c9bf5e076b908/client.jar"}},
  "libraries": [
    {"name": "com.mojang:netty:1.6"},
    {"name": "oshi-project:oshi-core:1.1", "url": "https://libraries.minecraft.net/"},
    {"name": "tv.twitch:twitch-platform:6.5",
     "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}],
     "natives": {"linux": "natives-linux", "windows": "natives-windows-${arch}", "osx": "natives-osx"}},
    {"name": "org.lwjgl.lwjgl:lwjgl:2.9.2-nightly-20140822", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
    {"name": "org.lwjgl.lwjgl:lwjgl:2.9.4-nightly-20150209",
     "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}]},
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
     "natives": {"linux": "natives-linux", "windows": "natives-windows", "osx": "natives-osx"},
     "extract": {"exclude": ["META-INF/"]}},
    {"name": "net.java.jinput:jinput-platform:2.0.5", "natives": {"linux": "natives-linux", "osx": "natives-osx"}},
    {"name": "com.paulscode:librarylwjglopenal:20100824", "natives": null}
  ]
})";

// 1.16.5: arguments.game with rule objects; natives named per system, the
// jars listed as classifiers of their library.
inline const char* kRulesId = "1.16.5 中文";
// The "id" inside ("1.16.5") differs from the folder id kRulesId, which contains a blank and
// non-ASCII text. lwjgl:3.2.2 appears twice under one name: once plain, and once carrying a
// natives-windows classifier path. patchy gives an explicit artifact path, while text2speech names
// natives but lists no classifiers. The game arguments end with two rule objects, the second of
// which has an array value.
inline const char* kRules = R"({
  "id": "1.16.5",
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}",
             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
              "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]
  },
  "assets": "1.16",
  "assetIndex": {"id": "1.16", "url": "https://launchermeta.mojang.com/v1/packages/f3c4aa96e12951cd2781b3e1c0e8ab82bf719cf2/1.16.json"},
  "downloads": {"client": {"url": "https://launcher.mojang.com/v1/objects/37fd3c903861eeff3bc24b71eed48f828b5269c8/client.jar"}},
  "mainClass": "net.minecraft.client.main.Main",
  "libraries": [
    {"name": "com.mojang:patchy:1.3.9",
     "downloads": {"artifact": {"path": "com/mojang/patchy/1.3.9/patchy-1.3.9.jar",
                                "url": "https://libraries.minecraft.net/com/mojang/patchy/1.3.9/patchy-1.3.9.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.2.2"},
    {"name": "org.lwjgl:lwjgl:3.2.2",
     "downloads": {"classifiers": {"natives-windows": {"path": "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-windows.jar"}}},
     "natives": {"linux": "natives-linux", "osx": "natives-macos", "windows": "natives-windows"}},
    {"name": "org.lwjgl:lwjgl:3.2.1", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
    {"name": "org.lwjgl:lwjgl-glfw:3.2.1", "natives": {"osx": "natives-macos"},
     "rules": [{"action": "allow", "os": {"name": "osx"}}]},
    {"name": "com.mojang:text2speech:1.11.3", "natives": {"linux": "natives-linux", "windows": "natives-windows"}}
  ]
})";

// 1.19.4: natives as libraries of their own, one classifier per system.
inline const char* kClassifiersId = "1.19.4";
// The natives are a fourth name coordinate, not a natives map. Windows has two entries,
// natives-windows and natives-windows-x86, each with a windows-only allow. There is no assetIndex
// object, only "assets".
inline const char* kClassifiers = R"({
  "id": "1.19.4",
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
             "--userType", "${user_type}", "--versionType", "${version_type}",
             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}]
  },
  "assets": "3",
  "downloads": {"client": {"url": "https://piston-data.mojang.com/v1/objects/958928a560c9167687bea0cefeb7375da1e552a8/client.jar"}},
  "mainClass": "net.minecraft.client.main.Main",
  "libraries": [
    {"name": "com.mojang:blocklist:1.0.10"},
    {"name": "org.lwjgl:lwjgl:3.3.1"},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "rules": [{"action": "allow", "os": {"name": "linux"}}]},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-macos", "rules": [{"action": "allow", "os": {"name": "osx"}}]},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows-x86", "rules": [{"action": "allow", "os": {"name": "windows"}}]}
  ]
})";

// A Forge child of 1.8.9: its own arguments (not containing the parent's,
// so both are collected and the repeats dropped), no assets, no client.
inline const char* kForgeId = "1.8.9-forge1.8.9-11.15.1.2318-1.8.9";
// "jar" names the parent again. The argument string leaves out the parent's --userProperties and
// adds --tweakClass and --versionType. There are no assets and no downloads. Two of the libraries
// name their own repository url.
inline const char* kForge = R"({
  "id": "1.8.9-forge1.8.9-11.15.1.2318-1.8.9", "inheritsFrom": "1.8.9", "jar": "1.8.9",
  "mainClass": "net.minecraft.launchwrapper.Launch",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge",
  "libraries": [
    {"name": "net.minecraftforge:forge:1.8.9-11.15.1.2318-1.8.9", "url": "http://files.minecraftforge.net/maven/"},
    {"name": "net.minecraft:launchwrapper:1.12"},
    {"name": "com.typesafe.akka:akka-actor_2.11:2.3.3", "url": "http://files.minecraftforge.net/maven/"}
  ]
})";

// A Fabric child of 1.19.4: no game arguments of its own.
inline const char* kFabricId = "fabric-loader-0.14.21-1.19.4";
// The Fabric version's class path before its game jar, libraries under
// the game folder written <GF>.
inline const char* kFabricClassPath =
    "<GF>\\libraries\\net\\fabricmc\\tiny-mappings-parser\\0.3.0+build.17\\tiny-mappings-parser-0.3.0+build.17.jar;"
    "<GF>\\libraries\\net\\fabricmc\\intermediary\\1.19.4\\intermediary-1.19.4.jar;"
    "<GF>\\libraries\\net\\fabricmc\\fabric-loader\\0.14.21\\fabric-loader-0.14.21.jar;"
    "<GF>\\libraries\\com\\mojang\\blocklist\\1.0.10\\blocklist-1.0.10.jar;"
    "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1.jar;"
    "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-linux.jar;"
    "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows.jar;"
    "<GF>\\libraries\\org\\lwjgl\\lwjgl\\3.3.1\\lwjgl-3.3.1-natives-windows-x86.jar;";
// The jvm value has blanks on both sides of the class name inside one element. Each library has
// only a repository url, no downloads. In kFabricClassPath these three jars come first, followed
// by the parent's libraries in their written order; natives-macos is absent there, while
// natives-linux is kept.
inline const char* kFabric = R"({
  "id": "fabric-loader-0.14.21-1.19.4", "inheritsFrom": "1.19.4", "type": "release",
  "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
  "libraries": [
    {"name": "net.fabricmc:tiny-mappings-parser:0.3.0+build.17", "url": "https://maven.fabricmc.net/"},
    {"name": "net.fabricmc:intermediary:1.19.4", "url": "https://maven.fabricmc.net/"},
    {"name": "net.fabricmc:fabric-loader:0.14.21", "url": "https://maven.fabricmc.net/"}
  ]
})";

// A merged description as some launchers write it.
inline const char* kMergedId = "merged-1.12.2";
// It has no inheritsFrom. It carries "root": true and a "patches" array naming the game and forge
// parts, with only one library.
inline const char* kMerged = R"({
  "id": "merged-1.12.2", "root": true, "mainClass": "net.minecraft.launchwrapper.Launch",
  "minecraftArguments": "--username ${auth_player_name} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker",
  "libraries": [{"name": "net.minecraft:launchwrapper:1.12"}],
  "patches": [{"id": "game", "version": "1.12.2"}, {"id": "forge", "version": "14.23.5.2859"}]
})";

// Writes every era above into the current game folder.
inline void write_all_eras() {
    // Both children (Forge and Fabric) are written into the same versions folder as their parents,
    // kLegacyId and kClassifiersId, so each inheritsFrom names a folder that exists once this
    // function returns.
    write_version(kLegacyId, kLegacy);
    write_version(kRulesId, kRules);
    write_version(kClassifiersId, kClassifiers);
    write_version(kForgeId, kForge);
    write_version(kFabricId, kFabric);
    write_version(kMergedId, kMerged);
}

}  // namespace fixtures
