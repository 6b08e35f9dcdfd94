/*
 * Checks that json_text_to_utf16 and json_text_from_utf16 give exactly what the platform's code
 * page 936 conversion gives, both on a fixed table of strings and on pseudo-random bytes and
 * UTF-16 units. expect_same_as_platform tests both directions for one input, and takes the wide
 * text for the backward check from the platform's own decoding.
 */
#include "core/json/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace {

// The engine converts ASCII itself and hands the rest to the platform in
// one joined call; the answer must be what one platform call gives.
void expect_same_as_platform(const std::string& gbk) {
    EXPECT_EQ(json::json_text_to_utf16(gbk), platform::to_utf16(gbk, platform::CP_GBK))
        << ::testing::PrintToString(gbk);
    std::u16string wide = platform::to_utf16(gbk, platform::CP_GBK);
    EXPECT_EQ(json::json_text_from_utf16(wide), platform::from_utf16(wide, platform::CP_GBK));
}

TEST(Text, CodePage936Conversions) {
    for (const char* s : {"", "plain ascii", "中文", "a中b文c", "{\"名\":\"值\",\"k\":[\"甲\",1]}",
                          "\x81\x5c\x81\x5c", "x\x80y\xffz", "\x81\x30 tail", "end with lead \x81",
                          "\x81", "\xfe\xfe\xfe", "\xa1\xa1 \xa1"}) {
        expect_same_as_platform(s);
    }
    // The second byte of the pair is 0x5C, yet only the final byte comes out as a backslash, so a
    // lead byte and its trail are converted together.
    EXPECT_EQ(json::json_text_to_utf16("\xd6\xd0\\"), u"\u4e2d\\");  // a trail byte 0x5C is no backslash
    // The string holds five bytes with a zero in the middle, and conversion stops at that zero.
    EXPECT_EQ(json::json_text_to_utf16(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(json::json_text_from_utf16(u"x\u0e01y\u4e2d"), "x?y中");
}

TEST(Text, RandomBytesConvertLikeThePlatform) {
    uint32_t x = 12345;
    auto next = [&x]() {
        // Xorshift with a fixed seed, so every run sees the same 1000 inputs.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int round = 0; round < 1000; ++round) {
        std::string s;
        size_t len = next() % 40;
        for (size_t i = 0; i < len; ++i) {
            uint32_t r = next();
            // Mostly text-like bytes, some of everything.
            unsigned char b = (r & 3) == 0 ? static_cast<unsigned char>(0x20 + (r >> 8) % 0x5f)
                                           : static_cast<unsigned char>(0x80 + (r >> 8) % 0x80);
            // Roughly one byte in 256 is replaced by any value from 1 to 255, so control bytes
            // appear too; zero is never drawn.
            if ((r & 0xff) == 7) b = static_cast<unsigned char>(1 + (r >> 16) % 0xff);
            s.push_back(static_cast<char>(b));
        }
        expect_same_as_platform(s);
        std::u16string w;
        for (size_t i = 0; i < len; ++i) {
            uint32_t r = next();
            // Odd draws give units 0x20 to 0x7F, even draws 0x80 to 0xFFFF, surrogates included.
            w.push_back(static_cast<char16_t>((r & 1) ? 0x20 + r % 0x60 : 0x80 + r % 0xff80));
        }
        EXPECT_EQ(json::json_text_from_utf16(w), platform::from_utf16(w, platform::CP_GBK));
    }
}

}  // namespace
