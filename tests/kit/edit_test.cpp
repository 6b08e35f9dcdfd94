// The edit box is a real edit window: typed text (Chinese through the
// character messages an input method sends), the masked form, paste, focus.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "common/test_env.h"
#include "common/wait.h"
#include "kit_test_form.h"
#include "platform/text.h"

namespace {

namespace kt = kit::testing;

TEST(EditBox, TypedTextReadsBackExactly) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "typing"));
    auto& edit = form.add<kit::EditBox>("edit", {10, 10, 300, 36});
    std::wstring typed = L"Steve_\x73A9\x5BB6 42";  // Steve_玩家 42
    ASSERT_TRUE(kt::type_text(form, "edit", typed));
    EXPECT_EQ(edit.text(), platform::from_wide(typed));
    EXPECT_EQ(edit.property_text(8), "Steve_\xCD\xE6\xBC\xD2 42");
    // Another program's window (a parallel test's) can take the activation
    // away between the keys and this line; only then may the focus be gone.
    EXPECT_TRUE(edit.focused() || GetForegroundWindow() != form.handle());
    // Backspace edits what was typed.
    kt::type_text(form, "edit", L"\b\b\b");
    EXPECT_EQ(edit.text(), "Steve_\xCD\xE6\xBC\xD2");
}

// Text the program cannot hold is refused where it is typed: the box keeps
// what it had (never "?" for each character code page 936 lacks, which
// would make "\u0141\u00f3d\u017a" and "\u017b\u00f3d\u017a" one name), and a note under
// the box says so; text it can hold is taken as before.
TEST(EditBox, TextOutsideTheCodePageIsRefusedWhereItIsTyped) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "refusal"));
    auto& edit = form.add<kit::EditBox>("edit", {10, 10, 300, 36});
    edit.set_text("Steve");
    ASSERT_TRUE(waits::quiet());  // the box's edit window made and placed
    int changes = 0;
    edit.on(0, [&] { ++changes; });
    // The caret after the name, as the player left it.
    SendMessageW(edit.edit_handle(), EM_SETSEL, 5, 5);
    struct Case {
        const char* what;
        std::wstring typed;
    } refused[] = {
        {"a Polish letter", L"\u0141"},
        {"an emoji (a surrogate pair)", L"\U0001F600"},
        {"a Vietnamese letter", L"\u1EC5"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        kt::type_text(form, "edit", c.typed);
        EXPECT_EQ(edit.text(), "Steve");
        wchar_t shown[64] = L"";
        GetWindowTextW(edit.edit_handle(), shown, 64);
        EXPECT_STREQ(shown, L"Steve") << "the box shows what it cannot hold";
        EXPECT_NE(edit.refusal_note(), nullptr) << "nothing told the player";
    }
    EXPECT_EQ(changes, 0);

    // What the player sees: the note's white text on its red ground, under the box.
    HWND note = edit.refusal_note();
    ASSERT_NE(note, nullptr);
    RECT n{}, b{};
    GetWindowRect(note, &n);
    GetWindowRect(form.handle(), &b);
    EXPECT_GE(n.top, b.top + 10 + 36) << "the note covers the box";
    EXPECT_LE(n.top, b.top + 10 + 36 + 12) << "the note is not under the box";
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(kt::capture_window(note, pixels, w, h));
    size_t white = 0, red = 0;
    for (std::uint32_t p : pixels) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
        if (r > 220 && g > 220 && bl > 220) ++white;
        if (r > 100 && g < 60 && bl < 60) ++red;
    }
    EXPECT_GT(white, 100u) << "the note shows no text";
    EXPECT_GT(red, pixels.size() / 2) << "the note's ground does not show";
    // The window as it shows, its child windows (the box's and the note) over its drawing.
    std::vector<std::uint32_t> shot;
    int sw = 0, sh = 0;
    if (kt::capture_window(form.handle(), shot, sw, sh)) {
        std::string folder = testenv::binary_folder() + "\\screenshots";
        CreateDirectoryW(platform::to_wide(folder).c_str(), nullptr);
        EXPECT_TRUE(kt::save_png(shot, sw, sh, folder + "\\edit-refusal.png"));
    }

    // Chinese, and the letters code page 936 has, are taken.
    kt::type_text(form, "edit", L"\u5F20\u00F3");
    EXPECT_EQ(edit.text(), platform::from_wide(L"Steve\u5F20\u00F3"));
    EXPECT_EQ(changes, 2);
}

