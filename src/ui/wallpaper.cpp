#include "ui/wallpaper.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/util/files.h"
#include "core/util/text.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_types.h"
#include "imaging/gfx.h"
#include "imaging/imaging_globals.h"
#include "imaging/picture.h"
#include "imaging/picture_check.h"
#include "imaging/picture_file.h"
#include "imaging/pixel_array.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur.h"
#include "imaging/stack_blur_library.h"
#include "imaging/wallpaper_tint.h"
#include "platform/text.h"
#include "program/state.h"

namespace ui {

std::vector<std::string> wallpaper_files;
std::vector<std::string> unheld_wallpaper_files;
uint32_t wallpaper_average_colour = 0;
std::string home_wallpaper;
std::string add_account_wallpaper;

namespace {

void collect(const std::wstring& folder, std::vector<std::string>& out, std::vector<std::string>* unheld, int depth) {
    if (depth > 32) return;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> subfolders;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name[0] != L'.' && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subfolders.push_back(name);
        } else if (is_wallpaper_file_name(platform::shown_in_code_page(name))) {
            // A name (or folder) the code page lacks a character of goes by
            // its short name; one with none is passed over and told.
            bool held = false;
            std::string path = platform::path_in_code_page(folder + L"\\" + name, &held);
            if (held)
                out.push_back(std::move(path));
            else if (unheld)
                unheld->push_back(std::move(path));
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const std::wstring& sub : subfolders) collect(folder + L"\\" + sub, out, unheld, depth + 1);
}

// A stable key for the cache: the source's path, size and last write time.
std::string cache_key(const std::string& path, int width, int height) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(platform::to_wide(path).c_str(), GetFileExInfoStandard, &data)) return {};
    std::string key = path + "|" + std::to_string(data.nFileSizeHigh) + ":" + std::to_string(data.nFileSizeLow) +
                      "|" + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
                      std::to_string(data.ftLastWriteTime.dwLowDateTime) + "|" + std::to_string(width) + "x" +
                      std::to_string(height);
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(util::fnv1a_64(key)));
    return text;
}

// The opaque pixels of a decoded picture, top-down 0xFFRRGGBB.
std::vector<uint32_t> pixels_of(const imaging::Picture& picture) {
    std::vector<uint32_t> px(static_cast<size_t>(picture.width()) * picture.height());
    size_t i = 0;
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            uint32_t c = picture.get_pixel(x, y);  // 0x00BBGGRR
            px[i++] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
    return px;
}

std::string cache_folder() { return program::data_folder + "\\cache\\wallpaper"; }
// The plain copy of the picture under `key`.
std::string fitted_file(const std::string& key) { return cache_folder() + "\\" + key + ".bmp"; }

// The picture in the window's size as a plain 24-bit BMP: every blurred and
// darkened copy is made from it, and those steps read and write such
// pictures (and our own PNGs) without a coder. A picture of another size
// is fitted, one of the window's size decoded, once: the result waits in
// the cache for later starts, which then decode nothing.
std::string fit_wallpaper(const std::string& path, int width, int height) {
    const std::string key = cache_key(path, width, height);
    const std::string folder = cache_folder();
    auto right_size = [&](const std::string& bytes) {
        uint32_t w = 0, h = 0;
        return imaging::bmp24_size(bytes, w, h) && w == static_cast<uint32_t>(width) &&
               h == static_cast<uint32_t>(height);
    };
    if (!key.empty()) {
        // Our own copy: read no further than a BMP of the size is long.
        const uint64_t plain_size = 54 + ((static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3}) * height;
        std::string bytes = util::read_file(fitted_file(key), nullptr, plain_size);
        if (right_size(bytes)) return bytes;
    }
    // The header is looked at first, and the sides it declares are within
    // the bound, before the file is read whole or the decoder makes pixels.
    std::string bytes = imaging::read_picture_file(path, imaging::kWallpaperBound);
    if (bytes.empty()) return {};
    // Already what the copies are made from: used as it is.
    if (right_size(bytes)) return bytes;
    imaging::Picture picture;
    if (!picture.load(bytes)) return {};
    std::string out;
    if (picture.width() == width && picture.height() == height) {
        const std::vector<uint32_t> px = pixels_of(picture);
        out = imaging::bmp24_from_argb(px.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    } else {
        imaging::PixelArray array;
        imaging::PixelArray::Colours source, resized;
        if (!array.from_picture(picture, source) ||
            !array.resize_box_average(source, picture.width(), picture.height(), width, height, resized))
            return {};
        imaging::Picture fitted;
        fitted.create(1, 1, 24);
        if (!array.to_picture(fitted, resized, width, height)) return {};
        out = fitted.to_bmp_bytes();
    }
    if (!key.empty() && !out.empty() && util::ensure_folder_exists(folder)) util::write_file_atomic(fitted_file(key), out);
    return out;
}

}  // namespace

