#include "imaging/picture_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "core/util/files.h"
#include "platform/text.h"

namespace imaging {

Bytes read_picture_file(std::wstring_view path, const PictureBound& bound) {
    const std::wstring name(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    Bytes lead;
    bool read = GetFileSizeEx(file, &size) && size.QuadPart > 0;
    const std::uint64_t file_size = read ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    if (read) {
        lead.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kPictureLeadBytes)));
        std::size_t have = 0;
        while (have < lead.size()) {
            DWORD got = 0;
            if (!ReadFile(file, lead.data() + have, static_cast<DWORD>(lead.size() - have), &got, nullptr) || got == 0)
                break;
            have += got;
        }
        read = have == lead.size();
    }
    CloseHandle(file);
    if (!read || !picture_lead_may_fit(lead, file_size, bound)) return {};
    if (lead.size() < file_size) {
        // Read again whole: it may have changed meanwhile, and is read
        // only as far as the bound reaches.
        lead = util::read_file(path, &read, bound.max_file_bytes());
        if (!read) return {};
    }
    return picture_fits_bound(lead, bound) ? lead : Bytes{};
}

Bytes read_picture_file(std::string_view path, const PictureBound& bound) {
    return read_picture_file(std::wstring_view(platform::to_wide(std::string(path))), bound);
}

}  // namespace imaging
