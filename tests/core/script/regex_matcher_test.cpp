/*
 * Tests RegexMatcher on code page 936 byte strings: match counts and texts, replacement, the quote
 * marker, byte positions, submatch counts and copying. Each test calls execute with a pattern, a
 * subject and positional flags, then reads results through match_count, match_text, submatch_text,
 * replace and pattern. Match and group numbers start at 1. A failed execute and a matcher never
 * executed both read as no matches and empty texts.
 */
#include "core/script/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com.h"

using json::RegexMatcher;

namespace {

// Concatenates matches 1 to match_count, so the expected string in each row lists every match in
// order.
std::string joined_matches(const RegexMatcher& r) {
    std::string out;
    for (int i = 1; i <= r.match_count(); ++i) out += r.match_text(i);
    return out;
}

}  // namespace

TEST(RegexMatcher, CountsAndTextsAsTheWidthEstimateUsesThem) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool case_sensitive;
        int count;
        const char* joined;
    };
    // With case ignored, [a-z] also takes uppercase letters; ASCII classes never match the
    // double-byte bytes, and a double-byte character with + matches its repeats as one match.
    const Case cases[] = {
        {"[0-9]", "a1b\xd6\xd0" "2c3", false, 3, "123"},
        {"[a-z]", "aBcD\xd6\xd0", true, 2, "ac"},
        {"[a-z]", "aBcD\xd6\xd0", false, 4, "aBcD"},
        {"[A-Z]", "aBcD", true, 2, "BD"},
        {"[a-zA-Z]", "a1B2", true, 2, "aB"},
        {"[0-9]", "none", false, 0, ""},
        {"\xd6\xd0+", "a\xd6\xd0\xd6\xd0z", false, 1, "\xd6\xd0\xd6\xd0"},
    };
    for (const auto& c : cases) {
        RegexMatcher r;
        EXPECT_TRUE(r.execute(c.pattern, c.subject, c.case_sensitive)) << c.pattern;
        EXPECT_EQ(r.match_count(), c.count) << c.pattern << " " << c.subject;
        EXPECT_EQ(joined_matches(r), c.joined) << c.pattern << " " << c.subject;
    }
}

TEST(RegexMatcher, GlobalAndReplace) {
    RegexMatcher r;
    // The fifth argument false stops after the first match, so replace changes one digit; the
    // defaults find all three.
    ASSERT_TRUE(r.execute("[0-9]", "a1b2c3", false, true, false));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_EQ(r.replace("#"), "a#b2c3");
    ASSERT_TRUE(r.execute("[0-9]", "a1b2c3"));
    EXPECT_EQ(r.match_count(), 3);
    EXPECT_EQ(r.replace("#"), "a#b#c#");
    // $1 and $2 take the groups of each match; the double-byte text between the matches is copied
    // unchanged.
    ASSERT_TRUE(r.execute("(\\w+)@(\\w+)", "me@host, \xd6\xd0 you@there"));
    EXPECT_EQ(r.replace("$2 at $1"), "host at me, \xd6\xd0 there at you");
    EXPECT_EQ(r.pattern(), "(\\w+)@(\\w+)");
}

TEST(RegexMatcher, QuoteMarker) {
    RegexMatcher r;
    // With the sixth argument true, each #引号 in the pattern becomes a double quote before
    // matching, and pattern() returns the rewritten form.
    ASSERT_TRUE(r.execute("#引号(\\w+)#引号", "say \"hi\" now", false, true, true, true));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_EQ(r.match_text(1), "\"hi\"");
    EXPECT_EQ(r.pattern(), "\"(\\w+)\"");
    // Without the flag the marker is matched literally, so the quoted word no longer matches.
    ASSERT_TRUE(r.execute("#引号(\\w+)#引号", "say \"hi\" now"));
    EXPECT_EQ(r.match_count(), 0);
    ASSERT_TRUE(r.execute("#引号(\\w+)#引号", "x#引号abc#引号y"));
    EXPECT_EQ(r.match_count(), 1);
    EXPECT_EQ(r.submatch_text(1, 1), "abc");
}

TEST(RegexMatcher, InvalidPatternAndOutOfRangeReads) {
    RegexMatcher r;
    // An unparsable pattern returns false and leaves no results; match_text then writes -1 to the
    // position out parameter.
    EXPECT_FALSE(r.execute("(", "abc"));
    EXPECT_EQ(r.match_count(), 0);
    EXPECT_EQ(r.submatch_count(), 0);
    int64_t pos = 7;
    EXPECT_EQ(r.match_text(1, &pos), "");
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(r.replace("x"), "");

    RegexMatcher fresh;  // nothing executed yet
    EXPECT_EQ(fresh.match_count(), 0);
    EXPECT_EQ(fresh.pattern(), "");
    EXPECT_EQ(fresh.match_text(1), "");

    // With one match and two groups, index 0 and one past either count both read as empty.
    ASSERT_TRUE(r.execute("(a)(b)", "ab"));
    EXPECT_EQ(r.match_text(0), "");
    EXPECT_EQ(r.match_text(2), "");
    EXPECT_EQ(r.submatch_text(1, 0), "");
    EXPECT_EQ(r.submatch_text(1, 3), "");
    EXPECT_EQ(r.submatch_text(2, 1), "");
}

