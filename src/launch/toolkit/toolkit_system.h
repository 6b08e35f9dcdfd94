// Registry and WOW64 helpers of the toolkit's system queries.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <string>

namespace launch {

// Registry roots by kind: 1 HKEY_CLASSES_ROOT, 2 HKEY_CURRENT_CONFIG,
// 3 HKEY_CURRENT_USER, 4 HKEY_LOCAL_MACHINE, 5 HKEY_USERS; null otherwise.
HKEY registry_root_key(int32_t kind);

// A registry path is the key path, a backslash and the value name; a path
// that ends with a backslash, or has none, names the key's default value.
// Leaves the key part in `path` and returns the value name.
std::string split_registry_path(std::string& path, bool& default_value);

// The value's data ("" on any failure). Strings come back in code page 936
// with their terminating NUL, as the ANSI registry interface gives them.
std::string registry_bytes(int32_t root_kind, const std::string& path);
// registry_bytes up to the first NUL.
std::string registry_text(int32_t root_kind, const std::string& path);
// A string value naming a file or folder, up to its first NUL: through its
// short name where code page 936 lacks a character of it; "" where it has
// none (or on any failure).
std::string registry_path(int32_t root_kind, const std::string& path);

// The WOW64 switches, looked up at run time; false when missing or refused.
bool disable_fs_redirection(void*& old_value);
void revert_fs_redirection(void* old_value);
void disable_registry_reflection(HKEY key);
void enable_registry_reflection(HKEY key);

}  // namespace launch
