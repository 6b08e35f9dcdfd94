// Drawn text as the player sees it: lines break at CR LF, LF and CR alike,
// a control character leaves no glyph, and a line too long for its place
// ends in an ellipsis after whole characters instead of a glyph cut in two.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/detail/painter.h"
#include "kit/detail/text_layout.h"

namespace {

using kit::detail::Painter;
using kit::detail::Surface;
using kit::detail::TextStyle;

std::vector<std::uint32_t> drawn(const std::wstring& text, int width, int height, bool wrap) {
    Surface surface;
    EXPECT_TRUE(surface.create(width, height));
    if (!surface.valid()) return {};
    {
        Painter painter(surface);
        TextStyle style;
        style.size_pt = 11;
        style.wrap = wrap;
        painter.draw_text(text, {0, 0, static_cast<float>(width), static_cast<float>(height)}, style, 0xFFFFFFFFu);
    }
    return {surface.pixels(), surface.pixels() + static_cast<size_t>(width) * height};
}

int ink(const std::vector<std::uint32_t>& pixels) {
    int n = 0;
    for (std::uint32_t p : pixels)
        if ((p >> 24) > 64) ++n;
    return n;
}

}  // namespace

TEST(TextLines, CrLfLfAndCrBreakLinesAlikeAndControlCharactersDrawNothing) {
    struct Case {
        const wchar_t* text;
        const wchar_t* same_as;
    };
    const Case cases[] = {
        {L"\x8865\x5168\x5931\x8D25\r\nlibraries\\a.jar\r\nb.jar", L"\x8865\x5168\x5931\x8D25\nlibraries\\a.jar\nb.jar"},
        {L"\x8865\x5168\r\nlibraries\\a.jar\r\n", L"\x8865\x5168\nlibraries\\a.jar\n"},
        {L"first\rsecond", L"first\nsecond"},
        {L"ab\x01\x07" L"cd\x1B", L"abcd"},
        {L"name\x7F\x0B", L"name"},
    };
    for (bool wrap : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "wrap " << wrap << ", case " << (&c - cases));
            auto a = drawn(c.text, 240, 80, wrap);
            auto b = drawn(c.same_as, 240, 80, wrap);
            ASSERT_GT(ink(b), 0);
            int differ = 0;
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                if (a[i] != b[i]) ++differ;
            EXPECT_EQ(differ, 0) << "pixels that differ from the text without control characters";
        }
    }
}

TEST(TextLines, ALineTooLongKeepsItsStartAndEndAroundAnEllipsis) {
    // A version and a player name too long for their place.
    for (const std::wstring text : {L"1.20.1-forge-47.1.0-OptiFine_HD_U_I5-release", L"Steve_the_very_long_player_name"}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const int width = 110, height = 24;
        auto narrow = drawn(text, width, height, false);
        ASSERT_GT(ink(narrow), 0);
        // What shows is a whole-character start of the text, "…" and a
        // whole-character end of it.
        size_t head = 0, tail = 0;
        for (size_t h = 1; h < text.size() && head == 0; ++h)
            for (size_t t = 1; h + t < text.size(); ++t)
                if (drawn(text.substr(0, h) + L"\x2026" + text.substr(text.size() - t), width, height, false) ==
                    narrow) {
                    head = h;
                    tail = t;
                    break;
                }
        EXPECT_GT(head, 3u) << "the narrow text is not a start of it, an ellipsis and an end of it";
        EXPECT_GT(tail, 1u);
        // And the ellipsis really shows (GDI+ may drop it for want of room).
        if (head > 0) {
            EXPECT_GT(ink(narrow),
                      ink(drawn(text.substr(0, head) + text.substr(text.size() - tail), width, height, false)))
                << "no ellipsis at the cut";
        }
    }
    // Two long names that differ only at their end still look different.
    EXPECT_NE(drawn(L"1.20.1-forge-47.1.0-OptiFine_HD_U_I5-pre1", 110, 24, false),
              drawn(L"1.20.1-forge-47.1.0-OptiFine_HD_U_I5-pre2", 110, 24, false));
    // A text that fits is drawn whole, with no ellipsis.
    EXPECT_EQ(ink(drawn(L"1.20.1", 110, 24, false)), ink(drawn(L"1.20.1", 600, 24, false)));
}

// A wrapped path breaks at a separator, a sentence beside a Chinese
// character: never inside a name ("1.12." / "2-natives" on two lines).
TEST(TextLines, AWrappedLineBreaksAtAPathSeparatorNotInsideAName) {
    struct Case {
        std::wstring head, tail;
    } cases[] = {
        {L"C:\\Games\\.minecraft\\versions\\1.12.2\\", L"1.12.2-natives"},
        {L"\x89E3\x538B\x5931\x8D25\xFF1A" L"D:/MC/versions/", L"1.20.1-forge-47.1.0"},
        {L"\x5220\x9664\x7248\x672C ", L"1.20.1-forge-47.1.0-OptiFine_HD_U_I5"},
    };
    TextStyle style;
    style.size_pt = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Room for the head and half of what follows, not for the whole.
        const std::wstring part = c.head + c.tail.substr(0, (c.tail.size() + 1) / 2);
        const int width = static_cast<int>(kit::detail::text_width(part, style)) + 2;
        ASSERT_LT(static_cast<float>(width), kit::detail::text_width(c.head + c.tail, style));
        auto wrapped = drawn(c.head + c.tail, width, 80, true);
        auto broken = drawn(c.head + L"\n" + c.tail, width, 80, true);
        // Both lines drawn: the second has ink of its own.
        ASSERT_GT(ink(broken), ink(drawn(c.head, width, 80, true)));
        EXPECT_TRUE(wrapped == broken) << "the line did not break where its last name begins";
    }
}
