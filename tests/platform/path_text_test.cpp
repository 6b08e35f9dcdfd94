// Paths from the player or from outside that code page 936 cannot hold
// (a Java under C:\Users\Łukasz, a picture named Łódź.png): the launcher
// reaches them through their short names, and where a volume keeps none
// it knows it cannot, and says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/no_short_names.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "platform/text.h"

namespace {

TEST(ForeignPaths, APathGoesThroughItsShortNameOrIsKnownNotToBeHeld) {
    const std::wstring base = platform::to_wide(testenv::temp_folder("foreign"));
    const std::wstring javaw = base + L"\\\u0141ukasz\\jdk\\bin\\javaw.exe";
    const std::wstring program = base + L"\\tavro\u0141.exe";
    const std::wstring chinese = base + L"\\\u6e38\u620f\\javaw.exe";  // 游戏
    for (const std::wstring& path : {javaw, program, chinese}) ASSERT_TRUE(testenv::write_wide_file(path, "MZ"));
    struct Case {
        const char* what;
        std::wstring path;
        bool short_names;  // the volume keeps them
        bool held;
    };
    const Case cases[] = {
        {"a folder of the path outside the code page", javaw, true, true},
        {"the file's own name outside the code page", program, true, true},
        {"a path the code page holds", chinese, true, true},
        {"a path the code page holds, without short names", chinese, false, true},
        {"a folder outside, without short names", javaw, false, false},
        {"a name outside, without short names", program, false, false},
        {"a missing file outside the code page", base + L"\\\u0141\\missing.exe", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        bool held = !c.held;
        if (c.short_names) {
            text = platform::path_in_code_page(c.path, &held);
        } else {
            testenv::NoShortNames none;
            text = platform::path_in_code_page(c.path, &held);
        }
        EXPECT_EQ(held, c.held);
        if (c.held) {
            EXPECT_EQ(text.find('?'), std::string::npos) << text;
            // The text names the same file: what is read through it is the file.
            bool ok = false;
            EXPECT_EQ(util::read_file(text, &ok), "MZ") << text;
            EXPECT_TRUE(ok);
        } else {
            EXPECT_EQ(text, platform::shown_in_code_page(c.path)) << "told as it is, its lacking characters as ?";
        }
    }
    EXPECT_EQ(platform::short_path_finder(), nullptr) << "the finder was not put back";
}

TEST(ForeignPaths, ANameOfAListingGoesByItsShortName) {
    const std::wstring base = platform::to_wide(testenv::temp_folder("listing"));
    ASSERT_TRUE(testenv::write_wide_file(base + L"\\\u0141\u00f3d\u017a.png", "png"));
    bool held = false;
    const std::string name = platform::name_in_code_page(base, L"\u0141\u00f3d\u017a.png", &held);
    EXPECT_TRUE(held);
    EXPECT_EQ(name.find_first_of("?\\"), std::string::npos) << name;
    EXPECT_EQ(util::read_file(platform::from_wide(base) + "\\" + name), "png");
    EXPECT_EQ(platform::name_in_code_page(base, L"\u6e38\u620f.png", &held), "\xD3\xCE\xCF\xB7.png");
    EXPECT_TRUE(held);
    testenv::NoShortNames none;
    EXPECT_EQ(platform::name_in_code_page(base, L"\u0141\u00f3d\u017a.png", &held), "?\xA8\xAE" "d?.png");
    EXPECT_FALSE(held);
}

// Each character the code page lacks is one "?", a pair of surrogates too;
// what it holds (pinyin ó, Chinese) stays.
TEST(ForeignPaths, ShownTextMarksEachCharacterTheCodePageLacks) {
    EXPECT_EQ(platform::shown_in_code_page(L"C:\\\u0141\u00f3d\u017a \U0001F600 \u6e38\u620f"),
              "C:\\?\xA8\xAE" "d? ? \xD3\xCE\xCF\xB7");
    EXPECT_TRUE(platform::fits_code_page(L"\u6e38\u620f"));
    EXPECT_FALSE(platform::fits_code_page(L"\u0141"));
}

// A half of a surrogate pair alone (a file name may hold one) is one "?":
// it never takes the character after it along (a folder "\xD800" "1.20"
// was listed as "?.20").
TEST(ForeignPaths, AHalfOfAPairAloneIsOneCharacter) {
    const struct {
        const wchar_t* what;
        std::wstring text;
        std::string shown;
    } cases[] = {
        {L"a high half before a digit", std::wstring(L"\xD800") + L"1.20", "?1.20"},
        {L"a high half before Chinese", std::wstring(L"\xDBFF") + L"\u6e38", "?\xD3\xCE"},
        {L"a high half at the end", std::wstring(L"a\xD800"), "a?"},
        {L"a low half first", std::wstring(L"\xDC00") + L"x", "?x"},
        {L"two high halves, then a pair", std::wstring(L"\xD800\xD800") + L"\U0001F600!", "??" "?!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::from_wide(c.what));
        EXPECT_EQ(platform::shown_in_code_page(c.text), c.shown);
    }
}

}  // namespace
