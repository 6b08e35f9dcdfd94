// The folder a test program keeps its files in, named from its process id:
// Wine hands an ended program's id to the next one soon, and what the
// ended program left under that name must not reach the new one.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "platform/text.h"

namespace {

bool holds_anything(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    do any = std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..";
    while (!any && FindNextFileW(h, &fd));
    FindClose(h);
    return any;
}

TEST(ProgramFolder, WhatAnEndedProgramOfTheSameIdLeftIsNeverMet) {
    struct Case {
        const char* what;
        bool file_still_held;  // by a process the ended program started
    };
    const Case cases[] = {{"a leftover nothing holds", false}, {"a leftover with a file still held open", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring parent = platform::to_wide(testenv::temp_folder("claim"));
        const unsigned long id = 0x1a2b;
        const std::wstring old_folder = parent + L"\\tavro001.a2b";
        ASSERT_TRUE(CreateDirectoryW(old_folder.c_str(), nullptr));
        const std::wstring old_file = old_folder + L"\\left.txt";
        HANDLE held = CreateFileW(old_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_NEW, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        if (!c.file_still_held) CloseHandle(held);

        const std::wstring claimed = testenv::claim_folder(parent, id);
        EXPECT_EQ(GetFileAttributesW(claimed.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_FALSE(holds_anything(claimed)) << platform::from_wide(claimed);
        // Its own short name, as every name the programs use for it.
        const std::wstring leaf = claimed.substr(claimed.find_last_of(L'\\') + 1);
        EXPECT_EQ(leaf.size(), 12u) << platform::from_wide(leaf);
        EXPECT_EQ(leaf.find(L'.'), 8u) << platform::from_wide(leaf);

        if (c.file_still_held) CloseHandle(held);
    }
}

// A program stopped before its end (a test past its time limit, a run cut
// off) leaves its folder: the next program in the same temporary folder
// removes the folders of programs no longer running, and only those.
TEST(ProgramFolder, WhatAProgramNoLongerRunningLeftGoesAtTheNextStart) {
    const std::wstring parent = platform::to_wide(testenv::temp_folder("sweep"));
    // No process ever has an id that is not a multiple of four.
    const unsigned long ended = 0xfffffd;
    const unsigned long running = GetCurrentProcessId();
    wchar_t name[32] = L"";
    struct Case {
        const char* what;
        std::wstring name;
        bool stays;
    };
    swprintf(name, 32, L"tavro%03lx.%03lx", ended >> 12, ended & 0xfff);
    const std::wstring ended_first = name;
    swprintf(name, 32, L"tavr3%03lx.%03lx", ended >> 12, ended & 0xfff);
    const std::wstring ended_later = name;
    swprintf(name, 32, L"tavro%03lx.%03lx", running >> 12, running & 0xfff);
    const std::wstring live = name;
    const Case cases[] = {
        {"an ended program's folder", ended_first, false},
        {"an ended program's folder under a later name", ended_later, false},
        {"a running program's folder", live, true},
        {"a folder of another name", L"tavro-mine", true},
        {"a folder nearly of the form", L"tavroxyz.ffd", true},
        {"a file of the form", L"tavro001.ffd", true},
    };
    for (const Case& c : cases) {
        const std::wstring path = parent + L"\\" + c.name;
        if (c.name == L"tavro001.ffd") {
            ASSERT_TRUE(testenv::write_file(platform::from_wide(path), "x"));
        } else {
            ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << c.what;
            ASSERT_TRUE(testenv::write_file(platform::from_wide(path + L"\\left.txt"), "x")) << c.what;
        }
    }
    testenv::remove_ended_programs_folders(parent);
    for (const Case& c : cases) {
        const bool there = GetFileAttributesW((parent + L"\\" + c.name).c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_EQ(there, c.stays) << c.what;
    }
}

// The id in a folder's name tells only whether its program ran when the
// sweep looked: Wine hands an ended program's id to the next one soon, and
// that one may have claimed the name since (its start on its way while
// another program swept). A folder its program holds stays whole, files
// and all; once nothing holds it, the next sweep takes it.
TEST(ProgramFolder, AFolderItsProgramHoldsStaysWholeWhateverItsIdSays) {
    const std::wstring parent = platform::to_wide(testenv::temp_folder("held"));
    const unsigned long ended = 0xfffffd;  // no process has an id that is not a multiple of four
    HANDLE hold = INVALID_HANDLE_VALUE;
    const std::wstring claimed = testenv::claim_folder(parent, ended, &hold);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    const std::wstring file = claimed + L"\\in-use.txt";
    ASSERT_TRUE(testenv::write_file(platform::from_wide(file), "x"));
    testenv::remove_ended_programs_folders(parent);
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "a file of a held folder was removed";
    CloseHandle(hold);
    testenv::remove_ended_programs_folders(parent);
    EXPECT_FALSE(holds_anything(parent)) << "what nothing holds goes";
}

}  // namespace
