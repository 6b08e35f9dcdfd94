/*
 * Tests drive ZipReader over archives built in memory by testzip, and one foreign fixture,
 * checking that names and bytes come back exact, that damaged or lying entries are refused, and
 * that unzip_all reports what it wrote, refused or stopped at. A reader holds one open archive and
 * a current entry: open replaces the archive only when the new one opens, next_entry moves
 * forward, and entry_name, read_entry and extract_entry act on the current entry. After each run,
 * the tree and exists helpers look at the disk, so each test can show that a failure leaves no
 * partial or temporary file and nothing outside the target.
 */
#include "core/util/zip_reader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/test_env.h"
#include "platform/text.h"
#include "common/zip_maker.h"

using testzip::Entry;
using util::ZipReader;

namespace {

// Every file and folder below `root`, as paths relative to it ("a\b").
std::set<std::string> tree(const std::string& root, const std::string& prefix = "") {
    std::set<std::string> out;
    WIN32_FIND_DATAW fd;
    std::wstring pattern = platform::to_wide(root + "\\*");
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    // A missing or unreadable root gives an empty set.
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = platform::from_wide(fd.cFileName);
        // Every folder listing includes these two entries, and following them would recurse
        // forever.
        if (name == "." || name == "..") continue;
        out.insert(prefix + name);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The growing prefix makes nested entries come out as "x\\a\\b", which is the form the
            // tests' expected sets use.
            for (auto& sub : tree(root + "\\" + name, prefix + name + "\\")) out.insert(sub);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

bool exists(const std::string& path) {
    // Any attribute answer counts, so a folder exists here as well as a file.
    return GetFileAttributesW(platform::to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the current entry whole through read_entry; false on any error.
bool read_whole(ZipReader& z, std::string& out, int chunk = 8192) {
    out.clear();
    if (!z.open_entry()) return false;
    for (;;) {
        // The sentinel checks two things. At the end of the entry, read_entry must leave the
        // buffer untouched. With data, it must hold exactly the bytes counted. Since "unchanged"
        // is 9 bytes, this shows the buffer is replaced, not appended to.
        util::Bytes part = "unchanged";
        int got = z.read_entry(part, chunk);
        if (got < 0) {
            // The entry is closed on error so the reader is not left with an entry open. Only the
            // read's failure is reported.
            z.close_entry();
            return false;
        }
        if (got == 0) {
            EXPECT_EQ(part, "unchanged");
            break;
        }
        EXPECT_EQ(part.size(), static_cast<size_t>(got));
        out += part;
    }
    // The close result decides the outcome, so a failure reported only when the entry is closed
    // still makes the whole read fail.
    return z.close_entry();
}

// Covers stored and deflated data, with and without trailing descriptors (the two bools, in that
// order). It also has a folder entry, two empty files and a name with non-ASCII UTF-8 bytes.
std::vector<Entry> mixed_entries() {
    return {
        {"a.txt", "hello", false, false},
        {"dir/", "", false, false},
        {"dir/b.bin", testzip::sample_bytes(100000, 1, false), true, false},
        {"dir/sub/c.class", testzip::sample_bytes(70000, 2, true), true, true},
        {"empty.txt", "", false, false},
        {"empty-deflated.txt", "", true, true},
        {"\xe4\xb8\xad\xe6\x96\x87.txt", "utf-8 name", true, false},
    };
}

}  // namespace

// Every entry's name, size and bytes come back exact, in stored order.
TEST(ZipReader, WalksEntriesWithExactNamesAndContents) {
    std::string dir = testenv::temp_folder("zip");
    auto entries = mixed_entries();
    ASSERT_TRUE(testzip::write_zip(dir + "\\m.zip", entries));

    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\m.zip"));
    // Starting at -1 shows that entry_count really writes the count.
    int64_t count = -1;
    ASSERT_TRUE(z.entry_count(count));
    ASSERT_EQ(count, static_cast<int64_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        std::string name;
        ASSERT_TRUE(z.entry_name(name));
        EXPECT_EQ(name, entries[i].name);
        std::string data;
        // On odd entries, reads of one byte each drive the deflate stream through many tiny calls.
        ASSERT_TRUE(read_whole(z, data, i % 2 ? 1 : 8192));  // odd chunk sizes too
        EXPECT_EQ(data.size(), entries[i].data.size());
        EXPECT_TRUE(data == entries[i].data);
        // next_entry is true while another entry follows and false after the last.
        EXPECT_EQ(z.next_entry(), i + 1 < entries.size());
    }
    EXPECT_TRUE(z.close());
    EXPECT_FALSE(z.is_open());
}

TEST(ZipReader, ThreeEntriesThenTheEnd) {
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\3.zip", {{"one", "1"}, {"two", "2"}, {"three", "3"}}));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\3.zip"));
    int64_t count = 0;
    ASSERT_TRUE(z.entry_count(count));
    EXPECT_EQ(count, 3);
    std::string name;
    ASSERT_TRUE(z.entry_name(name));
    EXPECT_EQ(name, "one");
    // From "one", two steps reach "three", and a third step finds nothing more.
    EXPECT_TRUE(z.next_entry());
    EXPECT_TRUE(z.next_entry());
    EXPECT_FALSE(z.next_entry());
}

TEST(ZipReader, RefusesWhatIsNotAnArchiveAndKeepsTheOpenOne) {
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\good.zip", {{"first", "1"}, {"second", "2"}}));
    ASSERT_TRUE(testenv::write_file(dir + "\\text.zip", "this is not a zip archive at all"));
    std::string damaged = testzip::make_zip({{"x", "y"}}).bytes;
    // The end record is 22 bytes when it has no comment, so dropping 20 leaves only the first two
    // bytes of its signature.
    damaged.resize(damaged.size() - 20);  // end record cut inside its signature
    ASSERT_TRUE(testenv::write_file(dir + "\\cut.zip", damaged));

    ZipReader z;
    // A failed open on a fresh reader leaves it closed.
    EXPECT_FALSE(z.open(dir + "\\missing.zip"));
    EXPECT_FALSE(z.is_open());
    ASSERT_TRUE(z.open(dir + "\\good.zip"));
    // Moving off the first entry lets the check below tell "kept the same position" from "reopened
    // at the start".
    ASSERT_TRUE(z.next_entry());
    for (const char* bad : {"\\missing.zip", "\\text.zip", "\\cut.zip", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(z.open(dir + bad));
        std::string name;
        ASSERT_TRUE(z.entry_name(name));
        EXPECT_EQ(name, "second");  // still on the same archive and entry
    }
}

TEST(ZipReader, ClosedReaderAnswersFalseButCloseIsTrue) {
    ZipReader z;
    // Closing a reader that never opened succeeds, and so does closing it again.
    EXPECT_TRUE(z.close());
    EXPECT_TRUE(z.close());
    // Each out-parameter starts with a sentinel, which shows that a closed reader writes nothing
    // into it.
    int64_t count = 7;
    EXPECT_FALSE(z.entry_count(count));
    EXPECT_EQ(count, 7);
    std::string name = "kept";
    EXPECT_FALSE(z.entry_name(name));
    EXPECT_EQ(name, "kept");
    EXPECT_FALSE(z.next_entry());
    EXPECT_FALSE(z.open_entry());
    util::Bytes bytes = "kept";
    EXPECT_LT(z.read_entry(bytes), 0);
    EXPECT_EQ(bytes, "kept");
    EXPECT_FALSE(z.close_entry());
    EXPECT_FALSE(z.extract_entry(testenv::temp_folder("zip") + "\\x"));
}

// The first archive's file is released when a second one opens: minizip
// holds it without delete sharing, so deleting it shows whether it is open.
TEST(ZipReader, OpeningASecondArchiveClosesTheFirst) {
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\a.zip", {{"a", "1"}}));
    ASSERT_TRUE(testzip::write_zip(dir + "\\b.zip", {{"b", "2"}}));
    std::wstring a = platform::to_wide(dir + "\\a.zip");
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\a.zip"));
    // While the reader holds a.zip, deleting it must fail; this is what makes the later delete a
    // test of release.
    ASSERT_FALSE(DeleteFileW(a.c_str())) << "an open archive should be held";
    ASSERT_TRUE(z.open(dir + "\\b.zip"));
    // The delete now works, so opening b.zip closed a.zip.
    EXPECT_TRUE(DeleteFileW(a.c_str()));
    std::string name;
    ASSERT_TRUE(z.entry_name(name));
    EXPECT_EQ(name, "b");
}

TEST(ZipReader, ExtractMakesTheFoldersAndWritesTheFile) {
    std::string dir = testenv::temp_folder("zip");
    // The file entry comes before the entry for its own folder, so extraction must create the
    // folders itself.
    ASSERT_TRUE(testzip::write_zip(dir + "\\f.zip", {{"a/b/c.txt", "deep"}, {"a/b/", ""}}));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\f.zip"));
    // The entry is already open here, and extract_entry must still work.
    ASSERT_TRUE(z.open_entry());  // callers open first; extracting opens again
    EXPECT_TRUE(z.extract_entry(dir + "\\x\\a\\b\\c.txt"));
    z.close_entry();
    EXPECT_EQ(testenv::read_file(dir + "\\x\\a\\b\\c.txt"), "deep");
    ASSERT_TRUE(z.next_entry());
    // A folder entry: its folders are made, no file is written.
    EXPECT_FALSE(z.extract_entry(dir + "\\y\\a\\b\\"));
    EXPECT_TRUE(exists(dir + "\\y\\a\\b"));
    // The whole tree shows that nothing else was written, temporary files included.
    EXPECT_EQ(tree(dir), (std::set<std::string>{"f.zip", "x", "x\\a", "x\\a\\b", "x\\a\\b\\c.txt", "y", "y\\a",
                                                "y\\a\\b"}));
}

TEST(ZipReader, ExtractReplacesAnExistingFileAndWorksWithChinesePaths) {
    // Both the folder and the archive name are non-ASCII, so every path passes through
    // wide-character conversion.
    std::string dir = testenv::temp_folder("zip") + "\\中文目录";
    ASSERT_TRUE(testzip::write_zip(dir + "\\档案.zip", {{"n.dll", "new contents"}}));
    // The old contents are longer than the new, so a write that did not truncate would leave a
    // tail behind.
    ASSERT_TRUE(testenv::write_file(dir + "\\out\\n.dll", "old contents that are longer"));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\档案.zip"));
    EXPECT_TRUE(z.extract_entry(dir + "\\out\\n.dll"));
    EXPECT_EQ(testenv::read_file(dir + "\\out\\n.dll"), "new contents");
    // Only the final file remains, with no temporary left beside it.
    EXPECT_EQ(tree(dir + "\\out"), std::set<std::string>{"n.dll"});
}

// A flipped byte in the stored data: a read error or a CRC mismatch, and in
// either case no file (partial or temporary) is left and an older file of
// the same name keeps its contents.
TEST(ZipReader, DamagedEntryLeavesNoFile) {
    struct Case {
        const char* what;
        bool deflate;
        bool descriptor;
    };
    for (Case c : {Case{"stored", false, false}, Case{"deflated", true, false}, Case{"descriptor", true, true}}) {
        SCOPED_TRACE(c.what);
        std::string dir = testenv::temp_folder("zip");
        std::string data = testzip::sample_bytes(300000, 7, true);
        auto archive = testzip::make_zip({{"lib.dll", data, c.deflate, c.descriptor}});
        // A bit is flipped in the middle byte of the entry's stored data, located through the
        // offsets make_zip returns.
        archive.bytes[archive.data_offset[0] + archive.data_size[0] / 2] ^= 0x10;
        ASSERT_TRUE(testenv::write_file(dir + "\\bad.zip", archive.bytes));
        // This older file of another name must survive a failed extraction onto it.
        ASSERT_TRUE(testenv::write_file(dir + "\\out\\kept.dll", "previous"));

        ZipReader z;
        ASSERT_TRUE(z.open(dir + "\\bad.zip"));
        std::string read;
        EXPECT_FALSE(read_whole(z, read));
        EXPECT_FALSE(z.extract_entry(dir + "\\out\\lib.dll"));
        // Extracting the damaged entry over an existing file fails and leaves that file's contents
        // unchanged.
        EXPECT_FALSE(z.extract_entry(dir + "\\out\\kept.dll"));
        EXPECT_EQ(tree(dir + "\\out"), std::set<std::string>{"kept.dll"});
        EXPECT_EQ(testenv::read_file(dir + "\\out\\kept.dll"), "previous");
    }
}

// Headers that lie about the entry: the data must give exactly the declared
// size with the declared CRC-32, whatever minizip checks by itself (it skips
// the CRC when the data ends before the declared size). A failed entry
// leaves no file, no temporary, and an older file keeps its contents.
TEST(ZipReader, EntryMustGiveItsDeclaredSizeAndCrc) {
    using util::ZipFailure;
    const std::string data = testzip::sample_bytes(12000, 5, true);
    const int64_t bad_crc = 0xDEADBEEF;
    struct Case {
        const char* what;
        Entry entry;
        uint32_t max_ratio;
        ZipFailure why;
    };
    // With max_ratio 100, the 10 MB case fails before any data is read. At most about 12000
    // compressed bytes claim 10000000, a ratio above 800. With 0, the ratio is not checked, so the
    // same entry reaches the data and fails on size instead. A declared 5000 stops the read early,
    // so its CRC fails.
    const Case cases[] = {
        {"larger size, true CRC", {"e.bin", data, true, false, 20000}, 100, ZipFailure::size_mismatch},
        {"larger size, wrong CRC", {"e.bin", data, true, false, 20000, bad_crc}, 100, ZipFailure::size_mismatch},
        {"10 MB declared, no ratio bound", {"e.bin", data, true, false, 10000000, bad_crc}, 0,
         ZipFailure::size_mismatch},
        {"10 MB declared", {"e.bin", data, true, false, 10000000, bad_crc}, 100, ZipFailure::ratio_limit},
        {"larger size, descriptor", {"e.bin", data, true, true, 20000}, 100, ZipFailure::size_mismatch},
        {"larger size, stored", {"e.bin", data, false, false, 20000}, 100, ZipFailure::size_mismatch},
        {"smaller size", {"e.bin", data, true, false, 5000}, 100, ZipFailure::crc_mismatch},
        {"wrong CRC, stored", {"e.bin", data, false, false, -1, bad_crc}, 100, ZipFailure::crc_mismatch},
        {"wrong CRC, deflated", {"e.bin", data, true, false, -1, bad_crc}, 100, ZipFailure::crc_mismatch},
        {"empty, wrong CRC", {"e.bin", "", true, false, -1, bad_crc}, 100, ZipFailure::crc_mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testenv::temp_folder("zip");
        ASSERT_TRUE(testzip::write_zip(dir + "\\lying.zip", {c.entry}));
        ASSERT_TRUE(testenv::write_file(dir + "\\out\\kept.bin", "previous"));
        ZipReader z;
        util::ZipLimits limits;
        limits.max_ratio = c.max_ratio;
        z.set_limits(limits);
        ASSERT_TRUE(z.open(dir + "\\lying.zip"));
        EXPECT_FALSE(z.extract_entry(dir + "\\out\\e.bin"));
        EXPECT_EQ(z.last_failure(), c.why);
        EXPECT_FALSE(z.extract_entry(dir + "\\out\\kept.bin"));
        // written() counts the bytes the last extraction wrote, and a refused entry counts none.
        EXPECT_EQ(z.written(), 0u);
        EXPECT_EQ(tree(dir + "\\out"), std::set<std::string>{"kept.bin"});
        EXPECT_EQ(testenv::read_file(dir + "\\out\\kept.bin"), "previous");
    }
    // The honest entry still extracts, and says so.
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\honest.zip", {{"e.bin", data}}));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\honest.zip"));
    EXPECT_TRUE(z.extract_entry(dir + "\\out\\e.bin"));
    EXPECT_EQ(z.last_failure(), ZipFailure::none);
    // On success, written() equals the entry's full size.
    EXPECT_EQ(z.written(), data.size());
    EXPECT_EQ(testenv::read_file(dir + "\\out\\e.bin"), data);
}

// Directory entries that all point at one local header: through the
// reader, only the entry that owns the data extracts (once or again); the
// others are refused.
TEST(ZipReader, EntriesSharingALocalHeaderAreRefused) {
    std::string dir = testenv::temp_folder("zip");
    std::string data = testzip::sample_bytes(40000, 9, true);
    // The last field points b.bin's directory record at entry 0's local header, as the test
    // comment above describes.
    ASSERT_TRUE(testzip::write_zip(dir + "\\shared.zip", {{"a.bin", data}, {"b.bin", "", true, false, -1, -1, 0}}));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\shared.zip"));
    EXPECT_TRUE(z.extract_entry(dir + "\\out\\a.bin"));
    // The owner may be extracted again under another name; reusing its own data is not refused.
    EXPECT_TRUE(z.extract_entry(dir + "\\out\\a2.bin"));
    ASSERT_TRUE(z.next_entry());
    // b.bin reaches a header that a.bin already used in this open, so it is refused as
    // shared_data.
    EXPECT_FALSE(z.extract_entry(dir + "\\out\\b.bin"));
    EXPECT_EQ(z.last_failure(), util::ZipFailure::shared_data);
    EXPECT_EQ(tree(dir + "\\out"), (std::set<std::string>{"a.bin", "a2.bin"}));
    // A reopened archive starts afresh.
    ASSERT_TRUE(z.open(dir + "\\shared.zip"));
    ASSERT_TRUE(z.next_entry());
    EXPECT_TRUE(z.extract_entry(dir + "\\out\\b.bin"));
    EXPECT_EQ(testenv::read_file(dir + "\\out\\b.bin"), data);
}

TEST(ZipReader, LongNamesAreCutTo1024Bytes) {
    std::string dir = testenv::temp_folder("zip");
    std::string longest(1500, 'n');
    // Every tenth character becomes a letter cycling from a to z, so a cut at the wrong place
    // would show a different tail.
    for (size_t i = 0; i < longest.size(); i += 10) longest[i] = static_cast<char>('a' + i / 10 % 26);
    ASSERT_TRUE(testzip::write_zip(dir + "\\l.zip", {{longest, "x"}, {std::string(1024, 'e'), "y"}}));
    ZipReader z;
    ASSERT_TRUE(z.open(dir + "\\l.zip"));
    std::string name;
    ASSERT_TRUE(z.entry_name(name));
    EXPECT_EQ(name, longest.substr(0, 1024));
    ASSERT_TRUE(z.next_entry());
    ASSERT_TRUE(z.entry_name(name));
    // A name of exactly 1024 bytes is kept whole.
    EXPECT_EQ(name, std::string(1024, 'e'));
}

// A jar the size of a large mod: hundreds of class files and a few big
// resources, deflated with trailing descriptors as jar tools write them.
TEST(ZipUnpack, TwentyMegabyteJarExtractsByteExact) {
    std::string dir = testenv::temp_folder("zip");
    std::vector<Entry> entries;
    entries.push_back({"META-INF/", "", false, false});
    entries.push_back({"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n", true, true});
    size_t total = 0;
    // Class files are added until their total reaches 12 MiB.
    for (int i = 0; total < 12u << 20; ++i) {
        std::string name = "net/example/mod/p" + std::to_string(i % 40) + "/C" + std::to_string(i) + ".class";
        // Sizes run 2000 + (i*7919 mod 58000). For example, i=1 gives 9919 and i=10 gives
        // 2000+21190=23190, so the class files range from 2000 to 59999 bytes.
        entries.push_back({name, testzip::sample_bytes(2000 + i * 7919 % 58000, i, true), true, true});
        total += entries.back().data.size();
    }
    entries.push_back({"assets/big/noise.bin", testzip::sample_bytes(6u << 20, 99, false), true, true});
    entries.push_back({"assets/big/stored.bin", testzip::sample_bytes(3u << 20, 98, true), false, false});
    // The two big resources add 9 MiB, so the total is at least 12+9=21 MiB.
    total += (6u << 20) + (3u << 20);
    ASSERT_GE(total, 20u << 20);
    ASSERT_TRUE(testzip::write_zip(dir + "\\big.jar", entries));

    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\big.jar", dir + "\\out");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.entries, static_cast<int64_t>(entries.size()));
    EXPECT_EQ(r.files + r.folders, r.entries);
    // unzip_all closes the reader when it is done.
    EXPECT_FALSE(z.is_open());
    for (const Entry& e : entries) {
        if (e.name.back() == '/') continue;
        std::string path = dir + "\\out\\" + e.name;
        // Entry names use '/', but the extracted paths use '\\'.
        std::replace(path.begin(), path.end(), '/', '\\');
        std::string got = testenv::read_file(path);
        ASSERT_EQ(got.size(), e.data.size()) << e.name;
        ASSERT_TRUE(got == e.data) << e.name;
    }
}

// Names that would leave the target (or reach a device or stream) are never
// written; every other entry still is, and the caller learns which were
// refused.
TEST(ZipUnpack, HostileNamesAreRefusedAndReported) {
    std::string dir = testenv::temp_folder("zip");
    // The temp folder's drive letter builds the drive-relative and drive-absolute names below.
    std::string drive = dir.substr(0, 2);  // "C:"
    // The target sits two levels under dir, so a "../" escape would land in root or in dir, and
    // both are checked at the end.
    std::string target = dir + "\\root\\target";
    std::vector<std::string> hostile = {
        "../evil1.txt",
        "..\\evil2.txt",
        "a/../../evil3.txt",
        "a/b/../../../evil4.txt",
        "/abs5.txt",
        "\\abs6.txt",
        drive + "/evil7.txt",
        drive + "evil8.txt",
        drive + "\\evil9.txt",
        "//127.0.0.1/share/evil10.txt",
        "\\\\?\\" + dir + "\\evil11.txt",
        ".. /evil12.txt",
        "../ /evil13.txt",
        ". ./evil14.txt",
        "../../",
        "good.txt:stream",
        "good.txt::$DATA",
        "CON",
        "nul.txt",
        "sub/com1.dll",
        "LPT9",
        "aux ",
        "..",
        "",
    };
    std::vector<Entry> entries;
    for (auto& n : hostile) entries.push_back({n, "evil", true, false});
    // These names only look suspicious and must be accepted. "a/./b.txt" lands at a\b.txt, and a
    // backslash counts as a separator.
    std::map<std::string, std::string> good = {
        {"ok.txt", "fine"}, {"d/e/f.txt", "deep"}, {"..ok/x.txt", "dots in a name are fine"},
        {"a/./b.txt", "dot segment"}, {"a..b", "two dots inside"}, {"d\\back.txt", "backslash separator"}};
    for (auto& [n, d] : good) entries.push_back({n, d, false, false});
    entries.push_back({"folder/", "", false, false});
    ASSERT_TRUE(testzip::write_zip(dir + "\\hostile.zip", entries));

    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\hostile.zip", target);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.entries, static_cast<int64_t>(entries.size()));
    // refused names exactly the hostile entries, by their names in the archive.
    EXPECT_EQ(std::set<std::string>(r.refused.begin(), r.refused.end()),
              std::set<std::string>(hostile.begin(), hostile.end()));
    // A refused name is not counted as a failed entry.
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(r.files, static_cast<int64_t>(good.size()));
    // The one folder is "folder/"; refused entries add neither files nor folders.
    EXPECT_EQ(r.folders, 1);

    EXPECT_EQ(testenv::read_file(target + "\\ok.txt"), "fine");
    EXPECT_EQ(testenv::read_file(target + "\\d\\e\\f.txt"), "deep");
    EXPECT_EQ(testenv::read_file(target + "\\..ok\\x.txt"), "dots in a name are fine");
    EXPECT_EQ(testenv::read_file(target + "\\a\\b.txt"), "dot segment");
    EXPECT_EQ(testenv::read_file(target + "\\d\\back.txt"), "backslash separator");
    EXPECT_TRUE(exists(target + "\\folder"));
    // Nothing beside the target, nothing at the absolute places named.
    std::set<std::string> outside;
    // Any path not under root\target is collected; only the archive and the two folders above the
    // target may appear.
    for (const std::string& p : tree(dir)) {
        if (p.rfind("root\\target\\", 0) != 0) outside.insert(p);
    }
    EXPECT_EQ(outside, (std::set<std::string>{"hostile.zip", "root", "root\\target"}));
    // The absolute and drive names must not have reached their real places either.
    for (const std::string& p : {drive + "\\evil7.txt", drive + "\\evil9.txt", drive + "\\abs5.txt",
                                 drive + "\\abs6.txt", dir + "\\evil11.txt"}) {
        EXPECT_FALSE(exists(p)) << p;
    }
    // No hostile entry reached the target under a changed name.
    for (const std::string& p : tree(target)) EXPECT_EQ(p.find("evil"), std::string::npos) << p;
}

TEST(ZipUnpack, DamagedEntryIsReportedAndTheRestUnpacked) {
    std::string dir = testenv::temp_folder("zip");
    auto archive = testzip::make_zip({{"a.txt", "first"},
                                      {"b.dll", testzip::sample_bytes(50000, 3, true)},
                                      {"c.txt", "third"}});
    // One bit is flipped 100 bytes into b.dll's stored data.
    archive.bytes[archive.data_offset[1] + 100] ^= 0x01;
    ASSERT_TRUE(testenv::write_file(dir + "\\d.jar", archive.bytes));
    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\d.jar", dir + "\\out");
    // Only b.dll fails. a.txt and c.txt are still written, and no leftover of b.dll remains.
    EXPECT_EQ(r.failed, std::vector<std::string>{"b.dll"});
    EXPECT_TRUE(r.refused.empty());
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(tree(dir + "\\out"), (std::set<std::string>{"a.txt", "c.txt"}));
}

TEST(ZipUnpack, TwiceGivesTheSameFolderAndOverwritesChanges) {
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\n.jar", {{"x64/lwjgl.dll", "dll bytes"}, {"META-INF/", ""}}));
    ZipReader z;
    // The first run names the target with a trailing backslash and the second without, and both
    // must reach the same folder.
    EXPECT_TRUE(util::unzip_all(z, dir + "\\n.jar", dir + "\\natives\\").ok());
    auto first = tree(dir + "\\natives");
    ASSERT_TRUE(testenv::write_file(dir + "\\natives\\x64\\lwjgl.dll", "changed"));
    ASSERT_TRUE(testenv::write_file(dir + "\\natives\\stale.dll", "no jar has it"));
    EXPECT_TRUE(util::unzip_all(z, dir + "\\n.jar", dir + "\\natives").ok());
    // The changed file is overwritten back to the jar's bytes.
    EXPECT_EQ(testenv::read_file(dir + "\\natives\\x64\\lwjgl.dll"), "dll bytes");
    auto second = tree(dir + "\\natives");
    // unzip_all leaves behind files the jar does not have, so the stray file is removed before
    // comparing.
    second.erase("stale.dll");
    EXPECT_EQ(first, second);
}

TEST(ZipUnpack, WithoutKeepTargetUnpacksBesideTheArchive) {
    std::string dir = testenv::temp_folder("zip");
    ASSERT_TRUE(testzip::write_zip(dir + "\\pack\\p.zip", {{"inner/file.txt", "x"}}));
    ZipReader z;
    std::string archive = dir + "\\pack\\p.zip";
    // The archive path uses forward slashes; its folder must still be found to unpack beside it.
    std::replace(archive.begin(), archive.end(), '\\', '/');
    archive.replace(0, 2, dir.substr(0, 2));
    // With false, the given target is ignored and the entries land in the archive's own folder.
    EXPECT_TRUE(util::unzip_all(z, archive, dir + "\\ignored", false).ok());
    EXPECT_EQ(testenv::read_file(dir + "\\pack\\inner\\file.txt"), "x");
    EXPECT_FALSE(exists(dir + "\\ignored"));
}

TEST(ZipUnpack, MissingArchiveUnpacksNothing) {
    std::string dir = testenv::temp_folder("zip");
    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\none.jar", dir + "\\out");
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.entries, 0);
    // A failed open does not create the target folder.
    EXPECT_FALSE(exists(dir + "\\out"));
}

