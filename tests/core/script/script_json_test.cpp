/*
 * Tests json::ScriptJson, which holds one JSON value in a script engine under the variable da and
 * works on it through member paths. The tests cover strict parsing with size and nesting limits,
 * the writer's escaping into code page 936 text, and path checks that refuse anything beyond
 * member and index steps. They also cover exact storage of text, counting, typing, member listing,
 * push, element access and removal. The helpers member_step, script_literal and escape_script_text
 * are tested for building paths from data. Copies share an engine until one of them parses, and
 * each instance's COM initialisation is released when it is destroyed, checked on one thread and
 * across threads.
 */
#include "core/script/script_json.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"

using json::ScriptJson;

namespace {

// Records a test failure if parse fails, but returns the instance either way.
ScriptJson parsed(const std::string& text) {
    ScriptJson j;
    EXPECT_TRUE(j.parse(text)) << text;
    return j;
}

}  // namespace

TEST(ScriptJson, NewInstanceIsEmptyObjectAndResetMakesArray) {
    ScriptJson j;
    EXPECT_TRUE(j.has_engine());
    EXPECT_EQ(j.variable_name(), "da");
    EXPECT_EQ(j.to_json(), "{}");
    j.reset(json::SCRIPT_JSON_ARRAY);
    EXPECT_EQ(j.to_json(), "[]");
    j.reset(json::SCRIPT_JSON_OBJECT);
    EXPECT_EQ(j.to_json(), "{}");
    // reset acts only on the array and object codes.
    j.reset(json::SCRIPT_JSON_STRING);  // other codes change nothing
    EXPECT_EQ(j.to_json(), "{}");
}

