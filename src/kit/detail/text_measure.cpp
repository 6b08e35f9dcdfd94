#include "kit/detail/text_measure.h"

#include "kit/detail/fonts.h"
#include "platform/out_of_memory.h"
#include "platform/utf16.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace kit::detail {

namespace {

constexpr float kUnknown = -1;  // advances are never negative
constexpr float kPending = -2;  // gathered for the measure under way

// New characters measured at a time: a few GDI+ calls' worth, and never
// more than the text ahead holds within a few lines' length.
constexpr std::size_t kMostLearnedAtOnce = 8 * kMostSpansMeasuredAtOnce;
constexpr std::size_t kLookAhead = 2048;
constexpr std::size_t kMostAstralKept = 4096;

}  // namespace

LineMeasure::LineMeasure(const TextStyle& style) : style_(style) {
    const std::wstring_view x = L"x";
    const float advance_x = advance(x, 0);
    const float width_x = measured_width(x, style_);
    padding_ = std::max(0.0f, width_x - advance_x);
    line_pitch_ = measured_line_pitch(style_);
}

float* LineMeasure::slot(char32_t c) {
    if (c >= 0x10000) return &astral_.try_emplace(c, kUnknown).first->second;
    std::unique_ptr<float[]>& page = pages_[c >> 8];
    if (!page) {
        page.reset(new float[256]);
        std::fill_n(page.get(), 256, kUnknown);
    }
    return &page[c & 255];
}

float LineMeasure::advance(std::wstring_view text, std::size_t i) {
    const char32_t c = platform::code_point_at(text, i);
    float* known = slot(c);
    if (*known < 0) {
        learn(text, i);
        known = slot(c);  // learning may have let the rare ones go
    }
    return std::max(*known, 0.0f);
}

void LineMeasure::learn(std::wstring_view text, std::size_t from) {
    struct Fresh {
        float* slot;
        std::size_t at, units;
    };
    // Characters above the Basic Multilingual Plane are kept one by one: a
    // text of a million different ones must not keep them all.
    if (astral_.size() > kMostAstralKept) astral_.clear();
    std::vector<Fresh> fresh;
    // A measure that stops half-way (out of memory) leaves what it had not
    // measured yet unknown, to be measured again when next met: a character
    // left pending would measure nothing for the rest of the run.
    platform::UndoOnFailure undo([&fresh] {
        for (const Fresh& f : fresh)
            if (*f.slot == kPending) *f.slot = kUnknown;
    });
    fresh.reserve(kMostLearnedAtOnce);
    const std::size_t end = std::min(text.size(), from + kLookAhead);
    for (std::size_t i = from; i < end && fresh.size() < kMostLearnedAtOnce;) {
        const std::size_t units = platform::units_at(text, i);
        float* s = slot(platform::code_point_at(text, i));
        if (*s == kUnknown) {
            fresh.push_back({s, i, units});
            *s = kPending;
        }
        i += units;
    }
    for (std::size_t first = 0; first < fresh.size(); first += kMostSpansMeasuredAtOnce) {
        const std::size_t count = std::min<std::size_t>(kMostSpansMeasuredAtOnce, fresh.size() - first);
        std::wstring line;
        CharacterSpan spans[kMostSpansMeasuredAtOnce];
        float advances[kMostSpansMeasuredAtOnce] = {};
        for (std::size_t k = 0; k < count; ++k) {
            const Fresh& f = fresh[first + k];
            spans[k] = {static_cast<int>(line.size()), static_cast<int>(f.units)};
            line.append(text.substr(f.at, f.units));
        }
        if (!measure_advances(line, spans, static_cast<int>(count), style_, advances)) {
            // One at a time, as what each adds before a known character.
            const float alone = measured_width(L"x", style_);
            for (std::size_t k = 0; k < count; ++k) {
                std::wstring pair(line.substr(static_cast<std::size_t>(spans[k].start),
                                              static_cast<std::size_t>(spans[k].length)));
                pair += L'x';
                advances[k] = measured_width(pair, style_) - alone;
            }
        }
        for (std::size_t k = 0; k < count; ++k) *fresh[first + k].slot = std::max(0.0f, advances[k]);
    }
}

LineMeasure& line_measure(const TextStyle& style) {
    static std::map<std::tuple<std::wstring, float, bool>, std::unique_ptr<LineMeasure>> measures;
    auto& measure = measures[{style.face, style.size_pt, style.bold}];
    if (!measure) measure = std::make_unique<LineMeasure>(style);
    return *measure;
}

}  // namespace kit::detail
