// The INI document: the encodings a player's editor may save Tavro.ini in,
// and values that would break the file's lines.
#include "core/util/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "platform/text.h"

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

// -Dname=Łódź😀: letters code page 936 lacks, and a character beyond the
// basic plane (a surrogate pair in UTF-16).
const std::u16string kWide = u"-Dname=\u0141\u00F3d\u017A\U0001F600";

std::string utf8_of(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One text in each Unicode encoding an editor may save it in.
struct Unicode {
    const char* what;
    std::string (*bytes)(const std::u16string&);
};
const Unicode kUnicode[] = {
    {"UTF-8 without BOM", [](const std::u16string& t) { return utf8_of(t); }},
    {"UTF-8 with BOM", [](const std::u16string& t) { return "\xEF\xBB\xBF" + utf8_of(t); }},
    {"UTF-16 LE with BOM", [](const std::u16string& t) { return utf16(t, false); }},
    {"UTF-16 BE with BOM", [](const std::u16string& t) { return utf16(t, true); }},
    {"UTF-16 LE without BOM", [](const std::u16string& t) { return utf16(t, false).substr(2); }},
    {"UTF-16 BE without BOM", [](const std::u16string& t) { return utf16(t, true).substr(2); }},
};

// A save writes every setting back; one the player left as it was must
// come out as the same bytes, however the editor wrote it: blanks around
// "=", LF or CR line ends, no end after the last line, and above all the
// characters code page 936 lacks (which the program's own text cannot
// hold, so a rewrite would turn them into "?").
TEST(IniUnchanged, AValueSetToWhatItWasKeepsEveryByte) {
    const std::u16string text = u"; mine\r\n[Launch]\r\nJava_path = D:\\\u0141\u00F3d\u017A\\javaw.exe \r\n[Game]\nJvm_instruct=" +
                                kWide + u"\nWindow_width=1000\rBefore_instruct=cmd /c";
    for (const Unicode& u : kUnicode) {
        SCOPED_TRACE(u.what);
        const std::string bytes = u.bytes(text);
        IniFile ini(bytes);
        EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
        EXPECT_EQ(ini.get("Game", "Before_instruct"), "cmd /c");
        for (const char* key : {"Jvm_instruct", "Window_width", "Before_instruct"})
            ASSERT_TRUE(ini.set("Game", key, ini.get("Game", key)));
        ASSERT_TRUE(ini.set("Launch", "Java_path", ini.get("Launch", "Java_path")));
        EXPECT_TRUE(ini.text() == bytes) << "written back as a different text";
    }
    const std::string gbk = "[Launch]\nJava_path = " + kPath936 + " \r\n[Game]\rWindow_width=1000";
    IniFile ini(gbk);
    ASSERT_TRUE(ini.set("Launch", "Java_path", kPath936));
    ASSERT_TRUE(ini.set("Game", "Window_width", "1000"));
    EXPECT_EQ(ini.text(), gbk);
}

// Bytes in a code page 936 file that are not its text (a lone lead byte at
// the end of a value or before a byte that cannot follow it) would come
// back from a box changed: the value is
// not held, get() gives it as a box gives it back, and set to that, the
// line keeps every byte. Text of the code page is held as it is.
TEST(IniUnchanged, BytesThatAreNotCodePage936TextAreNotHeldAndComeBackAsTheyWere) {
    struct Case {
        const char* what;
        std::string value;
        bool held;
    } cases[] = {
        {"a lone lead byte at the end", "abc\x81", false},
        {"a lead byte before a byte no trail is", "-Da=\x81\x7F -Db", false},
        {"Chinese text and the euro sign", "-Dcity=" + kNew936.substr(7) + " \x80", true},
        {"ASCII", "-Xmx2G", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = "[Game]\r\nJvm_instruct=" + c.value + "\r\nWindow_width=854\r\n";
        IniFile ini(file);
        ASSERT_EQ(ini.encoding(), IniEncoding::cp936);
        EXPECT_TRUE(ini.whole());
        EXPECT_EQ(ini.held("Game", "Jvm_instruct"), c.held);
        // What a box shows and gives back.
        const std::string box = platform::u16_to_gbk(platform::gbk_to_u16(c.value));
        EXPECT_EQ(ini.get("Game", "Jvm_instruct"), box);
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", box));
        EXPECT_TRUE(ini.text() == file) << "written back as a different text";
        // A change is the player's: the new text is written.
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", "-Xmx1G"));
        EXPECT_EQ(ini.text(), "[Game]\r\nJvm_instruct=-Xmx1G\r\nWindow_width=854\r\n");
    }
}

// A changed value keeps the characters of the file that the change did not
// touch, and takes new ones in the file's encoding.
TEST(IniUnchanged, AChangedValueKeepsTheFilesOwnCharacters) {
    const std::u16string before = u"[Game]\r\nJvm_instruct = " + kWide + u" -Xmx1G\r\n";
    const std::u16string after = u"[Game]\r\nJvm_instruct = " + kWide + u" -Xmx2G -Dcity=\u5F20\u4E09\r\n";
    for (const Unicode& u : kUnicode) {
        SCOPED_TRACE(u.what);
        IniFile ini(u.bytes(before));
        // What the settings box holds after the player's edit: the program's
        // own text, in which the file's Ł, ź and 😀 could only be "?".
        std::string box = ini.get("Game", "Jvm_instruct");
        const size_t at = box.find("-Xmx1G");
        ASSERT_NE(at, std::string::npos) << box;
        box.replace(at, 6, "-Xmx2G -Dcity=" + kNew936.substr(7));
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", box));
        EXPECT_TRUE(ini.text() == u.bytes(after)) << "the file's characters were not kept";
        EXPECT_EQ(IniFile(ini.text()).get("Game", "Jvm_instruct"), box);
    }
}

// UTF-16 without a byte-order mark (as some editors save it) is read as
// UTF-16, not as code page 936 bytes with a NUL after every letter.
TEST(IniEncodings, UnmarkedUtf16IsRecognisedAndWrittenBackUnmarked) {
    const std::u16string text = u"[Launch]\r\nJava_path=D:\\\u6E38\u620F\\javaw.exe\r\n[Game]\r\nWindow_width=1000\r\n";
    const std::u16string added = text + u"Jvm_instruct=-Dname=\u5F20\u4E09\r\n";
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        const std::string bytes = utf16(text, big).substr(2);
        IniFile ini(bytes);
        EXPECT_EQ(ini.encoding(), big ? IniEncoding::utf16be_nobom : IniEncoding::utf16le_nobom);
        EXPECT_EQ(ini.get("Launch", "Java_path"), kPath936);
        EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
        EXPECT_EQ(ini.text(), bytes);
        ASSERT_TRUE(ini.set("Game", "Jvm_instruct", kNew936));
        EXPECT_EQ(ini.text(), utf16(added, big).substr(2));
    }
}

// Unmarked UTF-16 whose text is mostly beyond ASCII (Chinese values) has
// few NUL halves, and one cut mid-character has an odd length: both are
// still UTF-16, never code page 936 bytes that every setting falls back
// from. The cut one is not whole, as marked UTF-16 cut so is not.
TEST(IniEncodings, UnmarkedUtf16OfChineseTextOrOfOddLengthIsUtf16) {
    std::u16string chinese;
    for (int i = 0; i < 400; ++i) chinese += static_cast<char16_t>(0x4E00 + i * 37 % 0x5000);
    const std::u16string text = u"[Game]\r\nJvm_instruct=" + chinese + u"\r\nWindow_width=1000\r\n";
    const std::string chinese936 = platform::u16_to_gbk(chinese);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        const std::string bytes = utf16(text, big).substr(2);
        IniFile ini(bytes);
        EXPECT_EQ(ini.encoding(), big ? IniEncoding::utf16be_nobom : IniEncoding::utf16le_nobom);
        EXPECT_TRUE(ini.whole());
        EXPECT_EQ(ini.get("Game", "Jvm_instruct"), chinese936);
        EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
        EXPECT_EQ(ini.text(), bytes);

        const std::string cut = utf16(u"[Game]\r\nWindow_width=1000\r\nJvm_instruct=-Xmx1G\r\n", big).substr(2) + "\x4E";
        IniFile odd(cut);
        EXPECT_EQ(odd.encoding(), big ? IniEncoding::utf16be_nobom : IniEncoding::utf16le_nobom);
        EXPECT_FALSE(odd.whole());
        EXPECT_EQ(odd.get("Game", "Window_width"), "1000");
        EXPECT_EQ(odd.get("Game", "Jvm_instruct"), "-Xmx1G");
    }
    // Code page 936 text with a stray NUL is still that, not UTF-16.
    const std::string stray = "[Game]\r\nWindow_width=1000\r\nJvm_instruct=-Xmx1GB" + std::string(1, '\0') + "\r\n";
    IniFile ini(stray);
    EXPECT_EQ(ini.encoding(), IniEncoding::cp936);
    EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
}

