// An INI document kept in memory: sections in square brackets and
// key=value lines, code page 936 text. Section and key names compare
// without regard to ASCII case, as the system's INI routines do; values
// are trimmed of surrounding blanks. Lines this reader does not understand
// (comments, blank lines) and keys nobody asks for survive a round trip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text) { parse(text); }

    void parse(std::string_view text);
    // CR LF line ends, as the system's own INI writer uses.
    std::string text() const;

    // "" when the section or key is missing (as the system's reader gives).
    std::string get(std::string_view section, std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const;
    // Replaces the key's value, or appends the key (and the section).
    void set(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string key;  // empty for a line that is not key=value
        std::string value;
        std::string raw;  // the line as read, for lines kept verbatim
    };
    struct Section {
        std::string name;  // empty for lines before the first section
        std::vector<Line> lines;
    };
    const Section* find_section(std::string_view name) const;
    std::vector<Section> sections_;
};

// Reads a whole INI file; a missing file gives an empty document.
IniFile load_ini_file(std::string_view path);
// Writes the whole document through a temporary file and a rename, so the
// previous file stays whole when the write fails. True on success.
bool save_ini_file(std::string_view path, const IniFile& ini);

}  // namespace util
