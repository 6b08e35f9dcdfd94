/*
 * Exercises the lenient reader. parse_json_text fills a target node from UTF-16 text and returns 0
 * or a negative code, and each table case checks both the code and the dumped tree that is left.
 * Further tests cover escapes at every offset of the block scanner, NUL-terminated input, parsing
 * into a single member, repeated keys keeping the map's index consistent, a second top-level
 * object merging into the first, parse_merge_text, number classification and reading, and
 * trimming.
 */
#include "core/json/detail/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "json_sample.h"
#include "json_test_util.h"

using json::JsonDocument;
using json_test::dump;

namespace {

struct ParseCase {
    const char16_t* text;
    int code;
    const char16_t* tree;  // the target afterwards
    bool decode_u = false;
};
// GoogleTest uses this overload to name a parameter in failure output, so a failing case shows a
// label of its text instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << json_test::label(c.text); }


class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, CodeAndTree) {
    const ParseCase& c = GetParam();
    // Each case starts from a freshly reset document, so the dump shows only what this text left
    // behind.
    JsonDocument d;
    d.reset();
    EXPECT_EQ(json::parse_json_text(d.native_node(), c.text, c.decode_u), c.code) << "text: " << ::testing::PrintToString(std::u16string(c.text));
    EXPECT_EQ(dump(d), c.tree);
}

