// MD5 through the system's crypto provider: the offline player id and the
// update's digest check need it; nothing here relies on it for secrecy.
#pragma once

#include <string>
#include <cstddef>
#include <string_view>

namespace online::detail {

// The 16 digest bytes; false when the provider cannot be used.
bool md5_digest(std::string_view bytes, unsigned char digest[16]);
// 32 lowercase hex digits; "" when the provider cannot be used.
std::string md5_hex(std::string_view bytes);
std::string lower_hex(const unsigned char* bytes, std::size_t count);

}  // namespace online::detail