// Old editors of another system end lines with CR alone.
TEST(IniValues, ALoneCarriageReturnEndsALine) {
    const std::string text = "[Launch]\rJava_mem=2048\r[Game]\rWindow_width=1000\rJvm_instruct=-Xmx1G";
    IniFile ini(text);
    EXPECT_EQ(ini.get("Launch", "Java_mem"), "2048");
    EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
    EXPECT_EQ(ini.get("Game", "Jvm_instruct"), "-Xmx1G");
    EXPECT_EQ(ini.text(), text);
    ASSERT_TRUE(ini.set("Game", "Window_width", "1280"));
    ASSERT_TRUE(ini.set("Game", "Window_height", "720"));
    EXPECT_EQ(ini.text(), "[Launch]\rJava_mem=2048\r[Game]\rWindow_width=1280\rJvm_instruct=-Xmx1G\r\nWindow_height=720\r\n");
}

// Bytes that are not all understood. The lines that were read as usual;
// the others are left out (never taken for keys); the document is not
// whole, and its save keeps the file aside, byte for byte, before writing
// the lines it understood into a new one.
TEST(IniWhole, AFileNotReadWholeIsKeptAsideNeverWrittenOver) {
    const std::string width = "[Game]\r\nWindow_width=1000\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a NUL inside code page 936 text", width + "Jvm_instruct=-Xmx1G" + std::string(1, '\0') + "[Launch]\r\n"},
        {"half a character after UTF-16", utf16(u"[Game]\r\nWindow_width=1000\r\n", false) + "x"},
        {"a NUL character in UTF-16",
         utf16(u"[Game]\r\nWindow_width=1000\r\nJvm_instruct=a" + std::u16string(1, u'\0') + u"b\r\n", true)},
        {"bytes that are no UTF-8 after a UTF-8 mark", "\xEF\xBB\xBF" + width + "Jvm_instruct=\xFF\xC0\r\n"},
        {"NUL bytes that make no UTF-16", width + std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini(c.bytes);
        EXPECT_FALSE(ini.whole());
        EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
        EXPECT_EQ(ini.get("Game", "Jvm_instruct"), "");
        EXPECT_FALSE(ini.has("Launch", "Java_path"));

        const std::string folder = testenv::temp_folder("ini");
        const std::string path = folder + "\\Tavro.ini";
        ASSERT_TRUE(testenv::write_file(path, c.bytes));
        bool read = false;
        IniFile loaded = util::load_ini_file(path, &read);
        EXPECT_TRUE(read);
        EXPECT_FALSE(loaded.whole());
        ASSERT_TRUE(loaded.set("Game", "Window_height", "720"));
        ASSERT_TRUE(util::save_ini_file_keeping(path, loaded));
        const std::vector<std::string> kept = testenv::kept_copies_in(folder, "Tavro.ini");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(testenv::read_file(folder + "\\" + kept[0]) == c.bytes) << "the kept file is not the one found";
        IniFile again = util::load_ini_file(path);
        EXPECT_TRUE(again.whole());
        EXPECT_EQ(again.get("Game", "Window_width"), "1000");
        EXPECT_EQ(again.get("Game", "Window_height"), "720");
    }
    // What is read whole is saved in place.
    for (const Encoded& e : encodings()) {
        SCOPED_TRACE(e.what);
        EXPECT_TRUE(IniFile(e.before).whole());
        const std::string folder = testenv::temp_folder("ini");
        ASSERT_TRUE(testenv::write_file(folder + "\\Tavro.ini", e.before));
        ASSERT_TRUE(util::save_ini_file_keeping(folder + "\\Tavro.ini", util::load_ini_file(folder + "\\Tavro.ini")));
        EXPECT_EQ(testenv::files_in(folder), std::vector<std::string>{"Tavro.ini"});
    }
}

