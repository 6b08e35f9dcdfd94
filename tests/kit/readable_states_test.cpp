// What a player reads on the kit's controls in every state, from the
// window's captured pixels, on a table of accents: light, dark, pure and
// the mid-greys where light and dark text read about as well.
//   - A text on a ground of its own control (a heavy button, a super button
//     or a label on the accent) reads at 4.5:1 with a margin, in the normal,
//     hovered, pressed and disabled looks, and keeps one colour as the
//     pointer comes and goes and the button is pressed: never light on one
//     look and dark on the next.
//   - A selected or hovered row of a list stands out from the panel it lies
//     on at 3:1, on a light panel and on a dark one, and its texts read on it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/pixels.h"
#include "common/test_env.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

namespace kt = kit::testing;
using kit::rgb;

struct Accent {
    const char* what;
    kit::Colour colour;
};
const Accent kAccents[] = {
    {"the launcher's first accent", rgb(90, 122, 151)},
    {"the kit's own", rgb(64, 158, 255)},
    {"white", rgb(255, 255, 255)},
    {"black", rgb(0, 0, 0)},
    {"light green", rgb(128, 255, 0)},
    {"grey 112", rgb(112, 112, 112)},
    {"grey 118", rgb(118, 118, 118)},
    {"grey 124", rgb(124, 124, 124)},
    {"pure red", rgb(255, 0, 0)},
    {"pale yellow", rgb(255, 240, 150)},
};

// The theme's accent for one test, given back after it.
class AccentScope {
public:
    explicit AccentScope(kit::Colour accent) : before_(kit::theme().accent) { kit::theme().accent = accent; }
    ~AccentScope() { kit::theme().accent = before_; }

private:
    kit::Colour before_;
};

uitest::Shot shot_of(kit::Form& form) {
    form.paint_now();
    uitest::Shot shot;
    EXPECT_TRUE(uitest::capture(form.handle(), shot));
    return shot;
}

// The ink inside a control, its rounded corners left out.
uitest::Ink ink_of(const uitest::Shot& shot, const kit::Control& c, int inset_x = 8, int inset_y = 6) {
    const kit::Rect r = c.screen_rect();
    return uitest::ink_in(shot, RECT{r.left + inset_x, r.top + inset_y, r.right - inset_x, r.bottom - inset_y});
}

enum class Look { Normal, Hovered, Pressed, Disabled };
const char* look_name(Look look) {
    switch (look) {
    case Look::Normal: return "normal";
    case Look::Hovered: return "hovered";
    case Look::Pressed: return "pressed";
    case Look::Disabled: return "disabled";
    }
    return "?";
}
void set_look(kit::Control& c, Look look) {
    c.set_enabled(look != Look::Disabled);
    c.force_look(look == Look::Hovered || look == Look::Pressed, look == Look::Pressed);
}

}  // namespace

