// What the script host and the late-bound calls on COM objects share: how
// a call's result is converted for the caller, the thread's record of how
// the last call failed, and the call itself with script arguments.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/script_host.h"

namespace platform::com_calls {

// Where a script engine reports its own errors while it runs a call.
struct ScriptErrors {
    bool has_error = false;
    std::u16string error;
};

inline std::u16string ascii16(const char* s) {
    std::u16string out;
    while (*s) out.push_back(static_cast<unsigned char>(*s++));
    return out;
}

// Numbers the way the script engines print them (Number.prototype.toString).
std::u16string js_number_text(double v);

// The value as the caller asked for it (see script_host.h).
ScriptResult convert(VARIANT& v, ScriptWant want);

// Records on this thread why a call failed; the failed result.
ScriptResult failed(std::u16string why);
// The last call on this thread succeeded.
void clear_last_error();

// Invokes a member and converts its result. `errors`, when given, is where
// a script engine reports its own errors. With `object`, an object result is
// handed back too (one reference).
ScriptResult call_dispatch(IDispatch* d, std::u16string_view name, WORD flags, const std::vector<ScriptArg>& args,
                           ScriptWant want, ScriptErrors* errors = nullptr, IDispatch** object = nullptr);

}  // namespace platform::com_calls
