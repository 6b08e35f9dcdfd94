// Text and edit boxes. Property and event numbers:
//
//   Label        props 8 text, 13 colour, 16 alpha, 17 hover flag, 21 selected
//                events 0 click, 2 pointer enters, 3 leaves, 4 left button pressed
//   EditBox      props 8 text, 20 text colour; events 0 text changed, 13 focus (p1 0 lost, 2 gained)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/control.h"

struct HWND__;

namespace kit {

namespace detail {
struct EditWindow;
}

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
    // Called on the window's thread once the hover flag or the choice has
    // changed: what a hover fade follows, so that its timer needs to run
    // only after such a change.
    void set_highlight_listener(std::function<void()> listener);
    void set_look(const TextLook& look);
    TextLook look() const;
    // A ground behind the text (alpha 0: none).
    void set_ground(Colour colour, int alpha, float radius = 0);
    // A text that shows a colour in that colour (any colour the player
    // picks, black included) lies on a chip of white or black, whichever
    // it reads on.
    void set_colour_chip(bool chip);
    // A label the player clicks (a link, a title-bar button) shows the
    // pointer as a button does: a light veil under it while the pointer is
    // over it, a dark one while it is pressed. A label that fades on hover
    // by its own hover flag asks for the pressed veil only.
    void set_pointer_looks(bool hover, bool press);

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    int opacity() const override { return alpha_; }
    void pointer_enter(int x, int y) override;
    void pointer_leave() override;
    // A label looks the same hovered or not unless it shows the pointer:
    // otherwise only its handlers may care.
    bool follows_hover() const override {
        return hover_look_ || press_look_ || handles(2) || handles(3) || Control::follows_hover();
    }
    void left_down(int x, int y) override;
    void left_up(int x, int y, bool inside) override;

private:
    std::string text_;
    std::wstring wide_;
    Colour colour_;
    int alpha_ = 255;
    int hover_flag_ = 0;
    bool selected_ = false;
    std::function<void()> highlight_listener_;
    TextLook look_;
    Colour ground_ = 0;
    int ground_alpha_ = 0;
    float ground_radius_ = 0;
    bool colour_chip_ = false;
    bool hover_look_ = false;
    bool press_look_ = false;
};

// A skinned frame around a real edit window: the system does the typing,
// input methods, caret, selection and paste.
class EditBox : public Control {
public:
    EditBox();
    ~EditBox() override;
    void set_text(std::string_view text);
    std::string text() const;
    // Until a colour is set, the text takes the theme's light or dark text,
    // whichever reads on the field.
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
    // Selects the whole text, as Tab into a box and Ctrl+A do.
    void select_all();
    // The system's edit window, made now if the box has not shown yet.
    HWND__* edit_handle() const;
    // Text the program cannot hold (characters code page 936 lacks) is
    // refused where it is typed or pasted: the box keeps what it had (its
    // selection too) and a note beside it says why. The note's window while
    // it shows, else null.
    HWND__* refusal_note() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void placed() override;
    void attached() override;
    void left_down(int x, int y) override { focus(); }
    bool follows_hover() const override { return true; }  // the hovered border

private:
    friend class Form;
    friend struct detail::EditWindow;
    void make_window(bool placing = false);
    void apply_font();
    // The edit window's text changed (EN_CHANGE): kept, or refused.
    void system_text_changed();
    // The window shows what the box holds again, with the selection the
    // refused change replaced.
    void restore_held();
    void show_refusal_note(const std::wstring& refused);
    // Keeps the selection before a message that may change the text.
    void note_selection(HWND__* edit);
    // What the edit window draws its text in (the window's thread).
    Colour shown_text_colour(bool enabled) const;
    HWND__* edit_ = nullptr;
    void* font_ = nullptr;
    float font_pt_ = kFontSmall;
    std::string text_;  // kept while there is no window
    std::wstring held_;  // the window's last text the program can hold
    // The selection before the last message that may change the text: a
    // refused change gives it back.
    unsigned long selection_start_ = 0, selection_end_ = 0;
    wchar_t pending_high_ = 0;  // the first half of a character typed in two
    bool restoring_ = false;
    HWND__* note_ = nullptr;
    std::wstring placeholder_;
    Colour text_colour_ = 0;
    bool own_text_colour_ = false;
    bool masked_ = false;
    bool has_focus_ = false;
};

}  // namespace kit