// On an error the target is emptied but keeps the container type reached by then. A trailing comma
// in an array gives -7, while one in an object is accepted, and an unexpected closer or colon
// often reshapes the result rather than failing.
INSTANTIATE_TEST_SUITE_P(
    Reader, ParseTable,
    ::testing::Values(
        // Shapes and lenient keys
        ParseCase{u"{a:1,b:[true,null]}", 0, u"O{a:I:1,b:A[B:true,N]}"},
        ParseCase{u"{\"a\":\"x\"}", 0, u"O{a:S:\"x\"}"},
        ParseCase{u"{'a':'x'}", 0, u"O{a:S:\"x\"}"},
        ParseCase{u"{\" a \" : 1 }", 0, u"O{a:I:1}"},
        ParseCase{u"{ a\t: 1 }", 0, u"O{a:I:1}"},
        ParseCase{u"{\"a\":{\"b\":[1,{\"c\":\"d\"}]},\"e\":[]}", 0, u"O{a:O{b:A[I:1,O{c:S:\"d\"}]},e:A[]}"},
        ParseCase{u"{\"a\":1,\"b\":2,\"a\":3}", 0, u"O{a:I:3,b:I:2}"},
        ParseCase{u"{a:[1]}", 0, u"O{a:A[I:1]}"},
        ParseCase{u"{a[1]}", 0, u"O{:A[I:1]}"},
        ParseCase{u"{a\\\"b:1}", 0, u"O{a\"b:I:1}"},
        ParseCase{u" [ \"it's\" , 'say \"hi\"' ] ", 0, u"A[S:\"it's\",S:\"say \"hi\"\"]"},
        // Trailing commas, empty members and arrays
        ParseCase{u"[1,2,]", -7, u"A[]"},
        ParseCase{u"[1,2, \r\n]", -7, u"A[]"},
        ParseCase{u"[[1],]", -7, u"A[]"},
        ParseCase{u"[ ]", 0, u"A[]"},
        ParseCase{u"[]", 0, u"A[]"},
        ParseCase{u"{\"a\":1,}", 0, u"O{a:I:1}"},
        ParseCase{u"{a:}", 0, u"O{}"},
        ParseCase{u"{k 1}", 0, u"O{}"},
        ParseCase{u"[1 2]", 0, u"A[I:1 2]"},
        ParseCase{u"[1,\"a\" x]", 0, u"A[I:1,S:\"a\"]"},
        // Items read in the array fast path, and the forms it leaves to the loop
        ParseCase{u"[1,,2]", 0, u"A[I:1,I:2]"},
        ParseCase{u"[ 1 ,\t-2.5e3 , a b,7]", 0, u"A[I:1,F:-2.5e3,R:a b,I:7]"},
        ParseCase{u"[0,-0,00.10,1e5,\"s\",true,null]", 0, u"A[I:0,I:-0,F:00.10,F:1e5,S:\"s\",B:true,N]"},
        ParseCase{u"[[1,2],[3,,4],5,]", -7, u"A[]"},
        ParseCase{u"[1,2,3}", 0, u"O{:I:3}"},
        // Scalars classified by their text; literals kept as read
        ParseCase{u"{\"f\":1.50,\"i\":007,\"e\":1e20}", 0, u"O{f:F:1.50,i:I:007,e:F:1e20}"},
        ParseCase{u"[0x10,1.2.3,e5,1e,.5,5.,-,+,1-1,-5,nul,True]", 0,
                  u"A[R:0x10,R:1.2.3,R:e5,F:1e,F:.5,F:5.,I:-,I:+,F:1-1,I:-5,R:nul,R:True]"},
        ParseCase{u"1.50", 0, u"F:1.5"},
        ParseCase{u" 123 ", 0, u"I:123"},
        ParseCase{u"1e20", 0, u"F:1e+020"},
        ParseCase{u"abc", 0, u"R:abc"},
        ParseCase{u"  \t ", 0, u"R:"},
        ParseCase{u"null", 0, u"N"},
        ParseCase{u" true", 0, u"B:true"},
        ParseCase{u"false", 0, u"B:false"},
        // Top-level strings
        ParseCase{u"\"a\\nb\"", 0, u"S:\"a\nb\""},
        ParseCase{u"'x' and then {\"a\":1}", 0, u"S:\"x\""},
        ParseCase{u"\"abc", 0, u"R:\"abc"},
        // Escapes
        ParseCase{u"[\"a\\\"b\",\"c\\\\d\",\"e\\/f\",'g\\'h',\"\\b\\t\\r\\f\",\"\\q\"]", 0,
                  u"A[S:\"a\"b\",S:\"c\\d\",S:\"e/f\",S:\"g\\'h\",S:\"\b\t\r\f\",S:\"\\q\"]"},
        ParseCase{u"[\"\\u4E2D\"]", 0, u"A[S:\"\u4e2d\"]", true},
        ParseCase{u"[\"\\u4E2D\"]", 0, u"A[S:\"\\u4E2D\"]"},
        ParseCase{u"[\"\\u4E\"]", 0, u"A[S:\"\\u4E\"]", true},
        ParseCase{u"[\"\\u4EZZ!\"]", 0, u"A[S:\"\\u4EZZ!\"]", true},
        ParseCase{u"[\"ab\\u0000cd\"]", 0, u"A[S:\"ab\"]", true},
        ParseCase{u"{\"k\\u0041\":1}", 0, u"O{kA:I:1}", true},
        // Several texts, stray closes
        ParseCase{u"{a:1}{b:2}", 0, u"O{a:I:1,b:I:2}"},
        ParseCase{u"{a:1} trailing", 0, u"O{a:I:1}"},
        ParseCase{u"{}}", 0, u"R:{}}"},
        ParseCase{u"}", 0, u"R:}"},
        ParseCase{u"{a:1]", 0, u"A[I:1]"},
        // Errors: the target is left empty, with the type it had by then
        ParseCase{u"{{}}", -4, u"O{}"},
        ParseCase{u"[1:2]", -4, u"A[]"},
        ParseCase{u"[1,2:3]", -8, u"A[]"},
        ParseCase{u"{a:1", -5, u"O{}"},
        ParseCase{u"[1,2", -5, u"A[]"},
        ParseCase{u"{\"a\":[1,{\"b\":", -5, u"O{}"},
        ParseCase{u",", -5, u"O{}"},
        ParseCase{u":", -4, u"O{}"},
        ParseCase{u"{:1}", 0, u"O{:I:1}"},
        ParseCase{u"[1,2}", 0, u"O{:I:2}"},
        ParseCase{u"[1}", -4, u"A[]"}));

