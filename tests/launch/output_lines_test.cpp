// The game's output cut into whole lines, whatever the reads cut: line
// ends of every kind, two-byte characters, a line longer than the longest
// held, and what is left when the stream ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/detail/output_lines.h"

namespace {

// Feeds the pieces in turn; each feed's result, then the finish's.
std::vector<std::string> run(const std::vector<std::string>& pieces) {
    launch::WholeLines lines;
    std::vector<std::string> out;
    for (const std::string& p : pieces) out.push_back(lines.feed(p));
    out.push_back(lines.finish());
    return out;
}

}  // namespace

TEST(WholeLines, LetsOutOnlyLinesThatEnded) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces, out;
    } cases[] = {
        {"a line in three reads", {"he", "llo wor", "ld\r\n"}, {"", "", "hello world\r\n", ""}},
        {"two lines and a begun one", {"a\r\nb\r\nc"}, {"a\r\nb\r\n", "c\r\n"}},
        {"LF alone ends a line", {"a\nb\n"}, {"a\r\nb\r\n", ""}},
        {"CR alone ends a line", {"a\rb\r"}, {"a\r\nb\r\n", ""}},
        {"CR LF cut between two reads", {"a\r", "\nb\r\n"}, {"a\r\n", "b\r\n", ""}},
        {"CR then a line", {"a\r", "b\r\n"}, {"a\r\n", "b\r\n", ""}},
        {"empty lines stay", {"\r\n\r\n\n"}, {"\r\n\r\n\r\n", ""}},
        {"a character cut by the reads", {"x\xD6", "\xD0y\r\n"}, {"", "x\xD6\xD0y\r\n", ""}},
        {"a second byte that is a backslash", {"\x95", "\x5C\r\n"}, {"", "\x95\x5C\r\n", ""}},
        {"a first byte before a line's end", {"bad \xD6\r\nnext\r\n"}, {"bad ?\r\nnext\r\n", ""}},
        {"a first byte at the stream's end", {"cut \xE4"}, {"", "cut ?\r\n"}},
        {"nothing", {}, {""}},
        {"only a line's end", {"\r\n"}, {"\r\n", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.pieces), c.out);
    }
}

// A line longer than the longest held is let out in pieces of the
// longest, never cutting a character; by default a megabyte is one line.
TEST(WholeLines, ALineLongerThanTheLongestHeldIsLetOutInPieces) {
    launch::WholeLines four(4);
    EXPECT_EQ(four.feed("abcdefg"), "abcd\r\n");
    // A two-byte character would pass the longest: the piece ends before it.
    EXPECT_EQ(four.feed("h\xD6\xD0i"), "efgh\r\n");
    EXPECT_EQ(four.feed("\r\n"), "\xD6\xD0i\r\n");
    EXPECT_FALSE(four.holding());

    launch::WholeLines lines;
    std::string line;
    for (int i = 0; line.size() < (1u << 20); ++i) line += "方块{" + std::to_string(i) + "}\\ ";
    std::string shown;
    for (size_t at = 0; at < line.size(); at += 256) shown += lines.feed(line.substr(at, 256));
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(lines.holding());
    shown += lines.feed("\r\n");
    EXPECT_TRUE(shown == line + "\r\n") << "the megabyte line is not let out whole";
    EXPECT_FALSE(lines.holding());
}
