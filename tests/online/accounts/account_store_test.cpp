#include "online/accounts/account_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "core/json/json_document.h"
#include "core/util/detail/save_steps.h"
#include "core/util/files.h"
#include "online/online_globals.h"
#include "platform/text.h"

namespace online {
namespace {

AccountRecord record(std::string id, int32_t type, std::string uuid = {}) {
    AccountRecord a;
    a.ID = std::move(id);
    a.type = type;
    a.uuid = std::move(uuid);
    return a;
}

std::vector<AccountRecord> four_accounts() {
    AccountRecord official{"Steve", ACCOUNT_OFFICIAL, "1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f", "at-official-1", "ct-1",
                           "steve@example.com", "", "", 1700000000, false, {}};
    AccountRecord offline{"测试玩家", ACCOUNT_OFFLINE, "aB3dE5fG7hJ9kL1mN3pQ5rS7tU9vW1xY", "", "", "", "", "",
                          1700000100, true, {}};
    AccountRecord passport{"Alex", ACCOUNT_PASSPORT, "2a2b2c2d2e2f40418293a4b5c6d7e8f9", "at-passport-2", "ct-2", "",
                           "00000000808dd13f8fa9dc2b6b7d5aa3", "", 1700000200, false, {}};
    AccountRecord external{"Notch", ACCOUNT_EXTERNAL, "3c3d3e3f404142434445464748494a4b", "at-external-3", "ct-3", "",
                           "", "https://skin.example.com/", 1700000300, false, {}};
    return {official, offline, passport, external};
}

// The file with every stored access token replaced by "#", and the tokens.
std::string mask_tokens(const std::string& file, std::vector<std::string>& stored) {
    std::string out;
    const std::string key = "\"accessToken\":\"";
    size_t pos = 0;
    for (;;) {
        size_t at = file.find(key, pos);
        if (at == std::string::npos) break;
        at += key.size();
        size_t end = file.find('"', at);
        out += file.substr(pos, at - pos) + "#";
        stored.push_back(file.substr(at, end - at));
        pos = end;
    }
    return out + file.substr(pos);
}

TEST(AccountFile, FourKindsGiveTheExactCompactBytesAndReadBack) {
    std::string path = testenv::temp_folder() + "\\account.json";
    std::vector<AccountRecord> accounts = four_accounts();
    ASSERT_TRUE(write_account_file(path, accounts));

    std::vector<std::string> stored;
    std::string masked = mask_tokens(testenv::read_file(path), stored);
    EXPECT_EQ(masked,
              "{\"Player\":["
              "{\"ID\":\"Steve\",\"type\":\"1\",\"time\":\"1700000000\",\"select\":\"false\",\"data\":[{\"uuid\":"
              "\"1f0e7c6d2a3b4c5d8e9f0a1b2c3d4e5f\",\"accessToken\":\"#\",\"clientToken\":\"ct-1\",\"userName\":"
              "\"steve@example.com\"}]},"
              "{\"ID\":\"测试玩家\",\"type\":\"2\",\"time\":\"1700000100\",\"select\":\"true\",\"data\":[{\"uuid\":"
              "\"aB3dE5fG7hJ9kL1mN3pQ5rS7tU9vW1xY\"}]},"
              "{\"ID\":\"Alex\",\"type\":\"3\",\"time\":\"1700000200\",\"select\":\"false\",\"data\":[{\"uuid\":"
              "\"2a2b2c2d2e2f40418293a4b5c6d7e8f9\",\"accessToken\":\"#\",\"clientToken\":\"ct-2\",\"permitId\":"
              "\"00000000808dd13f8fa9dc2b6b7d5aa3\"}]},"
              "{\"ID\":\"Notch\",\"type\":\"4\",\"time\":\"1700000300\",\"select\":\"false\",\"data\":[{\"uuid\":"
              "\"3c3d3e3f404142434445464748494a4b\",\"accessToken\":\"#\",\"clientToken\":\"ct-3\","
              "\"authlibInjectorUrl\":\"https://skin.example.com/\"}]}"
              "]}");
    ASSERT_EQ(stored.size(), 3u);
    const char* plain[] = {"at-official-1", "at-passport-2", "at-external-3"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(stored[i], plain[i]);
        EXPECT_EQ(stored[i].find(plain[i]), std::string::npos);
        EXPECT_EQ(unprotect_token(stored[i]), plain[i]);
    }

    std::vector<AccountRecord> back{record("old", 0)};
    EXPECT_EQ(read_account_file(path, back), 4);
    EXPECT_EQ(back, accounts);
}

TEST(AccountFile, ZeroAccountsWriteAnEmptyObject) {
    std::string path = testenv::temp_folder() + "\\account.json";
    ASSERT_TRUE(write_account_file(path, {}));
    EXPECT_EQ(testenv::read_file(path), "{}");
    std::vector<AccountRecord> back{record("old", 0)};
    EXPECT_EQ(read_account_file(path, back), 0);
    EXPECT_TRUE(back.empty());
}

TEST(AccountFile, TextsWithQuotesBackslashesAndControlsRoundTrip) {
    std::string path = testenv::temp_folder() + "\\account.json";
    AccountRecord a{"a\"b\\c", ACCOUNT_EXTERNAL, "u\\1", "tok\"en", "c\\t\n", "", "", "https://x.example/\\\"", 5,
                    false, {}};
    ASSERT_TRUE(write_account_file(path, {a}));
    std::string file = testenv::read_file(path);
    EXPECT_NE(file.find("\"ID\":\"a\\\"b\\\\c\""), std::string::npos) << file;
    EXPECT_NE(file.find("\"clientToken\":\"c\\\\t\\n\""), std::string::npos) << file;
    std::vector<AccountRecord> back;
    ASSERT_EQ(read_account_file(path, back), 1);
    EXPECT_EQ(back[0], a);
}

TEST(AccountFile, PlainTokensNumbersAndSelectionAsTheyComeFromOlderFiles) {
    std::string path = testenv::temp_folder() + "\\account.json";
    // Plain tokens (one of them valid base64), numbers where strings belong,
    // two selected entries.
    ASSERT_TRUE(testenv::write_file(
        path,
        "{\"Player\":["
        "{\"ID\":\"A\",\"type\":1,\"time\":1700000000,\"select\":\"false\",\"data\":[{\"uuid\":\"u1\","
        "\"accessToken\":\"0123456789abcdef0123456789abcdef\",\"clientToken\":\"c1\",\"userName\":\"a@b\"}]},"
        "{\"ID\":\"B\",\"type\":\"4\",\"time\":\"-5\",\"select\":\"true\",\"data\":[{\"uuid\":\"u2\","
        "\"accessToken\":\"eyJhbGciOi.J9-x_y\",\"clientToken\":\"c2\",\"authlibInjectorUrl\":\"https://s/\"}]},"
        "{\"ID\":\"C\",\"type\":\"2\",\"time\":\"7\",\"select\":\"true\",\"data\":[{\"uuid\":\"u3\"}]},"
        "{\"ID\":\"D\",\"type\":\"x\",\"select\":\"TRUE\"}"
        "]}"));
    std::vector<AccountRecord> back;
    ASSERT_EQ(read_account_file(path, back), 4);
    EXPECT_EQ(back[0], (AccountRecord{"A", 1, "u1", "0123456789abcdef0123456789abcdef", "c1", "a@b", "", "", 1700000000,
                                      false, {}}));
    EXPECT_EQ(back[1], (AccountRecord{"B", 4, "u2", "eyJhbGciOi.J9-x_y", "c2", "", "", "https://s/", -5, true, {}}));
    EXPECT_EQ(back[2], (AccountRecord{"C", 2, "u3", "", "", "", "", "", 7, false, {}}));
    EXPECT_EQ(back[3], (AccountRecord{"D", 0, "", "", "", "", "", "", 0, false, {}}));

    // The next save stores strings and protected tokens.
    ASSERT_TRUE(write_account_file(path, back));
    std::string file = testenv::read_file(path);
    EXPECT_NE(file.find("\"type\":\"1\",\"time\":\"1700000000\""), std::string::npos) << file;
    EXPECT_EQ(file.find("0123456789abcdef0123456789abcdef"), std::string::npos);
    EXPECT_EQ(file.find("eyJhbGciOi"), std::string::npos);
    // A kind outside 1..4: ID, type, time, select and uuid only.
    EXPECT_NE(file.find("{\"ID\":\"D\",\"type\":\"0\",\"time\":\"0\",\"select\":\"false\",\"data\":[{\"uuid\":\"\"}]}"),
              std::string::npos)
        << file;
    std::vector<AccountRecord> again;
    ASSERT_EQ(read_account_file(path, again), 4);
    EXPECT_EQ(again, back);
}

TEST(AccountFile, FilesWithoutAccountsAndFilesThatDoNotParse) {
    struct Case {
        const char* content;  // nullptr: no file
        int32_t result;
    } cases[] = {
        {nullptr, -1}, {"", -1}, {"{\"Player\":[", -1}, {"not json", -1}, {"null", -1},
        {"{}", 0},     {"[]", 0}, {"{\"Player\":{}}", 0}, {"{\"Player\":\"x\"}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        std::string path = testenv::temp_folder() + "\\account.json";
        if (c.content) {
            ASSERT_TRUE(testenv::write_file(path, c.content));
        }
        std::vector<AccountRecord> accounts{record("kept", ACCOUNT_OFFLINE)};
        EXPECT_EQ(read_account_file(path, accounts), c.result);
        EXPECT_EQ(accounts.size(), c.result < 0 ? 1u : 0u);
    }
}

TEST(AccountFile, ACorruptFileIsKeptBesideTheNewOne) {
    std::string folder = testenv::temp_folder();
    std::string path = folder + "\\account.json";
    const std::string corrupt = "{\"Player\":[{\"ID\":\"Steve\",\"type\":\"1\",\"data\":[{\"uuid\":\"u\"";
    ASSERT_TRUE(testenv::write_file(path, corrupt));
    std::vector<AccountRecord> accounts;
    ASSERT_EQ(read_account_file(path, accounts), -1);

    accounts.push_back(record("New", ACCOUNT_OFFLINE, "u2"));
    ASSERT_TRUE(write_account_file(path, accounts));
    ASSERT_TRUE(write_account_file(path, accounts));  // a good file is simply replaced

    std::vector<std::string> bad;
    for (const std::string& name : testenv::files_in(folder)) {
        if (name.rfind("account.json.bad-", 0) == 0) bad.push_back(name);
        else EXPECT_EQ(name, "account.json") << "a temporary file was left behind";
    }
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(testenv::read_file(folder + "\\" + bad[0]), corrupt);
    std::vector<AccountRecord> back;
    EXPECT_EQ(read_account_file(path, back), 1);
    EXPECT_EQ(back, accounts);

    // A second corrupt file within the same second gets a name of its own.
    ASSERT_TRUE(testenv::write_file(path, "garbage"));
    ASSERT_TRUE(write_account_file(path, accounts));
    EXPECT_EQ(testenv::kept_copies_of(path).size(), 2u);
}

// A file that parses but is not the account file's shape would be read as
// no accounts (or as empty ones) and written over at the next save: it is
// kept aside as a file that does not parse is.
TEST(AccountFile, AFileOfTheWrongShapeIsKeptAsideToo) {
    const char* shapes[] = {
        "{\"Player\":{\"ID\":\"Steve\",\"type\":\"1\"}}",
        "{\"Player\":\"Steve\"}",
        "[{\"ID\":\"Steve\",\"type\":\"2\",\"data\":[{\"uuid\":\"u\"}]}]",
        "\"Steve\"",
        "{\"Player\":[{\"ID\":\"A\",\"type\":\"2\",\"data\":[{\"uuid\":\"u\"}]},\"B\"]}",
        "{\"Player\":[{\"ID\":\"A\",\"type\":\"2\",\"data\":{\"uuid\":\"u\"}}]}",
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        std::string folder = testenv::temp_folder();
        std::string path = folder + "\\account.json";
        ASSERT_TRUE(testenv::write_file(path, shape));
        std::vector<AccountRecord> accounts;
        read_account_file(path, accounts);
        ASSERT_TRUE(write_account_file(path, {}));
        EXPECT_EQ(testenv::read_file(path), "{}");
        const std::vector<std::string> bad = testenv::kept_copies_of(path);
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_EQ(testenv::read_file(bad[0]), shape);
    }
    // The shapes the launcher writes and reads are replaced as they are.
    for (const char* good : {"{}", "{\"Player\":[]}", "{\"Player\":[{\"ID\":\"A\",\"type\":\"2\"}]}"}) {
        SCOPED_TRACE(good);
        std::string folder = testenv::temp_folder();
        ASSERT_TRUE(testenv::write_file(folder + "\\account.json", good));
        ASSERT_TRUE(write_account_file(folder + "\\account.json", {}));
        EXPECT_EQ(testenv::files_in(folder), std::vector<std::string>{"account.json"});
    }
}

// A file another program (or a later launcher) wrote with more than this
// writer writes back: a key at the top, in an account or in its data, a
// second data entry, an object where a text belongs, a key of another kind
// of account. Its accounts are read; the file as found is kept aside
// before the first save (which drops what it does not write), and the
// first such place is named. What this writer writes (each kind of account)
// holds nothing more.
TEST(AccountFile, AFileHoldingMoreThanTheWriterWritesBackIsKeptAsideAndRead) {
    struct Case {
        const char* file;
        const char* extra;
    } cases[] = {
        {R"({"Player":[{"ID":"A","type":"2","data":[{"uuid":"u"}]}],"skins":{"A":"x"}})", "skins"},
        {R"({"Player":[{"ID":"A","type":"2","nickname":"me","data":[{"uuid":"u"}]}]})", "Player[0].nickname"},
        {R"({"Player":[{"ID":"A","type":"2","data":[{"uuid":"u","cape":"red"}]}]})", "Player[0].data[0].cape"},
        {R"({"Player":[{"ID":"A","type":"2","data":[{"uuid":"u"},{"uuid":"v"}]}]})", "Player[0].data[1]"},
        {R"({"Player":[{"ID":{"name":"A"},"type":"2","data":[{"uuid":"u"}]}]})", "Player[0].ID"},
        {R"({"Player":[{"ID":"A","type":"2","data":[{"uuid":"u","accessToken":"t"}]}]})",
         "Player[0].data[0].accessToken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string folder = testenv::temp_folder();
        const std::string path = folder + "\\account.json";
        ASSERT_TRUE(testenv::write_file(path, c.file));
        std::string extra;
        EXPECT_EQ(account_file_state(path, &extra), AccountFileState::holds_more);
        EXPECT_EQ(extra, c.extra);
        std::vector<AccountRecord> accounts;
        EXPECT_EQ(read_account_file(path, accounts), 1);
        ASSERT_TRUE(write_account_file(path, accounts));
        EXPECT_EQ(account_file_state(path), AccountFileState::missing_or_whole);
        const std::vector<std::string> bad = testenv::kept_copies_of(path);
        ASSERT_EQ(bad.size(), 1u) << "what the save drops was not kept aside";
        EXPECT_EQ(testenv::read_file(bad[0]), c.file);
    }
    const std::string path = testenv::temp_folder() + "\\account.json";
    ASSERT_TRUE(write_account_file(path, four_accounts()));
    std::string extra = "stale";
    EXPECT_EQ(account_file_state(path, &extra), AccountFileState::missing_or_whole);
    EXPECT_EQ(extra, "");
}

// The files a start may find after a crash, a disk fault or another
// program's write: the JSON reader ends its text at the first NUL, so each
// would pass for an empty list, and the close would write "{}" over the
// accounts behind the zeros. None is read; each is kept aside unchanged.
// Good accounts followed only by zeros (what an interrupted write leaves on
// some file systems) are read, and the file is still kept aside, as found,
// before the next save writes over it.
TEST(AccountFile, AFileWithNulBytesIsKeptAsideAndOnlyAZeroTailIsRead) {
    const std::string good = [] {
        std::string path = testenv::temp_folder() + "\\account.json";
        EXPECT_TRUE(write_account_file(path, four_accounts()));
        return testenv::read_file(path);
    }();
    std::string be;  // UTF-16 big endian without a mark
    for (char c : good) be += std::string(1, '\0') + c;
    std::string le;  // and little endian
    for (char c : good) le += std::string(1, c) + '\0';
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t sparse_size;  // or a file of this many zeros, made sparse
        int32_t read;          // what the reader gives
    } cases[] = {
        {"four good accounts behind 16 NUL bytes", std::string(16, '\0') + good, 0, -1},
        {"the accounts, then NUL bytes", good + std::string(4096, '\0'), 0, 4},
        {"the accounts, then one NUL byte", good + std::string(1, '\0'), 0, 4},
        {"the accounts, a line end, then 64 KiB of NUL bytes", good + "\r\n" + std::string(65536, '\0'), 0, 4},
        {"the accounts, then NUL bytes, then more text", good + std::string(64, '\0') + "x", 0, -1},
        {"half the accounts, then NUL bytes", good.substr(0, good.size() / 2) + std::string(4096, '\0'), 0, -1},
        {"UTF-16 big endian without a mark", be, 0, -1},
        {"UTF-16 little endian without a mark", le, 0, -1},
        {"50 MB of zeros", std::string(50u << 20, '\0'), 0, -1},
        {"a 2 GB sparse file", {}, uint64_t{2} << 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testenv::temp_folder();
        const std::string path = folder + "\\account.json";
        if (c.sparse_size == 0) {
            ASSERT_TRUE(testenv::write_file(path, c.bytes));
        } else {
            HANDLE h = CreateFileW(platform::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(c.sparse_size);
            EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
            CloseHandle(h);
        }
        std::vector<AccountRecord> accounts{record("kept", ACCOUNT_OFFLINE)};
        EXPECT_EQ(read_account_file(path, accounts), c.read);
        if (c.read < 0)
            EXPECT_EQ(accounts.size(), 1u);
        else
            EXPECT_EQ(accounts, four_accounts());

        // The close writes what the launcher holds: the accounts read, or
        // none at all.
        ASSERT_TRUE(write_account_file(path, c.read < 0 ? std::vector<AccountRecord>{} : accounts));
        if (c.read < 0) {
            EXPECT_EQ(testenv::read_file(path), "{}");
        } else {
            std::vector<AccountRecord> back;
            EXPECT_EQ(read_account_file(path, back), 4);
            EXPECT_EQ(back, four_accounts());
        }
        const std::vector<std::string> bad = testenv::kept_copies_of(path);
        ASSERT_EQ(bad.size(), 1u);
        const std::string& kept = bad[0];
        if (c.sparse_size == 0) {
            EXPECT_TRUE(testenv::read_file(kept) == c.bytes) << "the kept file differs from the one found";
        } else {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            ASSERT_TRUE(GetFileAttributesExW(platform::to_wide(kept).c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow, c.sparse_size);
        }
        // The file written is whole: the next save keeps nothing more aside.
        ASSERT_TRUE(write_account_file(path, {}));
        EXPECT_EQ(testenv::kept_copies_of(path).size(), 1u);
    }
}

// However large the file the writer makes, the reader takes all of it back:
// here over 4 MiB, the script engine's limit for a JSON text, which the
// reader once had too (10,000 accounts of the usual size write 5.6 MB; long
// names make the size with fewer accounts, so the test stays quick).
TEST(AccountFile, TheReaderTakesBackAFileLargerThanTheScriptEngineTakes) {
    std::string folder = testenv::temp_folder();
    std::string path = folder + "\\account.json";
    std::vector<AccountRecord> accounts;
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        AccountRecord a = record("Player_" + n + "_" + std::string(4400, 'x'), ACCOUNT_OFFLINE,
                                 std::string(32 - n.size(), 'a') + n);
        a.time = 1700000000 + i;
        if (i % 100 == 0) {  // a few server accounts, with their tokens
            a.type = ACCOUNT_EXTERNAL;
            a.accessToken = "eyJhbGciOiJIUzI1NiJ9." + std::string(300, 't') + n;
            a.clientToken = std::string(32 - n.size(), 'c') + n;
            a.authlibInjectorUrl = "https://skin.example.com/api/yggdrasil";
        }
        accounts.push_back(std::move(a));
    }
    accounts.back().select = true;
    ASSERT_TRUE(write_account_file(path, accounts));
    ASSERT_GT(testenv::read_file(path).size(), size_t{4} << 20);
    std::vector<AccountRecord> back;
    ASSERT_EQ(read_account_file(path, back), 1000);
    EXPECT_EQ(back, accounts);
    // The next save takes the file for a good one: nothing is kept aside.
    ASSERT_TRUE(write_account_file(path, {accounts.front()}));
    EXPECT_EQ(testenv::files_in(folder), std::vector<std::string>{"account.json"});
}

TEST(AccountFile, TokenProtection) {
    EXPECT_EQ(protect_token(""), "");
    std::string a = protect_token("secret-token");
    std::string b = protect_token("secret-token");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(unprotect_token(a), "secret-token");
    EXPECT_EQ(unprotect_token(b), "secret-token");
    // Texts that are not protected tokens come back as they are: plain
    // tokens, base64 that is no protected blob, a damaged blob.
    std::string damaged = a;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& s : {std::string("plain"), std::string("c2VjcmV0"), std::string("not base64 !"), damaged}) {
        EXPECT_EQ(unprotect_token(s), s);
    }
}

// Texts another program (or an older version) stored as \u escapes that
// code page 936 cannot hold: the launcher holds them with "?" in place of
// what it lacks, and a save where nothing changed writes every one back as
// the file had it, in every field that holds text. A text the player
// changed is written as changed; the others stay.
TEST(AccountFile, TextsTheCodePageCannotHoldAreWrittenBackAsFound) {
    const std::string file =
        R"({"Player":[)"
        R"({"ID":"\u0141\u00f3d\u017a","type":"1","time":"1","select":"true","data":[{"uuid":"u-\u017a",)"
        R"("accessToken":"at-\u0141","clientToken":"ct-\u0141","userName":"\u0142ukasz@example.com"}]},)"
        R"({"ID":"\ud83d\ude00gamer","type":"2","time":"2","select":"false","data":[{"uuid":"u2"}]},)"
        R"({"ID":"\ud83d\ude01gamer","type":"2","time":"3","select":"false","data":[{"uuid":"u3"}]},)"
        R"({"ID":"Alex","type":"3","time":"4","select":"false","data":[{"uuid":"u4","accessToken":"t",)"
        R"("clientToken":"c","permitId":"\u0141-server"}]},)"
        R"({"ID":"\u5f20\u4e09","type":"4","time":"5","select":"false","data":[{"uuid":"u5","accessToken":"t",)"
        R"("clientToken":"c","authlibInjectorUrl":"https://sk\u0131n.\u0142.example/"}]}]})";
    // Every text of the file, by path, as the file holds it.
    const std::pair<const char*, std::u16string> texts[] = {
        {"Player[0].ID", u"\u0141\u00f3d\u017a"},
        {"Player[0].data[0].uuid", u"u-\u017a"},
        {"Player[0].data[0].clientToken", u"ct-\u0141"},
        {"Player[0].data[0].userName", u"\u0142ukasz@example.com"},
        {"Player[1].ID", u"\U0001F600gamer"},
        {"Player[2].ID", u"\U0001F601gamer"},
        {"Player[3].data[0].permitId", u"\u0141-server"},
        {"Player[4].ID", u"\u5f20\u4e09"},
        {"Player[4].data[0].authlibInjectorUrl", u"https://sk\u0131n.\u0142.example/"},
    };
    const std::string folder = testenv::temp_folder();
    const std::string path = folder + "\\account.json";
    ASSERT_TRUE(testenv::write_file(path, file));
    std::vector<AccountRecord> accounts;
    ASSERT_EQ(read_account_file(path, accounts), 5);
    EXPECT_EQ(accounts[0].ID, "?\xA8\xAE" "d?") << "the launcher holds what it can";
    ASSERT_TRUE(write_account_file(path, accounts));

    auto written = [&path] {
        json::JsonDocument doc;
        EXPECT_TRUE(doc.parse(testenv::read_file(path), true));
        return doc;
    };
    json::JsonDocument doc = written();
    for (const auto& [at, text] : texts)
        EXPECT_TRUE(doc.get_string_w(platform::gbk_to_u16(at)) == text)
            << at << " became \"" << platform::u16_to_utf8(doc.get_string_w(platform::gbk_to_u16(at))) << "\"";
    // The access token the older file held in the clear is protected now,
    // and comes back whole.
    EXPECT_NE(doc.get_string("Player[0].data[0].accessToken"), "at-?");
    std::vector<AccountRecord> again;
    ASSERT_EQ(read_account_file(path, again), 5);
    EXPECT_EQ(again, accounts) << "a second start reads what the first did";
    ASSERT_TRUE(write_account_file(path, again));
    std::vector<AccountRecord> third;
    ASSERT_EQ(read_account_file(path, third), 5);
    EXPECT_EQ(third, accounts);

    // The player renames the first account and nothing else: the new name
    // is written, every other text stays as the file had it.
    third[0].ID = "Lodz";
    ASSERT_TRUE(write_account_file(path, third));
    doc = written();
    EXPECT_EQ(doc.get_string("Player[0].ID"), "Lodz");
    for (const auto& [at, text] : texts)
        if (std::string(at) != "Player[0].ID") {
            EXPECT_TRUE(doc.get_string_w(platform::gbk_to_u16(at)) == text) << at;
        }
}

// ---- a save killed at random moments ----

bool has_temporary_file(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(platform::to_wide(folder + "\\account.json.tmp*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// The two account lists the child process saves in turn.
std::vector<AccountRecord> kill_set(int which) {
    std::vector<AccountRecord> v = four_accounts();
    if (which == 1) {
        v.pop_back();
        v[0].ID = "短";
    } else {
        v.push_back(record(std::string(64 << 10, 'x'), ACCOUNT_OFFLINE, "long"));
    }
    return v;
}

const wchar_t kChildVariable[] = L"TAVRO_ACCOUNT_SAVE_TARGET";

// Runs only as the child of the test below (disabled: not a test of its
// own): saves the two lists in turn until it is killed, after marking the
// first save done.
TEST(AccountFileKill, DISABLED_ChildSavesUntilKilled) {
    wchar_t target[MAX_PATH * 2] = {};
    if (!GetEnvironmentVariableW(kChildVariable, target, MAX_PATH * 2)) {
        GTEST_SKIP() << "runs only as the child process of AccountFileKill.SaveKilledAtRandomMoments";
    }
    std::string path = platform::from_wide(target);
    init_online_globals();  // the stores the program itself saves through
    auto a = kill_set(1);
    auto b = kill_set(2);
    for (long n = 0;; ++n) {
        write_account_file(path, n % 2 ? b : a);
        if (n == 0) testenv::write_file(path + ".started", "1");
    }
}

TEST(AccountFileKill, SaveKilledAtRandomMoments) {
    wchar_t exe[MAX_PATH * 2];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH * 2), 0u);
    std::wstring command = L"\"" + std::wstring(exe) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=AccountFileKill.DISABLED_ChildSavesUntilKilled";
    std::mt19937 random(std::random_device{}());
    const auto a = kill_set(1);
    const auto b = kill_set(2);
    int cut_mid_write = 0;  // trials whose kill left a temporary file: the kill hit a write
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::string folder = testenv::temp_folder("kill");
        std::string path = folder + "\\account.json";
        ASSERT_TRUE(write_account_file(path, b));

        SetEnvironmentVariableW(kChildVariable, platform::to_wide(path).c_str());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring line = command;
        BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &si, &pi);
        SetEnvironmentVariableW(kChildVariable, nullptr);
        ASSERT_TRUE(started);
        const auto started_saving = [&] {
            return GetFileAttributesW(platform::to_wide(path + ".started").c_str()) != INVALID_FILE_ATTRIBUTES;
        };
        for (int i = 0; i < 2400 && !started_saving(); ++i) {
            ASSERT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT) << "the child ended by itself";
        }
        ASSERT_TRUE(started_saving()) << "waited 120 s for the child's first save";
        if (trial % 2 == 0) {
            Sleep(std::uniform_int_distribution<int>(0, 400)(random));
        } else {
            // Aim at the write itself: kill as soon as its temporary file is seen.
            for (int i = 0; i < 20000 && !has_temporary_file(folder); ++i) {
            }
        }
        TerminateProcess(pi.hProcess, 9);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "waited 60 s for the killed child to go";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);

        std::vector<AccountRecord> back;
        int32_t n = read_account_file(path, back);
        ASSERT_TRUE(n == 3 || n == 5) << "account.json is missing or torn: " << n;
        EXPECT_EQ(back, n == 3 ? a : b);
        for (const std::string& name : testenv::files_in(folder)) {
            EXPECT_EQ(name.rfind("account.json.bad-", 0), std::string::npos) << name;
            cut_mid_write += name.rfind("account.json.tmp", 0) == 0;
        }
    }
    std::printf("kills that hit a write in progress: %d of 4\n", cut_mid_write);
}

}  // namespace
}  // namespace online

