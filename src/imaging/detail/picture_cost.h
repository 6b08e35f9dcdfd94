// What decoding a picture costs beyond its sides, looked at before any
// decoder sees it: a decoder unpacks whatever a PNG packs, and passes over
// a JPEG's picture once for each of its scans. Portable code.
#pragma once

#include <cstdint>
#include <string_view>

namespace imaging::detail {

// For a PNG whose chunks lie inside its bytes: false when its image data
// unpacks to more than `rows` bytes (its rows, with their filter bytes), or
// its compressed text and colour profile to more than kMostPngSideBytes in
// all. Each is unpacked only as far as that: the check costs no more than
// the rows. Data that does not unpack is left to the decoder to refuse.
bool png_unpacks_within(std::string_view png, std::uint64_t rows);

// A JPEG's scans, counted no further than `most` + 1.
int jpeg_scans(std::string_view jpeg, int most);

}  // namespace imaging::detail
