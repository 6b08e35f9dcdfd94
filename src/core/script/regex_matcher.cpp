/*
 * Wraps one VBScript.RegExp COM object and the match collection its Execute returns, converting
 * between the program's code page 936 text and the UTF-16 the object takes. execute() must run
 * first: it builds a fresh regex, sets its flags and pattern, keeps the subject and stores the
 * matches. The readers then query matches_ by 1-based number, which match_item() turns into the
 * collection's 0-based Item index. Match positions that the object reports in UTF-16 units are
 * mapped back to byte offsets in the kept subject by byte_offset(). replace() reuses the regex and
 * the kept subject, so it reflects the most recent execute().
 */
#include "core/script/regex_matcher.h"

#include "core/util/text.h"
#include "platform/text.h"

namespace json {

using platform::ComObject;
using platform::ScriptArg;
using platform::ScriptWant;

namespace {

std::u16string u16(std::string_view text) { return platform::gbk_to_u16(text); }
std::string gbk(const std::u16string& text) { return platform::u16_to_gbk(text); }

// Byte offset in a code page 936 text of the character that begins at UTF-16
// index `index` of its conversion. Every 936 character is one UTF-16 unit:
// a lead byte 0x81-0xFE followed by a trail byte is one character.
int64_t byte_offset(std::string_view text, int64_t index) {
    // Example: for the subject "a", then one two-byte character, then "b", index 2 steps 1 byte
    // and then 2, giving 3. A lead byte counts as one byte when its trail is outside 0x40-0xFE,
    // when the trail is 0x7F, or when the lead is the last byte. An index past the end stops at
    // text.size().
    size_t i = 0;
    for (int64_t n = 0; n < index && i < text.size(); ++n) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) {
            auto trail = static_cast<unsigned char>(text[i + 1]);
            i += (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
        } else {
            i += 1;
        }
    }
    return static_cast<int64_t>(i);
}

}  // namespace

RegexMatcher::RegexMatcher() = default;



RegexMatcher::~RegexMatcher() { release(); }

void RegexMatcher::release() {
    matches_.reset();
    regex_.reset();
    subject_.clear();
}

bool RegexMatcher::execute(std::string_view pattern, std::string_view subject, bool case_sensitive, bool multiline,
                           bool global, bool quote_marker) {
    // The old matches and regex are dropped first, so a failed call leaves match_count() at 0 and
    // pattern()/replace() empty instead of answering from the previous run.
    matches_.reset();
    regex_.reset();
    if (!com_.ok()) {
        platform::set_last_com_error(u"COM is not usable on this thread");
        return false;
    }
    regex_ = ComObject::create(u"VBScript.RegExp");
    if (regex_.empty()) return false;
    // Kept for submatch_text(), which searches the subject with the same case rule the regex used.
    ignore_case_ = !case_sensitive;
    regex_.put(u"IgnoreCase", ScriptArg::of_bool(ignore_case_));
    regex_.put(u"Multiline", ScriptArg::of_bool(multiline));
    regex_.put(u"Global", ScriptArg::of_bool(global));
    std::string p = quote_marker ? util::expand_quote_marker(pattern) : std::string(pattern);
    regex_.put(u"Pattern", ScriptArg::of(u16(p)));
    // The subject is kept as bytes because replace() sends it again and byte_offset() maps
    // positions against it.
    subject_ = std::string(subject);
    matches_ = regex_.get_object(u"Execute", {ScriptArg::of(u16(subject_))}, true);
    return !matches_.empty();
}

std::string RegexMatcher::pattern() const {
    if (regex_.empty()) return {};
    return gbk(regex_.get(u"Pattern", ScriptWant::text).text);
}

std::string RegexMatcher::replace(std::string_view replacement) const {
    if (regex_.empty()) return {};
    return gbk(
        regex_.call(u"Replace", {ScriptArg::of(u16(subject_)), ScriptArg::of(u16(replacement))}, ScriptWant::text)
            .text);
}

int RegexMatcher::match_count() const {
    if (matches_.empty()) return 0;
    return static_cast<int>(matches_.get(u"Count", ScriptWant::number).number);
}

ComObject RegexMatcher::match_item(int i) const {
    // Numbers below 1 set the COM error and give an empty object; larger numbers go to Item as
    // they are, so match 1 is Item(0).
    if (matches_.empty() || i < 1) {
        platform::set_last_com_error(u"no such match");
        return {};
    }
    return matches_.get_object(u"Item", {ScriptArg::of(static_cast<double>(i - 1))});
}

std::string RegexMatcher::match_text(int i, int64_t* position) const {
    ComObject match = match_item(i);
    // Set to -1 before the lookup, so every early return leaves the no-match value.
    if (position) *position = -1;
    if (match.empty()) return {};
    if (position) {
        auto first = match.get(u"FirstIndex", ScriptWant::number);
        // FirstIndex counts UTF-16 units; with one two-byte character before the match, the byte
        // offset comes out one larger than FirstIndex.
        if (first.ok) *position = byte_offset(subject_, static_cast<int64_t>(first.number));
    }
    return gbk(match.get(u"Value", ScriptWant::text).text);
}

std::string RegexMatcher::submatch_text(int i, int j, int64_t* position) const {
    // -2 is the none value for every early return, including a refused group number j.
    if (position) *position = -2;
    ComObject match = match_item(i);
    if (match.empty()) return {};
    ComObject groups = match.get_object(u"SubMatches");
    if (groups.empty() || j < 1) return {};
    auto item = groups.get(u"Item", ScriptWant::text, {ScriptArg::of(static_cast<double>(j - 1))});
    if (!item.ok) return {};
    std::string text = gbk(item.text);
    if (position) {
        auto first = match.get(u"FirstIndex", ScriptWant::number);
        // The search starts at the whole match's byte offset, or at 0 when FirstIndex cannot be
        // read. The position found is therefore the first occurrence of the group's text at or
        // after that point, which is not always where the group itself matched.
        int64_t from = first.ok ? byte_offset(subject_, static_cast<int64_t>(first.number)) : 0;
        // find_text gives a 1-based position or -1, so "none" comes out as -2.
        *position = util::find_text(subject_, text, from + 1, ignore_case_) - 1;
    }
    return text;
}

int RegexMatcher::submatch_count() const {
    // Only match 1 is asked, so when nothing matched the answer is 0 even if the pattern has
    // groups.
    ComObject match = match_item(1);
    if (match.empty()) return 0;
    ComObject groups = match.get_object(u"SubMatches");
    if (groups.empty()) return 0;
    return static_cast<int>(groups.get(u"Count", ScriptWant::number).number);
}

}  // namespace json
