#include "kit/detail/text_layout.h"

#include "kit/detail/text_breaks.h"
#include "kit/detail/text_measure.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace kit::detail {

namespace {

constexpr wchar_t kEllipsis = L'\x2026';
// Characters that take no room, kept in a row: more marks than any script
// stacks on one character; a longer run (a server's padding of zero-width
// spaces, a million marks on one letter) shows nothing more.
constexpr size_t kMostWithoutRoomInARow = 8;

// What a character is to a text as it is drawn. Texts come from files and
// servers with CR LF, LF, CR or the line and paragraph separators (U+2028,
// U+2029) as line ends; GDI+ breaks lines only at LF and draws a box for
// every other control character.
enum class Kind { LineEnd, Gone, NoRoom, Ink, Space };
Kind kind_of(char32_t c) {
    if (c == L'\r' || c == L'\n' || c == 0x2028 || c == 0x2029) return Kind::LineEnd;
    if (c == L' ' || c == L'\t') return Kind::Space;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || is_direction_control(c)) return Kind::Gone;
    return takes_no_room(c) ? Kind::NoRoom : Kind::Ink;
}

// Whether any character that shows is left.
bool has_ink(std::wstring_view rest) {
    for (size_t i = 0; i < rest.size(); ++i)
        if (kind_of(code_point_at(rest, i)) == Kind::Ink) return true;
    return false;
}

// A text as it is drawn, built as far as its place can show it: each line
// end one LF, a tab a space, other control characters gone, a run of
// characters without room cut short, and a run of spaces no longer than a
// line (a wrapped line ends in them, however many). At most `most` lines;
// of each, or of the whole text when `per_line` is false, at most `room`
// units that take room (no character that takes room is narrower than
// half a unit's pixel). A line longer than that keeps `room` units of its
// start and of its end, all that a line cut with "…" shows of it.
class ShownText {
public:
    ShownText(std::wstring_view raw, int most, std::uint64_t room, bool per_line, std::uint64_t line_room)
        : raw_(raw), most_spaces_(line_room) {
        size_t i = 0;
        const size_t n = raw.size();
        std::uint64_t used = 0;
        for (int line = 1;; ++line) {
            if (per_line) used = 0;
            i = copy(i, n, room, used);
            if (i < n && kind_of(raw[i]) != Kind::LineEnd) {
                if (!per_line) break;  // the whole text's room is taken
                // The line's end, as far back as it can show.
                size_t end = raw.find_first_of(L"\r\n\x2028\x2029", i);
                if (end == std::wstring_view::npos) end = n;
                const size_t tail = tail_start(i, end, room);
                std::uint64_t tail_used = 0;
                copy(tail, end, room, tail_used);
                i = end;
            }
            if (i == n || line == most) break;
            i += raw[i] == L'\r' && i + 1 < n && raw[i + 1] == L'\n' ? 2 : 1;
            text_ += L'\n';
            run_ = spaces_ = 0;
        }
        more_ = has_ink(raw.substr(i));
    }
    std::wstring& text() { return text_; }
    bool more() const { return more_; }

private:
    // Copies raw[i, end) as drawn up to a line end or the room; returns
    // where it stopped.
    size_t copy(size_t i, size_t end, std::uint64_t room, std::uint64_t& used) {
        while (i < end) {
            const char32_t c = code_point_at(raw_, i);
            const size_t units = units_of(c);
            switch (kind_of(c)) {
                case Kind::LineEnd:
                    return i;
                case Kind::Gone:
                    break;
                case Kind::NoRoom:
                    if (run_ < kMostWithoutRoomInARow) text_.append(raw_.substr(i, units));
                    ++run_;
                    break;
                case Kind::Space:
                    if (spaces_ >= most_spaces_) break;
                    if (used >= room) return i;
                    ++used;
                    ++spaces_;
                    run_ = 0;
                    text_ += L' ';
                    break;
                case Kind::Ink:
                    if (used >= room) return i;
                    used += units;
                    run_ = spaces_ = 0;
                    text_.append(raw_.substr(i, units));
                    break;
            }
            i += units;
        }
        return i;
    }

