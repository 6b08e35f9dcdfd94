/*
 * Tests JsonDocument, a handle on one node of a JSON tree; copies of a handle share that node and
 * its tree. Paths such as "o.x", "a[2]" or "" name the value each call acts on. Readers give empty
 * results for a path that names nothing. Setters and the other changing calls build the path
 * instead: they turn values of the wrong kind into objects or arrays and pad arrays with nulls.
 * The tests also check that the code-page-936 forms and the UTF-16 (_w) forms agree, that parts of
 * a tree outlive their document or their removal, and that every copying call keeps numbers as
 * they were written.
 */
#include "core/json/json_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/json/json_path.h"
#include "json_test_util.h"

using json::JsonDocument;
using json_test::dump;

namespace {

// Parses text through reset and reports the text when parsing fails; the document is returned
// either way.
JsonDocument doc(const char* text) {
    JsonDocument d;
    EXPECT_TRUE(d.reset(text)) << text;
    return d;
}

// ---------------------------------------------------------------- instances

TEST(Document, ResetWithoutTextHoldsAnEmptyObject) {
    // A default-made document has no node until reset or parse gives it one, and reset() with no
    // text makes an empty object.
    JsonDocument d;
    EXPECT_EQ(d.native_node(), nullptr);
    EXPECT_TRUE(d.reset());
    EXPECT_EQ(d.serialize(), "{}");
    EXPECT_TRUE(d.reset_w(u"[1]"));
    EXPECT_EQ(d.serialize(), "[1]");
    EXPECT_FALSE(d.reset("{a:"));
}

// parse on an instance with no node makes a root. An empty text parses as true and leaves the
// content as it was, so {"a":1} survives parse(""), while a nodeless instance ends up with {}.
TEST(Document, ParseMakesARootForAnEmptyInstance) {
    JsonDocument d;
    EXPECT_TRUE(d.parse("{\"a\":1}"));
    EXPECT_EQ(d.get_integer("a"), 1);
    EXPECT_TRUE(d.parse(""));
    EXPECT_EQ(d.serialize(), "{\"a\":1}");
    JsonDocument e;
    EXPECT_TRUE(e.parse_w(u""));
    EXPECT_EQ(e.serialize(), "{}");
    EXPECT_TRUE(e.parse_w(std::u16string_view()));
    // Merging an object into the path "" gives e the member k, and the empty parse that follows
    // keeps it.
    EXPECT_TRUE(e.merge_text_w(u"", u"{\"k\":1}", false, true));
    EXPECT_TRUE(e.parse_w(std::u16string_view()));
    EXPECT_EQ(e.serialize(), "{\"k\":1}");
}

// A failed parse still gives the node the kind of the text it was reading: after "[1,2" the former
// object is an empty array with count 0.
TEST(Document, FailedParseLeavesTheNodeEmptyWithItsNewKind) {
    JsonDocument d = doc("{\"a\":1}");
    EXPECT_FALSE(d.parse("[1,2"));
    EXPECT_EQ(d.type_at(), json::JSON_ARRAY);
    EXPECT_EQ(d.count_at(), 0);
    EXPECT_FALSE(d.parse("[1,]"));
    EXPECT_EQ(d.serialize(), "[]");
}

// A copy holds the same node, so a parse through either handle shows through both; a move leaves
// the moved-from handle without a node.
TEST(Document, CopiesShareTheNode) {
    JsonDocument a = doc("{\"x\":1}");
    JsonDocument b = a;
    EXPECT_EQ(a.native_node(), b.native_node());
    EXPECT_TRUE(b.parse("{\"y\":2}"));
    EXPECT_EQ(a.serialize(), "{\"y\":2}");
    EXPECT_TRUE(a.parse_w(u"[true]"));
    EXPECT_EQ(b.serialize(), "[true]");
    JsonDocument c;
    c = std::move(b);
    EXPECT_EQ(b.native_node(), nullptr);
    EXPECT_EQ(c.native_node(), a.native_node());
    c = c;  // self-assignment keeps the node
    EXPECT_EQ(c.serialize(), "[true]");
}

// make_* builds a standalone value; a backslash in a made string is escaped when it is written.
TEST(Document, MakeValues) {
    JsonDocument d;
    EXPECT_EQ(d.make_float(0.1).serialize(), "0.1");
    EXPECT_EQ(d.make_integer(-42).serialize(), "-42");
    EXPECT_EQ(d.make_bool(true).serialize(), "true");
    EXPECT_EQ(d.make_null().serialize(), "null");
    EXPECT_EQ(d.make_object().serialize(), "{}");
    EXPECT_EQ(d.make_array().serialize(), "[]");
    EXPECT_EQ(d.make_string("中文\\").serialize(), "\"中文\\\\\"");
    EXPECT_EQ(d.make_string_w(u"\u4e2d").get_string_w(), u"\u4e2d");
    // A made value belongs to no tree.
    JsonDocument r = doc("{}");
    JsonDocument s = r.make_string("x");
    EXPECT_EQ(r.count_at(), 0);
    EXPECT_EQ(s.parent_of().native_node(), nullptr);
}

// A missing path serializes to an empty string, while a member holding null writes "null", so the
// two can be told apart.
TEST(Document, SerializeAPathThatNamesNothingIsEmpty) {
    JsonDocument d = doc("{\"a\":null}");
    EXPECT_EQ(d.serialize("b"), "");
    EXPECT_EQ(d.serialize_w(u"b"), u"");
    EXPECT_EQ(d.serialize("a"), "null");
    EXPECT_EQ(JsonDocument().serialize(), "");
}

// The arguments ask for pretty output (CRLF line ends and tab indents) with escaping off, so each
// stored backslash comes out single.
TEST(Document, PrettyUnescapedWritesStringsAsStored) {
    JsonDocument d = doc("{\"p\":\"C:\\\\games\\\\.minecraft\"}");
    EXPECT_EQ(d.get_string("p"), "C:\\games\\.minecraft");
    EXPECT_EQ(d.serialize("", true, false), "{\r\n\t\"p\":\"C:\\games\\.minecraft\"\r\n}");
}

// attach_node points b at a node inside a, so changes made through b land in a's tree.
TEST(Document, AttachAndClear) {
    JsonDocument a = doc("{\"m\":{\"k\":1}}");
    JsonDocument b;
    b.attach_node(json::resolve_path(a.native_node(), u"m"));
    EXPECT_EQ(b.get_integer("k"), 1);
    b.attach_node(b.native_node());  // the same node again is safe
    // Attaching nullptr leaves b on its node, as the read after it shows. The clear further down
    // drops only b's hold, and a keeps the member.
    b.attach_node(nullptr);
    EXPECT_EQ(b.get_integer("k"), 1);
    b.set_integer("k", 2);
    EXPECT_EQ(a.get_integer("m.k"), 2);
    b.clear();
    EXPECT_EQ(b.native_node(), nullptr);
    EXPECT_EQ(a.get_integer("m.k"), 2);
}

// Keys and values written in code page 936 read back in UTF-16 and the other way round, and
// key_names lists keys in the order of the text.
TEST(Document, CodePage936AndUtf16FormsAgree) {
    const char* text = "{\"名字\":\"启动器\",\"列表\":[\"甲\",\"乙\"]}";
    JsonDocument d = doc(text);
    EXPECT_EQ(d.serialize(), text);
    EXPECT_EQ(d.get_string("名字"), "启动器");
    EXPECT_EQ(d.get_string_w(u"\u540d\u5b57"), u"\u542f\u52a8\u5668");
    EXPECT_EQ(d.get_string("列表[1]"), "乙");
    EXPECT_EQ(d.key_name_at("列表"), "列表");
    EXPECT_EQ(d.key_name_at_w(u"\u5217\u8868"), u"\u5217\u8868");
    std::vector<std::string> names;
    EXPECT_EQ(d.key_names("", names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"名字", "列表"}));
    EXPECT_TRUE(d.set_string("新", "值"));
    EXPECT_EQ(d.get_string_w(u"\u65b0"), u"\u503c");
    // Characters code page 936 lacks come out as its default character.
    d.set_string_w(u"t", u"\u0e01");
    EXPECT_EQ(d.get_string("t"), "?");
}

