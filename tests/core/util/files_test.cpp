#include "core/util/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <set>
#include <string>

#include "common/edited_in_place.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "core/util/detail/kept_copy_clock.h"
#include "core/util/detail/kept_copy_link.h"
#include "core/util/detail/module_path.h"
#include "core/util/text.h"
#include "platform/text.h"

using namespace util;

TEST(Paths, FolderOfAndParent) {
    EXPECT_EQ(folder_of_path("file.txt"), "");
    EXPECT_EQ(folder_of_path("C:\\a\\b\\file.txt"), "C:\\a\\b\\");
    EXPECT_EQ(parent_folder("C:\\a\\b\\"), "C:\\a\\");
    EXPECT_EQ(parent_folder("C:\\a\\b"), "C:\\a\\");
    EXPECT_EQ(parent_folder("nofolder"), "");
}

TEST(Folders, CreateFolderPathResults) {
    std::string base = testenv::temp_folder("cf");
    std::string existing = base;
    EXPECT_EQ(create_folder_path(existing), 0);

    std::string deep = base + "\\x\\y\\版本";
    EXPECT_EQ(create_folder_path(deep), 1);
    EXPECT_TRUE(is_directory(deep));
    EXPECT_EQ(create_folder_path(deep), 0);

    std::string with_slash = base + "\\z\\";
    EXPECT_EQ(create_folder_path(with_slash), 1);
    EXPECT_TRUE(is_directory(base + "\\z"));

    std::string blank = "   ";
    EXPECT_EQ(create_folder_path(blank), -1);
    EXPECT_EQ(create_folder_path(blank = ""), -1);

    std::string bare = "tavro-cf-" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(create_folder_path(bare), 1);
    EXPECT_EQ(bare, run_folder() + "\\tavro-cf-" + std::to_string(GetCurrentProcessId()));
    EXPECT_TRUE(is_directory(bare));
    RemoveDirectoryA(bare.c_str());
}

TEST(Folders, FailedLevelRemovesWhatThisCallMade) {
    std::string base = testenv::temp_folder("cf");
    std::string p = base + "\\new1\\new2\\bad*name";  // '*' cannot be in a folder name
    EXPECT_EQ(create_folder_path(p), -1);
    EXPECT_FALSE(file_exists(base + "\\new1"));
    EXPECT_TRUE(is_directory(base));  // existed before: kept
}

TEST(Folders, EnsureFolderExistsMakesEveryLevel) {
    std::string base = testenv::temp_folder("ef");
    EXPECT_TRUE(ensure_folder_exists(base + "\\a\\b\\c"));
    EXPECT_TRUE(is_directory(base + "\\a\\b\\c"));
    EXPECT_TRUE(ensure_folder_exists(base + "\\a\\b\\c\\"));
    EXPECT_TRUE(file_exists(base + "\\a"));
    EXPECT_FALSE(file_exists(base + "\\nothing"));
}

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    std::string dir = testenv::temp_folder("aw");
    std::string path = dir + "\\account.json";
    ASSERT_TRUE(write_file_atomic(path, "old"));
    ASSERT_TRUE(write_file_atomic(path, std::string(300000, 'n')));
    bool ok = false;
    EXPECT_EQ(read_file(path, &ok).size(), 300000u);
    EXPECT_TRUE(ok);
    // A write into a folder that does not exist fails and keeps nothing.
    EXPECT_FALSE(write_file_atomic(dir + "\\missing\\f.json", "x"));
    read_file(dir + "\\nope", &ok);
    EXPECT_FALSE(ok);
}

