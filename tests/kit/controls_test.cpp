// Controls by kind: numbered properties, numbered events from real window
// messages, hit testing through containers, tab pages, radio groups,
// disabled and blocked controls, and what reaches the back buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/wait.h"
#include "imaging/bmp.h"
#include "kit/controls.h"
#include "kit/form.h"
#include "kit/testing/testing.h"
#include "kit_test_form.h"

namespace {

using kit::Place;
namespace kt = kit::testing;

struct Event {
    std::string control;
    int number;
    std::intptr_t p1, p2;
    bool operator==(const Event& o) const {
        return control == o.control && number == o.number && p1 == o.p1 && p2 == o.p2;
    }
};

struct Log {
    std::vector<Event> events;
    void watch(kit::Control& c, std::initializer_list<int> numbers) {
        for (int n : numbers)
            c.on(n, [this, n](kit::Control& sender, std::intptr_t p1, std::intptr_t p2) {
                events.push_back({sender.name(), n, p1, p2});
            });
    }
    std::vector<int> numbers_of(const std::string& name) const {
        std::vector<int> out;
        for (auto& e : events)
            if (e.control == name) out.push_back(e.number);
        return out;
    }
};

TEST(Controls, NumberedPropertiesByKind) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "props"));
    auto& label = form.add<kit::Label>("label", {10, 10, 100, 20});
    auto& edit = form.add<kit::EditBox>("edit", {10, 40, 150, 30});
    auto& check = form.add<kit::CheckBox>("check", {10, 80, 100, 20});
    auto& radio = form.add<kit::RadioBox>("radio", {120, 80, 100, 20});
    auto& slider = form.add<kit::Slider>("slider", {10, 110, 150, 20});
    auto& scroll = form.add<kit::ScrollBar>("scroll", {380, 10, 8, 200});
    auto& tab = form.add<kit::TabControl>("tab", {200, 10, 150, 60});
    auto& progress = form.add<kit::ProgressBar>("progress", {10, 140, 150, 8});
    auto& picture = form.add<kit::PictureBox>("picture", {200, 100, 40, 40});
    auto& group = form.add<kit::GroupBox>("group", {250, 100, 60, 60});
    auto& button = form.add<kit::Button>("button", {10, 160, 100, 32});
    auto& super = form.add<kit::SuperButton>("super", {120, 160, 100, 32});
    auto& list = form.add<kit::IconList>("list", {10, 200, 200, 80});

    struct Case {
        kit::Control* control;
        int number;
        std::int64_t value;
    } numbers[] = {
        {&label, 13, 0x123456}, {&label, 16, 128},   {&label, 17, 1},      {&label, 21, 1},    {&edit, 20, 0x0000FF},
        {&check, 10, 1},        {&radio, 10, 1},     {&slider, 8, 40},     {&slider, 15, 30},  {&scroll, 9, 500},
        {&scroll, 10, 0},       {&scroll, 8, 120},   {&tab, 8, 2},         {&progress, 8, 64}, {&picture, 15, 90},
        {&group, 17, 200},      {&button, 15, 1},    {&list, 9, 52},       {&progress, 9, 200},
    };
    for (auto& c : numbers) {
        c.control->set_property(c.number, c.value);
        EXPECT_EQ(c.control->property(c.number), c.value) << c.control->name() << " property " << c.number;
    }
    // Visibility under the number each kind uses.
    struct Visible {
        kit::Control* control;
        int number;
    } visibility[] = {{&picture, 14}, {&group, 16}, {&button, 12}, {&super, 19}, {&scroll, 19}};
    for (auto& v : visibility) {
        v.control->set_property(v.number, 0);
        EXPECT_FALSE(v.control->visible()) << v.control->name();
        EXPECT_EQ(v.control->property(v.number), 0);
        v.control->set_property(v.number, 1);
        EXPECT_TRUE(v.control->visible()) << v.control->name();
    }
    // Texts under 8, picture bytes under 12.
    for (kit::Control* c : std::vector<kit::Control*>{&label, &edit, &check, &radio, &button, &super}) {
        c->set_property_text(8, "\xCE\xC4\xD7\xD6 text");  // 文字
        EXPECT_EQ(c->property_text(8), "\xCE\xC4\xD7\xD6 text") << c->name();
    }
    picture.set_property_text(12, "not a picture");
    EXPECT_EQ(picture.property_text(12), "not a picture");
    EXPECT_FALSE(picture.has_picture());
    // Out-of-range values are kept in range.
    label.set_property(16, 300);
    EXPECT_EQ(label.property(16), 255);
    slider.set_range(0, 50);
    slider.set_property(8, 90);
    EXPECT_EQ(slider.property(8), 50);
    scroll.set_property(8, -5);
    EXPECT_EQ(scroll.property(8), 0);
    // A scroll bar's bottom set above its top lifts the top with it.
    scroll.set_property(9, 500);
    scroll.set_property(10, 700);
    EXPECT_EQ(scroll.property(10), 700);
    EXPECT_EQ(scroll.property(9), 700);
    // Unknown numbers read as zero; a text's number is no number, and a
    // number's is no text.
    EXPECT_EQ(label.property(99), 0);
    EXPECT_EQ(label.property_text(99), "");
    EXPECT_EQ(label.property(8), 0);
    EXPECT_EQ(label.property_text(13), "");
}

