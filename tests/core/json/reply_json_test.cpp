// A server's reply as the launcher reads it: strict JSON only, and fields
// taken only as strings it holds as sent.
#include "core/json/reply_json.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

using json::ReplyJson;
using json::ReplyText;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(StrictJson, TakesWhatTheScriptEnginesReaderTakesAndNothingElse) {
    const struct {
        const char16_t* text;
        bool strict;
    } cases[] = {
        {u"{}", true},
        {u" \t\r\n[ ]\r\n", true},
        {u"3", true},
        {u"\"x\"", true},
        {u"{\"a\":[1,-0.5e+3,0,1E9,true,false,null,{\"b\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"}]}", true},
        {u"{'a':1}", false},            // single quotes
        {u"{a:1}", false},              // a bare key
        {u"{\"a\":1,}", false},         // a trailing comma
        {u"[1,]", false},
        {u"[,1]", false},
        {u"{\"a\" 1}", false},          // no colon
        {u"{\"a\":1 \"b\":2}", false},  // no comma
        {u"01", false},
        {u"1.", false},
        {u".5", false},
        {u"+1", false},
        {u"1e", false},
        {u"-", false},
        {u"tru", false},
        {u"NaN", false},
        {u"\"a\tb\"", false},  // a raw control character inside a string
        {u"\"\\x\"", false},
        {u"\"\\u12\"", false},
        {u"\"open", false},
        {u"{\"a\":1}x", false},  // text after the value
        {u"{\"a\":1}}", false},
        {u"[1]]", false},
        {u"[}", false},
        {u"", false},
        {u"\u00A0{}", false},  // a blank JSON does not know
        {u"\uFEFF{}", false},  // a byte-order mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::u16_to_utf8(c.text));
        EXPECT_EQ(json::is_strict_json(c.text, ReplyJson::kMaxDepth), c.strict);
    }
}

// A key named twice in one object says two things, and readers differ on
// which one counts (the engine keeps the last): a name, an id or a token
// sent twice is no reply. The same key in different objects is fine.
TEST(StrictJson, AKeyNamedTwiceInOneObjectIsNoReply) {
    const struct {
        const char16_t* text;
        bool strict;
    } cases[] = {
        {u"{\"name\":\"A\",\"name\":\"B\"}", false},
        {u"{\"name\":\"A\",\"id\":\"1\",\"name\":{}}", false},
        {u"{\"name\":\"A\",\"n\\u0061me\":\"B\"}", false},  // the same key through an escape
        {u"{\"p\":[{\"id\":\"1\",\"id\":\"2\"}]}", false},    // deep in a list
        {u"{\"a\":{\"k\":1},\"a\":{\"k\":1}}", false},
        {u"{\"\":1,\"\":2}", false},
        {u"{\"name\":\"A\",\"Name\":\"B\"}", true},  // keys differ by case
        {u"{\"a\":{\"name\":1},\"b\":{\"name\":2}}", true},
        {u"[{\"name\":1},{\"name\":2}]", true},
        {u"{\"a\":{\"a\":{\"a\":1}}}", true},
        {u"{\"a\\\\\":1,\"a\":2}", true},  // "a\\" is not "a"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::u16_to_utf8(c.text));
        EXPECT_EQ(json::is_strict_json(c.text, ReplyJson::kMaxDepth), c.strict);
    }
    ReplyJson reply;
    EXPECT_FALSE(reply.parse_utf8("{\"accessToken\":\"a\",\"accessToken\":\"b\"}"));
    EXPECT_TRUE(reply.named_a_key_twice());
    EXPECT_EQ(reply.text_at("accessToken").state, ReplyText::missing);
    // The reason is the last parse's.
    EXPECT_FALSE(reply.parse_utf8("{\"a\":1,}"));
    EXPECT_FALSE(reply.named_a_key_twice());
}

TEST(StrictJson, NestingIsBoundedAndAnEscapedNulIsTold) {
    auto nested = [](size_t depth) { return std::u16string(depth, u'[') + std::u16string(depth, u']'); };
    EXPECT_TRUE(json::is_strict_json(nested(1000), 1000));
    EXPECT_FALSE(json::is_strict_json(nested(1001), 1000));
    EXPECT_FALSE(json::is_strict_json(std::u16string(128 << 10, u'['), 1000));

    bool nul = true;
    EXPECT_TRUE(json::is_strict_json(u"{\"a\":\"x\\\\u0000\"}", 1000, &nul));  // an escaped backslash, then text
    EXPECT_FALSE(nul);
    EXPECT_TRUE(json::is_strict_json(u"{\"a\":[\"Ste\\u0000ve\"]}", 1000, &nul));
    EXPECT_TRUE(nul);
}

