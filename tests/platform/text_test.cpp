#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "platform/com.h"

using platform::from_utf16;
using platform::to_utf16;

// The build turns narrow literals into code page 936 bytes.
TEST(Charset, NarrowLiteralsAreCodePage936) {
    EXPECT_EQ(std::string("中文"), std::string("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(std::string("引号"), std::string("\xD2\xFD\xBA\xC5"));
}

TEST(Text, RoundTripsBetweenCodePages) {
    const std::string gbk = "启动游戏 1.20.1 \\ ok";
    const std::string utf8 = reinterpret_cast<const char*>(u8"启动游戏 1.20.1 \\ ok");
    EXPECT_EQ(to_utf16(gbk, 936), u"启动游戏 1.20.1 \\ ok");
    EXPECT_EQ(from_utf16(to_utf16(gbk, 936), 65001), utf8);
    EXPECT_EQ(from_utf16(to_utf16(utf8, 65001), 936), gbk);
    EXPECT_EQ(to_utf16("", 936), u"");
}

TEST(Text, CharactersOutsideCodePage936BecomeQuestionMarks) {
    EXPECT_EQ(from_utf16(u"a\u0e01\u00e9", 936), "a?\xA8\xA6");  // Thai is not in 936; pinyin e is
}

TEST(Com, ScopesNestAndBalance) {
    EXPECT_EQ(platform::ComScope::depth(), 0);
    {
        platform::ComScope a;
        EXPECT_TRUE(a.ok());
        {
            platform::ComScope b;
            EXPECT_EQ(platform::ComScope::depth(), 2);
        }
        EXPECT_EQ(platform::ComScope::depth(), 1);
    }
    EXPECT_EQ(platform::ComScope::depth(), 0);
}

// The system's conversions count in int: a longer text must not come back
// as an empty "conversion". Only the length is looked at before the
// refusal, so a view over a small buffer stands in for a 2 GiB text.
TEST(Text, TextsOverTheConversionLimitFailLoudly) {
    static const char narrow[16] = "abc";
    static const wchar_t wide[16] = L"abc";
    const size_t over = static_cast<size_t>(INT_MAX) + 1;
    EXPECT_THROW(platform::to_wide(std::string_view(narrow, over)), std::length_error);
    EXPECT_THROW(platform::from_wide(std::wstring_view(wide, over)), std::length_error);
    EXPECT_EQ(platform::to_wide(std::string_view(narrow, 3)), L"abc");
    EXPECT_EQ(platform::from_wide(std::wstring_view(wide, 3)), "abc");
}