// The note's pixels as it shows (empty when no note shows).
std::vector<std::uint32_t> note_pixels(const kit::EditBox& edit) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    HWND note = edit.refusal_note();
    if (note == nullptr) return pixels;
    kt::pump();  // its paint
    if (!kt::capture_window(note, pixels, w, h)) pixels.clear();
    return pixels;
}
std::wstring note_text(const kit::EditBox& edit) {
    wchar_t text[256] = L"";
    if (HWND note = edit.refusal_note()) GetWindowTextW(note, text, 256);
    return text;
}

// The note names the character refused, an emoji as one character (it
// showed two empty boxes for one, the two halves of its surrogate pair:
// two emoji made the same note); under a password box it names none.
TEST(EditBox, TheNoteNamesTheRefusedCharacterSaveUnderAPassword) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "naming", 560, 300));
    auto& plain = form.add<kit::EditBox>("plain", {10, 10, 300, 36});
    auto& password = form.add<kit::EditBox>("password", {10, 150, 300, 36});
    password.set_masked(true);
    ASSERT_TRUE(waits::quiet());  // the boxes' edit windows made and placed
    struct Case {
        const char* box;
        kit::EditBox* edit;
        std::wstring first, second;
        bool named;
    } cases[] = {
        {"plain", &plain, L"\U0001F600", L"\U0001F601", true},   // two emoji
        {"plain", &plain, L"\u0141", L"\u0142", true},           // Ł and ł
        {"password", &password, L"\u0141", L"\U0001F600", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.named ? ", named" : ", unnamed"));
        ASSERT_TRUE(kt::type_text(form, c.box, c.first));
        const std::vector<std::uint32_t> first = note_pixels(*c.edit);
        const std::wstring first_text = note_text(*c.edit);
        ASSERT_TRUE(kt::type_text(form, c.box, c.second));
        const std::vector<std::uint32_t> second = note_pixels(*c.edit);
        const std::wstring second_text = note_text(*c.edit);
        ASSERT_FALSE(first.empty()) << "no note";
        ASSERT_FALSE(second.empty()) << "no note";
        EXPECT_EQ(c.edit->text(), "");
        if (c.named) {
            EXPECT_NE(first, second) << "two characters made the same note";
        } else {
            EXPECT_EQ(first, second) << "the note under a password names what was typed";
            for (const std::wstring* t : {&first_text, &second_text})
                EXPECT_EQ(t->find_first_of(L"\u0141\xD83D\xDE00"), std::wstring::npos);
        }
        // Never half a surrogate pair.
        for (const std::wstring* t : {&first_text, &second_text})
            for (size_t i = 0; i < t->size(); ++i) {
                const wchar_t ch = (*t)[i];
                if (ch >= 0xD800 && ch <= 0xDBFF) {
                    ASSERT_LT(i + 1, t->size());
                    EXPECT_TRUE((*t)[i + 1] >= 0xDC00 && (*t)[i + 1] <= 0xDFFF);
                    ++i;
                } else {
                    EXPECT_FALSE(ch >= 0xDC00 && ch <= 0xDFFF) << "half a surrogate pair";
                }
            }
    }
}

// A half of a surrogate pair alone (a paste can hold one) is named alone:
// the letter after it is no half of it (the note named U+2441 for a high
// half before an "A").
TEST(EditBox, TheNoteNamesAHalfOfAPairAlone) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "half pair", 560, 200));
    auto& edit = form.add<kit::EditBox>("edit", {10, 10, 300, 36});
    ASSERT_TRUE(waits::quiet());  // the box's edit window made and placed
    const std::wstring pasted = std::wstring(L"\xD800") + L"A";
    SendMessageW(edit.edit_handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
    EXPECT_EQ(edit.text(), "");
    ASSERT_NE(edit.refusal_note(), nullptr) << "nothing told the player";
    const std::wstring text = note_text(edit);
    EXPECT_NE(text.find(L"U+D800"), std::wstring::npos) << platform::from_wide(text);
}