// A file far larger than any settings file is not read into memory: it is
// no settings file, and it is kept aside as one not read whole.
TEST(IniWhole, AFileLargerThanAnySettingsFileIsNotRead) {
    const std::string folder = testenv::temp_folder("ini");
    const std::string path = folder + "\\Tavro.ini";
    ASSERT_TRUE(testenv::write_file(path, "[Game]\r\nWindow_width=1000\r\n" + std::string((64u << 20) + 1, ' ')));
    bool read = false;
    IniFile ini = util::load_ini_file(path, &read);
    EXPECT_TRUE(read);
    EXPECT_FALSE(ini.whole());
    EXPECT_EQ(ini.get("Game", "Window_width"), "");
    ASSERT_TRUE(util::save_ini_file_keeping(path, ini));
    EXPECT_EQ(testenv::files_in(folder).size(), 2u);
}

}  // namespace

namespace {

// A settings file at the largest size the reader takes is read; a save that
// would make it larger (the close adds the keys it lacks) is refused, and
// the file stays as it was: written, the next start would refuse it and
// the save after that would put every setting back to its default.
TEST(IniWhole, ASaveNeverWritesWhatTheReadWouldRefuse) {
    const std::string folder = testenv::temp_folder("ini");
    const std::string path = folder + "\\Tavro.ini";
    const std::string head = "[Game]\r\nWindow_width=1000\r\n;";
    const std::string bytes = head + std::string((64u << 20) - head.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(bytes.size(), 64u << 20);
    ASSERT_TRUE(testenv::write_file(path, bytes));
    bool read = false;
    IniFile ini = util::load_ini_file(path, &read);
    EXPECT_TRUE(read);
    EXPECT_TRUE(ini.whole());
    EXPECT_EQ(ini.get("Game", "Window_width"), "1000");
    // The same size is written back; one byte more is not.
    ASSERT_TRUE(ini.set("Game", "Window_width", "1280"));
    EXPECT_TRUE(util::save_ini_file_keeping(path, ini));
    EXPECT_EQ(util::load_ini_file(path).get("Game", "Window_width"), "1280");
    ASSERT_TRUE(ini.set("Game", "Window_width", "12800"));
    EXPECT_FALSE(util::save_ini_file_keeping(path, ini));
    ASSERT_TRUE(ini.set("Game", "Window_height", "720"));
    EXPECT_FALSE(util::save_ini_file(path, ini));
    EXPECT_EQ(testenv::files_in(folder), std::vector<std::string>{"Tavro.ini"});
    const std::string after = testenv::read_file(path);
    EXPECT_EQ(after.size(), 64u << 20);
    EXPECT_EQ(after.substr(0, 38), "[Game]\r\nWindow_width=1280\r\n;xxxxxxxxxx");
}

}  // namespace
