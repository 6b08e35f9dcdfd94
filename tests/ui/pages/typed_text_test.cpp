// What is typed into a box can be read: every edit box of every page,
// typed into and captured from the screen, shows its glyphs (and its hint
// while empty) standing out from the field at 4.5:1 or more.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/settings_page.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"

using namespace pages_test;

namespace {

struct Place {
    const char* prefix;  // of the boxes' names
    int32_t page;
    int32_t method;  // the add-account sub-page, or 0
};
constexpr Place kPlaces[] = {
    {"编辑框_添加帐户_正版登录_", ui::PAGE_ADD_ACCOUNT, ui::ADD_TAB_OFFICIAL},
    {"编辑框_添加帐户_离线登录_", ui::PAGE_ADD_ACCOUNT, ui::ADD_TAB_OFFLINE},
    {"编辑框_添加帐户_统一_", ui::PAGE_ADD_ACCOUNT, ui::ADD_TAB_PASSPORT},
    {"编辑框_添加帐户_外置_", ui::PAGE_ADD_ACCOUNT, ui::ADD_TAB_EXTERNAL},
    {"编辑框_设置_", ui::PAGE_SETTINGS, 0},
};

// What each box is given: the checked settings boxes something valid (white)
// or, for the Java path, something invalid (red); the others a name with
// Latin and Chinese letters and a descender.
std::wstring typed_into(const std::string& name) {
    if (name == "编辑框_设置_启动运行内存") return L"2048";
    if (name == "编辑框_设置_游戏窗口宽度") return L"800";
    if (name == "编辑框_设置_游戏窗口高度") return L"600";
    if (name == "编辑框_设置_java路径") return L"C:\\no-java\\bin\\javaw.exe";
    return L"Steve_Wg\x4E2D\x6587";  // 中文
}

class TypedText : public PagesTest {
protected:
    void TearDown() override {
        for (const auto& [box, text] : saved_) box->set_text(text);
        window->settings_page().scroll_settings_list(0);
        window->add_account_page().reset_add_account_page();
        go_to(ui::PAGE_HOME);
    }

    const Place* place_of(const std::string& name) {
        for (const Place& p : kPlaces)
            if (name.rfind(p.prefix, 0) == 0) return &p;
        return nullptr;
    }

    // Shows the page (and sub-page, and the part of the settings list) that
    // holds the box.
    void bring_into_view(kit::EditBox& box, const Place& place) {
        if (window->current_page() != place.page) {
            if (place.page == ui::PAGE_ADD_ACCOUNT) {
                wait_fade();
                window->open_add_account_page();
                wait_fade();
            } else {
                go_to(place.page);
            }
        }
        if (place.method != 0) {
            window->add_account_page().select_add_account_method(place.method, true, true, true);
            ASSERT_TRUE(wait_for("the method's sub-page",
                                 [&] { return get<kit::TabControl>("选择夹_添加账户_显示列表").page() == place.method; }));
        }
        if (place.page == ui::PAGE_SETTINGS) {
            auto& list = get<kit::GroupBox>("分组框_设置_子列表");
            auto& viewport = get<kit::GroupBox>("分组框_设置_父列表");
            window->settings_page().scroll_settings_list(-(box.top() - 40));
            ASSERT_TRUE(wait_for("the settings list to glide to the box",
                                 [&] { return list.top() == window->settings_page().settings_list_offset(); }));
            ASSERT_GE(box.screen_rect().top, viewport.screen_rect().top) << box.name();
            ASSERT_LE(box.screen_rect().bottom, viewport.screen_rect().bottom) << box.name();
        }
        ASSERT_TRUE(wait_for("the box to show", [&] { return box.shown(); })) << box.name();
    }

    // The edit window's text area in the captured window's pixels.
    RECT text_area(kit::EditBox& box) {
        RECT e{}, f{};
        GetWindowRect(box.edit_handle(), &e);
        GetWindowRect(form().handle(), &f);
        OffsetRect(&e, -f.left, -f.top);
        return e;
    }

    uitest::Ink ink_now(kit::EditBox& box, const std::string& shot_name = {}) {
        // No caret: the focus goes back to the window itself.
        SetFocus(form().handle());
        quiet();
        form().paint_now();
        RedrawWindow(box.edit_handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        uitest::Shot shot;
        EXPECT_TRUE(uitest::capture(form().handle(), shot));
        if (!shot_name.empty()) uitest::save_shot(shot, shot_name);
        if (shot.pixels.empty()) return {};
        return uitest::ink_in(shot, text_area(box));
    }

    std::map<kit::EditBox*, std::string> saved_;
};

}  // namespace

TEST_F(TypedText, EveryBoxOfEveryPageShowsTypedTextAndItsHintReadably) {
    std::vector<kit::EditBox*> boxes;
    for (kit::Control* c : form().controls())
        if (auto* box = dynamic_cast<kit::EditBox*>(c)) boxes.push_back(box);
    ASSERT_GE(boxes.size(), 17u) << "the nine login boxes and the eight settings boxes";

    for (kit::EditBox* box : boxes) {
        const std::string name = box->name();
        SCOPED_TRACE(name);
        const Place* place = place_of(name);
        ASSERT_NE(place, nullptr) << "a box on a page this test does not know: add its page to kPlaces";
        ASSERT_NE(box->edit_handle(), nullptr);
        saved_.emplace(box, box->text());
        bring_into_view(*box, *place);
        if (HasFatalFailure()) return;

        // Empty: its hint, where it has one, reads as well as text.
        box->set_text("");
        uitest::Ink hint = ink_now(*box);
        if (hint.best > 1.5) {
            EXPECT_GE(hint.best, 4.5) << "the empty box's hint " << uitest::hex(hint.strongest) << " on the field "
                                      << uitest::hex(hint.ground);
        }

        ASSERT_TRUE(kit::testing::type_text(form(), name, typed_into(name)));
        ASSERT_FALSE(box->text().empty());
        uitest::Ink typed = ink_now(*box, name == "编辑框_设置_jvm参数" ? "main-settings-jvm-arguments" : "");
        EXPECT_GE(typed.best, 4.5) << "typed glyphs " << uitest::hex(typed.strongest) << " on the field "
                                   << uitest::hex(typed.ground) << " (contrast " << typed.best << ")";
        // A glyph's strokes, not a stray pixel.
        EXPECT_GE(typed.strong_pixels, 12) << "pixels of the typed text at 4.5:1 or more";
    }
}