TEST(Controls, NamesAreUniqueAndFound) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "names"));
    auto& a = form.add<kit::Label>("\xB1\xEA\xC7\xA9_a", {0, 0, 10, 10});  // 标签_a
    form.add<kit::Label>("\xB1\xEA\xC7\xA9_a", {0, 0, 10, 10});
    EXPECT_EQ(form.find("\xB1\xEA\xC7\xA9_a"), &a);
    EXPECT_EQ(form.get<kit::Label>("\xB1\xEA\xC7\xA9_a"), &a);
    EXPECT_EQ(form.get<kit::Button>("\xB1\xEA\xC7\xA9_a"), nullptr);
    EXPECT_EQ(form.find("missing"), nullptr);
    EXPECT_EQ(form.controls().size(), 1u) << "the second control of one name is refused";
}

TEST(Controls, PointerEventsByKind) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "events"));
    auto& label = form.add<kit::Label>("label", {10, 10, 100, 24});
    auto& super = form.add<kit::SuperButton>("super", {10, 50, 120, 40});
    auto& button = form.add<kit::Button>("button", {10, 100, 100, 32});
    auto& group = form.add<kit::GroupBox>("group", {200, 10, 150, 100});
    auto& picture = form.add<kit::PictureBox>("picture", {200, 150, 60, 60});
    Log log;
    log.watch(label, {0, 2, 3, 4});
    log.watch(super, {0, 2, 3, 4, 5});
    log.watch(button, {0});
    log.watch(group, {1, 3});
    log.watch(picture, {1, 3});

    kt::hover(form, "label");
    kt::click(form, "label", 5, 6);
    kt::hover(form, "super", 7, 9);
    kt::click(form, "super", 11, 13);
    kt::click(form, "button");
    kt::click(form, "group", 20, 30);
    kt::click(form, "picture", 3, 4);
    kt::leave(form);

    EXPECT_EQ(log.numbers_of("label"), (std::vector<int>{2, 4, 0, 3}));
    EXPECT_EQ(log.numbers_of("super"), (std::vector<int>{2, 4, 5, 0, 3}));
    EXPECT_EQ(log.numbers_of("button"), (std::vector<int>{0}));
    // Super button events 4 and 5 carry x | y << 16 in the button.
    for (auto& e : log.events) {
        if (e.control == "super" && (e.number == 4 || e.number == 5)) {
            EXPECT_EQ(e.p1, kit::pack_point(11, 13));
        }
        if (e.control == "super" && e.number == 2) {
            EXPECT_EQ(e.p1, kit::pack_point(7, 9));
        }
        if (e.control == "label" && e.number == 4) {
            EXPECT_EQ(e.p1, kit::pack_point(5, 6));
        }
    }
    std::vector<int> g = log.numbers_of("group");
    EXPECT_NE(std::find(g.begin(), g.end(), 3), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), 1), g.end());
    EXPECT_EQ(log.numbers_of("picture").back(), 3);
}

TEST(Controls, ClickNeedsPressAndReleaseInside) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "inside"));
    auto& a = form.add<kit::Button>("a", {10, 10, 80, 30});
    form.add<kit::Button>("b", {10, 60, 80, 30});
    int clicks = 0;
    a.on(0, [&] { ++clicks; });
    kt::press(form, "a");
    kt::release(form, "b");  // released over another control
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(a.pressed());
    kt::click(form, "a");
    EXPECT_EQ(clicks, 1);
}

TEST(Controls, BlockedAndDisabledControlsRaiseNothing) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "blocked"));
    auto& button = form.add<kit::Button>("button", {10, 10, 80, 30});
    auto& group = form.add<kit::GroupBox>("group", {10, 60, 200, 100});
    auto& inner = form.add<kit::Label>("inner", {10, 10, 80, 20}, &group);
    int clicks = 0, presses = 0;
    button.on(0, [&] { ++clicks; });
    inner.on(4, [&] { ++presses; });
    button.set_input_blocked(true);
    kt::click(form, "button");
    EXPECT_EQ(clicks, 0);
    button.set_input_blocked(false);
    kt::click(form, "button");
    EXPECT_EQ(clicks, 1);
    group.set_enabled(false);  // disables what it holds
    kt::click(form, "inner");
    EXPECT_EQ(presses, 0);
    group.set_enabled(true);
    kt::click(form, "inner");
    EXPECT_EQ(presses, 1);
}

