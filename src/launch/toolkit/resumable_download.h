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
    DOWNLOAD_NO_URL = -2,         // the URL could not be opened
    DOWNLOAD_NO_FILE = -3,        // the target could not be opened, or is shorter than the resume offset
    DOWNLOAD_READ_FAILED = -4,    // a read failed, or the body ended short of its length
    DOWNLOAD_REFUSED = -5,        // an error status, an encoded body or a range other than the one asked
};

// Connect, send and receive limit of every request, in milliseconds.
inline constexpr uint32_t kDownloadTimeoutMs = 30000;

}  // namespace launch
