// The settings file: defaults, read rules, what is written and what is kept.
#include <gtest/gtest.h>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/ini_file.h"
#include "platform/text.h"
#include "program/state.h"
#include "ui/startup.h"
#include "ui/settings.h"

using ui::LauncherSettings;

namespace {

LauncherSettings from_text(const std::string& text) { return ui::read_settings(util::IniFile(text)); }

}  // namespace

TEST(IniFile, KeysAndSectionsIgnoreCaseAndValuesAreTrimmed) {
    util::IniFile ini("; note\r\n[launch]\r\n java_PATH =  C:\\j\\javaw.exe  \r\n\r\n[Game]\nWindow_width=900\n");
    EXPECT_EQ(ini.get("Launch", "Java_path"), "C:\\j\\javaw.exe");
    EXPECT_EQ(ini.get("GAME", "window_width"), "900");
    EXPECT_EQ(ini.get("Game", "missing"), "");
    EXPECT_EQ(ini.get("Nope", "Window_width"), "");
}

TEST(IniFile, SetReplacesInPlaceAndAppendsNewKeysAndSections) {
    util::IniFile ini("; keep me\r\n[A]\r\nx=1\r\nother=keep\r\n\r\n[B]\r\ny=2\r\n");
    ini.set("a", "X", "5");
    ini.set("A", "z", "3");
    ini.set("C", "w", "4");
    EXPECT_EQ(ini.text(), "; keep me\r\n[A]\r\nx=5\r\nother=keep\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST(Settings, NoFileGivesTheDefaults) {
    LauncherSettings s = from_text("");
    EXPECT_EQ(s.java_path, "");
    EXPECT_TRUE(s.java_mem_auto);
    EXPECT_FALSE(s.version_alone);
    EXPECT_FALSE(s.show_game_log);
    EXPECT_FALSE(s.defect_uncheck);
    EXPECT_TRUE(s.natives_unzip);
    EXPECT_TRUE(s.json_fix);
    EXPECT_EQ(s.window_width, "854");
    EXPECT_EQ(s.window_height, "480");
    EXPECT_EQ(s.download_thread, 16);
    EXPECT_EQ(s.download_radio, ui::RADIO_MCBBS);
    EXPECT_EQ(ui::download_source_of_radio(s.download_radio), 2);
    EXPECT_EQ(s.main_blur, 10);
    EXPECT_EQ(s.page_blur, 40);
    EXPECT_TRUE(s.color_auto);
    EXPECT_EQ(s.color, 238u | (92u << 8) | (92u << 16));
    EXPECT_TRUE(s.mcbbs_news);
    EXPECT_TRUE(s.update_notice);
    EXPECT_EQ(s.launch_down, ui::AFTER_MINIMISE);
}

TEST(Settings, ReadRulesForOddValues) {
    struct Case {
        const char* ini;
        void (*check)(const LauncherSettings&);
    } cases[] = {
        {"[Launch]\nJava_mem_auto=yes\nVersion_alone=yes\n",
         [](const LauncherSettings& s) { EXPECT_FALSE(s.java_mem_auto); EXPECT_TRUE(s.version_alone); }},
        {"[Theme]\nMain_blur=255\nPage_blur=-1\n",
         [](const LauncherSettings& s) { EXPECT_EQ(s.main_blur, 10); EXPECT_EQ(s.page_blur, 40); }},
        {"[Theme]\nMain_blur=0\nPage_blur=254\n",
         [](const LauncherSettings& s) { EXPECT_EQ(s.main_blur, 0); EXPECT_EQ(s.page_blur, 254); }},
        {"[Download]\ndownload_api=7\n",
         [](const LauncherSettings& s) { EXPECT_EQ(s.download_radio, ui::RADIO_MCBBS); }},
        {"[Download]\ndownload_api=0\n", [](const LauncherSettings& s) {
             EXPECT_EQ(s.download_radio, ui::RADIO_MIX);
             EXPECT_EQ(ui::download_source_of_radio(s.download_radio), 2);
         }},
        {"[Download]\ndownload_api=1\n", [](const LauncherSettings& s) {
             EXPECT_EQ(ui::download_source_of_radio(s.download_radio), 0);
         }},
        {"[Download]\ndownload_api=2\ndownload_thread=abc\n", [](const LauncherSettings& s) {
             EXPECT_EQ(ui::download_source_of_radio(s.download_radio), 1);
             EXPECT_EQ(s.download_thread, 0);
         }},
        {"[Download]\ndownload_api=x\n", [](const LauncherSettings& s) { EXPECT_EQ(s.download_radio, ui::RADIO_MIX); }},
        {"[Program]\nLaunch_down=1\n", [](const LauncherSettings& s) { EXPECT_EQ(s.launch_down, ui::AFTER_CLOSE); }},
        {"[Program]\nLaunch_down=2\n", [](const LauncherSettings& s) { EXPECT_EQ(s.launch_down, ui::AFTER_NOTHING); }},
        {"[Program]\nLaunch_down=3\n", [](const LauncherSettings& s) { EXPECT_EQ(s.launch_down, ui::AFTER_MINIMISE); }},
        {"[Theme]\nColor=4278190090\n", [](const LauncherSettings& s) { EXPECT_EQ(s.color, 10u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        c.check(from_text(c.ini));
    }
}

TEST(Settings, EveryKeyIsWrittenWithTheDefaultsOnAFirstSave) {
    std::string dir = testenv::temp_folder("settings");
    std::string path = dir + "\\Tavro.ini";
    LauncherSettings s;
    s.java_path = "C:\\Java\\bin\\javaw.exe";
    s.java_mem = "1024";
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    EXPECT_EQ(testenv::read_file(path),
              "[Launch]\r\nJava_path=C:\\Java\\bin\\javaw.exe\r\nJava_mem=1024\r\nJava_mem_auto=true\r\n"
              "Version_alone=false\r\nShow_game_log=false\r\nDefect_uncheck=false\r\nNatives_unzip=true\r\n"
              "Json_fix=true\r\n[Game]\r\nBefore_instruct=\r\nAfter_instruct=\r\nJvm_instruct=\r\n"
              "Server_Auto_join=false\r\nServer_Auto_join_ipport=\r\nWindow_width=854\r\nWindow_height=480\r\n"
              "[Download]\r\ndownload_thread=16\r\ndownload_api=3\r\n[Theme]\r\nMain_blur=10\r\nPage_blur=40\r\n"
              "Color_Auto=true\r\nColor=6053102\r\n[Notice]\r\nMcbbs_news=true\r\n[Program]\r\nUpdate_notice=true\r\n"
              "Launch_down=0\r\n");
}

TEST(Settings, AStoredFileRoundTripsUnchanged) {
    std::string dir = testenv::temp_folder("settings");
    std::string path = dir + "\\Tavro.ini";
    std::string text =
        "[Launch]\r\nJava_path=D:\\jdk\\bin\\javaw.exe\r\nJava_mem=3000\r\nJava_mem_auto=false\r\n"
        "Version_alone=true\r\nShow_game_log=true\r\nDefect_uncheck=true\r\nNatives_unzip=false\r\n"
        "Json_fix=false\r\nlast_select=1.20.1\r\n[Game]\r\nBefore_instruct=cmd /c\r\nAfter_instruct=--demo\r\n"
        "Jvm_instruct=-Dx=1\r\nServer_Auto_join=true\r\nServer_Auto_join_ipport=127.0.0.1:25565\r\n"
        "Window_width=1280\r\nWindow_height=720\r\n[Download]\r\ndownload_thread=64\r\ndownload_api=2\r\n"
        "[Theme]\r\nMain_blur=0\r\nPage_blur=200\r\nColor_Auto=false\r\nColor=1971210\r\n[Notice]\r\n"
        "Mcbbs_news=false\r\n[Program]\r\nUpdate_notice=false\r\nLaunch_down=2\r\n[Extra]\r\nmine=kept\r\n";
    ASSERT_TRUE(testenv::write_file(path, text));
    LauncherSettings s = ui::read_settings(util::load_ini_file(path));
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    EXPECT_EQ(testenv::read_file(path), text);
    EXPECT_EQ(ui::read_last_select(path), "1.20.1");
}

namespace {

std::string utf16_bytes(const std::u16string& text, bool big_endian, bool mark) {
    std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

}  // namespace

// Every close saves every setting. Where the player changed none, the file
// comes back byte for byte, whatever its encoding and however its values
// are written (a text that reads as the setting is the setting); where the
// player changed one, only that value changes.
TEST(Settings, ASaveKeepsEveryValueThePlayerDidNotChange) {
    const std::u16string text =
        u"[Launch]\r\nJava_path=D:\\\u0141\u00F3d\u017A\\bin\\javaw.exe\r\nJava_mem = 2048\r\nJava_mem_auto=yes\r\n"
        u"Version_alone=TRUE\r\nShow_game_log=false\r\nDefect_uncheck=false\r\nNatives_unzip=true\r\n"
        u"Json_fix=true\r\nlast_select=1.20.1-\u0141\r\n"
        u"[Game]\nBefore_instruct=\nAfter_instruct=--demo\nJvm_instruct=-Dname=\u0141\u00F3d\u017A\U0001F600\n"
        u"Server_Auto_join=false\nServer_Auto_join_ipport=\nWindow_width=1280\nWindow_height = 720\n"
        u"[Download]\r\ndownload_thread=064\r\ndownload_api=7\r\n"
        u"[Theme]\r\nMain_blur=300\r\nPage_blur=40\r\nColor_Auto=true\r\nColor=0006053102\r\n"
        u"[Notice]\r\nMcbbs_news=true\r\n[Program]\r\nUpdate_notice=true\r\nLaunch_down=0";
    struct Encoding {
        const char* what;
        std::string (*bytes)(const std::u16string&);
    } encodings[] = {
        {"UTF-8", [](const std::u16string& t) { return platform::u16_to_utf8(t); }},
        {"UTF-8 with BOM", [](const std::u16string& t) { return "\xEF\xBB\xBF" + platform::u16_to_utf8(t); }},
        {"UTF-16 LE with BOM", [](const std::u16string& t) { return utf16_bytes(t, false, true); }},
        {"UTF-16 LE without BOM", [](const std::u16string& t) { return utf16_bytes(t, false, false); }},
        {"UTF-16 BE without BOM", [](const std::u16string& t) { return utf16_bytes(t, true, false); }},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.what);
        const std::string path = testenv::temp_folder("settings") + "\\Tavro.ini";
        const std::string bytes = e.bytes(text);
        ASSERT_TRUE(testenv::write_file(path, bytes));
        LauncherSettings s = ui::read_settings(util::load_ini_file(path));
        EXPECT_EQ(s.java_mem, "2048");
        EXPECT_EQ(s.window_width, "1280");
        EXPECT_FALSE(s.java_mem_auto);
        ASSERT_TRUE(ui::save_settings_file(path, s, {}));
        EXPECT_TRUE(testenv::read_file(path) == bytes) << "a value the player did not change was rewritten";

        // The player widens the game window; nothing else changes.
        s = ui::read_settings(util::load_ini_file(path));
        s.window_width = "1600";
        ASSERT_TRUE(ui::save_settings_file(path, s, {}));
        std::u16string widened = text;
        widened.replace(widened.find(u"1280"), 4, u"1600");
        EXPECT_TRUE(testenv::read_file(path) == e.bytes(widened)) << "more than the width changed";
        EXPECT_EQ(ui::read_settings(util::load_ini_file(path)).window_width, "1600");
    }
}

// What the player did not change since the launcher read the file is not
// the launcher's to write: an editor's change made while the launcher ran
// (the player fixing a file the start could not read) stays, and so does a
// value a box shows otherwise than the file holds it (a byte of code page
// 936 that is no character). Only what the player changed is written.
TEST(Settings, ASaveWritesOnlyWhatThePlayerChangedSinceTheLoad) {
    const std::string path = testenv::temp_folder("settings") + "\\Tavro.ini";
    ASSERT_TRUE(testenv::write_file(path, "[Launch]\r\nJava_mem=2048\r\n[Game]\r\nJvm_instruct=abc\x81\r\n"
                                          "Window_width=854\r\n[Theme]\r\nMain_blur=10\r\n"));
    // What the boxes hold once loaded: each text as a box gives it back.
    LauncherSettings loaded = ui::read_settings(util::load_ini_file(path));
    loaded.jvm_instruct = platform::u16_to_gbk(platform::gbk_to_u16(loaded.jvm_instruct));
    EXPECT_EQ(loaded.unheld, std::vector<std::string>{"Jvm_instruct"});

    // Nothing changed: the keys the file lacked are written, and every
    // byte of those it had stays.
    ASSERT_TRUE(ui::save_settings_file(path, loaded, {}, &loaded));
    const std::string found = testenv::read_file(path);
    EXPECT_EQ(found.rfind("[Launch]\r\nJava_mem=2048\r\n", 0), 0u) << found;
    EXPECT_NE(found.find("\r\nJvm_instruct=abc\x81\r\nWindow_width=854\r\n"), std::string::npos) << found;
    EXPECT_NE(found.find("\r\nWindow_height=480\r\n"), std::string::npos) << found;
    ASSERT_TRUE(ui::save_settings_file(path, loaded, {}, &loaded));
    EXPECT_TRUE(testenv::read_file(path) == found) << "a value the player did not change was rewritten";

    // An editor changes the memory and the blur meanwhile; the player, in
    // the launcher, widens the window and sets the blur too.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string edited =
        replaced(replaced(found, "Java_mem=2048", "Java_mem=3072"), "Main_blur=10", "Main_blur=30");
    ASSERT_TRUE(testenv::write_file(path, edited));
    LauncherSettings now = loaded;
    now.window_width = "1280";
    now.main_blur = 20;
    ASSERT_TRUE(ui::save_settings_file(path, now, {}, &loaded));
    EXPECT_EQ(testenv::read_file(path),
              replaced(replaced(edited, "Window_width=854", "Window_width=1280"), "Main_blur=30", "Main_blur=20"));
}

// The update manifest's address is a packager's key: empty unless the file
// names one, and a save of the player's settings leaves it as it is.
TEST(Settings, TheUpdateAddressIsReadAndASaveKeepsIt) {
    EXPECT_EQ(ui::read_update_url(util::IniFile("")), "");
    EXPECT_EQ(ui::read_update_url(util::IniFile("[Program]\r\nUpdate_notice=true\r\n")), "");
    std::string dir = testenv::temp_folder("settings");
    std::string path = dir + "\\Tavro.ini";
    const std::string address = "https://localhost/tavro/Update/update.json";
    ASSERT_TRUE(testenv::write_file(path, "[Program]\r\nupdate_URL = " + address + "\r\n"));
    EXPECT_EQ(ui::read_update_url(util::load_ini_file(path)), address);
    ASSERT_TRUE(ui::save_settings_file(path, ui::read_settings(util::load_ini_file(path)), {}));
    EXPECT_EQ(ui::read_update_url(util::load_ini_file(path)), address);
}

TEST(Settings, InvalidBoxesAreNotWrittenAndKeepTheFilesValue) {
    std::string dir = testenv::temp_folder("settings");
    std::string path = dir + "\\Tavro.ini";
    ASSERT_TRUE(testenv::write_file(path, "[Game]\r\nWindow_width=1000\r\n[Launch]\r\nJava_path=C:\\old\\javaw.exe\r\n"));
    LauncherSettings s;
    s.window_width = "0";
    s.java_path = "C:\\nowhere\\JAVAW.EXE";
    ui::SettingsValidity valid;
    valid.window_width = ui::is_valid_window_size(s.window_width, 1920);
    valid.java_path = ui::is_valid_java_path(s.java_path);
    EXPECT_FALSE(valid.window_width);
    EXPECT_FALSE(valid.java_path);
    ASSERT_TRUE(ui::save_settings_file(path, s, valid));
    util::IniFile ini = util::load_ini_file(path);
    EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
    EXPECT_EQ(ini.get("Launch", "Java_path"), "C:\\old\\javaw.exe");
}

TEST(Settings, AFileThatCannotBeReadIsNotOverwritten) {
    // A save reads the file again to keep the keys of no setting; when the
    // path cannot be read as a file, nothing is written over it.
    std::string dir = testenv::temp_folder("settings");
    std::string path = dir + "\\Tavro.ini";
    ASSERT_TRUE(util::ensure_folder_exists(path + "\\inner"));
    EXPECT_FALSE(ui::save_settings_file(path, LauncherSettings{}, {}));
    EXPECT_TRUE(util::is_directory(path));
    EXPECT_FALSE(ui::write_last_select(path, "1.20.1"));
}

// A file with bytes the reader does not understand (here NUL bytes, as a
// crash can leave) is kept aside whole; the settings and the last version
// go into a new file.
TEST(Settings, AFileNotReadWholeIsKeptAsideAndTheSettingsSaved) {
    const std::string dir = testenv::temp_folder("settings");
    const std::string path = dir + "\\Tavro.ini";
    const std::string found = "[Game]\r\nWindow_width=1000\r\n" + std::string(64, '\0');
    ASSERT_TRUE(testenv::write_file(path, found));
    LauncherSettings s = ui::read_settings(util::load_ini_file(path));
    EXPECT_EQ(s.window_width, "1000");
    ASSERT_TRUE(ui::write_last_select(path, "1.20.1"));
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    const std::vector<std::string> kept = testenv::kept_copies_in(dir, "Tavro.ini");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(testenv::read_file(dir + "\\" + kept[0]) == found);
    const util::IniFile now = util::load_ini_file(path);
    EXPECT_TRUE(now.whole());
    EXPECT_EQ(now.get("Game", "Window_width"), "1000");
    EXPECT_EQ(now.get("Launch", "last_select"), "1.20.1");
    EXPECT_EQ(now.get("Theme", "Main_blur"), "10");
}

TEST(Settings, ValidityOfTheCheckedBoxes) {
    std::string dir = testenv::temp_folder("java");
    std::string javaw = dir + "\\javaw.exe";
    ASSERT_TRUE(testenv::write_file(javaw, "MZ"));
    EXPECT_TRUE(ui::is_valid_java_path(javaw));
    EXPECT_FALSE(ui::is_valid_java_path(dir + "\\JAVAW.EXE"));
    EXPECT_FALSE(ui::is_valid_java_path(dir + "\\java.exe"));
    EXPECT_FALSE(ui::is_valid_java_path(dir));
    EXPECT_TRUE(ui::is_valid_memory("256"));
    EXPECT_FALSE(ui::is_valid_memory("255"));
    EXPECT_FALSE(ui::is_valid_memory("many"));
    EXPECT_TRUE(ui::is_valid_window_size("1", 1920));
    EXPECT_TRUE(ui::is_valid_window_size("1920", 1920));
    EXPECT_FALSE(ui::is_valid_window_size("1921", 1920));
    EXPECT_FALSE(ui::is_valid_window_size("0", 1920));
}

TEST(Settings, MemoryRuleIsTheSameAtLoadAndLaunch) {
    EXPECT_EQ(ui::memory_text_for_heap(2048, true), "2048");
    EXPECT_EQ(ui::memory_text_for_heap(256, true), "256");
    // Below 256 the figure is no recommendation: 1024 starts on any Java,
    // where a large figure would stop a 32-bit one.
    EXPECT_EQ(ui::memory_text_for_heap(100, true), "1024");
    EXPECT_EQ(ui::memory_text_for_heap(0, true), "1024");
    EXPECT_EQ(ui::memory_text_for_heap(4096, false), "1024");
}

TEST(Settings, ColourTextAndShift) {
    uint32_t c = 10 | (20 << 8) | (30 << 16);
    EXPECT_EQ(ui::colour_text(c), "●[R:10 G:20 B:30]");
    EXPECT_EQ(ui::colour_text(238 | (92 << 8) | (92 << 16)), "●[R:238 G:92 B:92]");
    EXPECT_EQ(ui::shift_colour(c, -50), 0u);
    EXPECT_EQ(ui::shift_colour(238 | (92 << 8) | (92 << 16), 50), 255u | (142u << 8) | (142u << 16));
    util::IniFile ini;
    LauncherSettings s;
    s.color = c;
    ui::write_settings(ini, s, {});
    EXPECT_EQ(ini.get("Theme", "Color"), std::to_string(10 + 20 * 256 + 30 * 65536));
}

TEST(Startup, MakesTheDataAndGameFoldersAndAgainOnASecondStart) {
    std::string run = testenv::temp_folder("run");
    program::init_game_folder(run);
    EXPECT_EQ(program::data_folder, run + "\\Tavro");
    EXPECT_EQ(program::game_folder, run + "\\.minecraft");
    EXPECT_TRUE(ui::make_program_folders());
    EXPECT_TRUE(util::is_directory(run + "\\Tavro"));
    EXPECT_TRUE(util::is_directory(run + "\\.minecraft"));
    EXPECT_TRUE(ui::make_program_folders());
    EXPECT_EQ(ui::settings_file_path(), run + "\\Tavro\\Tavro.ini");
}

// A text setting the file holds with characters code page 936 lacks (a
// player's UTF-8 or UTF-16 file) is read with "?" in their place: it is
// named as not held, so the launch can stop instead of passing it on
// changed. A code page 936 file holds nothing else; a value the program
// sets anew is held again.
TEST(Settings, TextSettingsTheProgramCannotHoldAreNamed) {
    const std::u16string text = u"[Launch]\r\nJava_path=D:\\\u6E38\u620F\\javaw.exe\r\n[Game]\r\n"
                                u"Jvm_instruct=-Dtavro.test=\u4E2D\u6587\u0141\u00F3d\u017A\U0001F600\r\n"
                                u"After_instruct=--server \u0141\u00F3d\u017A.example\r\nWindow_width=1000\r\n";
    for (const std::string& bytes : {platform::u16_to_utf8(text), [&] {
                                         std::string out = "\xFF\xFE";
                                         for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
                                         return out;
                                     }()}) {
        util::IniFile ini(bytes);
        EXPECT_TRUE(ini.held("Launch", "Java_path"));
        EXPECT_FALSE(ini.held("Game", "Jvm_instruct"));
        EXPECT_TRUE(ini.held("Game", "Missing"));
        const LauncherSettings s = ui::read_settings(ini);
        EXPECT_EQ(s.unheld, (std::vector<std::string>{"After_instruct", "Jvm_instruct"}));
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", "-Xmx2G"));
        EXPECT_TRUE(ini.held("Game", "Jvm_instruct"));
        // A change that keeps the file's own characters keeps them unheld.
        ASSERT_TRUE(ini.set("Game", "After_instruct", s.after_instruct + " --port 1"));
        EXPECT_FALSE(ini.held("Game", "After_instruct"));
        EXPECT_EQ(ui::read_settings(ini).unheld, std::vector<std::string>{"After_instruct"});
    }
    EXPECT_TRUE(from_text("[Game]\r\nJvm_instruct=-Dname=\xD5\xC5\xC8\xFD?\r\n").unheld.empty());
}

// The version chosen goes with a save when it is given (a choice the file
// could not take when it was made); an equal one keeps the file's bytes,
// and none leaves the file's own.
TEST(Settings, ASaveWritesTheVersionChosenWhenItIsGiven) {
    const std::string path = testenv::temp_folder("last-select") + "\\Tavro.ini";
    const std::string file = "[Launch]\r\nlast_select = 1.20.1 \r\n";
    ASSERT_TRUE(testenv::write_file(path, file));
    LauncherSettings s = ui::read_settings(util::load_ini_file(path));
    EXPECT_EQ(s.last_select, "1.20.1");
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    EXPECT_EQ(testenv::read_file(path).find(file), 0u) << "an unchanged choice changed the file's line";
    s.last_select = "1.8.9";
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    EXPECT_EQ(ui::read_last_select(path), "1.8.9");
    s.last_select.clear();
    ASSERT_TRUE(ui::write_last_select(path, "fabric"));
    ASSERT_TRUE(ui::save_settings_file(path, s, {}));
    EXPECT_EQ(ui::read_last_select(path), "fabric");
}
