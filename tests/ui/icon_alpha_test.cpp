// Icons keep their transparency on every page: after a page switch and
// after the window lets go of its back buffer, the pixels of an icon's
// rectangle are the picture composed over what lies behind it (the
// wallpaper, the bar), which the test reads with the icon hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/main_window.h"
#include "online/accounts/account_store.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/download_page.h"
#include "ui/pages/page_pictures.h"
#include "ui/support/page_fixture.h"

using namespace pages_test;

namespace {

// The picture's own 0xAARRGGBB pixels from a 32-bit BMP, the fourth byte
// taken as the alpha its maker meant, whatever the header says of it.
bool meant_pixels(const std::string& bmp, std::vector<uint32_t>& px, int& w, int& h) {
    auto get = [&](size_t at, size_t n) {
        uint32_t v = 0;
        std::memcpy(&v, bmp.data() + at, n);
        return v;
    };
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || get(28, 2) != 32) return false;
    uint32_t offset = get(10, 4);
    w = static_cast<int32_t>(get(18, 4));
    int32_t sh = static_cast<int32_t>(get(22, 4));
    h = std::abs(sh);
    if (w <= 0 || h <= 0 || offset + static_cast<size_t>(w) * h * 4 > bmp.size()) return false;
    px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        int from = sh < 0 ? y : h - 1 - y;
        std::memcpy(&px[static_cast<size_t>(y) * w], bmp.data() + offset + static_cast<size_t>(from) * w * 4,
                    static_cast<size_t>(w) * 4);
    }
    return true;
}

class IconAlpha : public PagesTest {
protected:
    void TearDown() override { go_to(ui::PAGE_HOME); }

    std::vector<uint32_t> read(const kit::Rect& r) {
        form().invalidate_all();
        form().paint_now();
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(form().pixel(x, y) & 0xFFFFFFu);
        return out;
    }

    // The icon's pixels against "picture over what is behind": `hide` and
    // `show` take it away and bring it back. Returns the pixels that differ
    // by more than a rounding's worth in some channel.
    int wrong_pixels(const std::string& what, const kit::Rect& r, const std::string& bmp,
                     const std::function<void()>& hide, const std::function<void()>& show) {
        std::vector<uint32_t> pic;
        int w = 0, h = 0;
        EXPECT_TRUE(meant_pixels(bmp, pic, w, h)) << what;
        if (pic.empty()) return -1;
        hide();
        std::vector<uint32_t> behind = read(r);
        show();
        std::vector<uint32_t> shown = read(r);
        const int W = r.width(), H = r.height();
        int wrong = 0, checked = 0;
        auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 255); };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = static_cast<size_t>(y) * W + x;
                if (w == W && h == H) {
                    // Drawn at its size: every pixel is the picture over what is behind.
                    const uint32_t p = pic[i], a = p >> 24;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        int expected = (channel(p, shift) * static_cast<int>(a) +
                                        channel(behind[i], shift) * (255 - static_cast<int>(a)) + 127) / 255;
                        if (std::abs(channel(shown[i], shift) - expected) > 3) {
                            ++wrong;
                            break;
                        }
                    }
                    ++checked;
                    continue;
                }
                // Scaled: where the picture is transparent all around the
                // source point, what is behind shows unchanged.
                const int sx = (2 * x + 1) * w / (2 * W), sy = (2 * y + 1) * h / (2 * H);
                bool clear = true;
                for (int yy = std::max(0, sy - 1); yy <= std::min(h - 1, sy + 1) && clear; ++yy)
                    for (int xx = std::max(0, sx - 1); xx <= std::min(w - 1, sx + 1); ++xx)
                        if ((pic[static_cast<size_t>(yy) * w + xx] >> 24) != 0) clear = false;
                if (!clear) continue;
                ++checked;
                for (int shift = 0; shift <= 16; shift += 8)
                    if (std::abs(channel(shown[i], shift) - channel(behind[i], shift)) > 3) {
                        ++wrong;
                        break;
                    }
            }
        EXPECT_GT(checked, 0) << what << ": no pixel of it could be checked";
        return wrong;
    }

    // What the window shows on the screen around the bar's icons is what
    // it keeps in its buffer (no icon shows a black square there that the
    // buffer does not have).
    void check_shown(const std::string& when) {
        SCOPED_TRACE(when);
        std::vector<std::uint32_t> screen;
        int w = 0, h = 0;
        ASSERT_TRUE(kit::testing::capture_window(form().handle(), screen, w, h));
        for (const char* name : {"图片框_程序_LOGO", "图片框_帐户选项_验证模式"}) {
            auto& icon = get<kit::PictureBox>(name);
            if (!icon.shown()) continue;
            const kit::Rect r = icon.screen_rect();
            int wrong = 0, dark = 0;
            for (int y = r.top; y < r.bottom && y < h; ++y)
                for (int x = r.left; x < r.right && x < w; ++x) {
                    const std::uint32_t s = screen[static_cast<size_t>(y) * w + x] & 0xFFFFFFu;
                    const std::uint32_t b = form().pixel(x, y) & 0xFFFFFFu;
                    if (s != b) ++wrong;
                    if (s == 0) ++dark;
                }
            EXPECT_EQ(wrong, 0) << name << ": pixels on the screen differ from the window's own";
            EXPECT_EQ(dark, 0) << name << ": black pixels on the screen";
        }
    }

    void check_bar_icons(const std::string& when) {
        SCOPED_TRACE(when);
        auto& logo = get<kit::PictureBox>("图片框_程序_LOGO");
        if (logo.shown()) {
            EXPECT_EQ(wrong_pixels("the logo", logo.screen_rect(), logo.image(), [&] { logo.set_visible(false); },
                                   [&] { logo.set_visible(true); }),
                      0);
        }
        auto& badge = get<kit::PictureBox>("图片框_帐户选项_验证模式");
        ASSERT_TRUE(badge.shown());
        EXPECT_EQ(wrong_pixels("the account badge", badge.screen_rect(), badge.image(),
                               [&] { badge.set_visible(false); }, [&] { badge.set_visible(true); }),
                  0);
    }
};

}  // namespace

