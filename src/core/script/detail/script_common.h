// What the two script-engine JSON classes share: text conversion, the path
// check, statement building and engine set-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script_host.h"

namespace json::detail {

std::u16string to_engine(std::string_view text);
std::string from_engine(const std::u16string& text);

// True when `path` is a plain member access: identifiers joined by dots and
// bracketed steps holding an integer or a quoted string literal, nothing else
// (no calls, operators, statements or comments).
bool is_member_path(std::u16string_view path);

// The full expression of a path on the variable: the variable itself for an
// empty path, joined directly when the path begins with "[", else with ".".
// False (and a recorded error) when the path is not a member access.
bool path_expression(const std::string& variable, std::string_view path, std::u16string& out);

// A new engine holding the prelude, with `setup` run in it; null when it
// cannot be made (or COM is not usable on this thread).
std::shared_ptr<platform::ScriptHost> make_engine(bool com_ok, const std::u16string& prelude,
                                                  const std::u16string& setup);
// JSON texts longer than this never reach the engine, which needs hundreds
// of times a text's size in memory to parse it (measured figures at
// kMaxScriptJsonBytes' definition). A longer text fails as text that does
// not parse fails.
extern const size_t kMaxScriptJsonBytes;
// The engine expression that parses `text` as strict JSON (handed over as a
// string value, never as code). For a text over kMaxScriptJsonBytes, an
// expression that fails as a syntax error does, without the text.
std::u16string json_parse_expression(std::string_view text);

// Sets the variable to null, then to the strict JSON value of `text`
// (handed over as a string); true when it then holds a value that is not null.
bool parse_into(const std::shared_ptr<platform::ScriptHost>& host, const std::string& variable, std::string_view text);

platform::ScriptResult eval(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code,
                            platform::ScriptWant want);
std::u16string eval_text(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code);
double eval_number(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code);
bool eval_bool(const std::shared_ptr<platform::ScriptHost>& host, const std::u16string& code);

// The names get__names() encodes as <length>:<name>... (lengths in UTF-16
// units), so names holding any character come back whole.
std::vector<std::string> decode_names(const std::u16string& encoded);

std::u16string decimal(long long value);
// Index text of remove_path_element: an integer, 0 when it is none.
int index_value(std::string_view text);

}  // namespace json::detail
