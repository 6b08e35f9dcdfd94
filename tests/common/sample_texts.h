// Texts of a kind and a length, as a server may send them: ordinary words,
// one unbroken run, or Chinese (code page 936, whole characters, no marks).
// Header only: the text benchmark builds it on older revisions too.
#pragma once

#include <cstddef>
#include <string>

namespace sample {

inline std::string server_text(const std::string& kind, std::size_t bytes) {
    static const char* const words[] = {"server", "refused", "the", "login", "because", "token", "expired", "account",
                                        "session", "invalid", "request", "profile"};
    std::string out;
    out.reserve(bytes + 16);
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        if (kind == "words") {
            if (!out.empty()) out += ' ';
            out += words[i % 12];
        } else if (kind == "unbroken") {
            out += static_cast<char>('a' + i % 26);
        } else {
            // GB2312 characters, two bytes each.
            out += static_cast<char>(0xB0 + i % 39);
            out += static_cast<char>(0xA1 + (i * 7) % 90);
        }
    }
    out.resize(kind == "chinese" ? bytes & ~static_cast<std::size_t>(1) : bytes);
    if (kind == "words" && !out.empty() && out.back() == ' ') out.back() = 'x';
    return out;
}

}  // namespace sample
