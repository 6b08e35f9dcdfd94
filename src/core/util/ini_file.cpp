#include "core/util/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

#include "core/util/files.h"
#include "platform/text.h"

namespace util {

namespace {

// No settings file comes near this; a larger one is no settings file.
constexpr uint64_t kMaxIniBytes = uint64_t{64} << 20;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

template <class Char>
bool blank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Whether the bytes are UTF-8 with at least one character outside ASCII:
// text in code page 936 almost never is (its lead bytes 0x81..0xFE are
// followed by trail bytes that are rarely UTF-8 continuations in the right
// number), and ASCII reads the same either way.
bool is_utf8_beyond_ascii(std::string_view s) {
    bool beyond = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // n continuation bytes; the smallest code point that needs them.
        size_t n = 0;
        unsigned least = 0, cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1, least = 0x80, cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, least = 0x800, cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, least = 0x10000, cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        beyond = true;
        i += n + 1;
    }
    return beyond;
}

// UTF-16 without a mark, told by where its NUL bytes fall: the structure of
// an INI file (brackets, keys, "=", line ends) is ASCII, whose high byte is
// 0, and text in the other encodings holds no NUL at all. Text mostly
// beyond ASCII (Chinese values) has few such halves, so those must then
// fall on one side only and hold a "=" of its own; a stray NUL in code page
// 936 text does neither. A half character at the end does not count.
// 0 none, 1 little endian, 2 big endian.
int unmarked_utf16(std::string_view s) {
    const size_t units = s.size() / 2;
    if (units == 0) return 0;
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < units * 2; ++i)
        if (s[i] == '\0') ++(i % 2 ? odd : even);
    auto is = [&](bool big) {
        const size_t high = big ? even : odd, low = big ? odd : even;
        if (high == 0 || low * 8 > high) return false;
        if (high * 4 >= units) return true;
        for (size_t u = 0; u < units; ++u) {
            const char lo = s[2 * u + (big ? 1 : 0)], hi = s[2 * u + (big ? 0 : 1)];
            if (hi == '\0' && lo == '=') return true;
        }
        return false;
    };
    if (is(false)) return 1;
    if (is(true)) return 2;
    return 0;
}

std::u16string utf16_of(std::string_view bytes, bool big_endian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a));
    }
    return out;
}

std::string bytes_of(std::u16string_view text, bool big_endian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

// Splits text into lines at CR LF, LF or a lone CR (editors of every
// system), each with the end that followed it.
template <class Char>
std::vector<std::pair<std::basic_string<Char>, std::basic_string<Char>>> split_lines(std::basic_string_view<Char> text) {
    std::vector<std::pair<std::basic_string<Char>, std::basic_string<Char>>> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t stop = pos;
        while (stop < text.size() && text[stop] != Char('\r') && text[stop] != Char('\n')) ++stop;
        size_t next = stop;
        if (next < text.size()) next += text[next] == Char('\r') && next + 1 < text.size() && text[next + 1] == Char('\n') ? 2 : 1;
        lines.emplace_back(std::basic_string<Char>(text.substr(pos, stop - pos)),
                           std::basic_string<Char>(text.substr(stop, next - stop)));
        pos = next;
    }
    return lines;
}

