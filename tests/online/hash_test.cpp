#include "online/detail/hash.h"

#include <gtest/gtest.h>

#include <string>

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
        for (char ch : c.bytes) pieces.add(&ch, 1);
        EXPECT_EQ(pieces.hex(), c.want) << c.bytes << " fed a byte at a time";
    }
    EXPECT_EQ(online::detail::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(online::detail::Sha1().hex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Hash, DigestBytesOnlyInTheDigestsSize) {
    unsigned char d[20] = {};
    ASSERT_TRUE(online::detail::md5_digest("abc", d));
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(d[15], 0x72);
    Hash sha(Hash::Kind::sha1);
    EXPECT_FALSE(sha.digest(d, 16)) << "an SHA-1 digest is 20 bytes";
    EXPECT_TRUE(sha.digest(d, 20));
}