    // Where the last `room` units that take room of raw[from, end) begin,
    // at a place the line may be parted.
    size_t tail_start(size_t from, size_t end, std::uint64_t room) const {
        size_t t = end;
        for (std::uint64_t counted = 0; t > from && counted < room;) {
            --t;
            if (t > from && platform::is_low_surrogate(raw_[t]) && units_at(raw_, t - 1) == 2) --t;
            const char32_t c = code_point_at(raw_, t);
            const Kind kind = kind_of(c);
            if (kind == Kind::Ink || kind == Kind::Space) counted += units_of(c);
        }
        // Forward to the start of a character and what is drawn with it.
        while (t < end && t > from) {
            const char32_t c = code_point_at(raw_, t);
            const bool joined = platform::is_low_surrogate(raw_[t]) || joins_previous(c) || raw_[t - 1] == 0x200D;
            if (!joined) {
                // The second letter of a flag: an odd count of letters before it.
                size_t letters = 0;
                for (size_t b = t; b >= from + 2 && code_point_at(raw_, b - 2) >= 0x1F1E6 &&
                                   code_point_at(raw_, b - 2) <= 0x1F1FF;
                     b -= 2)
                    ++letters;
                if (c < 0x1F1E6 || c > 0x1F1FF || letters % 2 == 0) break;
            }
            t += units_of(c);
        }
        return t;
    }

    std::wstring_view raw_;
    const std::uint64_t most_spaces_;
    std::wstring text_;
    size_t run_ = 0;
    std::uint64_t spaces_ = 0;
    bool more_ = false;
};

// The advance of the character at text[i] with what is drawn with it.
float cluster_advance(std::wstring_view text, size_t i, size_t units, LineMeasure& m) {
    float sum = 0;
    for (size_t end = i + units; i < end; i += units_at(text, i)) sum += m.advance(text, i);
    return sum;
}

// The line with "…" after as many of its characters as leave room for it.
std::wstring ended_with_ellipsis(std::wstring_view line, float width, LineMeasure& m) {
    const float ellipsis = m.advance(std::wstring_view(&kEllipsis, 1), 0);
    float sum = 0;
    size_t keep = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t units = cluster_units(line, i);
        sum += cluster_advance(line, i, units, m);
        const bool space = line[i] == L' ';
        i += units;
        if (space) continue;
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
            float sum = 0;
            const size_t end = line_end(line, pos, [&](size_t from, size_t to) {
                const float next = sum + cluster_advance(line, from, to - from, m_);
                if (line[from] != L' ' && m_.width_of(next, false) > width_) return false;
                sum = next;
                return true;
            });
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
    // Where each character (with what is drawn with it) begins.
    std::vector<size_t> at;
    for (size_t i = 0; i < n; i += cluster_units(line, i)) at.push_back(i);
    const size_t count = at.size();
    at.push_back(n);
    auto advance = [&](size_t k) { return cluster_advance(line, at[k], at[k + 1] - at[k], m); };
    // The widths of the line's first characters, as far as one fits.
    std::vector<float> starts{0};
    bool fits = true;
    for (size_t k = 0; k < count; ++k) {
        starts.push_back(starts.back() + advance(k));
        if (m.width_of(starts.back(), false) > width) {
            fits = false;
            break;
        }
    }
    if (fits) return std::wstring(line);
    // The widths of its last characters, as far as one fits.
    std::vector<float> ends{0};
    for (size_t k = count; k > 0 && m.width_of(ends.back(), false) <= width; --k)
        ends.push_back(ends.back() + advance(k - 1));
    const float ellipsis = m.advance(std::wstring_view(&kEllipsis, 1), 0);
    // Of `kept` characters, two thirds from the start and the rest from the end.
    auto cut_fits = [&](size_t kept) {
        const size_t tail = kept / 3, head = kept - tail;
        if (head >= starts.size() || tail >= ends.size()) return false;
        return m.width_of(starts[head] + ellipsis + ends[tail], false) <= width;
    };
    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (cut_fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    const size_t tail = lo / 3, head = lo - tail;
    std::wstring out(line.substr(0, at[head]));
    out += kEllipsis;
    out.append(line.substr(at[count - tail]));
    return out;
}

// Each line fitted to `width`; the last one ends with "…" when `more`
// text follows it.
std::wstring fitted(std::wstring_view text, float width, const TextStyle& style, bool more) {
    LineMeasure& m = line_measure(style);
    std::wstring out;
    size_t start = 0;
    while (true) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring_view::npos) end = text.size();
        const std::wstring_view line = text.substr(start, end - start);
        if (end == text.size() && more) {
            out += ended_with_ellipsis(line, width, m);
            break;
        }
        out += fitted_line(line, width, m);
        if (end == text.size()) break;
        out += L'\n';
        start = end + 1;
    }
    return out;
}

