#include "core/json/json_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json/json_path.h"
#include "json_test_util.h"

using json::JsonDocument;

namespace {

JsonDocument doc(const char* text) {
    JsonDocument d;
    EXPECT_TRUE(d.reset(text)) << text;
    return d;
}

std::vector<std::string> keys(const JsonDocument& d, const char* path = "") {
    std::vector<std::string> out;
    d.key_names(path, out);
    return out;
}

// ---------------------------------------------------------------- sort

TEST(SortKeys, LocaleOrderNotCodeUnits) {
    JsonDocument d = doc("{\"b\":1,\"a\":2,\"C\":3}");
    EXPECT_TRUE(d.sort_keys());
    EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_TRUE(d.sort_keys_w(u"", true));
    EXPECT_EQ(keys(d), (std::vector<std::string>{"C", "b", "a"}));
    // Lookup is by key, whatever the order; new keys go last.
    EXPECT_EQ(d.get_integer("a"), 2);
    d.set_integer("A", 4);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"C", "b", "a", "A"}));
    EXPECT_EQ(d.serialize(), "{\"C\":3,\"b\":1,\"a\":2,\"A\":4}");
}

TEST(SortKeys, CollationRules) {
    // Symbols, then digits, then letters; case breaks ties, lower first;
    // hyphens and apostrophes only count last.
    std::vector<std::u16string> expected = {u"_x", u"1", u"10", u"2", u"a", u"A", u"ab", u"Ab", u"a-c", u"b", u"\u4e2d"};
    for (size_t i = 0; i + 1 < expected.size(); ++i) {
        EXPECT_LT(json::compare_keys(expected[i], expected[i + 1]), 0)
            << ::testing::PrintToString(expected[i]) << " vs " << ::testing::PrintToString(expected[i + 1]);
        EXPECT_GT(json::compare_keys(expected[i + 1], expected[i]), 0);
    }
    EXPECT_EQ(json::compare_keys(u"same", u"same"), 0);
    EXPECT_LT(json::compare_keys(u"co-op", u"coop"), 0);
}

TEST(SortKeys, MissingPathsAndOtherKinds) {
    JsonDocument d = doc("{\"a\":[3,1,2],\"e\":{},\"one\":{\"k\":1}}");
    EXPECT_FALSE(d.sort_keys("missing"));
    EXPECT_FALSE(d.has_path("missing"));
    EXPECT_FALSE(d.sort_keys("a"));
    EXPECT_EQ(d.serialize("a"), "[3,1,2]");
    EXPECT_TRUE(d.sort_keys("e"));
    EXPECT_TRUE(d.sort_keys("one"));
    EXPECT_FALSE(JsonDocument().sort_keys());
}

TEST(SortKeys, ManyKeysAnyOrder) {
    // Sorted, reversed and shuffled inputs, with duplicates in collation
    // (same letters, different case): the result is always in order.
    for (int shape = 0; shape < 3; ++shape) {
        JsonDocument d = doc("{}");
        std::vector<std::string> names;
        for (int i = 0; i < 3000; ++i) names.push_back(std::string(i % 2 ? "K" : "k").append(std::to_string(i)));
        if (shape == 1) std::reverse(names.begin(), names.end());
        if (shape == 2) {
            for (size_t i = 0; i < names.size(); ++i) std::swap(names[i], names[(i * 7919) % names.size()]);
        }
        for (const auto& n : names) d.set_integer(n, 1);
        ASSERT_TRUE(d.sort_keys());
        std::vector<std::u16string> sorted;
        d.key_names_w(u"", sorted);
        ASSERT_EQ(sorted.size(), names.size());
        for (size_t i = 0; i + 1 < sorted.size(); ++i) ASSERT_LE(json::compare_keys(sorted[i], sorted[i + 1]), 0);
        EXPECT_EQ(d.get_integer("k2998"), 1);
    }
}

// ---------------------------------------------------------------- merge

struct MergeCase {
    const char* target;
    const char* path;
    const char* text;
    bool add_new;
    bool answer;
    const char* after;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << json_test::label(c.text); }


class MergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, AnswerAndResult) {
    const MergeCase& c = GetParam();
    JsonDocument d = doc(c.target);
    EXPECT_EQ(d.merge_text(c.path, c.text, false, c.add_new), c.answer);
    EXPECT_EQ(d.serialize(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeTable,
    ::testing::Values(
        // Objects merge member by member; new keys go last.
        MergeCase{"{\"a\":{\"y\":1},\"c\":3}", "", "{\"a\":{\"x\":2},\"b\":4}", true, true,
                  "{\"a\":{\"y\":1,\"x\":2},\"c\":3,\"b\":4}"},
        // Without add_new, merging a finds nothing and the whole merge stops.
        MergeCase{"{\"a\":{\"y\":1},\"c\":3}", "", "{\"a\":{\"x\":2},\"b\":4}", false, false,
                  "{\"a\":{\"y\":1},\"c\":3}"},
        MergeCase{"{\"a\":{\"y\":1}}", "", "{\"a\":{\"y\":5}}", false, true, "{\"a\":{\"y\":5}}"},
        // Arrays replace arrays, not concatenated; scalars replace anything.
        MergeCase{"{\"l\":[1,2],\"s\":{\"k\":1}}", "", "{\"l\":[3],\"s\":\"t\"}", false, true, "{\"l\":[3],\"s\":\"t\"}"},
        MergeCase{"{\"a\":1}", "", "{}", true, false, "{\"a\":1}"},
        MergeCase{"{\"a\":1}", "", "{\"new\":1}", false, false, "{\"a\":1}"},
        MergeCase{"{\"a\":1}", "", "5", true, false, "{\"a\":1}"},
        MergeCase{"{\"a\":1}", "", "\"s\"", true, false, "{\"a\":1}"},
        MergeCase{"{\"a\":1}", "", "{b:2}", true, false, "{\"a\":1}"},
        // A whole text that is no object takes the place of a member...
        MergeCase{"{\"a\":{\"k\":1},\"z\":0}", "a", "[1,2]", false, true, "{\"a\":[1,2],\"z\":0}"},
        // ...but not of a root.
        MergeCase{"{\"a\":1}", "", "[1,2]", false, false, "{\"a\":1}"},
        // The path is made first, and stays made when nothing merges.
        MergeCase{"{}", "p.q", "{\"k\":1}", true, true, "{\"p\":{\"q\":{\"k\":1}}}"},
        MergeCase{"{}", "p", "{x:1}", true, false, "{\"p\":null}"},
        // Copies are merged, and a number below the top keeps its literal.
        MergeCase{"{\"n\":{\"f\":0}}", "", "{\"n\":{\"f\":1.50}}", false, true, "{\"n\":{\"f\":1.50}}"},
        // A failing member stops at once; earlier members stay merged.
        MergeCase{"{\"a\":{\"k\":1},\"b\":{\"k\":2}}", "", "{\"a\":{\"k\":9},\"b\":{\"q\":1}}", false, false,
                  "{\"a\":{\"k\":9},\"b\":{\"k\":2}}"}));

TEST(Merge, Utf16FormAndDecodeFlag) {
    JsonDocument d = doc("{\"s\":\"old\"}");
    EXPECT_TRUE(d.merge_text_w(u"", u"{\"s\":\"\\u4E2D\"}", true, false));
    EXPECT_EQ(d.get_string_w(u"s"), u"\u4e2d");
    EXPECT_TRUE(d.merge_text_w(u"", u"{\"s\":\"\\u4E2D\"}", false, false));
    EXPECT_EQ(d.get_string_w(u"s"), u"\\u4E2D");
    EXPECT_FALSE(JsonDocument().merge_text("", "{\"a\":1}"));
}

TEST(AssignMembers, OverwritesInPlaceAndAddsLast) {
    JsonDocument d = doc("{\"b\":1,\"a\":2}");
    EXPECT_TRUE(d.assign_members("", doc("{\"a\":{\"x\":1},\"b\":3,\"c\":4}")));
    EXPECT_EQ(d.serialize(), "{\"b\":3,\"a\":{\"x\":1},\"c\":4}");
    EXPECT_TRUE(d.assign_members("", doc("{}")));
    EXPECT_FALSE(d.assign_members("", doc("[1]")));
    EXPECT_FALSE(d.assign_members("", JsonDocument()));
    JsonDocument s = doc("{\"s\":\"x\"}");
    EXPECT_FALSE(s.assign_members("s", doc("[]")));
    EXPECT_EQ(s.serialize(), "{\"s\":\"x\"}");  // not converted
    EXPECT_TRUE(s.assign_members("s", doc("{\"k\":true}")));
    EXPECT_EQ(s.serialize(), "{\"s\":{\"k\":true}}");
    EXPECT_TRUE(s.assign_members("", s));  // itself: every member replaced by its copy
    EXPECT_EQ(s.serialize(), "{\"s\":{\"k\":true}}");
}

TEST(AppendItems, CopiesItemsInOrder) {
    JsonDocument d = doc("{\"l\":{}}");
    JsonDocument src = doc("[1,{\"k\":2}]");
    EXPECT_TRUE(d.append_items("l", src));
    EXPECT_EQ(d.serialize(), "{\"l\":[1,{\"k\":2}]}");
    src.set_integer("[1].k", 5);
    EXPECT_EQ(d.get_integer("l[1].k"), 2);
    EXPECT_FALSE(d.append_items("l", doc("{\"o\":1}")));
    EXPECT_EQ(d.serialize("l"), "[1,{\"k\":2}]");
    EXPECT_TRUE(d.append_items("l", doc("[]")));
    EXPECT_TRUE(d.append_items("new", d.make_array()));
    EXPECT_EQ(d.serialize("new"), "[]");
    JsonDocument l = d.member_at("", "l");
    EXPECT_TRUE(l.append_items("", l));  // itself: doubled once
    EXPECT_EQ(l.serialize(), "[1,{\"k\":2},1,{\"k\":2}]");
}

TEST(MergeValues, SourceIsPlacedOrDiscarded) {
    // The source is taken over whatever the answer: nothing leaks or
    // dangles (the sanitizer build checks it).
    JsonDocument d = doc("{\"a\":{\"b\":1}}");
    json::JsonNode* member = json::resolve_path(d.native_node(), u"a.b");
    json::JsonNode* src = json::new_string_node(u"s");
    EXPECT_TRUE(json::merge_values(member, src, false));
    EXPECT_EQ(d.serialize(), "{\"a\":{\"b\":\"s\"}}");
    EXPECT_FALSE(json::merge_values(d.native_node(), json::new_integer_node(1), false));
    JsonDocument arr = doc("[1]");
    EXPECT_FALSE(json::merge_values(json::resolve_path(arr.native_node(), u"[0]"), json::new_null_node(), true));
    EXPECT_EQ(arr.serialize(), "[1]");
}

}  // namespace
