// SHA-1 of a file, and the size of a file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "online/detail/hash.h"

namespace online::detail {

// SHA-1 of a whole file; "" when it cannot be read.
std::string file_sha1(std::string_view path);

// Size of a file, -1 when it does not exist or is a folder.
int64_t file_size(std::string_view path);

// True when `text` is 40 hexadecimal digits.
bool is_sha1_text(std::string_view text);

// Lower-case copy (ASCII only).
std::string lower(std::string_view text);

}  // namespace online::detail
