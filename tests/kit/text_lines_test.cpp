// Drawn text as the player sees it: lines break at CR LF, LF, CR and the
// line and paragraph separators alike,
// a control character leaves no glyph, and a line too long for its place
// ends in an ellipsis after whole characters instead of a glyph cut in two.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/detail/fonts.h"
#include "kit/detail/painter.h"
#include "kit/detail/text_layout.h"
#include "kit/detail/text_measure.h"
#include "kit/theme.h"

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
        // The line and paragraph separators end a line as LF does, not as
        // a box for a glyph the font lacks.
        {L"first\x2028second\x2029third", L"first\nsecond\nthird"},
        {L"first\r\n\x2028second", L"first\n\nsecond"},
        {L"ab\x01\x07" L"cd\x1B", L"abcd"},
        {L"name\x7F\x0B", L"name"},
        // A run of the other direction left open by a cut would turn the
        // launcher's own words after it around.
        {L"\x5220\x9664 \x202E" L"exe.txt\x202C", L"\x5220\x9664 exe.txt"},
        {L"\x2067name\x2069 \x2066x\x202B", L"name x"},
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
        // A dot that begins a folder's name opens it: it closes nothing.
        {L"C:\\Users\\Player\\AppData\\Roaming\\", L".minecraft\\versions"},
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

