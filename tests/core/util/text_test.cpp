/*
 * Checks the text helpers by calling each with fixed inputs and comparing the result with the
 * expected one: marker extraction, one-based byte searches, ordered replacement, exact item
 * lookup, ASCII-only case changes, code page round trips, bounded random values, seconds counted
 * from eight o'clock local, lower-case hex and percent encoding. Chinese literals here are code
 * page 936 bytes except the u8 one, which is why a Chinese character counts as two bytes.
 */
#include "core/util/text.h"

#include <gtest/gtest.h>

using namespace util;

// Each got value is computed when the array is built, before any check runs. In "between from
// start", position 4 of "a=1;a=2;" is the first ';', so the search finds the second "a=" and
// yields "2".
TEST(TextSearch, BetweenBeforeAfterLast) {
    struct Case {
        const char* what;
        std::string got, want;
    } cases[] = {
        {"between", text_between("a=1;b=2", "a=", ";"), "1"},
        {"between from start", text_between("a=1;a=2;", "a=", ";", 4), "2"},
        {"right marker missing after left", text_between("x;a=1", "a=", ";"), ""},
        {"left marker missing", text_between("a=1;", "b=", ";"), ""},
        {"quote marker", text_between("id=\"abc\" x", "id=#引号", "#引号"), "abc"},
        {"ignore case", text_between("KEY=v;", "key=", ";", 1, true), "v"},
        {"case matters by default", text_between("KEY=v;", "key=", ";"), ""},
        {"before", text_before("name:value", ":"), "name"},
        {"before missing", text_before("namevalue", ":"), ""},
        {"after last", text_after_last("a.b.c", "."), "c"},
        {"after last missing", text_after_last("abc", "."), ""},
        {"after last, Chinese", text_after_last("版本\\1.20.1", "\\"), "1.20.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Positions count bytes from 1 and -1 means not found, including for an empty needle. The reverse
// search with start 3 looks back from 'b' and finds the dot at 2.
TEST(TextSearch, PositionsAreOneBasedBytes) {
    EXPECT_EQ(find_text("abcabc", "c"), 3);
    EXPECT_EQ(find_text("abcabc", "c", 4), 6);
    EXPECT_EQ(find_text("abcabc", "c", 0), 3);  // 0 or below means 1
    EXPECT_EQ(find_text("abc", "x"), -1);
    EXPECT_EQ(find_text("abc", ""), -1);
    EXPECT_EQ(find_text("中文abc", "abc"), 5);  // two bytes per Chinese character
    EXPECT_EQ(find_text("ABC", "b", 1, true), 2);
    EXPECT_EQ(find_text_reverse("a.b.c", "."), 4);
    EXPECT_EQ(find_text_reverse("a.b.c", ".", 3), 2);
}

// The fourth argument makes case matter. Pairs run one after another over the whole text: "abc"
// becomes "bbc", then "ccc". A count of 2 stops after two replacements; a start of 3 leaves the
// first two bytes alone. An empty search text changes nothing.
TEST(TextReplace, PairsApplyInOrderAndIgnoreCaseByDefault) {
    EXPECT_EQ(replace_text_pairs("Hello hello", -1, 1, false, {{"hello", "x"}}), "x x");
    EXPECT_EQ(replace_text_pairs("Hello hello", -1, 1, true, {{"hello", "x"}}), "Hello x");
    EXPECT_EQ(replace_text_pairs("abc", -1, 1, false, {{"a", "b"}, {"b", "c"}}), "ccc");
    EXPECT_EQ(replace_text_pairs("aaaa", 2, 1, false, {{"a", "b"}}), "bbaa");
    EXPECT_EQ(replace_text_pairs("aaaa", -1, 3, false, {{"a", "b"}}), "aabb");
    EXPECT_EQ(replace_text_pairs("abc", -1, 1, false, {{"", "x"}}), "abc");
}

// "b" matches the third item, not "B", and the index is one-based.
TEST(TextItems, FindItemIsExact) {
    std::vector<std::string> items{"a", "B", "b"};
    EXPECT_EQ(find_text_item(items, "b"), 3);
    EXPECT_EQ(find_text_item(items, "c"), -1);
    EXPECT_EQ(copy_c_string(nullptr), "");
}

TEST(TextCase, AsciiOnlyAndLeavesChineseBytesAlone) {
    // 0xC4 0x61 would turn into 0xC4 0x41 if the trail byte were upper-cased.
    std::string mixed = "A\xC4\x61z";
    EXPECT_EQ(to_upper_ascii(mixed), "A\xC4\x61Z");
    EXPECT_EQ(to_lower_ascii("AbC"), "abc");
}

// to_utf16 returns raw little-endian bytes with the terminating zero, so one character takes four
// bytes. utf8_bytes_to_gbk stops at an embedded zero byte.
TEST(CodePages, RoundTripsWithChineseText) {
    const std::string gbk = "启动游戏：我的世界 1.20";
    const std::string utf8 = reinterpret_cast<const char*>(u8"启动游戏：我的世界 1.20");
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
    EXPECT_EQ(utf8_to_gbk(utf8), gbk);
    EXPECT_EQ(utf8_bytes_to_gbk(utf8), gbk);
    EXPECT_EQ(utf8_bytes_to_gbk(""), "");
    EXPECT_EQ(utf8_bytes_to_gbk(std::string("ab\0cd", 5)), "ab");
    Bytes w = to_utf16("中", 936);
    ASSERT_EQ(w.size(), 4u);  // one character and the terminating zero
    EXPECT_EQ(w.substr(0, 2), std::string("\x2D\x4E", 2));
    EXPECT_EQ(from_utf16(w, 936), "中");
    EXPECT_EQ(from_utf16(to_utf16(utf8), 936), gbk);
}

// Both bounds are inclusive, so equal bounds always return that bound.
TEST(Random, RangesAndText) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(random_int(5, 5), 5u);
    for (int i = 0; i < 200; ++i) {
        uint32_t v = random_int(10, 20);
        EXPECT_GE(v, 10u);
        EXPECT_LE(v, 20u);
    }
    // The whole 32-bit range must not divide by zero.
    (void)random_int(0, 0xFFFFFFFFu);
    EXPECT_EQ(random_text(0), "");
    std::string t = random_text(32);
    ASSERT_EQ(t.size(), 32u);
    for (char c : t) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << c;
}

// The zero point is eight o'clock local on the epoch day, so local midnight gives -28800. For the
// third case, 11017 days times 86400 gives 951868800, plus one second.
TEST(Time, SecondsCountFromEightOClockLocal) {
    EXPECT_EQ(local_unix_seconds(LocalTime{1970, 1, 1, 8, 0, 0}), 0);
    EXPECT_EQ(local_unix_seconds(LocalTime{1970, 1, 1, 0, 0, 0}), -8 * 3600);
    EXPECT_EQ(local_unix_seconds(LocalTime{2000, 3, 1, 8, 0, 1}), 951868801);
    // 2038 and later fit: the value is 64-bit.
    EXPECT_EQ(local_unix_seconds(LocalTime{2040, 1, 1, 8, 0, 0}), 2208988800);
    int64_t now = local_unix_seconds();
    EXPECT_GT(now, 1700000000);
}

TEST(Hex, LowerCaseTwoDigitsAByteInOrder) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(lower_hex(bytes, sizeof bytes), "000fa5ff10");
    EXPECT_EQ(lower_hex(bytes, 0), "");
    std::string out = "\\'";
    append_lower_hex(out, "\xB0", 1);
    EXPECT_EQ(out, "\\'b0") << "appends after what is there";
}

// Bytes outside letters, digits and the plain set are escaped as %XX in upper-case hex. A '%'
// listed as plain stays as it is. The embedded zero byte is escaped because the whole string
// length is used.
TEST(PercentEncode, Utf8BytesOutsideThePlainSetAsUpperCaseEscapes) {
    struct Case {
        std::string text, plain, want;
    } cases[] = {
        {"Steve_01", "-_.~", "Steve_01"},
        {"a b/c?d#e", "-_.~", "a%20b%2Fc%3Fd%23e"},
        {"a b/c?d#e", ";,/?:@&=+$-_.!~*'()#", "a%20b/c?d#e"},
        {"\xC4\xE3", "", "%E4%BD%A0"},  // 你 in code page 936
        {std::string("a\0b", 3), "", "a%00b"},
        {"100%", "%", "100%"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text, c.plain), c.want) << c.text;
    EXPECT_EQ(percent_encode_utf8("\xE4\xBD\xA0 /", "/"), "%E4%BD%A0%20/") << "UTF-8 bytes go as they are";
}
