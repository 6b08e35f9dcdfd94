// Text at the engine's edge: code page 936 in and out, and the rule that
// every text ends at its first NUL.
#pragma once

#include <string>
#include <string_view>

#include "core/json/detail/json_scan.h"

namespace json {

// Code page 936 to UTF-16, up to the first NUL. ASCII runs are widened
// directly; everything else goes through the platform's conversion.
std::u16string json_text_to_utf16(std::string_view text);
// The same into `out`, whose memory is reused when it is large enough.
void json_text_to_utf16(std::string_view text, std::u16string& out);

// The UTF-16 form of a code page 936 text for the time of one parse. A
// fresh block the size of a large text costs a page fault per 4 KB when
// first written (under Wine some tens of microseconds each, far more than
// the parse), so the process keeps one buffer of up to kKeptUnits units
// for the next large text. Text that is all ASCII (as downloaded
// descriptions are) is widened in one pass.
class Utf16Scratch {
public:
    explicit Utf16Scratch(std::string_view text);
    ~Utf16Scratch();
    Utf16Scratch(const Utf16Scratch&) = delete;
    Utf16Scratch& operator=(const Utf16Scratch&) = delete;
    std::u16string_view text() const { return view_; }
    static constexpr size_t kKeptUnits = size_t(2) << 20;  // 4 MB

private:
    std::u16string_view view_;
    std::u16string own_;
    bool borrowed_ = false;
};
// UTF-16 to code page 936; characters the code page lacks become its
// default character.
std::string json_text_from_utf16(std::u16string_view text);

inline std::u16string_view until_nul(std::u16string_view text) {
    return text.substr(0, find_unit(text.data(), 0, text.size(), 0));
}
inline std::string_view until_nul(std::string_view text) {
    size_t n = text.find('\0');
    return n == std::string_view::npos ? text : text.substr(0, n);
}

}  // namespace json
