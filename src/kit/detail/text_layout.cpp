#include "kit/detail/text_layout.h"

#include "kit/detail/fonts.h"

#include <algorithm>

namespace kit::detail {

namespace {
// Texts come from files and servers with CR LF, LF or CR line ends; GDI+
// breaks lines only at LF and draws a box for every other control
// character, so each line end becomes one LF and other controls go.
bool needs_cleaning(std::wstring_view text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}
std::wstring cleaned(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r') {
            out += L'\n';
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (c == L'\t') {
            out += L' ';
        } else if (c == L'\n' || (c >= 0x20 && c != 0x7F)) {
            out += c;
        }
    }
    return out;
}
}  // namespace

// A line wider than `width` keeps whole characters from its start and its
// end with "…" between them: GDI+ under Wine cuts such a line at a break or
// mid-glyph with no sign, and long names that share a start (two builds of
// one version, say) differ only towards their end.
static std::wstring cut_in_the_middle(std::wstring_view line, size_t kept) {
    const size_t tail = kept / 3;
    size_t head = kept - tail;
    size_t tail_start = line.size() - tail;
    // Never half of a surrogate pair on either side of the cut.
    if (head > 0 && line[head - 1] >= 0xD800 && line[head - 1] <= 0xDBFF) --head;
    if (tail_start < line.size() && line[tail_start] >= 0xDC00 && line[tail_start] <= 0xDFFF) ++tail_start;
    std::wstring out(line.substr(0, head));
    out += L'\x2026';
    out.append(line.substr(tail_start));
    return out;
}

static std::wstring fitted(std::wstring_view text, float width, const TextStyle& style) {
    std::wstring out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        if (!line.empty() && text_width(line, style) > width) {
            size_t lo = 0, hi = line.size() - 1;
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (text_width(cut_in_the_middle(line, mid), style) <= width) lo = mid;
                else hi = mid - 1;
            }
            out += cut_in_the_middle(line, lo);
        } else {
            out.append(line);
        }
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

// Where a wrapped line may end: after a space or a path separator, or
// beside a Chinese character or mark. Never inside a run of letters,
// digits, dots and dashes: GDI+ breaks "1.12.2-natives" after "1.12.",
// and a player reads such a name (or a folder of a path) only whole.
static bool may_break_after(wchar_t c, wchar_t next) {
    if (c >= 0xD800 && c <= 0xDBFF) return false;  // never inside a pair
    return c == L' ' || c == L'\\' || c == L'/' || c >= 0x2E80 || next >= 0x2E80;
}

static std::wstring wrapped_line(std::wstring_view line, float width, const TextStyle& style) {
    std::wstring out;
    auto fits = [&](std::wstring_view part) {
        while (!part.empty() && part.back() == L' ') part.remove_suffix(1);
        return text_width(part, style) <= width;
    };
    while (!line.empty() && !fits(line)) {
        size_t end = 0;  // the line's length up to its last break that fits
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (may_break_after(line[i], line[i + 1])) {
                if (!fits(line.substr(0, i + 1))) break;
                end = i + 1;
            }
        if (end == 0) {
            // One word wider than the line: as many characters as fit.
            end = 1;
            while (end < line.size() && fits(line.substr(0, end + 1))) ++end;
        }
        std::wstring_view head = line.substr(0, end);
        while (!head.empty() && head.back() == L' ') head.remove_suffix(1);
        out.append(head);
        out += L'\n';
        line.remove_prefix(end);
        while (!line.empty() && line.front() == L' ') line.remove_prefix(1);
    }
    out.append(line);
    return out;
}

// The text broken into lines that fit `width`, at the places above; GDI+
// then has nothing left to break.
static std::wstring wrapped(std::wstring_view text, float width, const TextStyle& style) {
    std::wstring out;
    // A pixel to spare: GDI+ lays a line out a little wider than it measures it.
    width -= 1;
    size_t start = 0;
    while (true) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view line = text.substr(start, end - start);
        const bool cr = !line.empty() && line.back() == L'\r';
        if (cr) line.remove_suffix(1);
        out += wrapped_line(line, width, style);
        if (cr) out += L'\r';
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

std::wstring_view drawable(std::wstring_view text, std::wstring& storage) {
    if (!needs_cleaning(text)) return text;
    storage = cleaned(text);
    return storage;
}

std::wstring laid_out(std::wstring_view text, float width, const TextStyle& style) {
    return style.wrap ? wrapped(text, width, style) : fitted(text, width, style);
}

int line_count(std::wstring_view raw, float width, const TextStyle& style) {
    std::wstring storage;
    const std::wstring lines = wrapped(drawable(raw, storage), width, style);
    return 1 + static_cast<int>(std::count(lines.begin(), lines.end(), L'\n'));
}

float text_width(std::wstring_view text, const TextStyle& style) { return measured_width(text, style); }

}  // namespace kit::detail
