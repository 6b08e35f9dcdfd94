#include "online/download/detail/file_check.h"

#include <windows.h>

#include "platform/text.h"

namespace online::detail {

std::string file_sha1(std::string_view path) {
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    Sha1 sha;
    std::string block(256 * 1024, '\0');
    bool ok = sha.ok();
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        sha.add(block.data(), got);
    }
    CloseHandle(f);
    return ok ? sha.hex() : std::string();
}

int64_t file_size(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(platform::to_wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool is_sha1_text(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace online::detail
