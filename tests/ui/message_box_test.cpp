// The message box's layout figures and width estimate, and what a box
// shows of its content.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/testing/testing.h"
#include "common/sample_texts.h"
#include "online/accounts/yggdrasil.h"
#include "ui/message_box.h"
#include "ui/support/answered_box.h"
#include "ui/support/form_png.h"
#include "ui/support/whole_text.h"

TEST(MessageBoxLayout, WidthEstimateWeights) {
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"abc", 24},       // 8.2 x 3, truncated
        {"MW", 31},        // 6 + 9 + 7 + 9
        {"中文", 28},      // 14 per character
        {"   ", 12},       // 4 per space
        {"", 0},
        {"，", 14},        // full-width punctuation: 7 per byte
        {"mw", 26},        // 5 + 5 extra on top of 8.2 x 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::estimate_text_width(c.text), c.width);
    }
}

TEST(MessageBoxLayout, RowsOfTheContent) {
    EXPECT_EQ(ui::message_box_rows("", 382), 3);
    EXPECT_EQ(ui::message_box_rows("one\r\ntwo", 382), 3);
    EXPECT_EQ(ui::message_box_rows("a\r\nb\r\nc\r\nd\r\ne", 382), 5);
    // A line far wider than the label counts two rows, never more.
    std::string wide(400, 'W');
    EXPECT_EQ(ui::message_box_rows(wide, 382), 3);
    EXPECT_EQ(ui::message_box_rows(wide + "\r\n" + wide + "\r\nx", 382), 5);
}

// What a box shows of its content, read from the box's own pixels.
namespace {

using Pixels = std::vector<std::uint32_t>;

// A line of text in a rectangle: a run of pixel rows that hold ink.
struct InkLine {
    int top = 0, bottom = 0;   // rows [top, bottom)
    int left = 0, right = 0;   // columns [left, right) that hold ink
};

struct ContentLook {
    kit::Rect window, panel, label;
    std::vector<InkLine> lines;
    bool ends_with_ellipsis = false;
    bool shows_whole = false;
};

bool inked(std::uint32_t p, std::uint32_t ground) {
    int d = 0;
    for (int s = 0; s <= 16; s += 8) d += std::abs(static_cast<int>((p >> s) & 255) - static_cast<int>((ground >> s) & 255));
    return d > 90;
}

// The content label's lines of ink, and whether the last one ends with
// "…": three dots alike (a few pixels each, a bold title's too), side by
// side on one band of rows.
ContentLook look_at_content(kit::Form& box, const char* name = "标签_内容") {
    ContentLook look;
    auto* panel = box.get<kit::GroupBox>("分组框_内容");
    auto* label = box.get<kit::Label>(name);
    if (!panel || !label) return look;
    box.paint_now();
    const kit::Place p = box.place();
    look.window = {0, 0, p.width, p.height};
    look.panel = panel->screen_rect();
    look.label = label->screen_rect();
    const kit::Rect r = look.label.intersect(look.window);
    const std::uint32_t ground = box.pixel(r.left, r.top) & 0xFFFFFFu;
    auto ink_at = [&](int x, int y) { return inked(box.pixel(x, y) & 0xFFFFFFu, ground); };
    InkLine line;
    bool in_line = false;
    for (int y = r.top; y <= r.bottom; ++y) {
        int left = -1, right = -1;
        for (int x = r.left; y < r.bottom && x < r.right; ++x)
            if (ink_at(x, y)) {
                if (left < 0) left = x;
                right = x + 1;
            }
        if (left >= 0) {
            if (!in_line) line = {y, y + 1, left, right};
            line.bottom = y + 1;
            line.left = std::min(line.left, left);
            line.right = std::max(line.right, right);
            in_line = true;
        } else if (in_line) {
            look.lines.push_back(line);
            in_line = false;
        }
    }
    if (!look.lines.empty()) {
        const InkLine& last = look.lines.back();
        // The last line's rightmost groups of inked columns.
        struct Blob {
            int left, right, top, bottom;
        };
        std::vector<Blob> blobs;
        for (int x = last.right - 1; x >= last.left && blobs.size() < 4; --x) {
            int top = -1, bottom = -1;
            for (int y = last.top; y < last.bottom; ++y)
                if (ink_at(x, y)) {
                    if (top < 0) top = y;
                    bottom = y + 1;
                }
            if (top < 0) continue;
            if (!blobs.empty() && blobs.back().left == x + 1) {
                Blob& b = blobs.back();
                b.left = x;
                b.top = std::min(b.top, top);
                b.bottom = std::max(b.bottom, bottom);
            } else {
                blobs.push_back({x, x + 1, top, bottom});
            }
        }
        if (blobs.size() >= 3) {
            bool dots = true;
            for (int i = 0; i < 3; ++i) {
                const Blob& b = blobs[i];
                dots = dots && b.right - b.left <= 6 && b.bottom - b.top <= 6 &&
                       std::abs(b.top - blobs[0].top) <= 1 && std::abs(b.bottom - blobs[0].bottom) <= 1;
            }
            const int gap1 = blobs[0].left - blobs[1].right, gap2 = blobs[1].left - blobs[2].right;
            look.ends_with_ellipsis = dots && gap1 > 0 && std::abs(gap1 - gap2) <= 1;
        }
    }
    look.shows_whole = uitest::shows_whole_text(box, *label);
    return look;
}

// Shows a box with `content`; once its button takes clicks, looks at it
// (and saves it as `shot` when named), then clicks the button. False when
// no box came up and answered to the click.
bool show_and_look(const std::string& title, const std::string& content, ContentLook& look,
                   const char* shot = nullptr) {
    bool answered = false;
    const auto seen = uitest::box_of([&] { return ui::show_message_box(title, content, "知道了") == 1; }, answered,
                                     shot, [&](kit::Form& box) { look = look_at_content(box); });
    EXPECT_EQ(ui::message_box_form(), nullptr) << "the box is still open";
    return !seen.first.empty() && answered;
}

}  // namespace

