// What a line of text measures, from its characters' advances: GDI+ lays
// an unbroken line out as a padding of its style plus the sum of its
// characters' advances (no kerning), so a line's width, or where a line
// must end, costs a lookup per character once each character of the style
// has been measured. GDI+ measures 32 new characters in one call, where a
// call per line or per character cost a text's length times its lines.
// Window thread only (it measures with GDI+).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string_view>

#include "kit/detail/text_style.h"

namespace kit::detail {

class LineMeasure {
public:
    explicit LineMeasure(const TextStyle& style);
    LineMeasure(const LineMeasure&) = delete;
    LineMeasure& operator=(const LineMeasure&) = delete;

    // The advance of the character at text[i] (a surrogate pair is one).
    // A character not met before is measured, together with the new ones
    // that follow it.
    float advance(std::wstring_view text, std::size_t i);
    // The width of a line whose characters' advances add up to `sum`
    // (a line without characters takes none).
    float width_of(float sum, bool empty) const { return empty ? 0 : padding_ + sum; }
    // The distance between two lines' tops.
    float line_pitch() const { return line_pitch_; }

private:
    float* slot(char32_t c);
    void learn(std::wstring_view text, std::size_t from);

    TextStyle style_;
    float padding_ = 0;
    float line_pitch_ = 0;
    // The Basic Multilingual Plane in pages of 256, made as they are met;
    // the planes above it (rare: emoji) in a map.
    std::unique_ptr<float[]> pages_[256];
    std::map<char32_t, float> astral_;
};

// The measure of a style (its face, size and weight); made once, kept.
LineMeasure& line_measure(const TextStyle& style);

}  // namespace kit::detail