TEST(Reader, EmptyTextChangesNothing) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"a\":1}"));
    // Empty text returns 0 without touching the existing tree, and a null target returns -2.
    EXPECT_EQ(json::parse_json_text(d.native_node(), u""), 0);
    EXPECT_EQ(dump(d), u"O{a:I:1}");
    EXPECT_EQ(json::parse_json_text(nullptr, u"{}"), -2);
}

TEST(Reader, EscapesAtEveryOffsetOfLongStrings) {
    // Strings are scanned several characters at a time: an escape must be
    // seen wherever it falls in a block, also as the last unit of one.
    for (const char16_t* esc : {u"\\\"", u"\\\\", u"\\'", u"\\/", u"\\n"}) {
        // The expected result differs by escape: \n becomes a newline, \' inside a double-quoted
        // string stays as backslash plus quote, and the others become the escaped character.
        const std::u16string resolved = esc[1] == u'n' ? u"\n" : (esc[1] == u'\'' ? u"\\'" : std::u16string(1, esc[1]));
        // Moving the escape across 20 start offsets, with tails of 0, 1, 7, 8 and 15 units, puts
        // it at every position within a scan block, including the block's final unit.
        for (size_t before = 0; before < 20; ++before) {
            for (size_t after : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(15)}) {
                std::u16string body = std::u16string(before, u'a') + esc + std::u16string(after, u'b');
                JsonDocument d;
                d.reset();
                ASSERT_EQ(json::parse_json_text(d.native_node(), u"[\"" + body + u"\",1]"), 0);
                EXPECT_EQ(d.get_string_w(u"[0]"), std::u16string(before, u'a') + resolved + std::u16string(after, u'b'))
                    << ::testing::PrintToString(body);
                // The integer after the string proves that scanning resumed at the right place
                // after the closing quote.
                EXPECT_EQ(d.get_integer_w(u"[1]"), 1);
            }
        }
    }
}

TEST(Reader, TextEndsAtItsFirstNul) {
    JsonDocument d;
    d.reset();
    // The string's length is 9, counting the NUL, but reading stops there, so "[3]" is never seen.
    std::u16string text(u"[1,2]\0[3]", 9);
    EXPECT_EQ(json::parse_json_text(d.native_node(), text), 0);
    EXPECT_EQ(dump(d), u"A[I:1,I:2]");
}

TEST(Reader, ParsingIntoAMemberReplacesOnlyIt) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"a\":{\"x\":1},\"b\":2}"));
    // a is a document over d's member node, so parsing into it replaces only that value inside d,
    // and b is left unchanged.
    JsonDocument a = d.member_at("", "a");
    EXPECT_EQ(json::parse_json_text(a.native_node(), u"[true]"), 0);
    EXPECT_EQ(dump(d), u"O{a:A[B:true],b:I:2}");
}

