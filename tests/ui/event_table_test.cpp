// The main window's controls, driven by name with the kit's pointer hooks
// as a player would: each control of the window's event table gets its
// gesture, and the test looks for the handler's effect.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/wait.h"
#include "kit/kit.h"
#include "kit/kit_globals.h"
#include "kit/kit_test_form.h"
#include "kit/testing/testing.h"
#include "program/game_file_catalog.h"
#include "program/state.h"
#include "ui/backdrop_window.h"
#include "ui/main_window.h"
#include "ui/support/main_window.h"

namespace {

using uitest::wait_until;

class EventTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(uitest::start_in_fresh_folder(), nullptr); }
    void SetUp() override {
        ASSERT_NE(uitest::main_window(), nullptr);
        home();
    }
    void TearDown() override { home(); }

    static kit::Form& form() { return window().form(); }
    static ui::MainWindow& window() { return *uitest::main_window(); }
    template <class T>
    static T& get(const char* name) {
        T* c = form().get<T>(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    static int page() { return form().get<kit::TabControl>("选择夹_组件容器")->page(); }
    static bool fading() { return form().get<kit::PictureBox>("图片框_背景壁纸_过渡遮罩")->visible(); }
    static bool panel_open() { return form().get<kit::GroupBox>("分组框_版本选择_板块")->visible(); }
    static void settle() {
        EXPECT_TRUE(wait_until("the page fade and the version panel's slide to end",
                               [] { return !fading() && !window().version_panel().version_panel_sliding(); }));
    }
    // Home page, version panel closed, no fade running.
    static void home() {
        settle();
        if (panel_open()) window().version_panel().show_version_panel(false);
        settle();
        window().switch_page(ui::PAGE_HOME);
        settle();
        form().set_pointer(kit::POINTER_DEFAULT);
    }
    static void go(int target) {
        settle();
        window().switch_page(target);
        settle();
    }
};

TEST_F(EventTable, ClicksOnTheNavigationControls) {
    struct Row {
        const char* control;
        int from;  // page the control is on
        int to;    // page shown after the click
    } rows[] = {
        {"按钮_设置", ui::PAGE_HOME, ui::PAGE_SETTINGS},
        {"超级按钮_帐户选项_选择帐户", ui::PAGE_HOME, ui::PAGE_ACCOUNTS},
        {"按钮_下载_返回主页", ui::PAGE_DOWNLOAD, ui::PAGE_HOME},
        {"按钮_帐户管理_返回主页", ui::PAGE_ACCOUNTS, ui::PAGE_HOME},
        {"超级按钮_帐户管理_添加帐户", ui::PAGE_ACCOUNTS, ui::PAGE_ADD_ACCOUNT},
        {"按钮_帐户管理_返回帐户管理", ui::PAGE_ADD_ACCOUNT, ui::PAGE_ACCOUNTS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        go(row.from);
        ASSERT_EQ(page(), row.from);
        ASSERT_TRUE(kit::testing::click(form(), row.control));
        EXPECT_TRUE(wait_until("page " + std::to_string(row.to), [&] { return page() == row.to; }));
        settle();
        home();
    }
}

TEST_F(EventTable, TheAddAccountButtonWaitsForALaunchCheck) {
    go(ui::PAGE_ACCOUNTS);
    program::validating_account = true;
    // The click is handled, and whatever it posted run, when click returns.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    EXPECT_EQ(page(), ui::PAGE_ACCOUNTS);
    program::validating_account = false;
    // Afterwards a fresh page: the first method chosen again.
    get<kit::Label>("标签_添加帐户_离线验证").set_selected(true);
    get<kit::Label>("标签_添加帐户_正版验证").set_selected(false);
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_帐户管理_添加帐户"));
    EXPECT_TRUE(wait_until("the add-account page", [] { return page() == ui::PAGE_ADD_ACCOUNT; }));
    EXPECT_TRUE(get<kit::Label>("标签_添加帐户_正版验证").selected());
    EXPECT_FALSE(get<kit::Label>("标签_添加帐户_离线验证").selected());
}

TEST_F(EventTable, TheVersionPanelsButtons) {
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
    EXPECT_TRUE(panel_open());
    settle();
    // The back button, and a press on the dimmed overlay beside the panel.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_版本选择_返回"));
    settle();
    EXPECT_FALSE(panel_open());
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
    settle();
    ASSERT_TRUE(kit::testing::press(form(), "分组框_版本选择_板块", 20, 20));
    kit::testing::release(form(), "分组框_版本选择_板块", 20, 20);
    settle();
    EXPECT_FALSE(panel_open());
    // The get-game button leads to the download page and closes the panel.
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_启动游戏_选择版本"));
    settle();
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_版本选择_获取游戏"));
    settle();
    EXPECT_EQ(page(), ui::PAGE_DOWNLOAD);
    EXPECT_FALSE(panel_open());
}

TEST_F(EventTable, ButtonRipplesStartWhereThePointerIs) {
    struct Row {
        const char* button;
        int ripple;
        bool on_press;  // the ripple starts with the press, else with the release
        bool in_panel;
    } rows[] = {
        {"超级按钮_帐户选项_选择帐户", 1, false, false}, {"超级按钮_启动游戏_选择版本", 2, false, false},
        {"超级按钮_启动游戏", 3, false, false},          {"超级按钮_版本选择_获取游戏", 4, true, true},
        {"超级按钮_版本选择_返回", 5, true, true},
    };
    int x = 11;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        if (row.in_panel) {
            window().version_panel().show_version_panel(true);
            settle();
        }
        kit::RippleEffect* ripple = kit::ripple_effect(row.ripple);
        ASSERT_NE(ripple, nullptr);
        x += 2;  // a point no earlier ripple started at
        const int y = 9;
        // Handled at once (no pump): a busy machine could otherwise run the
        // whole ripple before the check.
        ASSERT_TRUE(kittest::send_press(form(), row.button, x, y));
        if (row.on_press) {
            EXPECT_EQ(ripple->click_x(), x);
            EXPECT_EQ(ripple->click_y(), y);
            EXPECT_TRUE(ripple->running());
        }
        // The launch button's release is let go outside it, which starts
        // no launch; the ripple still starts where the button was let go.
        const int release_x = row.ripple == 3 ? get<kit::Control>(row.button).width() + 6 : x;
        ASSERT_TRUE(kittest::send_release(form(), row.button, release_x, y));
        if (!row.on_press) {
            EXPECT_EQ(ripple->click_x(), release_x);
            EXPECT_EQ(ripple->click_y(), y);
            EXPECT_TRUE(ripple->running());
        }
        home();
    }
    EXPECT_EQ(program::game_pid.load(), 0);
}

TEST_F(EventTable, HoverLabelsFadeUpAndBack) {
    ASSERT_EQ(window().hover_labels().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const char* name = ui::kHoverLabelNames[i];
        SCOPED_TRACE(name);
        auto* label = form().get<kit::Label>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(window().hover_labels()[i], label);
        go(i < 4 ? ui::PAGE_DOWNLOAD : ui::PAGE_ADD_ACCOUNT);
        label->set_selected(false);
        ASSERT_TRUE(kit::testing::hover(form(), name));
        EXPECT_EQ(label->hover_flag(), 1);
        EXPECT_TRUE(wait_until("the hovered label's fade up to 255", [&] { return label->alpha() == 255; }));
        // Away from the label: it falls back to its resting 155.
        ASSERT_TRUE(kit::testing::hover(form(), "选择夹_组件容器", 900, 420));
        EXPECT_EQ(label->hover_flag(), 0);
        EXPECT_TRUE(wait_until("the label's fade back to 155", [&] { return label->alpha() == 155; }));
        // A selected label stays lit whatever the pointer does.
        label->set_selected(true);
        EXPECT_TRUE(wait_until("the selected label's fade up to 255", [&] { return label->alpha() == 255; }));
        ASSERT_TRUE(waits::quiet());
        EXPECT_EQ(label->alpha(), 255);
        label->set_selected(false);
        EXPECT_TRUE(wait_until("the unselected label's fade back to 155", [&] { return label->alpha() == 155; }));
    }
}

TEST_F(EventTable, TheAddButtonShowsTheHandWhileThePointerIsOverIt) {
    go(ui::PAGE_ACCOUNTS);
    EXPECT_EQ(form().pointer(), kit::POINTER_DEFAULT);
    ASSERT_TRUE(kit::testing::hover(form(), "超级按钮_帐户管理_添加帐户"));
    EXPECT_EQ(form().pointer(), kit::POINTER_HAND);
    ASSERT_TRUE(kit::testing::hover(form(), "分组框_帐户管理", 300, 300));
    EXPECT_EQ(form().pointer(), kit::POINTER_DEFAULT);
}

TEST_F(EventTable, TheNewsButtonOpensItsPage) {
    std::string opened;
    ui::HomePage& home = window().home_page();
    auto saved = home.open_web_page;
    home.open_web_page = [&](const std::string& address) { opened = address; };
    ASSERT_TRUE(kit::testing::click(form(), "超级按钮_主页_mcbbs推送_前往详细页"));
    home.open_web_page = saved;
    EXPECT_EQ(opened, home.news_page_address);
    EXPECT_FALSE(opened.empty());
}

TEST_F(EventTable, DownloadSourceRadios) {
    ASSERT_NE(program::game_file_catalog, nullptr);
    go(ui::PAGE_SETTINGS);
    struct Row {
        const char* radio;
        int32_t source;
    } rows[] = {
        {"单选框_设置_下载源_官方", program::SOURCE_OFFICIAL},
        {"单选框_设置_下载源_mcbbs", program::SOURCE_MCBBS},
        {"单选框_设置_下载源_bmcl", program::SOURCE_BMCLAPI},
        // The mixed source downloads through the MCBBS mirror.
        {"单选框_设置_下载源_mix", program::SOURCE_MCBBS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radio);
        // Bring the radio into the list's viewport first.
        auto& radio = get<kit::RadioBox>(row.radio);
        window().settings_page().scroll_settings_list(-(radio.top() - 100));
        auto& list = get<kit::GroupBox>("分组框_设置_子列表");
        ASSERT_TRUE(wait_until("the settings list to glide to the radio",
                               [&] { return list.top() == window().settings_page().settings_list_offset(); }));
        ASSERT_TRUE(kit::testing::click(form(), row.radio, 8, 13));
        EXPECT_TRUE(radio.checked());
        EXPECT_EQ(program::game_file_catalog->source(), row.source);
    }
    window().settings_page().scroll_settings_list(0);
}

TEST_F(EventTable, SliderLabelsShowThePosition) {
    go(ui::PAGE_SETTINGS);
    struct Row {
        const char* slider;
        const char* label;
        int filled_offset;  // filled length = position + this
    } rows[] = {
        {"滑块条_设置_操作页壁纸模糊度", "标签_设置_操作页壁纸模糊度", 0},
        // Its range starts at 1, and so does the bar's fill.
        {"滑块条_设置_下载最大线程数", "标签_设置_下载设置_线程数", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slider);
        auto& slider = get<kit::Slider>(row.slider);
        window().settings_page().scroll_settings_list(-(slider.top() - 100));
        auto& list = get<kit::GroupBox>("分组框_设置_子列表");
        ASSERT_TRUE(wait_until("the settings list to glide to the slider",
                               [&] { return list.top() == window().settings_page().settings_list_offset(); }));
        const int before = slider.position();
        // A click at three quarters of the slider moves it there.
        ASSERT_TRUE(kit::testing::click(form(), row.slider, slider.width() * 3 / 4, slider.height() / 2));
        EXPECT_NE(slider.position(), before);
        EXPECT_EQ(get<kit::Label>(row.label).text(), std::to_string(slider.position()));
        EXPECT_EQ(slider.filled_length(), slider.position() + row.filled_offset);
    }
    window().settings_page().scroll_settings_list(0);
}

TEST_F(EventTable, TheMinimiseButtonTakesTheBackdropAlong) {
    ASSERT_NE(window().backdrop(), nullptr);
    HWND backdrop = window().backdrop()->form.handle();
    EXPECT_TRUE(IsWindowVisible(backdrop));
    ASSERT_TRUE(kit::testing::click(form(), "按钮_最小化"));
    EXPECT_TRUE(wait_until("the window to be minimised", [] { return form().state() == kit::STATE_MINIMISED; }));
    EXPECT_TRUE(wait_until("the backdrop to hide", [&] { return !IsWindowVisible(backdrop); }));
    form().set_state(kit::STATE_NORMAL);
    EXPECT_TRUE(wait_until("the window to be restored", [] { return form().state() == kit::STATE_NORMAL; }));
    EXPECT_TRUE(wait_until("the backdrop to show again", [&] { return IsWindowVisible(backdrop) != FALSE; }));
}

std::string text_of(POINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
bool same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Drags the window by a handle as a hand would: the pointer is put on the
// handle, the press starts the system's move loop (which follows the real
// pointer), and a timer moves the pointer by (dx, dy) and lets the button
// go. The pointer is the display's, shared by every program on it: when
// something else moves it meanwhile, the failure says where it was.
::testing::AssertionResult drag_by(kit::Form& form, const char* handle, int dx, int dy) {
    kit::Control* c = form.find(handle);
    if (c == nullptr) return ::testing::AssertionFailure() << "no control " << handle;
    kit::Rect r = c->screen_rect();
    POINT start{r.left + 4, r.top + 4};
    ClientToScreen(form.handle(), &start);
    const POINT end{start.x + dx, start.y + dy};
    // The move loop follows the real pointer, and so must the press.
    struct RealPointer {
        RealPointer() { kit::testing::follow_real_pointer(true); }
        ~RealPointer() { kit::testing::follow_real_pointer(false); }
    } real_pointer;
    if (!SetCursorPos(start.x, start.y)) return ::testing::AssertionFailure() << "SetCursorPos failed";
    // The system shows the pointer where it was put (a busy X server takes
    // a while), unless something else moves it.
    POINT at{};
    if (!uitest::wait_until("the pointer at the handle", [&] { return GetCursorPos(&at) && same(at, start); }))
        return ::testing::AssertionFailure() << "the pointer, put at " << text_of(start) << " for the press, is at "
                                             << text_of(at) << ": something else moves it";
    // Ticks of the drag's timer: the first moves the pointer; later ones
    // read it back until the system shows it where it was put (a busy X
    // server takes a while, and the move loop reads the pointer on its own
    // schedule), for at most kSettleTicks; then the button goes.
    constexpr int kSettleTicks = 50;
    int step = 0;
    bool done = false;
    POINT during{};
    HWND window = form.handle();
    std::uintptr_t timer = kit::set_thread_timer(40, [&] {
        if (done) return;
        ++step;
        if (step == 1) {
            SetCursorPos(end.x, end.y);
            POINT client = end;
            ScreenToClient(window, &client);
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
            return;
        }
        GetCursorPos(&during);
        if (!same(during, end) && step < kSettleTicks) return;
        PostMessageW(window, WM_LBUTTONUP, 0, 0);
        done = true;
    });
    const bool pressed = kit::testing::press(form, handle, 4, 4);
    // The press returns when the move loop has ended (with the button's
    // release), or at once when the handle started none.
    const ::testing::AssertionResult released =
        uitest::wait_until("the drag's timer to move the pointer and let the button go", [&] { return done; });
    kit::kill_timer(nullptr, timer);
    if (!pressed) return ::testing::AssertionFailure() << "no press could be sent to " << handle;
    if (!released) return released;
    // What the move loop left waiting (its last moves, the release) is
    // handled before the pointer is read again.
    kit::testing::pump();
    GetCursorPos(&at);
    if (!same(during, end) || !same(at, end))
        return ::testing::AssertionFailure() << "the pointer was moved by something else during the drag: moved to "
                                             << text_of(end) << ", it was at " << text_of(during)
                                             << " while the button was down and is at " << text_of(at) << " now";
    return ::testing::AssertionSuccess();
}

// The first shown window of this program below `window` in the z-order
// (other programs on the test display may lie in between).
HWND next_visible_window(HWND window) {
    for (HWND w = GetWindow(window, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// This program's top-level windows from the top of the z-order down, shown
// or not, each with its owner: what a failed z-order check prints.
std::string z_order_text(HWND main, HWND backdrop) {
    auto name = [&](HWND w) {
        if (w == nullptr) return std::string("none");
        if (w == main) return std::string("window");
        if (w == backdrop) return std::string("backdrop");
        wchar_t cls[64] = L"";
        GetClassNameW(w, cls, 64);
        char text[160];
        snprintf(text, sizeof text, "%p (%ls)", static_cast<void*>(w), cls);
        return std::string(text);
    };
    std::string out;
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != GetCurrentProcessId()) continue;
        out += "\n  " + name(w) + (IsWindowVisible(w) ? " shown" : " hidden");
        if (HWND owner = GetWindow(w, GW_OWNER)) out += ", owned by " + name(owner);
    }
    return out;
}

// Waits for the backdrop to lie right under the window. A display may
// restack it after a move with no message to the program (Wine without a
// window manager raises a window over what covers a strip that the move
// uncovered, reported late on a busy machine), and the program puts it
// back: a backdrop left above the window stays there and fails this.
::testing::AssertionResult backdrop_right_under(HWND main, HWND backdrop) {
    if (uitest::wait_until("the backdrop right under the window",
                           [&] { return next_visible_window(main) == backdrop; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the backdrop is not right under the window; from the top:"
                                         << z_order_text(main, backdrop);
}

TEST_F(EventTable, EveryDragHandleMovesTheWindowAndTheBackdropFollows) {
    ASSERT_NE(window().backdrop(), nullptr);
    struct Row {
        const char* handle;
        int page;
    } rows[] = {
        {"分组框_主页_标题", ui::PAGE_HOME},
        {"分组框_下载_标题", ui::PAGE_DOWNLOAD},
        {"分组框_帐户管理_管理", ui::PAGE_ACCOUNTS},
        {"分组框_帐户管理_添加帐户_标题", ui::PAGE_ADD_ACCOUNT},
        {"分组框_设置_标题", ui::PAGE_SETTINGS},
        {"分组框_底部控制栏_logo", ui::PAGE_HOME},
        {"图片框_程序_LOGO", ui::PAGE_HOME},
        {"分组框_底层面板容器", ui::PAGE_HOME},
    };
    int sign = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.handle);
        go(row.page);
        const HWND backdrop = window().backdrop()->form.handle();
        EXPECT_TRUE(backdrop_right_under(form().handle(), backdrop));
        kit::Place before = form().place();
        ASSERT_TRUE(drag_by(form(), row.handle, 30 * sign, 20 * sign));
        kit::Place after = form().place();
        EXPECT_EQ(after.left - before.left, 30 * sign) << "the window moved by " << after.left - before.left << ", "
                                                       << after.top - before.top;
        EXPECT_EQ(after.top - before.top, 20 * sign);
        // The backdrop lies exactly under the window's new place.
        kit::Place back = window().backdrop()->form.place();
        EXPECT_EQ(back.left, after.left);
        EXPECT_EQ(back.top, after.top);
        EXPECT_EQ(back.width, after.width);
        EXPECT_EQ(back.height, after.height);
        EXPECT_TRUE(backdrop_right_under(form().handle(), backdrop));
        sign = -sign;
    }
}

// The backdrop is owned by a hidden window of its own. A system may stack
// that owner above the window (and an owned window goes above its owner):
// following the window, at rest and after a drag, still puts the backdrop
// right under it.
TEST_F(EventTable, TheBackdropGoesUnderTheWindowWhateverItsOwnerLiesUnder) {
    ASSERT_NE(window().backdrop(), nullptr);
    const HWND backdrop = window().backdrop()->form.handle();
    const HWND owner = GetWindow(backdrop, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(IsWindowVisible(owner));
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    window().backdrop()->follow(form());
    EXPECT_TRUE(backdrop_right_under(form().handle(), backdrop));
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const kit::Place before = form().place();
    ASSERT_TRUE(drag_by(form(), "分组框_主页_标题", 30, 20));
    EXPECT_TRUE(backdrop_right_under(form().handle(), backdrop));
    ASSERT_TRUE(drag_by(form(), "分组框_主页_标题", -30, -20));
    EXPECT_EQ(form().place().left, before.left);
    EXPECT_TRUE(backdrop_right_under(form().handle(), backdrop));
}

}  // namespace
