// The floor under one small download: the least a WinInet client does to
// fetch a URL into a file, built with the launcher's toolchain and run under
// the same Wine. Each download opens its own session, as ours does, and
// checks nothing. Two ways, taken in turns, and the faster one is the
// floor: InternetOpenUrlW (the shortest code, about three times slower
// under Wine) and InternetConnectW + HttpOpenRequestW + HttpSendRequestW
// (the way the launcher goes).
//
//   bench_bare_wininet <url> <path> <runs>    (a URL that is a path: on the mock server's HTTP port)
//
// Prints, for the faster way, the first download's time and the median of
// the others, then both ways' medians.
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

// The reply's body into the file: bytes written, -1 on failure.
long long save(HINTERNET request, const std::wstring& path) {
    long long got = -1;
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
    return got;
}

// By a connection and a request of its own, as the launcher does.
long long fetch_connected(const std::wstring& url, const std::wstring& path) {
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256] = L"", object[2048] = L"";
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = object;
    parts.dwUrlPathLength = 2048;
    wchar_t extra[1024] = L"";
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 1024;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return -1;
    const std::wstring target = std::wstring(object) + extra;
    HINTERNET session = InternetOpenW(L"bare", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (!session) return -1;
    long long got = -1;
    HINTERNET connection = InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection) {
        HINTERNET request = HttpOpenRequestW(connection, L"GET", target.c_str(), L"HTTP/1.1", nullptr, nullptr,
                                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
        if (request) {
            if (HttpSendRequestW(request, nullptr, 0, nullptr, 0)) got = save(request, path);
            InternetCloseHandle(request);
        }
        InternetCloseHandle(connection);
    }
    InternetCloseHandle(session);
    return got;
}

// By InternetOpenUrlW.
long long fetch_by_url(const std::wstring& url, const std::wstring& path) {
    HINTERNET session = InternetOpenW(L"bare", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return -1;
    long long got = -1;
    HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (request) {
        got = save(request, path);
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
    struct Way {
        const char* name;
        long long (*fetch)(const std::wstring&, const std::wstring&);
        std::vector<double> ms;
    } ways[] = {{"connect", fetch_connected, {}}, {"openurl", fetch_by_url, {}}};
    long long bytes = 0;
    for (int i = 0; i < runs; ++i)
        for (Way& way : ways) {
            const double t0 = seconds_now();
            bytes = way.fetch(url, path);
            way.ms.push_back((seconds_now() - t0) * 1000);
            if (bytes < 0) {
                std::printf("bare failed (%s)\n", way.name);
                return 1;
            }
        }
    auto median_of_rest = [](const std::vector<double>& ms) {
        std::vector<double> rest(ms.begin() + 1, ms.end());
        std::sort(rest.begin(), rest.end());
        return rest[rest.size() / 2];
    };
    const Way& fastest = median_of_rest(ways[0].ms) <= median_of_rest(ways[1].ms) ? ways[0] : ways[1];
    std::printf("bare bytes=%lld first_ms=%.2f median_ms=%.2f way=%s connect_median_ms=%.2f openurl_median_ms=%.2f\n",
                bytes, fastest.ms.front(), median_of_rest(fastest.ms), fastest.name, median_of_rest(ways[0].ms),
                median_of_rest(ways[1].ms));
    return 0;
}
