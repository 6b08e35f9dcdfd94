#include "ui/message_box.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "ui/detail/bitmap_bytes.h"

namespace ui {

int32_t message_box_result = 0;

namespace {

struct Notice {
    std::string title, content, confirm;
};

kit::Form* owner_form = nullptr;
kit::Form* open_box = nullptr;
std::deque<Notice> waiting_notices;

constexpr int kContentWidth = 382;
constexpr int kTitleWidth = 383;
constexpr int kPanelWidth = 506;

bool is_gb2312_lead(unsigned char c) { return c >= 0xB0 && c <= 0xF7; }
bool is_gb2312_trail(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

// The owner's picture, half as bright, as the box's dimmed background:
// drawn whole from the window's controls, so it is what the player saw
// even when the window has let go of its buffer while it idled.
std::string dimmed_owner_picture(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u);
    std::vector<uint32_t> seen;
    int seen_width = 0, seen_height = 0;
    if (owner_form && owner_form->exists() && owner_form->picture(seen, seen_width, seen_height)) {
        const int w = std::min(width, seen_width), h = std::min(height, seen_height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = seen[static_cast<size_t>(y) * seen_width + x];
                uint32_t r = ((p >> 16) & 0xFF) / 2, g = ((p >> 8) & 0xFF) / 2, b = (p & 0xFF) / 2;
                pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
    }
    return detail::bmp_bytes(pixels, width, height);
}

// A title too long for its line ("是否删除版本 " and a long version name)
// steps down a size, then takes a second line, before anything of it is cut.
kit::TextLook title_look(const std::string& title, int width) {
    kit::TextLook look{kit::kFontLarge, true, kit::TextAlign::Left, false};
    if (kit::text_width(title, look) <= static_cast<float>(width)) return look;
    look.size_pt = 13;
    look.wrap = kit::text_width(title, look) > static_cast<float>(width);
    return look;
}
constexpr int kTitleSecondLine = 24;

// The rows of the content and the space the panel keeps from the window's
// top and bottom edges.
constexpr int kRowHeight = 18;
constexpr int kWindowEdge = 8;

// A content or a title can come from a server (an error message, an
// update's description, a version's name) at any length: the box keeps of
// it what its rows can show, no more than their number of lines (they end
// at CR LF, LF or CR, as the label breaks them) and of bytes (no row holds
// more characters than it has pixels), and says with "…" that it cut. The
// label then ends its last row with "…" where the text goes on.
std::string as_far_as_shown(const std::string& content, int rows, int row_width) {
    const size_t most_bytes = static_cast<size_t>(rows + 1) * static_cast<size_t>(row_width);
    int line_ends = 0;
    size_t i = 0;
    while (i < content.size() && i < most_bytes) {
        const unsigned char c = static_cast<unsigned char>(content[i]);
        if (c == '\r' || c == '\n') {
            if (++line_ends > rows) break;
            i += c == '\r' && i + 1 < content.size() && content[i + 1] == '\n' ? 2 : 1;
        } else {
            // A double-byte character's lead byte takes its trail byte along.
            i += c >= 0x81 && c <= 0xFE && i + 1 < content.size() ? 2 : 1;
        }
    }
    if (i >= content.size()) return content;
    return content.substr(0, i) + "…";
}

int32_t run_box(const std::string& whole_title, const std::string& content, const std::string& confirm,
                const std::string& cancel) {
    // The title takes two rows at most, and the window's own title is the
    // same text: a title of a million characters makes no window.
    const std::string title = as_far_as_shown(whole_title, 2, kTitleWidth);
    kit::FormOptions options;
    options.name = "MessageBoxWindow";
    options.title = title;
    // Owned by the window it lies over: no taskbar button of its own, and
    // the system hands the activation back to that window when it closes.
    options.tool_window = true;
    options.owner = owner_form && owner_form->exists() ? owner_form : nullptr;
    options.visible = false;
    options.background = kit::rgb(0, 0, 0);
    kit::Place place{0, 0, 960, 576};
    bool owner_minimised = false;
    if (owner_form && owner_form->exists()) {
        place = owner_form->place();
        owner_minimised = owner_form->state() == kit::STATE_MINIMISED;
    } else {
        place.left = (GetSystemMetrics(SM_CXSCREEN) - place.width) / 2;
        place.top = (GetSystemMetrics(SM_CYSCREEN) - place.height) / 2;
    }
    options.place = place;

    kit::Form box;
    if (!box.create(options)) return 2;
    open_box = &box;
    message_box_result = 0;

    auto& dim = box.add<kit::PictureBox>("图片框_背景壁纸", {0, 0, place.width, place.height});
    if (!owner_minimised) dim.set_image(dimmed_owner_picture(place.width, place.height));
    dim.set_visible(!owner_minimised);

    auto& panel = box.add<kit::GroupBox>("分组框_内容", {0, 0, kPanelWidth, 394});
    panel.set_ground(kit::rgb(38, 42, 52), 255, 10);
    auto& icon = box.add<kit::Label>("图片框EX1", {43, 36, 26, 26}, &panel);
    icon.set_ground(kit::theme().accent, 255, 13);
    icon.set_text("i");
    icon.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    auto& title_label = box.add<kit::Label>("标签_标题栏", {75, 36, kTitleWidth, 26}, &panel);
    const kit::TextLook title_shape = title_look(title, title_label.width());
    const int title_extra = title_shape.wrap ? kTitleSecondLine : 0;
    if (title_extra > 0) title_label.set_height(title_label.height() + title_extra);
    title_label.set_look(title_shape);
    title_label.set_colour(kit::rgb(255, 255, 255));
    title_label.set_text(title);

    const kit::TextLook content_look{kit::kFontSmall, false, kit::TextAlign::Left, true};
    // The panel stays inside the window, whatever the content's length.
    const int most_rows = std::max(3, (place.height - 8 - 188 - title_extra - 2 * kWindowEdge) / kRowHeight);
    const std::string shown = as_far_as_shown(content, most_rows, kContentWidth);
    // The estimate gives a line two rows at most; a long path takes more
    // once it breaks only between folders, and every row must show.
    int rows = std::min(most_rows, std::max(message_box_rows(shown, kContentWidth),
                                            kit::text_line_count(shown, content_look, kContentWidth)));
    int content_height = rows * kRowHeight;
    auto& content_label =
        box.add<kit::Label>("标签_内容", {76, 72 + title_extra, kContentWidth, content_height}, &panel);
    content_label.set_look(content_look);
    content_label.set_colour(kit::rgb(210, 214, 222));
    content_label.set_text(shown);

    auto& row = box.add<kit::GroupBox>("分组框_信息框操作", {25, 72 + title_extra + content_height, 456, 84}, &panel);
    auto& light = box.add<kit::Button>("按钮_轻按钮", {0, 40, 224, 44}, &row);
    auto& heavy = box.add<kit::Button>("按钮_重按钮", {232, 40, 224, 44}, &row);
    auto& middle = box.add<kit::Button>("按钮_重按钮_中间", {0, 40, 456, 44}, &row);
    light.set_style(kit::ButtonStyle::Light);
    bool two = !cancel.empty();
    light.set_visible(two);
    heavy.set_visible(two);
    middle.set_visible(!two);
    light.set_text(cancel);
    heavy.set_text(confirm);
    middle.set_text(confirm);

    int panel_height = content_height + 188 + title_extra;
    panel.move({(place.width - kPanelWidth) / 2, (place.height - panel_height - 8) / 2, kPanelWidth, panel_height});

    kit::RangeTween* fade = kit::range_tween(202);
    auto block = [&](bool blocked) {
        light.set_input_blocked(blocked);
        heavy.set_input_blocked(blocked);
        middle.set_input_blocked(blocked);
    };
    block(true);
    auto close_box = [&box, &block, fade](int result) {
        message_box_result = result;
        block(true);
        box.set_opacity(255);
        auto destroy = [&box] { box.destroy(); };
        if (!fade || !fade->start_tween(255, 0, kit::EASE_CUBIC_OUT,
                                        [&box](double v) { box.set_opacity(static_cast<int>(v)); }, destroy, 10, 200))
            destroy();
    };
    heavy.on(0, [close_box] { close_box(1); });
    middle.on(0, [close_box] { close_box(1); });
    light.on(0, [close_box] { close_box(2); });
    // The keyboard presses the buttons: Enter the confirm button, Esc the
    // cancel button (the only button when there is one); not before the
    // buttons take clicks, so the Enter that opened the box (a login form's)
    // cannot close it as it comes up.
    box.on_key = [&, two](unsigned key) {
        if (key != VK_RETURN && key != VK_ESCAPE) return false;
        if (!(two ? heavy : middle).input_blocked()) close_box(key == VK_ESCAPE && two ? 2 : 1);
        return true;
    };
    box.on_close_request = [] { return false; };  // only the buttons end the box
    box.on_activated = [&box] {
        if (owner_form && owner_form->exists())
            SetWindowPos(owner_form->handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(box.handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };

    box.set_opacity(0);
    // The keys the player types at the window go to the box now.
    HWND focus = GetFocus();
    const bool owner_had_focus = owner_form && owner_form->exists() && focus != nullptr &&
                                 (focus == owner_form->handle() || IsChild(owner_form->handle(), focus));
    box.show(true);
    if (owner_had_focus && GetFocus() != box.handle()) SetFocus(box.handle());
    box.on_activated();
    if (!fade || !fade->start_tween(0, 255, kit::EASE_CUBIC_OUT,
                                    [&box](double v) { box.set_opacity(static_cast<int>(v)); },
                                    [&block] { block(false); }, 10, 200)) {
        box.set_opacity(255);
        block(false);
    }
    box.run_modal(owner_form);
    // The player goes on typing where the box interrupted them.
    if (owner_had_focus && IsWindow(focus) && owner_form && owner_form->exists() && IsWindowEnabled(owner_form->handle()))
        SetFocus(focus);
    // The box can go before its fades end (with its owner, or at once when
    // the program is closing): they must not call into it afterwards.
    if (fade) fade->set_interval(0);
    open_box = nullptr;
    return message_box_result;
}

}  // namespace

void set_message_box_owner(kit::Form* owner) { owner_form = owner; }

kit::Form* message_box_form() { return open_box; }

int32_t show_message_box(const std::string& title, const std::string& content, const std::string& confirm,
                         const std::string& cancel) {
    if (open_box) {
        // The caller runs inside the open box's loop and cannot wait for a
        // second box: a question counts as cancelled, a notice waits.
        if (!cancel.empty()) return 2;
        waiting_notices.push_back({title, content, confirm});
        return 1;
    }
    int32_t result = run_box(title, content, confirm, cancel);
    while (!waiting_notices.empty() && !open_box) {
        Notice next = waiting_notices.front();
        waiting_notices.pop_front();
        run_box(next.title, next.content, next.confirm, {});
    }
    message_box_result = result;
    return result;
}

int32_t estimate_text_width(std::string_view text) {
    int64_t hanzi_bytes = 0, spaces = 0, digits_lower = 0, upper = 0, letters = 0, digits = 0;
    int64_t m = 0, w = 0, big_m = 0, big_w = 0;
    size_t i = 0;
    while (i + 1 < text.size()) {
        unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        if (is_gb2312_lead(a) && is_gb2312_trail(b)) {
            hanzi_bytes += 2;
            i += 2;
        } else {
            i += (a & 0x80) && (b & 0x80) ? 2 : 1;
        }
    }
    for (unsigned char c : text) {
        if (c == ' ') ++spaces;
        else if (c >= '0' && c <= '9') ++digits, ++digits_lower;
        else if (c >= 'a' && c <= 'z') ++letters, ++digits_lower;
        else if (c >= 'A' && c <= 'Z') ++letters, ++upper;
        if (c == 'm') ++m;
        if (c == 'w') ++w;
        if (c == 'M') ++big_m;
        if (c == 'W') ++big_w;
    }
    int64_t rest = static_cast<int64_t>(text.size()) - hanzi_bytes - digits - letters - spaces;
    int64_t width = 7 * hanzi_bytes + 4 * spaces + 5 * m + 5 * w + 6 * big_m + 7 * big_w +
                    static_cast<int64_t>(8.2 * static_cast<double>(digits_lower)) + 9 * upper + 7 * rest;
    return static_cast<int32_t>(width);
}

int32_t message_box_rows(std::string_view content, int32_t label_width) {
    int32_t rows = 0;
    size_t pos = 0;
    while (true) {
        size_t end = content.find("\r\n", pos);
        std::string_view line = content.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        rows += 1;
        if (estimate_text_width(line) - (label_width - 7) > 1e-7) rows += 1;
        if (end == std::string_view::npos) break;
        pos = end + 2;
    }
    return rows < 3 ? 3 : rows;
}

}  // namespace ui
