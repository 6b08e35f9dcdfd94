#include "launch/detail/output_lines.h"

namespace launch {

namespace {

bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

void WholeLines::end_line(std::string& out) {
    if (lead_open_) line_.back() = '?';
    lead_open_ = false;
    out += line_;
    out += "\r\n";
    line_.clear();
}

std::string WholeLines::feed(std::string_view piece) {
    std::string out;
    for (const char c : piece) {
        const bool after_cr = after_cr_;
        after_cr_ = false;
        if (c == '\n' || c == '\r') {
            // The LF of a CR LF: the CR ended the line already.
            if (c == '\n' && after_cr) continue;
            end_line(out);
            after_cr_ = c == '\r';
            continue;
        }
        if (lead_open_) {
            lead_open_ = false;
        } else if (is_lead_byte(static_cast<unsigned char>(c))) {
            // A character is never cut: a long line is let out before
            // its first byte.
            if (line_.size() + 1 >= longest_) end_line(out);
            lead_open_ = true;
        } else if (line_.size() >= longest_) {
            end_line(out);
        }
        line_ += c;
    }
    return out;
}

std::string WholeLines::finish() {
    after_cr_ = false;
    std::string out;
    if (!line_.empty()) end_line(out);
    return out;
}

void WholeLines::clear() {
    line_.clear();
    after_cr_ = false;
    lead_open_ = false;
}

}  // namespace launch
