// Decoded pictures the kit draws: one per picture box or icon, shared by
// the holders of the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit::detail {

// A decoded picture (from PNG, JPEG, BMP... bytes). Empty when the bytes
// are no picture.
class Picture {
public:
    Picture() = default;
    explicit Picture(std::string_view bytes);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    bool empty() const { return image_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    void* native() const { return image_; }
    // The decoded pixels, premultiplied ARGB, top-down.
    const std::uint32_t* pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }

private:
    std::vector<std::uint32_t> pixels_;
    void* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Picture bytes with their decoded picture. Picture boxes that show the same
// bytes (the wallpaper on the window and on its backdrop, say) share one:
// one copy of the bytes and one decode. A plain 24-bit BMP keeps no copy
// of its bytes (nor does our own PNG): they are made again from the pixels
// when asked for.
class SharedPicture {
public:
    explicit SharedPicture(std::string_view data);
    std::string bytes() const;
    bool has_bytes(std::string_view data) const;
    Picture picture;

private:
    std::string bytes_of_pixels() const;
    bool matches_pixels(std::string_view data) const;
    std::string bytes_;
    bool remade_ = false;
    bool png_ = false;  // our own PNG (else a 24-bit BMP) when remade
};
// The shared picture of these bytes, decoded now unless another holder
// already has it; nullptr for no bytes.
std::shared_ptr<const SharedPicture> shared_picture(std::string_view bytes);

}  // namespace kit::detail
