#include "core/script/script_json_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/script_host.h"

using json::ScriptJsonStore;

namespace {

// Records a test failure if parse fails, but still returns the store so the caller can go on.
ScriptJsonStore parsed(const std::string& text) {
    ScriptJsonStore s;
    EXPECT_TRUE(s.parse(text)) << text;
    return s;
}

}  // namespace

TEST(ScriptJsonStore, BackslashesReadBackAndWriteAsJsonEscapes) {
    ScriptJsonStore s;
    s.set("x", "C:\\game");
    // to_json writes the backslash as the JSON escape; get_text returns the raw text, and get_text
    // with true returns the JSON form of the value.
    EXPECT_EQ(s.to_json(), "{\"x\":\"C:\\\\game\"}");
    EXPECT_EQ(s.get_text("x"), "C:\\game");
    EXPECT_EQ(s.get_text("x", true), "\"C:\\\\game\"");
    EXPECT_EQ(s.to_json_at("x"), "\"C:\\\\game\"");

    // The same through push and set_element, and a text that parses back.
    s.push("D:\\a\\b", "list");
    // list holds one element after push, so setting index 1 adds a second one.
    s.set_element(1, "list", "\\\\server\\share");
    EXPECT_EQ(s.get_element_text(0, "list"), "D:\\a\\b");
    EXPECT_EQ(s.get_element_text(1, "list"), "\\\\server\\share");
    // Parsing the store's own JSON gives a store that writes the same JSON.
    ScriptJsonStore back = parsed(s.to_json());
    EXPECT_EQ(back.get_text("x"), "C:\\game");
    EXPECT_EQ(back.get_text("list[1]"), "\\\\server\\share");
    EXPECT_EQ(back.to_json(), s.to_json());

    // U+2400 reaching the store another way also reads as a backslash.
    ScriptJsonStore mark = parsed("{\"m\":\"a\\u2400b\"}");
    EXPECT_EQ(mark.get_text("m"), "a\\b");
    // to_json then writes that character as an escaped backslash.
    EXPECT_EQ(mark.to_json(), "{\"m\":\"a\\\\b\"}");
}

// The JSON text of the store is code page 936: a character that page
// lacks (a name another program wrote) is given as its \u escape, never as
// "?", so the text reads back to the same characters; those the page holds
// stay as they are.
TEST(ScriptJsonStore, JsonTextKeepsCharactersTheCodePageLacksAsEscapes) {
    // The input holds characters outside the page, a surrogate pair, characters the page holds,
    // and a member name that needs an escape.
    ScriptJsonStore s = parsed(R"({"n":"\u0141\u00f3d\u017a","e":"\ud83d\ude00x","c":"\u5f20\u4e09","\u0141":1})");
    EXPECT_EQ(s.to_json(),
              "{\"n\":\"\\u0141\xA8\xAE" "d\\u017a\",\"e\":\"\\ud83d\\ude00x\",\"c\":\"\xD5\xC5\xC8\xFD\",\"\\u0141\":1}");
    EXPECT_EQ(s.to_json_at("n"), "\"\\u0141\xA8\xAE" "d\\u017a\"");
    EXPECT_EQ(parsed(s.to_json()).to_json(), s.to_json());
}

// Text beyond the size limit fails as text that does not parse, before the
// engine sees it; values set from such text change nothing.
TEST(ScriptJsonStore, RefusesJsonTextOverTheSizeLimit) {
    // 30u << 20 is 31,457,280 bytes; setting the first and last to quotes makes it one JSON
    // string.
    std::string huge(30u << 20, 'a');
    huge.front() = huge.back() = '"';
    json::ScriptJsonStore s;
    EXPECT_FALSE(s.parse(huge));
    ASSERT_TRUE(s.parse(R"({"keep":1})"));
    // With true the value is parsed as JSON, so oversized text neither changes keep nor creates
    // more.
    s.set("keep", huge, true);
    s.set("more", huge, true);
    EXPECT_EQ(s.to_json(), R"({"keep":1})");
}

