// What the start tells the player about the data folder and its two files,
// and what the close says when a save failed: each problem is named with
// its cause, and a file the launcher cannot read has its copy kept (its
// name in the notice) before anything else happens to it.
#include "ui/file_notices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_env.h"
#include "online/accounts/account_store.h"
#include "platform/text.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> copies_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : testenv::files_in(folder))
        if (name.find(".bad-") != std::string::npos) out.push_back(name);
    return out;
}

}  // namespace

TEST(FileNotices, EachProblemOfTheDataFolderIsToldWithItsCauseOrItsCopy) {
    const std::string accounts = [] {
        const std::string path = testenv::temp_folder("accounts") + "\\account.json";
        online::AccountRecord r;
        r.ID = "Steve";
        r.type = online::ACCOUNT_OFFLINE;
        r.uuid = "u";
        EXPECT_TRUE(online::write_account_file(path, {r}));
        return testenv::read_file(path);
    }();
    struct Case {
        const char* what;
        const char* account_json;  // nullptr: none; "<folder>": a folder there
        std::string tavro_ini;     // empty: none
        bool tavro_is_a_file;
        std::vector<std::string> titles;
        std::vector<std::string> parts;  // in the notices' contents, in order
        size_t copies;
    } cases[] = {
        {"a whole folder", "whole", "[Launch]\r\nJava_mem=1024\r\n", false, {}, {}, 0},
        {"an empty folder", nullptr, "", false, {}, {}, 0},
        {"account.json cut short", "cut", "", false, {"文件无法读取"}, {"account.json 无法读取", "原文件已原样另存为"}, 1},
        {"account.json followed by NUL bytes", "zeros", "", false, {"文件无法读取"}, {"帐户已全部读出", "另存为"}, 1},
        {"account.json holding a key the launcher does not write back", "more", "", false, {"文件无法读取"},
         {"启动器不使用的内容（Player[0].nickname）", "保存时这些内容不会写回", "另存为"}, 1},
        {"Tavro.ini with a NUL byte", nullptr, std::string("[Launch]\r\nJava_mem=10\0\0\r\n", 24), false,
         {"文件无法读取"}, {"Tavro.ini 无法完整读取", "另存为"}, 1},
        {"both", "cut", std::string("[Launch]\r\nJava_mem=10\0\0\r\n", 24), false,
         {"文件无法读取", "文件无法读取"}, {"account.json", "Tavro.ini"}, 2},
        {"a folder where account.json belongs", "<folder>", "", false, {"文件无法保存"},
         {"文件的位置上是一个同名文件夹"}, 0},
        {"a file named Tavro where the folder belongs", nullptr, "", true, {"数据文件夹无法写入"},
         {"文件夹的位置上是一个同名文件", "都不会保存"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = testenv::temp_folder("notices");
        const std::string data = base + "\\Tavro";
        if (c.tavro_is_a_file) {
            ASSERT_TRUE(testenv::write_file(data, "not a folder"));
        } else {
            ASSERT_TRUE(CreateDirectoryW(platform::to_wide(data).c_str(), nullptr));
        }
        std::string found_accounts;
        if (c.account_json) {
            const std::string kind = c.account_json;
            if (kind == "<folder>") {
                ASSERT_TRUE(CreateDirectoryW(platform::to_wide(data + "\\account.json").c_str(), nullptr));
            } else {
                found_accounts = kind == "whole" ? accounts
                                 : kind == "cut" ? accounts.substr(0, accounts.size() / 2)
                                 : kind == "more"
                                     ? R"({"Player":[{"ID":"Steve","type":"2","nickname":"me","data":[{"uuid":"u"}]}]})"
                                     : accounts + std::string(64, '\0');
                ASSERT_TRUE(testenv::write_file(data + "\\account.json", found_accounts));
            }
        }
        if (!c.tavro_ini.empty()) {
            ASSERT_TRUE(testenv::write_file(data + "\\Tavro.ini", c.tavro_ini));
        }

        const std::vector<ui::FileNotice> notices = ui::check_player_files(data);
        std::vector<std::string> titles;
        std::string contents;
        for (const ui::FileNotice& n : notices) {
            titles.push_back(n.title);
            contents += n.content + "\n";
        }
        EXPECT_EQ(titles, c.titles) << contents;
        size_t at = 0;
        for (const std::string& part : c.parts) {
            const size_t found = contents.find(part, at);
            EXPECT_NE(found, std::string::npos) << "no \"" << part << "\" in " << contents;
            if (found != std::string::npos) at = found + part.size();
        }
        if (c.tavro_is_a_file) continue;
        // Every copy is named, holds the file as found, and the file is
        // still under its own name.
        const std::vector<std::string> copies = copies_in(data);
        EXPECT_EQ(copies.size(), c.copies);
        for (const std::string& copy : copies) {
            EXPECT_TRUE(has(contents, data + "\\" + copy)) << copy << " is not named in " << contents;
            const std::string original = copy.substr(0, copy.find(".bad-"));
            EXPECT_TRUE(testenv::read_file(data + "\\" + copy) == testenv::read_file(data + "\\" + original));
            EXPECT_TRUE(testenv::read_file(data + "\\" + original) ==
                        (original == "account.json" ? found_accounts : c.tavro_ini));
        }
        // A second start finds the same copies: none more is made.
        ui::check_player_files(data);
        EXPECT_EQ(copies_in(data), copies);
    }
}

// The close names each file it could not save with the cause it found
// there (a folder where the file belongs is not a full disk), and what is
// true of it: a file that was there stays as it was; where there was none,
// none was made.
TEST(FileNotices, TheClosesBoxNamesTheCauseOfEachFileAndWhatIsLeftThere) {
    const std::string kept = "以下文件无法写入，本次的更改没有保存，原来的文件保持不变：";
    const std::string plain = "以下文件无法写入，本次的更改没有保存：";
    struct Case {
        const char* what;
        bool accounts_there, settings_there;  // a read-only file; else no file can be there
        std::string head, accounts_line, settings_line;
    } cases[] = {
        {"no file was there", false, false, plain, "account.json（文件的位置上是一个同名文件夹；此前没有这个文件，也未能创建）",
         "Tavro.ini（文件夹的位置上是一个同名文件；此前没有这个文件，也未能创建）"},
        {"both files were there", true, true, kept, "account.json（文件是只读的）", "Tavro.ini（文件是只读的）"},
        {"one file was there", true, false, plain, "account.json（文件是只读的；原来的文件保持不变）",
         "Tavro.ini（文件夹的位置上是一个同名文件；此前没有这个文件，也未能创建）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = testenv::temp_folder("unsaved");
        const std::string accounts = base + "\\data\\account.json";
        const std::string settings = (c.settings_there ? base + "\\data" : base + "\\Tavro") + "\\Tavro.ini";
        ASSERT_TRUE(CreateDirectoryW(platform::to_wide(base + "\\data").c_str(), nullptr));
        for (const auto& [path, there] : {std::pair{accounts, c.accounts_there}, std::pair{settings, c.settings_there}}) {
            if (!there) continue;
            ASSERT_TRUE(testenv::write_file(path, "the player's"));
            ASSERT_TRUE(SetFileAttributesW(platform::to_wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (!c.accounts_there) {
            ASSERT_TRUE(CreateDirectoryW(platform::to_wide(accounts).c_str(), nullptr));
        }
        if (!c.settings_there) {
            ASSERT_TRUE(testenv::write_file(base + "\\Tavro", "a file"));
        }
        const std::string text = ui::unsaved_files_message({accounts, settings});
        EXPECT_EQ(text, c.head + "\r\n" + base + "\\data\\" + c.accounts_line + "\r\n" +
                            settings.substr(0, settings.size() - 9) + c.settings_line);
        EXPECT_FALSE(has(text, "磁盘")) << text;
        for (const std::string& path : {accounts, settings})
            SetFileAttributesW(platform::to_wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
