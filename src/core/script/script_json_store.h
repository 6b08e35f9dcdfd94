// The second JSON class kept inside a script engine: the account file and
// the update manifest.
//
// Differs from ScriptJson in four ways: every path goes through one rule
// (resolve_path); JSON set on an existing value merges into it; strings set
// as text hold their backslashes as U+2400 inside the engine and every read
// maps them back; changing operations give their statement's value as a
// boolean. Paths follow ScriptJson's rules (member_step() for names from
// data). Texts are code page 936. An instance belongs to the thread that
// made it; copies share the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/script_json.h"
#include "platform/script_host.h"

namespace json {

class ScriptJsonStore {
public:
    // create(): the variable name is "da" and init() runs.
    ScriptJsonStore();
    // Copies (and moves) share the engine; each holds COM open on its thread.
    ScriptJsonStore(const ScriptJsonStore& other) = default;
    ScriptJsonStore& operator=(const ScriptJsonStore& other) = default;
    ScriptJsonStore(ScriptJsonStore&& other) = default;
    ScriptJsonStore& operator=(ScriptJsonStore&& other) = default;
    ~ScriptJsonStore();

    // A fresh engine with the prelude, an empty object, str_Code and str_reg.
    void init();
    // A fresh engine whose value is the strict JSON value of `text`; false
    // (value null) when it does not parse or is null.
    bool parse(std::string_view text);
    bool clear();
    std::string to_json() const;
    // Without is_json stores `value` as a string; with is_json merges the
    // JSON value ("{}" when empty) into an existing value or sets it.
    bool set(std::string_view path, std::string_view value, bool is_json = false);
    // Sets the path to what the engine gives for `expression` (script).
    bool set_eval(std::string_view path, std::string_view expression);
    // Turns `path` into the full expression; true when it names a non-null value.
    bool resolve_path(std::string& path) const;
    ScriptJsonType type_of(std::string_view path) const;
    // The value's toString (booleans "true"/"false"), or with as_json its JSON text.
    std::string get_text(std::string_view path, bool as_json = false) const;
    // Names of a plain object's non-function members; returns their number.
    int member_names(std::vector<std::string>& names, std::string_view path) const;
    // Length of an array; 0 for anything else.
    int array_length(std::string_view path) const;
    ScriptJsonStore get_object(std::string_view path) const;
    bool push(std::string_view item, std::string_view path, bool is_json = false);
    ScriptJsonStore get_element_object(int index, std::string_view path) const;
    std::string get_element_text(int index, std::string_view path, bool as_json = false) const;
    bool set_element(int index, std::string_view path, std::string_view value, bool is_json = false);
    bool remove_element(int index, std::string_view path);
    bool remove(std::string_view path);
    bool set_number(std::string_view path, int64_t value);
    double get_number(std::string_view path) const;
    std::string to_json_at(std::string_view path) const;
    // A further reference to the instance's engine (null when none).
    std::shared_ptr<platform::ScriptHost> engine() const { return host_; }
    void release();

    bool has_engine() const { return host_ != nullptr; }
    const std::string& variable_name() const { return variable_; }

private:
    struct NoEngine {};
    // An instance whose engine the following parse() makes.
    explicit ScriptJsonStore(NoEngine);

    platform::ComScopeMember com_;  // first: COM outlives the engine
    std::string variable_;
    std::shared_ptr<platform::ScriptHost> host_;
};

}  // namespace json
