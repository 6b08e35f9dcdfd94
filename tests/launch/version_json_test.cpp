// The launch reads descriptions natively; every answer must be the one the
// script engine's JSON value gives for the same text and member path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "core/script/script_json.h"
#include "core/util/text.h"
#include "launch/detail/version_json.h"

namespace {

// Walks a member path ("a.b[2].c") the way the engine evaluates it.
// `broken` is set when a step is taken from nothing (the engine's error).
const launch::DescValue& walk(const launch::DescValue& root, const std::string& path, bool& broken) {
    // Example "a.b[2].c": the loop reads "a" with operator[], skips the dot, reads "b", takes
    // at(2) from the number between the brackets, then reads "c". broken is tested before a step
    // is taken, so a path that merely ends on a missing member is not broken.
    // "libraries[999].name" is broken, because ".name" is taken from the absent element.
    const launch::DescValue* v = &root;
    broken = false;
    size_t i = 0;
    bool first = true;
    while (i < path.size()) {
        if (!first && !v->present()) broken = true;
        first = false;
        // Only a single dot is skipped. A path that starts with "[" (such as "[1]" for a top-level
        // array) goes straight to the index branch.
        if (path[i] == '.') ++i;
        if (path[i] == '[') {
            const size_t close = path.find(']', i);
            v = &v->at(std::stoul(path.substr(i + 1, close - i - 1)));
            i = close + 1;
        } else {
            const size_t end = path.find_first_of(".[", i);
            // With no further "." or "[", npos takes the rest of the path as the member name.
            v = &(*v)[path.substr(i, end == std::string::npos ? std::string::npos : end - i)];
            i = end == std::string::npos ? path.size() : end;
        }
    }
    return *v;
}

// Any kind not listed, including null, maps to the engine's null code.
int type_code(const launch::DescValue& v) {
    switch (v.kind()) {
    case launch::DescValue::BOOL: return json::SCRIPT_JSON_BOOL;
    case launch::DescValue::NUMBER: return json::SCRIPT_JSON_NUMBER;
    case launch::DescValue::STRING: return json::SCRIPT_JSON_STRING;
    case launch::DescValue::ARRAY: return json::SCRIPT_JSON_ARRAY;
    case launch::DescValue::OBJECT: return json::SCRIPT_JSON_OBJECT;
    default: return json::SCRIPT_JSON_NULL;
    }
}

// Both parsers read the same text. Even when both refuse it, text() and present() must still match
// the engine's answers for every path.
void expect_same(const std::string& text, const std::vector<std::string>& paths) {
    json::ScriptJson engine;
    const bool engine_ok = engine.parse(text);
    launch::DescValue native;
    const bool native_ok = launch::parse_description(text, native);
    // ASSERT stops this call on a mismatch. Only the first 200 characters are printed, because the
    // real descriptions are long.
    ASSERT_EQ(native_ok, engine_ok) << text.substr(0, 200);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        bool broken = false;
        const launch::DescValue& v = walk(native, path, broken);
        EXPECT_EQ(v.text(), engine.get_text(path));
        EXPECT_EQ(v.present(), engine.has_member(path));
        if (!engine_ok || broken) continue;  // the engine's type of an error is its own
        EXPECT_EQ(type_code(v), engine.type_of(path));
        // Sizes are compared only for containers, as int, since the engine's count is compared as
        // an int.
        if (v.is_array() || v.is_object()) {
            EXPECT_EQ(static_cast<int>(v.size()), engine.count(path));
        }
    }
}

TEST(VersionJson, RealDescriptionsReadAsTheEngineReadsThem) {
    const std::vector<std::string> paths = {
        "id", "inheritsFrom", "assets", "mainClass", "minecraftArguments", "downloads.client.url", "logging.client.argument",
        "logging.client.file.id", "logging.client.file.size", "arguments.game", "arguments.game[0]", "arguments.game[20]",
        "arguments.game[21].value[0]", "arguments.game[21].rules[0].features.is_demo_user", "arguments.jvm[2].value",
        "arguments.jvm[0].value", "libraries", "libraries[0].name", "libraries[5].rules[0].os.name", "libraries[5].natives",
        "libraries[5].natives.windows", "libraries[40].downloads.artifact.size", "libraries[999].name", "root",
        "complianceLevel", "javaVersion", "javaVersion.majorVersion"};
    // The fixture files are UTF-8. They are converted with utf8_to_gbk before parsing, matching
    // the text the engine is given. Paths such as "libraries[999].name" or "arguments.game[21]"
    // exist in only some of the files, so presence is tested both ways.
    for (const char* v : {"1.7.10", "1.12.2", "1.20.1"}) {
        SCOPED_TRACE(v);
        const std::string utf8 =
            testenv::read_file(testenv::source_folder() + "\\tests\\fixtures\\versions\\" + v + ".json");
        ASSERT_FALSE(utf8.empty());
        expect_same(util::utf8_to_gbk(utf8), paths);
    }
}