// A control disabled while the player holds it down (its page turned busy,
// a launch began elsewhere) clicks nothing when the button is let go over
// it, whether it or the group holding it was disabled, and looks at rest.
TEST(Controls, AControlDisabledWhileHeldClicksNothingOnRelease) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "disabled while held"));
    auto& group = form.add<kit::GroupBox>("group", {10, 10, 300, 200});
    auto& button = form.add<kit::Button>("button", {10, 10, 80, 30}, &group);
    auto& link = form.add<kit::Label>("link", {10, 50, 80, 20}, &group);
    link.set_text("link");
    link.set_pointer_looks(true, true);
    auto& check = form.add<kit::CheckBox>("check", {10, 80, 120, 24}, &group);
    check.set_text("check");
    auto& super = form.add<kit::SuperButton>("super", {10, 120, 120, 40}, &group);
    int clicks = 0;
    for (kit::Control* c : {static_cast<kit::Control*>(&button), static_cast<kit::Control*>(&link),
                            static_cast<kit::Control*>(&super)})
        c->on(0, [&] { ++clicks; });
    check.on(0, [&] { ++clicks; });
    struct Case {
        kit::Control* control;
        kit::Control* disabled;  // the control itself or its group
    };
    const Case cases[] = {{&button, &button}, {&link, &link},   {&check, &check}, {&super, &super},
                          {&button, &group},  {&check, &group}, {&super, &group}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->name() + " disabled by way of " + c.disabled->name());
        clicks = 0;
        ASSERT_TRUE(kt::press(form, c.control->name()));
        ASSERT_TRUE(c.control->pressed());
        c.disabled->set_enabled(false);
        kt::release(form, c.control->name());
        EXPECT_EQ(clicks, 0) << "the disabled control took the click";
        EXPECT_FALSE(check.checked());
        EXPECT_FALSE(c.control->pressed());
        c.disabled->set_enabled(true);
        ASSERT_TRUE(kt::click(form, c.control->name()));  // enabled again, it clicks
        EXPECT_EQ(clicks, 1);
        check.set_checked(false);
    }
}

// A box that opens while the player holds a button down disables the window
// under it: the press ends there, the button looks at rest while the box is
// up, and the release that follows clicks nothing.
TEST(Controls, ABoxOpeningWhileAButtonIsHeldEndsThePress) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "box while held"));
    auto& button = form.add<kit::Button>("button", {10, 10, 80, 30});
    int clicks = 0;
    button.on(0, [&] { ++clicks; });
    ASSERT_TRUE(kt::press(form, "button"));
    ASSERT_TRUE(button.pressed());
    EnableWindow(form.handle(), FALSE);  // what a modal box does to its owner
    kt::pump();
    EXPECT_FALSE(button.pressed()) << "the button still looks held under the box";
    EnableWindow(form.handle(), TRUE);
    kt::release(form, "button");
    EXPECT_EQ(clicks, 0);
}

TEST(Controls, ContainersPlaceClipAndHide) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "containers"));
    auto& viewport = form.add<kit::GroupBox>("viewport", {50, 50, 100, 100});
    auto& content = form.add<kit::GroupBox>("content", {0, 0, 100, 400}, &viewport);
    auto& deep = form.add<kit::Button>("deep", {10, 150, 80, 30}, &content);
    // Below the viewport's edge: clipped away, not hit.
    EXPECT_EQ(form.hit_test(60, 215), nullptr);
    EXPECT_EQ(deep.screen_rect().top, 200);
    content.set_top(-120);  // scrolled: the button comes into view
    EXPECT_EQ(deep.screen_rect().top, 80);
    EXPECT_EQ(form.hit_test(60, 90), &deep);
    viewport.set_visible(false);
    EXPECT_EQ(form.hit_test(60, 90), nullptr);
    EXPECT_FALSE(deep.shown());
    EXPECT_TRUE(deep.visible());
    // Pointer-transparent controls let the pointer through.
    viewport.set_visible(true);
    deep.set_pointer_transparent(true);
    EXPECT_EQ(form.hit_test(60, 90), &content);
}

TEST(Controls, TabControlShowsOnePage) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "tabs"));
    auto& tabs = form.add<kit::TabControl>("tabs", {0, 0, 300, 200});
    auto& one = form.add<kit::GroupBox>("one", {0, 32, 300, 168}, &tabs);
    auto& two = form.add<kit::GroupBox>("two", {0, 32, 300, 168}, &tabs);
    auto& b1 = form.add<kit::Button>("b1", {10, 10, 80, 30}, &one);
    auto& b2 = form.add<kit::Button>("b2", {10, 10, 80, 30}, &two);
    EXPECT_EQ(tabs.page_count(), 2);
    EXPECT_TRUE(b1.shown());
    EXPECT_FALSE(b2.shown());
    EXPECT_EQ(form.hit_test(20, 50), &b1);
    tabs.set_property(8, 2);
    EXPECT_FALSE(b1.shown());
    EXPECT_EQ(form.hit_test(20, 50), &b2);
    EXPECT_FALSE(kt::click(form, "b1")) << "a control on a hidden page cannot be clicked";
    // With titles the player picks a page on its tab (event 0).
    tabs.set_titles({"A", "B"});
    int chosen = 0;
    tabs.on(0, [&](kit::Control&, std::intptr_t page, std::intptr_t) { chosen = static_cast<int>(page); });
    kt::click(form, "tabs", 20, 10);
    EXPECT_EQ(tabs.page(), 1);
    EXPECT_EQ(chosen, 1);
}

