/*
 * Implements an image group that keeps decoded pictures by index, and a list whose rows each hold
 * kElements cells placed by one shared ElementLayout per element. Rows, elements and the selection
 * are 1-based, with 0 meaning none. Public methods run through call and repaint only affected rows
 * via invalidate_row or invalidate_from, clipped by every ancestor. Pointer handlers map points
 * through hit, track the hovered row and element, and raise numbered events. paint draws only rows
 * the visible rectangle touches, taking pictures from the image group.
 */
#include "kit/controls/lists.h"

#include <algorithm>

#include "kit/controls/containers.h"
#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"

namespace kit {

using detail::argb;
using detail::argb_of_colorref;
using detail::number;
using detail::Painter;
using detail::RectF;
using detail::rf;
using detail::style_of;
using detail::text;
using detail::wide;

namespace {

// The kind's numbered properties (see lists.h).
constexpr Property kIconListProperties[] = {
    number<&IconList::row_height, &IconList::set_row_height>(9),
};

}  // namespace

// ImageGroup ------------------------------------------------------------

ImageGroup::ImageGroup() = default;
ImageGroup::~ImageGroup() = default;

int ImageGroup::add(std::string_view bytes) {
    auto picture = std::make_unique<detail::Picture>(bytes);
    // Bytes that yield no picture are not kept and give -1, so a failed add uses up no index.
    if (picture->empty()) return -1;
    pictures_.push_back(std::move(picture));
    return static_cast<int>(pictures_.size()) - 1;
}
int ImageGroup::count() const { return static_cast<int>(pictures_.size()); }
const detail::Picture* ImageGroup::picture(int index) const {
    // Out-of-range indices, including a failed add's -1, give null, which paint draws as nothing.
    if (index < 0 || index >= count()) return nullptr;
    return pictures_[static_cast<size_t>(index)].get();
}
void ImageGroup::clear() { pictures_.clear(); }

// IconList --------------------------------------------------------------

IconList::IconList() : Control(Kind::IconList, kIconListProperties) {}

void IconList::set_image_group(const ImageGroup* group) {
    call([&] {
        images_ = group;
        invalidate_raw();
    });
}
void IconList::set_element(int element, const ElementLayout& layout) {
    call([&] {
        if (element < 1 || element > kElements) return;
        layout_[element - 1] = layout;
        invalidate_raw();
    });
}
void IconList::set_row_height(int height) {
    call([&] {
        // Height stays at least 1 and spacing at least 0, which keeps the pitch positive for the
        // divisions in hit and paint.
        row_height_ = std::max(1, height);
        invalidate_raw();
    });
}
int IconList::row_height() const {
    return call([&] { return row_height_; });
}
void IconList::set_row_spacing(int spacing) {
    call([&] {
        row_spacing_ = std::max(0, spacing);
        invalidate_raw();
    });
}
int IconList::row_spacing() const {
    return call([&] { return row_spacing_; });
}

void IconList::set_panel(Colour panel, Colour other_end) {
    call([&] {
        own_panel_ = true;
        panel_ = panel;
        panel_end_ = other_end;
        invalidate_raw();
    });
}

Colour IconList::mark() const {
    // With its own panel the mark is chosen against both panel colours. Otherwise it is chosen
    // against the nearest GroupBox ancestor with an opaque ground, or the theme panel when there
    // is none; opaque_ground writes ground only when it returns true.
    if (own_panel_) return mark_colour(theme().accent, panel_, panel_end_);
    Colour ground = theme().panel;
    for (const Control* c = parent_; c != nullptr; c = c->parent())
        if (auto* box = dynamic_cast<const GroupBox*>(c); box != nullptr && box->opaque_ground(ground)) break;
    return mark_colour(theme().accent, ground);
}

Rect IconList::row_rect(int row) const {
    int pitch = row_height_ + row_spacing_;
    // With height 30 and spacing 4, row 3 spans y 68 to 98. The spacing after a row is not part of
    // its rect.
    int top = (row - 1) * pitch;
    return {0, top, place_.width, top + row_height_};
}

void IconList::invalidate_from(int row) {
    if (host_ == nullptr) return;
    Rect list = screen_rect();
    // Everything from the row down to the list's bottom is repainted, since inserting or deleting
    // shifts every row below.
    Rect r{list.left, list.top + row_rect(std::max(1, row)).top, list.right, list.bottom};
    for (const Control* c = parent_; c != nullptr; c = c->parent()) r = r.intersect(c->screen_rect());
    host_->invalidate(r.intersect(list));
}

void IconList::invalidate_row(int row) {
    // Row 0 and rows past the end are skipped, so callers may pass an absent hover or selection
    // unchecked.
    if (row < 1 || row > static_cast<int>(rows_.size()) || host_ == nullptr) return;
    Rect r = row_rect(row).offset(screen_rect().left, screen_rect().top);
    for (const Control* c = parent_; c != nullptr; c = c->parent()) r = r.intersect(c->screen_rect());
    host_->invalidate(r.intersect(screen_rect()));
}

int IconList::insert_row(int before) {
    return call([&] {
        int count = static_cast<int>(rows_.size());
        // A before outside 1..count appends: with 3 rows, 0 or 7 both give row 4.
        int at = (before < 1 || before > count) ? count + 1 : before;
        rows_.insert(rows_.begin() + (at - 1), Row{});
        // A selection at or below the new row moves down with its row.
        if (selected_ >= at) ++selected_;
        // Rows above the new one stay where they are.
        invalidate_from(at);
        return at;
    });
}

bool IconList::delete_row(int row) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size())) return false;
        rows_.erase(rows_.begin() + (row - 1));
        // Deleting the selected row clears the selection; a selection below it shifts up one to
        // stay on the same row.
        if (selected_ == row)
            selected_ = 0;
        else if (selected_ > row)
            --selected_;
        // The hover is cleared only when it now lies past the last row.
        if (hover_row_ > static_cast<int>(rows_.size())) hover_row_ = 0;
        invalidate_from(row);
        return true;
    });
}