// Each text, path and value stops at its first NUL: "[1]\0[2]" parses as [1], the key "a\0b" finds
// "a", and "ab\0cd" is stored as "ab".
TEST(Document, TextsEndAtTheirFirstNul) {
    JsonDocument d;
    EXPECT_TRUE(d.parse_w(std::u16string(u"[1]\0[2]", 7)));
    EXPECT_EQ(d.serialize(), "[1]");
    EXPECT_TRUE(d.parse(std::string("{\"a\":\"x\"}\0zz", 12)));
    EXPECT_EQ(d.get_string(std::string("a\0b", 3)), "x");
    d.set_string("s", std::string("ab\0cd", 5));
    EXPECT_EQ(d.get_string("s"), "ab");
}

// ---------------------------------------------------------------- reading

const char* kFixture =
    "{\"s\":\"text\",\"i\":7,\"f\":2.9,\"nf\":-2.9,\"big\":1e30,\"b\":true,\"bs\":\"true\",\"n\":null,"
    "\"r\":raw,\"a\":[1,2,3],\"o\":{\"x\":1,\"y\":2.5,\"z\":3},\"e\":{},\"ea\":[]}";

// One row per path, holding what each reader should answer there. The type numbers match the kinds
// the other tests name: 6 is JSON_OBJECT, 5 JSON_ARRAY, 1 JSON_FLOAT and 0 JSON_NULL. By the
// fixture, 4 is a string, 2 an integer and 3 a bool, and -1 is a raw value or nothing at all.
struct ReadCase {
    const char* path;
    int32_t type;
    int32_t count;
    const char* literal;
    const char* string;
    bool boolean;
    double number;
    int64_t integer;
    bool exists;
};
// gtest prints a failing row through this overload, by its path.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << json_test::label(c.path); }