bool is_wallpaper_file_name(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    return ext == ".jpg" || ext == ".png" || ext == ".jpeg" || ext == ".bmg";
}

std::vector<std::string> find_wallpaper_files(const std::string& folder, std::vector<std::string>* unheld) {
    std::vector<std::string> out;
    collect(platform::to_wide(folder), out, unheld, 0);
    return out;
}

namespace {

// Our own picture as a plain 24-bit BMP: a dusk sky over two ranges of
// hills, all from simple curves. The hills' lines depend on the column
// alone and are worked out once per column: a player's first start waits
// for this picture.
std::string default_wallpaper_bmp(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<double> far_hill(static_cast<size_t>(width)), near_hill(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double u = static_cast<double>(x) / width;
        far_hill[x] = 0.62 + 0.06 * std::sin(u * 6.1 + 0.8) + 0.03 * std::sin(u * 17.0);
        near_hill[x] = 0.76 + 0.07 * std::sin(u * 4.3 + 2.1) + 0.02 * std::sin(u * 23.0 + 1.0);
    }
    auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
    std::vector<uint32_t> px(static_cast<size_t>(width) * height);
    uint32_t* out = px.data();
    for (int y = 0; y < height; ++y) {
        const double t = static_cast<double>(y) / height;
        const double dy = (t - 0.42) * height / width;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            double r = 58 + 120 * t + 20 * u, g = 112 + 70 * t + 10 * u, b = 186 + 30 * t - 20 * u;
            if (t > far_hill[x]) r = 62 + 20 * u, g = 104 + 10 * u, b = 128;
            if (t > near_hill[x]) r = 36 + 10 * u, g = 72 + 8 * u, b = 80;
            const double dx = u - 0.72, sun_squared = dx * dx + dy * dy;
            if (sun_squared < 0.05 * 0.05) {
                r = 255, g = 236, b = 196;
            } else if (sun_squared < 0.2 * 0.2 && t < far_hill[x]) {
                const double glow = (0.2 - std::sqrt(sun_squared)) / 0.15;
                r += 80 * glow, g += 50 * glow, b += 10 * glow;
            }
            *out++ = 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
        }
    }
    return imaging::bmp24_from_argb(px.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

std::string jpeg_of(const std::string& bmp) {
    imaging::GfxBitmap bitmap;
    if (bmp.empty() || !bitmap.from_bytes(bmp)) return {};
    return bitmap.save_to_bytes(imaging::ImageFormatJPEG);
}

// The picture folder the start found empty gets our picture as its first
// file, written once the window has shown (keep_wallpaper_copies): a
// player's first start does not wait for it to be coded.
std::string default_file_due;

}  // namespace

std::string pick_random_wallpaper_file() {
    std::string folder = program::data_folder + "\\backgroundImage";
    util::ensure_folder_exists(folder);
    unheld_wallpaper_files.clear();
    wallpaper_files = find_wallpaper_files(folder, &unheld_wallpaper_files);
    if (wallpaper_files.empty()) return {};
    // From 1 to the count: a high end of 0 would mean "any number".
    return wallpaper_files[util::random_int(1, static_cast<uint32_t>(wallpaper_files.size())) - 1];
}

std::string fitted_wallpaper(const std::string& path, int width, int height) {
    return fit_wallpaper(path, width, height);
}

namespace {

// Where the wallpaper was loaded from: the cache keeps its copies under
// the picture's key (empty for our own picture made in memory).
std::string loaded_key;
std::string loaded_path;  // empty for our own picture made in memory
int loaded_width = 0;
int loaded_height = 0;

// The add-account copy, made when first asked for (finish_wallpaper_copies):
// the home blur level it waits for, or -1.
int32_t add_account_level = -1;

// The copies every start shows (the home page's, the bottom panel's and
// the pages') are kept in the cache for the picture and blur level they
// were made for, so that a start does not blur: "<key>.<kind>-<level>.png",
// one level per kind, written once the window has shown.
struct StartCopy {
    const char* kind;
    std::string* bytes;
    int32_t level;  // of the copy in *bytes; -1: none, or not the picture's own
};
StartCopy home_copy{"home", &home_wallpaper, -1};
// The home page's copy while its bytes are let go.
kit::HeldPicture home_held;
StartCopy panel_copy{"panel", &imaging::panel_wallpaper, -1};
StartCopy page_copy{"page", &imaging::page_wallpaper, -1};

std::string copy_file(const StartCopy& copy, int32_t level) {
    return cache_folder() + "\\" + loaded_key + "." + copy.kind + "-" + std::to_string(level) + ".png";
}

std::string average_file() { return cache_folder() + "\\" + loaded_key + ".average"; }

// The kept copy of `copy`'s kind at `level` into *copy.bytes; false when
// the cache has none of the window's size.
bool read_kept_copy(StartCopy& copy, int32_t level) {
    if (loaded_key.empty()) return false;
    // Our own PNG of the window's size: its rows uncompressed and headers
    // are the most it can be.
    std::string bytes = util::read_file(copy_file(copy, level), nullptr,
                                        static_cast<uint64_t>(loaded_width) * loaded_height * 4 + (64u << 10));
    uint32_t w = 0, h = 0;
    if (!imaging::png24_size(bytes, w, h) || static_cast<int>(w) != loaded_width ||
        static_cast<int>(h) != loaded_height)
        return false;
    *copy.bytes = std::move(bytes);
    copy.level = level;
    return true;
}

void keep_start_copy(const StartCopy& copy) {
    if (loaded_key.empty() || copy.level < 0 || copy.bytes->empty()) return;
    const std::string file = copy_file(copy, copy.level);
    if (!util::file_exists(file)) util::write_file_atomic(file, *copy.bytes);
    // The kind's other levels for this picture are of no further use.
    const std::wstring folder = platform::to_wide(cache_folder());
    const std::wstring keep = platform::to_wide(file);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\" + platform::to_wide(loaded_key) + L"." +
                               platform::to_wide(copy.kind) + L"-*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> old;
    do {
        std::wstring path = folder + L"\\" + fd.cFileName;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && path != keep) old.push_back(path);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const std::wstring& path : old) DeleteFileW(path.c_str());
}

bool read_cached_average(uint32_t& out) {
    if (loaded_key.empty()) return false;
    std::string text = util::read_file(average_file(), nullptr, 8);
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    out = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

// The wallpaper is let go while the launcher idles: a rebuild reads its
// plain copy again (from the cache, without a coder).
void have_wallpaper_image() {
    if (imaging::wallpaper_image.empty() && !loaded_path.empty())
        imaging::wallpaper_image = fit_wallpaper(loaded_path, loaded_width, loaded_height);
}

// The home page's copy at `level`: kept from an earlier start, else made:
// the wallpaper blurred twice and darkened by 60.
void make_home_copy(int32_t level) {
    if (home_copy.level == level && !home_wallpaper.empty()) return;
    if (read_kept_copy(home_copy, level)) return;
    have_wallpaper_image();
    home_wallpaper = imaging::blur_and_tint_wallpaper(imaging::wallpaper_image, level, -60);
    home_copy.level = level;
}

}  // namespace

bool load_random_wallpaper(int width, int height) {
    std::string first = pick_random_wallpaper_file();
    std::vector<std::string> order;
    if (!first.empty()) order.push_back(first);
    for (const std::string& f : wallpaper_files)
        if (f != first) order.push_back(f);
    std::string image;
    loaded_key.clear();
    loaded_path.clear();
    loaded_width = width;
    loaded_height = height;
    for (const std::string& path : order) {
        loaded_key = cache_key(path, width, height);
        image = fit_wallpaper(path, width, height);
        if (!image.empty()) {
            loaded_path = path;
            break;
        }
    }
    bool average_known = !image.empty() && read_cached_average(wallpaper_average_colour);
    default_file_due.clear();
    if (image.empty()) {
        loaded_key.clear();
        average_known = false;
        // Nothing of the folder decodes: show our own picture, made in
        // memory; a folder without pictures gets it as a file.
        image = default_wallpaper_bmp(width, height);
        if (wallpaper_files.empty() && !image.empty())
            default_file_due = program::data_folder + "\\backgroundImage\\bg1.jpg";
    }
    imaging::wallpaper_image = image;
    add_account_level = -1;
    home_copy.level = panel_copy.level = page_copy.level = -1;
    home_held = kit::HeldPicture();
    // With the mean colour kept from an earlier start, the picture's pixels
    // are not read for it.
    if (!average_known) wallpaper_average_colour = imaging::SkinImageTools().average_colour(image);
    return !image.empty();
}

void apply_home_wallpaper_blur(int32_t level) {
    home_held = kit::HeldPicture();
    add_account_level = -1;
    have_wallpaper_image();
    if (imaging::wallpaper_image.empty()) {
        home_wallpaper.clear();
        add_account_wallpaper.clear();
        return;
    }
    make_home_copy(level);
    add_account_level = level;
}

namespace {

// The page blur of the level made anew: both copies, shown.
void blur_pages(int32_t level) {
    have_wallpaper_image();
    imaging::apply_page_wallpaper_blur(level);
    panel_copy.level = page_copy.level = imaging::panel_wallpaper.empty() ? -1 : level;
}

}  // namespace

void apply_page_wallpaper_level(int32_t level) {
    // Made already for this picture and level (the start makes it ahead,
    // while the window builds itself), or kept from an earlier start: the
    // panels' copy is shown, and the pages' follows when a page shows it.
    const bool made = panel_copy.level == level && !imaging::panel_wallpaper.empty();
    if (made || read_kept_copy(panel_copy, level)) {
        if (page_copy.level != level) {
            page_copy.level = -1;
            imaging::Bytes().swap(imaging::page_wallpaper);
        }
        imaging::present_page_wallpapers();
        return;
    }
    blur_pages(level);
}

namespace {

// Writes our picture into the empty picture folder (unless a picture of
// that name came meanwhile), with the plain copy the next start reads in
// place of decoding it; the start's copies are then kept for that file.
void write_default_wallpaper_file() {
    const std::string path = std::exchange(default_file_due, {});
    if (imaging::wallpaper_image.empty() || util::file_exists(path)) return;
    const std::string jpeg = jpeg_of(imaging::wallpaper_image);
    if (jpeg.empty() || !util::ensure_folder_exists(util::folder_of_path(path)) ||
        !util::write_file_atomic(path, jpeg))
        return;
    wallpaper_files.push_back(path);
    const std::string key = cache_key(path, loaded_width, loaded_height);
    if (key.empty() || !util::ensure_folder_exists(cache_folder()) ||
        !util::write_file_atomic(fitted_file(key), imaging::wallpaper_image))
        return;
    loaded_key = key;
    loaded_path = path;
}

}  // namespace

void keep_wallpaper_copies() {
    if (!default_file_due.empty()) write_default_wallpaper_file();
    if (loaded_key.empty() || !util::ensure_folder_exists(cache_folder())) return;
    keep_start_copy(home_copy);
    keep_start_copy(panel_copy);
    keep_start_copy(page_copy);
    uint32_t cached = 0;
    if (!read_cached_average(cached) || cached != wallpaper_average_colour) {
        char text[9];
        snprintf(text, sizeof text, "%08x", wallpaper_average_colour);
        util::write_file_atomic(average_file(), text);
    }
}

void finish_wallpaper_copies() {
    const int32_t level = panel_copy.level;
    if (level >= 0 && (page_copy.level != level || imaging::page_wallpaper.empty()) &&
        !read_kept_copy(page_copy, level))
        blur_pages(level);
    if (add_account_level < 0) return;
    // The home page's bytes may have been let go meanwhile.
    make_home_copy(add_account_level);
    add_account_wallpaper = imaging::tint_image(home_wallpaper, -80);
    add_account_level = -1;
}

void let_go_of_start_copy_bytes() {
    if (!home_wallpaper.empty()) {
        // The same picture the home page's box shows: found, not decoded.
        home_held = kit::prepare_picture(home_wallpaper);
        if (!home_held) return;  // no picture held: the bytes stay
        std::string().swap(home_wallpaper);
    }
    // Nothing reads the panel's and pages' bytes until a rebuild or a page
    // that shows them reads them again (kept in the cache by then), nor the
    // picture's own until a rebuild.
    imaging::Bytes().swap(imaging::panel_wallpaper);
    if (!loaded_key.empty() && page_copy.level >= 0 && util::file_exists(copy_file(page_copy, page_copy.level)))
        imaging::Bytes().swap(imaging::page_wallpaper);
    if (!loaded_path.empty()) imaging::Bytes().swap(imaging::wallpaper_image);
}

const kit::HeldPicture& home_wallpaper_picture() { return home_held; }

std::uint64_t picture_key(std::string_view bytes) {
    constexpr std::size_t kPiece = 16, kPieces = 256;
    if (bytes.size() <= kPiece * (kPieces + 2)) return util::fnv1a_64(bytes);
    std::string sample = std::to_string(bytes.size());
    const std::size_t step = (bytes.size() - kPiece) / kPieces;
    for (std::size_t i = 0; i < kPieces; ++i) sample.append(bytes.substr(i * step, kPiece));
    sample.append(bytes.substr(bytes.size() - kPiece));
    return util::fnv1a_64(sample);
}

std::vector<std::string> picture_parts(const std::string& bytes, const std::vector<kit::Place>& parts) {
    std::vector<std::string> out(parts.size());
    if (bytes.empty()) return out;
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
    if (!imaging::read_own_picture(bytes, pixels, width, height)) {
        // Not one of our own copies: decoded by the system's coder.
        imaging::Picture picture;
        if (!picture.load(bytes) || picture.width() < 1 || picture.height() < 1) return out;
        width = static_cast<std::uint32_t>(picture.width());
        height = static_cast<std::uint32_t>(picture.height());
        pixels.resize(static_cast<size_t>(width) * height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t c = picture.get_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
                pixels[static_cast<size_t>(y) * width + x] =
                    0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
            }
    }
    std::vector<std::uint32_t> cut;
    for (size_t i = 0; i < parts.size(); ++i) {
        const kit::Place& p = parts[i];
        const int64_t left = std::max<int64_t>(p.left, 0), top = std::max<int64_t>(p.top, 0);
        const int64_t right = std::min<int64_t>(int64_t{p.left} + p.width, width);
        const int64_t bottom = std::min<int64_t>(int64_t{p.top} + p.height, height);
        if (right <= left || bottom <= top) continue;
        const auto w = static_cast<std::uint32_t>(right - left), h = static_cast<std::uint32_t>(bottom - top);
        cut.resize(static_cast<size_t>(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(&cut[static_cast<size_t>(y) * w], &pixels[static_cast<size_t>(top + y) * width + left],
                        w * sizeof(std::uint32_t));
        out[i] = imaging::bmp24_from_argb(cut.data(), w, h);
    }
    return out;
}

}  // namespace ui
