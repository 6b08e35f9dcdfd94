// The INI document: the encodings a player's editor may save Tavro.ini in,
// and values that would break the file's lines.
#include "core/util/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "core/util/files.h"

namespace {

using util::IniEncoding;
using util::IniFile;

// Code page 936 bytes of the two sample texts.
const std::string kPath936 = "D:\\\xD3\xCE\xCF\xB7\\javaw.exe";  // D:\游戏\javaw.exe
const std::string kNew936 = "-Dname=\xD5\xC5\xC8\xFD";            // -Dname=张三

// The same text in each encoding a file may come in (ASCII-only lines apart
// from the two sample values).
std::string utf16(const std::u16string& text, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

struct Encoded {
    IniEncoding encoding;
    const char* what;
    std::string before;  // the file as the editor saved it
    std::string after;   // the same file after Jvm_instruct is set to kNew936
};

std::vector<Encoded> encodings() {
    const std::u16string u_before = u"[Launch]\r\nJava_path=D:\\\u6E38\u620F\\javaw.exe\r\n[Game]\r\nWindow_width=1000\r\n";
    const std::u16string u_after =
        u"[Launch]\r\nJava_path=D:\\\u6E38\u620F\\javaw.exe\r\n[Game]\r\nWindow_width=1000\r\nJvm_instruct=-Dname=\u5F20\u4E09\r\n";
    const std::string utf8_before = "[Launch]\r\nJava_path=D:\\\xE6\xB8\xB8\xE6\x88\x8F\\javaw.exe\r\n[Game]\r\nWindow_width=1000\r\n";
    const std::string utf8_after = utf8_before + "Jvm_instruct=-Dname=\xE5\xBC\xA0\xE4\xB8\x89\r\n";
    const std::string gbk_before = "[Launch]\r\nJava_path=" + kPath936 + "\r\n[Game]\r\nWindow_width=1000\r\n";
    const std::string gbk_after = gbk_before + "Jvm_instruct=" + kNew936 + "\r\n";
    return {
        {IniEncoding::utf16le, "UTF-16 LE with BOM", utf16(u_before, false), utf16(u_after, false)},
        {IniEncoding::utf16be, "UTF-16 BE with BOM", utf16(u_before, true), utf16(u_after, true)},
        {IniEncoding::utf8_bom, "UTF-8 with BOM", "\xEF\xBB\xBF" + utf8_before, "\xEF\xBB\xBF" + utf8_after},
        {IniEncoding::utf8, "UTF-8 without BOM", utf8_before, utf8_after},
        {IniEncoding::cp936, "code page 936", gbk_before, gbk_after},
    };
}

TEST(IniEncodings, EachIsReadAndWrittenBackInTheEncodingItWasReadIn) {
    for (const Encoded& e : encodings()) {
        SCOPED_TRACE(e.what);
        IniFile ini(e.before);
        EXPECT_EQ(ini.encoding(), e.encoding);
        EXPECT_EQ(ini.get("Launch", "Java_path"), kPath936);
        EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
        EXPECT_EQ(ini.text(), e.before);  // unchanged: the same bytes
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", kNew936));
        EXPECT_EQ(ini.text(), e.after);
        // and through the file, as the settings are saved and read
        const std::string path = testenv::temp_folder("ini") + "\\Tavro.ini";
        ASSERT_TRUE(testenv::write_file(path, e.before));
        IniFile loaded = util::load_ini_file(path);
        ASSERT_TRUE(loaded.set("Game", "Jvm_instruct", kNew936));
        ASSERT_TRUE(util::save_ini_file(path, loaded));
        EXPECT_EQ(testenv::read_file(path), e.after);
        EXPECT_EQ(util::load_ini_file(path).get("Game", "Jvm_instruct"), kNew936);
    }
}

TEST(IniEncodings, ANewOrAsciiOnlyFileIsCodePage936) {
    EXPECT_EQ(IniFile().encoding(), IniEncoding::cp936);
    IniFile ascii("[A]\r\nx=1\r\n");
    EXPECT_EQ(ascii.encoding(), IniEncoding::cp936);
    ASSERT_TRUE(ascii.set("A", "y", kNew936));
    EXPECT_EQ(ascii.text(), "[A]\r\nx=1\r\ny=" + kNew936 + "\r\n");
}

// A value, key or section name that holds a line break would become lines
// of its own: new keys or sections the next read takes for real ones.
TEST(IniValues, WhatWouldBreakALineIsRefusedAndChangesNothing) {
    const std::string text = "[Game]\r\nJvm_instruct=-Xmx1G\r\n";
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"Game", "Jvm_instruct", "-Xmx2G\r\n[Launch]\r\nJava_path=C:\\evil\\javaw.exe"},
        {"Game", "Jvm_instruct", "-Xmx2G\nJava_path=x"},
        {"Game", "Jvm_instruct", "-Xmx2G\rJava_path=x"},
        {"Game", "Jvm_instruct", std::string("-Xmx2G\0x", 8)},
        {"Game", "Jvm\r\nJava_path", "x"},
        {"Game", "Java_path=x", "y"},
        {"Game]\r\n[Launch", "Java_path", "x"},
        {"Game]x", "Java_path", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + std::string("/") + c.key);
        IniFile ini(text);
        EXPECT_FALSE(ini.set(c.section, c.key, c.value));
        EXPECT_EQ(ini.text(), text);
        IniFile again(ini.text());
        EXPECT_EQ(again.get("Game", "Jvm_instruct"), "-Xmx1G");
        EXPECT_FALSE(again.has("Launch", "Java_path"));
        EXPECT_FALSE(again.has("Game", "Java_path"));
    }
}

// Long values are written whole and read back whole.
TEST(IniValues, AFourMillionCharacterValueRoundTripsWhole) {
    const std::string path = testenv::temp_folder("ini") + "\\Tavro.ini";
    const std::string value = "-Dlong=" + std::string(4000000, 'x');
    IniFile ini;
    ASSERT_TRUE(ini.set("Game", "Jvm_instruct", value));
    ASSERT_TRUE(util::save_ini_file(path, ini));
    EXPECT_EQ(util::load_ini_file(path).get("Game", "Jvm_instruct"), value);
}

}  // namespace
