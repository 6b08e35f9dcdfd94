// Files that claim to be pictures and are not what they claim: a tiny JPEG
// whose header declares a huge picture, and large files made sparse (their
// gigabytes are never written), and the peak working set of a process the
// test started (its own rises are measured by testenv::PeakRise).
#pragma once

#include <windows.h>
#include <psapi.h>
#include <winioctl.h>

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace hostile {

// A baseline JPEG of `width` x `height` in `size` bytes (at least 150): the
// header is whole and right (tables, frame, scan), the scan's data all zero
// bits (every block grey) and cut short, so a decoder makes every declared
// pixel from almost nothing.
inline std::string tiny_jpeg(std::uint32_t width, std::uint32_t height, std::size_t size = 512) {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // one quantisation table
    j += std::string("\xFF\xC0\x00\x11\x08", 5);                            // baseline frame, 8 bits
    j += static_cast<char>(height >> 8);
    j += static_cast<char>(height & 0xFF);
    j += static_cast<char>(width >> 8);
    j += static_cast<char>(width & 0xFF);
    j += std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10);
    // One code of one bit in each table: DC difference 0, AC end of block.
    for (char table : {'\x00', '\x10'}) j += std::string("\xFF\xC4\x00\x14", 4) + table + '\x01' + std::string(15, '\0') + '\0';
    j += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 14);
    if (j.size() + 2 < size) j.append(size - 2 - j.size(), '\0');
    return j + "\xFF\xD9";
}

// `path` holding `head` and then nothing (a hole) up to `size` bytes.
inline bool sparse_file(const std::string& path, const std::string& head, std::uint64_t size) {
    HANDLE f = CreateFileW(platform::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0, ignored = 0;
    bool ok = WriteFile(f, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) && written == head.size();
    // Marked sparse where the file system knows the word; Wine's files are
    // sparse anyway when their end is set past what was written.
    DeviceIoControl(f, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = ok && SetFilePointerEx(f, end, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok;
}

inline std::size_t peak_working_set(HANDLE process) {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof(c);
    return GetProcessMemoryInfo(process, &c, sizeof(c)) ? c.PeakWorkingSetSize : 0;
}

}  // namespace hostile