// A server's text (an error message, an update's description) of any
// length: the box comes up within the window, shows as much as its rows
// hold ending with "…" where it cuts, and closes on its button. Each box's
// time is in bench/run-text, beside the short text's.
TEST(MessageBoxTexts, AServerTextOfAnyLengthShowsAsFarAsTheBoxHasRoom) {
    const size_t sizes[] = {156, 16 * 1024, 128 * 1024, 1024 * 1024, 20 * 1000 * 1000};
    for (size_t bytes : sizes)
        for (const std::string kind : {"words", "unbroken", "chinese"}) {
            SCOPED_TRACE(testing::Message() << kind << ", " << bytes << " bytes");
            const std::string text = sample::server_text(kind, bytes);
            ContentLook look;
            const std::string shot = "box-" + kind + "-" + std::to_string(bytes / 1024) + "k";
            ASSERT_TRUE(show_and_look("登录失败", text, look, bytes <= 16 * 1024 ? shot.c_str() : nullptr))
                << "the box did not come up and close";
            ASSERT_FALSE(look.lines.empty()) << "no text shown";
            EXPECT_TRUE(look.window.left <= look.panel.left && look.panel.right <= look.window.right &&
                        look.window.top <= look.panel.top && look.panel.bottom <= look.window.bottom)
                << "the panel (" << look.panel.left << "," << look.panel.top << " to " << look.panel.right << ","
                << look.panel.bottom << ") goes past the window";
            EXPECT_LE(look.lines.back().bottom, look.label.bottom);
            if (bytes == 156) {
                EXPECT_TRUE(look.shows_whole) << "a short text is cut";
                EXPECT_FALSE(look.ends_with_ellipsis);
            } else {
                EXPECT_FALSE(look.shows_whole);
                EXPECT_TRUE(look.ends_with_ellipsis) << "the cut text does not end with an ellipsis ("
                                                     << look.lines.size() << " lines shown)";
            }
        }
}

// The box's texts break where a reader expects: the login failure text
// never leaves its "。" alone on a line (no line begins with a closing
// mark), a path breaks between its folders and shows whole.
TEST(MessageBoxTexts, LinesBreakWhereAReaderExpects) {
    struct Case {
        const char* shot;
        std::string title, content;
    } cases[] = {
        {"box-login-failure", "登录失败", online::kAuthNoReply},
        {"box-path", "解压失败",
         "无法解压文件：C:\\Users\\Player\\AppData\\Roaming\\.minecraft\\versions\\1.20.1-forge-47.1.0\\"
         "1.20.1-forge-47.1.0-natives\\lwjgl64.dll"},
        {"box-short", "Java路径设置错误", "请填入正确的路径！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        ContentLook look;
        ASSERT_TRUE(show_and_look(c.title, c.content, look, c.shot));
        EXPECT_TRUE(look.shows_whole);
        EXPECT_FALSE(look.ends_with_ellipsis);
        ASSERT_FALSE(look.lines.empty());
        // A mark alone on a line is a third of an em wide: every line here
        // holds two characters at least, wider than the em (15 px).
        for (size_t i = 0; i < look.lines.size(); ++i)
            EXPECT_GT(look.lines[i].right - look.lines[i].left, 15)
                << "line " << i + 1 << " of " << look.lines.size() << " is " << look.lines[i].right - look.lines[i].left
                << " px wide";
    }
}

// A title from outside ("是否删除版本 " and a version's name, a catalogue
// row's id) of any length or any number of lines: the box comes up, its
// title shows the lines its place holds ending with "…", and the window's
// own title is cut as well (a title of a million characters made no window
// at all, and the box answered as cancelled).
TEST(MessageBoxTexts, ATitleOfAnyLengthComesUpCutToItsPlace) {
    auto lines = [](const char* end, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "line " + std::to_string(i) + end;
        return out;
    };
    struct Case {
        const char* name;
        std::string title;
        const char* shot;
    } cases[] = {
        {"a 1 MiB id", "是否下载 " + sample::server_text("unbroken", 1 << 20), "box-title-long-id"},
        {"1 MiB of words", sample::server_text("words", 1 << 20), nullptr},
        {"1 MiB of Chinese", sample::server_text("chinese", 1 << 20), nullptr},
        {"4 Ki LF", lines("\n", 4096), "box-title-lines"},
        {"4 Ki CR", lines("\r", 4096), nullptr},
        {"4 Ki CR LF", lines("\r\n", 4096), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentLook look;
        int window_title = -1;
        bool answered = false;
        const auto seen = uitest::box_of(
            [&] { return ui::show_message_box(c.title, "content", "知道了") == 1; }, answered, c.shot,
            [&](kit::Form& box) {
                look = look_at_content(box, "标签_标题栏");
                window_title = GetWindowTextLengthW(box.handle());
            });
        ASSERT_TRUE(answered && !seen.first.empty()) << "the box did not come up and answer";
        ASSERT_FALSE(look.lines.empty()) << "no title shown";
        EXPECT_LE(look.lines.size(), 2u);
        EXPECT_TRUE(look.ends_with_ellipsis) << "the cut title does not end with an ellipsis";
        EXPECT_LE(look.lines.back().bottom, look.label.bottom);
        EXPECT_LT(seen.first.size(), 4096u) << "the title is kept far past what shows";
        EXPECT_GE(window_title, 0);
        EXPECT_LT(window_title, 4096) << "the window's title is kept far past what shows";
    }
}
