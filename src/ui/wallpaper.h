// The main window's wallpaper: a picture picked at random from the
// player's wallpaper folder, fitted to the window, and the blurred and
// darkened copies the pages show.
//
// The player's files are never changed: a picture is fitted to the window
// (or decoded, when it has the window's size) once into a cache under the
// data folder, keyed by the picture's path, size and time, and later
// starts read that plain copy from there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/picture_check.h"
#include "kit/controls.h"

namespace ui {

extern std::vector<std::string> wallpaper_files;
// The pictures pick_random_wallpaper_file passed over: their paths cannot be
// held (see find_wallpaper_files), as shown to the player.
extern std::vector<std::string> unheld_wallpaper_files;
extern uint32_t wallpaper_average_colour;  // 0x00BBGGRR
extern std::string home_wallpaper;
extern std::string add_account_wallpaper;

// ".jpg", ".png", ".jpeg", ".bmg" exactly (with case).
bool is_wallpaper_file_name(const std::string& name);
// Every picture below the folder (sub-folders whose names start with "."
// skipped), in the order found. A path code page 936 lacks a character of
// goes through its short name; one with none is left out and added to
// `unheld`, when given, as shown (those characters as "?").
std::vector<std::string> find_wallpaper_files(const std::string& folder, std::vector<std::string>* unheld = nullptr);
// Fills wallpaper_files from <data folder>\backgroundImage and picks one
// at random; empty when the folder holds none.
std::string pick_random_wallpaper_file();

// A picture of more pixels than imaging::kWallpaperBound allows, or a file
// longer than such a picture can need (145 MB) or than the sides its own
// header declares need (imaging::picture_file_most: 4 bytes a pixel and
// 1 MiB), is passed over, as one that does not decode, having read no more
// than its first 64 KiB; so is a file that starts as no picture. Within
// that, its decode costs no more than a picture of its sides
// (imaging::picture_fits_bound).
constexpr std::uint64_t kMaxWallpaperPixels = imaging::kWallpaperBound.max_pixels;

// The picture at `path` in width x height as a 24-bit BMP: the file's
// bytes when they are one of that size, else the copy from the cache
// (fitted or decoded, made when missing). Empty when the file does not
// decode or is passed over (above); the player's file and the cache's
// other entries are left as they were.
std::string fitted_wallpaper(const std::string& path, int width, int height);

// Picks, fits and sets wallpaper_image and wallpaper_average_colour; tries
// the other pictures, then our own (a calm sky over soft hills, made in
// memory), when a picture does not decode. A folder without pictures gets
// ours as bg1.jpg once the window has shown (keep_wallpaper_copies).
bool load_random_wallpaper(int width, int height);
// Rebuilds home_wallpaper for a blur level (the wallpaper blurred twice,
// then darkened by 60); add_account_wallpaper (darkened by 80 more) follows
// when finish_wallpaper_copies() is next called.
void apply_home_wallpaper_blur(int32_t level);
// The page blur of the settings: the panel's and the pages' copies for a
// level, as imaging::apply_page_wallpaper_blur makes them, and shown by its
// presenter. Copies kept from an earlier start of the same picture and
// level are shown instead of being made again.
void apply_page_wallpaper_level(int32_t level);
// Makes the copy the home page does not show (the add-account page's
// mask) if a rebuild left it behind: whatever shows it calls this first,
// so that a start and an idle window never pay for it.
void finish_wallpaper_copies();
// Keeps the home page's, the bottom panel's and the pages' copies (and the
// picture's mean colour) in the cache, so that the next start of the same
// picture and levels reads them instead of blurring; a kind's other levels
// for the picture are removed.
void keep_wallpaper_copies();
// Once the window shows the home page's and the bottom panel's copies,
// lets go of their bytes: the picture boxes hold the pictures, and the
// home page's stays held (home_wallpaper_picture) for page switches. A
// rebuild of a copy makes its bytes again.
void let_go_of_start_copy_bytes();
// The home page's copy while its bytes are let go; empty otherwise.
const kit::HeldPicture& home_wallpaper_picture();

// Parts of a picture (a window-sized copy), each as a 24-bit BMP, for boxes
// that show only that part of it: the bottom panel and the news panel show
// strips of the panels' copy, and keep those decoded rather than the whole
// window's. A part is clipped to the picture; all are empty when the bytes
// do not decode.
std::vector<std::string> picture_parts(const std::string& bytes, const std::vector<kit::Place>& parts);

// A picture's key for telling copies apart: its size and a sample of its
// bytes (the ends and evenly spaced pieces), so that a copy's megabytes are
// not all read for it.
std::uint64_t picture_key(std::string_view bytes);

// Parts of the panels' copy cut ahead (by the start's worker, while the
// window builds itself) for the boxes that show them, and decoded: the
// boxes find them so. Used when the copy and the places are still these.
struct PanelParts {
    std::uint64_t key = 0;  // picture_key of the copy they were cut from
    std::vector<kit::Place> places;
    std::vector<std::string> bytes;
    std::vector<kit::HeldPicture> held;
};

}  // namespace ui
