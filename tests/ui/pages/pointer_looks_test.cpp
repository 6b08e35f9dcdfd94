// Every control a player can click shows what the pointer does to it, read
// from the window's captured pixels, page by page and box by box: under the
// pointer its look changes, pressed it changes again, and once the pointer
// has let go beside it and left the window it looks as it did. The texts on
// it read at 4.5:1 in each look.
//
// A press is let go beside the control, so nothing is clicked. Where the
// press itself acts (a link opens a web page as the button goes down), the
// control is drawn pressed without the press; where it chooses something
// (a method or a category), the choice is the look, and it stays.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/wait.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "online/accounts/account_store.h"
#include "online/online_globals.h"
#include "ui/main_window.h"
#include "ui/pages/add_account_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/version_panel.h"
#include "ui/support/box_look.h"
#include "ui/support/main_window.h"
#include "ui/support/page_fixture.h"
#include "ui/support/screen_pixels.h"
#include "ui/support/text_reading.h"

using namespace pages_test;
namespace kt = kit::testing;

namespace {

enum class Press {
    Held,       // pressed for real, let go beside it
    Drawn,      // its press acts at once: drawn pressed, no press made
    Chooses,    // pressed for real; the press chooses it, and it stays chosen
};

struct Target {
    const char* name;
    Press press = Press::Held;
    int row = 0;      // an icon list's row (its middle, or its element below)
    int element = 0;  // an icon list's element under the pointer
    bool text = true; // it shows a text, which must read in each look (a row's texts always do)
};

// Pixels of `r` that differ between two shots by more than the eye misses:
// a channel moved by 10 or more, or the light by 1.05:1 (a dark ground a
// shade darker).
int changed_pixels(const uitest::Shot& a, const uitest::Shot& b, RECT r) {
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, a.height); ++y)
        for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, a.width); ++x) {
            const std::uint32_t p = a.at(x, y), q = b.at(x, y);
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255)));
            if (most >= 10 || (most > 0 && uitest::contrast(p, q) >= 1.05)) ++n;
        }
    return n;
}

// The three looks of one control side by side, each target a row of them,
// to be looked at.
class LookSheet {
public:
    void add(const uitest::Shot* looks[3], RECT r) {
        entries_.push_back({{*looks[0], *looks[1], *looks[2]}, r});
    }
    void save(const std::string& name) const {
        int w = 0, h = 0;
        for (const Entry& e : entries_) {
            w = std::max<int>(w, 3 * (e.r.right - e.r.left) + 8);
            h += e.r.bottom - e.r.top + 4;
        }
        if (w == 0 || h == 0) return;
        uitest::Shot sheet;
        sheet.width = w;
        sheet.height = h;
        sheet.pixels.assign(static_cast<size_t>(w) * h, 0xFF202020u);
        int top = 0;
        for (const Entry& e : entries_) {
            const int cw = e.r.right - e.r.left, ch = e.r.bottom - e.r.top;
            for (int look = 0; look < 3; ++look)
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x) {
                        const int sx = e.r.left + x, sy = e.r.top + y;
                        if (sx < 0 || sy < 0 || sx >= e.looks[look].width || sy >= e.looks[look].height) continue;
                        sheet.pixels[static_cast<size_t>(top + y) * w + look * (cw + 4) + x] =
                            0xFF000000u | e.looks[look].at(sx, sy);
                    }
            top += ch + 4;
        }
        uitest::save_shot(sheet, name);
    }

private:
    struct Entry {
        uitest::Shot looks[3];
        RECT r;
    };
    std::vector<Entry> entries_;
};

class PointerLooks : public PagesTest {
protected:
    void TearDown() override {
        kt::leave(form());
        uitest::clear_versions(*window);
        clear_accounts();
        window->settings_page().scroll_settings_list(0);
        go_to(ui::PAGE_HOME);
    }