// The characters of a UTF-16 text one by one (a surrogate pair is one).
std::vector<std::u16string_view> characters(std::u16string_view s) {
    std::vector<std::u16string_view> out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A changed value in the file's characters. The program holds the value as
// code page 936, where a character it lacks is "?": the file's own
// characters are kept for the unchanged start and end of the value, and
// only the part between them comes from the new text.
std::u16string file_characters(std::u16string_view old_value, std::string_view new_value) {
    const std::vector<std::u16string_view> was = characters(old_value);
    std::vector<std::string> was_936;
    was_936.reserve(was.size());
    for (std::u16string_view c : was) was_936.push_back(platform::u16_to_gbk(c));
    // Where the new text's characters begin (a lead byte and its trail are
    // one), so a match never ends inside one.
    std::vector<bool> starts(new_value.size() + 1, false);
    for (size_t i = 0; i < new_value.size();) {
        starts[i] = true;
        const unsigned char c = static_cast<unsigned char>(new_value[i]);
        i += c >= 0x81 && c <= 0xFE && i + 1 < new_value.size() ? 2 : 1;
    }
    starts[new_value.size()] = true;
    size_t head = 0, p = 0;  // characters kept from the start; bytes they match
    while (head < was.size()) {
        const std::string& c = was_936[head];
        if (c.empty() || new_value.compare(p, c.size(), c) != 0 || !starts[p + c.size()]) break;
        p += c.size();
        ++head;
    }
    size_t tail = 0, q = new_value.size();  // the same from the end
    while (tail < was.size() - head) {
        const std::string& c = was_936[was.size() - 1 - tail];
        if (c.empty() || c.size() > q - p || new_value.compare(q - c.size(), c.size(), c) != 0 || !starts[q - c.size()])
            break;
        q -= c.size();
        ++tail;
    }
    std::u16string out;
    for (size_t i = 0; i < head; ++i) out += was[i];
    out += platform::gbk_to_u16(new_value.substr(p, q - p));
    for (size_t i = was.size() - tail; i < was.size(); ++i) out += was[i];
    // Should the code page not map a character back as it maps it forth,
    // the new text alone is what the player sees.
    if (platform::u16_to_gbk(out) != new_value) return platform::gbk_to_u16(new_value);
    return out;
}

// Code page 936 bytes as the program's text gives them back once they have
// been through UTF-16 (a box, the game's command line): the same bytes for
// text of the code page, others for bytes that are not its text.
std::string held_in_code_page(const std::string& bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? bytes : platform::u16_to_gbk(platform::gbk_to_u16(bytes));
}

// Where the value of a key line stands in the line: after the "=" and the
// blanks that follow it, up to the blanks at the end.
template <class Char>
std::pair<size_t, size_t> value_place(std::basic_string_view<Char> line, size_t eq) {
    size_t b = eq + 1, e = line.size();
    while (b < e && blank(line[b])) ++b;
    while (e > b && blank(line[e - 1])) --e;
    return {b, e};
}

}  // namespace

void IniFile::parse(std::string_view bytes) {
    sections_.clear();
    sections_.push_back({});
    whole_ = true;
    auto take = [this](std::string text, std::u16string wide, std::string end) {
        Line line;
        line.raw = std::move(text);
        line.wide = std::move(wide);
        line.end = std::move(end);
        add_line(std::move(line));
    };
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" || unmarked_utf16(bytes) != 0) {
        const bool marked = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
        const bool big = marked ? bytes[0] == '\xFE' : unmarked_utf16(bytes) == 2;
        encoding_ = marked ? (big ? IniEncoding::utf16be : IniEncoding::utf16le)
                           : (big ? IniEncoding::utf16be_nobom : IniEncoding::utf16le_nobom);
        if (marked) bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) whole_ = false;  // half a character at the end
        const std::u16string all = utf16_of(bytes, big);
        for (auto& [text, end] : split_lines(std::u16string_view(all))) {
            // The text holds no NUL; what does is not a line of this file.
            if (text.find(u'\0') != std::u16string::npos) {
                whole_ = false;
                continue;
            }
            take({}, std::move(text), platform::u16_to_gbk(end));
        }
        return;
    }
    const bool utf8 = bytes.substr(0, 3) == kUtf8Bom || is_utf8_beyond_ascii(bytes);
    if (utf8) {
        encoding_ = bytes.substr(0, 3) == kUtf8Bom ? IniEncoding::utf8_bom : IniEncoding::utf8;
        if (encoding_ == IniEncoding::utf8_bom) bytes.remove_prefix(3);
    } else {
        encoding_ = IniEncoding::cp936;
    }
    for (auto& [text, end] : split_lines(bytes)) {
        if (text.find('\0') != std::string::npos) {
            whole_ = false;
            continue;
        }
        if (!utf8) {
            take(std::move(text), {}, std::move(end));
            continue;
        }
        std::u16string wide = platform::utf8_to_u16(text);
        // After a mark, bytes that are no UTF-8 would not come back as read.
        if (platform::u16_to_utf8(wide) != text) {
            whole_ = false;
            continue;
        }
        take({}, std::move(wide), std::move(end));
    }
}

