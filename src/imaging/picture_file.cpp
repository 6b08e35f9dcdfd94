#include "imaging/picture_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/handle.h"
#include "platform/text.h"

namespace imaging {

namespace {

// Reads `count` bytes at `offset` (fewer at the file's end).
bool read_at(HANDLE file, std::uint64_t offset, std::size_t count, std::string& out) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    out.resize(count);
    std::size_t have = 0;
    while (have < count) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - have, 1u << 30));
        if (!ReadFile(file, out.data() + have, want, &got, nullptr)) return false;
        if (got == 0) break;
        have += got;
    }
    out.resize(have);
    return true;
}

}  // namespace

Bytes read_picture_file(std::wstring_view path, const PictureBound& bound) {
    const std::wstring name(path);
    platform::Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0) return {};
    const std::uint64_t file_size = static_cast<std::uint64_t>(size.QuadPart);
    // A file that cannot be held (memory runs out) is passed over like one
    // that is no picture.
    try {
        Bytes bytes;
        const std::size_t lead_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kPictureLeadBytes));
        if (!read_at(file.get(), 0, lead_size, bytes) || bytes.size() != lead_size) return {};
        // The sides may lie past the first bytes: a few more are read where
        // the header says they are.
        const PictureReader more = [&](std::uint64_t offset, std::size_t count, std::string& out) {
            return read_at(file.get(), offset, count, out);
        };
        std::uint64_t most = 0;
        if (!picture_lead_may_fit(bytes, file_size, bound, more, &most)) return {};
        if (lead_size < file_size) {
            // Read whole, and no further than the picture may be: the file
            // may have grown meanwhile.
            if (!read_at(file.get(), 0, static_cast<std::size_t>(std::min(file_size, most) + 1), bytes)) return {};
            if (bytes.size() > most) return {};
        }
        return picture_fits_bound(bytes, bound) ? bytes : Bytes{};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Bytes read_picture_file(std::string_view path, const PictureBound& bound) {
    return read_picture_file(std::wstring_view(platform::to_wide(std::string(path))), bound);
}

}  // namespace imaging