// A note too wide for the room beside its box is broken into lines where a
// reader expects: no line ends with an opening mark (the quote before the
// character it names) nor begins with a closing one, at every width the
// room gives it.
TEST(EditBox, ANarrowNoteNeverEndsALineWithAnOpeningMark) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "narrow note", 520, 200));
    auto& edit = form.add<kit::EditBox>("edit", {0, 0, 300, 200});
    ASSERT_TRUE(waits::quiet());  // the box's edit window made and placed
    const std::wstring opening = L"\x201C\x2018\xFF08\x300C\x300E(";
    const std::wstring closing = L"\x201D\x2019\xFF09\x300D\x300F\xFF0C\x3002\x3001)";
    int broken = 0;
    for (const wchar_t* typed : {L"\u0141", L"\U0001F600"})
        for (int room = 100; room <= 320; room += 4) {
            SCOPED_TRACE(testing::Message() << "room " << room << ", typed " << int(typed[0]));
            // The box fills the window's height and all but `room` of its width.
            edit.move({0, 0, 520 - room, 200});
            ASSERT_TRUE(waits::quiet());
            ASSERT_TRUE(kt::type_text(form, "edit", typed));
            const std::wstring text = note_text(edit);
            ASSERT_FALSE(text.empty()) << "no note";
            for (size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1)) {
                ++broken;
                ASSERT_GT(at, 0u);
                EXPECT_EQ(opening.find(text[at - 1]), std::wstring::npos)
                    << "a line ends with an opening mark: " << platform::from_wide(text);
                if (at + 1 < text.size()) {
                    EXPECT_EQ(closing.find(text[at + 1]), std::wstring::npos)
                        << "a line begins with a closing mark: " << platform::from_wide(text);
                }
            }
        }
    EXPECT_GT(broken, 0) << "no note was broken into lines: the test shows nothing";
}

// A paste the box refuses leaves the box as it was: its text, and the
// selection the paste would have replaced (it fell to a caret), as the
// screen shows it.
TEST(EditBox, ARefusedPasteKeepsTheSelectionItWouldHaveReplaced) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "refused paste", 400, 200));
    auto& edit = form.add<kit::EditBox>("edit", {10, 10, 300, 36});
    edit.set_text("Steve Alex");
    ASSERT_TRUE(waits::quiet());  // the box's edit window made and placed
    edit.focus();
    ASSERT_TRUE(waits::until("the keyboard focus in the box", [&] { return GetFocus() == edit.edit_handle(); }));
    SendMessageW(edit.edit_handle(), EM_SETSEL, 6, 10);
    kt::pump();  // the selection's paint
    std::vector<std::uint32_t> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(kt::capture_window(edit.edit_handle(), before, w, h));
    const std::wstring text = L"\u0141\u00f3d\u017a";  // Łódź
    ASSERT_TRUE(OpenClipboard(form.handle()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    kt::key(form, "edit", 'V', true);
    EXPECT_EQ(edit.text(), "Steve Alex");
    EXPECT_NE(edit.refusal_note(), nullptr);
    DWORD start = 0, end = 0;
    SendMessageW(edit.edit_handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 10u);
    kt::pump();  // the paste's paint, had it changed anything
    ASSERT_TRUE(kt::capture_window(edit.edit_handle(), after, w, h));
    EXPECT_EQ(before, after) << "the box does not show what it showed before the paste";
}

TEST(EditBox, MaskedBoxShowsDotsButKeepsTheText) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "masked"));
    auto& edit = form.add<kit::EditBox>("password", {10, 10, 300, 36});
    edit.set_masked(true);
    kt::type_text(form, "password", L"p\x5BC6w0rd");
    EXPECT_EQ(SendMessageW(edit.edit_handle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
    EXPECT_EQ(edit.text(), platform::from_wide(L"p\x5BC6w0rd"));
    std::string json = kt::layout_json(form);
    EXPECT_EQ(json.find("w0rd"), std::string::npos) << "the layout dump never shows a masked text";
}

TEST(EditBox, PasteFromTheClipboard) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "paste"));
    auto& edit = form.add<kit::EditBox>("edit", {10, 10, 300, 36});
    std::wstring text = L"\x5916\x7F6E\x767B\x5F55 https://127.0.0.1/";  // 外置登录
    ASSERT_TRUE(OpenClipboard(form.handle()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    kt::type_text(form, "edit", L"> ");
    kt::key(form, "edit", 'V', true);
    EXPECT_EQ(edit.text(), platform::from_wide(L"> " + text));
}

TEST(EditBox, TextSetFromCodeColoursAndFocusEvents) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "code"));
    auto& a = form.add<kit::EditBox>("a", {10, 10, 200, 36});
    auto& b = form.add<kit::EditBox>("b", {10, 60, 200, 36});
    a.set_property_text(8, "\xD6\xD0\xCE\xC4 text");
    EXPECT_EQ(a.text(), "\xD6\xD0\xCE\xC4 text");
    a.set_property(20, kit::rgb(255, 0, 0));
    EXPECT_EQ(a.property(20), static_cast<std::int64_t>(kit::rgb(255, 0, 0)));
    std::vector<std::intptr_t> focus;
    a.on(13, [&](kit::Control&, std::intptr_t f, std::intptr_t) { focus.push_back(f); });
    int changes = 0;
    b.on(0, [&] { ++changes; });
    kt::click(form, "a");
    kt::type_text(form, "b", L"x");
    EXPECT_EQ(focus, (std::vector<std::intptr_t>{2, 0}));
    EXPECT_EQ(changes, 1);
    // A hidden box hides its edit window.
    b.set_visible(false);
    form.paint_now();
    EXPECT_FALSE(IsWindowVisible(b.edit_handle()));
    b.set_visible(true);
    form.paint_now();
    EXPECT_TRUE(IsWindowVisible(b.edit_handle()));
}

