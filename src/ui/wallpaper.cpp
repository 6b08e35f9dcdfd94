#include "ui/wallpaper.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "core/util/files.h"
#include "core/util/text.h"
#include "imaging/gdiplus_types.h"
#include "imaging/gfx.h"
#include "imaging/imaging_globals.h"
#include "imaging/picture.h"
#include "imaging/pixel_array.h"
#include "imaging/skin_image_tools.h"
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
    // FNV-1a, 64 bits: a cache name, not a secret.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string wallpaper_image_bytes;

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
    std::string bytes = util::read_file(path);
    imaging::Picture picture;
    if (bytes.empty() || !picture.load(bytes)) return {};
    if (picture.width() == width && picture.height() == height) return bytes;

    std::string key = cache_key(path, width, height);
    std::string cache = program::data_folder + "\\cache\\wallpaper\\" + key + ".bmp";
    if (!key.empty()) {
        std::string cached = util::read_file(cache);
        imaging::Picture check;
        if (!cached.empty() && check.load(cached) && check.width() == width && check.height() == height)
            return cached;
    }
    imaging::PixelArray pixels;
    imaging::PixelArray::Colours source, resized;
    if (!pixels.from_picture(picture, source) ||
        !pixels.resize_box_average(source, picture.width(), picture.height(), width, height, resized))
        return {};
    imaging::Picture fitted;
    fitted.create(1, 1, 24);
    if (!pixels.to_picture(fitted, resized, width, height)) return {};
    std::string out = fitted.to_bmp_bytes();
    if (!key.empty() && util::ensure_folder_exists(program::data_folder + "\\cache\\wallpaper"))
        util::write_file_atomic(cache, out);
    return out;
}

bool load_random_wallpaper(int width, int height) {
    std::string first = pick_random_wallpaper_file();
    std::vector<std::string> order;
    if (!first.empty()) order.push_back(first);
    for (const std::string& f : wallpaper_files)
        if (f != first) order.push_back(f);
    std::string image;
    for (const std::string& path : order) {
        image = fitted_wallpaper(path, width, height);
        if (!image.empty()) break;
    }
    if (image.empty()) {
        // Nothing of the folder decodes: show our own picture, in memory.
        std::string own = make_default_wallpaper(width, height);
        imaging::Picture p;
        if (p.load(own)) image = own;
    }
    imaging::wallpaper_image = image;
    wallpaper_average_colour =
        imaging::skin_image_tools ? imaging::skin_image_tools->average_colour(image) : 0;
    return !image.empty();
}

void apply_home_wallpaper_blur(int32_t level) {
    const std::string& image = imaging::wallpaper_image;
    std::string base = image;
    if (level != 0 && imaging::skin_image_tools) {
        std::string blurred = imaging::skin_image_tools->stack_blur_image(image, static_cast<uint32_t>(level));
        if (!blurred.empty()) {
            base = blurred;
            if (imaging::stack_blur_library) {
                std::string second = blurred;
                if (!imaging::stack_blur_library->blur(second).empty()) base = second;
            }
        }
    }
    std::string tinted = imaging::tint_image(base, -60);
    home_wallpaper = tinted.empty() ? base : tinted;
    std::string darker = imaging::tint_image(home_wallpaper, -80);
    add_account_wallpaper = darker.empty() ? home_wallpaper : darker;
}

}  // namespace ui