TEST(RegexMatcher, PositionsAreByteOffsetsInCodePage936) {
    struct Case {
        const char* pattern;
        const char* subject;
        bool case_sensitive;
        int64_t match_pos;
        int64_t group1_pos;
        int64_t group2_pos;
    };
    // Second row: a double-byte character, 'x', another double-byte character, then "abc", so 'b'
    // starts at byte 2+1+2+1 = 6 and 'c' at 7.
    const Case cases[] = {
        // Two double-byte characters, then the match: byte 4, not 2.
        {"(a)(b)", "\xd6\xd0\xce\xc4" "ab", false, 4, 4, 5},
        {"(b)(c)", "\xd6\xd0x\xce\xc4" "abc", false, 6, 6, 7},
        // An empty group has no occurrence: -2.
        {"a(x?)(b)", "\xd6\xd0" "ab", false, 2, -2, 3},
        // The group's text is looked for from the match on, compared as the
        // expression compares: "A" is found at the "a" when case is ignored.
        {"a(A)", "XaA", false, 1, 1, -99},
        {"a(A)", "XaA", true, 1, 2, -99},
    };
    for (const auto& c : cases) {
        RegexMatcher r;
        ASSERT_TRUE(r.execute(c.pattern, c.subject, c.case_sensitive)) << c.pattern;
        ASSERT_GE(r.match_count(), 1) << c.pattern;
        // Each position starts at -99 so the check also shows that the call wrote it.
        int64_t pos = -99;
        r.match_text(1, &pos);
        EXPECT_EQ(pos, c.match_pos) << c.pattern;
        pos = -99;
        r.submatch_text(1, 1, &pos);
        EXPECT_EQ(pos, c.group1_pos) << c.pattern;
        // -99 in group2_pos marks rows with one group, which skip this check.
        if (c.group2_pos != -99) {
            pos = -99;
            r.submatch_text(1, 2, &pos);
            EXPECT_EQ(pos, c.group2_pos) << c.pattern;
        }
    }
}

TEST(RegexMatcher, SubmatchCount) {
    RegexMatcher r;
    // The optional third group takes no part in the match, yet it counts: submatch_count is 3 and
    // its text is empty.
    ASSERT_TRUE(r.execute("(a)(b)(c)?", "zab"));
    EXPECT_EQ(r.submatch_count(), 3);
    EXPECT_EQ(r.submatch_text(1, 3), "");
    // A run without a match, or a pattern without groups, reports 0.
    ASSERT_TRUE(r.execute("(a)(b)", "none"));
    EXPECT_EQ(r.submatch_count(), 0);
    ASSERT_TRUE(r.execute("ab", "ab"));
    EXPECT_EQ(r.submatch_count(), 0);
}

TEST(RegexMatcher, SlideshowPatternOverAPage) {
    const std::string page =
        "<DIV class=\"slide\">\r\n"
        "<a href=\"http://127.0.0.1/t/1\" title=\"\xb5\xda\xd2\xbb\xcc\xf5\"><IMG SRC=\"http://127.0.0.1/1.png\"></a>\r\n"
        "<a href=\"http://127.0.0.1/t/2\" title=\"Second\"><img src=\"http://127.0.0.1/2.jpg\"></a>\r\n"
        "</DIV>";
    RegexMatcher r;
    // Case is ignored, so the uppercase IMG SRC in the first link matches; the fourth argument
    // turns multiline off and the sixth turns on the marker, so groups 1 to 3 take the attribute
    // values between quotes.
    ASSERT_TRUE(r.execute("<a href=#引号([^#引号]+)#引号 title=#引号([^#引号]*)#引号><img src=#引号([^#引号]+)#引号",
                          page, false, false, true, true));
    ASSERT_EQ(r.match_count(), 2);
    EXPECT_EQ(r.submatch_text(1, 1), "http://127.0.0.1/t/1");
    EXPECT_EQ(r.submatch_text(1, 2), "\xb5\xda\xd2\xbb\xcc\xf5");
    EXPECT_EQ(r.submatch_text(1, 3), "http://127.0.0.1/1.png");
    EXPECT_EQ(r.submatch_text(2, 2), "Second");
    EXPECT_EQ(r.submatch_text(2, 3), "http://127.0.0.1/2.jpg");
}

TEST(RegexMatcher, MultilineAnchors) {
    RegexMatcher r;
    // By default ^ matches after each line break as well, finding two; with the fourth argument
    // false only the start of the subject counts.
    ASSERT_TRUE(r.execute("^x", "x1\nx2"));
    EXPECT_EQ(r.match_count(), 2);
    ASSERT_TRUE(r.execute("^x", "x1\nx2", false, false));
    EXPECT_EQ(r.match_count(), 1);
}

TEST(RegexMatcher, CopiesShareResultsAndComStaysBalanced) {
    // The depth is read before and after, so the matchers, the copy and the assignment must leave
    // the COM scope count where it was.
    const int before = platform::ComScope::depth();
    {
        RegexMatcher a;
        ASSERT_TRUE(a.execute("[0-9]", "1a2"));
        RegexMatcher b = a;
        // Releasing a empties only a; b, copied before the release, keeps both matches and can
        // still replace.
        a.release();
        EXPECT_EQ(a.match_count(), 0);
        EXPECT_EQ(b.match_count(), 2);
        EXPECT_EQ(b.replace("_"), "_a_");
        RegexMatcher c;
        c = b;
        // An assigned matcher also reads the results, here the second match.
        EXPECT_EQ(c.match_text(2), "2");
    }
    EXPECT_EQ(platform::ComScope::depth(), before);
}
