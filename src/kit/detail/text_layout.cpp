#include "kit/detail/text_layout.h"

#include "kit/detail/text_measure.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace kit::detail {

namespace {

constexpr wchar_t kEllipsis = L'\x2026';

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

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Marks that close what comes before them (a sentence, a clause, a
// bracket, a quotation) never begin a line, and marks that open what
// follows never end one: the character beside the mark goes along with
// it. ASCII quotes both open and close, and are left to the other rules;
// an ASCII mark after a space or a path separator begins a name
// (".minecraft") instead of closing anything.
bool closing_mark(wchar_t c, wchar_t before) {
    switch (c) {
        case L',': case L'.': case L';': case L':': case L'?': case L'!': case L')': case L']': case L'}': case L'%':
            return before != L' ' && before != L'\\' && before != L'/';
        case L'\x3001':  // 、
        case L'\x3002':  // 。
        case L'\xFF0C':  // ，
        case L'\xFF0E':  // ．
        case L'\xFF1B':  // ；
        case L'\xFF1A':  // ：
        case L'\xFF1F':  // ？
        case L'\xFF01':  // ！
        case L'\xFF09':  // ）
        case L'\xFF3D':  // ］
        case L'\xFF5D':  // ｝
        case L'\xFF05':  // ％
        case L'\x300D':  // 」
        case L'\x300F':  // 』
        case L'\x201D':  // ”
        case L'\x2019':  // ’
        case L'\x300B':  // 》
        case L'\x3009':  // 〉
        case L'\x3011':  // 】
        case L'\x3015':  // 〕
        case L'\x3017':  // 〗
        case L'\x2026':  // …
        case L'\x30FB':  // ・
            return true;
        default:
            return false;
    }
}
bool opening_mark(wchar_t c) {
    switch (c) {
        case L'(': case L'[': case L'{':
        case L'\xFF08':  // （
        case L'\xFF3B':  // ［
        case L'\xFF5B':  // ｛
        case L'\x300C':  // 「
        case L'\x300E':  // 『
        case L'\x201C':  // “
        case L'\x2018':  // ‘
        case L'\x300A':  // 《
        case L'\x3008':  // 〈
        case L'\x3010':  // 【
        case L'\x3014':  // 〔
        case L'\x3016':  // 〖
            return true;
        default:
            return false;
    }
}

// Where a wrapped line may end: after a space or a path separator, or
// beside a Chinese character or mark, unless a mark would then begin or
// end a line alone. Never inside a run of letters, digits, dots and
// dashes: GDI+ breaks "1.12.2-natives" after "1.12.", and a player reads
// such a name (or a folder of a path) only whole.
bool may_break_between(wchar_t before, wchar_t after) {
    if (is_high_surrogate(before)) return false;  // never inside a pair
    if (closing_mark(after, before) || opening_mark(before)) return false;
    return before == L' ' || before == L'\\' || before == L'/' || before >= 0x2E80 || after >= 0x2E80;
}

// Whether any character that shows is left (line ends, spaces and
// control characters show none).
bool has_ink(std::wstring_view rest) {
    for (wchar_t c : rest)
        if (c > L' ' && c != 0x7F) return true;
    return false;
}

// The line with "…" after as many of its characters as leave room for it.
std::wstring ended_with_ellipsis(std::wstring_view line, float width, LineMeasure& m) {
    const float ellipsis = m.advance(std::wstring_view(&kEllipsis, 1), 0);
    float sum = 0;
    size_t keep = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t units = units_at(line, i);
        sum += m.advance(line, i);
        i += units;
        if (line[i - units] == L' ') continue;
        if (m.width_of(sum + ellipsis, false) > width) break;
        keep = i;
    }
    std::wstring out(line.substr(0, keep));
    out += kEllipsis;
    return out;
}

// Lines of a text broken to fit a width, gathered with LF between them,
// at most `most` of them.
class Wrapper {
public:
    Wrapper(float width, int most, LineMeasure& m) : width_(width), most_(most), m_(m) {}