TEST(ScriptJson, ParseAcceptsOnlyStrictJson) {
    struct Case {
        const char* text;
        bool ok;
        const char* json;  // to_json afterwards
    };
    // A failed parse leaves the value null, not the earlier one; even the text null counts as a
    // failure. Accepted input is rewritten compactly: -0 becomes 0, 2.5e3 becomes 2500, and of
    // duplicate keys the last wins.
    const Case cases[] = {
        {"null", false, "null"},
        {"404 Not Found", false, "null"},
        {"", false, "null"},
        {"[]", true, "[]"},
        {" {} ", true, "{}"},
        {"\t[1, 2.5e3, -0, true, false, null, \"x\", {}]\r\n", true, "[1,2500,0,true,false,null,\"x\",{}]"},
        {"0", true, "0"},
        {"{\"a\":{\"b\":[1,{\"c\":\"d\"}]}}", true, "{\"a\":{\"b\":[1,{\"c\":\"d\"}]}}"},
        {"{a:1}", false, "null"},
        {"{'a':1}", false, "null"},
        {"[1,]", false, "null"},
        {"{\"a\":1,}", false, "null"},
        {"[1 2]", false, "null"},
        {"01", false, "null"},
        {"1.", false, "null"},
        {".5", false, "null"},
        {"+1", false, "null"},
        {"0x10", false, "null"},
        {"tru", false, "null"},
        {"nul", false, "null"},
        {"[", false, "null"},
        {"]", false, "null"},
        {"{\"a\"}", false, "null"},
        {"{\"a\":}", false, "null"},
        {"{\"a\" 1}", false, "null"},
        {"1 2", false, "null"},
        {"\"a\nb\"", false, "null"},
        {"\"\\x41\"", false, "null"},
        {"\"\\u12\"", false, "null"},
        {"[1]]", false, "null"},
        {"[1]x", false, "null"},
        {"{\"a\":1}/*c*/", false, "null"},
        {"\"\\u00e9\"", true, "\"\xa8\xa6\""},  // é is in code page 936 (A8A6)
        {"{\"a\":1,\"a\":2}", true, "{\"a\":2}"},
    };
    for (const auto& c : cases) {
        ScriptJson j;
        EXPECT_EQ(j.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(j.to_json(), c.json) << c.text;
    }
}

TEST(ScriptJson, ParseLimitsNestingAndSurvivesHostileDepth) {
    ScriptJson j;
    // 400,000 open brackets are refused without running out of stack.
    EXPECT_FALSE(j.parse(std::string(400000, '[')));  // fails quickly, no crash
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    // 1000 levels of nesting parse; wrapping them in one more array, as the last line does, is
    // refused.
    ASSERT_TRUE(j.parse(deep));
    EXPECT_EQ(j.to_json(), deep);
    // The outermost array holds one element, the next array.
    EXPECT_EQ(j.count(), 1);
    EXPECT_FALSE(j.parse("[" + deep + "]"));
}

// An asset index the size of the largest real one (about 0.5 MB): the
// biggest input the class gets, well inside the limit.
std::string asset_index_like(size_t objects) {
    // Builds a JSON object with objects entries, each holding a hash and a size.
    std::string text = "{\"objects\":{";
    for (size_t i = 0; i < objects; ++i) {
        if (i) text += ",";
        // The hash is 32 fixed hex digits plus an eight-digit number, so every entry differs; size
        // is i * 13, so entry 3999 has 51987.
        text += "\"minecraft/sounds/ambient/cave/cave" + std::to_string(i) +
                ".ogg\":{\"hash\":\"0123456789abcdef0123456789abcdef" + std::to_string(10000000 + i) +
                "\",\"size\":" + std::to_string(i * 13) + "}";
    }
    return text + "}}";
}

// A JSON string of `n` copies of `c`: n + 2 bytes of JSON text.
std::string json_string_of(size_t n, char c) {
    // n + 2 bytes leave n bytes of content between the two quotes.
    std::string text(n + 2, c);
    text.front() = text.back() = '"';
    return text;
}

// Text beyond the size limit never reaches the engine (a 30 MB string once
// crashed the process inside it): it fails as text that does not parse,
// quickly, and the instance stays usable.
TEST(ScriptJson, RefusesJsonTextOverTheSizeLimit) {
    const std::string huge = json_string_of(30u << 20, 'a');
    // 4u << 20 is 4,194,304; with the two quotes the text is 4,194,305 bytes, one more than 4 MiB,
    // and is already refused.
    const std::string just_over = json_string_of((4u << 20) - 1, 'b');
    ScriptJson j = parsed(R"({"keep":1})");
    EXPECT_FALSE(j.parse(huge));
    // A refused parse sets the value to null, just like any other parse failure.
    EXPECT_EQ(j.type_of(), json::SCRIPT_JSON_NULL);
    EXPECT_FALSE(j.parse(just_over));
    ASSERT_TRUE(j.parse(R"({"keep":1,"list":[]})"));
    // JSON values set from text: the target stays as it was.
    j.set_member_json("keep", huge);
    j.set_member("keep", just_over, true);
    j.push(huge, "list", true);
    EXPECT_EQ(j.to_json(), R"({"keep":1,"list":[]})");

    const std::string index = asset_index_like(4000);
    ASSERT_GT(index.size(), 400000u);
    ScriptJson real;
    // The 4000-entry index, over 400,000 bytes, parses within the limit.
    ASSERT_TRUE(real.parse(index));
    EXPECT_EQ(real.count("objects"), 4000);
    // A bracketed, quoted name is accepted as a path step.
    EXPECT_EQ(real.get_text("objects['minecraft/sounds/ambient/cave/cave3999.ogg'].size"), "51987");
}

// Inputs sit at the ends of the escaped ranges; the last string holds neighbours just outside
// them, and those are written unescaped.
TEST(ScriptJson, WriterEscapesExactlyTheListedCharacters) {
    // Escapes in, the writer's escapes out: \" \\ \b \f \n \r \t, \u00xx for
    // the listed ranges (lowercase), and the slash unescaped.
    ScriptJson j = parsed(
        "[\"q\\\"b\\\\s\\/t\",\"\\b\\f\\n\\r\\t\",\"\\u0001\\u001F\\u007f\\u0080\\u009f\\u00ad\","
        "\"\\u0600\\u0604\\u070f\\u17b4\\u17b5\\u200c\\u200F\",\"\\u2028\\u2029\\u202f\\u2060\\u206f\\ufeff\","
        "\"\\ufff0\\uffff\",\"\\u00a0\\u0605\\u200b\\u2030\\u2070\"]");
    // Characters outside the list are written as they are (and come back as
    // code page 936, where most of them have no place).
    EXPECT_EQ(j.to_json(),
              "[\"q\\\"b\\\\s/t\",\"\\b\\f\\n\\r\\t\",\"\\u0001\\u001f\\u007f\\u0080\\u009f\\u00ad\","
              "\"\\u0600\\u0604\\u070f\\u17b4\\u17b5\\u200c\\u200f\",\"\\u2028\\u2029\\u202f\\u2060\\u206f\\ufeff\","
              "\"\\ufff0\\uffff\",\"???\xa1\xeb?\"]");
}

TEST(ScriptJson, TextValuesAreStoredExactly) {
    ScriptJson j;
    // Real backslashes are doubled in the JSON, but the 0x5C that ends the two-byte character is
    // written as it is.
    const std::string tricky = "it's \"q\" C:\\game\\ a\r\nb \\' \\\\n \x95\x5c end";  // 0x95 0x5C is one 936 character
    j.set_member("v", tricky);
    EXPECT_EQ(j.get_text("v"), tricky);
    EXPECT_EQ(j.type_of("v"), json::SCRIPT_JSON_STRING);
    EXPECT_EQ(j.to_json(), "{\"v\":\"it's \\\"q\\\" C:\\\\game\\\\ a\\r\\nb \\\\' \\\\\\\\n \x95\x5c end\"}");

    // Text that looks like script stays text.
    const std::string hostile = "'];da.hacked=1;//";
    j.set_member("w", hostile);
    // assign replaces the root value with the text as a string.
    j.assign(hostile);
    EXPECT_EQ(j.get_text(""), hostile);
    // After reset the array is empty; push makes index 0, so set_element at index 1 appends.
    j.reset(json::SCRIPT_JSON_ARRAY);
    j.push(hostile);
    j.set_element(1, "\");da.hacked=1;(\"");
    EXPECT_EQ(j.get_element_text(0), hostile);
    EXPECT_EQ(j.get_element_text(1), "\");da.hacked=1;(\"");
    EXPECT_FALSE(j.has_member("hacked"));
}

TEST(ScriptJson, HostilePathsAndJsonDoNothing) {
    ScriptJson j = parsed("{\"a\":{\"b\":1}}");
    // Paths are member accesses only: anything else is refused outright.
    for (const char* path : {"a'];da.hacked=1;//", "a;da.hacked=1", "a.b=1,da.hacked=1", "a[(da.hacked=1)]",
                             "a/*x*/", "a.b\nda.hacked=1", "a['x'];da.hacked=1;['y']", "a['x]", "a.", "..a",
                             "a[1", "a()", "constructor.constructor('da.hacked=1')()"}) {
        j.set_member(path, "x");
        j.set_member_json(path, "1");
        j.set_member_number(path, 1);
        j.push("x", path);
        EXPECT_EQ(j.get_text(path), "") << path;
        EXPECT_EQ(j.type_of(path), json::SCRIPT_JSON_OTHER) << path;
        EXPECT_EQ(j.count(path), 0) << path;
        j.remove_path_element(path);
    }
    EXPECT_FALSE(j.has_member("hacked"));
    EXPECT_EQ(j.to_json(), "{\"a\":{\"b\":1}}");

    // A JSON text is data: script inside it is a parse error, never run.
    for (const char* text : {"1;da.hacked=1", "{\"a\":new ActiveXObject(\"Scripting.FileSystemObject\")}",
                             "(function(){da.hacked=1})()", "[1]);da.hacked=(1", "\"x\"+(da.hacked=1)"}) {
        j.set_member_json("c", text);
        j.set_member("d", text, true);
        j.push(text, "e", true);
        j.assign(text, true);
        EXPECT_FALSE(j.has_member("hacked")) << text;
        EXPECT_FALSE(j.has_member("c")) << text;
        EXPECT_FALSE(j.has_member("d")) << text;
        EXPECT_FALSE(j.has_member("e")) << text;
    }
    EXPECT_EQ(j.to_json(), "{\"a\":{\"b\":1}}");

    ScriptJson k;
    EXPECT_FALSE(k.parse("{\"a\":new ActiveXObject(\"Scripting.FileSystemObject\")}"));
    EXPECT_EQ(k.to_json(), "null");
}

TEST(ScriptJson, NamesFromDataGoThroughMemberStep) {
    // Member names hold quote and bracket sequences, a code-page character, a backslash and a
    // double quote.
    ScriptJson j = parsed("{\"objects\":{\"a'];x();//\":{\"hash\":\"h1\"},\"minecraft/sounds/\xc9\xf9.ogg\":{\"hash\":\"h2\"},"
                          "\"back\\\\slash\":{\"hash\":\"h3\"},\"q\\\"uote\":{\"hash\":\"h4\"}}}");
    std::vector<std::string> names;
    ASSERT_EQ(j.member_names(names, "objects"), 4);
    const char* hashes[] = {"h1", "h2", "h3", "h4"};
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(j.get_text("objects" + json::member_step(names[i]) + ".hash"), hashes[i]) << names[i];
    EXPECT_EQ(names[0], "a'];x();//");
    EXPECT_EQ(names[2], "back\\slash");
    j.set_member("objects" + json::member_step("new'];x();//"), "{\"hash\":\"h5\"}", true);
    // The bracketed form member_step made, with the apostrophe escaped by a backslash.
    EXPECT_EQ(j.get_text("objects['new\\'];x();//'].hash"), "h5");
    // script_literal makes a single-quoted literal, escaping the apostrophe, backslash, double
    // quote, CR and LF.
    EXPECT_EQ(json::script_literal("a'b\\c\"\r\n"), "'a\\'b\\\\c\\\"\\r\\n'");
    // 0x95 0x5C is one character whose second byte is a backslash: not escaped.
    EXPECT_EQ(json::escape_script_text("\x95\x5c"), "\x95\x5c");
}

TEST(ScriptJson, CountGivesElementsMembersAndMarkers) {
    ScriptJson j = parsed("{\"arr\":[1,2,3],\"obj\":{\"x\":1,\"y\":2},\"nul\":null,\"empty\":[],\"eo\":{}}");
    struct Case {
        const char* path;
        int count;
    };
    // A missing member or a null value counts -2, a path under a missing member counts 0, and the
    // root has five members.
    const Case cases[] = {{"arr", 3}, {"obj", 2}, {"missing", -2}, {"nul", -2}, {"missing.deeper", 0},
                          {"empty", 0}, {"eo", 0}, {"", 5}};
    for (const auto& c : cases) EXPECT_EQ(j.count(c.path), c.count) << c.path;
    ScriptJson a = parsed("[[1,2],[3]]");
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.count("[0]"), 2);
    EXPECT_EQ(a.count("[1]"), 1);
}

