/*
 * Converts between LauncherSettings and the settings file's sections and keys. read_settings gives
 * each key a field by its read rule: an empty text means the default, and numbers go through
 * decimal_value and a range check. write_settings runs read_settings over the same ini so that a
 * key keeps its file text when that already reads as the setting or when the player has not
 * changed it since loading. save_settings_file and write_last_select both reload the file and
 * refuse to write one that was not read whole. The rest are the checks and conversions the
 * settings page uses: Java path, memory and window size checks, colour shifting and the colour
 * label.
 */
#include "ui/settings.h"

#include <cstdlib>

#include "core/util/files.h"
#include "program/game_file_catalog.h"
#include "program/state.h"

namespace ui {

namespace {

const char kLaunch[] = "Launch";
const char kGame[] = "Game";
const char kDownload[] = "Download";
const char kTheme[] = "Theme";
const char kNotice[] = "Notice";
const char kProgram[] = "Program";

// Booleans that default to true: only the text "true" or nothing is true.
bool read_default_true(const std::string& v) { return v.empty() || v == "true"; }
// Booleans that default to false: only "false" or nothing is false.
bool read_default_false(const std::string& v) { return !(v.empty() || v == "false"); }
const char* bool_text(bool b) { return b ? "true" : "false"; }

// Only 0..254 is accepted: "300" or "-1" give the fallback, while "abc" parses as 0 and so reads
// as 0.
int32_t read_blur(const std::string& v, int32_t fallback) {
    if (v.empty()) return fallback;
    int64_t n = decimal_value(v);
    return n >= 0 && n <= 254 ? static_cast<int32_t>(n) : fallback;
}

// Command-line text from an edit box, as one line of the file: a line
// break or NUL there separates arguments as a blank does (the launch reads
// it so), and the file cannot hold it.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return text;
}

int32_t clamp_int32(int64_t n) {
    // Saturates: a file value such as "99999999999" becomes INT32_MAX rather than wrapping.
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

}  // namespace

std::string settings_file_path() { return program::data_folder + "\\Tavro.ini"; }

// Skips leading blanks and tabs, takes one sign, then reads digits up to the first non-digit:
// "12abc" gives 12, " -7" gives -7, and "abc" or "-" give 0.
int64_t decimal_value(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Checked before a step that could pass INT64_MAX; the result then saturates to INT64_MAX,
        // or INT64_MIN for a negative text.
        if (n > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

LauncherSettings read_settings(const util::IniFile& ini) {
    LauncherSettings s;
    s.java_path = ini.get(kLaunch, "Java_path");
    s.java_mem = ini.get(kLaunch, "Java_mem");
    s.java_mem_auto = read_default_true(ini.get(kLaunch, "Java_mem_auto"));
    s.version_alone = read_default_false(ini.get(kLaunch, "Version_alone"));
    s.show_game_log = read_default_false(ini.get(kLaunch, "Show_game_log"));
    s.defect_uncheck = read_default_false(ini.get(kLaunch, "Defect_uncheck"));
    s.natives_unzip = read_default_true(ini.get(kLaunch, "Natives_unzip"));
    s.json_fix = read_default_true(ini.get(kLaunch, "Json_fix"));
    s.last_select = ini.get(kLaunch, "last_select");

    s.before_instruct = ini.get(kGame, "Before_instruct");
    s.after_instruct = ini.get(kGame, "After_instruct");
    s.jvm_instruct = ini.get(kGame, "Jvm_instruct");
    s.server_auto_join = read_default_false(ini.get(kGame, "Server_Auto_join"));
    s.server_auto_join_ipport = ini.get(kGame, "Server_Auto_join_ipport");
    std::string w = ini.get(kGame, "Window_width");
    std::string h = ini.get(kGame, "Window_height");
    // Window sizes stay text; an empty key keeps the defaults 854 and 480.
    if (!w.empty()) s.window_width = w;
    if (!h.empty()) s.window_height = h;

    std::string threads = ini.get(kDownload, "download_thread");
    // The thread count is only clamped to int32, with no other range check.
    if (!threads.empty()) s.download_thread = clamp_int32(decimal_value(threads));
    std::string api = ini.get(kDownload, "download_api");
    if (api.empty()) {
        s.download_radio = RADIO_MCBBS;
    } else {
        int64_t n = decimal_value(api);
        // Values outside 0..3 fall back to the default radio, as a missing key does.
        s.download_radio = n >= 0 && n <= 3 ? static_cast<int32_t>(n) : RADIO_MCBBS;
    }

    s.main_blur = read_blur(ini.get(kTheme, "Main_blur"), 10);
    s.page_blur = read_blur(ini.get(kTheme, "Page_blur"), 40);
    s.color_auto = read_default_true(ini.get(kTheme, "Color_Auto"));
    std::string colour = ini.get(kTheme, "Color");
    // Only the low 24 bits are kept, so "-1" reads as 0xFFFFFF.
    if (!colour.empty()) s.color = static_cast<uint32_t>(decimal_value(colour)) & 0xFFFFFFu;

    s.mcbbs_news = read_default_true(ini.get(kNotice, "Mcbbs_news"));
    s.update_notice = read_default_true(ini.get(kProgram, "Update_notice"));
    int64_t after = decimal_value(ini.get(kProgram, "Launch_down"));
    // 1 means close and 2 nothing; anything else, including a missing key (which parses as 0),
    // means minimise.
    s.launch_down = after == 1 ? AFTER_CLOSE : after == 2 ? AFTER_NOTHING : AFTER_MINIMISE;
    const std::pair<const char*, const char*> texts[] = {
        {kLaunch, "Java_path"},      {kLaunch, "Java_mem"},    {kGame, "Before_instruct"},
        {kGame, "After_instruct"},   {kGame, "Jvm_instruct"},  {kGame, "Server_Auto_join_ipport"},
        {kGame, "Window_width"},     {kGame, "Window_height"},
    };
    // Only these eight text keys are checked; each that ini.held reports as not held is listed in
    // unheld.
    for (const auto& [section, key] : texts)
        if (!ini.held(section, key)) s.unheld.push_back(key);
    return s;
}

void write_settings(util::IniFile& ini, const LauncherSettings& s, const SettingsValidity& valid,
                    const LauncherSettings* loaded) {
    // A setting the file already gives (by its key's read rule), or one the
    // player has not changed since the load, keeps the file's own text: a
    // save writes only what the player changed.
    const LauncherSettings was = read_settings(ini);
    const LauncherSettings& start = loaded ? *loaded : was;
    auto put = [&ini](const char* section, const char* key, const std::string& text, bool same) {
        // An empty file text is always written, so a missing key is added even when the setting is
        // unchanged.
        if (same && !ini.get(section, key).empty()) return;
        ini.set(section, key, text);
    };
    using S = LauncherSettings;
    // A setting counts as unchanged when it equals the file's current reading or the loaded value:
    // loaded Main_blur 10, the file now 20 and the player still at 10 keeps 20, while 30 is
    // written.
    auto same = [&](auto S::*field) { return s.*field == was.*field || s.*field == start.*field; };
    // A command-line text is written as one line: as such it is compared.
    auto same_line = [&](const std::string& line, std::string S::*field) {
        // The file's text is already one line, so only the loaded value needs one_line before
        // comparing.
        return line == was.*field || line == one_line(start.*field);
    };
    // An invalid text is skipped whole, so the file keeps its last valid value.
    if (valid.java_path) put(kLaunch, "Java_path", s.java_path, same(&S::java_path));
    if (valid.java_mem) put(kLaunch, "Java_mem", s.java_mem, same(&S::java_mem));
    put(kLaunch, "Java_mem_auto", bool_text(s.java_mem_auto), same(&S::java_mem_auto));
    put(kLaunch, "Version_alone", bool_text(s.version_alone), same(&S::version_alone));
    put(kLaunch, "Show_game_log", bool_text(s.show_game_log), same(&S::show_game_log));
    put(kLaunch, "Defect_uncheck", bool_text(s.defect_uncheck), same(&S::defect_uncheck));
    put(kLaunch, "Natives_unzip", bool_text(s.natives_unzip), same(&S::natives_unzip));
    put(kLaunch, "Json_fix", bool_text(s.json_fix), same(&S::json_fix));
    // An empty choice is never written, leaving the file's own last_select.
    if (!s.last_select.empty()) put(kLaunch, "last_select", s.last_select, same(&S::last_select));
    const std::string before = one_line(s.before_instruct), after = one_line(s.after_instruct),
                      jvm = one_line(s.jvm_instruct), server = one_line(s.server_auto_join_ipport);
    put(kGame, "Before_instruct", before, same_line(before, &S::before_instruct));
    put(kGame, "After_instruct", after, same_line(after, &S::after_instruct));
    put(kGame, "Jvm_instruct", jvm, same_line(jvm, &S::jvm_instruct));
    put(kGame, "Server_Auto_join", bool_text(s.server_auto_join), same(&S::server_auto_join));
    put(kGame, "Server_Auto_join_ipport", server, same_line(server, &S::server_auto_join_ipport));
    if (valid.window_width) put(kGame, "Window_width", s.window_width, same(&S::window_width));
    if (valid.window_height) put(kGame, "Window_height", s.window_height, same(&S::window_height));
    put(kDownload, "download_thread", std::to_string(s.download_thread), same(&S::download_thread));
    put(kDownload, "download_api", std::to_string(s.download_radio), same(&S::download_radio));
    put(kTheme, "Main_blur", std::to_string(s.main_blur), same(&S::main_blur));
    put(kTheme, "Page_blur", std::to_string(s.page_blur), same(&S::page_blur));
    put(kTheme, "Color_Auto", bool_text(s.color_auto), same(&S::color_auto));
    const uint32_t colour = s.color & 0xFFFFFFu;
    // Compared with the colour masked to 24 bits, the same way read_settings masks it.
    put(kTheme, "Color", std::to_string(colour), colour == was.color || colour == (start.color & 0xFFFFFFu));
    put(kNotice, "Mcbbs_news", bool_text(s.mcbbs_news), same(&S::mcbbs_news));
    put(kProgram, "Update_notice", bool_text(s.update_notice), same(&S::update_notice));
    put(kProgram, "Launch_down", std::to_string(s.launch_down), same(&S::launch_down));
}

bool save_settings_file(const std::string& path, const LauncherSettings& s, const SettingsValidity& valid,
                        const LauncherSettings* loaded) {
    // A file that is there but cannot be read is not written over: its
    // keys would be lost. One not read whole is kept aside first.
    bool read = true;
    util::IniFile ini = util::load_ini_file(path, &read);
    // Nothing is written when the file was not read whole.
    if (!read) return false;
    write_settings(ini, s, valid, loaded);
    return util::save_ini_file_keeping(path, ini);
}

std::string read_update_url(const util::IniFile& ini) { return ini.get(kProgram, "Update_url"); }

std::string read_last_select(const std::string& path) {
    return util::load_ini_file(path).get(kLaunch, "last_select");
}

bool write_last_select(const std::string& path, const std::string& version) {
    bool read = true;
    util::IniFile ini = util::load_ini_file(path, &read);
    // The same guard as save_settings_file: an unread file is never overwritten for this one key.
    if (!read) return false;
    ini.set(kLaunch, "last_select", version);
    return util::save_ini_file_keeping(path, ini);
}

int32_t download_source_of_radio(int32_t radio) {
    switch (radio) {
        case RADIO_OFFICIAL: return program::SOURCE_OFFICIAL;
        case RADIO_BMCLAPI: return program::SOURCE_BMCLAPI;
        // The mix radio and any unknown value both map to the default source.
        default: return program::SOURCE_MCBBS;
    }
}

bool is_valid_java_path(const std::string& text) {
    static const std::string kName = "javaw.exe";
    // The suffix is case-sensitive, so "JAVAW.EXE" fails; the file must also exist and not be a
    // directory.
    return text.size() >= kName.size() && text.compare(text.size() - kName.size(), kName.size(), kName) == 0 &&
           util::file_exists(text) && !util::is_directory(text);
}

// Only the leading number counts: "256" and "256MB" pass, while "255" and "abc" fail.
bool is_valid_memory(const std::string& text) { return decimal_value(text) > 255; }

bool is_valid_window_size(const std::string& text, int32_t limit) {
    int64_t n = decimal_value(text);
    // Accepts 1..limit; "0", "abc" and anything wider than the screen fail.
    return n >= 1 && n <= limit;
}

std::string memory_text_for_heap(int32_t heap_mb, bool java_found) {
    // No Java, or a heap under 256, gives "1024".
    if (java_found && heap_mb >= 256) return std::to_string(heap_mb);
    return "1024";
}

uint32_t shift_colour(uint32_t colour, int32_t offset) {
    uint32_t out = 0;
    // Handles bytes 0, 8 and 16 (red, green, blue in 0x00BBGGRR), dropping the top byte:
    // 0x005C5CEE shifted by +30 gives red 255 after clamping, green and blue 122.
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t v = static_cast<int32_t>((colour >> shift) & 0xFF) + offset;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

std::string colour_text(uint32_t colour) {
    // Red is the low byte, blue the third, as LauncherSettings::color stores them.
    unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return "●[R:" + std::to_string(r) + " G:" + std::to_string(g) + " B:" + std::to_string(b) + "]";
}

}  // namespace ui
