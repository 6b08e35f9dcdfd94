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

    // Unpacks `data`; false once the output passes `most` bytes. A stream
    // that ended or broke takes nothing more.
    bool feed(std::string_view data, Size most) {
        if (!ok_ || ended_) return true;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z_.avail_in = static_cast<uInt>(data.size());
        while (z_.avail_in > 0) {
            z_.next_out = sink_.data();
            z_.avail_out = static_cast<uInt>(sink_.size());
            const int r = inflate(&z_, Z_NO_FLUSH);
            // zlib's own count is 32 bits wide on Windows.
            out_ += sink_.size() - z_.avail_out;
            if (out_ > most) return false;
            if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) {
                ended_ = true;
                break;
            }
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
        if (length > b.size() - at - 12) break;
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

int jpeg_scans(std::string_view b, int most) {
    int scans = 0;
    Size at = 2;
    while (at + 2 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) break;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || at + 4 > b.size()) break;
        const Size length = (Size{static_cast<unsigned char>(b[at + 2])} << 8) | static_cast<unsigned char>(b[at + 3]);
        if (length < 2) break;
        at += 2 + length;
        if (marker != 0xDA) continue;
        if (++scans > most) break;
        // The scan's coded data runs to the next marker that is neither a
        // stuffed zero nor a restart.
        while (at < b.size()) {
            const void* found = std::memchr(b.data() + at, 0xFF, b.size() - at);
            if (!found) return scans;
            at = static_cast<Size>(static_cast<const char*>(found) - b.data());
            if (at + 1 >= b.size()) return scans;
            const unsigned next = static_cast<unsigned char>(b[at + 1]);
            if (next == 0xFF) {
                ++at;
            } else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
            } else {
                break;
            }
        }
    }
    return scans;
}

}  // namespace imaging::detail
