// The game's options.txt: a new record, reading it, merging a record into it.
#include "launch/toolkit/game_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/json/json_document.h"
#include "core/util/files.h"
#include "core/util/text.h"
#include "launch/detail/toolkit_files.h"
#include "launch/game_paths.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "launch/version.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

namespace {

enum class Kind { Text, Integer, Float, List };

struct Field {
    const char* key;
    Kind kind;
    std::string GameOptions::*text = nullptr;
    int32_t GameOptions::*integer = nullptr;
    float GameOptions::*real = nullptr;
    std::vector<std::string> GameOptions::*list = nullptr;
};

constexpr Field T(const char* key, std::string GameOptions::*m) { return {key, Kind::Text, m, nullptr, nullptr, nullptr}; }
constexpr Field I(const char* key, int32_t GameOptions::*m) { return {key, Kind::Integer, nullptr, m, nullptr, nullptr}; }
constexpr Field F(const char* key, float GameOptions::*m) { return {key, Kind::Float, nullptr, nullptr, m, nullptr}; }
constexpr Field L(const char* key, std::vector<std::string> GameOptions::*m) {
    return {key, Kind::List, nullptr, nullptr, nullptr, m};
}

using G = GameOptions;
// Maps each options.txt key to the GameOptions member it fills. Parsing and merging look keys up
// here without regard to case, and new_game_options walks this table to mark every field unset.
const Field kFields[] = {
    T("version", &G::version), T("invertYMouse", &G::invertYMouse), I("mouseSensitivity", &G::mouseSensitivity),
    F("fov", &G::fov), I("gamma", &G::gamma), F("saturation", &G::saturation),
    I("renderDistance", &G::renderDistance), I("guiScale", &G::guiScale), I("particles", &G::particles),
    T("bobView", &G::bobView), I("maxFps", &G::maxFps), T("fboEnable", &G::fboEnable),
    I("difficulty", &G::difficulty), T("fancyGraphics", &G::fancyGraphics), T("ao", &G::ao),
    F("biomeBlendRadius", &G::biomeBlendRadius), T("renderClouds", &G::renderClouds),
    L("resourcePacks", &G::resourcePacks), L("incompatibleResourcePacks", &G::incompatibleResourcePacks),
    T("lastServer", &G::lastServer), T("lang", &G::lang), I("chatVisibility", &G::chatVisibility),
    T("chatColors", &G::chatColors), T("chatLinks", &G::chatLinks), T("chatLinksPrompt", &G::chatLinksPrompt),
    F("chatOpacity", &G::chatOpacity), T("snooperEnabled", &G::snooperEnabled), T("fullscreen", &G::fullscreen),
    T("fullscreenResolution", &G::fullscreenResolution), T("enableVsync", &G::enableVsync), T("useVbo", &G::useVbo),
    T("hideServerAddress", &G::hideServerAddress), T("advancedItemTooltips", &G::advancedItemTooltips),
    T("pauseOnLostFocus", &G::pauseOnLostFocus), T("touchscreen", &G::touchscreen),
    I("overrideWidth", &G::overrideWidth), I("overrideHeight", &G::overrideHeight),
    T("heldItemTooltips", &G::heldItemTooltips), F("chatHeightFocused", &G::chatHeightFocused),
    F("chatHeightUnfocused", &G::chatHeightUnfocused), F("chatScale", &G::chatScale), F("chatWidth", &G::chatWidth),
    I("mipmapLevels", &G::mipmapLevels), T("forceUnicodeFont", &G::forceUnicodeFont),
    T("reducedDebugInfo", &G::reducedDebugInfo), T("useNativeTransport", &G::useNativeTransport),
    T("entityShadows", &G::entityShadows), T("mainHand", &G::mainHand), I("attackIndicator", &G::attackIndicator),
    T("showSubtitles", &G::showSubtitles), T("realmsNotifications", &G::realmsNotifications),
    T("enableWeakAttacks", &G::enableWeakAttacks), T("autoJump", &G::autoJump), I("narrator", &G::narrator),
    T("tutorialStep", &G::tutorialStep), T("autoSuggestions", &G::autoSuggestions),
    F("mouseWheelSensitivity", &G::mouseWheelSensitivity), T("glDebugVerbosity", &G::glDebugVerbosity),
};
// Adding or removing a table entry means changing this count as well.
static_assert(sizeof(kFields) / sizeof(kFields[0]) == 58);

// A linear scan comparing lowercased ASCII, so "FOV" and "fov" both find the "fov" entry. Null for
// an unknown key: parse ignores such a line and merge copies it unchanged.
const Field* field_for(const std::string& key) {
    const std::string lower = util::to_lower_ascii(key);
    for (const Field& f : kFields) {
        if (util::to_lower_ascii(f.key) == lower) return &f;
    }
    return nullptr;
}

// strtod reads only the leading number, so "0.5x" gives 0.5 and text with no number gives 0.
// Infinity and NaN also become 0.
double read_number(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// Truncates toward zero, then clamps to the int32 range. For example, "-3.7" gives -3 and "1e12"
// gives INT32_MAX.
int32_t read_integer(const std::string& text) {
    const double v = std::trunc(read_number(text));
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float read_float(const std::string& text) { return static_cast<float>(read_number(text)); }

// The game writes its lists as UTF-8 JSON, escaping some characters as
// \uXXXX; the items are kept as UTF-8, as the file's texts are.
std::vector<std::string> read_list(const std::string& value) {
    std::vector<std::string> items;
    json::JsonDocument doc;
    // Unparsable text and a non-array both give an empty list, the same result as "[]".
    // merge_game_options has to tell these cases apart.
    if (!detail::parse_utf8_json(doc, value) || doc.type_at() != json::JSON_ARRAY) return items;
    const int32_t n = doc.count_at();
    for (int32_t i = 0; i < n; ++i) items.push_back(platform::u16_to_utf8(doc.item_at({}, i).get_string_w()));
    return items;
}

// The list as a compact UTF-8 JSON array of strings, escaped so the game
// can read every name back.
std::string list_text(const std::vector<std::string>& items) {
    json::JsonDocument doc;
    doc.reset();
    json::JsonDocument array = doc.make_array();
    for (const auto& item : items) array.append_copy({}, doc.make_string_w(platform::utf8_to_u16(item)));
    return platform::u16_to_utf8(detail::plain_slashes(array.serialize_w({}, false, true)));
}

// The value text of a set field; false when the field is unset.
bool value_text(const Field& f, const GameOptions& o, std::string& out) {
    // Reuses the file's own number text when it still reads as the record's value. With
    // number_texts["fov"] = "0.50" and fov = 0.5, the output stays "0.50" instead of being
    // reformatted.
    auto kept = [&](auto same) {
        auto it = o.number_texts.find(f.key);
        if (it == o.number_texts.end() || !same(it->second)) return false;
        out = it->second;
        return true;
    };
    switch (f.kind) {
        case Kind::Text:
            out = o.*f.text;
            // A line break would add a line the game reads as a setting of
            // its own (and a NUL cuts the line): such a text is not written.
            if (out.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
            // An empty text counts as unset, so that file line is left as it is.
            return !out.empty();
        case Kind::Integer: {
            const int32_t v = o.*f.integer;
            // A negative integer means unset (new_game_options uses -1), so a negative value is
            // never written.
            if (v < 0) return false;
            if (!kept([&](const std::string& t) { return read_integer(t) == v; })) out = std::to_string(v);
            return true;
        }
        case Kind::Float: {
            const float v = o.*f.real;
            // Unset when v is at or below about -1, or is NaN (the comparison fails). For example,
            // -1.0 gives 0 > 1e-7, which is false, so it is unset; -0.5 is written.
            if (!(static_cast<double>(v) + 1.0 > 0.0000001)) return false;
            if (!kept([&](const std::string& t) { return read_float(t) == v; })) out = format_option_float(v);
            return true;
        }
        case Kind::List: {
            const auto& items = o.*f.list;
            // A list whose first item is "NULL" is unset. An empty list is set and is written as
            // an array.
            if (!items.empty() && items.front() == "NULL") return false;
            out = list_text(items);
            return true;
        }
    }
    // Reached only if the kind matches no case.
    return false;
}

// One line of the file and the line end that followed it ("" for the last).
struct Line {
    std::string text;
    std::string end;
};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The game writes bare LF; files edited on Windows have CR LF, and old
// editors of another system CR alone. All three split here, and every line
// keeps its own end for the write-back. A byte-order mark before the first
// line is no part of its key: it comes back in `mark`.
std::vector<Line> split_lines(std::string_view text, std::string* mark = nullptr) {
    // A mark is recognised only at the very start of the text.
    if (text.substr(0, 3) == kByteOrderMark) {
        if (mark) *mark = kByteOrderMark;
        text.remove_prefix(3);
    }
    std::vector<Line> lines;
    size_t pos = 0;
    for (;;) {
        // Example: "a\r\nb\rc" splits into ("a", "\r\n"), ("b", "\r") and ("c", ""). A text ending
        // in a line break gives a last empty line with end "", so joining text and end rebuilds
        // the input byte for byte. An empty text gives one empty line.
        const size_t stop = text.find_first_of("\r\n", pos);
        Line line;
        line.text = std::string(text.substr(pos, stop == std::string_view::npos ? std::string_view::npos : stop - pos));
        if (stop == std::string_view::npos) {
            lines.push_back(std::move(line));
            return lines;
        }
        // CR LF is one line end. A lone CR or a lone LF is one byte.
        const size_t end = text.compare(stop, 2, "\r\n") == 0 ? stop + 2 : stop + 1;
        line.end = std::string(text.substr(stop, end - stop));
        lines.push_back(std::move(line));
        pos = end;
    }
}

}  // namespace

// Six significant digits with no trailing zeros: 70.0f gives "70", 0.1f gives "0.1", and
// 1234567.0f gives "1.23457e+06".
std::string format_option_float(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(value));
    return buf;
}

// isolated 0 uses the shared game folder; any other value uses the version's folder. The result is
// "" when version_folder gives "", and callers treat that as failure.
std::string game_options_path(int32_t isolated, const std::string& version) {
    if (isolated == 0) return program::game_folder + "\\options.txt";
    const std::string folder = version_folder(version);
    return folder.empty() ? std::string() : folder + "\\options.txt";
}

// The value is everything after the first colon, untrimmed. Lines with no colon, or starting with
// one, are skipped. A later duplicate key overrides an earlier one. Number texts are kept so that
// merging can write them back unchanged.
GameOptions parse_game_options(const std::string& text) {
    GameOptions o;
    for (const Line& line : split_lines(text)) {
        const size_t colon = line.text.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const Field* f = field_for(line.text.substr(0, colon));
        if (!f) continue;
        const std::string value = line.text.substr(colon + 1);
        switch (f->kind) {
            case Kind::Text: o.*f->text = value; break;
            case Kind::Integer:
                o.*f->integer = read_integer(value);
                o.number_texts[f->key] = value;
                break;
            case Kind::Float:
                o.*f->real = read_float(value);
                o.number_texts[f->key] = value;
                break;
            case Kind::List: o.*f->list = read_list(value); break;
        }
    }
    return o;
}

// Only lines whose key is known and whose record value is set are rewritten, each time they occur,
// using the table's spelling of the key. Every other line keeps its bytes and line end, and set
// fields missing from the file are not added.
std::string merge_game_options(const std::string& text, const GameOptions& options) {
    std::string out;
    out.reserve(text.size() + 64);
    std::string mark;
    const std::vector<Line> lines = split_lines(text, &mark);
    out += mark;
    for (const Line& line : lines) {
        const size_t colon = line.text.find(':');
        const Field* f = colon == std::string::npos ? nullptr : field_for(line.text.substr(0, colon));
        std::string value;
        // A list the record holds unchanged keeps the file's own bytes
        // (escapes and spacing as the game wrote them).
        bool same_list = false;
        if (f && f->kind == Kind::List) {
            const std::vector<std::string>& items = options.*f->list;
            const std::string old_value = line.text.substr(colon + 1);
            // An empty list matches only "[]", not a value that failed to parse.
            same_list = (items.empty() || items.front() != "NULL") && read_list(old_value) == items &&
                        (!items.empty() || util::trim_text(old_value) == "[]");
        }
        // Lines with no colon reach here with a null field, so they fall through to the verbatim
        // copy.
        if (f && !same_list && value_text(*f, options, value)) {
            out += f->key;
            out += ':';
            out += value;
        } else {
            out += line.text;
        }
        out += line.end;
    }
    return out;
}

// Every integer becomes -1, every float -1 and every list {"NULL"}, while texts stay empty. By
// value_text's rules every field is then unset, so merging this record leaves a file unchanged.
// The record is stored in `options` and also returned.
GameOptions LauncherToolkit::new_game_options(GameOptions& options) const {
    GameOptions fresh;
    for (const Field& f : kFields) {
        switch (f.kind) {
            case Kind::Text: break;
            case Kind::Integer: fresh.*f.integer = -1; break;
            case Kind::Float: fresh.*f.real = -1.0f; break;
            case Kind::List: fresh.*f.list = {"NULL"}; break;
        }
    }
    options = fresh;
    return fresh;
}

bool LauncherToolkit::read_game_options(GameOptions& options, int32_t isolated, const std::string& version) const {
    const std::string path = game_options_path(isolated, version);
    bool ok = false;
    const std::string text = path.empty() ? std::string() : util::read_file(path, &ok);
    // On an empty path or an unreadable file, `options` is left untouched.
    if (!ok) return false;
    options = parse_game_options(text);
    return true;
}

bool LauncherToolkit::write_game_options(const GameOptions& options, int32_t isolated,
                                         const std::string& version) const {
    const std::string path = game_options_path(isolated, version);
    if (path.empty()) return false;
    bool ok = false;
    // A missing file reads as empty text, and the merge works from that.
    const std::string text = util::read_file(path, &ok);
    // There but unreadable (locked by the game): writing would lose it.
    if (!ok && util::file_exists(path)) return false;
    // The merged text replaces the file in one atomic step.
    return util::write_file_atomic(path, merge_game_options(text, options));
}

}  // namespace launch