void IniFile::add_line(Line line) {
    // The line as code page 936 text, for its name, key and value.
    const std::string text = unicode() ? platform::u16_to_gbk(line.wide) : line.raw;
    std::string_view t = trim(text);
    if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
        Section section;
        section.name = std::string(trim(t.substr(1, t.find(']') - 1)));
        section.header = std::move(line);
        sections_.push_back(std::move(section));
        return;
    }
    if (!t.empty() && t.front() != ';') {
        const size_t eq = text.find('=');
        if (eq != std::string::npos && !trim(std::string_view(text).substr(0, eq)).empty()) {
            line.key = std::string(trim(std::string_view(text).substr(0, eq)));
            line.value = std::string(trim(std::string_view(text).substr(eq + 1)));
            if (unicode()) {
                const size_t weq = line.wide.find(u'=');
                std::tie(line.value_at, line.value_end) = value_place(std::u16string_view(line.wide), weq);
                line.held = platform::gbk_to_u16(line.value) ==
                            std::u16string_view(line.wide).substr(line.value_at, line.value_end - line.value_at);
            } else {
                std::tie(line.value_at, line.value_end) = value_place(std::string_view(line.raw), eq);
                // Bytes that are no code page 936 text (a lone lead byte, a
                // lead byte with no trail byte after it) come back from the
                // program's own text (a box's, a command line's) changed:
                // the value is the text they come back as, and not held.
                const std::string held_text = held_in_code_page(line.value);
                line.held = held_text == line.value;
                line.value = held_text;
            }
        }
    }
    sections_.back().lines.push_back(std::move(line));
}

IniFile::Line IniFile::make_line(std::string_view cp936_text) const {
    Line line;
    if (unicode())
        line.wide = platform::gbk_to_u16(cp936_text);
    else
        line.raw = std::string(cp936_text);
    line.end = "\r\n";
    return line;
}

std::string IniFile::text() const {
    // All lines in order; a last line without an end gets one when more
    // follows it (a key or section added after it).
    std::vector<const Line*> lines;
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0) lines.push_back(&sections_[i].header);
        for (const Line& l : sections_[i].lines) lines.push_back(&l);
    }
    std::string out;
    std::u16string wide_out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = *lines[i];
        const std::string end = l.end.empty() && i + 1 < lines.size() ? std::string("\r\n") : l.end;
        if (unicode()) {
            wide_out += l.wide;
            wide_out += platform::gbk_to_u16(end);
        } else {
            out += l.raw;
            out += end;
        }
    }
    switch (encoding_) {
    case IniEncoding::cp936: return out;
    case IniEncoding::utf8: return platform::u16_to_utf8(wide_out);
    case IniEncoding::utf8_bom: return std::string(kUtf8Bom) + platform::u16_to_utf8(wide_out);
    case IniEncoding::utf16le: return "\xFF\xFE" + bytes_of(wide_out, false);
    case IniEncoding::utf16be: return "\xFE\xFF" + bytes_of(wide_out, true);
    case IniEncoding::utf16le_nobom: return bytes_of(wide_out, false);
    case IniEncoding::utf16be_nobom: return bytes_of(wide_out, true);
    }
    return out;
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
    for (size_t i = 1; i < sections_.size(); ++i)
        if (same_name(sections_[i].name, name)) return &sections_[i];
    return nullptr;
}

std::string IniFile::get(std::string_view section, std::string_view key) const {
    if (const Section* s = find_section(section))
        for (const Line& l : s->lines)
            if (!l.key.empty() && same_name(l.key, key)) return l.value;
    return {};
}

bool IniFile::has(std::string_view section, std::string_view key) const {
    if (const Section* s = find_section(section))
        for (const Line& l : s->lines)
            if (!l.key.empty() && same_name(l.key, key)) return true;
    return false;
}