class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// All eight readers are asked about the same path of a fresh fixture.
TEST_P(ReadTable, EveryReaderAnswers) {
    const ReadCase& c = GetParam();
    JsonDocument d = doc(kFixture);
    EXPECT_EQ(d.type_at(c.path), c.type);
    EXPECT_EQ(d.count_at(c.path), c.count);
    EXPECT_EQ(d.literal_at(c.path), c.literal);
    EXPECT_EQ(d.get_string(c.path), c.string);
    EXPECT_EQ(d.get_bool(c.path), c.boolean);
    EXPECT_DOUBLE_EQ(d.get_float(c.path), c.number);
    EXPECT_EQ(d.get_integer(c.path), c.integer);
    EXPECT_EQ(d.has_path(c.path), c.exists);
    // Reading never changes the document.
    EXPECT_EQ(d.serialize(), JsonDocument(doc(kFixture)).serialize());
}

// The rows show that get_integer truncates toward zero (2.9 gives 2, -2.9 gives -2) and saturates
// (1e30 gives INT64_MAX), and that the string "true" reads as false. An object can be indexed by
// position ("o[1]" is y). Both "" and "..." name the root, which has 13 members yet has_path
// false. A negative index, a member of an array and any step into a string all name nothing.
INSTANTIATE_TEST_SUITE_P(
    Document, ReadTable,
    ::testing::Values(ReadCase{"s", 4, 0, "", "text", false, 0, 0, true},
                      ReadCase{"i", 2, 0, "7", "", false, 7, 7, true},
                      ReadCase{"f", 1, 0, "2.9", "", false, 2.9, 2, true},
                      ReadCase{"nf", 1, 0, "-2.9", "", false, -2.9, -2, true},
                      ReadCase{"big", 1, 0, "1e30", "", false, 1e30, INT64_MAX, true},
                      ReadCase{"b", 3, 0, "true", "", true, 0, 0, true},
                      ReadCase{"bs", 4, 0, "", "true", false, 0, 0, true},
                      ReadCase{"n", 0, 0, "null", "", false, 0, 0, true},
                      ReadCase{"r", -1, 0, "raw", "", false, 0, 0, true},
                      ReadCase{"a", 5, 3, "", "", false, 0, 0, true},
                      ReadCase{"a[2]", 2, 0, "3", "", false, 3, 3, true},
                      ReadCase{"o", 6, 3, "", "", false, 0, 0, true},
                      ReadCase{"o[1]", 1, 0, "2.5", "", false, 2.5, 2, true},
                      ReadCase{"e", 6, 0, "", "", false, 0, 0, true},
                      ReadCase{"ea", 5, 0, "", "", false, 0, 0, true},
                      ReadCase{"", 6, 13, "", "", false, 0, 0, false},
                      ReadCase{"...", 6, 13, "", "", false, 0, 0, false},
                      ReadCase{"missing", -1, 0, "", "", false, 0, 0, false},
                      ReadCase{"a[3]", -1, 0, "", "", false, 0, 0, false},
                      ReadCase{"a[-1]", -1, 0, "", "", false, 0, 0, false},
                      ReadCase{"a.x", -1, 0, "", "", false, 0, 0, false},
                      ReadCase{"s.x", -1, 0, "", "", false, 0, 0, false},
                      ReadCase{"s[0]", -1, 0, "", "", false, 0, 0, false}));

// A document with no node answers -1, 0, false or an empty handle to every call, and leaves the
// vectors it is given as they were instead of clearing them.
TEST(Document, EmptyInstanceAnswersEmptyResultsEverywhere) {
    JsonDocument d;
    JsonDocument src = d.make_integer(1);
    std::vector<std::string> names{"keep"};
    std::vector<JsonDocument> kids{src};
    EXPECT_EQ(d.type_at(), -1);
    EXPECT_EQ(d.count_at(), 0);
    EXPECT_FALSE(d.has_path("a"));
    EXPECT_EQ(d.key_names("", names), 0);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(d.children("", kids), 0);
    EXPECT_EQ(kids.size(), 1u);
    EXPECT_FALSE(d.set_string("a", "x"));
    EXPECT_FALSE(d.set_member("", "k", src));
    EXPECT_FALSE(d.append_copy("", src));
    EXPECT_FALSE(d.remove_key("", "k"));
    EXPECT_EQ(d.get_or_create("a").native_node(), nullptr);
    EXPECT_EQ(d.copy_at().native_node(), nullptr);
    EXPECT_EQ(d.member_at("", "k").native_node(), nullptr);
    d.empty_at();
    d.detach();
    EXPECT_EQ(d.native_node(), nullptr);
}

// An unquoted bare word and a missing key both read as type -1; has_path tells them apart, and it
// answers false for the root even though the root is an object.
TEST(Document, RawAndMissingShareTypeMinusOne) {
    JsonDocument d = doc("{\"r\":what}");
    EXPECT_EQ(d.type_at("r"), -1);
    EXPECT_EQ(d.type_at("m"), -1);
    EXPECT_TRUE(d.has_path("r"));
    EXPECT_FALSE(d.has_path("m"));
    EXPECT_FALSE(d.has_path(""));
    EXPECT_EQ(d.type_at(""), json::JSON_OBJECT);
}

