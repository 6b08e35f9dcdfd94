// Large, wide and deep documents: round trips and hostile nesting.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json/json_document.h"
#include "core/json/json_path.h"
#include "core/json/detail/json_reader.h"
#include "json_sample.h"
#include "json_test_util.h"
#include "platform/text.h"

using json::JsonDocument;

namespace {

std::string key(int i) { return std::string("k").append(std::to_string(i)); }

// Equal trees: same kinds, keys, key order, texts and literals.
bool same_tree(const json::JsonNode* a, const json::JsonNode* b) {
    return json_test::dump(a) == json_test::dump(b);
}

TEST(Stress, FiveMegabyteVersionDescriptionRoundTrips) {
    const std::u16string text = json_sample::version_description(5 << 20);
    ASSERT_GE(text.size(), size_t(5) << 20);

    JsonDocument d;
    ASSERT_TRUE(d.parse_w(text));
    EXPECT_GT(d.count_at("libraries"), 10000);
    EXPECT_EQ(d.get_string("libraries[0].downloads.artifact.url"),
              "https://libraries.minecraft.net/com.example.group0/artifact-0/1.0.0/artifact-0-1.0.0.jar");
    EXPECT_EQ(d.literal_at("libraries[0].weight"), "0.75");
    EXPECT_EQ(d.get_string("libraries[17].comment"), "中文说明 \"quoted\" tab\t end");
    EXPECT_EQ(d.serialize_w(), text);

    // Through code page 936, as the program reads and writes descriptions.
    const std::string gbk = platform::u16_to_gbk(text);
    JsonDocument g;
    ASSERT_TRUE(g.parse(gbk));
    EXPECT_EQ(g.serialize(), gbk);
    EXPECT_TRUE(same_tree(d.native_node(), g.native_node()));

    // The pretty form reads back into an equal tree.
    JsonDocument p;
    ASSERT_TRUE(p.parse_w(d.serialize_w(u"", true)));
    EXPECT_TRUE(same_tree(d.native_node(), p.native_node()));
    EXPECT_EQ(p.serialize_w(), text);

    // A deep copy is an equal tree apart from number literals, which are
    // remade from values (all of these are already in that form).
    JsonDocument c = d.copy_at();
    EXPECT_EQ(c.serialize_w(), text);
}

TEST(Stress, HundredThousandMembersInOneObject) {
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
        if (i) text += ",";
        text.append("\"").append(key(i)).append("\":").append(std::to_string(i));
    }
    text += "}";
    JsonDocument d;
    ASSERT_TRUE(d.parse(text));
    EXPECT_EQ(d.count_at(), 100000);
    EXPECT_EQ(d.get_integer("k0"), 0);
    EXPECT_EQ(d.get_integer("k99999"), 99999);
    EXPECT_EQ(d.get_integer("[54321]"), 54321);
    EXPECT_EQ(d.serialize(), text);

    // Built through the interface, replaced and removed.
    JsonDocument b;
    b.reset();
    for (int i = 0; i < 100000; ++i) b.set_integer(key(i), i);
    EXPECT_EQ(b.serialize(), text);
    for (int i = 0; i < 100000; i += 1000) b.set_string(key(i), "x");
    EXPECT_EQ(b.key_name_at("[1000]"), "k1000");
    EXPECT_EQ(b.get_string("k1000"), "x");
    EXPECT_TRUE(b.remove_key("", "k5"));
    EXPECT_EQ(b.count_at(), 99999);
    EXPECT_FALSE(b.has_path("k5"));
    EXPECT_EQ(b.get_integer("k99998"), 99998);
}

constexpr int kDeep = 100000;
constexpr int kLimit = static_cast<int>(json::kMaxJsonDepth);

// A chain of `depth` nested arrays (or objects under the key "a") around
// the integer 1, made through the node routines: texts that deep are
// refused by the reader, trees that deep can still be built in code.
JsonDocument deep_chain(int depth, bool objects) {
    json::JsonNode* root = objects ? json::new_object_node() : json::new_array_node();
    json::JsonNode* cur = root;
    for (int i = 1; i < depth; ++i) {
        json::JsonNode* child = objects ? json::new_object_node() : json::new_array_node();
        EXPECT_TRUE(objects ? json::set_member_node(cur, u"a", child) : json::append_child(cur, child));
        cur = child;
    }
    json::JsonNode* one = json::new_integer_node(1);
    EXPECT_TRUE(objects ? json::set_member_node(cur, u"a", one) : json::append_child(cur, one));
    JsonDocument d;
    d.attach_node(root);
    json::release(root);
    return d;
}

TEST(Stress, HundredThousandDeepArraysWriteCopyAndRelease) {
    std::string text(kDeep, '[');
    text += "1";
    text.append(kDeep, ']');
    JsonDocument d = deep_chain(kDeep, false);
    EXPECT_EQ(d.serialize(), text);
    EXPECT_EQ(d.serialize("", true), text);  // arrays stay on one line
    JsonDocument c = d.copy_at();
    EXPECT_EQ(c.serialize(), text);
    std::string path;
    for (int i = 0; i < kDeep; ++i) path += "[0]";
    EXPECT_EQ(d.get_integer(path), 1);
    JsonDocument inner = d.item_at(path.substr(0, path.size() - 6), 0);
    d.clear();  // the held inner part survives the rest of the tree
    EXPECT_EQ(inner.serialize(), "[1]");
}

