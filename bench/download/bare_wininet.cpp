// The floor under one small download: the least a WinInet client does to
// fetch a URL into a file, built with the launcher's toolchain and run under
// the same Wine. Each download opens its own session, as ours does, and
// checks nothing.
//
//   bench_bare_wininet <url> <path> <runs>    (a URL that is a path: on the mock server's HTTP port)
//
// Prints the first download's time and the median of the others.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"

namespace {

std::wstring wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

// Bytes written, -1 on failure.
long long fetch(const std::wstring& url, const std::wstring& path) {
    HINTERNET session = InternetOpenW(L"bare", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return -1;
    long long got = -1;
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (request) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buf[16384];
            DWORD n = 0;
            got = 0;
            while (InternetReadFile(request, buf, sizeof buf, &n) && n > 0) {
                DWORD written = 0;
                WriteFile(file, buf, n, &written, nullptr);
                got += n;
            }
            CloseHandle(file);
        }
        InternetCloseHandle(request);
    }
    InternetCloseHandle(session);
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_bare_wininet <url> <path> <runs>\n");
        return 2;
    }
    // A URL that is a path alone is on the mock server's plain HTTP port.
    std::string url_text = argv[1];
    if (url_text[0] == '/') {
        const char* port = std::getenv("TAVRO_MOCK_HTTP");
        url_text = std::string("http://127.0.0.1:") + (port ? port : "0") + url_text;
    }
    const std::wstring url = wide(url_text.c_str()), path = wide(argv[2]);
    const int runs = std::max(2, std::atoi(argv[3]));
    std::vector<double> ms;
    long long bytes = 0;
    for (int i = 0; i < runs; ++i) {
        const double t0 = seconds_now();
        bytes = fetch(url, path);
        ms.push_back((seconds_now() - t0) * 1000);
        if (bytes < 0) {
            std::printf("bare failed\n");
            return 1;
        }
    }
    const double first = ms.front();
    std::vector<double> rest(ms.begin() + 1, ms.end());
    std::sort(rest.begin(), rest.end());
    std::printf("bare bytes=%lld first_ms=%.2f median_ms=%.2f\n", bytes, first, rest[rest.size() / 2]);
    return 0;
}
