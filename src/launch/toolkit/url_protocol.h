// A URL scheme that opens the launcher, and a text kept as a resource
// (type 1, name 300, neutral language) inside an executable.
#pragma once

#include <string>

namespace launch {

// True for a URL scheme name: a letter, then letters, digits, "+", "-", ".".
bool is_url_scheme_name(const std::string& name);

// The command the scheme runs: the program path, quoted unless it already
// is, then " \"%1\"".
std::string url_protocol_command(const std::string& program_path);

// The registry key the scheme is registered under: the current user's
// classes, which Windows merges into HKEY_CLASSES_ROOT for that user.
inline constexpr const wchar_t* kUserClassesKey = L"Software\\Classes";

}  // namespace launch