// The lines of a style that show in a place `height` pixels high.
int lines_within(float height, const TextStyle& style) {
    const float pitch = line_measure(style).line_pitch();
    if (pitch <= 0) return 1 << 30;
    // A line counts when all but a quarter of its pitch shows.
    return std::max(1, static_cast<int>((height + pitch / 4) / pitch));
}

// Laid-out texts, so that a text repainted (in another colour: a fade, a
// hover) is neither laid out nor read again. A text is found by itself
// where it is short enough to keep; a longer one by the part of it that
// shows (and whether more follows). Bounded by the characters they hold.
template <class Text>
struct LayoutKeyOf {
    float width;
    int most;
    float size;
    bool bold, wrap;
    bool shown_part;  // `text` is only the part that shows
    bool more;        // with shown_part: text follows it
    Text face, text;
    auto tied() const {
        return std::make_tuple(width, most, size, bold, wrap, shown_part, more, std::wstring_view(face),
                               std::wstring_view(text));
    }
};
using LayoutKey = LayoutKeyOf<std::wstring>;
using LayoutKeyView = LayoutKeyOf<std::wstring_view>;
struct KeyOrder {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return a.tied() < b.tied();
    }
};
constexpr size_t kMostLaidOutCharacters = size_t{1} << 20;
constexpr size_t kMostKeptTextCharacters = kMostLaidOutCharacters / 8;

class LayoutCache {
public:
    const std::wstring* find(const LayoutKeyView& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    void keep(const LayoutKeyView& key, const std::wstring& out) {
        const size_t size = key.text.size() + out.size();
        if (held_ + size > kMostLaidOutCharacters) {
            entries_.clear();
            held_ = 0;
        }
        entries_.emplace(LayoutKey{key.width, key.most, key.size, key.bold, key.wrap, key.shown_part, key.more,
                                   std::wstring(key.face), std::wstring(key.text)},
                         out);
        held_ += size;
    }

private:
    std::map<LayoutKey, std::wstring, KeyOrder> entries_;
    size_t held_ = 0;
};

}  // namespace

std::wstring laid_out(std::wstring_view raw, float width, float height, const TextStyle& style) {
    static LayoutCache cache;
    const int most = lines_within(height, style);
    const bool raw_kept = raw.size() <= kMostKeptTextCharacters;
    LayoutKeyView key{width, most, style.size_pt, style.bold, style.wrap, false, false, style.face, raw};
    if (raw_kept)
        if (const std::wstring* found = cache.find(key)) return *found;
    // A text shows only the lines its place holds, and a line no more than
    // its width: no more of it than they could hold (no character that
    // takes room narrower than a pixel) is looked at again, whatever its
    // length.
    const std::uint64_t line_room = 2 * static_cast<std::uint64_t>(std::max(0.0f, width)) + 4;
    ShownText shown(raw, most, style.wrap ? static_cast<std::uint64_t>(most) * line_room : line_room, !style.wrap,
                    line_room);
    const std::wstring& text = shown.text();
    const bool shown_kept = !raw_kept && text.size() <= kMostKeptTextCharacters;
    if (shown_kept) {
        key.shown_part = true;
        key.more = shown.more();
        key.text = text;
        if (const std::wstring* found = cache.find(key)) return *found;
    }
    std::wstring out = style.wrap ? wrapped(text, width, style, most, shown.more()) : fitted(text, width, style, shown.more());
    if (raw_kept || shown_kept) cache.keep(key, out);
    return out;
}

int line_count(std::wstring_view raw, float width, const TextStyle& style) {
    ShownText shown(raw, 1 << 30, UINT64_MAX, false, UINT64_MAX);
    int lines = 0;
    wrapped(shown.text(), width, style, 1 << 30, false, &lines);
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