// NaN and values below the range give INT64_MIN, while -9.2e18 lies inside the range and comes out
// exactly.
TEST(Document, GetIntegerOfNotANumber) {
    JsonDocument d = doc("{}");
    d.set_float("x", std::nan(""));
    d.set_float("y", -1e300);
    d.set_float("z", -9.2e18);
    EXPECT_EQ(d.get_integer("x"), INT64_MIN);
    EXPECT_EQ(d.get_integer("y"), INT64_MIN);
    EXPECT_EQ(d.get_integer("z"), -9200000000000000000);
}

// Integers saturate, whichever way a value leaves the range.
TEST(Document, GetIntegerSaturates) {
    // 9223372036854775808.0 is 2^63, one past INT64_MAX, so it saturates, while its negative is
    // exactly INT64_MIN. 9.3e18 lies past either end of the range, and infinity also gives
    // INT64_MAX.
    JsonDocument d = doc(R"({"h":1e400,"l":-1e400,"e":9223372036854775808.0,"m":-9223372036854775808.0,)"
                         R"("a":9.3e18,"b":-9.3e18,"i":9223372036854775807})");
    EXPECT_EQ(d.get_integer("h"), INT64_MAX);
    EXPECT_EQ(d.get_integer("l"), INT64_MIN);
    EXPECT_EQ(d.get_integer("e"), INT64_MAX);
    EXPECT_EQ(d.get_integer("m"), INT64_MIN);
    EXPECT_EQ(d.get_integer("a"), INT64_MAX);
    EXPECT_EQ(d.get_integer("b"), INT64_MIN);
    EXPECT_EQ(d.get_integer("i"), INT64_MAX);
    d.set_float("x", INFINITY);
    EXPECT_EQ(d.get_integer("x"), INT64_MAX);
}

// parent_of of the root or of a missing path has no node, and key_name_at is empty for array items
// and for the root. Member lookup is case-sensitive. item_at indexes an object's members by
// position, and an item found that way keeps its key name.
TEST(Document, ParentKeyMemberAndItem) {
    JsonDocument d = doc(kFixture);
    EXPECT_EQ(d.parent_of("a[1]").count_at(), 3);
    EXPECT_EQ(d.parent_of("o.y").native_node(), d.member_at("", "o").native_node());
    EXPECT_EQ(d.parent_of("").native_node(), nullptr);
    EXPECT_EQ(d.parent_of("missing").native_node(), nullptr);
    EXPECT_EQ(d.key_name_at("o.x"), "x");
    EXPECT_EQ(d.key_name_at("a[0]"), "");
    EXPECT_EQ(d.key_name_at(""), "");
    EXPECT_EQ(d.member_at("o", "y").get_float(), 2.5);
    EXPECT_EQ(d.member_at("a", "x").native_node(), nullptr);
    EXPECT_EQ(d.member_at("o", "q").native_node(), nullptr);
    EXPECT_EQ(d.member_at("o", "Y").native_node(), nullptr);
    EXPECT_EQ(d.item_at("o", 2).get_integer(), 3);
    EXPECT_EQ(d.item_at("o", 2).key_name_at(), "z");
    EXPECT_EQ(d.item_at("a", 0).get_integer(), 1);
    EXPECT_EQ(d.item_at("a", -1).native_node(), nullptr);
    EXPECT_EQ(d.item_at("a", 3).native_node(), nullptr);
    EXPECT_EQ(d.item_at("s", 0).native_node(), nullptr);
}

// key_names_w replaces the vector's contents for an object, and clears it for an empty object, but
// leaves it untouched for an array.
TEST(Document, KeyNamesAndChildren) {
    JsonDocument d = doc(kFixture);
    std::vector<std::u16string> names{u"old"};
    EXPECT_EQ(d.key_names_w(u"o", names), 3);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"x", u"y", u"z"}));
    EXPECT_EQ(d.key_names_w(u"e", names), 0);
    EXPECT_TRUE(names.empty());
    names = {u"old"};
    EXPECT_EQ(d.key_names_w(u"a", names), 0);
    EXPECT_EQ(names.size(), 1u);

    // For an empty array or a value that is not a container, children answers 0 and leaves kids
    // holding its previous three handles.
    std::vector<JsonDocument> kids;
    EXPECT_EQ(d.children("a", kids), 3);
    ASSERT_EQ(kids.size(), 3u);
    kids[1].set_integer("", 20);  // children share the document's nodes
    EXPECT_EQ(d.serialize("a"), "[1,20,3]");
    EXPECT_EQ(d.children_w(u"o", kids), 3);
    EXPECT_EQ(kids[2].key_name_at(), "z");
    EXPECT_EQ(d.children("ea", kids), 0);
    EXPECT_EQ(kids.size(), 3u);
    EXPECT_EQ(d.children("s", kids), 0);
    EXPECT_EQ(kids.size(), 3u);
}

// ---------------------------------------------------------------- changing