    // Breaks one line of the text (no LF inside); false once the room is
    // full, with `cut` saying whether the line had more to show.
    bool add_line(std::wstring_view line) {
        size_t pos = 0;
        const size_t n = line.size();
        do {
            if (lines_ == most_) {
                cut_ = has_ink(line.substr(pos));
                return false;
            }
            // The longest run from `pos` that fits, its last place to break,
            // and whether the rest fits whole.
            float sum = 0;
            size_t i = pos, fitting = pos, last_break = std::wstring_view::npos;
            bool whole = true;
            while (i < n) {
                const float next = sum + m_.advance(line, i);
                if (line[i] != L' ' && m_.width_of(next, false) > width_) {
                    whole = false;
                    break;
                }
                sum = next;
                i += units_at(line, i);
                fitting = i;
                if (i < n && may_break_between(line[i - 1], line[i])) last_break = i;
            }
            if (whole) {
                emit(line.substr(pos));
                return true;
            }
            // One word wider than the line: as many characters as fit.
            size_t end = last_break != std::wstring_view::npos ? last_break
                         : fitting > pos                       ? fitting
                                                               : pos + units_at(line, pos);
            std::wstring_view head = line.substr(pos, end - pos);
            while (!head.empty() && head.back() == L' ') head.remove_suffix(1);
            emit(head);
            pos = end;
            while (pos < n && line[pos] == L' ') ++pos;
        } while (pos < n);
        return true;
    }

    // The lines, the last one shown ending with "…" when text was left.
    std::wstring finish(std::wstring_view rest, bool more) {
        if (cut_ || more || has_ink(rest))
            out_.replace(last_start_, std::wstring::npos,
                         ended_with_ellipsis(std::wstring_view(out_).substr(last_start_), width_, m_));
        return std::move(out_);
    }
    int lines() const { return lines_; }
    bool full() const { return lines_ == most_; }

private:
    void emit(std::wstring_view line) {
        if (lines_ > 0) out_ += L'\n';
        last_start_ = out_.size();
        out_.append(line);
        ++lines_;
    }

    const float width_;
    const int most_;
    LineMeasure& m_;
    std::wstring out_;
    size_t last_start_ = 0;
    int lines_ = 0;
    bool cut_ = false;
};

// The text broken into lines that fit `width`, at the places above; GDI+
// then has nothing left to break.
std::wstring wrapped(std::wstring_view text, float width, const TextStyle& style, int most, bool more,
                     int* lines = nullptr) {
    // A pixel to spare: GDI+ lays a line out a little wider than it measures it.
    Wrapper wrapper(width - 1, std::max(1, most), line_measure(style));
    size_t start = 0;
    std::wstring_view rest;
    while (true) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        if (!wrapper.add_line(text.substr(start, end - start))) break;
        if (end == text.size()) break;
        start = end + 1;
        if (wrapper.full()) {
            rest = text.substr(start);
            break;
        }
    }
    if (lines) *lines = wrapper.lines();
    return wrapper.finish(rest, more);
}