TEST(ScriptJsonStore, TextValuesAreStoredExactly) {
    ScriptJsonStore s;
    // The text holds quotes, CR LF, a backslash before n and before an apostrophe, text that would
    // end a script literal, and the two-byte 936 character whose second byte is 0x5C.
    const std::string tricky = "it's \"q\"\r\nline\\n \\' '];da.hacked=1;// \xd5\xcb\xbb\xa7 \x95\x5c";
    s.set("v", tricky);
    EXPECT_EQ(s.get_text("v"), tricky);
    EXPECT_EQ(parsed(s.to_json()).get_text("v"), tricky);
    // No member hacked appears, so the stored text never ran as script.
    EXPECT_EQ(s.type_of("hacked"), json::SCRIPT_JSON_NULL);
}

TEST(ScriptJsonStore, SetJsonMergesIntoExistingValues) {
    ScriptJsonStore s = parsed("{\"m\":{\"a\":1,\"b\":{\"c\":1},\"s\":\"x\"},\"l\":[1,2],\"str\":\"old\",\"n\":5,\"z\":null}");
    // Merging recurses into objects: b keeps c and gains d, the string s is overwritten and the
    // new member e is added.
    s.set("m", "{\"b\":{\"d\":2},\"s\":\"y\",\"e\":[3]}", true);
    EXPECT_EQ(s.to_json_at("m"), "{\"a\":1,\"b\":{\"c\":1,\"d\":2},\"s\":\"y\",\"e\":[3]}");
    // For arrays the parsed elements are appended.
    s.set("l", "[3,{\"k\":4}]", true);
    EXPECT_EQ(s.to_json_at("l"), "[1,2,3,{\"k\":4}]");
    // A value that is not an object is replaced.
    s.set("str", "{\"k\":1}", true);
    s.set("n", "[1]", true);
    s.set("z", "{\"k\":2}", true);
    EXPECT_EQ(s.to_json_at("str"), "{\"k\":1}");
    EXPECT_EQ(s.to_json_at("n"), "[1]");
    EXPECT_EQ(s.to_json_at("z"), "{\"k\":2}");
    s.set("fresh", "", true);  // empty JSON text means {}
    EXPECT_EQ(s.to_json_at("fresh"), "{}");
    // Text that does not parse leaves m as it was, and a missing target like bad is not created.
    s.set("m", "not json", true);
    s.set("bad", "{\"a\":", true);
    EXPECT_EQ(s.type_of("bad"), json::SCRIPT_JSON_NULL);
    EXPECT_EQ(s.to_json_at("m"), "{\"a\":1,\"b\":{\"c\":1,\"d\":2},\"s\":\"y\",\"e\":[3]}");
}

TEST(ScriptJsonStore, ArrayLengthMemberNamesAndTypes) {
    ScriptJsonStore s = parsed(
        "{\"arr\":[1,2,3],\"o\":{\"a\":1,\"b\":2},\"s\":\"text\",\"n\":1.5,\"t\":true,\"eo\":{},\"ea\":[],\"z\":null,"
        "\"odd\":{\"x\\r\\ny\":1,\"toJSONString\":2}}");
    struct Case {
        const char* path;
        int length;
        json::ScriptJsonType type;
        const char* text;
    };
    // A missing member is null, but a member under a missing one is OTHER. array_length is nonzero
    // only for arrays. A boolean reads here as "true", not the "-1" that ScriptJson gives.
    const Case cases[] = {
        {"arr", 3, json::SCRIPT_JSON_ARRAY, "1,2,3"},
        {"o", 0, json::SCRIPT_JSON_OBJECT, "[object Object]"},
        {"s", 0, json::SCRIPT_JSON_STRING, "text"},
        {"n", 0, json::SCRIPT_JSON_NUMBER, "1.5"},
        {"t", 0, json::SCRIPT_JSON_BOOL, "true"},
        {"eo", 0, json::SCRIPT_JSON_OBJECT, "[object Object]"},
        {"ea", 0, json::SCRIPT_JSON_ARRAY, ""},
        {"z", 0, json::SCRIPT_JSON_NULL, ""},
        {"missing", 0, json::SCRIPT_JSON_NULL, ""},
        {"missing.deeper", 0, json::SCRIPT_JSON_OTHER, ""},
        {"arr[0]", 0, json::SCRIPT_JSON_NUMBER, "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.array_length(c.path), c.length) << c.path;
        EXPECT_EQ(s.type_of(c.path), c.type) << c.path;
        EXPECT_EQ(s.get_text(c.path), c.text) << c.path;
    }
    // member_names empties the vector first, so "stale" is removed, and returns the count; an
    // array lists no names.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(s.member_names(names, "o"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.member_names(names, "arr"), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(s.member_names(names, "missing"), 0);
    // Names are whole, line breaks and the prelude's names included.
    EXPECT_EQ(s.member_names(names, "odd"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"x\r\ny", "toJSONString"}));
    // An empty path means the root, which has nine members.
    EXPECT_EQ(s.member_names(names, ""), 9);
}

