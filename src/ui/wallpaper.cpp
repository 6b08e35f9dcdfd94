#include "ui/wallpaper.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/util/files.h"
#include "core/util/text.h"
#include "imaging/bmp.h"
#include "imaging/gdiplus_types.h"
#include "imaging/gfx.h"
#include "imaging/imaging_globals.h"
#include "imaging/picture.h"
#include "imaging/pixel_array.h"
#include "imaging/skin_image_tools.h"
#include "imaging/stack_blur.h"
#include "imaging/stack_blur_library.h"
#include "imaging/wallpaper_tint.h"
#include "platform/text.h"
#include "program/state.h"

namespace ui {

std::vector<std::string> wallpaper_files;
uint32_t wallpaper_average_colour = 0;
std::string home_wallpaper;
std::string add_account_wallpaper;

namespace {

void collect(const std::wstring& folder, std::vector<std::string>& out, int depth) {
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
        } else {
            std::string narrow = platform::from_wide(name);
            if (is_wallpaper_file_name(narrow)) out.push_back(platform::from_wide(folder) + "\\" + narrow);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    for (const std::wstring& sub : subfolders) collect(folder + L"\\" + sub, out, depth + 1);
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

// The chosen wallpaper's pixels, decoded once at start: every blurred and
// darkened copy is made from them in memory and encoded once, instead of
// going through a picture file at each step.
struct Pixels {
    std::vector<uint32_t> px;  // 0xAARRGGBB, top-down
    uint32_t width = 0;
    uint32_t height = 0;
};
Pixels wallpaper_pixels;
uint64_t pixels_source = 0;  // hash of the picture wallpaper_pixels hold

void pixels_of(const imaging::Picture& picture, Pixels& out) {
    out.width = static_cast<uint32_t>(picture.width());
    out.height = static_cast<uint32_t>(picture.height());
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    size_t i = 0;
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t c = picture.get_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));  // 0x00BBGGRR
            out.px[i++] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        }
}

// A plain 24-bit BMP: made and shown without a coder (the window's first
// frame waits for the home page's copy and the bottom panel's; through a
// JPEG coder those two alone took a quarter of a second under Wine).
std::string encode_picture(const Pixels& p) { return imaging::bmp24_from_argb(p.px.data(), p.width, p.height); }


std::string cache_folder() { return program::data_folder + "\\cache\\wallpaper"; }

// fitted_wallpaper, with the fitted pixels handed back (when asked) from
// the decode it does anyway.
std::string fit_wallpaper(const std::string& path, int width, int height, Pixels* pixels) {
    // The cache first: a picture of another size has its fitted copy there,
    // and one of the window's size its decoded pixels (asked for at every
    // start); either spares decoding the picture, which takes long.
    const std::string key = cache_key(path, width, height);
    const std::string folder = cache_folder();
    const std::string fitted_file = folder + "\\" + key + ".bmp";
    const std::string pixels_file = folder + "\\" + key + ".pixels.bmp";
    // A cache entry of the window's size: its pixels converted only when
    // asked for.
    auto cached = [&](const std::string& file, std::string& bytes) {
        bytes = util::read_file(file);
        uint32_t w = 0, h = 0;
        if (bytes.empty() || !imaging::bmp24_size(bytes, w, h) || w != static_cast<uint32_t>(width) ||
            h != static_cast<uint32_t>(height))
            return false;
        return !pixels || imaging::argb_from_bmp24(bytes, pixels->px, pixels->width, pixels->height);
    };
    // An entry whose pixels are not asked for: its header and size only.
    auto cached_entry = [&](const std::string& file) {
        uint64_t size = 0;
        const std::string head = util::read_file_head(file, imaging::kBmpHeadBytes, size);
        uint32_t w = 0, h = 0;
        return imaging::bmp24_size(head, size, w, h) && w == static_cast<uint32_t>(width) &&
               h == static_cast<uint32_t>(height);
    };
    if (!key.empty()) {
        std::string bytes;
        if (cached(fitted_file, bytes)) return bytes;
        // The decoded copy of a picture of the window's size stands for
        // the picture's own decode.
        if (pixels ? cached(pixels_file, bytes) : cached_entry(pixels_file)) {
            std::string source = util::read_file(path);
            if (!source.empty()) return source;
            if (pixels) *pixels = Pixels();
        }
    }
    std::string bytes = util::read_file(path);
    imaging::Picture picture;
    if (bytes.empty() || !picture.load(bytes)) return {};
    if (picture.width() == width && picture.height() == height) {
        if (pixels) {
            pixels_of(picture, *pixels);
            if (!key.empty() && util::ensure_folder_exists(folder))
                util::write_file_atomic(pixels_file, encode_picture(*pixels));
        }
        return bytes;
    }
    imaging::PixelArray array;
    imaging::PixelArray::Colours source, resized;
    if (!array.from_picture(picture, source) ||
        !array.resize_box_average(source, picture.width(), picture.height(), width, height, resized))
        return {};
    imaging::Picture fitted;
    fitted.create(1, 1, 24);
    if (!array.to_picture(fitted, resized, width, height)) return {};
    std::string out = fitted.to_bmp_bytes();
    if (pixels) pixels_of(fitted, *pixels);
    if (!key.empty() && util::ensure_folder_exists(folder)) util::write_file_atomic(fitted_file, out);
    return out;
}

}  // namespace