TEST(Document, GetOrCreatePadsArraysWithNulls) {
    // Asking for index 3 of a missing array makes the array with four nulls and returns the last
    // one; a negative index makes nothing and returns an empty handle.
    JsonDocument d = doc("{}");
    JsonDocument fourth = d.get_or_create("list[3]");
    EXPECT_EQ(d.serialize(), "{\"list\":[null,null,null,null]}");
    fourth.set_string("", "x");
    EXPECT_EQ(d.serialize(), "{\"list\":[null,null,null,\"x\"]}");
    EXPECT_EQ(d.get_or_create("").native_node(), d.native_node());
    EXPECT_EQ(d.get_or_create("list[-1]").native_node(), nullptr);
}

// A setter turns whatever stands in its path into the kind the path needs: the 5 at "a" becomes an
// object, and a path that starts with "[2]" turns the root object into an array padded to three
// items.
TEST(Document, SettersMakeTheirPathThroughValuesOfTheWrongKind) {
    JsonDocument d = doc("{\"a\":5}");
    EXPECT_TRUE(d.set_string("a.b", "x"));
    EXPECT_EQ(d.serialize(), "{\"a\":{\"b\":\"x\"}}");
    JsonDocument o = doc("{\"k\":1}");
    EXPECT_TRUE(o.set_integer("[2]", 5));
    EXPECT_EQ(o.serialize(), "[null,null,5]");
    EXPECT_TRUE(o.set_null("[0]"));
    EXPECT_TRUE(o.set_bool("[1]", false));
    EXPECT_TRUE(o.set_float_w(u"[2]", 0.1));
    EXPECT_EQ(o.serialize(), "[null,false,0.1]");
    EXPECT_EQ(o.literal_at("[2]"), "0.1");
    // The path is built up to the bad index before the setter fails, so the root becomes an object
    // holding an empty array x.
    EXPECT_FALSE(o.set_string("x[-1]", "v"));
    EXPECT_EQ(o.serialize(), "{\"x\":[]}");
}

// These calls build the path first and may then fail, so each one leaves a null at the missing
// path; copy_at answers a copy that is separate from the null it made.
TEST(Document, MissingPathsAreMadeEvenWhenTheOperationAnswersFalse) {
    JsonDocument d = doc("{}");
    EXPECT_FALSE(d.remove_key("p", "k"));
    EXPECT_EQ(d.serialize(), "{\"p\":null}");
    JsonDocument copy = d.copy_at("q");
    EXPECT_EQ(d.serialize(), "{\"p\":null,\"q\":null}");
    EXPECT_EQ(copy.type_at(), json::JSON_NULL);
    EXPECT_NE(copy.native_node(), d.member_at("", "q").native_node());
    EXPECT_FALSE(d.set_member("m", "k", JsonDocument()));
    EXPECT_FALSE(d.set_member_w(u"m", u"k", JsonDocument()));
    EXPECT_FALSE(d.append_copy("l", JsonDocument()));
    EXPECT_EQ(d.serialize(), "{\"p\":null,\"q\":null,\"m\":null,\"l\":null}");
}

// remove_item shifts the later items down, so once index 1 of three is gone, index 2 is out of
// range. A failed remove leaves the document as it was.
TEST(Document, RemoveKeyAndItem) {
    JsonDocument d = doc("{\"a\":[1,2,3],\"o\":{\"x\":1,\"y\":2},\"s\":\"t\"}");
    EXPECT_TRUE(d.remove_item("a", 1));
    EXPECT_EQ(d.serialize("a"), "[1,3]");
    EXPECT_FALSE(d.remove_item("a", 2));
    EXPECT_FALSE(d.remove_item("a", -1));
    EXPECT_FALSE(d.remove_item("o", 0));  // not an array: not converted
    EXPECT_TRUE(d.remove_key_w(u"o", u"x"));
    EXPECT_FALSE(d.remove_key("o", "x"));
    EXPECT_FALSE(d.remove_key("s", "t"));  // not an object: not converted
    EXPECT_EQ(d.serialize(), "{\"a\":[1,3],\"o\":{\"y\":2},\"s\":\"t\"}");
    // Lookup by key still works after removals.
    d.set_integer("o.z", 3);
    EXPECT_EQ(d.get_integer("o.z"), 3);
    EXPECT_EQ(d.get_integer("o.y"), 2);
}

// A handle on a member that is then removed keeps the value as a root of its own, with no key and
// no parent.
TEST(Document, RemovedMemberStaysReadableAsADetachedRoot) {
    JsonDocument d = doc("{\"m\":{\"k\":[1]},\"n\":2}");
    JsonDocument m = d.member_at("", "m");
    EXPECT_TRUE(d.remove_key("", "m"));
    EXPECT_EQ(m.serialize(), "{\"k\":[1]}");
    EXPECT_EQ(m.key_name_at(), "");
    EXPECT_EQ(m.parent_of().native_node(), nullptr);
    EXPECT_EQ(d.serialize(), "{\"n\":2}");
    // Also after the whole document is gone.
    JsonDocument item = d.item_at("", 0);
    // clear drops only the document's hold on the tree, so item keeps its node.
    d.clear();
    EXPECT_EQ(item.get_integer(), 2);
    EXPECT_EQ(item.key_name_at(), "");
}

