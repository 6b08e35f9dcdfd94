/*
 * Implements a picture box control that shows one decoded picture, held through a shared pointer,
 * and prepare_picture, which decodes bytes ahead of time into a HeldPicture that a box can take
 * without decoding again. The setters store state and invalidate the box. paint lays an optional
 * fill first and then the picture over the whole box.
 */
#include "kit/controls/pictures.h"

#include <algorithm>

#include "kit/controls/detail/look.h"
#include "kit/controls/detail/properties.h"
#include "kit/detail/painter.h"

namespace kit {

using detail::argb_of_colorref;
using detail::number;
using detail::Painter;
using detail::text;
using detail::whole;

namespace {

// The kind's numbered properties (see pictures.h).
constexpr Property kPictureBoxProperties[] = {
    text<&PictureBox::image, &PictureBox::set_image>(12),
    number<&PictureBox::visible, &PictureBox::set_visible>(14),
    number<&PictureBox::alpha, &PictureBox::set_alpha>(15),
};

}  // namespace

// PictureBox ------------------------------------------------------------

HeldPicture prepare_picture(std::string_view bytes) {
    HeldPicture held;
    auto shared = detail::shared_picture(bytes);
    // Only a decoded, non-empty picture is kept, so undecodable bytes give a HeldPicture that
    // converts to false.
    if (shared && !shared->picture.empty()) held.picture_ = std::move(shared);
    return held;
}

PictureBox::PictureBox() : Control(Kind::PictureBox, kPictureBoxProperties) {}
PictureBox::~PictureBox() = default;

void PictureBox::set_image(std::string_view bytes) {
    call([&] {
        // Undecodable bytes may still leave a non-null shown_ with an empty picture; has_picture
        // and paint test for emptiness.
        shown_ = detail::shared_picture(bytes);
        invalidate_raw();
    });
}
void PictureBox::set_picture(const HeldPicture& picture) {
    call([&] {
        shown_ = picture.picture_;
        invalidate_raw();
    });
}
std::string PictureBox::image() const {
    return call([&] { return shown_ ? shown_->bytes() : std::string(); });
}
bool PictureBox::has_picture() const {
    return call([&] { return shown_ != nullptr && !shown_->picture.empty(); });
}
void PictureBox::set_alpha(int alpha) {
    call([&] {
        // For example, 300 becomes 255. When the clamped value is unchanged, the early return
        // skips both the redraw and the layout notice.
        alpha = std::clamp(alpha, 0, 255);
        if (alpha_ == alpha) return;
        alpha_ = alpha;
        invalidate_raw();
        // The host is told because opacity() reports alpha_.
        if (host_ != nullptr) host_->layout_changed();
    });
}
int PictureBox::alpha() const {
    return call([&] { return alpha_; });
}
void PictureBox::set_fill(Colour colour, int alpha) {
    call([&] {
        fill_ = colour;
        fill_alpha_ = alpha;
        invalidate_raw();
    });
}

void PictureBox::paint(Painter& painter, const Rect&) {
    // The fill goes first so the picture lies over it.
    if (fill_alpha_ > 0) painter.fill_rect(whole(*this), argb_of_colorref(fill_, fill_alpha_));
    if (shown_ != nullptr && !shown_->picture.empty()) painter.draw_picture(shown_->picture, whole(*this));
}

}  // namespace kit