TEST(ScriptJsonStore, PathRule) {
    // A path that starts with a bracket indexes the root value.
    ScriptJsonStore s = parsed("[{\"uuid\":\"u-1\",\"data\":[{\"k\":\"v\"}]}]");
    EXPECT_EQ(s.get_text("[0].uuid"), "u-1");
    ScriptJsonStore o = parsed("{\"data\":\"member\",\"da\":\"inner\"}");
    EXPECT_EQ(o.get_text("data"), "member");  // begins with the variable name, still a member

    struct Case {
        const char* path;
        const char* resolved;
        bool not_null;
    };
    // resolve_path rewrites the path into script form under da and returns whether it names a
    // non-null value. A path starting with da is kept as written only when it names a value;
    // otherwise it is prefixed like any member path, so da.nothing becomes da.da.nothing.
    const Case cases[] = {
        {"data", "da.data", true},
        {"x", "da.x", false},
        {"", "da", true},
        {"[0]", "da[0]", false},
        {"da", "da", true},  // the variable itself
        {"da.data", "da.data", true},
        {"da.nothing", "da.da.nothing", false},
    };
    for (const auto& c : cases) {
        std::string p = c.path;
        EXPECT_EQ(o.resolve_path(p), c.not_null) << c.path;
        EXPECT_EQ(p, c.resolved) << c.path;
    }
    // A path that is not a plain member path returns false and leaves the string untouched.
    std::string bad = "x;da.hacked=1";
    EXPECT_FALSE(o.resolve_path(bad));
    EXPECT_EQ(bad, "x;da.hacked=1");
}

TEST(ScriptJsonStore, RemoveAndElementOperations) {
    ScriptJsonStore s = parsed("{\"a\":1,\"b\":{\"c\":2},\"l\":[\"x\",\"y\",\"z\"]}");
    s.remove("a");
    EXPECT_EQ(s.to_json(), "{\"b\":{\"c\":2},\"l\":[\"x\",\"y\",\"z\"]}");
    // Removing a missing member, or one under a missing parent, changes nothing.
    s.remove("missing");
    s.remove("missing.deeper");
    EXPECT_EQ(s.to_json(), "{\"b\":{\"c\":2},\"l\":[\"x\",\"y\",\"z\"]}");
    // After the removal the list is x, z; set_element with true then replaces index 0 with the
    // parsed object.
    s.remove_element(1, "l");
    s.set_element(0, "l", "{\"q\":1}", true);
    EXPECT_EQ(s.to_json_at("l"), "[{\"q\":1},\"z\"]");
    EXPECT_EQ(s.get_element_text(0, "l", true), "{\"q\":1}");
    EXPECT_EQ(s.get_element_object(0, "l").to_json(), "{\"q\":1}");
    // An index past the end gives a store whose value is null.
    EXPECT_EQ(s.get_element_object(5, "l").to_json(), "null");
    // set_number creates b.n; the 13-digit integer stays exact, and its text has no exponent.
    s.set_number("b.n", 1234567890123);
    EXPECT_DOUBLE_EQ(s.get_number("b.n"), 1234567890123.0);
    EXPECT_EQ(s.get_text("b.n"), "1234567890123");
    // set_eval stores the result of evaluating the script expression, here 3.
    s.set_eval("e", "[1, 2].length + 1");
    EXPECT_EQ(s.get_text("e"), "3");
    // clear leaves an empty object and keeps the engine.
    s.clear();
    EXPECT_EQ(s.to_json(), "{}");
    EXPECT_NE(s.engine(), nullptr);
}