// A parsed tree that nobody changed or shared is freed in one step when its
// document goes; each way a part of it can be changed or kept must still
// leave every part alive and every later read right (the sanitizer build
// and the fuzzer watch the memory).
TEST(Document, PartsOfAParsedTreeLiveOnWhereverTheyAreKeptOrChanged) {
    // Each block keeps or changes a part of the same parsed text in a different way, then reads it
    // after the rest of the tree has gone or changed.
    const char* text = "{\"a\":{\"v\":[1,2.5,\"s\",{\"w\":null}]},\"b\":[[3],[4,[5]]],\"c\":\"x\"}";
    {
        JsonDocument d = doc(text);
        // A handle deep in the tree keeps [5] alive after the document lets go of the tree.
        JsonDocument deep = d.item_at("b[1]", 1);
        d.clear();
        EXPECT_EQ(deep.serialize(), "[5]");
    }
    {
        JsonDocument d = doc(text);
        // A string longer than the parsed one, a float written over an integer, and an item
        // removed from a nested array.
        d.set_string("a.v[2]", "a longer text, from the heap");
        d.set_float("b[0][0]", 0.5);
        EXPECT_TRUE(d.remove_item("b[1]", 0));
        EXPECT_EQ(d.serialize(),
                  "{\"a\":{\"v\":[1,2.5,\"a longer text, from the heap\",{\"w\":null}]},\"b\":[[0.5],[[5]]],\"c\":\"x\"}");
    }
    {
        // A second parse into a member of the first: two arenas, one tree.
        JsonDocument d = doc(text);
        JsonDocument a = d.member_at("", "a");
        // Parsing through a member replaces that member's content in place, and the document then
        // writes the new array.
        ASSERT_TRUE(a.parse("[7,{\"z\":8}]"));
        a.clear();
        EXPECT_EQ(d.serialize(), "{\"a\":[7,{\"z\":8}],\"b\":[[3],[4,[5]]],\"c\":\"x\"}");
        // Parsing the whole text again over the mixed tree gives a document that reads like a
        // fresh one.
        EXPECT_TRUE(d.parse(text));
        EXPECT_EQ(d.get_float("a.v[1]"), 2.5);
    }
    {
        // Members removed or replaced before the rest goes.
        JsonDocument d = doc(text);
        EXPECT_TRUE(d.remove_key("", "a"));
        EXPECT_TRUE(d.set_integer("c", 9));
        // The copy shares the node, so after clear it still writes the changed tree.
        JsonDocument copy = d;
        d.clear();
        EXPECT_EQ(copy.serialize(), "{\"b\":[[3],[4,[5]]],\"c\":9}");
    }
    {
        // Merged text: its members are copied, the parsed text goes whole.
        JsonDocument d = doc(text);
        // The merge copies d into the tree, so e still writes [2] after the document is cleared.
        EXPECT_TRUE(d.merge_text("", "{\"b\":[1],\"d\":{\"e\":[2]}}", false, true));
        JsonDocument e = d.member_at("d", "e");
        d.clear();
        EXPECT_EQ(e.serialize(), "[2]");
    }
}

// member_at gives a handle into the tree, so a change made through it shows in d; copy_at makes a
// new root, with no key and no parent, whose changes do not reach d.
TEST(Document, MemberSharesCopyDoesNot) {
    JsonDocument d = doc("{\"a\":{\"v\":1}}");
    d.member_at("", "a").set_integer("v", 2);
    EXPECT_EQ(d.get_integer("a.v"), 2);
    JsonDocument c = d.copy_at("a");
    c.set_integer("v", 3);
    EXPECT_EQ(d.get_integer("a.v"), 2);
    EXPECT_EQ(c.parent_of().native_node(), nullptr);
    EXPECT_EQ(c.key_name_at(), "");
}

// detach takes a member or an item out of its parent and keeps it as a root, and the parent
// shrinks by one.
TEST(Document, Detach) {
    JsonDocument d = doc("{\"a\":{\"v\":1},\"b\":[5,6]}");
    JsonDocument a = d.member_at("", "a");
    a.detach();
    EXPECT_EQ(d.serialize(), "{\"b\":[5,6]}");
    EXPECT_EQ(a.serialize(), "{\"v\":1}");
    EXPECT_EQ(a.key_name_at(), "");
    a.detach();  // a root stays as it is
    EXPECT_EQ(a.serialize(), "{\"v\":1}");
    JsonDocument six = d.item_at("b", 1);
    six.detach();
    EXPECT_EQ(d.serialize(), "{\"b\":[5]}");
    EXPECT_EQ(six.serialize(), "6");
}

