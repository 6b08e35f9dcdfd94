// The one guarded read of an archive entry into memory: exactly the
// declared size with the declared CRC-32, and nothing read of an entry
// declaring more than the caller takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "common/zip_maker.h"
#include "core/util/zip_reader.h"

namespace {

// Each case writes a one-entry archive whose headers may lie about size or CRC, reads it whole
// under a byte limit, and checks the result, the failure reason and what is left in the buffer.
TEST(ZipEntryRead, ReadsOnlyAnEntryThatMatchesItsDirectory) {
    const std::string data = testzip::sample_bytes(5000, 7, true);
    const int64_t size = static_cast<int64_t>(data.size());
    struct Case {
        const char* what;
        testzip::Entry entry;
        uint64_t limit;
        util::ZipFailure why;
    };
    // A limit of 5000 equals the data's size, so the entry passes; 4999 is one byte short and
    // gives too_large. A size declared 10 bytes short is read only that far, so the CRC fails, not
    // the size.
    const Case cases[] = {
        {"sound, deflated", {"a", data}, 5000, util::ZipFailure::none},
        {"sound, stored", {"a", data, false}, 1u << 20, util::ZipFailure::none},
        {"sound, sizes after the data", {"a", data, true, true}, 1u << 20, util::ZipFailure::none},
        {"declared larger than its data", {"a", data, true, false, size + 100}, 1u << 20,
         util::ZipFailure::size_mismatch},
        {"declared larger, stored", {"a", data, false, false, size + 1}, 1u << 20, util::ZipFailure::size_mismatch},
        {"declared larger, sizes after the data", {"a", data, true, true, size + 9}, 1u << 20,
         util::ZipFailure::size_mismatch},
        {"declared smaller than its data", {"a", data, true, false, size - 10}, 1u << 20,
         util::ZipFailure::crc_mismatch},
        {"wrong CRC", {"a", data, true, false, -1, 0x12345678}, 1u << 20, util::ZipFailure::crc_mismatch},
        {"wrong CRC, stored", {"a", data, false, false, -1, 0x12345678}, 1u << 20, util::ZipFailure::crc_mismatch},
        {"declares more than the limit", {"a", data}, 4999, util::ZipFailure::too_large},
        {"declares 4 GB", {"a", data, true, false, 0xFFFFFFF0ll}, 1u << 20, util::ZipFailure::too_large},
    };
    const std::string folder = testenv::temp_folder("zip-entry-read");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "\\" + std::to_string(n++) + ".jar";
        ASSERT_TRUE(testzip::write_zip(path, {c.entry}));
        util::ZipReader reader;
        ASSERT_TRUE(reader.open(path));
        // Starting the buffer at "old" shows that a failed read empties it rather than keeping old
        // or partial bytes.
        util::Bytes out = "old";
        EXPECT_EQ(reader.read_entry_whole(out, c.limit), c.why == util::ZipFailure::none);
        EXPECT_EQ(reader.last_failure(), c.why);
        EXPECT_EQ(out, c.why == util::ZipFailure::none ? data : std::string());
        // Extraction judges the same entry alike.
        if (c.why != util::ZipFailure::too_large) {
            // extract_entry takes no limit, so the too_large cases are skipped, and every other
            // case must fail or pass with the same reason as the read.
            EXPECT_EQ(reader.extract_entry(folder + "\\out" + std::to_string(n)), c.why == util::ZipFailure::none);
            EXPECT_EQ(reader.last_failure(), c.why);
        }
    }
}

}  // namespace
