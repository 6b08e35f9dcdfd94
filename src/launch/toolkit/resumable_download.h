// LauncherToolkit::download_to_file: one URL into one file over WinInet,
// optionally continuing a partial file, with progress reports.
//
// The progress routine (launcher_toolkit.h, DownloadProgressRoutine) gets
// the caller's context, the total (content length plus the resume offset),
// the bytes done (offset plus written), the elapsed milliseconds (at least
// 10), the bytes received by this call and the finished flag (1 once, at
// the end). It runs on the calling thread between reads.
#pragma once

#include <cstdint>

namespace launch {

enum DownloadResult : int32_t {
    DOWNLOAD_OK = 0,              // the reply was read to its end and written
    DOWNLOAD_NO_SESSION = -1,     // the internet session could not be opened
    DOWNLOAD_NO_URL = -2,         // the URL could not be opened (no reply, too many redirects, https to http)
    DOWNLOAD_NO_FILE = -3,        // the target could not be opened, or is shorter than the resume offset
    DOWNLOAD_READ_FAILED = -4,    // a read failed, the body ended short of its length or missed its deadline
    // An error status, an encoded body, a range other than the one asked, or
    // a reply that is no HTTP reply or whose length or range is no number
    // that fits: the file is left as it was.
    DOWNLOAD_REFUSED = -5,
};

// Connect, send and receive limit of every request, in milliseconds; the
// reply's head must come within twice this, the body within this plus its
// time at util::kSlowestBodyRate (util::kUnknownLengthBodyMs without a length).
inline constexpr uint32_t kDownloadTimeoutMs = 30000;

}  // namespace launch