// set_member replaces an existing key in place and adds a new key at the end.
TEST(Document, SetMember) {
    JsonDocument d = doc("{\"o\":{\"a\":1,\"b\":2},\"s\":\"x\"}");
    JsonDocument src = doc("{\"deep\":[1.50]}");
    EXPECT_TRUE(d.set_member("o", "a", src));
    EXPECT_TRUE(d.set_member("o", "c", d.make_integer(3)));
    EXPECT_EQ(d.serialize("o"), "{\"a\":{\"deep\":[1.50]},\"b\":2,\"c\":3}");
    src.set_integer("deep[0]", 9);  // a copy was stored
    EXPECT_EQ(d.serialize("o.a"), "{\"deep\":[1.50]}");
    EXPECT_FALSE(d.set_member("o", "b", JsonDocument()));  // no value: the member stays
    EXPECT_FALSE(d.set_member_w(u"o", u"b", JsonDocument()));
    EXPECT_EQ(d.get_integer("o.b"), 2);
    EXPECT_TRUE(d.set_member("s", "k", d.make_null()));  // turned into an object
    EXPECT_EQ(d.serialize("s"), "{\"k\":null}");
    // A document may store a copy of itself.
    JsonDocument self = doc("{\"x\":1}");
    // The copy is taken before it is stored, so the stored member holds only x.
    EXPECT_TRUE(self.set_member("", "me", self));
    EXPECT_EQ(self.serialize(), "{\"x\":1,\"me\":{\"x\":1}}");
}

TEST(Document, AppendInsertAndSetItems) {
    JsonDocument d = doc("{\"a\":[\"p\",\"q\"],\"s\":\"x\"}");
    JsonDocument v = d.make_string("v");
    EXPECT_TRUE(d.append_copy("a", v));
    EXPECT_TRUE(d.insert_copy("a", 0, d.make_integer(0)));
    EXPECT_TRUE(d.insert_copy("a", 4, d.make_integer(4)));  // at count: appends
    EXPECT_EQ(d.serialize("a"), "[0,\"p\",\"q\",\"v\",4]");
    // Index 6 lies past the count of 5 and -1 lies below 0, so both inserts fail.
    EXPECT_FALSE(d.insert_copy("a", 6, v));
    EXPECT_FALSE(d.insert_copy("a", -1, v));
    EXPECT_FALSE(d.insert_copy("s", 1, v));  // out of range: but converted
    EXPECT_EQ(d.serialize("s"), "[]");

    JsonDocument two = doc("[\"p\",\"q\"]");
    // set_item past the end pads with nulls, so index 5 of a two-item array gives six items;
    // within range it replaces in place and the count stays the same.
    EXPECT_TRUE(two.set_item("", 5, v));
    EXPECT_EQ(two.serialize(), "[\"p\",\"q\",null,null,null,\"v\"]");
    EXPECT_TRUE(two.set_item_w(u"", 0, two.make_bool(true)));
    EXPECT_EQ(two.count_at(), 6);
    EXPECT_EQ(two.serialize("[0]"), "true");
    EXPECT_FALSE(two.set_item("", -1, v));
    EXPECT_FALSE(two.set_item("", 0, JsonDocument()));

    JsonDocument o = doc("{\"k\":1}");
    EXPECT_FALSE(o.append_copy("", JsonDocument()));  // no value: not converted
    EXPECT_EQ(o.serialize(), "{\"k\":1}");
    // A real value turns the object at the path into an array holding only that value, so the
    // member k is gone.
    EXPECT_TRUE(o.append_copy("", v));
    EXPECT_EQ(o.serialize(), "[\"v\"]");
    EXPECT_TRUE(o.append_copy("", o));  // a copy of itself, taken before appending
    EXPECT_EQ(o.serialize(), "[\"v\",[\"v\"]]");
}

// The item that set_item replaced lives on as a root in the handle that held it.
TEST(Document, ItemReplacedBySetItemLivesOnWhereHeld) {
    JsonDocument d = doc("[[1],2]");
    JsonDocument first = d.item_at("", 0);
    EXPECT_TRUE(d.set_item("", 0, d.make_null()));
    EXPECT_EQ(first.serialize(), "[1]");
    EXPECT_EQ(first.parent_of().native_node(), nullptr);
    EXPECT_EQ(d.serialize(), "[null,2]");
}

// empty_at keeps each value's kind but empties its content to {}, [], "", false and 0. The emptied
// float writes 0 but has no literal, and a missing path is made as null.
TEST(Document, EmptyAtKeepsTheKind) {
    JsonDocument d = doc("{\"o\":{\"a\":1},\"a\":[1],\"s\":\"x\",\"b\":true,\"f\":1.5}");
    for (const char* p : {"o", "a", "s", "b", "f"}) d.empty_at(p);
    EXPECT_EQ(d.serialize(), "{\"o\":{},\"a\":[],\"s\":\"\",\"b\":false,\"f\":0}");
    EXPECT_EQ(d.type_at("f"), json::JSON_FLOAT);
    EXPECT_EQ(d.literal_at("f"), "");
    d.empty_at("new");
    EXPECT_EQ(d.type_at("new"), json::JSON_NULL);
}