// The edit windows of a form, by their texts.
std::vector<std::wstring> edit_windows(kit::Form& form) {
    std::vector<std::wstring> out;
    EnumChildWindows(
        form.handle(),
        [](HWND w, LPARAM p) {
            wchar_t cls[16] = L"";
            GetClassNameW(w, cls, 16);
            if (_wcsicmp(cls, L"Edit") == 0) {
                wchar_t text[64] = L"";
                GetWindowTextW(w, text, 64);
                reinterpret_cast<std::vector<std::wstring>*>(p)->push_back(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

// A box's edit window is made when the box first shows, or once the form
// has drawn a frame, whichever comes first; until then the box keeps its
// text and reports a new one as the window would.
TEST(EditBox, ItsWindowIsMadeWhenItShowsOrAfterTheFirstFrame) {
    // Shown later: the box on a hidden page has no window until the page shows.
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "late windows"));
    // The first frame, and what follows it: the timer that makes the edit
    // windows not made yet.
    ASSERT_TRUE(waits::quiet());
    auto& page = form.add<kit::GroupBox>("page", {0, 0, 400, 100});
    page.set_visible(false);
    auto& hidden = form.add<kit::EditBox>("hidden", {10, 10, 200, 36}, &page);
    auto& shown = form.add<kit::EditBox>("shown", {10, 150, 200, 36});
    int changes = 0;
    hidden.on(0, [&] { ++changes; });
    hidden.set_text("abc");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hidden.text(), "abc");
    shown.set_text("here");
    form.paint_now();
    EXPECT_EQ(edit_windows(form), std::vector<std::wstring>{L"here"});
    page.set_visible(true);
    form.paint_now();
    auto windows = edit_windows(form);
    std::sort(windows.begin(), windows.end());
    EXPECT_EQ(windows, (std::vector<std::wstring>{L"abc", L"here"}));
    EXPECT_TRUE(IsWindowVisible(hidden.edit_handle()));
    hidden.set_text("abcd");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(hidden.text(), "abcd");

    // Made before the first frame: every box has its window soon after it,
    // shown or not.
    kit::Form second;
    kit::FormOptions options;
    options.name = options.title = "late windows 2";
    options.place = {20, 20, 400, 300};
    options.visible = false;
    ASSERT_TRUE(second.create(options));
    auto& page2 = second.add<kit::GroupBox>("page", {0, 0, 400, 100});
    page2.set_visible(false);
    second.add<kit::EditBox>("hidden", {10, 10, 200, 36}, &page2).set_text("later");
    EXPECT_TRUE(edit_windows(second).empty());
    second.show(true);
    EXPECT_TRUE(kittest::pump_until([&] { return !edit_windows(second).empty(); }))
        << "the box's edit window after the first frame";
    EXPECT_EQ(edit_windows(second), std::vector<std::wstring>{L"later"});
    EXPECT_FALSE(IsWindowVisible(second.get<kit::EditBox>("hidden")->edit_handle()));
}

}  // namespace
