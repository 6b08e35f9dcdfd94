/*
 * Exercises the JSON writer through JsonDocument's serialize and serialize_w and through
 * escape_json_string and write_json_value: compact and pretty layout, escaping, number literals
 * and values without a literal. Each test builds a tree by parsing or by setters and compares the
 * exact written text, so these expectations pin down the pretty form's CRLF breaks and tab
 * indentation.
 */
#include "core/json/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "json_test_util.h"

using json::JsonDocument;

namespace {

// An object holding an array that holds an object, so one tree has containers at three depths.
JsonDocument sample() {
    JsonDocument d;
    EXPECT_TRUE(d.reset("{\"a\":1,\"b\":[1,{\"c\":2}]}"));
    return d;
}

TEST(Writer, CompactHasNoBlanksAndKeepsKeyOrder) {
    EXPECT_EQ(sample().serialize_w(), u"{\"a\":1,\"b\":[1,{\"c\":2}]}");
    JsonDocument d;
    ASSERT_TRUE(d.reset("{ \"z\" : 1 , \"a\" : [ 2 , 3 ] , \"m\" : { } }"));
    EXPECT_EQ(d.serialize(), "{\"z\":1,\"a\":[2,3],\"m\":{}}");
}

TEST(Writer, PrettyBreaksObjectsAndIndentsByDepth) {
    // Arrays stay on one line but still count as a level: the object inside "b"'s array is at
    // depth 2, so its member gets three tabs and its closing brace two.
    EXPECT_EQ(sample().serialize_w(u"", true),
              u"{\r\n\t\"a\":1,\r\n\t\"b\":[1,{\r\n\t\t\t\"c\":2\r\n\t\t}]\r\n}");
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"o\":{\"p\":{}},\"q\":[]}"));
    EXPECT_EQ(d.serialize_w(u"", true), u"{\r\n\t\"o\":{\r\n\t\t\"p\":{\r\n\t\t}\r\n\t},\r\n\t\"q\":[]\r\n}");
}

TEST(Writer, EmptyContainers) {
    JsonDocument d;
    d.reset();
    // An empty object still breaks its line in the pretty form, while an empty array stays "[]".
    EXPECT_EQ(d.serialize_w(u"", true), u"{\r\n}");
    EXPECT_EQ(d.serialize_w(), u"{}");
    ASSERT_TRUE(d.parse("[]"));
    EXPECT_EQ(d.serialize_w(u"", true), u"[]");
    EXPECT_EQ(d.serialize_w(), u"[]");
}

TEST(Writer, EscapeSetOnAndOff) {
    JsonDocument d;
    d.reset();
    d.set_string_w(u"s", u"q\"s/b\\ \b\t\n\r\f \x01 \u4e2d\u00e9");
    d.set_string_w(u"k\"ey", u"v");
    EXPECT_EQ(d.serialize_w(),
              u"{\"s\":\"q\\\"s\\/b\\\\ \\b\\t\\n\\r\\f \\u0001 \u4e2d\u00e9\",\"k\\\"ey\":\"v\"}");
    // With the third argument false, strings and keys are written exactly as held, bare quote
    // included.
    EXPECT_EQ(d.serialize_w(u"", false, false), u"{\"s\":\"q\"s/b\\ \b\t\n\r\f \x01 \u4e2d\u00e9\",\"k\"ey\":\"v\"}");
    EXPECT_EQ(json::escape_json_string(u"a/b"), u"a\\/b");
}

// A raw control character is no JSON: the launcher's description reader
// and the script engine's refuse it, so a file written with one was lost.
// Every character below 0x20 is escaped, in strings and in keys, and reads
// back as itself where \u escapes are decoded (as the launcher's files are).
TEST(Writer, EveryControlCharacterIsEscapedAndReadsBack) {
    std::u16string all;
    for (char16_t c = 1; c < 0x20; ++c) all.push_back(c);
    all += u"\u007f\u4e2d";
    // Only 0x08, 0x09, 0x0A, 0x0C and 0x0D take short escapes; the rest below 0x20 use four hex
    // digits, and 0x7F passes through as it is.
    EXPECT_EQ(json::escape_json_string(all),
              u"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              u"\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c"
              u"\\u001d\\u001e\\u001f\u007f\u4e2d");
    JsonDocument d;
    d.reset();
    for (char16_t c = 1; c < 0x20; ++c) {
        const std::u16string text = std::u16string(u"a") + c + u"b";
        // Each control character sits in a key and in its value, so keys are checked as well as
        // strings.
        ASSERT_TRUE(d.set_string_w(u"s" + text, text));
    }
    ASSERT_TRUE(d.set_string_w(u"all", all));
    for (bool pretty : {false, true}) {
        const std::u16string written = d.serialize_w(u"", pretty, true);
        for (char16_t c : written) {
            // Only the pretty form's own line breaks and indentation.
            if (c < 0x20) {
                EXPECT_TRUE(pretty && (c == u'\r' || c == u'\n' || c == u'\t')) << int(c);
            }
        }
        JsonDocument back;
        ASSERT_TRUE(back.parse_w(written, true));
        // Equal dumps mean equal kinds, keys, order and texts, so every escape read back as the
        // character it stood for.
        EXPECT_EQ(json_test::dump(back), json_test::dump(d));
    }
}

TEST(Writer, NumbersFromTheirLiterals) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"f\":1.50,\"i\":007,\"e\":1E+2,\"r\":0x1F,\"n\":null,\"t\":true}"));
    // Parsed numbers keep their literal text, so 1.50, 007, 1E+2 and 0x1F are written back
    // unchanged.
    EXPECT_EQ(d.serialize(), "{\"f\":1.50,\"i\":007,\"e\":1E+2,\"r\":0x1F,\"n\":null,\"t\":true}");
    // A setter remakes the literal from the value: 1.5 loses its trailing zero, and 1e20 gets a
    // three-digit exponent.
    d.set_float("f", 1.5);
    d.set_float("big", 1e20);
    d.set_integer("i", -42);
    EXPECT_EQ(d.serialize("f"), "1.5");
    EXPECT_EQ(d.serialize("big"), "1e+020");
    EXPECT_EQ(d.serialize("i"), "-42");
}

TEST(Writer, ValuesWithoutALiteralStayJson) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"f\":2.5,\"i\":3,\"r\":raw}"));
    d.empty_at("f");
    d.empty_at("i");
    d.empty_at("r");
    d.set_float("inf", std::numeric_limits<double>::infinity());
    // Emptied numbers write as 0, and the emptied raw value as null; an infinite float has no JSON
    // form and is written as null.
    EXPECT_EQ(d.serialize(), "{\"f\":0,\"i\":0,\"r\":null,\"inf\":null}");
}

TEST(Writer, DepthStartsWhereTheCallerSays) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"a\":1}"));
    std::u16string out;
    // The last argument is the starting depth: at 1 the member gets two tabs and the closing brace
    // one, as if the object sat one level deep.
    json::write_json_value(d.native_node(), out, true, 1);
    EXPECT_EQ(out, u"{\r\n\t\t\"a\":1\r\n\t}");
}

}  // namespace