TEST(Stress, HundredThousandDeepObjectsWriteMergeAndMake) {
    std::string text;
    for (int i = 0; i < kDeep; ++i) text += "{\"a\":";
    text += "1";
    text.append(kDeep, '}');
    JsonDocument d = deep_chain(kDeep, true);
    EXPECT_EQ(d.serialize(), text);

    std::string path = "a";
    for (int i = 1; i < kDeep; ++i) path += ".a";
    EXPECT_EQ(d.get_integer(path), 1);

    // Merging a text as deep as the reader takes walks both down that far;
    // the value it puts there lets go of the rest of the chain.
    std::string patch;
    for (int i = 0; i < kLimit; ++i) patch += "{\"a\":";
    patch += "2";
    patch.append(kLimit, '}');
    EXPECT_TRUE(d.merge_text("", patch));
    EXPECT_EQ(d.get_integer(path.substr(0, kLimit * 2 - 1)), 2);
    EXPECT_FALSE(d.has_path(path));

    // A path as deep makes the whole chain.
    JsonDocument m;
    m.reset();
    EXPECT_TRUE(m.set_integer(path + ".b", 3));
    EXPECT_EQ(m.get_integer(path + ".b"), 3);
    JsonDocument copy = m.copy_at();
    EXPECT_TRUE(copy.has_path(path + ".b"));
}

// Every reader of text takes nesting up to the limit and refuses one level
// more, leaving the target empty as any text that does not parse does.
TEST(Stress, NestingUpToTheLimitReadsAndOneMoreIsRefused) {
    for (bool objects : {false, true}) {
        for (int depth : {kLimit, kLimit + 1}) {
            SCOPED_TRACE((objects ? "objects " : "arrays ") + std::to_string(depth));
            std::string text;
            for (int i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
            text += "1";
            for (int i = 0; i < depth; ++i) text += objects ? "}" : "]";
            const bool fits = depth <= kLimit;
            JsonDocument d;
            d.reset();
            EXPECT_EQ(json::parse_json_text(d.native_node(), platform::utf8_to_u16(text)),
                      fits ? json::JSON_PARSE_OK : json::JSON_PARSE_TOO_DEEP);
            EXPECT_EQ(d.parse(text), fits);
            EXPECT_EQ(d.serialize(), fits ? text : objects ? "{}" : "[]");
            EXPECT_EQ(d.parse_w(platform::utf8_to_u16(text), true), fits);
            JsonDocument r;
            EXPECT_EQ(r.reset(text), fits);
            JsonDocument m;
            m.reset();
            EXPECT_EQ(m.merge_text("", text, false, true), fits && objects);
            if (objects) {
                EXPECT_EQ(m.serialize(), fits ? text : "{}");
            }
        }
    }
}

TEST(Stress, HostileNestingIsRefused) {
    JsonDocument d;
    EXPECT_FALSE(d.parse(std::string(kDeep, '[')));
    EXPECT_EQ(d.serialize(), "[]");
    EXPECT_FALSE(d.parse(std::string(kDeep, '{')));
    std::string mixed;
    for (int i = 0; i < kDeep; ++i) mixed += i % 2 ? "{\"k\":" : "[";
    EXPECT_FALSE(d.parse(mixed));
    EXPECT_FALSE(d.merge_text("", mixed));
}

// 50 MB of '[' from a server once took 8.6 GB and 23 s: the reader now
// stops at the limit, so the text's own copies are all it costs.
TEST(Stress, FiftyMegabytesOfBracketsAreRefusedWithoutGrowing) {
    const size_t before = json_test::peak_memory_bytes();
    {
        const std::string text(size_t(50) << 20, '[');
        JsonDocument d;
        EXPECT_FALSE(d.parse(text));
        EXPECT_EQ(d.serialize(), "[]");
        EXPECT_FALSE(d.parse_w(std::u16string(text.size(), u'['), true));
    }
    const size_t after = json_test::peak_memory_bytes();
    ASSERT_GT(after, 0u) << "the process's peak memory cannot be read here";
    // The text (50 MB), its UTF-16 form (100 MB) and the conversion's
    // buffers; the old reader needed gigabytes on top.
    EXPECT_LT(after - before, size_t(600) << 20) << "peak before " << before << ", after " << after;
}

TEST(Stress, InstancesAreTakenAndDroppedOnManyThreads) {
    // Only reference counts are shared across threads: every thread copies
    // and drops instances of one document's members while parsing, copying
    // and releasing documents of its own (whose memory is recycled between
    // threads).
    JsonDocument shared;
    ASSERT_TRUE(shared.parse_w(json_sample::version_description(200 << 10)));
    const int items = shared.count_at("libraries");
    std::vector<JsonDocument> members;
    shared.children("libraries", members);
    const std::u16string own_text = json_sample::version_description(64 << 10);
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            int good = 0;
            for (int round = 0; round < 30; ++round) {
                std::vector<JsonDocument> held(members.begin(), members.end());
                JsonDocument own;
                if (own.parse_w(own_text) && own.count_at("libraries") > 0) ++good;
                JsonDocument copy = own.copy_at("libraries[0]");
                held.push_back(copy);
                held.clear();
            }
            ok[t] = good;
        });
    }
    for (auto& th : threads) th.join();
    for (int good : ok) EXPECT_EQ(good, 30);
    // Each member is held by its array and by `members` only.
    for (const JsonDocument& m : members) EXPECT_EQ(m.native_node()->refs.load(), 2);
    EXPECT_EQ(shared.count_at("libraries"), items);
}

}  // namespace
