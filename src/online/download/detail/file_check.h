// SHA-1 of a stream of blocks, and the size of a file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace online::detail {

class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    bool ok() const { return hash_ != 0; }
    void add(const void* data, size_t size);
    // Lower-case hex; "" when the hash could not be made.
    std::string hex();

private:
    uintptr_t provider_ = 0;
    uintptr_t hash_ = 0;
    bool failed_ = false;
};

// SHA-1 of a whole file; "" when it cannot be read.
std::string file_sha1(std::string_view path);

// Size of a file, -1 when it does not exist or is a folder.
int64_t file_size(std::string_view path);

// True when `text` is 40 hexadecimal digits.
bool is_sha1_text(std::string_view text);

// Lower-case copy (ASCII only).
std::string lower(std::string_view text);

}  // namespace online::detail