TEST(ScriptJson, GetTextAndTypeOf) {
    ScriptJson j = parsed(
        "{\"o\":{\"k\":1},\"a\":[1,2],\"t\":true,\"f\":false,\"n\":1.5,\"i\":42,\"big\":1234567890123,\"neg\":-0.25,"
        "\"s\":\"str\",\"z\":null,\"e\":\"\",\"cn\":\"\xd6\xd0\xce\xc4\"}");
    struct Case {
        const char* path;
        const char* text;
        json::ScriptJsonType type;
    };
    // Booleans read as variant text, -1 or 0. A path under a missing member is OTHER. toJSONString
    // is a function the prelude adds, so it types as OTHER; its text is not checked.
    const Case cases[] = {
        {"o", "[object Object]", json::SCRIPT_JSON_OBJECT},
        {"a", "1,2", json::SCRIPT_JSON_ARRAY},
        {"t", "-1", json::SCRIPT_JSON_BOOL},
        {"f", "0", json::SCRIPT_JSON_BOOL},
        {"n", "1.5", json::SCRIPT_JSON_NUMBER},
        {"i", "42", json::SCRIPT_JSON_NUMBER},
        {"big", "1234567890123", json::SCRIPT_JSON_NUMBER},
        {"neg", "-0.25", json::SCRIPT_JSON_NUMBER},
        {"s", "str", json::SCRIPT_JSON_STRING},
        {"cn", "\xd6\xd0\xce\xc4", json::SCRIPT_JSON_STRING},
        {"z", "", json::SCRIPT_JSON_NULL},
        {"e", "", json::SCRIPT_JSON_STRING},
        {"missing", "", json::SCRIPT_JSON_NULL},
        {"missing.b", "", json::SCRIPT_JSON_OTHER},
        {"a[1]", "2", json::SCRIPT_JSON_NUMBER},
        {"o.k", "1", json::SCRIPT_JSON_NUMBER},
        {"", "[object Object]", json::SCRIPT_JSON_OBJECT},
        {"toJSONString", "", json::SCRIPT_JSON_OTHER},  // the prelude's function
    };
    for (const auto& c : cases) {
        if (std::string(c.path) != "toJSONString") {
            EXPECT_EQ(j.get_text(c.path), c.text) << c.path;
        }
        EXPECT_EQ(j.type_of(c.path), c.type) << c.path;
    }
    // get_text with true gives JSON, but a missing member gives an empty string rather than null.
    EXPECT_EQ(j.get_text("o", true), "{\"k\":1}");
    EXPECT_EQ(j.get_text("missing", true), "");
    EXPECT_EQ(j.get_member_json("a"), "[1,2]");
    EXPECT_DOUBLE_EQ(j.get_number("n"), 1.5);
    // A non-numeric string reads as 0 and true reads as -1.
    EXPECT_DOUBLE_EQ(j.get_number("s"), 0);
    EXPECT_DOUBLE_EQ(j.get_number("t"), -1);
    ScriptJson arr = parsed("[{\"uuid\":\"u0\"},7]");
    EXPECT_EQ(arr.get_text("[0].uuid"), "u0");
    EXPECT_EQ(arr.get_text("[1]"), "7");
    EXPECT_EQ(arr.type_of(), json::SCRIPT_JSON_ARRAY);
}

