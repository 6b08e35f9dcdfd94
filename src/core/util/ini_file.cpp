#include "core/util/ini_file.h"

#include "core/util/files.h"
#include "platform/text.h"

namespace util {

namespace {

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

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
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
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    out.reserve(2 + text.size() * 2);
    for (char16_t c : text) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

bool unicode(IniEncoding e) { return e != IniEncoding::cp936; }

}  // namespace

void IniFile::parse(std::string_view bytes) {
    sections_.clear();
    sections_.push_back({});
    // The file's lines, each in UTF-16 as well when the file is Unicode, so
    // a line nobody changes goes back exactly as it came, characters that
    // code page 936 lacks included.
    std::vector<std::u16string> wide_lines;
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        encoding_ = bytes[0] == '\xFF' ? IniEncoding::utf16le : IniEncoding::utf16be;
        const std::u16string all = utf16_of(bytes.substr(2), encoding_ == IniEncoding::utf16be);
        for (size_t pos = 0; pos < all.size();) {
            size_t end = all.find(u'\n', pos);
            if (end == std::u16string::npos) end = all.size();
            wide_lines.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
    } else if (bytes.substr(0, 3) == kUtf8Bom || is_utf8_beyond_ascii(bytes)) {
        encoding_ = bytes.substr(0, 3) == kUtf8Bom ? IniEncoding::utf8_bom : IniEncoding::utf8;
        if (encoding_ == IniEncoding::utf8_bom) bytes.remove_prefix(3);
        for (size_t pos = 0; pos < bytes.size();) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string_view::npos) end = bytes.size();
            wide_lines.push_back(platform::utf8_to_u16(bytes.substr(pos, end - pos)));
            pos = end + 1;
        }
    } else {
        encoding_ = IniEncoding::cp936;
        for (size_t pos = 0; pos < bytes.size();) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string_view::npos) end = bytes.size();
            add_line(bytes.substr(pos, end - pos), nullptr);
            pos = end + 1;
        }
        return;
    }
    for (std::u16string& wide : wide_lines) {
        if (!wide.empty() && wide.back() == u'\r') wide.pop_back();
        add_line(platform::u16_to_gbk(wide), &wide);
    }
}

void IniFile::add_line(std::string_view raw, const std::u16string* wide) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view t = trim(raw);
    if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
        Section section;
        section.name = std::string(trim(t.substr(1, t.find(']') - 1)));
        if (wide) section.wide = *wide;
        section.read_as_wide = wide != nullptr;
        sections_.push_back(std::move(section));
        return;
    }
    Line line;
    size_t eq = t.find('=');
    if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0) {
        line.key = std::string(trim(t.substr(0, eq)));
        line.value = std::string(trim(t.substr(eq + 1)));
    }
    line.raw = std::string(raw);
    if (wide) line.wide = *wide;
    line.read_as_wide = wide != nullptr;
    sections_.back().lines.push_back(std::move(line));
}

std::string IniFile::text() const {
    std::string out;
    std::u16string wide_out;
    const bool wide = unicode(encoding_);
    // Unicode files: lines as they were read unless changed since.
    auto put = [&](const std::string& line, const std::u16string* original) {
        if (!wide) {
            out += line;
            out += "\r\n";
            return;
        }
        wide_out += original ? *original : platform::gbk_to_u16(line);
        wide_out += u"\r\n";
    };
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (i > 0) put("[" + s.name + "]", s.read_as_wide ? &s.wide : nullptr);
        for (const Line& l : s.lines) {
            const bool as_read = l.read_as_wide && !l.changed;
            put(l.key.empty() ? l.raw : l.key + "=" + l.value, as_read ? &l.wide : nullptr);
        }
    }
    switch (encoding_) {
    case IniEncoding::cp936: return out;
    case IniEncoding::utf8: return platform::u16_to_utf8(wide_out);
    case IniEncoding::utf8_bom: return std::string(kUtf8Bom) + platform::u16_to_utf8(wide_out);
    case IniEncoding::utf16le: return bytes_of(wide_out, false);
    case IniEncoding::utf16be: return bytes_of(wide_out, true);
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
        sections_.push_back(std::move(added));
        target = &sections_.back();
    }
    for (Line& l : target->lines) {
        if (!l.key.empty() && same_name(l.key, key)) {
            l.value = std::string(value);
            l.changed = true;
            return true;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    size_t at = target->lines.size();
    while (at > 0 && target->lines[at - 1].key.empty() && trim(target->lines[at - 1].raw).empty()) --at;
    Line line;
    line.key = std::string(key);
    line.value = std::string(value);
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
}

IniFile load_ini_file(std::string_view path) {
    return IniFile(read_file(path));
}

bool save_ini_file(std::string_view path, const IniFile& ini) {
    return write_file_atomic(path, ini.text());
}

}  // namespace util
