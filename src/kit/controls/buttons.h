// Buttons and boxes that are checked. Property and event numbers:
//
//   Button       props 8 text, 12 visible, 15 input blocked; event 0 click
//   SuperButton  props 8 text, 19 visible; events 0 click, 2 enters, 3 leaves,
//                4 left button down and 5 up, both carrying x | y << 16
//   CheckBox     props 8 text, 10 checked; event 0 change (by the player)
//   RadioBox     props 8 text, 10 checked; event 0 change (checked by the player)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/control.h"

namespace kit {

enum class ButtonStyle { Heavy, Light };

class Button : public Control {
public:
    Button();
    ~Button() override;
    void set_text(std::string_view text);
    std::string text() const;
    void set_style(ButtonStyle style);
    // Blocked: the button ignores clicks (and looks as usual).
    void set_input_blocked(bool blocked);
    bool input_blocked() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void pointer_enter(int, int) override;
    void pointer_leave() override;
    bool follows_hover() const override { return true; }  // the hover shade
    void left_down(int, int) override { invalidate_raw(); }
    void left_up(int x, int y, bool inside) override;

private:
    void fade_step();
    std::string text_;
    ButtonStyle style_ = ButtonStyle::Heavy;
    bool blocked_ = false;
    int hover_level_ = 0;  // 0..255, faded by a 10 ms timer
    std::uintptr_t fade_timer_ = 0;
};

// A flat area that can hold other controls (labels, pictures) and reports
// every pointer event.
class SuperButton : public Control {
public:
    SuperButton();
    void set_text(std::string_view text);
    std::string text() const;
    void set_ground(Colour colour, int alpha, float radius = 0);
    void set_text_look(const TextLook& look, Colour colour);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    bool is_container() const override { return true; }
    void pointer_enter(int x, int y) override;
    void pointer_leave() override;
    bool follows_hover() const override { return true; }  // the hover shade and events 2 and 3
    void left_down(int x, int y) override;
    void left_up(int x, int y, bool inside) override;

private:
    std::string text_;
    Colour ground_;
    int ground_alpha_ = 255;
    float radius_ = 6;
    TextLook look_;
    Colour text_colour_;
};

class CheckBox : public Control {
public:
    CheckBox();
    void set_text(std::string_view text);
    std::string text() const;
    void set_checked(bool checked);
    bool checked() const;

protected:
    CheckBox(Kind kind);
    void paint(detail::Painter& painter, const Rect& visible) override;
    void left_down(int, int) override { invalidate_raw(); }
    void left_up(int x, int y, bool inside) override;
    void pointer_enter(int, int) override { invalidate_raw(); }
    void pointer_leave() override { invalidate_raw(); }
    bool follows_hover() const override { return true; }  // the box's hover border
    virtual void toggle();
    void set_checked_raw(bool checked);
    // The box's colours in the look the pointer gives it: a checked box
    // moves away from its tick under the pointer and further pressed, as a
    // button does; an unchecked one takes the accent's border under the
    // pointer and a tint of the accent pressed.
    struct BoxLook {
        Colour fill, edge, mark;
    };
    BoxLook box_look(bool on) const;

    std::string text_;
    bool checked_ = false;
};

// Checking a radio box unchecks the others of its group under one parent.
class RadioBox : public CheckBox {
public:
    RadioBox();
    void set_group(int group);
    int group() const { return group_; }

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void toggle() override;

private:
    void uncheck_others();
    int group_ = 0;
};

}  // namespace kit
