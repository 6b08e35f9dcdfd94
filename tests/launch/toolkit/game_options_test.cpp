// The game's options.txt: the new record, reading, merging a record back.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/test_env.h"
#include "launch/toolkit/game_options.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version_fixtures.h"
#include "program/state.h"

using launch::GameOptions;
using launch::LauncherToolkit;

namespace {

// The shape the game writes: bare LF line ends, fractions in
// mouseSensitivity and gamma, keys the record does not know.
const char kGameWritten[] =
    "version:1343\n"
    "invertYMouse:false\n"
    "mouseSensitivity:0.5\n"
    "fov:0.0\n"
    "gamma:0.7346\n"
    "renderDistance:12\n"
    "chatOpacity:0.8374321\n"
    "resourcePacks:[\"vanilla\",\"file/Faithful 32x.zip\"]\n"
    "incompatibleResourcePacks:[]\n"
    "lastServer:myhost:25565\n"
    "lang:zh_cn\n"
    "chatLinks:true\n"
    "chatLinksPrompt:true\n"
    "fullscreen:false\n"
    "fullscreenResolution:1920x1080@60:24\n"
    "key_key.attack:key.mouse.left\n"
    "soundCategory_master:1.0\n";

TEST(GameOptions, NewRecordHoldsEveryUnsetValue) {
    LauncherToolkit tk;
    GameOptions out;
    out.lang = "en_us";
    const GameOptions copy = tk.new_game_options(out);
    for (const GameOptions* o : {static_cast<const GameOptions*>(&out), &copy}) {
        EXPECT_EQ(o->lang, "");
        EXPECT_EQ(o->mouseSensitivity, -1);
        EXPECT_EQ(o->narrator, -1);
        EXPECT_FLOAT_EQ(o->fov, -1.0f);
        EXPECT_EQ(o->resourcePacks, std::vector<std::string>{"NULL"});
        EXPECT_EQ(o->incompatibleResourcePacks, std::vector<std::string>{"NULL"});
    }
    // A new record merged into any file changes nothing.
    EXPECT_EQ(launch::merge_game_options(kGameWritten, copy), kGameWritten);
}

TEST(GameOptions, ReadsLfFilesLineByLine) {
    const GameOptions o = launch::parse_game_options(kGameWritten);
    EXPECT_EQ(o.version, "1343");
    EXPECT_EQ(o.invertYMouse, "false");
    EXPECT_EQ(o.mouseSensitivity, 0);  // an integer field: truncated
    EXPECT_EQ(o.gamma, 0);
    EXPECT_EQ(o.renderDistance, 12);
    EXPECT_FLOAT_EQ(o.chatOpacity, 0.8374321f);
    EXPECT_EQ(o.resourcePacks, (std::vector<std::string>{"vanilla", "file/Faithful 32x.zip"}));
    EXPECT_TRUE(o.incompatibleResourcePacks.empty());
    EXPECT_EQ(o.lastServer, "myhost:25565");  // split at the first colon only
    EXPECT_EQ(o.fullscreenResolution, "1920x1080@60:24");
    // Keys missing from the file read as 0, not as unset.
    EXPECT_EQ(o.maxFps, 0);
    EXPECT_FLOAT_EQ(o.saturation, 0.0f);
}

TEST(GameOptions, ReadsCrLfFilesAndKeysWithoutRegardToCase) {
    const GameOptions o = launch::parse_game_options("FOV:80\r\nLang:en_us\r\n:nokey\r\nnocolon\r\nmaxFps:abc\r\nguiScale:2\r\nguiScale:3");
    EXPECT_FLOAT_EQ(o.fov, 80.0f);
    EXPECT_EQ(o.lang, "en_us");
    EXPECT_EQ(o.maxFps, 0);    // not a number
    EXPECT_EQ(o.guiScale, 3);  // the last line wins
}

TEST(GameOptions, ReadAndWriteBackLeavesTheGameFileByteForByte) {
    // Truncated integers, fractions beyond six digits, LF ends and unknown
    // keys all come back exactly as the game wrote them.
    const GameOptions o = launch::parse_game_options(kGameWritten);
    EXPECT_EQ(launch::merge_game_options(kGameWritten, o), kGameWritten);
    const std::string crlf = "fov:70.0\r\nmouseSensitivity:0.5\r\nlang:zh_cn";
    EXPECT_EQ(launch::merge_game_options(crlf, launch::parse_game_options(crlf)), crlf);
}

TEST(GameOptions, WritesOnlyTheLinesOfSetFields) {
    LauncherToolkit tk;
    GameOptions o;
    tk.new_game_options(o);
    o.chatLinks = "false";
    o.fullscreen = "true";
    o.mouseSensitivity = 1;  // changed: written as the new number
    o.fov = 70.0f;
    o.maxFps = 120;           // no line in the file: not added
    o.resourcePacks = {"a\"b", "c\\d/e"};
    o.incompatibleResourcePacks = {};
    const std::string out = launch::merge_game_options(kGameWritten, o);
    EXPECT_NE(out.find("\nchatLinks:false\n"), std::string::npos);
    EXPECT_NE(out.find("\nchatLinksPrompt:true\n"), std::string::npos);
    EXPECT_NE(out.find("\nfullscreen:true\n"), std::string::npos);
    EXPECT_NE(out.find("\nfullscreenResolution:1920x1080@60:24\n"), std::string::npos);
    EXPECT_NE(out.find("\nmouseSensitivity:1\n"), std::string::npos);
    EXPECT_NE(out.find("\nfov:70\n"), std::string::npos);
    EXPECT_EQ(out.find("maxFps"), std::string::npos);
    // Names with quotes and backslashes stay readable JSON.
    EXPECT_NE(out.find("\nresourcePacks:[\"a\\\"b\",\"c\\\\d/e\"]\n"), std::string::npos);
    EXPECT_NE(out.find("\nincompatibleResourcePacks:[]\n"), std::string::npos);
    EXPECT_NE(out.find("\nkey_key.attack:key.mouse.left\n"), std::string::npos);
    EXPECT_EQ(launch::parse_game_options(out).resourcePacks, o.resourcePacks);
}

// The game writes its lists as UTF-8 JSON (Gson escaping '=' and quotes as
// \u003d and \u0027): names come back whole and an unchanged list keeps its
// bytes; a changed one is written as UTF-8.
TEST(GameOptions, ListsAreUtf8AndKeepTheirBytesWhenUnchanged) {
    const std::string ce = "\xE6\xB5\x8B";  // U+6D4B in UTF-8
    const std::string text = "lang:zh_cn\nresourcePacks:[\"vanilla\",\"file/" + ce +
                             ".zip\",\"file/a\\u003db.zip\"]\nincompatibleResourcePacks:[\"file/" + ce + "2.zip\"]\n";
    const GameOptions o = launch::parse_game_options(text);
    EXPECT_EQ(o.resourcePacks, (std::vector<std::string>{"vanilla", "file/" + ce + ".zip", "file/a=b.zip"}));
    EXPECT_EQ(o.incompatibleResourcePacks, std::vector<std::string>{"file/" + ce + "2.zip"});
    EXPECT_EQ(launch::merge_game_options(text, o), text);

    GameOptions changed = o;
    changed.resourcePacks.push_back("file/" + ce + "3.zip");
    const std::string out = launch::merge_game_options(text, changed);
    EXPECT_NE(out.find("\nresourcePacks:[\"vanilla\",\"file/" + ce + ".zip\",\"file/a=b.zip\",\"file/" + ce +
                       "3.zip\"]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\nincompatibleResourcePacks:[\"file/" + ce + "2.zip\"]\n"), std::string::npos) << out;
    EXPECT_EQ(launch::parse_game_options(out).resourcePacks, changed.resourcePacks);
}

// A byte-order mark before the first key and lines ended by CR alone.
TEST(GameOptions, AByteOrderMarkAndCrOnlyLineEnds) {
    const std::string bom = "\xEF\xBB\xBFversion:1343\nlang:zh_cn\n";
    GameOptions o = launch::parse_game_options(bom);
    EXPECT_EQ(o.version, "1343");
    EXPECT_EQ(launch::merge_game_options(bom, o), bom);
    o.version = "1400";
    EXPECT_EQ(launch::merge_game_options(bom, o), "\xEF\xBB\xBFversion:1400\nlang:zh_cn\n");

    const std::string cr = "fov:70.0\rlang:en_us\rguiScale:2";
    o = launch::parse_game_options(cr);
    EXPECT_FLOAT_EQ(o.fov, 70.0f);
    EXPECT_EQ(o.lang, "en_us");
    EXPECT_EQ(o.guiScale, 2);
    EXPECT_EQ(launch::merge_game_options(cr, o), cr);
    o.lang = "zh_cn";
    EXPECT_EQ(launch::merge_game_options(cr, o), "fov:70.0\rlang:zh_cn\rguiScale:2");
}

// The writer replaces lines and never adds one: a text field holding a
// line break would become a line of its own (here a second fov line, which
// the game would take), so such a value is not written and its line keeps
// its text.
TEST(GameOptions, ATextWithALineBreakIsNotWrittenAndAddsNoLine) {
    for (const char* value : {"evil\nfov:110.0", "evil\r\nfov:110.0", "evil\rfov:110.0", "a\0b"}) {
        SCOPED_TRACE(value);
        LauncherToolkit tk;
        GameOptions o;
        tk.new_game_options(o);
        o.lastServer = std::string(value, std::string(value).size() + (value[1] == '\0' ? 2 : 0));
        o.lang = "en_us";
        const std::string out = launch::merge_game_options(kGameWritten, o);
        EXPECT_NE(out.find("\nlastServer:myhost:25565\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nlang:en_us\n"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(kGameWritten, kGameWritten + sizeof kGameWritten, '\n'));
        EXPECT_EQ(out.find("fov:110"), std::string::npos) << out;
        EXPECT_FLOAT_EQ(launch::parse_game_options(out).fov, 0.0f);
    }
}

TEST(GameOptions, FloatsAreWrittenLikePercentSixG) {
    EXPECT_EQ(launch::format_option_float(70.0f), "70");
    EXPECT_EQ(launch::format_option_float(0.5f), "0.5");
    EXPECT_EQ(launch::format_option_float(1.0f), "1");
    EXPECT_EQ(launch::format_option_float(0.123456789f), "0.123457");
}

TEST(GameOptions, FileMethodsUseTheGameOrTheVersionFolder) {
    const std::string gf = fixtures::new_game_folder();
    LauncherToolkit tk;
    GameOptions o;
    EXPECT_FALSE(tk.read_game_options(o));  // no file: nothing read
    ASSERT_TRUE(testenv::write_file(gf + "\\options.txt", kGameWritten));
    ASSERT_TRUE(testenv::write_file(gf + "\\versions\\1.12.2\\options.txt", "lang:en_us\r\nfov:90.0\r\n"));

    ASSERT_TRUE(tk.read_game_options(o));
    EXPECT_EQ(o.lang, "zh_cn");
    ASSERT_TRUE(tk.read_game_options(o, 1, "1.12.2"));
    EXPECT_EQ(o.lang, "en_us");
    EXPECT_FALSE(tk.read_game_options(o, 1, "..\\..\\x"));

    o.lang = "ja_jp";
    ASSERT_TRUE(tk.write_game_options(o, 1, "1.12.2"));
    EXPECT_EQ(testenv::read_file(gf + "\\versions\\1.12.2\\options.txt"), "lang:ja_jp\r\nfov:90.0\r\n");
    EXPECT_EQ(testenv::read_file(gf + "\\options.txt"), kGameWritten);
    EXPECT_FALSE(tk.write_game_options(o, 1, "no such version"));
    EXPECT_FALSE(tk.write_game_options(o, 1, "..\\escape"));
}

}  // namespace
