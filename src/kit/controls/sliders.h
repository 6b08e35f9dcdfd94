// Sliders and bars: a position or a value within a range. Property and
// event numbers:
//
//   Slider       props 8 position, 15 filled length; events 0 change (every
//                step of a drag), 5 change ended (the thumb let go at
//                another position than where the press found it)
//   ScrollBar    props 8 position, 9 maximum, 10 minimum, 19 visible; event 0 change
//   ProgressBar  props 8 value, 9 maximum
#pragma once

#include "kit/control.h"

namespace kit {

// What sliders and scroll bars share: a position within a range.
class RangeControl : public Control {
public:
    void set_range(int minimum, int maximum);
    // One end of the range: the top never goes below the bottom, and a
    // bottom set above the top lifts the top with it.
    void set_minimum(int minimum);
    void set_maximum(int maximum);
    int minimum() const;
    int maximum() const;
    void set_position(int position);
    int position() const;

protected:
    using Control::Control;
    void pointer_enter(int, int) override { invalidate_raw(); }
    void pointer_leave() override { invalidate_raw(); }
    bool follows_hover() const override { return true; }  // the hovered thumb
    // A change made by the player: kept in range, event 0 when it moved.
    void set_from_user(int position);

    int minimum_ = 0, maximum_ = 100, position_ = 0;
};

class Slider : public RangeControl {
public:
    Slider();
    void set_filled_length(int length);
    int filled_length() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void left_down(int x, int y) override;
    void pointer_move(int x, int y) override;
    void left_up(int x, int y, bool inside) override;

private:
    void drag_to(int x);
    int filled_ = 0;
    int pressed_at_ = 0;  // the position when the button went down
};

class ScrollBar : public RangeControl {
public:
    ScrollBar();
    // The thumb's and track's colour: white suits a dark ground; a light
    // ground needs a dark one, drawn stronger.
    void set_ink(Colour colour);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void left_down(int x, int y) override;
    void pointer_move(int x, int y) override;
    void left_up(int x, int y, bool inside) override;

private:
    Rect thumb() const;
    int drag_offset_ = -1;
    Colour ink_ = rgb(255, 255, 255);
};

class ProgressBar : public Control {
public:
    ProgressBar();
    void set_value(int value);
    int value() const;
    void set_maximum(int maximum);
    int maximum() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;

private:
    int value_ = 0;
    int maximum_ = 100;
};

}  // namespace kit
