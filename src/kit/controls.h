// The control kinds. Property and event numbers by kind:
//
//   Label        props 8 text, 13 colour, 16 alpha, 17 hover flag, 21 selected
//                events 0 click, 2 pointer enters, 3 leaves, 4 left button pressed
//   EditBox      props 8 text, 20 text colour; events 0 text changed, 13 focus (p1 0 lost, 2 gained)
//   CheckBox     props 8 text, 10 checked; event 0 change (by the player)
//   RadioBox     props 8 text, 10 checked; event 0 change (checked by the player)
//   Slider       props 8 position, 15 filled length; event 0 change
//   ScrollBar    props 8 position, 9 maximum, 10 minimum, 19 visible; event 0 change
//   TabControl   props 8 page (1-based); event 0 page chosen on a tab
//   ProgressBar  props 8 value, 9 maximum
//   PictureBox   props 12 image bytes, 14 visible, 15 alpha; events 1 pointer moves, 3 left pressed
//   GroupBox     props 16 visible, 17 alpha; events 1 pointer moves, 3 left pressed
//   Button       props 8 text, 12 visible, 15 input blocked; event 0 click
//   SuperButton  props 8 text, 19 visible; events 0 click, 2 enters, 3 leaves,
//                4 left button down and 5 up, both carrying x | y << 16
//   IconList     props 9 row height; events (row, element): 2 click on a row,
//                3 double click, 4 click on the row's action button (element 5),
//                8 pointer moves (row 0 when over no row)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/control.h"

struct HWND__;

namespace kit {

namespace detail {
class Picture;
struct SharedPicture;
struct EditWindow;
}

enum class TextAlign { Left, Center, Right };

// The text look shared by the kinds that show text.
struct TextLook {
    float size_pt = kFontSmall;
    bool bold = false;
    TextAlign align = TextAlign::Left;
    bool wrap = false;
};

class Label : public Control {
public:
    Label();
    void set_text(std::string_view text);
    std::string text() const;
    void set_colour(Colour colour);
    Colour colour() const;
    void set_alpha(int alpha);
    int alpha() const;
    void set_hover_flag(int flag);
    int hover_flag() const;
    void set_selected(bool selected);
    bool selected() const;
    void set_look(const TextLook& look);
    // A ground behind the text (alpha 0: none).
    void set_ground(Colour colour, int alpha, float radius = 0);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    int opacity() const override { return alpha_; }
    void pointer_enter(int x, int y) override { raise(2); }
    void pointer_leave() override { raise(3); }
    void left_down(int x, int y) override { raise(4, pack_point(x, y)); }
    void left_up(int x, int y, bool inside) override {
        if (inside) raise(0);
    }
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;

private:
    std::string text_;
    std::wstring wide_;
    Colour colour_;
    int alpha_ = 255;
    int hover_flag_ = 0;
    bool selected_ = false;
    TextLook look_;
    Colour ground_ = 0;
    int ground_alpha_ = 0;
    float ground_radius_ = 0;
};

// A skinned frame around a real edit window: the system does the typing,
// input methods, caret, selection and paste.
class EditBox : public Control {
public:
    EditBox();
    ~EditBox() override;
    void set_text(std::string_view text);
    std::string text() const;
    void set_text_colour(Colour colour);
    Colour text_colour() const;
    // Shows every character as "●".
    void set_masked(bool masked);
    bool masked() const { return masked_; }
    // Grey text shown while the box is empty.
    void set_placeholder(std::string_view text);
    void set_font_size(float size_pt);
    void focus();
    bool focused() const;
    // The system's edit window, made now if the box has not shown yet.
    HWND__* edit_handle() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;
    void placed() override;
    void attached() override;
    void left_down(int x, int y) override { focus(); }

private:
    friend class Form;
    friend struct detail::EditWindow;
    void make_window(bool placing = false);
    void apply_font();
    HWND__* edit_ = nullptr;
    void* font_ = nullptr;
    float font_pt_ = kFontSmall;
    std::string text_;  // kept while there is no window
    std::wstring placeholder_;
    Colour text_colour_;
    bool masked_ = false;
    bool has_focus_ = false;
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
    void left_up(int x, int y, bool inside) override;
    void pointer_enter(int, int) override { invalidate_raw(); }
    void pointer_leave() override { invalidate_raw(); }
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;
    virtual void toggle();
    void set_checked_raw(bool checked);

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

// What sliders and scroll bars share: a position within a range.
class RangeControl : public Control {
public:
    void set_range(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    void set_position(int position);
    int position() const;

protected:
    using Control::Control;
    void pointer_enter(int, int) override { invalidate_raw(); }
    void pointer_leave() override { invalidate_raw(); }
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
    void left_up(int x, int y, bool inside) override { invalidate_raw(); }
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    void drag_to(int x);
    int filled_ = 0;
};

class ScrollBar : public RangeControl {
public:
    ScrollBar();

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void left_down(int x, int y) override;
    void pointer_move(int x, int y) override;
    void left_up(int x, int y, bool inside) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    Rect thumb() const;
    int drag_offset_ = -1;
};

// Pages are the control's children in order (page 1 is the first child);
// only the current one is drawn. With tab titles it draws a tab row.
class TabControl : public Control {
public:
    TabControl();
    void set_page(int page);
    int page() const;
    int page_count() const;
    // Titles shown in a tab row at the top (none: no tab row).
    void set_titles(std::vector<std::string> titles);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    bool is_container() const override { return true; }
    bool child_shown(const Control* child) const override;
    void left_up(int x, int y, bool inside) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    int page_ = 1;
    std::vector<std::string> titles_;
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
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    int value_ = 0;
    int maximum_ = 100;
};

// A decoded picture held by the caller: picture boxes given the same bytes,
// or the handle itself, show it without decoding it again.
class HeldPicture {
public:
    HeldPicture() = default;
    explicit operator bool() const { return picture_ != nullptr; }
    // Copies the holder shares (one picture while any of them lives).
    long holders() const { return picture_.use_count(); }

private:
    friend class PictureBox;
    friend HeldPicture prepare_picture(std::string_view bytes);
    std::shared_ptr<const detail::SharedPicture> picture_;
};

class PictureBox : public Control {
public:
    PictureBox();
    ~PictureBox() override;
    // Encoded picture bytes (PNG, JPEG, BMP, GIF); empty or undecodable
    // bytes show no picture.
    void set_image(std::string_view bytes);
    std::string image() const;
    bool has_picture() const;
    // Shows a held picture, without its bytes (an empty one clears the box).
    void set_picture(const HeldPicture& picture);
    void set_alpha(int alpha);
    int alpha() const;
    // A colour filled under the picture (alpha 0: none).
    void set_fill(Colour colour, int alpha);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    int opacity() const override { return alpha_; }
    bool is_container() const override { return true; }
    void pointer_move(int x, int y) override { raise(1, pack_point(x, y)); }
    void left_down(int x, int y) override { raise(3, pack_point(x, y)); }
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;

private:
    std::shared_ptr<const detail::SharedPicture> shown_;
    int alpha_ = 255;
    Colour fill_ = 0;
    int fill_alpha_ = 0;
};

// Decodes picture bytes now, on any thread (empty for bytes that are no
// picture). Lets a worker decode while the window thread builds the window.
HeldPicture prepare_picture(std::string_view bytes);

// A container: its children are placed relative to it and clipped by it;
// its alpha applies to all of them.
class GroupBox : public Control {
public:
    GroupBox();
    void set_alpha(int alpha);
    int alpha() const;
    // Ground and border (alpha 0: none), corner radius.
    void set_ground(Colour colour, int alpha, float radius = 0);
    void set_border(Colour colour, int alpha);
    // A caption drawn at the top left.
    void set_caption(std::string_view caption);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    int opacity() const override { return alpha_; }
    bool is_container() const override { return true; }
    void pointer_move(int x, int y) override { raise(1, pack_point(x, y)); }
    void left_down(int x, int y) override { raise(3, pack_point(x, y)); }
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    int alpha_ = 255;
    Colour ground_ = 0;
    int ground_alpha_ = 0;
    float radius_ = 0;
    Colour border_ = 0;
    int border_alpha_ = 0;
    std::string caption_;
};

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
    void left_down(int, int) override { invalidate_raw(); }
    void left_up(int x, int y, bool inside) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;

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
    void left_down(int x, int y) override;
    void left_up(int x, int y, bool inside) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;
    bool set_text_property(int number, std::string_view text) override;
    bool get_text_property(int number, std::string& text) const override;

private:
    std::string text_;
    Colour ground_;
    int ground_alpha_ = 255;
    float radius_ = 6;
    TextLook look_;
    Colour text_colour_;
};

// Pictures shared by icon lists, addressed by index (from 0).
class ImageGroup {
public:
    ImageGroup();
    ~ImageGroup();
    // Adds a picture; its index, or -1 when the bytes are no picture.
    int add(std::string_view bytes);
    int count() const;
    const detail::Picture* picture(int index) const;
    void clear();

private:
    std::vector<std::unique_ptr<detail::Picture>> pictures_;
};

enum class ElementKind { None, Picture, Text };

// Where and how one element (1..5) of every row is drawn.
struct ElementLayout {
    ElementKind kind = ElementKind::None;
    Place place;  // inside the row
    float size_pt = kFontSmall;
    bool bold = false;
    Colour colour = rgb(255, 255, 255);
    TextAlign align = TextAlign::Left;
};

class IconList : public Control {
public:
    static constexpr int kElements = 5;
    static constexpr int kActionElement = 5;

