// A COM stream over a movable global memory block: how encoded image bytes
// reach GDI+ and come back from it.
#pragma once

#include <cstddef>

#include "imaging/gdiplus_types.h"

struct IStream;

namespace imaging {

class GdiplusMemoryStream {
public:
    GdiplusMemoryStream() = default;
    ~GdiplusMemoryStream() { release(); }
    GdiplusMemoryStream(const GdiplusMemoryStream&) = delete;
    GdiplusMemoryStream& operator=(const GdiplusMemoryStream&) = delete;

    // Drops what the object held, allocates a zero-filled block of `size`
    // bytes (the data's length when size is negative) and a stream on it at
    // position 0, and copies in as much of the data as the block holds.
    // The stream, or null when the block or the stream cannot be made.
    IStream* from_bytes(const Bytes& data = {}, std::ptrdiff_t size = -1);
    // Releases the stream and frees the block.
    void release();
    std::size_t size() const;
    IStream* stream() const { return stream_; }
    void* hglobal() const { return block_; }
    // Takes over a stream (one reference) and its block; true when the
    // stream has a global memory block.
    bool attach(IStream* stream);
    // A copy of the whole block (it may be larger than what was written).
    Bytes to_bytes() const;

private:
    void* block_ = nullptr;
    void* locked_ = nullptr;
    IStream* stream_ = nullptr;
    // An attached stream decides itself whether its block goes with it.
    bool owns_block_ = false;
};

// The second wrapper family keeps a stream of the same behaviour.
using GfxMemoryStream = GdiplusMemoryStream;

}  // namespace imaging