TEST(Controls, CheckAndRadioBoxes) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "checks"));
    auto& check = form.add<kit::CheckBox>("check", {10, 10, 120, 24});
    auto& r1 = form.add<kit::RadioBox>("r1", {10, 40, 120, 24});
    auto& r2 = form.add<kit::RadioBox>("r2", {10, 70, 120, 24});
    auto& other = form.add<kit::RadioBox>("other", {10, 100, 120, 24});
    other.set_group(7);
    Log log;
    log.watch(check, {0});
    log.watch(r1, {0});
    log.watch(r2, {0});
    kt::click(form, "check");
    EXPECT_TRUE(check.checked());
    kt::click(form, "check");
    EXPECT_FALSE(check.checked());
    EXPECT_EQ(log.numbers_of("check").size(), 2u);
    other.set_checked(true);
    kt::click(form, "r1");
    EXPECT_TRUE(r1.checked());
    kt::click(form, "r2");
    EXPECT_TRUE(r2.checked());
    EXPECT_FALSE(r1.checked());
    EXPECT_TRUE(other.checked()) << "another group is left alone";
    kt::click(form, "r2");  // clicking the checked one changes nothing
    EXPECT_TRUE(r2.checked());
    EXPECT_EQ(log.numbers_of("r1").size(), 1u);
    EXPECT_EQ(log.numbers_of("r2").size(), 1u);
    // Set from code: no event.
    r1.set_checked(true);
    EXPECT_EQ(log.numbers_of("r1").size(), 1u);
}

TEST(Controls, SliderAndScrollBarFollowThePointer) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "drag"));
    auto& slider = form.add<kit::Slider>("slider", {10, 10, 216, 24});  // track 200 px
    slider.set_range(0, 100);
    auto& bar = form.add<kit::ScrollBar>("bar", {300, 10, 10, 200});
    bar.set_range(0, 200);
    std::vector<std::intptr_t> slider_positions, bar_positions;
    slider.on(0, [&](kit::Control&, std::intptr_t p, std::intptr_t) { slider_positions.push_back(p); });
    bar.on(0, [&](kit::Control&, std::intptr_t p, std::intptr_t) { bar_positions.push_back(p); });
    kt::click(form, "slider", 8 + 100, 12);
    EXPECT_EQ(slider.position(), 50);
    kt::press(form, "slider", 8 + 150, 12);
    kt::hover(form, "slider", 8 + 200, 12);
    kt::release(form, "slider", 8 + 200, 12);
    EXPECT_EQ(slider.position(), 100);
    EXPECT_EQ(slider_positions, (std::vector<std::intptr_t>{50, 75, 100}));
    EXPECT_EQ(slider.filled_length(), 0) << "the page sets the filled length itself";
    // Scroll bar: thumb 200*200/400 = 100 px; a press on the track's
    // bottom brings the thumb there.
    kt::click(form, "bar", 5, 195);
    EXPECT_EQ(bar.position(), 200);
    kt::press(form, "bar", 5, 150);  // on the thumb (100..200)
    kt::hover(form, "bar", 5, 100);  // dragged up 50 px of a 100 px run
    kt::release(form, "bar", 5, 100);
    EXPECT_EQ(bar.position(), 100);
    EXPECT_EQ(bar_positions.back(), 100);
}

// Event 0 follows every step of a drag; event 5 comes once, when the thumb
// is let go at another position than the press found it.
TEST(Controls, SliderEndsAChangeWhenTheThumbIsLetGo) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "slider-end"));
    auto& slider = form.add<kit::Slider>("slider", {10, 10, 216, 24});  // track 200 px
    slider.set_range(0, 100);
    std::vector<std::intptr_t> steps, ends;
    slider.on(0, [&](kit::Control&, std::intptr_t p, std::intptr_t) { steps.push_back(p); });
    slider.on(5, [&](kit::Control&, std::intptr_t p, std::intptr_t) { ends.push_back(p); });
    kt::press(form, "slider", 8 + 20, 12);
    kt::hover(form, "slider", 8 + 60, 12);
    kt::hover(form, "slider", 8 + 120, 12);
    EXPECT_EQ(steps, (std::vector<std::intptr_t>{10, 30, 60}));
    EXPECT_TRUE(ends.empty()) << "no end while the thumb is held";
    kt::release(form, "slider", 8 + 120, 12);
    EXPECT_EQ(ends, (std::vector<std::intptr_t>{60}));
    // Let go where it was pressed: nothing changed, nothing ends.
    kt::press(form, "slider", 8 + 120, 12);
    kt::release(form, "slider", 8 + 120, 12);
    // Dragged away and back before the release: no change either.
    kt::press(form, "slider", 8 + 120, 12);
    kt::hover(form, "slider", 8 + 180, 12);
    kt::hover(form, "slider", 8 + 120, 12);
    kt::release(form, "slider", 8 + 120, 12);
    EXPECT_EQ(ends, (std::vector<std::intptr_t>{60}));
    // A click elsewhere is a change of its own.
    kt::click(form, "slider", 8 + 200, 12);
    EXPECT_EQ(ends, (std::vector<std::intptr_t>{60, 100}));
    // Set by the program: no event.
    slider.set_position(5);
    EXPECT_EQ(ends.size(), 2u);
}

