#include "core/util/ini_file.h"

#include "core/util/files.h"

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

}  // namespace

void IniFile::parse(std::string_view text) {
    sections_.clear();
    sections_.push_back({});
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view t = trim(raw);
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            sections_.push_back({std::string(trim(t.substr(1, t.find(']') - 1))), {}});
            continue;
        }
        Line line;
        size_t eq = t.find('=');
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0) {
            line.key = std::string(trim(t.substr(0, eq)));
            line.value = std::string(trim(t.substr(eq + 1)));
        }
        line.raw = std::string(raw);
        sections_.back().lines.push_back(std::move(line));
    }
}

std::string IniFile::text() const {
    std::string out;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        if (i > 0) out += "[" + s.name + "]\r\n";
        for (const Line& l : s.lines) {
            out += l.key.empty() ? l.raw : l.key + "=" + l.value;
            out += "\r\n";
        }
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

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    if (sections_.empty()) sections_.push_back({});
    Section* target = const_cast<Section*>(find_section(section));
    if (!target) {
        sections_.push_back({std::string(section), {}});
        target = &sections_.back();
    }
    for (Line& l : target->lines) {
        if (!l.key.empty() && same_name(l.key, key)) {
            l.value = std::string(value);
            return;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    size_t at = target->lines.size();
    while (at > 0 && target->lines[at - 1].key.empty() && trim(target->lines[at - 1].raw).empty()) --at;
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(at),
                         Line{std::string(key), std::string(value), {}});
}

IniFile load_ini_file(std::string_view path) {
    return IniFile(read_file(path));
}

bool save_ini_file(std::string_view path, const IniFile& ini) {
    return write_file_atomic(path, ini.text());
}

}  // namespace util