TEST(VersionJson, EdgesOfTheGrammarAndOfTheValues) {
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    };
    // Cases above the "Refused" comment must parse. The cases below it must fail in both parsers,
    // yet their paths are still compared.
    const std::vector<Case> cases = {
        // A repeated key keeps its first place and its last value.
        {R"({"a":1,"b":2,"a":{"x":[3]}})", {"a", "a.x", "a.x[0]", "b"}},
        {R"({"n\u0061me":"\u4e2d\u6587\t\"q\"\/","s":"\ud83d\ude00","e":"\u00e9\u0000z"})", {"name", "s", "e"}},
        {R"({"n":[1e21,0.1,-0,1.5e-7,123456789012345678901,2.5E3,-12,1e-7,100]})",
         {"n", "n[0]", "n[1]", "n[2]", "n[3]", "n[4]", "n[5]", "n[6]", "n[7]", "n[8]"}},
        {R"({"t":true,"f":false,"z":null,"arr":[true,null,false,[1,[2,"x"]],{},"s"]})",
         {"t", "f", "z", "arr", "arr[0]", "arr[1]", "arr[3]", "arr[4]", "z.x", "t.x"}},
        // "[i]" of an object is its member named i; of a string, a character.
        {R"({"o":{"0":"zero","1":{"name":"one"}},"s":"中文abc","e":""})", {"o[0]", "o[1].name", "o[2]", "s", "e"}},
        {"{\"中文\":\"值\\\\\",\"k\":\"\x95\x5C\"}", {"中文", "k"}},
        {" \r\n\t{ \"a\" : [ ] , \"b\" : { } } \r\n", {"a", "b", "c"}},
        {R"("just a string")", {"x"}},
        {"5", {"x"}},
        {"[1,2]", {"[0]", "[1]", "[2]"}},
        // Refused, as JSON.parse refuses them.
        {"", {"a"}},
        {"null", {"a"}},
        {"{'a':1}", {"a"}},
        {R"({"a":1,})", {"a"}},
        {"[1,]", {"[0]"}},
        {"[01]", {"[0]"}},
        {"[1.]", {"[0]"}},
        {"[.5]", {"[0]"}},
        {"[1e]", {"[0]"}},
        {"[-]", {"[0]"}},
        {"[+1]", {"[0]"}},
        {R"({"a":1} x)", {"a"}},
        {R"({"a":1}{})", {"a"}},
        {R"({"a" 1})", {"a"}},
        {R"({"a":1 "b":2})", {"a"}},
        {"{\"a\":\"tab\there\"}", {"a"}},
        {R"({"a":"\x41"})", {"a"}},
        {R"({"a":"\u12"})", {"a"}},
        {R"({"a":tru})", {"a"}},
        {R"({"a":truex})", {"a"}},
        {"{\"a\":1}\v", {"a"}},
        {R"({a:1})", {"a"}},
        {R"([1:2])", {"[0]"}},
        {R"({"a":[}])", {"a"}},
        {R"(]})", {"a"}},
        {R"({"a":1)", {"a"}},
        {"\"unterminated", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expect_same(c.text, c.paths);
    }
}

TEST(VersionJson, NestingLimitIsTheEnginesLimit) {
    // A depth of 1000 brackets parses and 1001 is refused. The engine is checked separately below
    // with the same two texts.
    for (int depth : {1000, 1001}) {
        SCOPED_TRACE(depth);
        const std::string text = std::string(depth, '[') + std::string(depth, ']');
        launch::DescValue v;
        EXPECT_EQ(launch::parse_description(text, v), depth <= 1000);
    }
    json::ScriptJson engine;
    EXPECT_TRUE(engine.parse(std::string(1000, '[') + std::string(1000, ']')));
    EXPECT_FALSE(engine.parse(std::string(1001, '[') + std::string(1001, ']')));
}

TEST(VersionJson, ManyKeysInOneObjectStayCheap) {
    // A hostile description with many (and repeated) keys in one object.
    std::string text = "{";
    // The loop writes 200000 pairs, with keys k0 to k99999 each appearing twice and the value i.
    // k5's second write happens at i = 100005. The trailing comma is closed off by "end", giving
    // 100000 distinct keys plus "end", or 100001.
    for (int i = 0; i < 200000; ++i) text += "\"k" + std::to_string(i % 100000) + "\":" + std::to_string(i) + ",";
    text += "\"end\":1}";
    launch::DescValue v;
    ASSERT_TRUE(launch::parse_description(text, v));
    EXPECT_EQ(v.size(), 100001u);
    EXPECT_EQ(v["k5"].text(), "100005");
    // k5 keeps the position of its first appearance, index 5, even though its value comes from the
    // second one.
    EXPECT_EQ(v.key_at(5), "k5");
}

}  // namespace