TEST(Controls, IconListRowsAndEvents) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "list"));
    auto& list = form.add<kit::IconList>("list", {10, 10, 300, 200});
    list.set_row_height(40);
    list.set_row_spacing(4);
    kit::ElementLayout name;
    name.kind = kit::ElementKind::Text;
    name.place = {50, 0, 150, 40};
    list.set_element(2, name);
    kit::ElementLayout action = name;
    action.place = {260, 5, 30, 30};
    list.set_element(5, action);
    for (int i = 1; i <= 3; ++i) {
        int row = list.insert_row();
        EXPECT_EQ(row, i);
        list.set_text(row, 2, "row" + std::to_string(i));
        list.set_text(row, 5, "x");
    }
    EXPECT_EQ(list.insert_row(2), 2);  // before row 2
    list.set_text(2, 2, "inserted");
    EXPECT_EQ(list.text(3, 2), "row2");
    EXPECT_EQ(list.content_height(), 4 * 44);
    Log log;
    log.watch(list, {2, 3, 4, 8});
    kt::click(form, "list", 60, 44 + 10);  // row 2, element 2
    kt::click(form, "list", 270, 2 * 44 + 15);  // row 3, the action button
    kt::click(form, "list", 20, 42);  // in the spacing between rows 1 and 2
    ASSERT_GE(log.events.size(), 2u);
    std::vector<Event> clicks;
    for (auto& e : log.events)
        if (e.number != 8) clicks.push_back(e);
    EXPECT_EQ(clicks, (std::vector<Event>{{"list", 2, 2, 2}, {"list", 4, 3, 5}}));
    bool moved_over_action = false;
    for (auto& e : log.events)
        if (e.number == 8 && e.p1 == 3 && e.p2 == 5) moved_over_action = true;
    EXPECT_TRUE(moved_over_action);
    list.select_row(3);
    EXPECT_EQ(list.selected_row(), 3);
    list.delete_row(2);
    EXPECT_EQ(list.selected_row(), 2) << "the selection follows its row";
    EXPECT_EQ(list.text(2, 2), "row2");
    list.delete_row(2);
    EXPECT_EQ(list.selected_row(), 0);
    EXPECT_FALSE(list.set_text(9, 2, "no row"));
    EXPECT_FALSE(list.set_text(1, 6, "no element"));
    list.clear();
    EXPECT_EQ(list.row_count(), 0);
}

TEST(Controls, WheelGoesToTheForm) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "wheel"));
    form.add<kit::GroupBox>("area", {0, 0, 200, 200});
    std::vector<int> turns;
    form.on_wheel = [&](int d) { turns.push_back(d); };
    kt::wheel(form, "area", 120);
    kt::wheel(form, "area", -240);
    EXPECT_EQ(turns, (std::vector<int>{120, -240}));
}

TEST(Controls, WindowProperties) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "window"));
    form.set_property(kit::FORM_POINTER, kit::POINTER_HAND);
    EXPECT_EQ(form.property(7), 14);
    form.set_property(kit::FORM_OPACITY, 100);
    EXPECT_EQ(form.property(23), 100);
    EXPECT_TRUE(GetWindowLongPtrW(form.handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    form.set_property(kit::FORM_OPACITY, 255);
    EXPECT_FALSE(GetWindowLongPtrW(form.handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    form.set_property(kit::FORM_STATE, kit::STATE_MINIMISED);
    EXPECT_TRUE(waits::until("the window minimised", [&] { return form.property(18) == 2; }));
    form.set_property(kit::FORM_STATE, kit::STATE_NORMAL);
    EXPECT_TRUE(waits::until("the window restored", [&] { return form.property(18) == 0; }));
    // A refused close request keeps the window.
    form.on_close_request = [] { return false; };
    SendMessageW(form.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form.exists());
    form.on_close_request = nullptr;
    SendMessageW(form.handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form.exists());
}

TEST(Controls, DrawingReachesTheBackBuffer) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "pixels", 300, 200, kit::rgb(0, 0, 0)));
    auto& ground = form.add<kit::GroupBox>("ground", {0, 0, 100, 100});
    ground.set_ground(kit::rgb(200, 40, 40), 255);
    auto& half = form.add<kit::PictureBox>("half", {150, 0, 100, 100});
    half.set_fill(kit::rgb(255, 255, 255), 255);
    half.set_alpha(128);
    form.invalidate_all();
    form.paint_now();
    auto red = kittest::rgb_at(form, 50, 50);
    EXPECT_EQ(red.r, 200);
    EXPECT_EQ(red.g, 40);
    EXPECT_EQ(red.b, 40);
    auto grey = kittest::rgb_at(form, 200, 50);
    EXPECT_NEAR(grey.r, 128, 2) << "white at alpha 128 over black";
    // A group's alpha fades what it holds.
    ground.set_alpha(0);
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 50, 50).r, 0);
    // A change repaints its own rectangle only.
    half.set_alpha(255);
    form.paint_now();
    kit::Rect painted = form.last_paint_rect();
    EXPECT_EQ(painted.left, 150);
    EXPECT_EQ(painted.width(), 100);
    EXPECT_EQ(kittest::rgb_at(form, 200, 50).r, 255);
}