// 登录 and 知道了 on the accent: white on (90,122,151) read at exactly
// 4.50:1 and turned black on hover. Each control's text now keeps one
// colour in all its enabled looks, at 4.6:1 or more in each of them.
TEST(ReadableStates, TextOnAControlsOwnGroundKeepsOneColourInEveryLook) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "readable states", 640, 200, rgb(24, 28, 36)));
    auto& heavy = form.add<kit::Button>("heavy", {20, 20, 120, 40});
    heavy.set_text("知道了");
    auto& super = form.add<kit::SuperButton>("super", {160, 20, 180, 52});
    super.set_text("登录");
    super.set_text_look({kit::kFontLarge, true, kit::TextAlign::Center, false}, rgb(255, 255, 255));
    auto& label = form.add<kit::Label>("label", {360, 20, 180, 40});
    label.set_text("启动游戏");
    label.set_look({kit::kFontLarge, true, kit::TextAlign::Center, false});
    label.set_colour(rgb(255, 255, 255));
    std::vector<kit::Control*> controls = {&heavy, &super, &label};

    for (const Accent& a : kAccents) {
        SCOPED_TRACE(a.what);
        AccentScope accent(a.colour);
        heavy.invalidate();
        super.set_ground(a.colour, 255, 6);
        label.set_ground(a.colour, 255, 6);
        std::vector<uitest::Ink> normal(controls.size());
        for (Look look : {Look::Normal, Look::Hovered, Look::Pressed, Look::Disabled}) {
            SCOPED_TRACE(look_name(look));
            for (kit::Control* c : controls) set_look(*c, look);
            const uitest::Shot shot = shot_of(form);
            if (a.colour == kAccents[0].colour) uitest::save_shot(shot, std::string("readable-states-") + look_name(look));
            for (size_t i = 0; i < controls.size(); ++i) {
                SCOPED_TRACE(controls[i]->name());
                const uitest::Ink ink = ink_of(shot, *controls[i]);
                const std::string seen = uitest::hex(ink.strongest) + " on " + uitest::hex(ink.ground);
                EXPECT_GE(ink.strong_pixels, 12) << "hardly any text reads: " << seen;
                if (look == Look::Disabled) {
                    EXPECT_GE(ink.best, 4.5) << seen;
                    continue;
                }
                EXPECT_GE(ink.best, 4.6) << "no margin above 4.5:1: " << seen;
                if (look == Look::Normal)
                    normal[i] = ink;
                else
                    EXPECT_EQ(uitest::hex(ink.strongest), uitest::hex(normal[i].strongest))
                        << "the text changed colour (" << seen << ", normal "
                        << uitest::hex(normal[i].strongest) << " on " << uitest::hex(normal[i].ground) << ")";
            }
        }
        for (kit::Control* c : controls) set_look(*c, Look::Normal);
    }
}

namespace {

// A list of three rows on a panel of its own: row 1 plain, row 2 selected,
// row 3 under the pointer (its 删除 shows only there).
struct RowsOnPanel {
    kit::GroupBox* panel = nullptr;
    kit::IconList* list = nullptr;
};

RowsOnPanel rows_on(kit::Form& form, const char* name, kit::Place place, kit::Colour panel_colour,
                    kit::Colour name_colour, kit::Colour line_colour, kit::Colour remove_colour) {
    RowsOnPanel r;
    r.panel = &form.add<kit::GroupBox>(std::string(name) + "_panel", place);
    r.panel->set_ground(panel_colour, 255);
    r.list = &form.add<kit::IconList>(name, {12, 12, place.width - 24, 3 * 56}, r.panel);
    r.list->set_row_height(56);
    kit::ElementLayout text;
    text.kind = kit::ElementKind::Text;
    text.place = {20, 6, 200, 26};
    text.size_pt = kit::kFontLarge;
    text.colour = name_colour;
    r.list->set_element(2, text);
    kit::ElementLayout line;
    line.kind = kit::ElementKind::Text;
    line.place = {20, 32, 200, 20};
    line.colour = line_colour;
    r.list->set_element(4, line);
    kit::ElementLayout remove;
    remove.kind = kit::ElementKind::Text;
    remove.place = {place.width - 24 - 70, 16, 52, 24};
    remove.colour = remove_colour;
    remove.align = kit::TextAlign::Center;
    remove.hover_only = true;
    r.list->set_element(5, remove);
    for (int row = 1; row <= 3; ++row) {
        r.list->insert_row();
        r.list->set_text(row, 2, "1.20." + std::to_string(row));
        r.list->set_text(row, 4, "第二行");
        r.list->set_text(row, 5, "删除");
    }
    r.list->select_row(2);
    return r;
}

// How far a row stands out from its panel: the strongest contrast along
// its left edge (where no text lies), against the plain row's edge.
double edge_contrast(const uitest::Shot& shot, const kit::IconList& list, int row, std::uint32_t panel) {
    const kit::Rect r = list.screen_rect();
    const int pitch = list.row_height() + list.row_spacing();
    const int middle = r.top + (row - 1) * pitch + list.row_height() / 2;
    double best = 1;
    for (int y = middle - 6; y <= middle + 6; ++y)
        for (int x = r.left; x < r.left + 4; ++x) best = std::max(best, uitest::contrast(shot.at(x, y), panel));
    return best;
}

// The ink of a row's element (its place inside the row).
uitest::Ink element_ink(const uitest::Shot& shot, const kit::IconList& list, int row, kit::Place place) {
    const kit::Rect r = list.screen_rect();
    const int top = r.top + (row - 1) * (list.row_height() + list.row_spacing());
    return uitest::ink_in(shot, RECT{r.left + place.left, top + place.top, r.left + place.left + place.width,
                                     top + place.top + place.height});
}

}  // namespace

