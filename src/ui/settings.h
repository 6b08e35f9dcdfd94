// The player's settings and their file, Tavro.ini in the data folder.
//
// The settings page's controls hold the settings while the program runs;
// this unit is what lies between them and the file: the keys, their
// defaults and read rules, the validity of the four checked boxes, and a
// save that writes the whole file at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/ini_file.h"

namespace ui {

// The checked radio of the download sources, as the file stores it.
enum DownloadRadio : int32_t { RADIO_MIX = 0, RADIO_OFFICIAL = 1, RADIO_BMCLAPI = 2, RADIO_MCBBS = 3 };
// What the launcher does once the game's window shows.
enum AfterLaunch : int32_t { AFTER_MINIMISE = 0, AFTER_CLOSE = 1, AFTER_NOTHING = 2 };

struct LauncherSettings {
    // [Launch]
    std::string java_path;  // "" until the Java search or the player fills it
    std::string java_mem;   // "" until the memory rule fills it
    bool java_mem_auto = true;
    bool version_alone = false;
    bool show_game_log = false;
    bool defect_uncheck = false;
    bool natives_unzip = true;
    bool json_fix = true;
    // The version chosen last. The version list writes it when the player
    // chooses; a save writes it too when it is not empty, so a choice the
    // file could not take then is not lost (empty: the file keeps its own).
    std::string last_select;
    // [Game]
    std::string before_instruct;
    std::string after_instruct;
    std::string jvm_instruct;
    bool server_auto_join = false;
    std::string server_auto_join_ipport;
    std::string window_width = "854";
    std::string window_height = "480";
    // [Download]
    int32_t download_thread = 16;
    int32_t download_radio = RADIO_MCBBS;
    // [Theme]
    int32_t main_blur = 10;
    int32_t page_blur = 40;
    bool color_auto = true;
    uint32_t color = 238 | (92 << 8) | (92 << 16);  // 0x00BBGGRR
    // [Notice]
    bool mcbbs_news = true;
    // [Program]
    bool update_notice = true;
    int32_t launch_down = AFTER_MINIMISE;
    // The keys of the text settings above whose value in the file holds
    // characters code page 936 lacks: held with "?" in their place, they
    // cannot be passed on as the file has them (the file keeps them).
    std::vector<std::string> unheld;
};

// Which of the four checked boxes hold a valid text; an invalid one is
// never written, so the file keeps its last valid value.
struct SettingsValidity {
    bool java_path = true;
    bool java_mem = true;
    bool window_width = true;
    bool window_height = true;
};

// <data folder>\Tavro.ini
std::string settings_file_path();

// The settings as the file gives them, by each key's read rule. The Java
// path and the memory stay as stored (empty when missing): filling them
// needs the Java search and the heap figure, which the page runs.
LauncherSettings read_settings(const util::IniFile& ini);
// Writes every key in the file's order; the four checked texts only while
// valid. Keys not written (and keys of no setting) keep what `ini` held, and
// so does a key whose text already reads as the setting, or, given what
// the settings were when they were loaded (`loaded`), a setting the player
// has not changed since: a value the player did not change keeps its
// bytes, and what another program (an editor) wrote there meanwhile. A
// key the file lacks is written.
void write_settings(util::IniFile& ini, const LauncherSettings& s, const SettingsValidity& valid,
                    const LauncherSettings* loaded = nullptr);
// Reads the file again, writes the settings over it and saves it whole
// through a temporary file; false (and the old file untouched) on failure.
// A file that was not read whole is kept aside, never written over.
bool save_settings_file(const std::string& path, const LauncherSettings& s, const SettingsValidity& valid,
                        const LauncherSettings* loaded = nullptr);

// [Program] Update_url: the address of the launcher's update manifest, an
// "https://" address. A packager's setting: no control shows it and a save
// leaves it as the file holds it. Empty (the default, and the build's own
// state: there is no update server yet) means no update is ever looked for.
std::string read_update_url(const util::IniFile& ini);

// The one key the version list keeps: [Launch] last_select.
std::string read_last_select(const std::string& path);
bool write_last_select(const std::string& path, const std::string& version);

// A decimal text's value; a text that is not a number reads as 0.
int64_t decimal_value(std::string_view text);

// The download source (DownloadSource) a checked radio stands for: the mix
// radio downloads from MCBBS, with the scan's own mixing on top.
int32_t download_source_of_radio(int32_t radio);

bool is_valid_java_path(const std::string& text);
bool is_valid_memory(const std::string& text);
// `limit` is the primary screen's width or height in pixels.
bool is_valid_window_size(const std::string& text, int32_t limit);

// The memory box's text when the file holds none, from the heap figure the
// toolkit recommends for the chosen Java (`heap_mb`, 0 for none): a figure
// of 256 MB or more, else "1024", which every Java can start with. The
// launch uses the same rule.
std::string memory_text_for_heap(int32_t heap_mb, bool java_found);

// Each of red, green and blue moved by `offset` and clamped to 0..255.
uint32_t shift_colour(uint32_t colour, int32_t offset);
// "●[R:238 G:92 B:92]": red, green and blue, in that order.
std::string colour_text(uint32_t colour);

}  // namespace ui