// A form that lets its back buffer go after each paint still shows what it
// drew, and draws a change in full from a new buffer.
TEST(Controls, AFormWithoutAKeptBufferStillShowsItsPaint) {
    kit::Form form;
    kit::FormOptions options;
    options.name = options.title = "no kept buffer";
    options.place = {20, 20, 200, 120};
    options.background = kit::rgb(0, 0, 0);
    options.keep_buffer = false;
    ASSERT_TRUE(form.create(options));
    auto& box = form.add<kit::PictureBox>("box", {0, 0, 100, 100});
    box.set_fill(kit::rgb(200, 40, 40), 255);
    form.invalidate_all();
    form.paint_now();
    auto on_screen = [&](int x, int y) { return kittest::screen_pixel(form, x, y); };
    EXPECT_EQ(form.pixel(50, 50), 0u) << "no buffer is held between paints";
    EXPECT_EQ(on_screen(50, 50), RGB(200, 40, 40));
    EXPECT_EQ(on_screen(150, 50), RGB(0, 0, 0));
    box.set_fill(kit::rgb(40, 200, 40), 255);
    form.paint_now();
    EXPECT_EQ(on_screen(50, 50), RGB(40, 200, 40));
    EXPECT_EQ(on_screen(150, 50), RGB(0, 0, 0)) << "the rest of the window is left as it was";
    form.destroy();
}

// An idle form lets go of its back buffer; the next paint, of any part,
// makes it again and the screen shows the whole window right.
TEST(Controls, AFormThatLetGoOfItsBufferRepaintsRight) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "let go", 200, 120, kit::rgb(0, 0, 0)));
    auto& left = form.add<kit::PictureBox>("left", {0, 0, 100, 120});
    left.set_fill(kit::rgb(200, 40, 40), 255);
    auto& right = form.add<kit::PictureBox>("right", {100, 0, 100, 120});
    right.set_fill(kit::rgb(40, 40, 200), 255);
    form.invalidate_all();
    form.paint_now();
    auto on_screen = [&](int x, int y) { return kittest::screen_pixel(form, x, y); };
    form.let_go_of_buffer();
    EXPECT_EQ(form.pixel(50, 50), 0u) << "no buffer held";
    EXPECT_EQ(on_screen(50, 50), RGB(200, 40, 40)) << "the screen keeps what it showed";
    right.set_fill(kit::rgb(40, 200, 40), 255);  // repaints the right half only
    form.paint_now();
    EXPECT_EQ(on_screen(150, 50), RGB(40, 200, 40));
    EXPECT_EQ(on_screen(50, 50), RGB(200, 40, 40)) << "the part not repainted is untouched";
    form.invalidate_all();
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 50, 50).r, 200);
    EXPECT_EQ(on_screen(50, 50), RGB(200, 40, 40));
}

TEST(Controls, LayoutDumpListsEveryControl) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "dump"));
    auto& group = form.add<kit::GroupBox>("group", {10, 20, 200, 100});
    auto& label = form.add<kit::Label>("\xB1\xEA\xC7\xA9", {5, 6, 50, 20}, &group);  // 标签
    label.set_text("\xD6\xD0\xCE\xC4");  // 中文
    label.set_alpha(128);
    std::string json = kt::layout_json(form);
    EXPECT_NE(json.find("\"form\":\"dump\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\":\"\xE6\xA0\x87\xE7\xAD\xBE\",\"kind\":\"label\",\"parent\":\"group\",\"x\":15,\"y\":26"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"text\":\"\xE4\xB8\xAD\xE6\x96\x87\",\"alpha\":128"), std::string::npos) << json;
}