// A write that keeps the old file aside keeps its copy only once the new
// bytes are written whole; when no copy can be made (every one of its 100
// names is taken), nothing is written and the old file stays where it was.
TEST(Files, AWriteKeepingTheOldFileAsideLeavesItWhereItWasWhenItCannotKeepACopy) {
    const std::string folder = testenv::temp_folder("aside");
    const std::string path = folder + "\\Tavro.ini";
    ASSERT_TRUE(testenv::write_file(path, "old"));
    ASSERT_TRUE(util::write_file_atomic(path, "new", true));
    EXPECT_EQ(testenv::read_file(path), "new");
    std::vector<std::string> names = testenv::files_in(folder);
    ASSERT_EQ(names.size(), 2u);
    const std::string kept = names[0] == "Tavro.ini" ? names[1] : names[0];
    EXPECT_EQ(kept.rfind("Tavro.ini.bad-", 0), 0u) << kept;
    EXPECT_EQ(testenv::read_file(folder + "\\" + kept), "old");

    // Every name the write could take is taken: the copies' clock stands
    // still, so that the names are known beforehand.
    struct StillClock {
        static int64_t now() { return 1700000000; }
        util::detail::KeptCopyClock was = util::detail::set_kept_copy_clock(&now);
        ~StillClock() { util::detail::set_kept_copy_clock(was); }
    } still;
    const std::string full = testenv::temp_folder("aside-full");
    const std::string target = full + "\\Tavro.ini";
    ASSERT_TRUE(testenv::write_file(target, "the player's"));
    const std::string base = target + ".bad-" + std::to_string(StillClock::now());
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(testenv::write_file(n == 0 ? base : base + "-" + std::to_string(n), "x"));
    const size_t before = testenv::files_in(full).size();
    EXPECT_FALSE(util::write_file_atomic(target, "new", true));
    EXPECT_EQ(testenv::read_file(target), "the player's");
    EXPECT_EQ(testenv::files_in(full).size(), before) << "a temporary file or a copy was left behind";

    // The last of the names, free again, is the one the write keeps.
    ASSERT_TRUE(DeleteFileA((base + "-99").c_str()));
    ASSERT_TRUE(util::write_file_atomic(target, "new", true));
    EXPECT_EQ(testenv::read_file(target), "new");
    EXPECT_EQ(testenv::read_file(base + "-99"), "the player's");
}

// The copy kept of a file the launcher could not read: the file stays under
// its own name, a second keep names the same copy, and the save that
// replaces the file makes no other.
TEST(Files, AFileKeptAsideStaysUnderItsNameAndIsKeptOnce) {
    const std::string folder = testenv::temp_folder("kept");
    const std::string path = folder + "\\account.json";
    ASSERT_TRUE(testenv::write_file(path, "cut {\"Player\""));
    std::string first, second;
    ASSERT_TRUE(keep_file_aside(path, &first));
    EXPECT_EQ(first.rfind(path + ".bad-", 0), 0u) << first;
    EXPECT_EQ(testenv::read_file(path), "cut {\"Player\"") << "the file left its name";
    EXPECT_EQ(testenv::read_file(first), "cut {\"Player\"");
    ASSERT_TRUE(keep_file_aside(path, &second));
    EXPECT_EQ(second, first) << "a second copy of the same file";
    ASSERT_TRUE(write_file_atomic(path, "{}", true));
    EXPECT_EQ(testenv::read_file(path), "{}");
    EXPECT_EQ(testenv::read_file(first), "cut {\"Player\"") << "the copy changed with the file";
    EXPECT_EQ(testenv::files_in(folder).size(), 2u) << "the save kept the file found once more";

    // The new file is another file: keeping it makes a copy of its own.
    ASSERT_TRUE(keep_file_aside(path, &second));
    EXPECT_NE(second, first);
    EXPECT_EQ(testenv::read_file(second), "{}");
    // Nothing there, or a folder there, has no copy.
    EXPECT_FALSE(keep_file_aside(folder + "\\missing.json"));
    ASSERT_TRUE(CreateDirectoryW(platform::to_wide(folder + "\\Tavro.ini").c_str(), nullptr));
    EXPECT_FALSE(keep_file_aside(folder + "\\Tavro.ini"));
}

// ---- the copies kept of files the launcher could not read ----

