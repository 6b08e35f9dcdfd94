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

}  // namespace
