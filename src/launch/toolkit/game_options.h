// The game's options.txt as a record of 58 fields, each named after its key.
//
// A field is unset when it holds its kind's unset value (text: empty;
// integer: negative; float: not above -1.0; list: first element "NULL");
// writing replaces only the lines of set fields that the file already has,
// so unknown keys and unset fields keep their lines exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace launch {

struct GameOptions {
    std::string version;
    std::string invertYMouse;
    int32_t mouseSensitivity = 0;
    float fov = 0;
    int32_t gamma = 0;
    float saturation = 0;
    int32_t renderDistance = 0;
    int32_t guiScale = 0;
    int32_t particles = 0;
    std::string bobView;
    int32_t maxFps = 0;
    std::string fboEnable;
    int32_t difficulty = 0;
    std::string fancyGraphics;
    std::string ao;
    float biomeBlendRadius = 0;
    std::string renderClouds;
    std::vector<std::string> resourcePacks;
    std::vector<std::string> incompatibleResourcePacks;
    std::string lastServer;
    std::string lang;
    int32_t chatVisibility = 0;
    std::string chatColors;
    std::string chatLinks;
    std::string chatLinksPrompt;
    float chatOpacity = 0;
    std::string snooperEnabled;
    std::string fullscreen;
    std::string fullscreenResolution;
    std::string enableVsync;
    std::string useVbo;
    std::string hideServerAddress;
    std::string advancedItemTooltips;
    std::string pauseOnLostFocus;
    std::string touchscreen;
    int32_t overrideWidth = 0;
    int32_t overrideHeight = 0;
    std::string heldItemTooltips;
    float chatHeightFocused = 0;
    float chatHeightUnfocused = 0;
    float chatScale = 0;
    float chatWidth = 0;
    int32_t mipmapLevels = 0;
    std::string forceUnicodeFont;
    std::string reducedDebugInfo;
    std::string useNativeTransport;
    std::string entityShadows;
    std::string mainHand;
    int32_t attackIndicator = 0;
    std::string showSubtitles;
    std::string realmsNotifications;
    std::string enableWeakAttacks;
    std::string autoJump;
    int32_t narrator = 0;
    std::string tutorialStep;
    std::string autoSuggestions;
    float mouseWheelSensitivity = 0;
    std::string glDebugVerbosity;

    // The text each number field was read with (by key as the table spells
    // it). A number still equal to what its text reads as is written back
    // as that text, so "mouseSensitivity:0.5" (an integer field) and
    // "chatOpacity:0.83743" survive a read and write unchanged.
    std::map<std::string, std::string> number_texts;
};

// The options file the toolkit methods use: options.txt in the version's
// folder (<game folder>\versions\<id>) when `isolated` is nonzero, else <game folder>\options.txt;
// "" for an unsafe version id.
std::string game_options_path(int32_t isolated, const std::string& version);

// Parsing and merging on texts (the file methods' work without the file).
// The lines are split at LF, CR LF or CR alone, a byte-order mark before
// the first one set aside; the merge keeps the mark and every line's own
// ending. Texts and list items are the file's bytes (UTF-8, as the game
// writes them); a list the record holds unchanged keeps its line's bytes.
GameOptions parse_game_options(const std::string& text);
std::string merge_game_options(const std::string& text, const GameOptions& options);

// A float as printf's "%.6g" writes it (70.0 -> "70", 0.5 -> "0.5").
std::string format_option_float(float value);

}  // namespace launch
