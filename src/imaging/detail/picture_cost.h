// What decoding a picture costs beyond its sides, looked at before any
// decoder sees it: a decoder unpacks whatever a PNG packs, and passes over
// a JPEG's picture once for each of its scans. Portable code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace imaging::detail {

// For a PNG whose chunks lie inside its bytes: false when its image data
// unpacks to more than `rows` bytes (its rows, with their filter bytes), or
// its compressed text and colour profile to more than kMostPngSideBytes in
// all. Each is unpacked only as far as that: the check costs no more than
// the rows. What the check cannot read to its end reads as too costly,
// never as cheap: a chunk that runs past the bytes, a stream zlib calls
// broken (a decoder more lenient than zlib might unpack on past that
// point), or an unpacker that could not be made.
bool png_unpacks_within(std::string_view png, std::uint64_t rows);

// Where the next marker of a JPEG starts (its 0xFF) at `at` or after,
// found as the system decoder finds it between segments and in a scan's
// coded data: every byte that is not 0xFF, every stuffed 0xFF 0x00 and
// every fill 0xFF before a marker's code is passed over. npos when the
// bytes end first.
std::size_t jpeg_next_marker(std::string_view jpeg, std::size_t at);

// A JPEG's scans as its decoder meets them, counted no further than
// `most` + 1. The walk passes over what the decoder passes over (stray
// bytes between segments, restart markers, a segment length too short to
// hold itself) and ends only where the decoder ends: at the end of the
// picture or of the bytes.
int jpeg_scans(std::string_view jpeg, int most);

}  // namespace imaging::detail
