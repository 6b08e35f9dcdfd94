// One regular expression run over one subject text with the system's
// "VBScript.RegExp" object; the matches are kept for reading.
//
// Match numbers i and sub-match numbers j are 1-based. Positions are 0-based
// byte offsets in the subject as the program holds it (code page 936).
// Reading without a match collection, or outside it, gives "" or 0.
// An instance belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/script_host.h"

namespace json {

class RegexMatcher {
public:
    // create(): COM ready on this thread, no objects yet.
    RegexMatcher();
    // Copies share the COM objects; each holds COM open on its thread.
    RegexMatcher(const RegexMatcher& other) = default;
    RegexMatcher& operator=(const RegexMatcher& other) = default;
    ~RegexMatcher();

    // Builds a new regular expression and runs it over `subject`; true when a
    // match collection came back (false for a pattern the object rejects).
    // With quote_marker every "#引号" in the pattern stands for a double quote.
    bool execute(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
                 bool multiline = true, bool global = true, bool quote_marker = false);
    void no_op(int64_t) const {}
    std::string pattern() const;
    // The kept subject with the first (or, when global, every) match replaced;
    // $ references in the replacement work.
    std::string replace(std::string_view replacement) const;
    int match_count() const;
    // Text of match i; when `position` is given it receives the match's byte
    // offset (-1 when there is no match i).
    std::string match_text(int i, int64_t* position = nullptr) const;
    // Text of group j of match i; `position` receives the byte offset of the
    // first occurrence of that text at or after the match, -2 when none.
    std::string submatch_text(int i, int j, int64_t* position = nullptr) const;
    // Groups of the first match; 0 when there is no match.
    int submatch_count() const;
    void release();

private:
    platform::ComObject match_item(int i) const;

    platform::ComScopeMember com_;  // first: COM outlives the objects
    platform::ComObject regex_;
    platform::ComObject matches_;
    std::string subject_;
    bool ignore_case_ = true;
};

}  // namespace json