    // Where the pointer goes in the control (relative to it), and the part
    // of the window its look is read from.
    static void place_of(kit::Control& c, const Target& t, int& x, int& y, RECT& part) {
        const kit::Rect shown = uitest::visible_rect(c);
        const kit::Rect at = c.screen_rect();
        x = c.width() / 2;
        y = c.height() / 2;
        part = RECT{shown.left - 2, shown.top - 2, shown.right + 2, shown.bottom + 2};
        if (auto* list = dynamic_cast<kit::IconList*>(&c); list && t.row > 0) {
            const int top = (t.row - 1) * (list->row_height() + list->row_spacing());
            y = top + list->row_height() / 2;
            x = 12;
            if (t.element > 0) {
                const kit::Rect e = uitest::row_elements(*list)[static_cast<size_t>(t.element)];
                x = (e.left + e.right) / 2;
                y = top + (e.top + e.bottom) / 2;
            }
            part = RECT{at.left, at.top + top - 2, at.right, at.top + top + list->row_height() + 2};
        } else if (auto* slider = dynamic_cast<kit::Slider*>(&c)) {
            // On the thumb: a press there leaves the position as it was.
            const int thumb = 8, track = std::max(1, c.width() - 2 * thumb);
            const int range = std::max(1, slider->maximum() - slider->minimum());
            x = thumb + (slider->position() - slider->minimum()) * track / range;
        }
    }

    // One control's three looks, as the player has them on `f`.
    void check(kit::Form& f, const Target& t, LookSheet& sheet) {
        SCOPED_TRACE(t.name + (t.row ? " row " + std::to_string(t.row) + " element " + std::to_string(t.element) : ""));
        kit::Control* c = f.find(t.name);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->shown()) << "not shown";
        int x = 0, y = 0;
        RECT part{};
        place_of(*c, t, x, y, part);
        ASSERT_GT(part.right - part.left, 8) << "hidden by its parents";

        // The texts to read: the control's, or each text element of a row.
        std::vector<RECT> texts;
        if (auto* list = dynamic_cast<kit::IconList*>(c); list && t.row > 0) {
            const std::vector<kit::Rect> element = uitest::row_elements(*list);
            for (int e = 2; e <= 5; ++e)
                if (!element[static_cast<size_t>(e)].empty())
                    texts.push_back(RECT{part.left + element[e].left, part.top + 2 + element[e].top,
                                         part.left + element[e].right, part.top + 2 + element[e].bottom});
        } else if (t.text) {
            texts.push_back(part);
        }
        auto look = [&](const char* what, uitest::TextShots& s) {
            EXPECT_TRUE(waits::quiet(kept_));
            ASSERT_TRUE(uitest::capture_text_shots(f, s));
            for (const RECT& area : texts) {
                const uitest::Reading r = uitest::reading_in(s, area);
                if (r.letters == 0) continue;  // an element this row leaves empty
                EXPECT_GE(r.worst, 4.5) << what << ": the text " << uitest::hex(r.ink) << " by "
                                        << uitest::hex(r.ground) << " at " << area.left << "," << area.top;
            }
        };
        ASSERT_TRUE(kt::leave(f));
        uitest::TextShots normal, hovered, pressed, after;
        look("normal", normal);
        ASSERT_TRUE(kt::hover(f, t.name, x, y));
        ASSERT_EQ(f.hovered_control(), c) << "the pointer does not reach it";
        look("hovered", hovered);
        if (t.press == Press::Drawn) {
            c->force_look(true, true);
        } else {
            ASSERT_TRUE(kt::press(f, t.name, x, y));
        }
        look("pressed", pressed);
        if (t.press == Press::Drawn) {
            c->force_look(false, false);
        } else {
            // Let go beside it: nothing is clicked.
            ASSERT_TRUE(kt::release(f, t.name, c->width() + 3, y));
        }
        ASSERT_TRUE(kt::leave(f));
        look("after", after);

