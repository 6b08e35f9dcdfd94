// An INI document kept in memory: sections in square brackets and
// key=value lines, code page 936 text. Section and key names compare
// without regard to ASCII case, as the system's INI routines do; values
// are trimmed of surrounding blanks. Lines this reader does not understand
// (comments, blank lines) and keys nobody asks for survive a round trip.
//
// A file may come in code page 936, UTF-8 (with or without a byte-order
// mark) or UTF-16 (little or big endian, with its mark), as editors save
// it; its text is read as code page 936 and written back in the encoding
// it came in, each line nobody changed exactly as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

// How a file's bytes hold its text. UTF-8 without a mark is recognised by
// its bytes (valid UTF-8 beyond ASCII); an ASCII file is code page 936.
enum class IniEncoding { cp936, utf8, utf8_bom, utf16le, utf16be };

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text) { parse(text); }

    // The file's bytes, in any of the encodings above.
    void parse(std::string_view bytes);
    // The file's bytes, in the encoding it was read in (code page 936 for a
    // new document); CR LF line ends, as the system's own INI writer uses.
    std::string text() const;
    IniEncoding encoding() const { return encoding_; }

    // "" when the section or key is missing (as the system's reader gives).
    std::string get(std::string_view section, std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const;
    // Replaces the key's value, or appends the key (and the section). False,
    // and nothing changes, for what would not read back as the same key:
    // a line break or NUL anywhere, "]" in the section name, "=" in the key
    // or a key that is empty or begins like a comment or a section. Values
    // of any length are stored whole.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    static bool can_store(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string key;  // empty for a line that is not key=value
        std::string value;
        std::string raw;  // the line as read, for lines kept verbatim
        std::u16string wide;  // the line as read from a Unicode file
        bool read_as_wide = false;
        bool changed = false;  // set since it was read
    };
    struct Section {
        std::string name;  // empty for lines before the first section
        std::vector<Line> lines;
        std::u16string wide;  // the header line as read from a Unicode file
        bool read_as_wide = false;
    };
    void add_line(std::string_view raw, const std::u16string* wide);
    const Section* find_section(std::string_view name) const;
    std::vector<Section> sections_;
    IniEncoding encoding_ = IniEncoding::cp936;
};

// Reads a whole INI file; a missing file gives an empty document.
IniFile load_ini_file(std::string_view path);
// Writes the whole document through a temporary file and a rename, so the
// previous file stays whole when the write fails. True on success.
bool save_ini_file(std::string_view path, const IniFile& ini);

}  // namespace util