// Chinese line breaking: a closing mark (。，、；：？！）」』” and their
// ASCII kin) never begins a line, an opening one (（「『“) never ends one; the
// character before such a mark goes along with it. Each case is given room
// for the text up to the place where a plain break would leave the mark
// alone at a line's start or end, and must draw as the text broken where
// the rule says.
TEST(TextLines, NoLineBeginsWithAClosingMarkNorEndsWithAnOpeningOne) {
    struct Case {
        std::wstring text;
        size_t room;        // the width of the text's first `room` characters
        std::wstring head;  // the first line the rule gives
    } cases[] = {
        // The login failure box: "…是否正常" / "。" before.
        {L"\x672A\x77E5\x9519\x8BEF\x6216\x670D\x52A1\x5668\x65E0\x54CD\x5E94\xFF0C\x8BF7\x68C0\x67E5\x60A8\x7684"
         L"\x7F51\x7EDC\x8FDE\x63A5\x662F\x5426\x6B63\x5E38\x3002",
         25,
         L"\x672A\x77E5\x9519\x8BEF\x6216\x670D\x52A1\x5668\x65E0\x54CD\x5E94\xFF0C\x8BF7\x68C0\x67E5\x60A8\x7684"
         L"\x7F51\x7EDC\x8FDE\x63A5\x662F\x5426\x6B63"},
        // The home page's news: "…下载源" / "。" at this room.
        {L"\x5728\x201C\x8BBE\x7F6E\x201D\x4E2D\x53EF\x4EE5\x8C03\x6574 Java\x3001\x5185\x5B58\x548C\x4E0B\x8F7D"
         L"\x6E90\x3002",
         22, L"\x5728\x201C\x8BBE\x7F6E\x201D\x4E2D\x53EF\x4EE5\x8C03\x6574 Java\x3001\x5185\x5B58\x548C\x4E0B\x8F7D"},
        // After an ASCII word the mark takes the whole word along.
        {L"\x5728\x201C\x8BBE\x7F6E\x201D\x4E2D\x53EF\x4EE5\x8C03\x6574 Java\x3001\x5185\x5B58", 15,
         L"\x5728\x201C\x8BBE\x7F6E\x201D\x4E2D\x53EF\x4EE5\x8C03\x6574"},
        {L"\x4E0B\x8F7D\x5931\x8D25\xFF0C\x8BF7\x91CD\x8BD5", 4, L"\x4E0B\x8F7D\x5931"},           // ，
        {L"\x7248\x672C\x540D\x79F0\x3001\x8DEF\x5F84", 4, L"\x7248\x672C\x540D"},                   // 、
        {L"\x5DF2\x5B8C\x6210\x4E0B\x8F7D\xFF1B\x8BF7\x542F\x52A8", 5, L"\x5DF2\x5B8C\x6210\x4E0B"}, // ；
        {L"\x8DEF\x5F84\x65E0\x6548\xFF1A\x8BF7\x91CD\x9009", 4, L"\x8DEF\x5F84\x65E0"},             // ：
        {L"\x662F\x5426\x5220\x9664\x5B83\xFF1F\x597D", 5, L"\x662F\x5426\x5220\x9664"},              // ？
        {L"\x767B\x5F55\x6210\x529F\xFF01\x597D", 4, L"\x767B\x5F55\x6210"},                          // ！
        {L"\xFF08\x79BB\x7EBF\x6A21\x5F0F\xFF09\x5E10\x6237", 5, L"\xFF08\x79BB\x7EBF\x6A21"},        // ）
        {L"\x70B9\x51FB\x300C\x542F\x52A8\x300D\x6309\x94AE", 5, L"\x70B9\x51FB\x300C\x542F"},        // 」
        {L"\x6253\x5F00\x300E\x8BBE\x7F6E\x300F\x9875\x9762", 5, L"\x6253\x5F00\x300E\x8BBE"},        // 』
        {L"\x70B9\x51FB\x201C\x542F\x52A8\x6E38\x620F\x201D\x5373\x53EF", 7,
         L"\x70B9\x51FB\x201C\x542F\x52A8\x6E38"},                                                    // ”
        {L"\x8BF7\x68C0\x67E5\x7F51\x7EDC, \x7136\x540E", 5, L"\x8BF7\x68C0\x67E5\x7F51"},            // ,
        {L"\x5DF2\x7ECF\x5B8C\x6210. \x597D", 4, L"\x5DF2\x7ECF\x5B8C"},                              // .
        {L"\x8D26\x6237(\x79BB\x7EBF)\x5DF2\x52A0", 5, L"\x8D26\x6237(\x79BB"},                       // )
        // Opening marks: the room reaches just past the mark.
        {L"\x8BF7\x70B9\x51FB\x201C\x542F\x52A8\x6E38\x620F\x201D", 4, L"\x8BF7\x70B9\x51FB"},        // “
        {L"\x8BF7\x6253\x5F00\xFF08\x8BBE\x7F6E\xFF09", 4, L"\x8BF7\x6253\x5F00"},                    // （
        {L"\x8BF7\x70B9\x51FB\x300C\x542F\x52A8\x300D", 4, L"\x8BF7\x70B9\x51FB"},                    // 「
        {L"\x8BF7\x6253\x5F00\x300E\x8BBE\x7F6E\x300F", 4, L"\x8BF7\x6253\x5F00"},                    // 『
        {L"\x8D26\x6237\x540D\x79F0(\x79BB\x7EBF)", 5, L"\x8D26\x6237\x540D\x79F0"},                  // (
    };
    TextStyle style;
    style.size_pt = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Room for the first `room` characters and a pixel of the next.
        const int width = static_cast<int>(kit::detail::text_width(c.text.substr(0, c.room), style)) + 2;
        ASSERT_LT(static_cast<float>(width - 1), kit::detail::text_width(c.text.substr(0, c.room + 1), style));
        std::wstring tail = c.text.substr(c.head.size());
        while (!tail.empty() && tail.front() == L' ') tail.erase(0, 1);
        std::wstring head = c.head;
        while (!head.empty() && head.back() == L' ') head.pop_back();
        auto wrapped = drawn(c.text, width, 80, true);
        ASSERT_GT(ink(wrapped), 0);
        EXPECT_TRUE(wrapped == drawn(head + L"\n" + tail, width, 80, true))
            << "not broken after the first " << head.size() << " characters";
    }
}

