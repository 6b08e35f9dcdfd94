// Records, constants and handle types shared by both GDI+ wrapper families.
//
// The records have GDI+'s own layouts (checked against the SDK structures
// where they are converted), so arrays of them are handed to GDI+ as they
// stand. Handles are pointer-sized: a GDI+ object pointer, a window or a
// device context never fits a 32-bit field on x86_64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

using Bytes = std::string;           // encoded image bytes, as util::Bytes
using GdipHandle = std::uintptr_t;   // a GDI+ object pointer; 0 = none

struct PointF {
    float x = 0, y = 0;
};
struct Point {
    std::int32_t x = 0, y = 0;
};
struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};
struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
struct SizeF {
    float width = 0, height = 0;
};

// GDI+ BitmapData, filled by the lock operations.
struct BitmapData {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t stride = 0;
    std::int32_t pixel_format = 0;
    void* scan0 = nullptr;
    std::uintptr_t reserved = 0;
};

// GDI+ ColorPalette: flags, count, then count ARGB entries.
struct ImagePalette {
    std::uint32_t flags = 0;
    std::uint32_t count = 0;
    std::vector<std::uint32_t> entries;
};

// GDI+ PropertyItem with its value copied out.
struct ImagePropertyItem {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    Bytes value;
};

struct EncoderParameterEntry {
    std::string category;          // GUID text
    std::uint32_t value_count = 0;
    std::uint32_t value_type = 0;  // EncoderParameterValueType
    Bytes values;
};
struct EncoderParameterList {
    std::uint32_t count = 0;       // must equal entries.size()
    std::vector<EncoderParameterEntry> entries;
};

// One installed encoder (GDI+ ImageCodecInfo, strings converted).
struct ImageEncoderRecord {
    std::string clsid;
    std::string format_id;
    std::string codec_name;
    std::string dll_name;
    std::string format_description;
    std::string filename_extension;
    std::string mime_type;
    std::uint32_t flags = 0;
    std::uint32_t version = 0;
    std::uint32_t signature_count = 0;
    std::uint32_t signature_size = 0;
    Bytes signature_pattern;
    Bytes signature_mask;
};

constexpr std::int32_t PixelFormat32bppARGB = 0x0026200A;
constexpr std::int32_t PixelFormat32bppRGB = 0x00022009;
constexpr std::int32_t PixelFormat24bppRGB = 0x00021808;
constexpr std::uint32_t PropertyTagFrameDelay = 0x5100;

constexpr const char* ImageFormatBMP = "{B96B3CAB-0728-11D3-9D7B-0000F81EF32E}";
constexpr const char* ImageFormatJPEG = "{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}";
constexpr const char* ImageFormatPNG = "{B96B3CAF-0728-11D3-9D7B-0000F81EF32E}";
constexpr const char* ImageFormatGIF = "{B96B3CB0-0728-11D3-9D7B-0000F81EF32E}";
constexpr const char* ImageFormatMemoryBMP = "{B96B3CAA-0728-11D3-9D7B-0000F81EF32E}";
constexpr const char* FrameDimensionTime = "{6AEDBD6D-3FB5-418A-83A6-7F45229DC872}";
constexpr const char* NullGuidText = "{00000000-0000-0000-0000-000000000000}";

// Lock flags of the lock-bits operations.
constexpr std::uint32_t ImageLockModeRead = 1;
constexpr std::uint32_t ImageLockModeWrite = 2;

}  // namespace imaging