TEST(ReplyJson, ReadsOnlyStrictJsonAndNeverNull) {
    ReplyJson reply;
    EXPECT_TRUE(reply.parse_utf8("{\"a\":\"b\"}"));
    EXPECT_TRUE(reply.parsed());
    for (const char* bad : {"null", " null ", "", "{'a':'b'}", "<html>404 Not Found</html>", "\xEF\xBB\xBF{}",
                            "{\"a\":\"b\"} trailing"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(reply.parse_utf8(bad));
        EXPECT_FALSE(reply.parsed());
        EXPECT_EQ(reply.text_at("a").state, ReplyText::missing);
    }
}

// Every field the launcher keeps: a string it holds as sent, or what is
// wrong with it. A number or an object is never text ("3", "[object
// Object]"); a character code page 936 lacks is named, never kept as "?".
TEST(ReplyJson, AFieldIsTakenOnlyAsAStringTheLauncherHolds) {
    ReplyJson reply;
    ASSERT_TRUE(reply.parse_utf8(utf8(
        u8"{\"s\":\"Steve\",\"cn\":\"张三\",\"cnesc\":\"\\u5f20\\u4e09\",\"n\":3,\"f\":1.5,\"o\":{},\"a\":[\"x\"],"
        u8"\"b\":true,\"z\":null,\"e\":\"\",\"c\":\"a\\u0001b\",\"del\":\"a\\u007fb\",\"u\":\"\\u0141ukasz\","
        u8"\"raw\":\"Łukasz\",\"emoji\":\"\\ud83d\\ude00x\",\"emojiraw\":\"😀x\",\"lone\":\"\\ud800\","
        u8"\"big\":123456789012345678901234567890123,\"q\":\"?\"}")));
    const struct {
        const char* path;
        ReplyText state;
        std::string text;
        char32_t unheld;
    } cases[] = {
        {"s", ReplyText::ok, "Steve", 0},
        {"cn", ReplyText::ok, "\xD5\xC5\xC8\xFD", 0},  // 张三 in code page 936
        {"cnesc", ReplyText::ok, "\xD5\xC5\xC8\xFD", 0},
        {"q", ReplyText::ok, "?", 0},
        {"n", ReplyText::not_text, "", 0},
        {"f", ReplyText::not_text, "", 0},
        {"o", ReplyText::not_text, "", 0},
        {"a", ReplyText::not_text, "", 0},
        {"b", ReplyText::not_text, "", 0},
        {"big", ReplyText::not_text, "", 0},
        {"z", ReplyText::missing, "", 0},
        {"e", ReplyText::missing, "", 0},
        {"nothing", ReplyText::missing, "", 0},
        {"s.deeper", ReplyText::missing, "", 0},
        {"c", ReplyText::control, "", 0},
        {"del", ReplyText::control, "", 0},
        {"u", ReplyText::unheld, "", 0x141},
        {"raw", ReplyText::unheld, "", 0x141},
        {"emoji", ReplyText::unheld, "", 0x1F600},
        {"emojiraw", ReplyText::unheld, "", 0x1F600},
        {"lone", ReplyText::unheld, "", 0xD800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const json::ReplyField f = reply.text_at(c.path);
        EXPECT_EQ(static_cast<int>(f.state), static_cast<int>(c.state));
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.unheld, c.unheld);
    }
    EXPECT_EQ(reply.text_at("u").shown, "?ukasz");

    // For a message every value shows as far as it can; nothing for null.
    EXPECT_EQ(reply.shown_at("n"), "3");
    EXPECT_EQ(reply.shown_at("o"), "{}");
    EXPECT_EQ(reply.shown_at("u"), "?ukasz");
    EXPECT_EQ(reply.shown_at("z"), "");
    EXPECT_EQ(reply.shown_at("nothing"), "");
}

// "p[0]" means the first item of an array, never the first member of an
// object (what the JSON engine's paths would give).
TEST(ReplyJson, AnIndexStandsOnlyOnAnArray) {
    ReplyJson reply;
    ASSERT_TRUE(reply.parse_utf8("{\"list\":[{\"name\":\"A\"}],\"map\":{\"first\":{\"name\":\"B\"}}}"));
    EXPECT_EQ(reply.text_at("list[0].name").text, "A");
    EXPECT_EQ(reply.count_at("list"), 1);
    EXPECT_EQ(reply.text_at("map[0].name").state, ReplyText::missing);
    EXPECT_EQ(reply.type_at("map[0]"), -1);
    EXPECT_EQ(reply.count_at("map"), 0);
    EXPECT_EQ(reply.type_at("map"), json::JSON_OBJECT);
    EXPECT_TRUE(reply.has("map.first"));
}

// The engine ends a text at an escaped NUL ("Ste\u0000ve" reads "Ste"): a
// reply that holds one anywhere has no text known to be whole.
TEST(ReplyJson, AnEscapedNulAnywhereLeavesNoTextWhole) {
    ReplyJson reply;
    ASSERT_TRUE(reply.parse_utf8("{\"name\":\"Steve\",\"user\":{\"properties\":[\"a\\u0000b\"]}}"));
    EXPECT_TRUE(reply.holds_escaped_nul());
    EXPECT_EQ(reply.text_at("name").state, ReplyText::control);
    ASSERT_TRUE(reply.parse_utf8("{\"name\":\"Ste\\u0000ve\"}"));
    EXPECT_EQ(reply.text_at("name").state, ReplyText::control);
    ASSERT_TRUE(reply.parse_utf8("{\"name\":\"Steve\"}"));
    EXPECT_FALSE(reply.holds_escaped_nul());
    EXPECT_EQ(reply.text_at("name").state, ReplyText::ok);
}

}  // namespace
