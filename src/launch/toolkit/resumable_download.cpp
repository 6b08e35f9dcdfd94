// Resumable download of one URL to one file.
#include "launch/toolkit/resumable_download.h"

#include <windows.h>

#include <string>

#include "core/util/http.h"
#include "core/util/text.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/handle.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

namespace {

int64_t file_length(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

}  // namespace

int32_t LauncherToolkit::download_to_file(const std::string& url, const std::string& target,
                                          DownloadProgressRoutine progress, void* context, int64_t resume_offset,
                                          const std::string& agent) const {
    if (resume_offset < 0) resume_offset = 0;
    // The body is written as it arrives, so no compressed encoding is offered.
    std::string headers = "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: identity\r\nUser-Agent: ";
    if (agent.empty())
        headers += "VX/2.6.212 " + program::version_text;
    else
        headers += "Mozilla/5.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
    if (resume_offset > 0) headers += "\r\nRange:bytes=" + std::to_string(resume_offset) + "-";

    // The hardened request path of the whole program: redirects bounded and
    // never down to http, a reply that is really HTTP with a sound length,
    // and deadlines a server that stops or drips cannot stretch.
    util::WinInetStreamOptions options;
    options.headers = std::move(headers);
    options.agent = "Agent" + std::to_string(GetTickCount());
    options.system_proxy = true;
    options.read_timeout_ms = kDownloadTimeoutMs;
    options.head_deadline_ms = 2 * kDownloadTimeoutMs;
    util::WinInetStream stream;
    if (!stream.open(url, options)) {
        switch (stream.failure()) {
        case util::StreamFailure::no_session:
            return DOWNLOAD_NO_SESSION;
        case util::StreamFailure::not_http:
        case util::StreamFailure::bad_length:
            return DOWNLOAD_REFUSED;
        default:
            return DOWNLOAD_NO_URL;
        }
    }
    const util::WinInetStreamHead& head = stream.head();
    const std::string encoding = util::to_lower_ascii(util::trim_text(head.content_encoding));
    if (!encoding.empty() && encoding != "identity") return DOWNLOAD_REFUSED;
    // A 200 reply to a range request is the whole file: it replaces the
    // partial one instead of being appended to it.
    int64_t offset = resume_offset;
    if (head.status == 200) {
        offset = 0;
    } else if (head.status == 206 && resume_offset > 0) {
        if (head.range_first != resume_offset) return DOWNLOAD_REFUSED;
    } else {
        return DOWNLOAD_REFUSED;  // an error page is not the file
    }

    platform::Handle file;
    const std::wstring wide_target = platform::to_wide(target);
    if (offset == 0) {
        file.reset(CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return DOWNLOAD_NO_FILE;
    } else {
        // The reply continues at the offset, so the file must reach it; what
        // lies beyond it is replaced.
        file.reset(CreateFileW(wide_target.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || file_length(file.get()) < offset) return DOWNLOAD_NO_FILE;
        LARGE_INTEGER at{};
        at.QuadPart = offset;
        if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
            return DOWNLOAD_NO_FILE;
        }
    }

    const int64_t length = head.length;
    // Every download has a deadline: a body of known length its time at the
    // slowest rate a real link gives, one of unknown length a fixed time.
    if (length >= 0) {
        stream.limit_body(util::body_deadline_ms(length, kDownloadTimeoutMs), length);
    } else {
        stream.limit_body(util::kUnknownLengthBodyMs, static_cast<int64_t>(util::kDefaultMaxBodyBytes));
    }
    const int64_t total = (length > 0 ? length : 0) + offset;
    int64_t done = offset;
    const ULONGLONG start = GetTickCount64();
    int32_t elapsed = 10;
    std::string piece;
    for (;;) {
        // A connection closed early, a body short of its length, a deadline
        // passed: a failure. The part written stays to resume.
        const int64_t got = stream.read(piece);
        if (got < 0) return DOWNLOAD_READ_FAILED;
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(file.get(), piece.data(), static_cast<DWORD>(got), &put, nullptr) || put != got) {
            return DOWNLOAD_NO_FILE;
        }
        done += got;
        const ULONGLONG ms = GetTickCount64() - start;
        elapsed = ms == 0 ? 10 : static_cast<int32_t>(ms > INT32_MAX ? INT32_MAX : ms);
        if (progress) progress(context, total, done, elapsed, done - offset, 0);
    }
    if (progress) progress(context, total, done, elapsed, done - offset, 1);
    return DOWNLOAD_OK;
}

}  // namespace launch
