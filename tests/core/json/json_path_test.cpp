/*
 * Checks how path text is split into key and index steps, how those steps are followed through a
 * parsed document, and how create_path builds whatever nodes are missing along a path. steps_of
 * turns a parsed path into a compact "K:key I:n" string, so each syntax case is a single string
 * comparison.
 */
#include "core/json/json_path.h"

#include <gtest/gtest.h>

#include "json_test_util.h"

using json::JsonDocument;
using json::PathStep;

namespace {

// Steps are joined by single spaces, so an empty or dots-only path gives "". Indexes go through
// std::to_string and are widened unit by unit, which works because digits and '-' are ASCII.
std::u16string steps_of(std::u16string_view path) {
    std::u16string out;
    for (const PathStep& s : json::parse_json_path(path)) {
        if (!out.empty()) out += u" ";
        if (s.kind == json::PATH_KEY) {
            out += u"K:" + s.key;
        } else {
            std::string n = std::to_string(s.index);
            out += u"I:" + std::u16string(n.begin(), n.end());
        }
    }
    return out;
}

// The cases cover escaped dots, brackets and backslashes, a backslash kept before other
// characters, dropped empty keys, "[]" as index 0, leading-number reads such as "[+4x]" giving 4,
// and an overlong index clamped to 2147483647.
TEST(Path, Syntax) {
    struct Case {
        const char16_t* path;
        const char16_t* steps;
    } cases[] = {
        {u"a.b[2].c", u"K:a K:b I:2 K:c"},
        {u"[0]", u"I:0"},
        {u"a[1][2]", u"K:a I:1 I:2"},
        {u"x\\.y", u"K:x.y"},
        {u"a\\[0\\]", u"K:a[0]"},
        {u"a\\\\.b", u"K:a\\ K:b"},
        {u"a\\q", u"K:a\\q"},
        {u"a..b", u"K:a K:b"},
        {u".", u""},
        {u"", u""},
        {u"[]", u"I:0"},
        {u"a]b", u"K:b"},
        {u"[-1]", u"I:-1"},
        {u"[+4x]", u"I:4"},
        {u"[99999999999]", u"I:2147483647"},
        {u"[1.5]", u"K:1 I:1"},
        {u" a b .c", u"K: a b  K:c"},
        {u"\u540d\u5b57[3]", u"K:\u540d\u5b57 I:3"},
    };
    // The path is printed with a failure so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(steps_of(c.path), c.steps) << ::testing::PrintToString(std::u16string(c.path));
}

TEST(Path, Resolve) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"o\":{\"x\":1,\"y\":2,\"z\":3},\"a\":[10,20,30],\"d.k\":4,\"b\\\\s\":5}"));
    json::JsonNode* root = d.native_node();
    auto at = [&](const char16_t* p) { return json_test::dump(json::resolve_path(root, p)); };
    // An empty or dots-only path returns the root pointer itself, not a copy.
    EXPECT_EQ(json::resolve_path(root, u""), root);
    EXPECT_EQ(json::resolve_path(root, u"..."), root);
    // An index on an object picks a member by order, so "o[1]" is y with 2, and "[1]" at the root
    // is the array a.
    EXPECT_EQ(at(u"o[1]"), u"I:2");
    EXPECT_EQ(at(u"[1][2]"), u"I:30");
    EXPECT_EQ(at(u"a.x"), u"<nothing>");
    EXPECT_EQ(at(u"a[-1]"), u"<nothing>");
    EXPECT_EQ(at(u"a[3]"), u"<nothing>");
    EXPECT_EQ(at(u"o.x.y"), u"<nothing>");
    // An unescaped dot splits "d.k" into two keys, which misses the member literally named "d.k".
    EXPECT_EQ(at(u"d.k"), u"<nothing>");
    EXPECT_EQ(at(u"d\\.k"), u"I:4");
    EXPECT_EQ(at(u"b\\s"), u"I:5");   // a lone backslash before s is itself
    EXPECT_EQ(at(u"b\\\\s"), u"I:5");  // doubled, it is one backslash
    EXPECT_EQ(json::resolve_path(nullptr, u""), nullptr);
}

TEST(Path, CreateMakesWhatIsMissing) {
    JsonDocument d;
    d.reset();
    json::JsonNode* n = json::create_path(d.native_node(), u"list[3]");
    ASSERT_NE(n, nullptr);
    // Index 3 of a missing array makes four null elements, and the returned node is the last of
    // them.
    EXPECT_EQ(json_test::dump(d), u"O{list:A[N,N,N,N]}");
    EXPECT_EQ(n, json::resolve_path(d.native_node(), u"list[3]"));
    // A step that meets the wrong kind replaces it by the container it needs.
    json::create_path(d.native_node(), u"list.k");
    EXPECT_EQ(json_test::dump(d), u"O{list:O{k:N}}");
    // The negative index fails, but the array already made for p stays in the tree.
    EXPECT_EQ(json::create_path(d.native_node(), u"p[-1].q"), nullptr);
    EXPECT_EQ(json_test::dump(d), u"O{list:O{k:N},p:A[]}");
    EXPECT_EQ(json::create_path(nullptr, u"a"), nullptr);
}

}  // namespace