// A line's width comes from its characters' advances, measured once per
// character and style: it must be what GDI+ gives the line whole, or a
// wrap would break where the line still fits (or draw past its place).
TEST(TextLines, ALineIsAsWideAsGdiplusMeasuresIt) {
    const std::wstring texts[] = {
        L"\x65E0\x6CD5\x89E3\x538B\x6587\x4EF6\xFF1A" L"C:\\Users\\Player\\AppData\\Roaming\\.minecraft\\versions",
        L"server refused the login because token expired",
        L"\x672A\x77E5\x9519\x8BEF\x6216\x670D\x52A1\x5668\x65E0\x54CD\x5E94\xFF0C\x8BF7\x68C0\x67E5",
        L"WWWW iiii llll .... ,,,, MMMM 1.20.1-forge-47.1.0",
        L"emoji \xD83D\xDE00 and \x2026 \x201C\x5F15\x53F7\x201D",
    };
    for (float size : {kit::kFontSmall, kit::kFontLarge, 13.0f})
        for (bool bold : {false, true}) {
            TextStyle style;
            style.size_pt = size;
            style.bold = bold;
            for (const std::wstring& text : texts)
                for (size_t n = 1; n <= text.size(); ++n) {
                    // GDI+ counts a line's trailing spaces on some systems and
                    // not on others; a wrapped line ends before its spaces.
                    if (text[n - 1] == L' ') continue;
                    const std::wstring part = text.substr(0, n);
                    EXPECT_NEAR(kit::detail::text_width(part, style), kit::detail::measured_width(part, style), 0.01)
                        << "text " << (&text - texts) << ", its first " << n << " characters, at " << size
                        << " pt" << (bold ? " bold" : "");
                }
        }
}