// Most numbers a parse reads keep no copy of their text (it is rebuilt
// from the value); changing one must still give the new value's literal,
// and emptying it none.
TEST(Document, NumbersAsReadChangeLikeAnyOther) {
    // Literals with extra figures, such as 0.10 and -00.5, are kept as written. Setting a number
    // gives it the new value's literal, and an emptied number has no literal but still writes 0.
    JsonDocument d = doc("[0.10,-0,7,1e5,-00.5]");
    EXPECT_EQ(d.literal_at("[0]"), "0.10");
    EXPECT_EQ(d.literal_at("[4]"), "-00.5");
    EXPECT_TRUE(d.set_float("[0]", 2.5));
    EXPECT_TRUE(d.set_integer("[1]", -3));
    d.empty_at("[2]");
    EXPECT_EQ(d.literal_at("[0]"), "2.5");
    EXPECT_EQ(d.literal_at("[1]"), "-3");
    EXPECT_EQ(d.literal_at("[2]"), "");
    EXPECT_EQ(d.get_float("[4]"), -0.5);
    EXPECT_EQ(d.serialize(), "[2.5,-3,0,1e5,-00.5]");
}

// A number whose literal was dropped (emptied) is copied with one made
// from its value; the copy is independent of the original and writes as
// it does.
TEST(Document, ACopyOfAnEmptiedNumberGetsALiteralFromItsValue) {
    // The emptied float is copied as 0, and a later change to the copy does not reach d's literal
    // 007.
    JsonDocument d = doc("{\"f\":1.50,\"i\":007}");
    d.empty_at("f");
    JsonDocument c = d.copy_at();
    EXPECT_EQ(c.serialize(), "{\"f\":0,\"i\":007}");
    c.set_integer("i", 8);
    EXPECT_EQ(d.literal_at("i"), "007");
    // So is an emptied raw value: its copy writes as it does.
    JsonDocument r = doc("[bare]");
    r.empty_at("[0]");
    EXPECT_EQ(r.copy_at().serialize(), r.serialize());
}

// A number is copied as it was written: a version named 1.20 is not 1.2,
// and a file written back keeps the figures the player's file had. Every
// operation that stores a copy is one way in.
TEST(Document, EveryCopyKeepsANumberAsItWasWritten) {
    // Literals with trailing zeros, exponents, leading zeros, a negative zero, an integer past the
    // 64-bit range and a long decimal, plus a plain 3.
    const char* const literals[] = {"1.20", "1e2", "007", "-0.50", "1E+2", "10.00", "-0",
                                    "12345678901234567890", "0.1000000000000000055511151231257827", "3"};
    for (const char* literal : literals) {
        SCOPED_TRACE(literal);
        // Each literal stands both as the member n and as an array item, and every way of copying
        // must give back inner exactly.
        const std::string inner = std::string("{\"n\":") + literal + ",\"a\":[" + literal + "]}";
        const JsonDocument source = doc(("{\"v\":" + inner + "}").c_str());
        const JsonDocument value = source.member_at("", "v");
        const std::string expected = inner;
        struct Way {
            const char* name;
            std::function<std::string()> copy;
        };
        // Each way copies value, or a part of it, through one call and writes the result back as
        // text for comparison.
        const Way ways[] = {
            {"copy_at", [&] { return JsonDocument(source).copy_at("v").serialize(); }},
            {"set_member", [&] {
                 JsonDocument d = doc("{}");
                 d.set_member("", "k", value);
                 return d.serialize("k");
             }},
            {"append_copy", [&] {
                 JsonDocument d = doc("[]");
                 d.append_copy("", value);
                 return d.serialize("[0]");
             }},
            {"insert_copy", [&] {
                 JsonDocument d = doc("[1]");
                 d.insert_copy("", 0, value);
                 return d.serialize("[0]");
             }},
            {"set_item", [&] {
                 JsonDocument d = doc("[1]");
                 d.set_item("", 0, value);
                 return d.serialize("[0]");
             }},
            {"assign_members", [&] {
                 JsonDocument d = doc("{}");
                 d.assign_members("", value);
                 return d.serialize();
             }},
            {"append_items", [&] {
                 JsonDocument d = doc("{\"a\":[]}");
                 // append_items copies only the array, so the member n is read back as its literal
                 // and the text is put together by hand.
                 d.append_items("a", JsonDocument(source).member_at("v", "a"));
                 return "{\"n\":" + d.literal_at("a[0]") + ",\"a\":" + d.serialize("a") + "}";
             }},
            {"merge_text", [&] {
                 // Merging into an empty v leaves exactly the merged members, which must match
                 // inner.
                 JsonDocument d = doc("{\"v\":{}}");
                 d.merge_text("", "{\"v\":" + inner + "}", false, true);
                 return d.serialize("v");
             }},
        };
        for (const Way& way : ways) EXPECT_EQ(way.copy(), expected) << way.name;
        // The value is the same as the original's.
        JsonDocument copy = JsonDocument(source).copy_at("v");
        EXPECT_EQ(copy.type_at("n"), source.type_at("v.n"));
        EXPECT_EQ(copy.get_float("n"), source.get_float("v.n"));
        EXPECT_EQ(copy.get_integer("n"), source.get_integer("v.n"));
    }
}

}  // namespace