// A line wider than `width` keeps whole characters from its start and its
// end with "…" between them: GDI+ under Wine cuts such a line at a break or
// mid-glyph with no sign, and long names that share a start (two builds of
// one version, say) differ only towards their end. Only the line's ends
// that can show are measured.
std::wstring fitted_line(std::wstring_view line, float width, LineMeasure& m) {
    const size_t n = line.size();
    // The widths of the line's starts, as far as one fits.
    std::vector<float> starts{0};
    bool fits = true;
    for (size_t i = 0; i < n;) {
        const size_t units = units_at(line, i);
        const float next = starts.back() + m.advance(line, i);
        if (units == 2) starts.push_back(starts.back());
        starts.push_back(next);
        i += units;
        if (m.width_of(next, false) > width) {
            fits = false;
            break;
        }
    }
    if (fits) return std::wstring(line);
    // The widths of its ends, as far as one fits.
    std::vector<float> ends{0};
    for (size_t i = n; i > 0 && m.width_of(ends.back(), false) <= width;) {
        const size_t units = i >= 2 && is_low_surrogate(line[i - 1]) && is_high_surrogate(line[i - 2]) ? 2 : 1;
        i -= units;
        const float next = ends.back() + m.advance(line, i);
        if (units == 2) ends.push_back(ends.back());
        ends.push_back(next);
    }
    const float ellipsis = m.advance(std::wstring_view(&kEllipsis, 1), 0);
    auto cut = [&](size_t kept, size_t& head, size_t& tail_start) {
        const size_t tail = kept / 3;
        head = kept - tail;
        tail_start = n - tail;
        // Never half of a surrogate pair on either side of the cut.
        if (head > 0 && is_high_surrogate(line[head - 1])) --head;
        if (tail_start < n && is_low_surrogate(line[tail_start])) ++tail_start;
    };
    auto cut_fits = [&](size_t kept) {
        size_t head, tail_start;
        cut(kept, head, tail_start);
        if (head >= starts.size() || n - tail_start >= ends.size()) return false;
        return m.width_of(starts[head] + ellipsis + ends[n - tail_start], false) <= width;
    };
    size_t lo = 0, hi = n - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (cut_fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    size_t head, tail_start;
    cut(lo, head, tail_start);
    std::wstring out(line.substr(0, head));
    out += kEllipsis;
    out.append(line.substr(tail_start));
    return out;
}

std::wstring fitted(std::wstring_view text, float width, const TextStyle& style) {
    LineMeasure& m = line_measure(style);
    std::wstring out;
    size_t start = 0;
    while (true) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        out += fitted_line(text.substr(start, end - start), width, m);
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

// The text without what GDI+ would draw as boxes. The view is `text`
// itself when it is clean, else `storage`.
std::wstring_view drawable(std::wstring_view text, std::wstring& storage) {
    if (!needs_cleaning(text)) return text;
    storage = cleaned(text);
    return storage;
}

// The lines of a wrapping style that show in a place `height` pixels high.
int lines_within(float height, const TextStyle& style) {
    const float pitch = line_measure(style).line_pitch();
    if (pitch <= 0) return 1 << 30;
    // A line counts when all but a quarter of its pitch shows.
    return std::max(1, static_cast<int>((height + pitch / 4) / pitch));
}

// Laid-out texts, so that a text repainted in another colour (a fade, a
// hover) is not laid out again. Bounded by the characters they hold.
struct LayoutKey {
    float width;
    int most;
    float size;
    bool bold, wrap, more;
    std::wstring face, text;
    bool operator<(const LayoutKey& o) const {
        return std::tie(width, most, size, bold, wrap, more, face, text) <
               std::tie(o.width, o.most, o.size, o.bold, o.wrap, o.more, o.face, o.text);
    }
};
constexpr size_t kMostLaidOutCharacters = size_t{1} << 20;

}  // namespace

std::wstring laid_out(std::wstring_view raw, float width, float height, const TextStyle& style) {
    // A wrapping text shows only the lines its place holds: no more of it
    // than they could hold (a line end each, no character narrower than a
    // pixel) is looked at again, whatever its length.
    int most = 0;
    bool more = false;
    if (style.wrap) {
        most = lines_within(height, style);
        const std::uint64_t room =
            static_cast<std::uint64_t>(most) * (2 * static_cast<std::uint64_t>(std::max(0.0f, width)) + 4);
        if (raw.size() > room) {
            size_t showable = static_cast<size_t>(room);
            if (is_high_surrogate(raw[showable - 1])) --showable;  // never half of a pair
            more = has_ink(raw.substr(showable));
            raw = raw.substr(0, showable);
        }
    }
    std::wstring storage;
    const std::wstring_view text = drawable(raw, storage);
    const bool kept = text.size() <= kMostLaidOutCharacters / 8;
    LayoutKey key{width, most, style.size_pt, style.bold, style.wrap, more, style.face, std::wstring(kept ? text : L"")};
    static std::map<LayoutKey, std::wstring> cache;
    static size_t held = 0;
    if (kept)
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::wstring out = style.wrap ? wrapped(text, width, style, most, more) : fitted(text, width, style);
    if (!kept) return out;
    const size_t size = key.text.size() + out.size();
    if (held + size > kMostLaidOutCharacters) {
        cache.clear();
        held = 0;
    }
    held += size;
    cache.emplace(std::move(key), out);
    return out;
}

int line_count(std::wstring_view raw, float width, const TextStyle& style) {
    std::wstring storage;
    int lines = 0;
    wrapped(drawable(raw, storage), width, style, 1 << 30, false, &lines);
    return lines;
}

float text_width(std::wstring_view text, const TextStyle& style) {
    LineMeasure& m = line_measure(style);
    float widest = 0, sum = 0;
    for (size_t i = 0, start = 0; i <= text.size();) {
        if (i == text.size() || text[i] == L'\n') {
            widest = std::max(widest, m.width_of(sum, i == start));
            sum = 0;
            start = ++i;
            continue;
        }
        sum += m.advance(text, i);
        i += units_at(text, i);
    }
    return widest;
}

}  // namespace kit::detail
