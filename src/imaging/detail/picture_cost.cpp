#include "imaging/detail/picture_cost.h"

#include <zlib.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "imaging/picture_check.h"

namespace imaging::detail {

namespace {

using Size = std::uint64_t;

Size be32(std::string_view b, Size at) {
    Size v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// One zlib stream fed piece by piece, its output counted and dropped.
class Unpacker {
public:
    explicit Unpacker(std::vector<unsigned char>& sink) : sink_(sink) { ok_ = inflateInit(&z_) == Z_OK; }
    ~Unpacker() {
        if (ok_) inflateEnd(&z_);
    }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // Unpacks `data`; false once the output passes `most` bytes, or when
    // the stream is one zlib cannot read on (or no unpacker could be made):
    // what it cannot read, it cannot count. A stream that ended takes
    // nothing more, as a decoder ignores data past its end.
    bool feed(std::string_view data, Size most) {
        if (!ok_) return false;
        if (ended_) return true;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        while (z_.avail_in > 0) {
            z_.next_out = sink_.data();
            z_.avail_out = static_cast<uInt>(sink_.size());
            const int r = inflate(&z_, Z_NO_FLUSH);
            // zlib's own count is 32 bits wide on Windows.
            out_ += sink_.size() - z_.avail_out;
            if (out_ > most) return false;
            if (r == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (r != Z_OK && r != Z_BUF_ERROR) return false;
            // No progress: the input is spent, or the stream wants what is not there.
            if (r == Z_BUF_ERROR) break;
        }
        return true;
    }
    Size out() const { return out_; }

private:
    std::vector<unsigned char>& sink_;
    z_stream z_{};
    Size out_ = 0;
    bool ok_ = false;
    bool ended_ = false;
};

// Where the compressed part of a side chunk starts, or npos: zTXt and
// iCCP put it after their keyword and method; iTXt after its keyword,
// its flag (1: compressed), method, language and translated keyword.
std::size_t packed_from(std::string_view type, std::string_view data) {
    const std::size_t keyword = data.find('\0');
    if (keyword == std::string_view::npos) return std::string_view::npos;
    if (type == "zTXt" || type == "iCCP") return keyword + 2;
    if (type != "iTXt" || keyword + 2 >= data.size() || data[keyword + 1] != 1) return std::string_view::npos;
    const std::size_t language = data.find('\0', keyword + 3);
    if (language == std::string_view::npos) return std::string_view::npos;
    const std::size_t translated = data.find('\0', language + 1);
    return translated == std::string_view::npos ? std::string_view::npos : translated + 1;
}

}  // namespace

bool png_unpacks_within(std::string_view b, std::uint64_t rows) {
    std::vector<unsigned char> sink(64 * 1024);
    Unpacker image(sink);
    Size side = 0;
    Size at = 8;
    while (at + 12 <= b.size()) {
        const Size length = be32(b, at);
        // A chunk that runs past the bytes: a decoder would unpack what of
        // it there is, and the check cannot say how much that is.
        if (length > b.size() - at - 12) return false;
        const std::string_view type = b.substr(at + 4, 4), data = b.substr(at + 8, length);
        if (type == "IDAT") {
            if (!image.feed(data, rows)) return false;
        } else if (type == "zTXt" || type == "iCCP" || type == "iTXt") {
            const std::size_t from = packed_from(type, data);
            if (from != std::string_view::npos && from <= data.size()) {
                Unpacker text(sink);
                const bool within = text.feed(data.substr(from), kMostPngSideBytes - side);
                side += text.out();
                if (!within) return false;
            }
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    return true;
}

std::size_t jpeg_next_marker(std::string_view b, std::size_t at) {
    while (at < b.size()) {
        const void* found = std::memchr(b.data() + at, 0xFF, b.size() - at);
        if (!found) return std::string_view::npos;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - b.data());
        // Fill bytes: the last 0xFF of a run is the marker's.
        while (at + 1 < b.size() && static_cast<unsigned char>(b[at + 1]) == 0xFF) ++at;
        if (at + 1 >= b.size()) return std::string_view::npos;
        if (b[at + 1] != 0) return at;
        at += 2;  // a stuffed zero: data, not a marker
    }
    return std::string_view::npos;
}

int jpeg_scans(std::string_view b, int most) {
    int scans = 0;
    std::size_t at = 2;
    for (;;) {
        const std::size_t marker_at = jpeg_next_marker(b, at);
        if (marker_at == std::string_view::npos) return scans;
        const unsigned marker = static_cast<unsigned char>(b[marker_at + 1]);
        at = marker_at + 2;
        // The end of the picture: nothing after it is decoded.
        if (marker == 0xD9) return scans;
        // Markers without a length: restarts, the temporary marker, and a
        // second start of picture (which a decoder refuses or passes over).
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        // A length cut off by the end of the bytes: the decoder ends there.
        if (at + 2 > b.size()) return scans;
        const std::size_t length = (std::size_t{static_cast<unsigned char>(b[at])} << 8) |
                                   static_cast<unsigned char>(b[at + 1]);
        // A length too short to hold itself skips nothing past it.
        at += length < 2 ? 2 : length;
        // The scan's coded data follows its header; the next marker ends it.
        if (marker == 0xDA && ++scans > most) return scans;
    }
}

}  // namespace imaging::detail