// An archive written by another implementation (Python's zipfile; see
// make_hostile.py beside it), hostile names included.
TEST(ZipUnpack, ForeignArchiveWithHostileNames) {
    std::string dir = testenv::temp_folder("zip");
    // The fixture is read from the source tree, not built by testzip.
    std::string fixture = testenv::source_folder() + "\\tests\\fixtures\\zip\\hostile.zip";
    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, fixture, dir + "\\out");
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(std::set<std::string>(r.refused.begin(), r.refused.end()),
              (std::set<std::string>{"../escape.txt", "/etc/absolute.txt", "C:/drive.txt", "..\\back.txt",
                                     "ads.txt:hidden", ".. /trailing-space.txt", "a/../../up.txt"}));
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(testenv::read_file(dir + "\\out\\readme.txt"), "plain entry\n");
    EXPECT_EQ(testenv::read_file(dir + "\\out\\dir\\deflated.txt"), std::string(5000, 'z'));
    // The whole temp folder holds only out and the two accepted files.
    EXPECT_EQ(tree(dir), (std::set<std::string>{"out", "out\\readme.txt", "out\\dir", "out\\dir\\deflated.txt"}));
}

// An archive made to fill the disk: fifty directory entries that all point
// at one entry's data. unzip_all refuses every one of them (the owner too:
// nothing tells which is meant) and writes nothing of them.
TEST(ZipUnpack, EntriesSharingDataAreAllRefused) {
    std::string dir = testenv::temp_folder("zip");
    std::vector<Entry> entries{{"readme.txt", "fine"}, {"big.bin", testzip::sample_bytes(200000, 4, true)}};
    // Names as long as the owner's: minizip itself refuses a local header
    // whose name length differs from the directory's.
    for (int i = 10; i < 60; ++i) {
        std::string name = "c00.bin";
        name[1] = static_cast<char>('0' + i / 10);
        name[2] = static_cast<char>('0' + i % 10);
        entries.push_back({name, "", true, false, -1, -1, 1});
    }
    entries.push_back({"last.txt", "also fine"});
    ASSERT_TRUE(testzip::write_zip(dir + "\\bomb.jar", entries));
    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\bomb.jar", dir + "\\out");
    EXPECT_FALSE(r.ok());
    // The count is 51: the fifty sharers plus big.bin itself, which is listed first.
    ASSERT_EQ(r.overlapping.size(), 51u);
    EXPECT_EQ(r.overlapping.front(), "big.bin");
    EXPECT_TRUE(r.failed.empty());
    // Only readme.txt and last.txt are written.
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(tree(dir + "\\out"), (std::set<std::string>{"readme.txt", "last.txt"}));
}