// A member whose key came before takes the earlier one's place in key
// order, whatever the size of its object and however far apart the two
// stand: the parsed object equals one built member by member, and every
// member is found by its key afterwards.
TEST(Reader, RepeatedKeysOfObjectsOfEverySizeSettleAsOneByOne) {
    using namespace json;
    // Keys as (key number) in document order: repeats of the first member,
    // of a member just before, of a repeat, and runs of the same key.
    auto keys_of = [](int size) {
        std::vector<int> keys;
        for (int i = 0; i < size; ++i) {
            keys.push_back(i);
            // For size 7 this gives keys 0,1,2,3,4,0,5,6,5: every fifth step repeats key 0, and
            // every seventh repeats the key just before it.
            if (i % 5 == 4) keys.push_back(0);
            if (i % 7 == 6) keys.push_back(i - 1);
            // Every eleventh step adds three consecutive copies of key i/2, a run of the same key.
            if (i % 11 == 10) keys.insert(keys.end(), 3, i / 2);
        }
        return keys;
    };
    // Sizes run from one member to hundreds, so replacement is tested in maps of many bucket
    // counts.
    for (int size : {1, 2, 7, 8, 9, 17, 18, 40, 300}) {
        const std::vector<int> keys = keys_of(size);
        std::u16string text = u"{";
        // The expected object is built with set_member_node, which replaces a repeated key in
        // place, and the parse must match it member for member.
        JsonNode* expected = new_object_node();
        for (size_t n = 0; n < keys.size(); ++n) {
            std::u16string key = u"key" + json_sample::ascii(std::to_string(keys[n]));
            // Each value is the member's position in the text, so the dump shows which occurrence
            // of a key won.
            std::u16string value = json_sample::ascii(std::to_string(n));
            if (n) text += u",";
            // Every third member an object, so replaced members have members.
            if (n % 3 == 0) {
                text += u"\"" + key + u"\":{\"v\":" + value + u",\"w\":[" + value + u"]}";
                JsonNode* o = new_object_node();
                set_member_node(o, u"v", new_integer_node(static_cast<int64_t>(n)));
                JsonNode* a = new_array_node();
                append_child(a, new_integer_node(static_cast<int64_t>(n)));
                set_member_node(o, u"w", a);
                ASSERT_TRUE(set_member_node(expected, key, o));
            } else {
                text += u"\"" + key + u"\":" + value;
                ASSERT_TRUE(set_member_node(expected, key, new_integer_node(static_cast<int64_t>(n))));
            }
        }
        text += u"}";
        JsonDocument d;
        d.reset();
        ASSERT_EQ(parse_json_text(d.native_node(), text), 0) << size;
        const JsonNode* got = d.native_node();
        EXPECT_EQ(dump(got), dump(expected)) << size;
        const JsonMap* m = got->value.map;
        // An entry count equal to the entries array's length means replacement left no stale slot
        // behind.
        EXPECT_EQ(m->entry_count, m->entries.count) << size;
        EXPECT_EQ(m->bucket_count, expected->value.map->bucket_count) << size;
        for (uint32_t i = 0; i < m->entries.count; ++i) {
            const JsonNode* c = m->entries.items[i];
            // Every member must be found again by its own key, have the parsed object as parent,
            // and carry the hash that key_hash computes for its key.
            EXPECT_EQ(map_find(m, c->key_view()), c) << size << " member " << i;
            EXPECT_EQ(c->parent, got);
            EXPECT_EQ(c->hash(), key_hash(c->key_view()));
        }
        // The expected tree was built separately from the document and has to be freed here.
        release(expected);
    }
}

// A second top-level object is read into the same one: its members join
// those already there, a repeated key replacing the earlier member.
TEST(Reader, ASecondObjectAddsToTheFirst) {
    std::u16string text = u"{";
    for (int i = 0; i < 20; ++i) text += (i ? u"," : u"") + json_sample::ascii("\"k" + std::to_string(i) + "\":1");
    // The second object replaces k3 and k19 in their places and appends x, giving 21 members, with
    // k3 still at index 3 and x at index 20.
    text += u"} {\"k3\":2,\"x\":3,\"k19\":4}";
    JsonDocument d;
    d.reset();
    ASSERT_EQ(json::parse_json_text(d.native_node(), text), 0);
    EXPECT_EQ(d.count_at(), 21);
    EXPECT_EQ(d.get_integer("k3"), 2);
    EXPECT_EQ(d.get_integer("k19"), 4);
    EXPECT_EQ(d.get_integer("x"), 3);
    EXPECT_EQ(d.key_name_at("[3]"), "k3");
    EXPECT_EQ(d.key_name_at("[20]"), "x");
}

struct MergeCase {
    const char16_t* text;
    int code;
    const char16_t* tree;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << json_test::label(c.text); }


class MergeReadTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeReadTable, CodeAndTree) {
    const MergeCase& c = GetParam();
    JsonDocument d;
    d.reset();
    EXPECT_EQ(json::parse_merge_text(d.native_node(), c.text), c.code);
    EXPECT_EQ(dump(d), c.tree);
}

