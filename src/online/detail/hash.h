// Digests through the system's crypto provider: MD5 for the offline player
// id and the update's check, SHA-1 for downloaded files. Nothing here
// relies on them for secrecy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace online::detail {

// A digest fed in blocks of any size.
class Hash {
public:
    enum class Kind { md5, sha1 };
    explicit Hash(Kind kind);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    bool ok() const { return hash_ != 0; }
    void add(const void* data, size_t size);
    // The digest's bytes (16 for MD5, 20 for SHA-1); false when the hash
    // could not be made or `size` is not the digest's size.
    bool digest(unsigned char* out, size_t size);
    // Lower-case hex; "" when the hash could not be made.
    std::string hex();

private:
    uintptr_t hash_ = 0;
    size_t size_ = 0;
    bool failed_ = false;
};

class Sha1 : public Hash {
public:
    Sha1() : Hash(Kind::sha1) {}
};

// Diagnostics: the contexts of the system's crypto provider acquired in
// this process, and the hashes started (each costs tens of milliseconds
// under Wine).
size_t provider_contexts_acquired();
size_t hashes_started();

// The 16 digest bytes; false when the provider cannot be used.
bool md5_digest(std::string_view bytes, unsigned char digest[16]);
// 32 lowercase hex digits; "" when the provider cannot be used.
std::string md5_hex(std::string_view bytes);

}  // namespace online::detail
