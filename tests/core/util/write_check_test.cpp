#include "core/util/write_check.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/test_env.h"
#include "platform/text.h"

using util::WriteProblem;

// What stands where the launcher's files belong, each as a player's
// folder can hold it.
TEST(WriteCheck, WhatStandsWhereTheFilesBelong) {
    const std::string base = testenv::temp_folder("write-check");
    ASSERT_TRUE(testenv::write_file(base + "\\Tavro", "a file where the folder belongs"));
    ASSERT_TRUE(CreateDirectoryW(platform::to_wide(base + "\\data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(platform::to_wide(base + "\\data\\account.json").c_str(), nullptr));
    ASSERT_TRUE(testenv::write_file(base + "\\data\\Tavro.ini", "[Launch]"));
    ASSERT_TRUE(testenv::write_file(base + "\\data\\locked.ini", "[Launch]"));
    ASSERT_TRUE(testenv::write_file(base + "\\data\\marked.ini", "[Launch]"));
    ASSERT_TRUE(SetFileAttributesW(platform::to_wide(base + "\\data\\marked.ini").c_str(), FILE_ATTRIBUTE_READONLY));
    // Another program holds this one and lets nobody replace it.
    HANDLE held = CreateFileW(platform::to_wide(base + "\\data\\locked.ini").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    struct Case {
        const char* path;
        bool folder;
        WriteProblem problem;
    } cases[] = {
        {"data", true, WriteProblem::none},
        {"data\\Tavro.ini", false, WriteProblem::none},
        {"data\\new.json", false, WriteProblem::none},
        {"Tavro", true, WriteProblem::file_in_place_of_folder},
        {"Tavro\\account.json", false, WriteProblem::file_in_place_of_folder},
        {"Tavro\\cache\\head", true, WriteProblem::file_in_place_of_folder},
        {"gone", true, WriteProblem::folder_missing},
        {"gone\\account.json", false, WriteProblem::folder_missing},
        {"data\\account.json", false, WriteProblem::folder_in_place_of_file},
        {"data\\marked.ini", false, WriteProblem::read_only_file},
        {"data\\locked.ini", false, WriteProblem::in_use},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = base + "\\" + c.path;
        const util::WriteCheck found = c.folder ? util::check_folder_writable(path) : util::check_file_writable(path);
        EXPECT_EQ(found.problem, c.problem) << "error " << found.error;
    }
    CloseHandle(held);
    SetFileAttributesW(platform::to_wide(base + "\\data\\marked.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    // The check leaves nothing behind in the folder it tried.
    EXPECT_EQ(testenv::files_in(base + "\\data").size(), 3u);
}

// A read-only folder or a full disk cannot be made here (the tests run with
// every right, on a disk with room): what the system answers then is
// told as the player would be told it.
TEST(WriteCheck, TheSystemsAnswersAsProblems) {
    struct Case {
        DWORD error;
        WriteProblem problem;
    } cases[] = {
        {ERROR_SUCCESS, WriteProblem::none},
        {ERROR_ACCESS_DENIED, WriteProblem::read_only},
        {ERROR_WRITE_PROTECT, WriteProblem::read_only},
        {ERROR_DISK_FULL, WriteProblem::disk_full},
        {ERROR_HANDLE_DISK_FULL, WriteProblem::disk_full},
        {1295, WriteProblem::disk_full},  // over the user's disk quota
        {ERROR_SHARING_VIOLATION, WriteProblem::in_use},
        {ERROR_LOCK_VIOLATION, WriteProblem::in_use},
        {ERROR_PATH_NOT_FOUND, WriteProblem::folder_missing},
        {ERROR_DIRECTORY, WriteProblem::file_in_place_of_folder},
        {ERROR_INVALID_NAME, WriteProblem::other},
    };
    for (const Case& c : cases) EXPECT_EQ(util::write_problem_of_error(c.error), c.problem) << c.error;
}
