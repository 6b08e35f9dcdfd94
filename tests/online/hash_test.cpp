/*
 * Tests for online::detail::Hash and its helpers. They check MD5 and SHA-1 hex digests of known
 * inputs, given whole and a byte at a time, and that digest() fills a buffer of the digest's size
 * and refuses a smaller one. They also check that one provider context serves many hashes without
 * a new one being acquired, and that 16 threads hashing at once each still get the digest of their
 * own bytes.
 */
#include "online/detail/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using online::detail::Hash;

TEST(Hash, KnownDigestsWholeOrInPieces) {
    struct Case {
        Hash::Kind kind;
        std::string bytes, want;
    } cases[] = {
        {Hash::Kind::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Hash::Kind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Hash::Kind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Hash::Kind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case& c : cases) {
        Hash whole(c.kind);
        ASSERT_TRUE(whole.ok());
        whole.add(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(whole.hex(), c.want) << c.bytes;
        Hash pieces(c.kind);
        // Feeding one byte per add() call shows that state carries between calls, so a digest does
        // not depend on how its bytes are split.
        for (char ch : c.bytes) pieces.add(&ch, 1);
        EXPECT_EQ(pieces.hex(), c.want) << c.bytes << " fed a byte at a time";
    }
    EXPECT_EQ(online::detail::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(online::detail::Sha1().hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Hash, DigestBytesOnlyInTheDigestsSize) {
    // Twenty bytes, SHA-1's size, so the same buffer serves both kinds; MD5 fills only its first
    // 16.
    unsigned char d[20] = {};
    ASSERT_TRUE(online::detail::md5_digest("abc", d));
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(d[15], 0x72);
    Hash sha(Hash::Kind::sha1);
    EXPECT_FALSE(sha.digest(d, 16)) << "an SHA-1 digest is 20 bytes";
    EXPECT_TRUE(sha.digest(d, 20));
}

// A context of the system's provider costs tens of milliseconds under Wine:
// it is acquired once, not once per hash (per downloaded file).
TEST(Hash, OneProviderContextServesEveryHash) {
    // The first hash acquires the shared context, so the count read next already includes it and
    // the loop may add none.
    EXPECT_EQ(online::detail::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const size_t before = online::detail::provider_contexts_acquired();
    for (int i = 0; i < 50; ++i) {
        online::detail::Sha1 sha;
        sha.add("abc", 3);
        ASSERT_EQ(sha.hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    }
    EXPECT_EQ(online::detail::provider_contexts_acquired(), before) << "50 hashes acquired contexts of their own";
}

// The download threads hash at once through the one context: every digest
// is still the digest of its own bytes.
TEST(Hash, ManyThreadsHashAtOnce) {
    struct Case {
        Hash::Kind kind;
        std::string bytes, want;
    };
    const std::vector<Case> cases = {
        {Hash::Kind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Hash::Kind::sha1, std::string(100000, 'a'), "c4d4b30851182fc4eb8675494d42fd7f17e29c93"},
        {Hash::Kind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Hash::Kind::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    std::vector<std::thread> threads;
    // Each thread counts into its own slot, so no lock is needed; the counts are read only after
    // every join.
    std::vector<int> wrong(16, 0);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // (t + i) % 4 rotates the cases, so threads run different kinds and sizes at once;
                // e.g. thread 1 at i = 2 takes cases[3], the empty SHA-1.
                const Case& c = cases[static_cast<size_t>(t + i) % cases.size()];
                // The 100000-byte input goes in as 24 pieces of 4096 and one of 1696; the empty
                // input adds nothing.
                Hash h(c.kind);
                // In pieces, so that the threads' calls interleave.
                for (size_t at = 0; at < c.bytes.size(); at += 4096)
                    h.add(c.bytes.data() + at, std::min<size_t>(4096, c.bytes.size() - at));
                if (h.hex() != c.want) ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}
