// An INI document kept in memory: sections in square brackets and
// key=value lines, code page 936 text. Section and key names compare
// without regard to ASCII case, as the system's INI routines do; values
// are trimmed of surrounding blanks. Lines this reader does not understand
// (comments, blank lines) and keys nobody asks for survive a round trip.
//
// A file may come in code page 936, UTF-8 (with or without a byte-order
// mark) or UTF-16 (little or big endian, with or without its mark), as
// editors save it; its text is read as code page 936 and written back in
// the encoding it came in. Every line nobody changed goes back exactly as
// it was, line end included; a changed value keeps the file's own
// characters wherever the new text still has them, so a character that
// code page 936 lacks is not lost by a change elsewhere in the value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

// How a file's bytes hold its text. UTF-8 without a mark is recognised by
// its bytes (valid UTF-8 beyond ASCII); an ASCII file is code page 936.
// UTF-16 without a mark is recognised by its NUL bytes, which no INI text
// in the other encodings holds.
enum class IniEncoding { cp936, utf8, utf8_bom, utf16le, utf16be, utf16le_nobom, utf16be_nobom };

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text) { parse(text); }

    // The file's bytes, in any of the encodings above.
    void parse(std::string_view bytes);
    // False when the bytes were not all understood: a NUL inside the text,
    // an odd byte at the end of UTF-16, bytes that are not the encoding's,
    // or no bytes at all for a file that was there but not read. The lines
    // that were understood are kept; the others are left out, so the text
    // holds none of them. A file that is not whole is never written over
    // (see save_ini_file_keeping).
    bool whole() const { return whole_; }
    void set_not_whole() { whole_ = false; }
    // The file's bytes, in the encoding it was read in (code page 936 for a
    // new document); new lines end in CR LF, as the system's INI writer's.
    std::string text() const;
    IniEncoding encoding() const { return encoding_; }

    // "" when the section or key is missing (as the system's reader gives).
    std::string get(std::string_view section, std::string_view key) const;
    bool has(std::string_view section, std::string_view key) const;
    // False when the key's value in the file holds characters code page 936
    // lacks, or, in a code page 936 file, bytes that are not its text (a
    // lone lead byte): get() gives them as the program's text holds them
    // ("?" in their place), so the value cannot be passed on as the file
    // has it. True for a missing key.
    bool held(std::string_view section, std::string_view key) const;
    // Replaces the key's value, or appends the key (and the section). A
    // value equal to the one there changes nothing: the line stays as it
    // was read. False, and nothing changes, for what would not read back
    // as the same key: a line break or NUL anywhere, "]" in the section
    // name, "=" in the key or a key that is empty or begins like a comment
    // or a section. Values of any length are stored whole.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    static bool can_store(std::string_view section, std::string_view key, std::string_view value);

private:
    // One line as the file holds it: code page 936 bytes in a code page 936
    // file, UTF-16 in a Unicode one (the other member empty), and the line
    // end that followed it ("" for a last line without one).
    struct Line {
        std::string key;    // empty for a line that is not key=value
        std::string value;  // code page 936, trimmed
        std::string raw;
        std::u16string wide;
        size_t value_at = 0, value_end = 0;  // the value's place in raw or wide
        bool held = true;                    // the value as the file has it is `value`
        std::string end;
    };
    struct Section {
        std::string name;  // empty for lines before the first section
        Line header;
        std::vector<Line> lines;
    };
    bool unicode() const { return encoding_ != IniEncoding::cp936; }
    void add_line(Line line);
    Line make_line(std::string_view cp936_text) const;
    const Section* find_section(std::string_view name) const;
    std::vector<Section> sections_;
    IniEncoding encoding_ = IniEncoding::cp936;
    bool whole_ = true;
};

// Reads a whole INI file; a missing file gives an empty document. A file
// that is there but cannot be read, or is larger than any settings file
// (64 MB), gives an empty document that is not whole; `read` tells a file
// that could not be read at all.
IniFile load_ini_file(std::string_view path, bool* read = nullptr);
// Writes the whole document through a temporary file and a rename, so the
// previous file stays whole when the write fails. True on success.
bool save_ini_file(std::string_view path, const IniFile& ini);
// The save for a document read from `path`: when that file was not read
// whole, it is first kept aside (keep_file_aside) and the document's
// understood lines go into a new file; when it cannot be moved, nothing is
// written. False, with the file untouched, on any failure.
bool save_ini_file_keeping(std::string_view path, const IniFile& ini);

}  // namespace util