bool IniFile::held(std::string_view section, std::string_view key) const {
    if (const Section* s = find_section(section))
        for (const Line& l : s->lines)
            if (!l.key.empty() && same_name(l.key, key)) return l.held;
    return true;
}

bool IniFile::can_store(std::string_view section, std::string_view key, std::string_view value) {
    auto breaks_line = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
    if (breaks_line(section) || breaks_line(key) || breaks_line(value)) return false;
    if (section.find(']') != std::string_view::npos) return false;
    std::string_view k = trim(key);
    return !k.empty() && k.front() != ';' && k.front() != '[' && key.find('=') == std::string_view::npos;
}

bool IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    if (!can_store(section, key, value)) return false;
    if (sections_.empty()) sections_.push_back({});
    Section* target = const_cast<Section*>(find_section(section));
    if (!target) {
        Section added;
        added.name = std::string(section);
        added.header = make_line("[" + std::string(section) + "]");
        sections_.push_back(std::move(added));
        target = &sections_.back();
    }
    for (Line& l : target->lines) {
        if (l.key.empty() || !same_name(l.key, key)) continue;
        // Only the value's own characters change; the key, the blanks
        // around the "=" and the line end stay as the file had them.
        const std::string_view v = trim(value);
        if (v == l.value) return true;
        if (unicode()) {
            const std::u16string now =
                file_characters(std::u16string_view(l.wide).substr(l.value_at, l.value_end - l.value_at), v);
            l.wide.replace(l.value_at, l.value_end - l.value_at, now);
            l.value_end = l.value_at + now.size();
            l.held = platform::gbk_to_u16(v) == now;
        } else {
            l.raw.replace(l.value_at, l.value_end - l.value_at, v);
            l.value_end = l.value_at + v.size();
        }
        l.value = std::string(v);
        return true;
    }
    // New keys go after the section's last key, before trailing blank lines.
    size_t at = target->lines.size();
    auto is_blank = [this](const Line& l) {
        return l.key.empty() && (unicode() ? l.wide.find_first_not_of(u" \t") == std::u16string::npos
                                           : l.raw.find_first_not_of(" \t") == std::string::npos);
    };
    while (at > 0 && is_blank(target->lines[at - 1])) --at;
    Line line = make_line(std::string(key) + "=" + std::string(value));
    line.key = std::string(trim(key));
    line.value = std::string(trim(value));
    const size_t eq = key.size();
    if (unicode())
        std::tie(line.value_at, line.value_end) = value_place(std::u16string_view(line.wide), line.wide.find(u'='));
    else
        std::tie(line.value_at, line.value_end) = value_place(std::string_view(line.raw), eq);
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

IniFile load_ini_file(std::string_view path, bool* read) {
    if (read) *read = true;
    bool ok = false;
    const std::string bytes = read_file(path, &ok, kMaxIniBytes);
    if (ok) return IniFile(bytes);
    IniFile none;
    if (!file_exists(path)) return none;
    none.set_not_whole();
    // Too large is read (and found to be no settings file); anything else
    // could not be read at all.
    uint64_t size = 0;
    read_file_head(path, 0, size);
    if (read) *read = size > kMaxIniBytes;
    return none;
}

bool save_ini_file(std::string_view path, const IniFile& ini) {
    // What the next start would refuse to read is never written: it would
    // lose every setting there instead of the one change here.
    const std::string text = ini.text();
    if (text.size() > kMaxIniBytes) return false;
    return write_file_atomic(path, text);
}

bool save_ini_file_keeping(std::string_view path, const IniFile& ini) {
    const bool keep = !ini.whole() && file_exists(path);
    if (keep && is_directory(path)) return false;
    const std::string text = ini.text();
    if (text.size() > kMaxIniBytes) return false;
    // The old file is moved aside only once the new one is written whole:
    // a full disk leaves the player the file they had, where it was.
    return write_file_atomic(path, text, keep);
}

}  // namespace util