// Per these cases, merge reading needs quoted keys, so bare keys give -4. A top-level string gives
// -5, a lone number leaves an empty object, and a key with no value is stored as raw text. A key
// with spaces is kept as-is for an object member, but trimmed for a scalar member.
INSTANTIATE_TEST_SUITE_P(
    Reader, MergeReadTable,
    ::testing::Values(MergeCase{u"{\"a\":1,\"b\":[2,'x']}", 0, u"O{a:I:1,b:A[I:2,S:\"x\"]}"},
                      MergeCase{u"{a:1}", -4, u"O{}"},
                      MergeCase{u"{a:{}}", -4, u"O{}"},
                      MergeCase{u"\"x\"", -5, u"O{}"},
                      MergeCase{u"5", 0, u"O{}"},
                      MergeCase{u"{\"a\":1,\"b\"}", 0, u"O{a:I:1,b:R:\"b\"}"},
                      MergeCase{u"{\" k \":{\"x\":1},\" s \":2}", 0, u"O{ k :O{x:I:1},s:I:2}"},
                      MergeCase{u"[1,2]", 0, u"A[I:1,I:2]"}));

TEST(Reader, NumberTexts) {
    struct Case {
        const char16_t* text;
        bool number;
        bool is_float;
    } cases[] = {
        {u"-5", true, false}, {u"+", true, false},  {u"1-1", true, true},  {u"5.", true, true},
        {u".5", true, true},  {u"1e", true, true},  {u"1.2.3", false, false}, {u"e5", false, false},
        {u"0x10", false, false}, {u"", false, false}, {u"1e5e", false, false}, {u"1+2-3", false, false},
        {u"1 2", true, false}, {u"1\x01" u"2", true, false},
    };
    for (const Case& c : cases) {
        bool fl = false;
        EXPECT_EQ(json::is_number_text(c.text, &fl), c.number) << ::testing::PrintToString(std::u16string(c.text));
        // The float flag is checked only for texts accepted as numbers.
        if (c.number) {
            EXPECT_EQ(fl, c.is_float) << ::testing::PrintToString(std::u16string(c.text));
        }
    }
}

TEST(Reader, NumbersAreReadThroughDoubles) {
    // Leading spaces are skipped, trailing junk after the number is ignored, and empty text gives
    // 0.
    EXPECT_EQ(json::read_integer_text(u"  -42"), -42);
    EXPECT_EQ(json::read_integer_text(u"+7x"), 7);
    EXPECT_EQ(json::read_integer_text(u""), 0);
    EXPECT_EQ(json::read_integer_text(u"9007199254740993"), 9007199254740992);  // 2^53 + 1 loses its last bit
    // Because integers are read through a double, values past the int64 range saturate to
    // INT64_MAX and INT64_MIN.
    EXPECT_EQ(json::read_integer_text(u"99999999999999999999"), INT64_MAX);
    EXPECT_EQ(json::read_integer_text(u"-99999999999999999999"), INT64_MIN);
    EXPECT_DOUBLE_EQ(json::read_float_text(u"1.50"), 1.5);
    EXPECT_DOUBLE_EQ(json::read_float_text(u"-2.5e2"), -250.0);
    EXPECT_DOUBLE_EQ(json::read_float_text(u"25E-1"), 2.5);
    EXPECT_DOUBLE_EQ(json::read_float_text(u"1e"), 1.0);
    EXPECT_DOUBLE_EQ(json::read_float_text(u"1-1"), 1.0);
    // A zero mantissa stays 0 even with a huge exponent, while 1e999 overflows to infinity.
    EXPECT_EQ(json::read_float_text(u"0e999"), 0.0);
    EXPECT_TRUE(std::isinf(json::read_float_text(u"1e999")));
}

