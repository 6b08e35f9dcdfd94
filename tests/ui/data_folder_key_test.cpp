// The name a data folder is known by, for the one launcher it may have:
// every path a player (a shortcut, a second copy, a link) can start the
// launcher through names the folder one way, and another folder another.
#include "ui/data_folder_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/folder_link.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "platform/text.h"

TEST(DataFolderKey, EveryPathToOneFolderNamesItOneWay) {
    const std::string base = testenv::temp_folder("key");
    const std::string folder = base + "\\Long Folder Name\\Tavro";
    ASSERT_TRUE(util::ensure_folder_exists(folder));
    ASSERT_TRUE(util::ensure_folder_exists(base + "\\Other\\Tavro"));
    ASSERT_TRUE(testenv::make_folder_link(base + "\\Linked", base + "\\Long Folder Name"));
    const std::wstring wide = platform::to_wide(folder);
    const std::wstring key = ui::data_folder_key(wide);
    ASSERT_FALSE(key.empty());

    struct Case {
        const char* what;
        std::wstring path;
    } same[] = {
        {"with a trailing backslash", wide + L"\\"},
        {"in upper case", platform::to_wide(util::to_upper_ascii(folder))},
        {"through \"..\"", platform::to_wide(base + "\\Other\\..\\Long Folder Name\\Tavro")},
        {"by its short name", testenv::short_path(wide)},
        {"through a link to its parent", platform::to_wide(base + "\\Linked\\Tavro")},
    };
    for (const Case& c : same) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.empty());
        EXPECT_EQ(ui::data_folder_key(c.path), key) << platform::from_wide(c.path);
    }
    EXPECT_NE(ui::data_folder_key(platform::to_wide(base + "\\Other\\Tavro")), key);
    EXPECT_TRUE(testenv::remove_folder_link(base + "\\Linked"));
}