// The seam the layout dumps of test programs hang on: after each paint,
// the listener gets the form that painted, and none once taken away.
std::vector<const kit::Form*> g_painted;
TEST(Controls, EachPaintReachesThePaintListener) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "listened"));
    g_painted.clear();
    kit::PaintListener before = kit::set_paint_listener([](const kit::Form& f) { g_painted.push_back(&f); });
    form.invalidate_all();
    form.paint_now();
    kit::set_paint_listener(before);
    ASSERT_FALSE(g_painted.empty()) << "no paint reached the listener";
    EXPECT_EQ(g_painted.back(), &form);
    const size_t seen = g_painted.size();
    form.invalidate_all();
    form.paint_now();
    EXPECT_EQ(g_painted.size(), seen) << "a paint reached a listener taken away";
}

}  // namespace

namespace {

// Turns one of our bottom-up BMPs into the same picture stored top-down.
void set_top_down_for_test(std::string& b, int w, int h) {
    const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    std::string rows = b.substr(54);
    for (int y = 0; y < h; ++y) b.replace(54 + row * y, row, rows, row * (h - 1 - y), row);
    const std::uint32_t negative = static_cast<std::uint32_t>(-h);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<char>(negative >> (8 * i));
}

std::string bmp32(int w, int h, std::uint32_t argb) {
    std::string b = imaging::bmp_header(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 32);
    for (int i = 0; i < w * h; ++i)
        b += {static_cast<char>(argb), static_cast<char>(argb >> 8), static_cast<char>(argb >> 16), '\xFF'};
    return b;
}

}  // namespace

// A picture decoded ahead on another thread is the one a box given the same
// bytes shows: it is not decoded again.
TEST(Controls, APictureDecodedAheadOnAWorkerIsTheOneShown) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "prepared", 100, 60, kit::rgb(0, 0, 0)));
    std::vector<std::uint32_t> px(40 * 30, 0xFF30A050u);
    const std::string bytes = imaging::bmp24_from_argb(px.data(), 40, 30);
    kit::HeldPicture prepared, refused;
    std::thread worker([&] {
        prepared = kit::prepare_picture(bytes);
        refused = kit::prepare_picture("not a picture");
    });
    worker.join();
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(refused);
    EXPECT_EQ(prepared.holders(), 1);
    auto& box = form.add<kit::PictureBox>("box", {0, 0, 40, 30});
    box.set_image(std::string(bytes));  // equal bytes, another buffer
    EXPECT_EQ(prepared.holders(), 2) << "the box holds the picture decoded ahead";
    form.invalidate_all();
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 20, 15).g, 0xA0);
    // Once the box holds it, the handle may go: the picture stays.
    prepared = kit::HeldPicture();
    form.invalidate_all();
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 20, 15).g, 0xA0);
    EXPECT_EQ(box.image(), bytes);

    // A held picture shows in another box without its bytes: the one the
    // first box shows, found again, not decoded.
    auto& other = form.add<kit::PictureBox>("other", {50, 0, 40, 30});
    kit::HeldPicture shown = kit::prepare_picture(bytes);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.holders(), 2);
    other.set_picture(shown);
    EXPECT_EQ(shown.holders(), 3);
    form.invalidate_all();
    form.paint_now();
    EXPECT_EQ(kittest::rgb_at(form, 70, 15).g, 0xA0);
    EXPECT_EQ(other.image(), bytes);
    other.set_picture(kit::HeldPicture());
    EXPECT_FALSE(other.has_picture());
}

// Pictures are decoded outside the registry's lock, so threads that
// prepare the same bytes at once may decode them side by side: they all
// end up holding the one picture registered first.
TEST(Controls, ThreadsPreparingTheSameBytesAtOnceShareOnePicture) {
    std::vector<std::uint32_t> px(300 * 200);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const std::string bytes = imaging::bmp24_from_argb(px.data(), 300, 200);
    constexpr int kThreads = 6;
    std::vector<kit::HeldPicture> held(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { held[static_cast<std::size_t>(i)] = kit::prepare_picture(std::string(bytes)); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(held[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(held[static_cast<std::size_t>(i)].holders(), kThreads) << "thread " << i << " holds a picture of its own";
    }
}

// Large pictures that differ in a single pixel are two pictures: boxes
// share a picture only for bytes equal in full.
TEST(Controls, LargePicturesDifferingInOnePixelAreNotShared) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "one pixel", 300, 120, kit::rgb(0, 0, 0)));
    std::vector<std::uint32_t> px(120 * 100, 0xFF204080u);
    const std::string first = imaging::bmp24_from_argb(px.data(), 120, 100);
    for (std::size_t i = 0; i < px.size(); i += 997) {  // some pixel no sample reads
        std::vector<std::uint32_t> changed = px;
        changed[i] = 0xFFFFFFFFu;
        const std::string second = imaging::bmp24_from_argb(changed.data(), 120, 100);
        auto& a = form.add<kit::PictureBox>("a" + std::to_string(i), {0, 0, 120, 100});
        auto& b = form.add<kit::PictureBox>("b" + std::to_string(i), {150, 0, 120, 100});
        a.set_image(first);
        b.set_image(second);
        EXPECT_EQ(a.image(), first) << i;
        EXPECT_EQ(b.image(), second) << i;
    }
}

