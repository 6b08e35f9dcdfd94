/*
 * Tests the node layer under JsonDocument: key hashing, the object map's bucket growth, the node
 * vector, literal formatting, in-place retyping, deep copies, detaching and reference counts. Each
 * test builds raw nodes with the new_*_node constructors, links them with set_member_node or
 * append_child, and checks the shape through dump's compact form. Every test ends by releasing the
 * roots it still holds, so the reference counts must balance for the sanitizer build to stay
 * quiet.
 */
#include "core/json/detail/json_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "json_test_util.h"

using namespace json;
using json_test::dump;

namespace {

// The formatter fills the buffer and returns the number of units written, which alone gives the
// string's length.
std::u16string float_literal(double v) {
    char16_t buf[40];
    size_t n = format_float_literal(v, buf);
    return std::u16string(buf, n);
}

// Worked example for "ab": the walk starts at 'b' (0x0062), giving 0 then 98, then 'a' gives
// 98*31+0 = 3038 and 3038*31+97 = 94275.
TEST(Node, KeyHashOfLittleEndianBytesFromTheLast) {
    EXPECT_EQ(key_hash(u"a"), 97u);
    EXPECT_EQ(key_hash(u"ab"), 94275u);
    EXPECT_EQ(key_hash(u"id"), 96205u);
    EXPECT_EQ(key_hash(u""), 0u);
    // Against the definition, byte by byte, for every length around the
    // four- and eight-character steps and the 64-character stretches of
    // long keys, and for text below and above U+0100.
    auto by_bytes = [](std::u16string_view k) {
        // Reference form: from the last unit to the first, fold in the high byte and then the low
        // byte, each as h*31+b, wrapping in 32 bits.
        uint32_t h = 0;
        for (size_t i = k.size(); i-- > 0;) {
            h = h * 31 + static_cast<uint32_t>(k[i] >> 8);
            h = h * 31 + static_cast<uint32_t>(k[i] & 0xff);
        }
        return h;
    };
    // A fixed seed makes the pseudo-random keys the same on every run; 1 + (x>>8) % top keeps each
    // unit within 1..top, so no unit is zero.
    uint32_t x = 12345;
    for (const char16_t top : {char16_t(0x7f), char16_t(0xff), char16_t(0x4e2d), char16_t(0xffff)}) {
        std::vector<size_t> lengths;
        for (size_t len = 0; len <= 41; ++len) lengths.push_back(len);
        for (size_t len : {63, 64, 65, 71, 72, 127, 128, 129, 200}) lengths.push_back(len);
        for (size_t len : lengths) {
            std::u16string k;
            for (size_t i = 0; i < len; ++i) {
                x = x * 1103515245u + 12345u;
                k.push_back(static_cast<char16_t>(1 + (x >> 8) % top));
            }
            EXPECT_EQ(key_hash(k), by_bytes(k)) << len << " units below " << int(top);
        }
    }
    // One character above U+00FF among plain ones, wherever it stands.
    for (size_t len : {5, 20, 70}) {
        // One character above U+00FF is moved through each position of a plain key, so a high byte
        // turns up at every offset.
        for (size_t at = 0; at < len; ++at) {
            std::u16string k(len, u'a');
            k[at] = u'\u4e2d';
            EXPECT_EQ(key_hash(k), by_bytes(k)) << len << " at " << at;
        }
    }
}

TEST(Node, MapGrowsAtTheNinthAndEighteenthKey) {
    JsonNode* o = new_object_node();
    std::u16string key = u"k";
    for (int i = 1; i <= 18; ++i) {
        JsonNode* v = new_integer_node(i);
        ASSERT_TRUE(set_member_node(o, key + char16_t(u'a' + i), v));
        // The map starts with 11 buckets, grows to 23 when the ninth key arrives and to 47 at the
        // eighteenth.
        uint32_t expected = i <= 8 ? 11 : (i <= 17 ? 23 : 47);
        EXPECT_EQ(o->value.map->bucket_count, expected) << i;
    }
    EXPECT_EQ(o->value.map->entry_count, 18u);
    // Every member is still found through the grown buckets.
    for (int i = 1; i <= 18; ++i) EXPECT_EQ(map_find(o->value.map, key + char16_t(u'a' + i))->value.i, i);
    release(o);
}

TEST(Node, ReplacingAMemberKeepsItsPlaceAndReleasesTheOldOne) {
    JsonNode* o = new_object_node();
    set_member_node(o, u"a", new_integer_node(1));
    JsonNode* old_b = new_integer_node(2);
    set_member_node(o, u"b", old_b);
    set_member_node(o, u"c", new_integer_node(3));
    // The extra reference keeps old_b alive once the map drops its own, so the test can check that
    // replacing left its count at 1 and cleared its parent and key.
    add_ref(old_b);  // watch it
    set_member_node(o, u"b", new_string_node(u"x"));
    EXPECT_EQ(dump(o), u"O{a:I:1,b:S:\"x\",c:I:3}");
    EXPECT_EQ(old_b->refs.load(), 1);
    EXPECT_EQ(old_b->parent, nullptr);
    EXPECT_FALSE(old_b->has_key());
    release(old_b);
    release(o);
}

TEST(Node, KeysAreCaseSensitiveAndMayBeEmpty) {
    JsonNode* o = new_object_node();
    set_member_node(o, u"Key", new_integer_node(1));
    set_member_node(o, u"key", new_integer_node(2));
    set_member_node(o, u"", new_integer_node(3));
    EXPECT_EQ(dump(o), u"O{Key:I:1,key:I:2,:I:3}");
    EXPECT_EQ(map_find(o->value.map, u"")->value.i, 3);
    EXPECT_EQ(map_find(o->value.map, u"KEY"), nullptr);
    release(o);
}

TEST(Node, MemberHeldElsewhereOutlivesItsParentAsAKeylessRoot) {
    JsonNode* o = new_object_node();
    JsonNode* inner = new_array_node();
    append_child(inner, new_integer_node(5));
    set_member_node(o, u"inner", inner);
    // Without this reference, releasing o would free inner too; with it, inner survives as a
    // parentless, keyless root.
    add_ref(inner);
    release(o);
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_FALSE(inner->has_key());
    EXPECT_EQ(dump(inner), u"A[I:5]");
    release(inner);
}

TEST(Node, VectorInsertRemoveAndGrowth) {
    JsonVector* v = vector_create(nullptr);
    JsonNode* n[10];
    for (int i = 0; i < 10; ++i) n[i] = new_integer_node(i);
    for (int i = 0; i < 8; ++i) vector_append(v, n[i], nullptr);
    // Eight appends fill the starting capacity; the ninth grows it to 17.
    EXPECT_EQ(v->capacity, 8u);
    vector_append(v, n[8], nullptr);
    EXPECT_EQ(v->capacity, 17u);
    EXPECT_TRUE(vector_remove_at(v, 2));
    EXPECT_EQ(vector_get(v, 2), n[3]);
    // Removing index 2 left 8 items, so inserting at count appends at index 8; an index past count
    // is refused with -1 and count stays 9.
    EXPECT_EQ(vector_insert_at(v, v->count, n[2], nullptr), 8);  // at count: appends
    EXPECT_EQ(vector_get(v, 8), n[2]);
    EXPECT_EQ(vector_insert_at(v, v->count + 1, n[9], nullptr), -1);
    EXPECT_EQ(v->count, 9u);
    EXPECT_FALSE(vector_remove_at(v, 9));
    EXPECT_FALSE(vector_remove_at(v, -1));
    EXPECT_EQ(vector_get(v, -1), nullptr);
    EXPECT_EQ(vector_get(v, 9), nullptr);
    EXPECT_TRUE(vector_remove_item(v, n[2]));
    EXPECT_FALSE(vector_remove_item(v, n[2]));
    vector_free(v);
    // Every node, including n[9], which was never stored, is released once here after the vector
    // is freed.
    for (JsonNode* x : n) release(x);
}

TEST(Node, LiteralsMadeFromValues) {
    // Exponents are written with three digits and a sign, 1/3 keeps 13 significant digits, and
    // infinity and NaN both become null.
    EXPECT_EQ(float_literal(1e20), u"1e+020");
    EXPECT_EQ(float_literal(1.5e-7), u"1.5e-007");
    EXPECT_EQ(float_literal(0.1), u"0.1");
    EXPECT_EQ(float_literal(1.5), u"1.5");
    EXPECT_EQ(float_literal(-2.0), u"-2");
    EXPECT_EQ(float_literal(1.0 / 3.0), u"0.3333333333333");
    EXPECT_EQ(float_literal(1e100), u"1e+100");
    EXPECT_EQ(float_literal(std::numeric_limits<double>::infinity()), u"null");
    EXPECT_EQ(float_literal(std::nan("")), u"null");
    char16_t buf[24];
    // INT64_MIN has no positive int64 counterpart, so it checks that the smallest value is still
    // written in full.
    EXPECT_EQ(std::u16string(buf, format_integer_literal(INT64_MIN, buf)), u"-9223372036854775808");
    EXPECT_EQ(std::u16string(buf, format_integer_literal(0, buf)), u"0");
}

TEST(Node, SettersRetypeInPlace) {
    JsonNode* o = new_object_node();
    JsonNode* child = new_array_node();
    set_member_node(o, u"a", child);
    append_child(child, new_null_node());
    // One node is put through every setter; it keeps its key and place in o each time, and
    // set_literal on a raw node stays raw.
    set_integer_value(child, -42);
    EXPECT_EQ(dump(o), u"O{a:I:-42}");
    set_float_value(child, 0.5);
    EXPECT_EQ(dump(o), u"O{a:F:0.5}");
    set_bool_value(child, false);
    EXPECT_EQ(dump(o), u"O{a:B:false}");
    set_raw_value(child, u"x y");
    EXPECT_EQ(dump(o), u"O{a:R:x y}");
    set_literal(child, u"z");
    EXPECT_EQ(dump(o), u"O{a:R:z}");
    set_string_value(child, u"s");
    EXPECT_EQ(dump(o), u"O{a:S:\"s\"}");
    set_null_value(child);
    EXPECT_EQ(dump(o), u"O{a:N}");
    EXPECT_FALSE(set_null_value(nullptr));
    release(o);
}

TEST(Node, EmptyContentKeepsTheKind) {
    JsonNode* a = new_array_node();
    append_child(a, new_integer_node(1));
    // Emptying keeps the array's kind and its vector, so later appends still work; a scalar is
    // reset to zero and loses its literal.
    empty_content(a);
    EXPECT_EQ(dump(a), u"A[]");
    append_child(a, new_integer_node(2));  // the kept vector still works
    EXPECT_EQ(dump(a), u"A[I:2]");
    JsonNode* i = new_integer_node(7);
    empty_content(i);
    EXPECT_EQ(i->type, JSON_INTEGER);
    EXPECT_EQ(i->value.i, 0);
    EXPECT_FALSE(i->has_literal());
    release(a);
    release(i);
}

TEST(Node, DetachFromParent) {
    JsonNode* o = new_object_node();
    JsonNode* m = new_integer_node(1);
    set_member_node(o, u"m", m);
    set_member_node(o, u"n", new_integer_node(2));
    detach_from_parent(m);
    EXPECT_EQ(dump(o), u"O{n:I:2}");
    EXPECT_EQ(map_find(o->value.map, u"m"), nullptr);
    EXPECT_EQ(m->parent, nullptr);
    // Detaching hands the container's reference to the caller, who must release it.
    release(m);  // the container's reference, handed over by detaching
    release(o);
}

TEST(Node, DeepCopyKeepsLiteralsAndKeyOrder) {
    JsonDocument d;
    ASSERT_TRUE(d.reset("{\"z\":1.50,\"a\":[007,\"s\",raw,null,true],\"m\":{}}"));
    // The copy keeps the literals 1.50 and 007 as written and the original member order, and it
    // comes back as a root with no parent.
    JsonNode* copy = deep_copy_node(d.native_node());
    EXPECT_EQ(dump(copy), u"O{z:F:1.50,a:A[I:007,S:\"s\",R:raw,N,B:true],m:O{}}");
    EXPECT_EQ(copy->parent, nullptr);
    release(copy);
}

TEST(Node, ConversionsToContainers) {
    JsonNode* s = new_string_node(u"x");
    // Converting a string to an array drops its content; setting a member on the array then turns
    // it into an object and drops its item.
    EXPECT_TRUE(to_array(s));
    EXPECT_EQ(dump(s), u"A[]");
    EXPECT_TRUE(append_child(s, new_integer_node(1)));
    EXPECT_TRUE(to_array(s));  // already an array: kept
    EXPECT_EQ(dump(s), u"A[I:1]");
    EXPECT_TRUE(set_member_node(s, u"k", new_null_node()));  // turns into an object
    EXPECT_EQ(dump(s), u"O{k:N}");
    EXPECT_FALSE(to_object(nullptr));
    EXPECT_FALSE(append_child(s, nullptr));
    release(s);
}

}  // namespace