void IconList::clear() {
    call([&] {
        rows_.clear();
        selected_ = hover_row_ = hover_element_ = 0;
        invalidate_raw();
    });
}

int IconList::row_count() const {
    return call([&] { return static_cast<int>(rows_.size()); });
}

bool IconList::set_text(int row, int element, std::string_view text) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        Cell& cell = rows_[static_cast<size_t>(row - 1)].cells[element - 1];
        cell.text = std::string(text);
        // The wide form is kept beside the UTF-8 text so paint need not convert on every draw.
        cell.wide = wide(cell.text);
        invalidate_row(row);
        return true;
    });
}

std::string IconList::text(int row, int element) const {
    return call([&]() -> std::string {
        // A bad row or element gives an empty string here, -1 from value and false from the
        // setters.
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return {};
        return rows_[static_cast<size_t>(row - 1)].cells[element - 1].text;
    });
}

bool IconList::set_value(int row, int element, int value) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        rows_[static_cast<size_t>(row - 1)].cells[element - 1].value = value;
        invalidate_row(row);
        return true;
    });
}

int IconList::value(int row, int element) const {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return -1;
        return rows_[static_cast<size_t>(row - 1)].cells[element - 1].value;
    });
}

bool IconList::set_colour(int row, int element, Colour colour) {
    return call([&] {
        if (row < 1 || row > static_cast<int>(rows_.size()) || element < 1 || element > kElements) return false;
        rows_[static_cast<size_t>(row - 1)].cells[element - 1].colour = colour;
        invalidate_row(row);
        return true;
    });
}

void IconList::select_row(int row) {
    call([&] {
        // Negative or too-large rows clear the selection, as 0 does.
        if (row < 0 || row > static_cast<int>(rows_.size())) row = 0;
        if (row == selected_) return;
        int old = selected_;
        selected_ = row;
        invalidate_row(old);
        invalidate_row(row);
    });
}
int IconList::selected_row() const {
    return call([&] { return selected_; });
}
int IconList::hovered_row() const {
    return call([&] { return hover_row_; });
}
int IconList::content_height() const {
    // Spacing is counted after every row, the last included: 3 rows of 30 with spacing 4 give 102.
    return call([&] { return static_cast<int>(rows_.size()) * (row_height_ + row_spacing_); });
}

std::pair<int, int> IconList::hit(int x, int y) const {
    return call([&]() -> std::pair<int, int> {
        if (y < 0 || x < 0 || x >= place_.width) return {0, 0};
        int pitch = row_height_ + row_spacing_;
        int row = y / pitch + 1;
        // Points in the spacing hit nothing: with pitch 34 and height 30, y = 100 is row 3 at
        // offset 32, which is spacing.
        if (row > static_cast<int>(rows_.size()) || y % pitch >= row_height_) return {0, 0};
        int ly = y % pitch;
        // Elements are tested from the highest number down, so the higher one wins where places
        // overlap. A point on no element gives element 0.
        for (int e = kElements; e >= 1; --e) {
            const ElementLayout& l = layout_[e - 1];
            if (l.kind == ElementKind::None) continue;
            if (x >= l.place.left && x < l.place.left + l.place.width && ly >= l.place.top &&
                ly < l.place.top + l.place.height)
                return {row, e};
        }
        return {row, 0};
    });
}

void IconList::pointer_move(int x, int y) {
    auto [row, element] = hit(x, y);
    if (row != hover_row_ || element != hover_element_) {
        int old = hover_row_;
        hover_row_ = row;
        hover_element_ = element;
        invalidate_row(old);
        invalidate_row(row);
    }
    // Event 8 is raised on every move, even unchanged and even with 0, 0 over empty space.
    raise(8, row, element);
}

