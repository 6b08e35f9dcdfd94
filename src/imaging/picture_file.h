// A picture file read for its kind: its first bytes are looked at before
// the rest, so a file no picture of that kind could be (a stray file under
// a picture's name, a header declaring a huge picture, a file longer than
// the sides its header declares need, however small) costs no more than
// those bytes.
#pragma once

#include <string>
#include <string_view>

#include "imaging/gdiplus_types.h"
#include "imaging/picture_check.h"

namespace imaging {

// How much of a file is read before its kind is known.
constexpr std::size_t kPictureLeadBytes = 64 * 1024;

// The file's bytes when they are a picture within `bound`
// (picture_fits_bound); empty otherwise, having read of a file that cannot
// be one at most kPictureLeadBytes and the few pieces where its header
// says its sides are (a JPEG's frame behind its metadata, a TIFF's
// directory).
Bytes read_picture_file(std::string_view path, const PictureBound& bound);
Bytes read_picture_file(std::wstring_view path, const PictureBound& bound);

}  // namespace imaging
