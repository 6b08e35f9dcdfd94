// Internal to the launch code: a version description read natively with
// exactly the reading the script engine's JSON value gives it.
//
// The descriptions used to be parsed by the script engine's prelude, a
// JSON tokenizer in script that costs about a millisecond per kilobyte plus
// a fresh engine per file. This reader accepts the same texts (strict JSON,
// at most 1000 nested containers, white space only space, tab, CR and LF),
// keeps the same values (a repeated key keeps its first place and its last
// value; numbers as doubles; \u escapes decoded) and answers the same texts,
// so every list and command built from it is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace launch {

class DescValue {
public:
    enum Kind : uint8_t { NONE, NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT };

    // A value that is not there (the engine's undefined): every lookup on it
    // gives it again.
    static const DescValue& none();

    Kind kind() const { return kind_; }
    bool present() const { return kind_ != NONE && kind_ != NUL; }  // has_member
    bool is_string() const { return kind_ == STRING; }
    bool is_array() const { return kind_ == ARRAY; }
    bool is_object() const { return kind_ == OBJECT; }

    // Member `key` of an object; none() for anything else.
    const DescValue& operator[](std::string_view key) const;
    // Element `index` of an array, or the member named by the index's
    // decimal text of an object (what "[i]" means to the engine).
    const DescValue& at(size_t index) const;
    // Elements of an array, members of an object, else 0.
    size_t size() const { return kind_ == ARRAY || kind_ == OBJECT ? items_.size() : 0; }
    const std::string& key_at(size_t index) const { return keys_[index]; }
    const DescValue& item(size_t index) const { return items_[index]; }

    // The engine's text of the value: a string itself, a number in the
    // engine's decimal form, true/false as "-1"/"0", an object
    // "[object Object]", an array its elements joined by ",", nothing "".
    std::string text() const;
    // The string itself; "" for any other kind. Cheaper than text().
    const std::string& string() const;

private:
    friend class DescParser;
    void join_into(std::string& out) const;

    Kind kind_ = NONE;
    bool flag_ = false;
    double number_ = 0;
    std::string text_;                // STRING: code page 936
    std::vector<DescValue> items_;    // ARRAY items, OBJECT member values
    std::vector<std::string> keys_;   // OBJECT keys, in first-seen order
};

// Reads a description's code page 936 text. False (and `out` none) for a
// text the engine's JSON.parse refuses, and for the value null.
bool parse_description(std::string_view text, DescValue& out);

}  // namespace launch