namespace {

// A volume that takes no second name for a file (FAT32, a network share),
// or a file that takes no more: the save's link is refused.
template <unsigned long Error>
struct RefusedLinks {
    static bool refuse(const std::wstring&, const std::wstring&) {
        SetLastError(Error);
        return false;
    }
    util::detail::LinkMaker was = util::detail::set_link_maker(&refuse);
    ~RefusedLinks() { util::detail::set_link_maker(was); }
};


}  // namespace

// The copy the player is told of is a file of its own: an editor that
// saves the file in place leaves the copy as it was found. The save that
// then replaces the file keeps one copy for each file it found: none more
// for the file the player was told of, one of the file as edited. So it
// goes whether the volume takes a second name for a file or not.
TEST(KeptCopies, AToldCopyIsItsOwnFileAndEachFileFoundIsKeptOnce) {
    const std::string found = "[Launch]\r\nJava_mem=2048\r\n" + std::string(1, '\0') + "cut";
    const std::string edited = "[Launch]\r\nJava_mem=4096\r\n" + std::string(1, '\0') + "cut";
    struct Case {
        const char* what;
        bool links_refused;
        unsigned long refusal;
        bool edited_in_place;
    } cases[] = {
        {"links made, left alone", false, 0, false},
        {"links made, edited in place", false, 0, true},
        {"a volume without links, left alone", true, ERROR_NOT_SUPPORTED, false},
        {"a volume without links, edited in place", true, ERROR_NOT_SUPPORTED, true},
        {"a file that takes no more names, left alone", true, ERROR_TOO_MANY_LINKS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<RefusedLinks<ERROR_NOT_SUPPORTED>> no_links;
        std::optional<RefusedLinks<ERROR_TOO_MANY_LINKS>> full;
        if (c.links_refused && c.refusal == ERROR_NOT_SUPPORTED) no_links.emplace();
        if (c.links_refused && c.refusal == ERROR_TOO_MANY_LINKS) full.emplace();
        const std::string folder = testenv::temp_folder("told");
        const std::string path = folder + "\\Tavro.ini";
        ASSERT_TRUE(testenv::write_file(path, found));
        std::string told;
        ASSERT_TRUE(keep_file_aside(path, &told));
        EXPECT_EQ(testenv::read_file(path), found) << "the file left its name";
        if (c.edited_in_place) {
            ASSERT_TRUE(testenv::write_in_place(path, edited));
            EXPECT_EQ(testenv::read_file(path), edited);
        }
        EXPECT_EQ(testenv::read_file(told), found) << "the copy told changed with the file";
        // The start's check again (a second start, before any save): the
        // same copy, for the same bytes.
        if (!c.edited_in_place) {
            std::string again;
            ASSERT_TRUE(keep_file_aside(path, &again));
            EXPECT_EQ(again, told);
        }

        std::string kept_by_save;
        ASSERT_TRUE(write_file_atomic(path, "[Launch]\r\n", true, &kept_by_save));
        EXPECT_EQ(testenv::read_file(path), "[Launch]\r\n");
        EXPECT_EQ(testenv::read_file(told), found) << "the copy told changed at the save";
        const std::vector<std::string> copies = testenv::kept_copies_in(folder, "Tavro.ini");
        std::string listing;
        for (const std::string& f : testenv::files_in(folder)) listing += " " + f;
        if (c.edited_in_place) {
            EXPECT_EQ(copies.size(), 2u) << "the folder holds" << listing;
            EXPECT_NE(kept_by_save, told);
            EXPECT_EQ(testenv::read_file(kept_by_save), edited) << "the file as edited was not kept";
        } else {
            EXPECT_EQ(copies.size(), 1u) << "the save kept the file found once more; the folder holds" << listing;
            EXPECT_EQ(kept_by_save, told) << "the save names another copy than the one told";
        }
        EXPECT_EQ(testenv::files_in(folder).size(), copies.size() + 1) << "left behind:" << listing;
    }
}

// A copy another copy's bytes can be mistaken for: one of the same size
// that differs is not the file's copy, and what a kill left (a temporary
// copy never named, a second name a killed save made) never stands for a
// copy told: the keep makes a whole one of its own, and the temporary goes.
TEST(KeptCopies, WhatAKillLeftIsNeverTheCopyTold) {
    struct StillClock {
        static int64_t now() { return 1700000000; }
        util::detail::KeptCopyClock was = util::detail::set_kept_copy_clock(&now);
        ~StillClock() { util::detail::set_kept_copy_clock(was); }
    } still;
    const std::string folder = testenv::temp_folder("killed-keep");
    const std::string path = folder + "\\account.json";
    const std::string found = "{\"Player\":[{\"ID\":\"Steve\"" + std::string(3, '\0');
    ASSERT_TRUE(testenv::write_file(path, found));
    const std::string base = path + ".bad-" + std::to_string(StillClock::now());
    // An older copy of other bytes of the same length; a temporary copy a
    // killed keep left half written.
    std::string other = found;
    other[2] = 'Q';
    ASSERT_TRUE(testenv::write_file(base, other));
    const std::string half = path + ".bad.tmp4242-4242";
    ASSERT_TRUE(testenv::write_file(half, found.substr(0, 5)));
    std::string told;
    ASSERT_TRUE(keep_file_aside(path, &told));
    EXPECT_EQ(told, base + "-1");
    EXPECT_EQ(testenv::read_file(told), found);
    EXPECT_EQ(testenv::read_file(base), other) << "the older copy changed";
    EXPECT_FALSE(file_exists(half)) << "the temporary copy a kill left is still there";

    // A save killed between its link and its rename leaves a second name of
    // the file under a kept name: the start's keep makes that name a copy
    // of its own before it tells it.
    const std::string linked_folder = testenv::temp_folder("killed-save");
    const std::string linked = linked_folder + "\\account.json";
    ASSERT_TRUE(testenv::write_file(linked, found));
    const std::string link = linked + ".bad-1600000000";
    ASSERT_TRUE(CreateHardLinkW(platform::to_wide(link).c_str(), platform::to_wide(linked).c_str(), nullptr));
    ASSERT_TRUE(keep_file_aside(linked, &told));
    EXPECT_EQ(told, link);
    ASSERT_TRUE(testenv::write_in_place(linked, "{}"));
    EXPECT_EQ(testenv::read_file(link), found) << "the copy told is still a second name of the file";
}

// A folder whose name code page 936 lacks (a Polish user's folder) is
// named through its short (8.3) name, which every file call reaches; a
// name that fits is kept as it is; one without a short name is told.
TEST(Paths, APathOutsideTheCodePageGoesThroughItsShortName) {
    const std::wstring base = platform::to_wide(testenv::temp_folder("cp"));
    const std::wstring polish = base + L"\\gra \u0141\u00f3d\u017a";
    ASSERT_TRUE(CreateDirectoryW(polish.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base + L"\\\u6e38\u620f").c_str(), nullptr));  // 游戏

    bool held = false;
    const std::string path = util::path_in_code_page(polish, &held);
    EXPECT_TRUE(held) << "no short name for the folder";
    EXPECT_EQ(path.find('?'), std::string::npos) << path;
    EXPECT_EQ(platform::from_wide(platform::to_wide(path)), path);
    // The short name reaches the same folder: a file made through it is
    // the one in the long-named folder.
    ASSERT_TRUE(util::write_file_atomic(path + "\\account.json", "{}"));
    bool ok = false;
    EXPECT_EQ(util::read_file(std::wstring_view(polish + L"\\account.json"), &ok), "{}");
    EXPECT_TRUE(ok);

    const std::string chinese = util::path_in_code_page(base + L"\\\u6e38\u620f", &held);
    EXPECT_TRUE(held);
    EXPECT_EQ(chinese, platform::from_wide(base) + "\\\xD3\xCE\xCF\xB7") << "a name that fits is kept";

    // A path that does not exist has no short name to go through.
    held = true;
    util::path_in_code_page(base + L"\\missing \u0141\u00f3d\u017a", &held);
    EXPECT_FALSE(held);
}