// The account file saved while another program (a second launcher, an
// editor) writes it too: whatever that program left there is kept, as the
// file or as a copy the save names, however and whenever it wrote.
namespace online::seen_test {

// Called by the save at each of its steps for a target: a program writing
// the file at that moment.
void (*g_at_step)(util::SaveStep step, std::wstring_view target) = nullptr;

}  // namespace online::seen_test

namespace util::detail {

void reached_save_step(SaveStep step, std::wstring_view target) {
    if (online::seen_test::g_at_step) online::seen_test::g_at_step(step, target);
}

}  // namespace util::detail

namespace online {
namespace {

const char kTheirs[] = "{\"Player\":[{\"ID\":\"Bea\",\"type\":\"0\",\"data\":[{\"uuid\":\"b\"}]}]}";

// Another program's write of `bytes`: in place (an editor), or a file of
// its own renamed over the old one (a careful writer).
bool write_theirs(const std::string& path, const std::string& bytes, bool by_rename) {
    if (!by_rename) return testenv::write_in_place(path, bytes);
    const std::string theirs = path + ".theirs";
    return testenv::write_file(theirs, bytes) &&
           MoveFileExW(platform::to_wide(theirs).c_str(), platform::to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

TEST(AccountFileSeen, WhatAnotherProgramLeftIsKeptWhenAndHoweverItWrote) {
    // When the other program acts: after the launcher read the file, once
    // the save's new bytes are written whole (just before the old file's
    // copy and the rename), or once that copy is made (just before the
    // rename; only an in-place write can land there, in the copy).
    enum When { after_read, new_bytes_written, copy_made };
    struct Case {
        const char* what;
        bool changed_here;
        enum Act { deleted, same_bytes, other_bytes, other_bytes_renamed, folder } act;
        When when;
        // What the file holds after it: ours, theirs, or their folder.
        enum Holds { ours, as_found, a_folder } holds;
        bool copy;  // their bytes kept aside and named
    } cases[] = {
        {"deleted, nothing changed here", false, Case::deleted, after_read, Case::ours, false},
        {"deleted, changed here", true, Case::deleted, after_read, Case::ours, false},
        {"the same bytes written back", true, Case::same_bytes, after_read, Case::ours, false},
        {"a folder in its place, nothing changed here", false, Case::folder, after_read, Case::a_folder, false},
        {"other bytes, nothing changed here", false, Case::other_bytes, after_read, Case::as_found, false},
        {"other bytes, changed here", true, Case::other_bytes, after_read, Case::ours, true},
        {"other bytes while the save writes", true, Case::other_bytes, new_bytes_written, Case::ours, true},
        {"other bytes renamed in while the save writes", true, Case::other_bytes_renamed, new_bytes_written,
         Case::ours, true},
        {"other bytes right before the rename", true, Case::other_bytes, copy_made, Case::ours, true},
        {"the same bytes while the save writes", true, Case::same_bytes, new_bytes_written, Case::ours, false},
    };
    static const Case* acting = nullptr;
    static std::string acting_path;
    static bool acted = false;
    // What the other program does; false when it could not.
    auto act = [](const Case& c, const std::string& path) {
        const std::wstring wide = platform::to_wide(path);
        switch (c.act) {
            case Case::deleted: return DeleteFileW(wide.c_str()) != FALSE;
            case Case::same_bytes: return testenv::write_file(path, testenv::read_file(path));
            case Case::other_bytes: return write_theirs(path, kTheirs, false);
            case Case::other_bytes_renamed: return write_theirs(path, kTheirs, true);
            case Case::folder: return DeleteFileW(wide.c_str()) && CreateDirectoryW(wide.c_str(), nullptr);
        }
        return false;
    };
    static bool (*act_now)(const Case&, const std::string&) = act;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = testenv::temp_folder("seen");
        const std::string path = folder + "\\account.json";
        ASSERT_TRUE(write_account_file(path, {record("Alex", ACCOUNT_OFFLINE, "a")}));
        AccountFileSeen seen;
        std::vector<AccountRecord> accounts;
        ASSERT_EQ(read_account_file(path, accounts, seen), 1);
        if (c.changed_here) accounts.push_back(record("Steve", ACCOUNT_OFFLINE, "s"));
        acting = &c;
        acting_path = path;
        acted = false;
        if (c.when == after_read) {
            ASSERT_TRUE(act(c, path));
        } else {
            seen_test::g_at_step = [](util::SaveStep step, std::wstring_view target) {
                const util::SaveStep at =
                    acting->when == new_bytes_written ? util::SaveStep::written : util::SaveStep::kept_aside;
                if (acted || step != at || platform::from_wide(std::wstring(target)) != acting_path) return;
                acted = act_now(*acting, acting_path);
            };
        }
        std::string kept = "stale";
        const AccountSave saved = save_account_changes(path, accounts, seen, &kept);
        seen_test::g_at_step = nullptr;
        EXPECT_NE(saved, AccountSave::failed);
        if (c.when != after_read) {
            EXPECT_TRUE(acted) << "the save never reached the moment";
        }

        const std::vector<std::string> copies = testenv::kept_copies_of(path);
        switch (c.holds) {
            case Case::ours: {
                std::vector<AccountRecord> back;
                EXPECT_EQ(read_account_file(path, back), static_cast<int32_t>(accounts.size()));
                EXPECT_EQ(back, accounts);
                break;
            }
            case Case::as_found: EXPECT_EQ(testenv::read_file(path), kTheirs); break;
            case Case::a_folder: EXPECT_TRUE(util::is_directory(path)); break;
        }
        if (!c.copy) {
            EXPECT_EQ(kept, "");
            EXPECT_TRUE(copies.empty()) << copies.front();
        } else {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(kept, copies[0]);
            EXPECT_EQ(testenv::read_file(copies[0]), kTheirs);
        }
        // The next save of the same list finds the file as it wrote it.
        if (saved == AccountSave::written) {
            EXPECT_EQ(save_account_changes(path, accounts, seen, &kept), AccountSave::unchanged);
        }
        if (c.holds == Case::a_folder) RemoveDirectoryW(platform::to_wide(path).c_str());
    }
}

// A save with no file seen before (the first of a program that read none)
// names no copy: the one it keeps of a file the reader could not take
// whole is what the start tells of, not another program's write.
TEST(AccountFileSeen, ASaveWithNothingSeenKeepsAnUnreadFileButNamesNoCopy) {
    const std::string folder = testenv::temp_folder("unseen");
    const std::string path = folder + "\\account.json";
    const std::string found = std::string(8, '\0') + "{\"Player\":[]}";
    ASSERT_TRUE(testenv::write_file(path, found));
    AccountFileSeen none;
    std::string kept = "stale";
    const std::vector<AccountRecord> accounts = {record("Alex", ACCOUNT_OFFLINE, "a")};
    EXPECT_EQ(save_account_changes(path, accounts, none, &kept), AccountSave::written);
    EXPECT_EQ(kept, "");
    const std::vector<std::string> copies = testenv::kept_copies_of(path);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testenv::read_file(copies[0]), found);
    std::vector<AccountRecord> back;
    EXPECT_EQ(read_account_file(path, back), 1);
}

// One read of the file at the start gives both its accounts and the file as
// found, exactly as the look and the read apart would have.
TEST(AccountFileSeen, OneReadGivesTheAccountsAndTheFileAsFound) {
    const std::string folder = testenv::temp_folder("once");
    const std::string good = folder + "\\good.json";
    ASSERT_TRUE(write_account_file(good, four_accounts()));
    const std::string text = testenv::read_file(good);
    enum Kind { file, none, folder_there };
    const struct Case {
        const char* what;
        const char* name;
        std::string bytes;  // for a file
        Kind kind;
    } cases[] = {
        {"four accounts", "a.json", text, file},
        {"no file", "b.json", "", none},
        {"an empty file", "c.json", "", file},
        {"accounts followed by zeros", "d.json", text + std::string(64, '\0'), file},
        {"zeros before accounts", "e.json", std::string(8, '\0') + text, file},
        {"no JSON", "f.json", "not json", file},
        {"a folder in its place", "g.json", "", folder_there},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "\\" + c.name;
        if (c.kind == file) { ASSERT_TRUE(testenv::write_file(path, c.bytes)); }
        if (c.kind == folder_there) { ASSERT_TRUE(util::ensure_folder_exists(path)); }
        const AccountFileSeen looked = account_file_as_found(path);
        // A list the read does not replace is left as it was.
        std::vector<AccountRecord> apart = {record("kept", ACCOUNT_OFFLINE, "k")}, once = apart;
        const int32_t n = read_account_file(path, apart);
        AccountFileSeen seen;
        EXPECT_EQ(read_account_file(path, once, seen), n);
        EXPECT_EQ(once, apart);
        EXPECT_EQ(seen.accounts, apart);
        EXPECT_EQ(seen.path, looked.path);
        EXPECT_EQ(seen.existed, looked.existed);
        EXPECT_EQ(seen.size, looked.size);
        EXPECT_EQ(seen.digest, looked.digest);
    }
}

}  // namespace
}  // namespace online
