// Pictures. Property and event numbers:
//
//   PictureBox   props 12 image bytes, 14 visible, 15 alpha; events 1 pointer moves, 3 left pressed
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kit/control.h"

namespace kit {

namespace detail {
class SharedPicture;
}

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

private:
    std::shared_ptr<const detail::SharedPicture> shown_;
    int alpha_ = 255;
    Colour fill_ = 0;
    int fill_alpha_ = 0;
};

// Decodes picture bytes now, on any thread (empty for bytes that are no
// picture). Lets a worker decode while the window thread builds the window.
HeldPicture prepare_picture(std::string_view bytes);

}  // namespace kit