TEST(Files, AFilesHeadComesWithItsWholeSize) {
    std::string dir = testenv::temp_folder("head");
    std::string path = dir + "\\big.bin";
    std::string bytes(200000, 'b');
    bytes.replace(0, 5, "HEAD:");
    ASSERT_TRUE(write_file_atomic(path, bytes));
    uint64_t size = 7;
    EXPECT_EQ(read_file_head(path, 5, size), "HEAD:");
    EXPECT_EQ(size, 200000u);
    ASSERT_TRUE(write_file_atomic(dir + "\\short.bin", "abc"));
    EXPECT_EQ(read_file_head(dir + "\\short.bin", 54, size), "abc") << "a shorter file gives what it has";
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(read_file_head(dir + "\\missing.bin", 54, size), "");
    EXPECT_EQ(size, 0u);
}

TEST(Files, ReadFileStopsAtItsLimitAndTakesWideNames) {
    std::string dir = testenv::temp_folder("rl");
    ASSERT_TRUE(write_file_atomic(dir + "\\ten.bin", "0123456789"));
    bool ok = false;
    EXPECT_EQ(read_file(dir + "\\ten.bin", &ok, 10), "0123456789");
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_file(dir + "\\ten.bin", &ok, 9), "");
    EXPECT_FALSE(ok) << "a file past the limit is not read";
    ASSERT_TRUE(write_file_atomic(dir + "\\empty.bin", ""));
    EXPECT_EQ(read_file(dir + "\\empty.bin", &ok), "");
    EXPECT_TRUE(ok) << "an empty file reads as empty";
    // A name outside code page 936 reaches the file through the wide form.
    const std::wstring wide = platform::to_wide(dir) + L"\\\u00e9\u0110.bin";
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, "wide", 4, &put, nullptr));
    CloseHandle(h);
    EXPECT_EQ(read_file(std::wstring_view(wide), &ok), "wide");
    EXPECT_TRUE(ok);
}