bool is_wallpaper_file_name(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    return ext == ".jpg" || ext == ".png" || ext == ".jpeg" || ext == ".bmg";
}

std::vector<std::string> find_wallpaper_files(const std::string& folder) {
    std::vector<std::string> out;
    collect(platform::to_wide(folder), out, 0);
    return out;
}

std::string make_default_wallpaper(int width, int height) {
    imaging::Picture picture;
    if (!picture.create(width, height, 24)) return {};
    // A dusk sky over two ranges of hills, all from simple curves.
    for (int y = 0; y < height; ++y) {
        double t = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            double u = static_cast<double>(x) / width;
            double r = 58 + 120 * t + 20 * u, g = 112 + 70 * t + 10 * u, b = 186 + 30 * t - 20 * u;
            double far_hill = 0.62 + 0.06 * std::sin(u * 6.1 + 0.8) + 0.03 * std::sin(u * 17.0);
            double near_hill = 0.76 + 0.07 * std::sin(u * 4.3 + 2.1) + 0.02 * std::sin(u * 23.0 + 1.0);
            if (t > far_hill) r = 62 + 20 * u, g = 104 + 10 * u, b = 128;
            if (t > near_hill) r = 36 + 10 * u, g = 72 + 8 * u, b = 80;
            double sun = std::hypot(u - 0.72, (t - 0.42) * height / width);
            if (sun < 0.05) r = 255, g = 236, b = 196;
            else if (sun < 0.2 && t < far_hill) {
                double glow = (0.2 - sun) / 0.15;
                r += 80 * glow, g += 50 * glow, b += 10 * glow;
            }
            auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
            picture.set_pixel(x, y, c(r) | (c(g) << 8) | (c(b) << 16));
        }
    }
    imaging::GfxBitmap bitmap;
    if (!bitmap.from_bytes(picture.to_bmp_bytes())) return {};
    return bitmap.save_to_bytes(imaging::ImageFormatJPEG);
}

std::string pick_random_wallpaper_file() {
    std::string folder = program::data_folder + "\\backgroundImage";
    util::ensure_folder_exists(folder);
    wallpaper_files = find_wallpaper_files(folder);
    if (wallpaper_files.empty()) {
        std::string path = folder + "\\bg1.jpg";
        std::string bytes = make_default_wallpaper(960, 576);
        if (!bytes.empty() && util::write_file_atomic(path, bytes)) wallpaper_files.push_back(path);
    }
    if (wallpaper_files.empty()) return {};
    // From 1 to the count: a high end of 0 would mean "any number".
    return wallpaper_files[util::random_int(1, static_cast<uint32_t>(wallpaper_files.size())) - 1];
}

std::string fitted_wallpaper(const std::string& path, int width, int height) {
    return fit_wallpaper(path, width, height, nullptr);
}

namespace {

bool decode_pixels(const std::string& bytes, Pixels& out) {
    imaging::GfxBitmap bitmap;
    if (bytes.empty() || !bitmap.from_bytes(bytes)) return false;
    const uint32_t w = bitmap.width(), h = bitmap.height();
    imaging::BitmapData data;
    if (w == 0 || h == 0 ||
        !bitmap.lock_bits(imaging::Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)},
                          imaging::ImageLockModeRead, imaging::PixelFormat32bppARGB, data))
        return false;
    out.width = w;
    out.height = h;
    out.px.resize(static_cast<size_t>(w) * h);
    auto* rows = static_cast<const unsigned char*>(static_cast<const void*>(data.scan0));
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(out.px.data() + static_cast<size_t>(y) * w, rows + static_cast<ptrdiff_t>(y) * data.stride, w * 4);
    bitmap.unlock_bits(data);
    return true;
}

