// A message box over a launcher that has sat idle: the dimmed picture
// behind the box is the window the player saw, whatever the window did
// with its memory while it idled.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/http_mock.h"
#include "common/pixels.h"
#include "common/test_env.h"
#include "core/util/files.h"
#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "ui/message_box.h"
#include "ui/support/page_fixture.h"

namespace {

using pages_test::PagesTest;
using pages_test::window;

using uitest::save_shot;
using uitest::Shot;

// What the box shows once its fade-in has ended, read from the box
// window itself, and where its panel lies.
struct BoxShot {
    Shot shot;
    kit::Rect panel;
    bool taken = false;
};

// Shows a notice and captures it as it stands, then confirms it.
BoxShot show_and_capture(ui::MainWindow& window, const char* title, const char* content) {
    BoxShot out;
    const std::uintptr_t timer = kit::set_thread_timer(50, [&out] {
        kit::Form* box = ui::message_box_form();
        if (box == nullptr || out.taken) return;
        auto* middle = box->get<kit::Button>("按钮_重按钮_中间");
        if (middle->input_blocked() || box->opacity() < 255) return;
        out.taken = kit::testing::capture_window(box->handle(), out.shot.pixels, out.shot.width, out.shot.height);
        out.panel = box->get<kit::GroupBox>("分组框_内容")->screen_rect();
        kit::testing::click(*box, "按钮_重按钮_中间");
    });
    window.message_box(title, content, "知道了");
    kit::kill_timer(nullptr, timer);
    return out;
}

struct Comparison {
    double matching = 0;   // share of the pixels outside the panel that are the window's, halved
    int black_blocks = 0;  // 16 x 16 blocks outside the panel that are pure black
};

// The box's backdrop against the window as it was seen, halved, outside
// the box's panel (and within `only` when it is not empty).
Comparison compare(const Shot& seen, const BoxShot& box, const kit::Rect& only = {}) {
    Comparison c;
    const Shot& b = box.shot;
    const int w = std::min(seen.width, b.width), h = std::min(seen.height, b.height);
    auto outside_panel = [&](int x, int y) {
        return x < box.panel.left || x >= box.panel.right || y < box.panel.top || y >= box.panel.bottom;
    };
    auto wanted = [&](int x, int y) {
        if (!outside_panel(x, y)) return false;
        return only.empty() || (x >= only.left && x < only.right && y >= only.top && y < only.bottom);
    };
    long long counted = 0, same = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!wanted(x, y)) continue;
            ++counted;
            const uint32_t s = seen.at(x, y), d = b.at(x, y);
            bool close = true;
            for (int shift : {0, 8, 16}) {
                const int half = static_cast<int>((s >> shift) & 0xFF) / 2;
                close = close && std::abs(half - static_cast<int>((d >> shift) & 0xFF)) <= 3;
            }
            if (close) ++same;
        }
    c.matching = counted == 0 ? 0 : static_cast<double>(same) / counted;
    for (int by = 0; by + 16 <= h; by += 16)
        for (int bx = 0; bx + 16 <= w; bx += 16) {
            bool black = true;
            for (int y = by; y < by + 16 && black; ++y)
                for (int x = bx; x < bx + 16 && black; ++x)
                    black = wanted(x, y) && (b.at(x, y) & 0xFFFFFF) == 0;
            if (black) ++c.black_blocks;
        }
    return c;
}

class IdleBox : public PagesTest {};

TEST_F(IdleBox, ABoxOverTheHomePageAfterTheFirstLoadShowsTheWindowBehindIt) {
    if (!mock::trusted()) GTEST_SKIP() << "the test authority is not trusted (run through mock-run as root)";
    go_to(ui::PAGE_HOME);
    quiet();
    // What the start leaves for the idle window: the catalogue, the
    // accounts, the copies' bytes and the window's buffer let go. Nothing
    // repaints between its end and the box.
    window->first_load();
    Shot seen;
    ASSERT_TRUE(kit::testing::capture_window(form().handle(), seen.pixels, seen.width, seen.height));
    const BoxShot box = show_and_capture(*window, "Java路径设置错误", "请填入正确的路径！");
    ASSERT_TRUE(box.taken) << "the box was never captured";
    save_shot(box.shot, "box-over-idle-home");
    const Comparison c = compare(seen, box);
    EXPECT_EQ(c.black_blocks, 0);
    EXPECT_GE(c.matching, 0.95) << "of the pixels behind the box are the window's, dimmed";
}

// The settings page's boxes are windows of their own inside the skinned
// window: the text in them is part of what the player saw.
TEST_F(IdleBox, ABoxOverTheSettingsPageShowsTheTextOfItsBoxes) {
    go_to(ui::PAGE_SETTINGS);
    // A box below where the box's panel lies, its text in a colour that
    // stands out whatever the page's own colours are.
    auto& after = get<kit::EditBox>("编辑框_设置_后置参数");
    const std::string saved = after.text();
    const kit::Colour saved_colour = after.text_colour();
    after.set_text("--demo --server 127.0.0.1 --width 854 --height 480 WWWWWWWWWWWWWWWWWWWWWWWWW");
    after.set_text_colour(kit::rgb(255, 255, 255));
    quiet();
    form().let_go_of_buffer();
    Shot seen;
    ASSERT_TRUE(kit::testing::capture_window(form().handle(), seen.pixels, seen.width, seen.height));
    const BoxShot box = show_and_capture(*window, "Java路径设置错误", "请填入正确的路径！");
    after.set_text(saved);
    after.set_text_colour(saved_colour);
    ASSERT_TRUE(box.taken) << "the box was never captured";
    save_shot(box.shot, "box-over-idle-settings");
    EXPECT_EQ(compare(seen, box).black_blocks, 0);
    const kit::Rect field = after.screen_rect();
    ASSERT_GE(field.top, box.panel.bottom) << "the box lies below the panel";
    EXPECT_GE(compare(seen, box, field).matching, 0.97) << "of the box's pixels are the window's, dimmed";
}

}  // namespace
