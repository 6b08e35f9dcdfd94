// Lists of rows and the pictures they show. Property and event numbers:
//
//   IconList     props 9 row height; events (row, element): 2 click on a row,
//                3 double click, 4 click on the row's action button (element 5),
//                8 pointer moves (row 0 when over no row), 9 right click on a row
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/control.h"

namespace kit {

namespace detail {
class Picture;
}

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
    // Drawn on the row under the pointer only (an action that would crowd
    // every row); it still answers a click wherever the pointer is.
    bool hover_only = false;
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
    // The colour the list lies on, which its selected and hovered rows
    // stand out from: a see-through ground over a picture shows any colour
    // from `panel` to `other_end`. Until set, the nearest opaque ground
    // above the list.
    void set_panel(Colour panel, Colour other_end);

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
    // The row and element under a point of the list (0 when none).
    std::pair<int, int> hit(int x, int y) const;
    // The list's height that shows every row.
    int content_height() const;

protected:
    void paint(detail::Painter& painter, const Rect& visible) override;
    void pointer_move(int x, int y) override;
    void pointer_leave() override;
    bool follows_hover() const override { return true; }  // the hovered row
    void left_down(int x, int y) override;
    void left_up(int x, int y, bool inside) override;
    void double_click(int x, int y) override;
    void right_up(int x, int y) override;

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
    // The mark of the selected and hovered rows on the list's panel.
    Colour mark() const;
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
    bool own_panel_ = false;
    Colour panel_ = 0, panel_end_ = 0;
};

}  // namespace kit
