/*
 * Holds the helpers the pages use to build controls the same way and to scroll their lists. Each
 * add_ helper creates its control through the form and returns a reference to it. The ripple and
 * tween helpers look their effect up by number in the kit on every call; when the kit has none,
 * they do nothing or make the move at once. scroll_list clamps an offset, updates the bar and
 * hands the move to glide_top; place_top ends a glide by setting both of the tween's ends to where
 * the control now stands.
 */
#include "ui/pages/page_parts.h"

#include "kit/form.h"
#include "kit/kit_globals.h"
#include "kit/ripple.h"
#include "kit/tween.h"
#include "ui/shell.h"

namespace ui {

kit::Label& add_label(kit::Form& form, const char* name, kit::Place place, kit::Control* parent,
                      const std::string& text, kit::Colour colour, const kit::TextLook& look) {
    auto& l = form.add<kit::Label>(name, place, parent);
    l.set_look(look);
    l.set_colour(colour);
    l.set_text(text);
    return l;
}

kit::Label& page_title(Shell& shell, kit::GroupBox& page, const char* name, const char* text) {
    auto& title = add_label(shell.form(), name, {30, 0, 760, 48}, &page, text, kit::rgb(255, 255, 255), kTitleLook);
    // The title's event 4 starts a window drag, so the top strip of every page acts as the
    // window's title bar; the lambda holds the shell by reference.
    title.on(4, [&shell] { shell.start_window_drag(); });
    return title;
}

kit::Button& back_home_button(Shell& shell, kit::GroupBox& page, const char* name) {
    auto& back = shell.form().add<kit::Button>(name, {820, 8, 110, 32}, &page);
    back.set_text("返回主页");
    back.set_style(kit::ButtonStyle::Light);
    back.on(0, [&shell] { shell.switch_page(PAGE_HOME); });
    return back;
}

void fade_on_hover(kit::Label& label) {
    // The fade is its hover look; a press still shows.
    label.set_pointer_looks(false, true);
    label.on(2, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 1); });
    label.on(3, [](kit::Control& sender, std::intptr_t, std::intptr_t) { set_label_hover(sender, 0); });
}

void set_label_hover(kit::Control& label, int32_t hover) { label.set_property(17, hover); }

void attach_ripple(int number, kit::Control& button, kit::Colour colour, double growth) {
    kit::RippleEffect* ripple = kit::ripple_effect(number);
    if (!ripple) return;
    ripple->attach_to_control(button, colour, growth, 80);
    ripple->start_timer();
}

void start_button_ripple(int number, std::intptr_t point) {
    // A missing ripple just drops the click, as attach_ripple does when it has nothing to attach
    // to.
    if (kit::RippleEffect* ripple = kit::ripple_effect(number))
        ripple->start_ripple_at(kit::low_word(point), kit::high_word(point));
}

kit::GroupBox& add_page_frame(kit::Form& form, const char* name, kit::TabControl& pages) {
    // Every page frame spans the window's width, is 432 high and sits at the container's origin,
    // so a page's left is 0.
    return form.add<kit::GroupBox>(name, {0, 0, kWindowWidth, 432}, &pages);
}

void set_list_panel(kit::IconList& list, kit::Colour ground, int alpha) {
    const kit::Colour white = kit::rgb(255, 255, 255), black = kit::rgb(0, 0, 0);
    // White after the same two darkenings as the copy bounds every pixel the copy can show; mixing
    // it and black with the ground at alpha gives the two extremes the rows sit on.
    const kit::Colour lightest_page = kit::mixed(kit::mixed(white, black, 20), black, 70);
    list.set_panel(kit::mixed(lightest_page, ground, alpha), kit::mixed(black, ground, alpha));
}

void glide_top(int tween, kit::Control& control, int to) {
    kit::ValueTween* t = kit::value_tween(tween);
    if (!t) {
        control.set_top(to);
        return;
    }
    t->reset_progress();
    kit::Control* target = &control;
    t->start_tween(kit::EASE_CUBIC_OUT, [target](double v) { target->set_top(static_cast<int>(v)); }, {}, 10, 300);
    // The start is the control's top as it is now, so a scroll during a glide carries on from
    // where the list stands instead of jumping back.
    t->set_from(control.top());
    t->set_to(to);
}

void place_top(int tween, kit::Control& control, int to) {
    // The glide stops where the list now stands: its ends say so to anyone
    // who asks where the list is going.
    if (kit::ValueTween* t = kit::value_tween(tween)) {
        t->set_interval(0);
        // With both ends at `to`, any step the tween still takes puts the control where it already
        // is.
        t->set_from(to);
        t->set_to(to);
    }
    control.set_top(to);
}

void scroll_list(int32_t& offset, kit::Control& list, kit::Control& viewport, kit::ScrollBar& bar, int tween) {
    // lowest is negative for a list taller than its viewport: a viewport of 360 and a list of 780
    // give -420, so offsets run from -420 to 0.
    int lowest = viewport.height() - list.height();
    // The negated test also sends an offset below lowest to lowest (-500 becomes -420). For a
    // short list, a viewport of 360 and a list of 300 give lowest 60, so -10 becomes 60 here and
    // then 0 on the next line: such a list always stays at the top.
    if (!(offset - lowest > 1e-7)) offset = lowest;
    if (offset >= 0) offset = 0;
    // The bar counts down the list, so it shows the offset negated: -420 puts the thumb at 420.
    bar.set_position(-offset);
    glide_top(tween, list, offset);
}

}  // namespace ui