// The selected version was invisible on a white accent: its row (246,247,
// 250) on the panel (248,249,251). On a light panel and a dark one, the
// selected row and the row under the pointer stand out at 3:1, and every
// text on the three rows reads at 4.5:1.
TEST(ReadableStates, SelectedAndHoveredRowsStandOutFromTheirPanel) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "rows", 720, 240, rgb(24, 28, 36)));
    RowsOnPanel light = rows_on(form, "light", {10, 10, 340, 3 * 56 + 24}, rgb(246, 247, 250), rgb(60, 64, 72),
                                rgb(96, 100, 108), rgb(180, 40, 32));
    RowsOnPanel dark = rows_on(form, "dark", {370, 10, 340, 3 * 56 + 24}, rgb(36, 40, 48), rgb(255, 255, 255),
                               rgb(190, 190, 190), rgb(255, 120, 120));
    for (const Accent& a : kAccents) {
        SCOPED_TRACE(a.what);
        AccentScope accent(a.colour);
        // The theme repaints nothing by itself.
        light.panel->invalidate();
        dark.panel->invalidate();
        for (const RowsOnPanel* rows : {&light, &dark}) {
            kit::IconList& list = *rows->list;
            SCOPED_TRACE(list.name());
            const kit::Rect r = list.screen_rect();
            const int pitch = list.row_height() + list.row_spacing();
            ASSERT_TRUE(kt::hover(form, list.name(), 40, 2 * pitch + 10));
            ASSERT_EQ(list.hovered_row(), 3);
            const uitest::Shot shot = shot_of(form);
            if (rows == &dark) uitest::save_shot(shot, std::string("readable-rows-") + a.what);
            const std::uint32_t panel = shot.at(r.left + 1, r.top + list.row_height() / 2);
            EXPECT_EQ(uitest::hex(panel), uitest::hex(uitest::captured(rows->panel == light.panel
                                                                           ? rgb(246, 247, 250)
                                                                           : rgb(36, 40, 48))))
                << "the plain row shows its panel";
            EXPECT_GE(edge_contrast(shot, list, 2, panel), 3.0) << "the selected row";
            EXPECT_GE(edge_contrast(shot, list, 3, panel), 3.0) << "the row under the pointer";
            for (int row = 1; row <= 3; ++row) {
                SCOPED_TRACE("row " + std::to_string(row));
                for (kit::Place place : {kit::Place{20, 6, 200, 26}, kit::Place{20, 32, 200, 20}}) {
                    const uitest::Ink ink = element_ink(shot, list, row, place);
                    EXPECT_GE(ink.best, 4.5) << uitest::hex(ink.strongest) << " on " << uitest::hex(ink.ground);
                }
            }
            const uitest::Ink remove = element_ink(shot, list, 3, {list.width() - 70, 16, 52, 24});
            EXPECT_GE(remove.best, 4.5) << "the delete text: " << uitest::hex(remove.strongest) << " on "
                                        << uitest::hex(remove.ground);
            ASSERT_TRUE(kt::leave(form));
        }
    }
}