// The total that one archive may write, and a compression ratio that no
// real jar has: unpacking stops at the entry that would pass either, with
// the reason, and nothing of that entry (or after it) is written.
TEST(ZipUnpack, StopsAtTheTotalLimitOrAnImpossibleRatio) {
    using util::ZipFailure;
    const std::string noise = testzip::sample_bytes(60000, 11, false);
    const std::string zeros(8u << 20, '\0');  // deflates about 1000:1
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        uint64_t max_total;
        ZipFailure stopped;
        std::set<std::string> written;
        std::vector<std::string> failed;
    };
    // For "total", each entry is 60000 bytes: a.bin writes 60000, and b.bin would bring the total
    // to 120000, over the 100000 limit. Unpacking stops there, so c.bin is never tried. In the
    // second case, b.bin is judged on its declared 200000 before any data is read. For "stored
    // sizes lie", 500 MiB claimed from 60000 bytes is a ratio of about 8738, while the total limit
    // of 1 TiB cannot be the cause.
    const Case cases[] = {
        {"total", {{"a.bin", noise}, {"b.bin", noise}, {"c.bin", noise}}, 100000, ZipFailure::total_limit,
         {"a.bin"}, {"b.bin"}},
        {"total on the declared size", {{"a.bin", noise}, {"b.bin", "x", true, false, 200000}}, 100000,
         ZipFailure::total_limit, {"a.bin"}, {"b.bin"}},
        {"ratio", {{"a.bin", noise}, {"zeros.bin", zeros}, {"c.bin", noise}}, 256u << 20, ZipFailure::ratio_limit,
         {"a.bin"}, {"zeros.bin"}},
        {"ratio, stored sizes lie", {{"a.bin", noise, false, false, 500u << 20}}, 1ull << 40,
         ZipFailure::ratio_limit, {}, {"a.bin"}},
        {"within both", {{"a.bin", noise}, {"small-zeros.bin", std::string(512u << 10, '\0')}}, 1u << 20,
         ZipFailure::none, {"a.bin", "small-zeros.bin"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = testenv::temp_folder("zip");
        ASSERT_TRUE(testzip::write_zip(dir + "\\n.jar", c.entries));
        util::ZipLimits limits;
        limits.max_total_bytes = c.max_total;
        ZipReader z;
        // The target is kept, and only max_total_bytes differs from the default limits.
        util::UnzipReport r = util::unzip_all(z, dir + "\\n.jar", dir + "\\out", true, limits);
        EXPECT_EQ(r.stopped, c.stopped);
        EXPECT_EQ(r.ok(), c.stopped == ZipFailure::none);
        // failed holds only the entry unpacking stopped at, never the entries after it.
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(tree(dir + "\\out"), c.written);
    }
}

// The default limits let a real jar through: class files, a large
// compressible resource and a native library, as a natives or mod jar holds.
TEST(ZipUnpack, DefaultLimitsPassRealisticJars) {
    std::string dir = testenv::temp_folder("zip");
    std::vector<Entry> entries{{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                               {"lwjgl64.dll", testzip::sample_bytes(3u << 20, 12, false)},
                               {"assets/lang.json", testzip::sample_bytes(6u << 20, 13, true)}};
    for (int i = 0; i < 50; ++i) {
        entries.push_back({"a/C" + std::to_string(i) + ".class", testzip::sample_bytes(30000, 20 + i, true)});
    }
    ASSERT_TRUE(testzip::write_zip(dir + "\\real.jar", entries));
    ZipReader z;
    util::UnzipReport r = util::unzip_all(z, dir + "\\real.jar", dir + "\\out");
    EXPECT_TRUE(r.ok());
    // The 53 files are the manifest, the library, lang.json and the 50 class files.
    EXPECT_EQ(r.files, 53);
}
