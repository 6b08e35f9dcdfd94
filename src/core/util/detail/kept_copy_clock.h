// The clock that names the copies keep_file_aside keeps
// ("<path>.bad-<seconds>"): the local time. A test puts in a clock that
// stands still, so that it can take beforehand every name a keep will try
// without racing the wall clock.
#pragma once

#include <cstdint>

namespace util::detail {

using KeptCopyClock = int64_t (*)();
// Returns the previous clock; null puts the local time back.
KeptCopyClock set_kept_copy_clock(KeptCopyClock clock);

}  // namespace util::detail