// A black layer of `alpha` (0..255) over every pixel, as a fill would lay it.
void veil(Pixels& p, uint32_t alpha) {
    const uint32_t keep = 255 - alpha;
    for (uint32_t& c : p.px) {
        uint32_t r = ((c >> 16) & 255) * keep, g = ((c >> 8) & 255) * keep, b = (c & 255) * keep;
        c = (c & 0xFF000000u) | (((r + 127) / 255) << 16) | (((g + 127) / 255) << 8) | ((b + 127) / 255);
    }
}

// The level's blur, then the second pass of radius 10 every blurred
// wallpaper gets.
void blur_twice(Pixels& p, int32_t level) {
    if (level <= 0) return;
    imaging::stack_blur_pixels(p.px.data(), p.width, p.height, static_cast<uint32_t>(std::min(level, 254)));
    imaging::stack_blur_pixels(p.px.data(), p.width, p.height, 10);
}

// Where the wallpaper was loaded from, so that its pixels can be read
// again from the cache after release_wallpaper_pixels().
std::string loaded_path;
std::string loaded_key;  // its cache key; empty for our own picture made in memory
int loaded_width = 0;
int loaded_height = 0;

bool have_pixels() {
    const uint64_t source = util::fnv1a_64(imaging::wallpaper_image);
    if (!wallpaper_pixels.px.empty() && pixels_source == source) return true;
    wallpaper_pixels = Pixels();
    pixels_source = source;
    if (!loaded_path.empty()) {
        Pixels again;
        std::string bytes = fit_wallpaper(loaded_path, loaded_width, loaded_height, &again);
        if (!again.px.empty() && util::fnv1a_64(bytes) == source) {
            wallpaper_pixels = std::move(again);
            return true;
        }
    }
    return decode_pixels(imaging::wallpaper_image, wallpaper_pixels);
}

// The working copy one rebuild blurs and darkens: the buffer is kept
// between rebuilds (fresh memory of this size is slow to come by).
Pixels scratch;

// The wallpaper blurred for the level, then darkened by each veil in turn.
std::string blurred_copy(int32_t level, std::initializer_list<uint32_t> veils) {
    scratch.width = wallpaper_pixels.width;
    scratch.height = wallpaper_pixels.height;
    scratch.px.assign(wallpaper_pixels.px.begin(), wallpaper_pixels.px.end());
    blur_twice(scratch, level);
    for (uint32_t alpha : veils) veil(scratch, alpha);
    return encode_picture(scratch);
}

// The copies the home page does not show, made when first asked for
// (finish_wallpaper_copies): the blur level each waits for, or -1.
int32_t add_account_level = -1;
int32_t page_level = -1;

// The mean red, green and blue of the wallpaper (0x00BBGGRR), each truncated.
uint32_t average_of_wallpaper() {
    if (!have_pixels() || wallpaper_pixels.px.empty()) return 0;
    double r = 0, g = 0, b = 0;
    for (uint32_t c : wallpaper_pixels.px) {
        r += (c >> 16) & 255;
        g += (c >> 8) & 255;
        b += c & 255;
    }
    const double n = static_cast<double>(wallpaper_pixels.px.size());
    return static_cast<uint32_t>(r / n) | (static_cast<uint32_t>(g / n) << 8) | (static_cast<uint32_t>(b / n) << 16);
}

// The copies every start shows (the home page's and the bottom panel's)
// are kept in the cache for the picture and blur level they were made
// for, so that a start does not blur: "<key>.<kind>-<level>.bmp", one
// level per kind, written once the window has shown.
struct StartCopy {
    const char* kind;
    std::string* bytes;
    int32_t level;  // of the copy in *bytes; -1: none, or not the picture's own
};
StartCopy home_copy{"home", &home_wallpaper, -1};
// The home page's copy while its bytes are let go.
kit::HeldPicture home_held;
StartCopy panel_copy{"panel", &imaging::panel_wallpaper, -1};

std::string copy_file(const StartCopy& copy, int32_t level) {
    return cache_folder() + "\\" + loaded_key + "." + copy.kind + "-" + std::to_string(level) + ".bmp";
}

std::string average_file() { return cache_folder() + "\\" + loaded_key + ".average"; }