TEST_F(IconAlpha, BarIconsOnEveryPageAfterASwitchAndAfterTheBufferIsLetGo) {
    write_accounts({});
    window->accounts_page().load_accounts();
    for (int page : {ui::PAGE_DOWNLOAD, ui::PAGE_ACCOUNTS, ui::PAGE_SETTINGS, ui::PAGE_HOME}) {
        go_to(page);
        quiet();
        check_bar_icons("page " + std::to_string(page) + " after the switch");
        form().let_go_of_buffer();
        check_bar_icons("page " + std::to_string(page) + " after the buffer was let go");
    }
}

TEST_F(IconAlpha, DownloadRowIconsAfterASwitchAndAfterTheBufferIsLetGo) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    point_hosts_at_mirror();
    go_to(ui::PAGE_DOWNLOAD);
    window->download_page().load_version_catalog();
    auto& list = get<kit::IconList>("图标列表框_资源下载_列表框");
    ASSERT_TRUE(wait_for("the catalogue's rows", [&] { return list.row_count() > 0; }));
    quiet();
    screenshot("icon-alpha-download");
    const int icon = list.value(1, 1);
    kit::Rect row = list.screen_rect();
    // Element 1 of row 1: the row's icon, 24 x 24 (the page's layout).
    kit::Rect r{row.left + 20, row.top + 14, row.left + 44, row.top + 38};
    for (const char* when : {"after the switch", "after the buffer was let go"}) {
        SCOPED_TRACE(when);
        if (std::string(when) != "after the switch") form().let_go_of_buffer();
        EXPECT_EQ(wrong_pixels("row 1's icon", r, ui::category_icon_picture(1), [&] { list.set_value(1, 1, -1); },
                               [&] { list.set_value(1, 1, icon); }),
                  0);
    }
    go_to(ui::PAGE_HOME);
    quiet();
    screenshot("icon-alpha-home-after-round-trip");
}

// The states a player meets after the first screen: a message box closed
// over a page, and the window minimised and restored (as for a game run).
// Both what the window keeps and what it shows on the screen are checked.
TEST_F(IconAlpha, BarIconsAfterAMessageBoxAndAfterTheWindowWasMinimised) {
    online::AccountRecord steve;
    steve.ID = "Steve";
    steve.type = online::ACCOUNT_OFFLINE;
    steve.uuid = "00000000000000000000000000000001";
    steve.select = true;
    write_accounts({steve});
    window->accounts_page().load_accounts();
    go_to(ui::PAGE_SETTINGS);
    {
        BoxAnswers answers;
        window->message_box("Java路径设置错误", "请检查 Java 路径", "知道了");
        ASSERT_EQ(answers.seen.size(), 1u);
    }
    quiet();
    check_bar_icons("after a box over the settings page");
    check_shown("after a box over the settings page");
    go_to(ui::PAGE_HOME);
    form().set_state(kit::STATE_MINIMISED);
    quiet();
    form().let_go_of_buffer();
    form().set_state(kit::STATE_NORMAL);
    ASSERT_TRUE(wait_for("the window to be restored", [&] { return form().state() == kit::STATE_NORMAL; }));
    quiet();
    check_shown("after the window was minimised and restored");
    check_bar_icons("after the window was minimised and restored");
    screenshot("icon-alpha-home-after-restore");
}
