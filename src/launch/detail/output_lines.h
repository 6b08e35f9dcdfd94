// The game's output cut into whole lines: a stream arrives in reads that
// end anywhere (inside a line, inside a two-byte character, between the CR
// and the LF of a line's end), and whatever shows it line by line (the
// game-log window, the launch log) takes only whole lines, so that the
// other stream's lines never land inside one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace launch {

class WholeLines {
public:
    // The longest line held back by default: a longer one is let out in
    // pieces of the longest, each ended as a line, so a stream without line
    // ends costs bounded memory.
    static constexpr std::size_t kLongestLine = 4u << 20;
    explicit WholeLines(std::size_t longest = kLongestLine) : longest_(longest < 2 ? 2 : longest) {}

    // The lines `piece` completes, each ended by CR LF, whatever ended it
    // in the stream (CR LF, LF alone or CR alone); the rest is held until
    // its line ends. A first byte of a two-byte character (code page 936)
    // that its line ends after shows as "?".
    std::string feed(std::string_view piece);
    // The line the stream ended inside, ended by CR LF; "" when none.
    std::string finish();
    // Forgets what is held.
    void clear();
    bool holding() const { return !line_.empty(); }

private:
    void end_line(std::string& out);

    std::size_t longest_;
    std::string line_;
    bool after_cr_ = false;  // a CR ended the last line; an LF now belongs to it
    bool lead_open_ = false; // line_ ends in a character's first byte
};

}  // namespace launch