TEST(ScriptJsonStore, AccountFileRoundTrip) {
    // Written the way the account store writes it...
    ScriptJsonStore root, entry, data;
    struct Account {
        const char* id;
        const char* type;
        const char* uuid;
        const char* name;
    };
    // The second name mixes code-page bytes with a backslash, an apostrophe and a double quote.
    const Account accounts[] = {{"1", "1", "u-a", "Steve"}, {"2", "4", "u-b", "\xcd\xe6\xbc\xd2\\'\""}};
    for (const auto& a : accounts) {
        entry.set("ID", a.id);
        entry.set("type", a.type);
        entry.set("select", "true");
        data.set("uuid", a.uuid);
        data.set("userName", a.name);
        // push with true parses the child store's JSON and appends it as a value, not as a string.
        entry.push(data.to_json(), "data", true);
        root.push(entry.to_json(), "Player", true);
        entry.clear();
        data.clear();
    }
    const std::string file = root.to_json();
    EXPECT_EQ(file,
              "{\"Player\":[{\"ID\":\"1\",\"type\":\"1\",\"select\":\"true\",\"data\":[{\"uuid\":\"u-a\",\"userName\":"
              "\"Steve\"}]},{\"ID\":\"2\",\"type\":\"4\",\"select\":\"true\",\"data\":[{\"uuid\":\"u-b\",\"userName\":"
              "\"\xcd\xe6\xbc\xd2\\\\'\\\"\"}]}]}");

    // ...and read back the way the reader reads it.
    ScriptJsonStore reader;
    ASSERT_TRUE(reader.parse(file));
    // get_object copies the Player array into its own store, so paths in that store start with an
    // index.
    ScriptJsonStore players = reader.get_object("Player");
    ASSERT_EQ(players.array_length(""), 2);
    EXPECT_EQ(players.get_text("[1].ID"), "2");
    ScriptJsonStore second = players.get_object("[1].data");
    EXPECT_EQ(second.get_text("[0].uuid"), "u-b");
    EXPECT_EQ(second.get_text("[0].userName"), "\xcd\xe6\xbc\xd2\\'\"");

    // A file that does not parse: false, value null.
    EXPECT_FALSE(reader.parse("{\"Player\":[}"));
    EXPECT_EQ(reader.to_json(), "null");
    EXPECT_EQ(reader.array_length("Player"), 0);
}

TEST(ScriptJsonStore, CopiesShareAndComStaysBalanced) {
    // Each instance, copies included, holds one COM initialisation, so a and b raise depth by two
    // though they share one engine.
    const int before = platform::ComScope::depth();
    {
        ScriptJsonStore a;
        ScriptJsonStore b = a;
        b.set("k", "v");
        EXPECT_EQ(a.get_text("k"), "v");
        EXPECT_EQ(platform::ComScope::depth(), before + 2);
        // get_object with the root path copies the whole value, so changing c leaves a alone.
        ScriptJsonStore c = a.get_object("");
        EXPECT_EQ(c.get_text("k"), "v");
        c.set("k", "w");
        EXPECT_EQ(a.get_text("k"), "v");
    }
    EXPECT_EQ(platform::ComScope::depth(), before);
}

TEST(ScriptJsonStore, ScriptCannotCreateObjects) {
    // set_eval runs script by design; even so no ActiveX object can be made.
    ScriptJsonStore s;
    // set_eval returns false, a COM error is recorded, and fso is never stored.
    EXPECT_FALSE(s.set_eval("fso", "new ActiveXObject('Scripting.FileSystemObject')"));
    EXPECT_FALSE(platform::last_com_error().empty());
    EXPECT_EQ(s.type_of("fso"), json::SCRIPT_JSON_NULL);
}
