// The system's script engines (JScript, VBScript) hosted in-process through
// IActiveScript, and late-bound calls on COM objects.
//
// ScriptHost stands where a "script control" would: add code, execute
// statements, evaluate expressions, run named procedures. Its site never
// lets a script create or bind to an ActiveX/COM object ("new ActiveXObject",
// "GetObject"): the engines are told to consult the host's security manager
// and that manager refuses every object.
//
// Results arrive as variants and are converted to what the caller asks for:
//   text:    string itself; number as decimal text; boolean "-1"/"0";
//            null/undefined ""; object its text form (toString)
//   number:  numeric string parsed, else 0; boolean -1/0; others 0
//   boolean: string true when it reads "true" or a non-zero number;
//            number non-zero; others false
//
// Every call records on the calling thread how it failed (last_com_error),
// or clears that record when it succeeded. A host belongs to the thread that
// made it; COM must be initialised there (ComScope) for its whole life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"

namespace platform {

// A ComScope for objects that are copied: a copy opens a scope of its own on
// the copying thread, so every object balances exactly its own
// initialisation. Hold it as the first member, so COM outlives the rest.
class ComScopeMember {
public:
    ComScopeMember() = default;
    ComScopeMember(const ComScopeMember&) {}
    ComScopeMember& operator=(const ComScopeMember&) { return *this; }
    bool ok() const { return scope_.ok(); }

private:
    ComScope scope_;
};

enum class ScriptKind { empty, null, boolean, number, string, object, other };
enum class ScriptWant { nothing, text, number, boolean };

struct ScriptResult {
    bool ok = false;  // the call went through and the script raised no error
    ScriptKind kind = ScriptKind::empty;
    std::u16string text;  // filled when text was asked for
    double number = 0;    // filled when a number was asked for
    bool boolean = false; // filled when a boolean was asked for
};

// One optional argument of ScriptHost::run / ComObject::call.
struct ScriptArg {
    enum Kind { text, number, boolean } kind = text;
    std::u16string text_value;
    double number_value = 0;
    bool bool_value = false;
    static ScriptArg of(std::u16string v) { ScriptArg a; a.text_value = std::move(v); return a; }
    static ScriptArg of(double v) { ScriptArg a; a.kind = number; a.number_value = v; return a; }
    static ScriptArg of_bool(bool v) { ScriptArg a; a.kind = boolean; a.bool_value = v; return a; }
};

// A single-quoted script string literal whose value is exactly `text`:
// backslash, both quotes, CR, LF, NUL, U+2028 and U+2029 are escaped, so the
// literal can neither end early nor change what the statement does.
std::u16string quote_script_string(std::u16string_view text);
// The same without the enclosing quotes.
std::u16string escape_script_string(std::u16string_view text);

// Description of how the calling thread's most recent COM call through this
// layer failed; empty after one that succeeded.
const std::u16string& last_com_error();
void set_last_com_error(std::u16string description);

// Decimal text of a number as the engines print it: integral values without
// a fraction, others in the shortest form that reads back the same.
std::u16string number_text(double value);

class ScriptHost {
public:
    // A new engine for `language` (a ProgID such as u"JScript" or
    // u"VBScript"; "vbs" and "js" are accepted too), started and empty.
    // Null when the engine cannot be made (last_com_error tells why).
    static std::shared_ptr<ScriptHost> create(std::u16string_view language);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Global code whose functions and variables stay for later calls.
    bool add_code(std::u16string_view code);
    // Runs statements; their value is dropped.
    bool execute(std::u16string_view statements);
    // Evaluates an expression (or statements: the value of the last one).
    ScriptResult eval(std::u16string_view expression, ScriptWant want);
    // Calls the global procedure `name` with the arguments.
    ScriptResult run(std::u16string_view name, const std::vector<ScriptArg>& args, ScriptWant want);
    // Drops all code and state: a fresh engine of the current language.
    bool reset();

    // Switches to another language (a fresh engine); false when that engine
    // cannot be made, in which case the old one stays.
    bool set_language(std::u16string_view language);
    const std::u16string& language() const { return language_; }

    // Milliseconds a call may run (-1: no limit). The engines offer no way
    // to stop a running script from outside, so it is kept and reported only.
    void set_timeout(int32_t ms) { timeout_ = ms; }
    int32_t timeout() const { return timeout_; }
    // 0 started, 1 connected (event sinks live).
    bool set_state(int32_t state);
    int32_t state() const { return state_; }
    // Whether a script may show windows (message boxes of VBScript).
    void set_allow_ui(bool allow) { allow_ui_ = allow; }
    bool allow_ui() const { return allow_ui_; }
    // Parent window of such windows, as a handle value.
    void set_site_window(intptr_t hwnd) { site_window_ = hwnd; }
    intptr_t site_window() const { return site_window_; }

    struct Impl;

private:
    ScriptHost() = default;
    bool start(std::u16string_view language);
    void stop();

    std::unique_ptr<Impl> impl_;
    std::u16string language_;
    int32_t timeout_ = 10000;
    int32_t state_ = 0;
    bool allow_ui_ = true;
    intptr_t site_window_ = 0;
};

// A late-bound COM object (IDispatch), made from a ProgID.
class ComObject {
public:
    ComObject() = default;
    ~ComObject();
    ComObject(const ComObject& other);  // a further reference
    ComObject& operator=(const ComObject& other);

    // False (and an empty object) when the class cannot be made.
    static ComObject create(std::u16string_view progid);

    bool empty() const { return dispatch_ == nullptr; }
    void reset();

    ScriptResult get(std::u16string_view property, ScriptWant want, const std::vector<ScriptArg>& args = {}) const;
    bool put(std::u16string_view property, const ScriptArg& value) const;
    ScriptResult call(std::u16string_view method, const std::vector<ScriptArg>& args, ScriptWant want) const;
    // A property or method result that is itself an object.
    ComObject get_object(std::u16string_view name, const std::vector<ScriptArg>& args = {}, bool method = false) const;

    // The IDispatch pointer (not AddRef'd), for code that talks COM itself.
    void* dispatch() const { return dispatch_; }
    // Takes over one reference of an IDispatch pointer.
    static ComObject adopt(void* dispatch);

private:
    void* dispatch_ = nullptr;  // IDispatch*
};

}  // namespace platform