// Numbers in their usual form are read in one pass, most of them keeping
// no copy of their text; whatever the text, the node's kind, value (to the
// bit) and literal must be those the general rules give: classify_scalar,
// then read_integer_text or read_float_text, and the text as it stood,
// through literal_at and the writer too.
TEST(Reader, NumbersReadInOnePassEqualTheGeneralRules) {
    // Hand-picked edge forms: leading zeros, signed zeros, values near the 2^53 precision limit,
    // long fractions, loose forms, and exponents with extra zeros or no digits.
    std::vector<std::u16string> texts = {
        u"0", u"-0", u"7", u"-7", u"00012", u"-00012", u"123456789012345", u"-123456789012345",
        u"1234567890123456", u"9007199254740993", u"99999999999999999999", u"0.0", u"-0.0", u"0.1", u"-0.1",
        u"1.50", u"3.14159265358979", u"3.141592653589793", u"12345678901234.5", u"0.000000000000001",
        u"0.0000000000000001", u"-999999999999999", u"5.", u".5", u"-.5", u"1e5", u"1.5e-3", u"-2E+2", u"1-1",
        u"+5", u"+5.5", u"--5", u"1.2.3", u"-", u"1 2", u"12a", u"1e22", u"1e23", u"-1.5e+022", u"2.5E-07",
        u"0e5", u"-0.0e3", u"1e007", u"1e0022", u"1e", u"1e+", u"1.e5", u"123456789012345e-22", u"1e-0",
        u"99999999999999.9", u"-0.000000000000009", u"9.99999999999999e22",
    };
    // And many of every length: random digits, signs and points.
    uint32_t x = 88172645u;
    // A xorshift generator with a fixed seed, so every run tests the same 20000 texts.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        std::u16string t;
        if (next() % 3 == 0) t += u'-';
        const uint32_t digits = 1 + next() % 24;
        // The point goes before digit d only when d equals point and is above 0. With digits 3 and
        // point 1 this gives "d.dd", while point 0 or point at or past digits gives no point.
        const uint32_t point = next() % (digits + 2);
        for (uint32_t d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += u'.';
            t += static_cast<char16_t>(u'0' + next() % 10);
        }
        if (next() % 4 == 0) {
            t += next() % 2 ? u'e' : u'E';
            const uint32_t sign = next() % 3;
            if (sign) t += sign == 1 ? u'-' : u'+';
            // Exponent digits count down from 1 to 3. Only the final digit ranges 0 to 9 and the
            // earlier ones 0 to 2, so the largest exponent is 299.
            for (uint32_t d = 1 + next() % 3; d > 0; --d) t += static_cast<char16_t>(u'0' + next() % (d == 1 ? 10 : 3));
        }
        texts.push_back(t);
    }
    for (const std::u16string& t : texts) {
        SCOPED_TRACE(::testing::PrintToString(t));
        JsonDocument d;
        ASSERT_TRUE(d.parse_w(u"[" + t + u"]"));
        const json::JsonNode* n = json::child_at(d.native_node(), 0);
        ASSERT_NE(n, nullptr);
        // The expected kind comes from classify_scalar on the same text, so the one-pass reader
        // must agree with the general rules.
        const json::JsonType type = json::classify_scalar(t);
        EXPECT_EQ(n->type, type);
        // literal_view takes a caller buffer of kLiteralUnits units to produce the literal text.
        char16_t buf[json::kLiteralUnits];
        EXPECT_EQ(n->literal_view(buf), t);
        EXPECT_EQ(d.literal_at_w(u"[0]"), t);
        // The writer must emit each number exactly as it was read.
        EXPECT_EQ(d.serialize_w(), u"[" + t + u"]");
        if (type == json::JSON_INTEGER) {
            EXPECT_EQ(n->value.i, json::read_integer_text(t));
        } else if (type == json::JSON_FLOAT) {
            const double want = json::read_float_text(t);
            // Comparing bytes rather than values catches differences that == would hide, such as
            // 0.0 against -0.0.
            EXPECT_EQ(std::memcmp(&n->value.f, &want, sizeof want), 0) << n->value.f << " against " << want;
        }
    }
}

TEST(Reader, Trim) {
    // Space, tab, CR and LF are stripped, but other control units such as 0x01 are kept, and an
    // all-whitespace text trims to empty.
    EXPECT_EQ(json::trim_json_text(u" \t\r\na b\n "), u"a b");
    EXPECT_EQ(json::trim_json_text(u"\x01" u"a"), u"\x01" u"a");
    EXPECT_EQ(json::trim_json_text(u"   "), u"");
}

}  // namespace