TEST(ScriptJson, HasMember) {
    // has_member is false for members whose value is null as well as for missing ones, and true
    // for 0 and the empty string.
    ScriptJson j = parsed("{\"a\":{\"b\":null,\"c\":0,\"d\":\"\"}}");
    EXPECT_TRUE(j.has_member("a"));
    EXPECT_FALSE(j.has_member("a.b"));
    EXPECT_TRUE(j.has_member("a.c"));
    EXPECT_TRUE(j.has_member("a.d"));
    EXPECT_FALSE(j.has_member("x"));
    EXPECT_FALSE(j.has_member("x.b"));
}

TEST(ScriptJson, MemberNamesInInsertionOrderWithoutPreludeMembers) {
    ScriptJson j;
    j.set_member("b", "1");
    j.set_member("a", "2");
    std::vector<std::string> names{"stale"};
    // member_names empties the vector and lists names in insertion order.
    EXPECT_EQ(j.member_names(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));

    // Names are whole: a comma, the prelude's member names inside a longer
    // name, an own member named like one of them, Chinese.
    ScriptJson k = parsed("{\"x,y\":1,\"xtoJSONString\":2,\"parseJSON\":3,\"\xc3\xfb\":4,\"\":5}");
    // The empty name is listed too.
    EXPECT_EQ(k.member_names(names), 5);
    EXPECT_EQ(names, (std::vector<std::string>{"x,y", "xtoJSONString", "parseJSON", "\xc3\xfb", ""}));

    EXPECT_EQ(k.member_names(names, "missing"), 0);
    EXPECT_TRUE(names.empty());
    ScriptJson a = parsed("{\"l\":[5,6]}");
    // For an array, member_names lists the indices as names.
    EXPECT_EQ(a.member_names(names, "l"), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
}

TEST(ScriptJson, PushMakesArrays) {
    ScriptJson j = parsed("{\"s\":\"text\",\"l\":[1]}");
    // Pushing onto a value that is not an array replaces it with a one-element array, dropping the
    // text.
    j.push("new", "s");
    EXPECT_EQ(j.get_text("s", true), "[\"new\"]");
    j.push("{\"k\":true}", "l", true);
    j.push("2", "l");
    EXPECT_EQ(j.get_text("l", true), "[1,{\"k\":true},\"2\"]");
    // A missing path becomes a new one-element array.
    j.push("x", "fresh");
    EXPECT_EQ(j.get_text("fresh", true), "[\"x\"]");
    j.push("not json", "l", true);  // does not parse: nothing changes
    j.push("not json", "s2", true);
    EXPECT_EQ(j.get_text("l", true), "[1,{\"k\":true},\"2\"]");
    EXPECT_FALSE(j.has_member("s2"));
    ScriptJson root;
    // With no path the root is the target; the root starts as {} and becomes an array.
    root.push("a");  // the root itself
    root.push("[1]", "", true);
    EXPECT_EQ(root.to_json(), "[\"a\",[1]]");
}

TEST(ScriptJson, ElementsObjectsAndRemoval) {
    ScriptJson j = parsed("{\"list\":[1,2,3],\"o\":{\"p\":[{\"q\":\"r\"}]},\"a\":[[1,2,3],[4,5,6]]}");
    // Only a path with an index removes anything; without one, as the next line shows, nothing
    // changes.
    j.remove_path_element("list[1]");
    EXPECT_EQ(j.get_text("list", true), "[1,3]");
    j.remove_path_element("list");
    EXPECT_EQ(j.get_text("list", true), "[1,3]");
    // Only the part up to the first bracketed index is used, so a[1] is removed.
    j.remove_path_element("a[1].x[0]");  // only the first bracket counts
    EXPECT_EQ(j.get_text("a", true), "[[1,2,3]]");

    // get_object returns an independent copy of the value.
    ScriptJson o = j.get_object("o");
    EXPECT_EQ(o.to_json(), "{\"p\":[{\"q\":\"r\"}]}");
    o.set_member("p", "changed");
    EXPECT_EQ(j.get_text("o.p[0].q"), "r");  // a copy, not a view
    // A missing path gives an instance whose value is null.
    EXPECT_EQ(j.get_object("missing").to_json(), "null");
    EXPECT_EQ(j.get_object("missing").type_of(), json::SCRIPT_JSON_NULL);

    ScriptJson e = j.get_element_object(0, "o.p");
    EXPECT_EQ(e.get_text("q"), "r");
    EXPECT_EQ(j.get_element_text(0, "o.p"), "[object Object]");
    EXPECT_EQ(j.get_element_text(0, "o.p", true), "{\"q\":\"r\"}");
    EXPECT_EQ(j.get_element_text(1, "list"), "3");

    ScriptJson r = parsed("[\"a\",\"b\",\"c\"]");
    // With true the element is parsed as JSON; without it the same text is stored as a string.
    r.set_element(1, "{\"x\":1}", true);
    r.set_element(2, "{\"x\":1}");
    r.remove_element(0);
    EXPECT_EQ(r.to_json(), "[{\"x\":1},\"{\\\"x\\\":1}\"]");
    // clear gives an empty object, even where the value was an array.
    r.clear();
    EXPECT_EQ(r.to_json(), "{}");
}

TEST(ScriptJson, RequestBodyAsTheAuthenticationCallerBuildsIt) {
    ScriptJson body;
    // agent is made an empty object first, so the member paths under it have a target.
    body.reset(json::SCRIPT_JSON_OBJECT);
    body.set_member_json("agent", "{}");
    body.set_member("agent.name", "Minecraft");
    body.set_member("agent.version", "1");
    body.set_member("username", "\xcd\xe6\xbc\xd2@example.com");
    body.set_member("password", "p\"a'ss\\word");
    body.set_member("requestUser", "true");
    body.set_member_number("n", 1234567890123);
    // The 13-digit number stays an integer in the JSON and the empty JSON text becomes {}.
    body.set_member("e", "", true);  // empty JSON text means {}
    EXPECT_EQ(body.to_json(),
              "{\"agent\":{\"name\":\"Minecraft\",\"version\":\"1\"},\"username\":\"\xcd\xe6\xbc\xd2@example.com\","
              "\"password\":\"p\\\"a'ss\\\\word\",\"requestUser\":\"true\",\"n\":1234567890123,\"e\":{}}");
    EXPECT_EQ(body.get_text("n"), "1234567890123");
}

TEST(ScriptJson, CopiesShareTheEngineUntilParse) {
    // Copy construction and assignment share the engine, so all three see x.
    ScriptJson a;
    ScriptJson b = a;
    b.set_member("x", "1");
    EXPECT_EQ(a.get_text("x"), "1");
    ScriptJson c;
    c = a;
    EXPECT_EQ(c.get_text("x"), "1");
    // parse gives a alone a fresh engine, so b and c still show the old value.
    a.parse("{\"y\":2}");  // a fresh engine for a; b and c keep the old one
    EXPECT_EQ(a.to_json(), "{\"y\":2}");
    EXPECT_EQ(b.to_json(), "{\"x\":\"1\"}");
    ScriptJson moved = std::move(c);
    EXPECT_EQ(moved.to_json(), "{\"x\":\"1\"}");
}

TEST(ScriptJson, ThousandObjectsLeaveComBalanced) {
    // A new thread starts at depth 0; each live instance holds one COM initialisation, so the ten
    // kept copies give depth 10.
    std::thread worker([] {
        EXPECT_EQ(platform::ComScope::depth(), 0);
        {
            std::vector<ScriptJson> kept;
            for (int i = 0; i < 1000; ++i) {
                ScriptJson j;
                ScriptJson copy = j;
                copy.set_member("i", std::to_string(i));
                if (i % 100 == 0) kept.push_back(copy);
            }
            EXPECT_EQ(kept.size(), 10u);
            EXPECT_EQ(kept[3].get_text("i"), "300");
            EXPECT_EQ(platform::ComScope::depth(), 10);
        }
        EXPECT_EQ(platform::ComScope::depth(), 0);
        // COM is fully released on this thread: a call without initialising fails...
        IUnknown* unk = nullptr;
        CLSID clsid;
        // The return value is not checked; CO_E_NOTINITIALIZED from CoCreateInstance shows COM is
        // no longer initialised on this thread.
        CLSIDFromProgID(L"JScript", &clsid);
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unk));
        EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
        if (unk) unk->Release();
        // ...and a new object initialises it again.
        ScriptJson again = parsed("{\"ok\":true}");
        // The boolean true reads as -1.
        EXPECT_EQ(again.get_text("ok"), "-1");
    });
    worker.join();
}

TEST(ScriptJson, InstancesOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t) {
        // Each thread builds its own instance and writes only its own slot of results; list[49]
        // must be t * 100 + 49.
        threads.emplace_back([t, &results] {
            ScriptJson j;
            for (int i = 0; i < 50; ++i) j.push(std::to_string(t * 100 + i), "list");
            results[t] = j.get_text("list[49]") + "/" + std::to_string(j.count("list"));
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(results[t], std::to_string(t * 100 + 49) + "/50");
}
