// A thin class over one script engine (JScript by default): add code,
// execute statements, evaluate expressions, run named procedures, and the
// engine's settings. No prelude, no value of its own.
//
// Texts are code page 936. Failures give "" / 0 / false and leave their
// description for last_error(). An instance belongs to the thread that made
// it; copies share the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/script_host.h"

namespace json {

class ScriptEngine {
public:
    // create(): COM ready on this thread, an engine with the language "JScript".
    ScriptEngine();
    // Copies share the engine; each holds COM open on its thread.
    ScriptEngine(const ScriptEngine& other) = default;
    ScriptEngine& operator=(const ScriptEngine& other) = default;
    ~ScriptEngine();

    // True when the statements ran without error.
    bool execute_statement(std::string_view statement);
    std::string eval(std::string_view expression);
    // Drops all code and state added so far.
    void reset();
    // How the calling thread's most recent call into a COM object failed;
    // empty after one that succeeded.
    std::string last_error() const;
    // A further reference to the engine (null when none could be made).
    std::shared_ptr<platform::ScriptHost> engine() const { return host_; }
    // Calls the procedure with the arguments before the first one not given.
    std::string run(std::string_view name, const std::optional<std::string>& arg1 = std::nullopt,
                    const std::optional<std::string>& arg2 = std::nullopt,
                    const std::optional<std::string>& arg3 = std::nullopt,
                    const std::optional<std::string>& arg4 = std::nullopt,
                    const std::optional<std::string>& arg5 = std::nullopt,
                    const std::optional<std::string>& arg6 = std::nullopt);
    // 0 or none: "JScript"; 1: "vbs"; other: unchanged. Returns the language.
    std::string language(std::optional<int> which = std::nullopt);
    // Sets the limit in milliseconds (none: -1, no limit); returns it.
    int32_t timeout(std::optional<int32_t> ms = std::nullopt);
    int32_t state(std::optional<int32_t> value = std::nullopt);
    bool allow_ui(std::optional<bool> flag = std::nullopt);
    intptr_t site_hwnd(std::optional<intptr_t> hwnd = std::nullopt);
    void add_code(std::string_view code);
    void no_op(int64_t) const {}
    void release();

private:
    platform::ComScopeMember com_;  // first: COM outlives the engine
    std::shared_ptr<platform::ScriptHost> host_;
};

}  // namespace json