// The copy at `level` with `veil`: from the cache when a start made it
// before, else blurred now; false when the picture cannot be decoded.
bool make_start_copy(StartCopy& copy, int32_t level, uint32_t veil) {
    // Made already for this picture and level (the start makes its copies
    // ahead, while the window builds itself).
    if (copy.level == level && !copy.bytes->empty()) return true;
    copy.level = -1;
    if (!loaded_key.empty()) {
        std::string bytes = util::read_file(copy_file(copy, level));
        uint32_t w = 0, h = 0;
        if (imaging::bmp24_size(bytes, w, h) && static_cast<int>(w) == loaded_width &&
            static_cast<int>(h) == loaded_height) {
            *copy.bytes = std::move(bytes);
            copy.level = level;
            return true;
        }
    }
    if (!have_pixels()) return false;
    *copy.bytes = blurred_copy(level, {veil});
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
                               platform::to_wide(copy.kind) + L"-*.bmp").c_str(), &fd);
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
    std::string text = util::read_file(average_file());
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    out = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

}  // namespace

bool load_random_wallpaper(int width, int height) {
    std::string first = pick_random_wallpaper_file();
    std::vector<std::string> order;
    if (!first.empty()) order.push_back(first);
    for (const std::string& f : wallpaper_files)
        if (f != first) order.push_back(f);
    std::string image;
    Pixels pixels;
    loaded_path.clear();
    loaded_key.clear();
    loaded_width = width;
    loaded_height = height;
    bool average_known = false;
    for (const std::string& path : order) {
        // With the mean colour kept from an earlier start, the pixels are
        // not needed until a copy is missing from the cache.
        loaded_key = cache_key(path, width, height);
        average_known = read_cached_average(wallpaper_average_colour);
        image = fit_wallpaper(path, width, height, average_known ? nullptr : &pixels);
        if (!image.empty()) {
            loaded_path = path;
            break;
        }
    }
    if (image.empty()) {
        loaded_key.clear();
        average_known = false;
        // Nothing of the folder decodes: show our own picture, in memory.
        std::string own = make_default_wallpaper(width, height);
        imaging::Picture p;
        if (p.load(own)) image = own;
    }
    imaging::wallpaper_image = image;
    wallpaper_pixels = Pixels();
    pixels_source = 0;
    if (!pixels.px.empty()) {
        // The fit decoded it already.
        wallpaper_pixels = std::move(pixels);
        pixels_source = util::fnv1a_64(image);
    }
    add_account_level = page_level = -1;
    home_copy.level = panel_copy.level = -1;
    home_held = kit::HeldPicture();
    if (!average_known) wallpaper_average_colour = average_of_wallpaper();
    return !image.empty();
}


void apply_home_wallpaper_blur(int32_t level) {
    home_held = kit::HeldPicture();
    add_account_level = -1;
    if (!make_start_copy(home_copy, level, 60)) {
        home_wallpaper = imaging::wallpaper_image;
        add_account_wallpaper = imaging::wallpaper_image;
        return;
    }
    add_account_level = level;
}

void apply_page_wallpaper_level(int32_t level) {
    page_level = -1;
    if (!make_start_copy(panel_copy, level, 20)) {
        imaging::panel_wallpaper = imaging::wallpaper_image;
        imaging::page_wallpaper = imaging::wallpaper_image;
        return;
    }
    page_level = level;
}

void keep_wallpaper_copies() {
    if (loaded_key.empty() || !util::ensure_folder_exists(cache_folder())) return;
    keep_start_copy(home_copy);
    keep_start_copy(panel_copy);
    uint32_t cached = 0;
    if (!read_cached_average(cached) || cached != wallpaper_average_colour) {
        char text[9];
        snprintf(text, sizeof text, "%08x", wallpaper_average_colour);
        util::write_file_atomic(average_file(), text);
    }
}

void finish_wallpaper_copies() {
    if (add_account_level < 0 && page_level < 0) return;
    if (!have_pixels()) {
        if (add_account_level >= 0) add_account_wallpaper = imaging::wallpaper_image;
        if (page_level >= 0) imaging::page_wallpaper = imaging::wallpaper_image;
    } else {
        if (add_account_level >= 0) add_account_wallpaper = blurred_copy(add_account_level, {60, 80});
        if (page_level >= 0) imaging::page_wallpaper = blurred_copy(page_level, {20, 70});
    }
    add_account_level = page_level = -1;
}

void let_go_of_start_copy_bytes() {
    if (!home_wallpaper.empty()) {
        // The same picture the home page's box shows: found, not decoded.
        home_held = kit::prepare_picture(home_wallpaper);
        if (!home_held) return;  // no picture held: the bytes stay
        std::string().swap(home_wallpaper);
    }
    // Nothing reads the panel's bytes until a rebuild makes them again.
    imaging::Bytes().swap(imaging::panel_wallpaper);
}

const kit::HeldPicture& home_wallpaper_picture() { return home_held; }

void release_wallpaper_pixels() {
    wallpaper_pixels = Pixels();
    scratch = Pixels();
    pixels_source = 0;
}

}  // namespace ui