// Pictures are shown from plain 24- and 32-bit BMPs without a decoder, and
// from anything else through one; a picture box gives back exactly the bytes it
// was given, whether it kept them or makes them again from the pixels, and
// boxes given the same bytes show them alike.
TEST(Controls, PictureBoxesShowAndGiveBackTheirBytes) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "pictures", 300, 100, kit::rgb(0, 0, 0)));
    std::vector<std::uint32_t> px(40 * 40, 0xFF2050A0u);
    for (int x = 0; x < 40; ++x) px[static_cast<size_t>(39) * 40 + x] = 0xFFF0E0D0u;  // the last row
    const std::string ours = imaging::bmp24_from_argb(px.data(), 40, 40);
    std::string top_down = ours;
    set_top_down_for_test(top_down, 40, 40);
    const std::string other = bmp32(40, 40, 0xFF10C040u);

    auto& a = form.add<kit::PictureBox>("a", {0, 0, 40, 40});
    auto& b = form.add<kit::PictureBox>("b", {50, 0, 40, 40});
    auto& c = form.add<kit::PictureBox>("c", {100, 0, 40, 40});
    auto& d = form.add<kit::PictureBox>("d", {150, 0, 40, 40});
    a.set_image(ours);
    b.set_image(ours);
    c.set_image(top_down);
    d.set_image(other);
    form.invalidate_all();
    form.paint_now();
    for (int left : {0, 50, 100}) {
        auto top = kittest::rgb_at(form, left + 20, 5);
        EXPECT_EQ(top.r, 0x20) << left;
        EXPECT_EQ(top.g, 0x50) << left;
        EXPECT_EQ(top.b, 0xA0) << left;
        auto bottom = kittest::rgb_at(form, left + 20, 39);
        EXPECT_EQ(bottom.r, 0xF0) << left;
        EXPECT_EQ(bottom.b, 0xD0) << left;
    }
    auto green = kittest::rgb_at(form, 170, 20);
    EXPECT_EQ(green.g, 0xC0);
    EXPECT_EQ(a.image(), ours);
    EXPECT_EQ(b.image(), ours);
    EXPECT_EQ(c.image(), top_down);
    EXPECT_EQ(d.image(), other);
    EXPECT_TRUE(d.has_picture());
    // A new picture in one box leaves the other as it was.
    a.set_image(other);
    EXPECT_EQ(a.image(), other);
    EXPECT_EQ(b.image(), ours);
    a.set_image("");
    EXPECT_FALSE(a.has_picture());
    EXPECT_EQ(a.image(), "");
}

// Our own 32-bit BMPs with alpha are shown without a decoder, their
// transparent and half-transparent pixels blended over what lies below,
// and given back exactly as they came.
TEST(Controls, APictureWithAlphaBlendsOverTheForm) {
    kit::Form form;
    ASSERT_TRUE(kittest::open_form(form, "alpha", 200, 60, kit::rgb(0, 0, 200)));
    std::vector<std::uint32_t> px(30 * 30, 0x00FF0000u);                  // clear
    for (int x = 10; x < 20; ++x) px[static_cast<size_t>(5) * 30 + x] = 0xFFFF0000u;   // opaque red
    for (int x = 10; x < 20; ++x) px[static_cast<size_t>(15) * 30 + x] = 0x80FF0000u;  // half red
    const std::string bytes = imaging::bmp32_from_argb(px.data(), 30, 30);
    std::vector<std::uint32_t> back;
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(imaging::argb_from_bmp32(bytes, back, w, h));
    EXPECT_EQ(back, px);
    auto& box = form.add<kit::PictureBox>("p", {0, 0, 30, 30});
    box.set_image(bytes);
    // The same pixels as a plain 32-bit BMP.
    std::string plain = imaging::bmp_header(30, 30, 32);
    for (int y = 29; y >= 0; --y)
        for (int x = 0; x < 30; ++x) {
            const std::uint32_t c = px[static_cast<size_t>(y) * 30 + x];
            plain += {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16),
                      static_cast<char>(c >> 24)};
        }
    auto& decoded = form.add<kit::PictureBox>("q", {100, 0, 30, 30});
    decoded.set_image(plain);
    form.invalidate_all();
    form.paint_now();
    auto clear = kittest::rgb_at(form, 2, 2);
    EXPECT_EQ(clear.r, 0);
    EXPECT_EQ(clear.b, 200);
    auto red = kittest::rgb_at(form, 15, 5);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.b, 0);
    auto half = kittest::rgb_at(form, 15, 15);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 100, 2);
    EXPECT_EQ(box.image(), bytes);
    // A plain 32-bit BMP's fourth byte is no alpha: shown opaque, as a
    // decoder shows it.
    for (int y : {2, 15}) {
        auto c = kittest::rgb_at(form, 115, y);
        EXPECT_EQ(c.r, 255) << y;
        EXPECT_EQ(c.b, 0) << y;
    }
    EXPECT_EQ(decoded.image(), plain);
}