void IconList::pointer_leave() {
    int old = hover_row_;
    hover_row_ = hover_element_ = 0;
    invalidate_row(old);
}

void IconList::left_down(int, int) { invalidate_row(hover_row_); }

void IconList::left_up(int x, int y, bool inside) {
    invalidate_row(hover_row_);
    if (!inside) return;
    auto [row, element] = hit(x, y);
    if (row == 0) return;
    // A release on the action element raises event 4 instead of the plain click event 2.
    if (element == kActionElement)
        raise(4, row, element);
    else
        raise(2, row, element);
}

void IconList::double_click(int x, int y) {
    auto [row, element] = hit(x, y);
    if (row != 0) raise(3, row, element);
}

void IconList::right_up(int x, int y) {
    auto [row, element] = hit(x, y);
    if (row != 0) raise(9, row, element);
}

void IconList::paint(Painter& painter, const Rect& visible) {
    if (rows_.empty()) return;
    int pitch = row_height_ + row_spacing_;
    // With pitch 34, visible y 50 to 120 gives rows 2 to 4, clamped to 1 and the row count.
    int first = std::max(1, visible.top / pitch + 1);
    int last = std::min(static_cast<int>(rows_.size()), visible.bottom / pitch + 1);
    float w = static_cast<float>(width());
    // The selected row is filled with the mark, the row under the pointer
    // ringed with it: both stand out from the panel on any accent. Under
    // the pointer the selected row's mark moves away from its text as a
    // button's ground does, and a row held down is filled with the mark
    // moved further; its texts are shaded to read on the fill.
    const Colour mark = this->mark();
    const StateColours looks = state_colours(mark, readable_text_on(mark));
    const bool held = looks_pressed();
    for (int row = first; row <= last; ++row) {
        Rect rr = row_rect(row);
        float top = static_cast<float>(rr.top);
        const bool hovered_row = row == hover_row_;
        // A row is pressed only while held and under the pointer, and is then filled like a
        // selected one.
        const bool pressed_row = held && hovered_row;
        const bool selected = row == selected_ || pressed_row;
        const Colour fill = pressed_row ? looks.pressed : hovered_row ? looks.hovered : mark;
        if (selected)
            painter.fill_round_rect(rf(0, top, w, static_cast<float>(row_height_)), 6, argb_of_colorref(fill, 255));
        else if (hovered_row)
            painter.draw_round_rect(rf(1, top + 1, w - 2, static_cast<float>(row_height_) - 2), 6,
                                    argb_of_colorref(mark, 255), 2);
        const Row& data = rows_[static_cast<size_t>(row - 1)];
        for (int e = 1; e <= kElements; ++e) {
            const ElementLayout& l = layout_[e - 1];
            const Cell& cell = data.cells[e - 1];
            // Hover-only elements are skipped on every row but the hovered one.
            if (l.hover_only && row != hover_row_) continue;
            RectF er = rf(static_cast<float>(l.place.left), top + static_cast<float>(l.place.top),
                          static_cast<float>(l.place.width), static_cast<float>(l.place.height));
            if (e == kActionElement && row == hover_row_ && hover_element_ == kActionElement)
                painter.draw_round_rect(er, 4, argb_of_colorref(selected ? readable_text_on(fill) : mark, 255), 1.5f);
            if (l.kind == ElementKind::Picture) {
                // The cell's value is the picture's index in the group; no group or a bad index
                // draws nothing.
                const detail::Picture* p = images_ != nullptr ? images_->picture(cell.value) : nullptr;
                if (p != nullptr) painter.draw_picture(*p, er);
            } else if (l.kind == ElementKind::Text && !cell.wide.empty()) {
                // A text gives way to an element that shows only on the
                // hovered row: elsewhere it has the room to its right.
                if (!l.hover_only && row == hover_row_)
                    for (const ElementLayout& other : layout_) {
                        const float left = static_cast<float>(other.place.left);
                        // Text at x 10, width 200, with a hover-only element at 180, is cut to 180
                        // - 4 - 10 = 166.
                        if (&other != &l && other.hover_only && other.kind != ElementKind::None && left > er.x &&
                            left < er.x + er.width)
                            er.width = left - 4 - er.x;
                    }
                TextLook look;
                look.size_pt = l.size_pt;
                look.bold = l.bold;
                look.align = l.align;
                // A cell colour with all bits set means none of its own, so the element's layout
                // colour is used.
                Colour c = cell.colour != 0xFFFFFFFFu ? cell.colour : l.colour;
                // On the mark each text keeps its hue, darker or lighter.
                if (selected) c = readable_shade(c, fill);
                painter.draw_text(cell.wide, er, style_of(look), argb_of_colorref(c, 255));
            }
        }
    }
}

}  // namespace kit
