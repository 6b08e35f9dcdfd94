// JSON values kept inside a script engine of their own.
//
// A ScriptJson holds one JSON value in a global variable ("da") of a private
// JScript engine; every operation is a statement or two run in that engine.
// Texts are code page 936 on this side and UTF-16 inside the engine.
//
// Paths are member-access expressions relative to the value ("assetIndex.url",
// "patches[0].arguments.game", "[3].name"). A path is program text: a member
// name that comes from data goes in through member_step() (or the quoted
// literal of script_literal()), never pasted in raw. A path that is not a
// plain member access is refused and the operation gives its empty result.
//
// No operation reports an error: a failed statement changes nothing and gives
// "" / 0 / false / an empty list. An instance belongs to the thread that made
// it; copies share the engine (and so the value) with the original.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_host.h"

namespace json {

// Type code of a value, shared by ScriptJson and ScriptJsonStore.
enum ScriptJsonType : int {
    SCRIPT_JSON_OTHER = -1,  // any other engine value (a function)
    SCRIPT_JSON_NULL = 0,    // null, or no value at all
    SCRIPT_JSON_BOOL = 1,
    SCRIPT_JSON_NUMBER = 2,
    SCRIPT_JSON_OBJECT = 4,
    SCRIPT_JSON_ARRAY = 5,
    SCRIPT_JSON_STRING = 6,
};

// The body of a single-quoted script string literal holding `text` exactly
// (backslash, quotes, CR, LF, NUL, U+2028 and U+2029 escaped). Works on
// characters, not bytes, so a 936 trail byte 0x5C is never mistaken for a
// backslash.
std::string escape_script_text(std::string_view text);
// "'" + escape_script_text(text) + "'".
std::string script_literal(std::string_view text);
// "['" + escape_script_text(name) + "']": one path step naming a member
// whose name comes from data, e.g. "objects" + member_step(name) + ".hash".
std::string member_step(std::string_view name);

class ScriptJson {
public:
    // create(): the variable name is "da" and init() runs.
    ScriptJson();
    // Copies (and moves) share the engine; each holds COM open on its thread.
    ScriptJson(const ScriptJson& other) = default;
    ScriptJson& operator=(const ScriptJson& other) = default;
    ScriptJson(ScriptJson&& other) = default;
    ScriptJson& operator=(ScriptJson&& other) = default;
    ~ScriptJson();

    // A fresh engine with the prelude and an empty object as the value.
    void init();
    // Replaces the value by the JSON value of `text` in a fresh engine; false
    // (value null) when the text is not strict JSON or holds null.
    bool parse(std::string_view text);
    std::string to_json() const;

    // Sets the member to a string holding `value`, or with is_json to the
    // JSON value of `value` ("{}" when empty); bad JSON changes nothing.
    void set_member(std::string_view path, std::string_view value, bool is_json = false);
    void set_member_json(std::string_view path, std::string_view json_text);
    void set_member_number(std::string_view path, int64_t value);
    double get_number(std::string_view path) const;
    std::string get_member_json(std::string_view path) const;
    // The value as text: strings themselves, numbers as decimal text,
    // booleans "-1"/"0", objects "[object Object]", arrays joined by ",",
    // null or missing "". With as_json its JSON text.
    std::string get_text(std::string_view path, bool as_json = false) const;
    // A new instance holding a copy of the value (null when missing).
    ScriptJson get_object(std::string_view path) const;
    // Elements of an array, members of an object; -2 when the last member is
    // missing or null, 0 when an earlier one is missing.
    int count(std::string_view path = {}) const;
    // Makes the target an array unless it is one, then appends the item.
    void push(std::string_view item, std::string_view path = {}, bool is_json = false);
    ScriptJson get_element_object(int index, std::string_view path = {}) const;
    std::string get_element_text(int index, std::string_view path = {}, bool as_json = false) const;
    // Element `index` of the root value.
    void set_element(int index, std::string_view value, bool is_json = false);
    void remove_element(int index);
    // "member.path[index]": removes that element of the array member.path.
    void remove_path_element(std::string_view path);
    // SCRIPT_JSON_NULL / SCRIPT_JSON_OBJECT: {}; SCRIPT_JSON_ARRAY: []; else nothing.
    void reset(int type);
    void assign(std::string_view value, bool is_json = false);
    // True when the member exists and is not null.
    bool has_member(std::string_view path) const;
    // Member names in enumeration (insertion) order; returns their number.
    int member_names(std::vector<std::string>& names, std::string_view path = {}) const;
    ScriptJsonType type_of(std::string_view path = {}) const;
    void clear();
    // Drops this instance's engine reference (the destructor's work).
    void release();

    // False when no engine could be made.
    bool has_engine() const { return host_ != nullptr; }
    const std::string& variable_name() const { return variable_; }

private:
    struct NoEngine {};
    // An instance whose engine the following parse() makes.
    explicit ScriptJson(NoEngine);

    platform::ComScopeMember com_;  // first: COM outlives the engine
    std::string variable_;
    std::shared_ptr<platform::ScriptHost> host_;
};

}  // namespace json