        const int area = (part.right - part.left) * (part.bottom - part.top);
        const int seen = std::max(12, area / 200);
        const int hover_change = changed_pixels(normal.with, hovered.with, part);
        const int press_change = changed_pixels(hovered.with, pressed.with, part);
        EXPECT_GE(hover_change, seen) << "the pointer over it changes nothing";
        EXPECT_GE(press_change, seen) << "pressing it changes nothing";
        if (t.press != Press::Chooses)
            EXPECT_LE(changed_pixels(normal.with, after.with, part), 2) << "it does not look as it did once the pointer left";
        const uitest::Shot* looks[3] = {&normal.with, &hovered.with, &pressed.with};
        sheet.add(looks, part);
    }

    // Timers of the test's own that run on while a look waits for the
    // window to come to rest (the one that looks at a box).
    std::vector<std::uintptr_t> kept_;

    // A list of two rows: the selected one and the other, and the other's
    // action button where its rows have one.
    void add_both_rows(std::vector<Target>& targets, const char* list_name, bool action) {
        auto& list = get<kit::IconList>(list_name);
        ASSERT_EQ(list.row_count(), 2);
        const int chosen = list.selected_row() == 0 ? 1 : list.selected_row();
        const int other = chosen == 1 ? 2 : 1;
        targets.push_back({list_name, Press::Held, chosen});
        targets.push_back({list_name, Press::Held, other});
        if (action) targets.push_back({list_name, Press::Held, other, 5});
    }

    void check_all(kit::Form& f, const std::vector<Target>& targets, const std::string& sheet_name) {
        LookSheet sheet;
        for (const Target& t : targets) check(f, t, sheet);
        sheet.save("pointer-looks-" + sheet_name);
    }
};

}  // namespace

TEST_F(PointerLooks, TheTitleBarAndTheHomePage) {
    // A version to launch: without one the launch buttons are switched off.
    ASSERT_TRUE(uitest::add_version("1.20.1"));
    window->version_panel().refresh_version_list();
    go_to(ui::PAGE_HOME);
    ASSERT_TRUE(wait_for("the launch button to name the version",
                         [&] { return get<kit::Label>("标签_启动游戏_副标题").text() == "1.20.1"; }));
    check_all(form(),
              {{"按钮_最小化"},
               {"标签_关闭"},
               {"超级按钮_主页_mcbbs推送_前往详细页"},
               {"超级按钮_帐户选项_选择帐户"},
               {"按钮_设置"},
               {"超级按钮_启动游戏_选择版本"},
               {"超级按钮_启动游戏"}},
              "home");
}

TEST_F(PointerLooks, TheVersionPanel) {
    ASSERT_TRUE(uitest::add_version("1.20.1"));
    ASSERT_TRUE(uitest::add_version("1.19.4"));
    window->version_panel().refresh_version_list();
    window->version_panel().show_version_panel(true);
    ASSERT_TRUE(wait_for("the version panel to slide in", [&] { return !window->version_panel().version_panel_sliding(); }));
    std::vector<Target> targets = {{"超级按钮_版本选择_返回"}, {"超级按钮_版本选择_获取游戏"}};
    add_both_rows(targets, "图标列表框_版本选择_列表", false);
    check_all(form(), targets, "version-panel");
}

TEST_F(PointerLooks, TheSettingsPage) {
    go_to(ui::PAGE_SETTINGS);
    const std::vector<Target> targets = {
        {"按钮_设置_返回主页"},
        {"按钮_设置_java路径_选择"},
        {"按钮_设置_java路径_自动填入"},
        {"选择框_设置_启动运行内存_自动分配"},
        {"选择框_设置_启用版本隔离"},
        {"选择框_设置_显示游戏日志"},
        {"选择框_设置_忽略游戏完整性"},
        {"选择框_设置_启动natives解压"},
        {"选择框_设置_进行json修复"},
        {"选择框_设置_自动进服"},
        {"滑块条_设置_下载最大线程数", Press::Held, 0, 0, false},
        {"单选框_设置_下载源_mix"},
        {"单选框_设置_下载源_官方"},
        {"滑块条_设置_主页壁纸模糊度", Press::Held, 0, 0, false},
        {"滑块条_设置_操作页壁纸模糊度", Press::Held, 0, 0, false},
        {"单选框_设置_色彩_色彩跟随背景"},
        {"单选框_设置_色彩_自定义色彩"},
        {"按钮_设置_色彩_设置颜色"},
        {"按钮_设置_打开壁纸文件夹"},
        {"选择框_设置_推送_mcbbs开启"},
        {"选择框_设置_接收更新"},
    };
    LookSheet sheet;
    for (const Target& t : targets) {
        kit::Control& c = get<kit::Control>(t.name);
        if (c.parent() && c.parent()->name() == "分组框_设置_子列表") {
            window->settings_page().scroll_settings_list(-(c.top() - 40));
            quiet();
        }
        check(form(), t, sheet);
    }
    sheet.save("pointer-looks-settings");
}

