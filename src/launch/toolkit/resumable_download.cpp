// Resumable download of one URL to one file.
#include "launch/toolkit/resumable_download.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "core/util/text.h"
#include "launch/toolkit/launcher_toolkit.h"
#include "platform/text.h"
#include "program/state.h"

namespace launch {

namespace {

constexpr DWORD kReadBlock = 10240;

struct Internet {
    HINTERNET h = nullptr;
    ~Internet() {
        if (h) InternetCloseHandle(h);
    }
};

struct File {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~File() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

std::string query_text(HINTERNET request, DWORD what) {
    wchar_t buf[256];
    DWORD size = sizeof buf;
    if (!HttpQueryInfoW(request, what, buf, &size, nullptr)) return {};
    return platform::from_wide(std::wstring_view(buf, size / sizeof(wchar_t)));
}

// -1 when the reply names no length.
int64_t content_length(HINTERNET request) {
    const std::string text = query_text(request, HTTP_QUERY_CONTENT_LENGTH);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(text);
}

// The first byte of a "bytes first-last/total" range; -1 when unreadable.
int64_t range_start(const std::string& content_range) {
    const std::string lower = util::to_lower_ascii(util::trim_text(content_range));
    if (lower.rfind("bytes ", 0) != 0) return -1;
    const std::string first = util::text_before(lower.substr(6), "-");
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(first);
}

int64_t file_length(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

}  // namespace

int32_t LauncherToolkit::download_to_file(const std::string& url, const std::string& target,
                                          DownloadProgressRoutine progress, void* context, int64_t resume_offset,
                                          const std::string& agent) const {
    if (resume_offset < 0) resume_offset = 0;
    DWORD connection = 0;
    InternetGetConnectedState(&connection, 0);
    const std::wstring agent_name = L"Agent" + std::to_wstring(GetTickCount());
    Internet session;
    session.h = InternetOpenW(agent_name.c_str(),
                              (connection & INTERNET_CONNECTION_PROXY) ? INTERNET_OPEN_TYPE_PRECONFIG
                                                                       : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY,
                              nullptr, nullptr, 0);
    if (!session.h) return DOWNLOAD_NO_SESSION;
    // A server that stops answering must not hold the caller for ever.
    DWORD limit = kDownloadTimeoutMs;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionW(session.h, option, &limit, sizeof limit);

    // The body is written as it arrives, so no compressed encoding is offered.
    std::string headers = "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: identity\r\nUser-Agent: ";
    if (agent.empty())
        headers += "VX/2.6.212 " + program::version_text;
    else
        headers += "Mozilla/5.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
    if (resume_offset > 0) headers += "\r\nRange:bytes=" + std::to_string(resume_offset) + "-";
    const std::wstring wide_headers = platform::to_wide(headers);

    Internet request;
    request.h = InternetOpenUrlW(session.h, platform::to_wide(url).c_str(), wide_headers.c_str(),
                                 static_cast<DWORD>(wide_headers.size()),
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0);
    if (!request.h) return DOWNLOAD_NO_URL;

    DWORD status = 0, size = sizeof status;
    HttpQueryInfoW(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    const std::string encoding = util::to_lower_ascii(util::trim_text(query_text(request.h, HTTP_QUERY_CONTENT_ENCODING)));
    if (!encoding.empty() && encoding != "identity") return DOWNLOAD_REFUSED;
    // A 200 reply to a range request is the whole file: it replaces the
    // partial one instead of being appended to it.
    int64_t offset = resume_offset;
    if (status == 200) {
        offset = 0;
    } else if (status == 206 && resume_offset > 0) {
        if (range_start(query_text(request.h, HTTP_QUERY_CONTENT_RANGE)) != resume_offset) return DOWNLOAD_REFUSED;
    } else {
        return DOWNLOAD_REFUSED;  // an error page is not the file
    }

    File file;
    const std::wstring wide_target = platform::to_wide(target);
    if (offset == 0) {
        file.h = CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.h == INVALID_HANDLE_VALUE) return DOWNLOAD_NO_FILE;
    } else {
        // The reply continues at the offset, so the file must reach it; what
        // lies beyond it is replaced.
        file.h = CreateFileW(wide_target.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.h == INVALID_HANDLE_VALUE || file_length(file.h) < offset) return DOWNLOAD_NO_FILE;
        LARGE_INTEGER at{};
        at.QuadPart = offset;
        if (!SetFilePointerEx(file.h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file.h)) return DOWNLOAD_NO_FILE;
    }

    const int64_t length = content_length(request.h);
    const int64_t total = (length > 0 ? length : 0) + offset;
    int64_t done = offset;
    const ULONGLONG start = GetTickCount64();
    int32_t elapsed = 10;
    std::string block(kReadBlock, '\0');
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request.h, block.data(), kReadBlock, &got)) return DOWNLOAD_READ_FAILED;
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(file.h, block.data(), got, &put, nullptr) || put != got) return DOWNLOAD_NO_FILE;
        done += got;
        const ULONGLONG ms = GetTickCount64() - start;
        elapsed = ms == 0 ? 10 : static_cast<int32_t>(ms > INT32_MAX ? INT32_MAX : ms);
        if (progress) progress(context, total, done, elapsed, done - offset, 0);
    }
    // A connection closed early looks like the end of the body; only the
    // declared length tells them apart. The part written stays to resume.
    if (length >= 0 && done - offset != length) return DOWNLOAD_READ_FAILED;
    if (progress) progress(context, total, done, elapsed, done - offset, 1);
    return DOWNLOAD_OK;
}

}  // namespace launch