    IconList();
    void set_image_group(const ImageGroup* group);
    void set_element(int element, const ElementLayout& layout);
    void set_row_height(int height);
    int row_height() const;
    void set_row_spacing(int spacing);
    int row_spacing() const;

    // Rows count from 1. insert_row(0) appends; the result is the row number.
    int insert_row(int before = 0);
    bool delete_row(int row);
    void clear();
    int row_count() const;
    bool set_text(int row, int element, std::string_view text);
    std::string text(int row, int element) const;
    // The element's number: a picture index for picture elements.
    bool set_value(int row, int element, int value);
    int value(int row, int element) const;
    // Per-row colour of a text element (overrides the layout's colour).
    bool set_colour(int row, int element, Colour colour);
    void select_row(int row);  // 0: none
    int selected_row() const;
    int hovered_row() const;
    int hovered_element() const;
    // The row and element under a point of the list (0 when none).
    std::pair<int, int> hit(int x, int y) const;
    // The list's height that shows every row.
    int content_height() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void pointer_move(int x, int y) override;
    void pointer_leave() override;
    void left_up(int x, int y, bool inside) override;
    void double_click(int x, int y) override;
    bool set_number(int number, std::int64_t value) override;
    bool get_number(int number, std::int64_t& value) const override;

private:
    struct Cell {
        std::string text;
        std::wstring wide;
        int value = -1;
        Colour colour = 0xFFFFFFFFu;
    };
    struct Row {
        Cell cells[kElements];
    };
    Rect row_rect(int row) const;
    void invalidate_row(int row);
    void invalidate_from(int row);
    const ImageGroup* images_ = nullptr;
    ElementLayout layout_[kElements];
    std::vector<Row> rows_;
    int row_height_ = 40;
    int row_spacing_ = 0;
    int selected_ = 0;
    int hover_row_ = 0;
    int hover_element_ = 0;
};

}  // namespace kit