// A wrapping text longer than its place shows the lines the place holds,
// the last one ending with "…": the reader sees that it goes on, and no
// line is cut through its middle at the place's bottom edge.
TEST(TextLines, AWrappedTextLongerThanItsPlaceEndsWithAnEllipsis) {
    TextStyle style;
    style.size_pt = 11;
    style.wrap = true;
    const float pitch = kit::detail::line_measure(style).line_pitch();
    ASSERT_GT(pitch, 0);
    const int two_lines = static_cast<int>(2 * pitch) + 1;
    struct Case {
        std::wstring text, shown;
    } cases[] = {
        {L"first line\nsecond line\nthird line", L"first line\nsecond line\x2026"},
        {L"first line\r\nsecond line\r\n\r\nthird", L"first line\nsecond line\x2026"},
        // Nothing more to show: no ellipsis.
        {L"first line\nsecond line\n  \n", L"first line\nsecond line"},
        // Server texts of any length come to the same two lines.
        {L"first line\nsecond line\n" + std::wstring(4 << 20, L'x'), L"first line\nsecond line\x2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto shown = drawn(c.text, 240, two_lines, true);
        ASSERT_GT(ink(shown), 0);
        EXPECT_TRUE(shown == drawn(c.shown, 240, two_lines, true)) << "not the two lines, with an ellipsis if cut";
    }
}

// Characters beyond the Basic Multilingual Plane are kept one by one, so a
// text of thousands of different ones lets the kept ones go: a line of
// them is measured right before, during and after that.
TEST(TextLines, ThousandsOfRareCharactersAreMeasuredRightAsTheKeptOnesGo) {
    TextStyle style;
    style.size_pt = 11;
    std::wstring rare;
    for (char32_t c = 0x20000; c < 0x20000 + 10000; ++c) {
        rare += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        rare += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const std::wstring emoji = L"a\xD83D\xDE00 b\xD83D\xDE01 c";
    EXPECT_NEAR(kit::detail::text_width(emoji, style), kit::detail::measured_width(emoji, style), 0.01);
    for (size_t at = 0; at < rare.size(); at += 2000) {
        const std::wstring part = rare.substr(at, 2000);
        EXPECT_NEAR(kit::detail::text_width(part, style), kit::detail::measured_width(part, style), 0.01)
            << "the rare characters from the " << at / 2 << "th";
        const std::wstring line = emoji + rare.substr(at, 40);
        EXPECT_NEAR(kit::detail::text_width(line, style), kit::detail::measured_width(line, style), 0.01)
            << "after " << at / 2 << " rare characters";
    }
}

namespace {

TextStyle style_of_size(float size, bool wrap) {
    TextStyle style;
    style.size_pt = size;
    style.wrap = wrap;
    return style;
}

std::vector<std::wstring> lines_of(const std::wstring& text) {
    std::vector<std::wstring> out(1);
    for (wchar_t c : text) {
        if (c == L'\n') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

}  // namespace

// A label, a button or a title that does not wrap shows the lines its
// place holds, the last of them ending with "…" where more follow, and is
// laid out no further: a text of tens of thousands of lines from a server
// (a title, a version's name) costs what those lines cost.
TEST(TextLines, ANonWrappingTextShowsOnlyTheLinesItsPlaceHolds) {
    const TextStyle style = style_of_size(11, false);
    const float pitch = kit::detail::line_measure(style).line_pitch();
    ASSERT_GT(pitch, 0);
    struct Case {
        const wchar_t* end;
        int count;
        int shown;  // lines the place holds
    } cases[] = {
        {L"\n", 3, 1}, {L"\r", 3, 1}, {L"\r\n", 3, 1}, {L"\n", 3, 2},
        {L"\n", 4096, 1}, {L"\r\n", 4096, 3}, {L"\r", 65536, 1}, {L"\n", 65536, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " lines, " << c.shown << " shown, end " << int(c.end[0])
                                        << (c.end[1] ? "+LF" : ""));
        std::wstring text;
        for (int i = 0; i < c.count; ++i) text += L"line " + std::to_wstring(i) + c.end;
        const float height = c.shown * pitch + 1;
        const auto lines = lines_of(kit::detail::laid_out(text, 300, height, style));
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.shown));
        for (int i = 0; i + 1 < c.shown; ++i) EXPECT_EQ(lines[i], L"line " + std::to_wstring(i));
        EXPECT_EQ(lines.back(), L"line " + std::to_wstring(c.shown - 1) + L"\x2026") << "no sign that more follows";
    }
    // What the player sees: the first line and "…", not the middle of the
    // text centred in the place.
    const int one_line = static_cast<int>(pitch) + 2;
    auto shown = drawn(L"first\nsecond\nthird", 240, one_line, false);
    ASSERT_GT(ink(shown), 0);
    EXPECT_TRUE(shown == drawn(L"first\x2026", 240, one_line, false));
    // Nothing left to show after the last line: no "…".
    EXPECT_EQ(kit::detail::laid_out(L"first\n \r\n", 240, static_cast<float>(one_line), style), L"first");
    // A line of a megabyte in a place of one line keeps its start and end.
    const std::wstring long_line = L"start" + std::wstring(1 << 20, L'x') + L"end";
    const std::wstring fitted = kit::detail::laid_out(long_line + L"\nnext", 300, static_cast<float>(one_line), style);
    EXPECT_EQ(fitted.substr(0, 5), L"start");
    EXPECT_LT(fitted.size(), 200u);
}

namespace {

// Characters drawn on the one before them: a mark, a variation selector,
// a skin tone, a joiner and what it joins.
bool joins_the_one_before(std::wstring_view text, size_t i) {
    const wchar_t c = text[i];
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D || (c >= 0x0E31 && c <= 0x0E3A) ||
        (c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F) || (c >= 0x20D0 && c <= 0x20FF))
        return true;
    if (c >= 0xDC00 && c <= 0xDFFF) return true;  // the second half of a pair
    if (i > 0 && text[i - 1] == 0x200D) return true;
    // A skin tone (U+1F3FB-1F3FF) or the second letter of a flag.
    if (c == 0xD83C && i + 1 < text.size() && text[i + 1] >= 0xDFFB && text[i + 1] <= 0xDFFF) return true;
    return false;
}

}  // namespace

// A cut with "…" (a line too long, a wrapped text with more to show) and a
// wrapped line's break never part a mark from the character it is drawn on,
// nor a surrogate pair, a skin tone, a joined emoji or a flag's two letters.
TEST(TextLines, ACutNeverPartsAMarkFromItsBase) {
    const std::wstring flag = L"\xD83C\xDDE8\xD83C\xDDF3";          // CN
    const std::wstring thumb = L"\xD83D\xDC4D\xD83C\xDFFD";         // a thumb, medium skin
    const std::wstring family = L"\xD83D\xDC68\x200D\xD83D\xDC69\x200D\xD83D\xDC67";
    auto repeat = [](const std::wstring& unit, int n) {
        std::wstring out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    const std::wstring texts[] = {
        repeat(L"e\x0301", 60),                     // é as e and its accent
        repeat(L"a\x0308\x0304", 40),               // two marks on a base
        repeat(L"\x2764\xFE0F", 40),                // a heart with its emoji selector
        repeat(L"\x05E9\x05C1\x05B8", 40),           // Hebrew with its points, right to left
        repeat(L"\x0E01\x0E35\x0E48", 40),           // Thai with its marks
        repeat(thumb, 30), repeat(flag, 30), repeat(family + L" ", 12),
        L"\x4E2D\x0301\x6587\x0301\xFF0C\x0301" + repeat(L"\x5B57\x0301", 30),  // marks on Chinese
    };
    for (bool wrap : {false, true})
        for (const std::wstring& text : texts)
            for (int width = 20; width <= 260; width += 3) {
                SCOPED_TRACE(testing::Message() << "text " << (&text - texts) << ", width " << width
                                                << (wrap ? ", wrapped" : ""));
                const TextStyle style = style_of_size(11, wrap);
                const float two_lines = 2 * kit::detail::line_measure(style).line_pitch() + 1;
                const std::wstring out = kit::detail::laid_out(text, static_cast<float>(width), two_lines, style);
                ASSERT_FALSE(out.empty());
                // Every line, and every part beside a "…", begins with a
                // character of its own and follows whole characters.
                for (size_t i = 0; i < out.size(); ++i) {
                    const bool starts = i == 0 || out[i - 1] == L'\n' || out[i - 1] == L'\x2026';
                    if (starts && out[i] != L'\x2026' && out[i] != L'\n') {
                        ASSERT_FALSE(joins_the_one_before(out, i)) << "a line or cut begins with a joining character "
                                                                    << std::hex << int(out[i]) << " at " << std::dec << i;
                    }
                    if (out[i] == L'\x2026' || out[i] == L'\n') {
                        // What came before it in the text is followed by it whole.
                        size_t begin = i;
                        while (begin > 0 && out[begin - 1] != L'\n' && out[begin - 1] != L'\x2026') --begin;
                        const std::wstring before = out.substr(begin, i - begin);
                        const size_t at = text.find(before);
                        if (before.empty() || at == std::wstring::npos) continue;
                        const size_t next = at + before.size();
                        ASSERT_FALSE(next < text.size() && joins_the_one_before(text, next))
                            << "\"" << i << "\": a cut right before a joining character " << std::hex << int(text[next]);
                    }
                }
            }
}

// Characters that take no room (zero-width spaces and joiners, direction
// marks, a byte-order mark, a run of marks on one base, spaces at a
// wrapped line's end) are not counted as room taken: a text padded with a
// million of them still shows what follows them, and costs no more than
// what shows.
TEST(TextLines, InvisibleCharactersDoNotPushTheTextPastWhatShows) {
    const std::wstring pads[] = {
        std::wstring(1 << 20, L'\x200B'), std::wstring(1 << 20, L'\xFEFF'), std::wstring(1 << 20, L'\x200D'),
        std::wstring(1 << 20, L'\x200E'), std::wstring(1 << 20, L'\x2060'), std::wstring(1 << 20, L'\x0301'),
        std::wstring(1 << 20, L'\xFE0F'),
        // Spaces take room, but a wrapped line ends in as many as come.
        std::wstring(1 << 20, L' '), std::wstring(1 << 20, L'\t'),
    };
    for (bool wrap : {false, true})
        for (const std::wstring& pad : pads) {
            SCOPED_TRACE(testing::Message() << "pad " << std::hex << int(pad[0]) << (wrap ? ", wrapped" : ""));
            const TextStyle style = style_of_size(11, wrap);
            const float three_lines = 3 * kit::detail::line_measure(style).line_pitch() + 1;
            const std::wstring out =
                kit::detail::laid_out(L"ok" + pad + L" message", 382, three_lines, style);
            EXPECT_NE(out.find(L"message"), std::wstring::npos) << "the text after the padding does not show";
            EXPECT_LT(out.size(), 1000u) << "the padding is laid out whole";
        }
}