TEST(Files, ProgramPathGrowsItsBufferToTheWholeName) {
    wchar_t system[MAX_PATH] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, system, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    const std::wstring whole(system, n);
    EXPECT_EQ(running_program_path_w(), whole);
    EXPECT_EQ(running_program_path(), platform::from_wide(whole));
    // Buffers far shorter than the name stand for a name past MAX_PATH:
    // the name must come whole, never cut at the first buffer's size.
    for (size_t first : {size_t{0}, size_t{1}, size_t{7}, whole.size(), whole.size() + 1})
        EXPECT_EQ(util::detail::module_path(nullptr, first), whole) << "first buffer " << first;
    EXPECT_EQ(run_folder(), platform::from_wide(whole.substr(0, whole.find_last_of(L'\\'))));
}

// A module in a folder whose path is longer than MAX_PATH gets its whole
// path, not one cut at MAX_PATH characters. (Wine starts no program from
// such a folder, but loads a copy of this one from there as a module; the
// running program's path is read by the same routine.)
TEST(ProgramPath, WholeForAModulePastMaxPath) {
    const std::wstring deep = L"\\\\?\\" + platform::to_wide(testenv::temp_folder("lp"));
    std::wstring tail;
    for (wchar_t c = L'a'; c < L'f'; ++c) {
        tail += L"\\" + std::wstring(60, c);
        ASSERT_TRUE(CreateDirectoryW((deep + tail).c_str(), nullptr)) << GetLastError();
    }
    tail += L"\\copy.exe";
    const std::wstring exe = deep + tail;
    ASSERT_GT(exe.size(), static_cast<size_t>(MAX_PATH) + 4);
    ASSERT_TRUE(CopyFileW(running_program_path_w().c_str(), exe.c_str(), FALSE)) << GetLastError();
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr) << "the copy in the long folder did not load: " << GetLastError();

    const std::wstring got = util::detail::module_path(module, MAX_PATH);
    FreeLibrary(module);
    EXPECT_GT(got.size(), static_cast<size_t>(MAX_PATH));
    EXPECT_TRUE(got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
        << platform::from_wide(got);
    // The temporary root's removal does not reach past MAX_PATH.
    DeleteFileW(exe.c_str());
    for (size_t cut = tail.rfind(L'\\'); cut != std::wstring::npos && cut > 0; cut = tail.rfind(L'\\', cut - 1))
        RemoveDirectoryW((deep + tail.substr(0, cut)).c_str());
}

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(platform::to_wide(dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = platform::from_wide(fd.cFileName);
        if (name != "." && name != "..") out.insert(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

constexpr char kWriterVariable[] = "TAVRO_ATOMIC_WRITER";

}  // namespace

// Temporaries that writers which died mid-write left behind go with the
// next successful write of the same target; a temporary that a live
// writer holds open, and other files, stay.
TEST(Files, AtomicWriteRemovesTheTemporariesOfDeadWriters) {
    std::string dir = testenv::temp_folder("aw");
    std::string path = dir + "\\launcher.json";
    for (const char* stale : {"launcher.json.tmp4242-17", "launcher.json.tmp1-2", "LAUNCHER.JSON.tmp99-100"}) {
        ASSERT_TRUE(testenv::write_file(dir + "\\" + stale, std::string(5000, 'x')));
    }
    const std::set<std::string> kept{"launcher.json.tmp",       "launcher.json.tmpnotes", "launcher.json.tmp5-",
                                     "other.json.tmp3-4",       "launcher.json.bak",      "launcher.json.tmp7-8x",
                                     "launcher.json.tmp12-live"};
    for (const std::string& name : kept) ASSERT_TRUE(testenv::write_file(dir + "\\" + name, "keep"));
    // A writer in the middle of its write: its temporary is open, unshared.
    HANDLE live = CreateFileW(platform::to_wide(dir + "\\launcher.json.tmp31-32").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(write_file_atomic(path, "{}"));
    std::set<std::string> expected = kept;
    expected.insert("launcher.json");
    expected.insert("launcher.json.tmp31-32");
    EXPECT_EQ(names_in(dir), expected);
    CloseHandle(live);
    ASSERT_TRUE(write_file_atomic(path, "{\"a\":1}"));
    expected.erase("launcher.json.tmp31-32");
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_EQ(read_file(path), "{\"a\":1}");
}

// The half run by the worker process of the next test: writes 20 MB over
// and over until it is killed. Disabled: not a test of its own.
TEST(FilesWorker, DISABLED_WritesUntilKilledWhenStartedAsAWorkerProcess) {
    char value[1024] = {};
    if (GetEnvironmentVariableA(kWriterVariable, value, sizeof value) == 0) {
        GTEST_SKIP() << "runs only as the worker process of Files.KilledWritersLeaveNoTemporaryAfterTheNextWrite";
    }
    const std::string big(20u << 20, 'k');
    for (int i = 0; i < 1000; ++i) write_file_atomic(value, big);
}

// Writers killed in the middle of a write, as a crash or the task manager
// would: the target is whole, and the next write leaves no temporary.
TEST(Files, KilledWritersLeaveNoTemporaryAfterTheNextWrite) {
    std::string dir = testenv::temp_folder("aw");
    std::string path = dir + "\\settings.ini";
    ASSERT_TRUE(write_file_atomic(path, "before"));
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The writers' switch, set for them only, also when a check stops the
    // test on the way.
    SetEnvironmentVariableW(platform::to_wide(kWriterVariable).c_str(), platform::to_wide(path).c_str());
    struct Unset {
        ~Unset() { SetEnvironmentVariableW(platform::to_wide(kWriterVariable).c_str(), nullptr); }
    } unset;
    int left_behind = 0;
    for (int kill = 0; kill < 4; ++kill) {
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=FilesWorker.*";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << "the worker process did not start, error " << GetLastError();
        CloseHandle(pi.hThread);
        // Kill it once it is writing (a temporary exists), at a different
        // point of the write each time.
        EXPECT_TRUE(waits::until_unpumped("the writer's temporary", [&] { return names_in(dir).size() >= 2; }));
        // The time is the point of the write the kill comes at.
        Sleep(static_cast<DWORD>(kill * 37));
        TerminateProcess(pi.hProcess, 9);
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "waited 60 s for the killed writer to go";
        CloseHandle(pi.hProcess);
        if (names_in(dir).size() > 1) ++left_behind;
        std::string now = read_file(path);
        EXPECT_TRUE(now == "before" || now == std::string(20u << 20, 'k')) << "torn target, " << now.size();
    }
    EXPECT_GT(left_behind, 0) << "no kill happened mid-write; the test proved nothing";
    ASSERT_TRUE(write_file_atomic(path, "after"));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.ini"});
    EXPECT_EQ(read_file(path), "after");
}

TEST(Files, SafeRelativePaths) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"org\\lwjgl\\lwjgl.dll", true},
        {"a/b/c.so", true},
        {"1.20.1", true},
        {"..\\evil.dll", false},
        {"a\\..\\..\\evil", false},
        {"../x", false},
        {".. \\x", false},
        {"...\\x", false},
        {"a\\.. .\\x", false},
        {"\\abs", false},
        {"/abs", false},
        {"C:\\x", false},
        {"c:x", false},
        {"file.txt:stream", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_safe_relative_path(c.name), c.safe) << c.name;
}

// What the system tells of a file, asked without reading it: whoever holds
// the file, however it is named; a folder and a missing name tell nothing.
TEST(Files, AFilesIdentityIsToldHoweverItIsHeldOrNamed) {
    const std::wstring dir = platform::to_wide(testenv::temp_folder("identity"));
    const std::wstring plain = dir + L"\\plain.txt";
    const std::wstring foreign = dir + L"\\\x011F\xD55C.txt";  // outside code page 936
    const std::wstring second_name = dir + L"\\second.txt";
    const std::wstring other = dir + L"\\other.txt";
    for (const std::wstring* p : {&plain, &foreign, &other}) {
        HANDLE h = CreateFileW(p->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << platform::from_wide(*p);
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(h, "four", 4, &put, nullptr) && put == 4);
        CloseHandle(h);
    }
    ASSERT_TRUE(CreateHardLinkW(second_name.c_str(), plain.c_str(), nullptr));
    FileIdentity of_plain;
    ASSERT_TRUE(file_identity(plain, of_plain));
    EXPECT_EQ(of_plain.size, 4u);
    EXPECT_NE(of_plain.written, 0u);
    struct Case {
        const char* what;
        std::wstring path;
        DWORD held_share;  // a handle that holds it meanwhile, shared so; ~0 for none
        bool told;
        bool same_as_plain;
    };
    const Case cases[] = {
        {"the file itself", plain, ~0u, true, true},
        {"the file held open unshared by a writer", plain, 0, true, true},
        {"its second name", second_name, ~0u, true, true},
        {"another file of the same bytes", other, ~0u, true, false},
        {"a name outside the code page", foreign, ~0u, true, false},
        {"a name outside the code page, held open unshared", foreign, 0, true, false},
        {"a folder", dir, ~0u, false, false},
        {"a missing name", dir + L"\\missing.txt", ~0u, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held_share != ~0u) {
            held = CreateFileW(c.path.c_str(), GENERIC_READ | GENERIC_WRITE, c.held_share, nullptr, OPEN_EXISTING, 0,
                               nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        FileIdentity id;
        const bool told = file_identity(c.path, id);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(told, c.told);
        if (!told) continue;
        EXPECT_EQ(id.same_file(of_plain), c.same_as_plain);
        EXPECT_EQ(id.size, 4u);
        EXPECT_NE(id.written, 0u);
    }
}