TEST_F(PointerLooks, TheAccountsPage) {
    write_accounts({record("Alex", online::ACCOUNT_OFFLINE, true), record("Steve", online::ACCOUNT_OFFLINE)});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_ACCOUNTS);
    std::vector<Target> targets = {{"按钮_帐户管理_返回主页"}, {"超级按钮_帐户管理_添加帐户"}};
    add_both_rows(targets, "图标列表框_帐户管理_列表框", true);
    check_all(form(), targets, "accounts");
}

TEST_F(PointerLooks, TheAddAccountPageOnEachMethod) {
    window->open_add_account_page();
    wait_fade();
    const char* methods[] = {"标签_添加帐户_正版验证", "标签_添加帐户_离线验证", "标签_添加帐户_通行证",
                             "标签_添加帐户_外置验证"};
    struct Method {
        int tab;
        std::vector<Target> targets;
    } pages[] = {
        {ui::ADD_TAB_OFFICIAL,
         {{"标签_添加帐户_正版登录_其他提示_购买正版", Press::Drawn},
          {"标签_添加帐户_正版登录_其他提示_离线登录", Press::Drawn}}},
        {ui::ADD_TAB_OFFLINE, {}},
        {ui::ADD_TAB_PASSPORT, {{"标签_添加帐户_统一_其他提示_统一介绍", Press::Drawn}}},
        {ui::ADD_TAB_EXTERNAL, {{"标签_添加帐户_外置登录_其他提示_外置介绍", Press::Drawn}}},
    };
    LookSheet sheet;
    for (const Method& m : pages) {
        SCOPED_TRACE(testing::Message() << "method " << m.tab);
        window->add_account_page().select_add_account_method(m.tab, true, true, true);
        quiet();
        std::vector<Target> targets = m.targets;
        targets.push_back({"按钮_帐户管理_返回帐户管理"});
        targets.push_back({"超级按钮_添加账户_验证"});
        // A method not chosen: the press chooses it.
        targets.push_back({methods[m.tab == ui::ADD_TAB_OFFICIAL ? 1 : 0], Press::Chooses});
        for (const Target& t : targets) check(form(), t, sheet);
    }
    sheet.save("pointer-looks-add-account");
    window->add_account_page().select_add_account_method(ui::ADD_TAB_OFFICIAL, true, true, true);
}

TEST_F(PointerLooks, TheDownloadPage) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    go_to(ui::PAGE_DOWNLOAD);
    window->download_page().load_version_catalog();
    auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
    ASSERT_TRUE(wait_for("the catalogue's rows", [&] { return list.row_count() >= 2; }));
    check_all(form(),
              {{"按钮_下载_返回主页"},
               {"图标列表框_资源下载_列表框", Press::Held, 1},
               {"图标列表框_资源下载_列表框", Press::Held, 2, 5},
               {"标签_下载_分类_快照版", Press::Chooses},
               {"标签_下载_分类_正式版", Press::Chooses}},
              "download");
}

TEST_F(PointerLooks, TheMessageBoxes) {
    LookSheet sheet;
    const std::string content = "确定是否删除此游戏核心？你将永远失去它，直到您再次下载。";
    uitest::with_box("是否删除版本 1.20.1", content, "删除", "取消", [&](kit::Form& box) {
        check(box, {"按钮_重按钮"}, sheet);
        check(box, {"按钮_轻按钮"}, sheet);
    }, &kept_);
    uitest::with_box("登录出现错误", content, "知道了", "", [&](kit::Form& box) {
        check(box, {"按钮_重按钮_中间"}, sheet);
    }, &kept_);
    sheet.save("pointer-looks-message-box");
}
