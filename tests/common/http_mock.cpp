/*
 * Gives tests the mock server's loopback addresses, taken from environment variables, and reads
 * the server's record of requests over a raw Winsock connection to the plain listener. control_get
 * sends one HTTP/1.0 GET, reads until the server closes, and returns what follows the blank line.
 * record, plain_get and hang_up_this_program all go through it. A token joins the test name, a
 * per-process marker, a clock stamp and a counter, so record can pick one test's requests by
 * substring; RequestTest takes one in each SetUp.
 */
#include "common/http_mock.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/util/text.h"

namespace mock {

namespace {

// Port from an environment variable. Unset gives 0, and atoi also gives 0 for text that is no
// number, which available() treats as no server.
int env_port(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

// ASCII-only lower-casing so header names compare without regard to case; bytes outside A-Z pass
// through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Strips only spaces and tabs, from both ends; an empty or all-blank input gives "". E.g. "  Host
// \t" gives "Host".
std::string trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// One HTTP/1.0 GET over a plain socket; the body of the reply, or "" with a
// test failure.
bool sockets_ready() {
    // Function-local static: WSAStartup runs once per process on first use, and a failure is kept,
    // so every later call reports false as well.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string control_get(const std::string& target) {
    if (!sockets_ready()) {
        ADD_FAILURE() << "WSAStartup failed";
        return {};
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(http_port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() is checked together with connect, so both paths close what exists and fail
    // the same way.
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        ADD_FAILURE() << "cannot reach the mock server's control port";
        return {};
    }
    // HTTP/1.0 without keep-alive has the server close after replying, and that close is what ends
    // the recv loop below. A partial send is not retried.
    std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string reply;
    char buf[8192];
    for (;;) {
        int got = recv(s, buf, sizeof buf, 0);
        if (got <= 0) break;
        reply.append(buf, static_cast<size_t>(got));
    }
    closesocket(s);
    // The status code is not looked at: whatever follows the first blank line is returned as the
    // body.
    size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "malformed control reply";
        return {};
    }
    return reply.substr(end + 4);
}

}  // namespace

// Text before the first space; with no space, find gives npos and the whole line comes back.
std::string RecordedRequest::method() const { return request_line.substr(0, request_line.find(' ')); }

std::vector<std::string> RecordedRequest::values(std::string_view name) const {
    std::vector<std::string> out;
    std::string wanted = lower(name);
    for (const auto& line : headers) {
        size_t colon = line.find(':');
        // Names are trimmed and lower-cased before comparing, values are trimmed, and lines
        // without a colon are skipped. E.g. "content-type :  text/plain" matches "Content-Type"
        // and gives "text/plain".
        if (colon != std::string::npos && lower(trim(line.substr(0, colon))) == wanted) {
            out.push_back(trim(line.substr(colon + 1)));
        }
    }
    return out;
}

std::vector<std::string> RecordedRequest::names() const {
    std::vector<std::string> out;
    // Names are kept as written, untrimmed; a line with no colon yields the whole line.
    for (const auto& line : headers) out.push_back(line.substr(0, line.find(':')));
    return out;
}

bool available() {
    // A port above 0 is the only sign of a server. ADD_FAILURE marks the test failed without
    // ending it, so callers act on the result.
    if (http_port() > 0) return true;
    ADD_FAILURE() << "no mock server: run the program through tests/mock/mock-run";
    return false;
}

bool trusted() {
    const char* v = std::getenv("TAVRO_MOCK_TRUSTED");
    return v && std::string(v) == "1";
}

bool offline_hosts() {
    const char* v = std::getenv("TAVRO_MOCK_OFFLINE_HOSTS");
    return v && std::string(v) == "1";
}

int http_port() { return env_port("TAVRO_MOCK_HTTP"); }

// Binding to port 0 lets the system pick a free loopback port, read back by getsockname. The
// socket is closed before returning, so the port is free but not held. Return values go unchecked.
int dead_port() {
    sockets_ready();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    return ntohs(addr.sin_port);
}

std::string http_url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(http_port()) + std::string(path);
}

std::string https_url(std::string_view path) {
    return "https://localhost:" + std::to_string(env_port("TAVRO_MOCK_HTTPS")) + std::string(path);
}

std::string untrusted_url(std::string_view path) {
    return "https://localhost:" + std::to_string(env_port("TAVRO_MOCK_HTTPS_UNTRUSTED")) + std::string(path);
}

namespace {

// In every token of this process, and of no other process of any run: the
// process id and the time it first asked for one.
const std::string& process_marker() {
    // The system time is in 100-ns units since 1601. Built once, so every token and hang-up
    // request of this process share the same marker.
    static const std::string marker = [] {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const unsigned long long stamp = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        return "-p" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(stamp) + "-";
    }();
    return marker;
}

}  // namespace

void hang_up_this_program() {
    // The server is asked to end replies to requests whose target holds this process's marker,
    // which every token carries.
    if (http_port() <= 0) return;
    control_get("/_mock/hangup?contains=" + encode(process_marker()));
}

std::string token() {
    static std::atomic<int> counter{0};
    // current_test_info is null outside a running test, hence "none". Non-alphanumerics become
    // '-', so "Suite.Name" becomes "Suite-Name" and passes through encode unchanged.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    // Process ids repeat across Wine sessions while the server and its record
    // live on: the clock keeps tokens of earlier runs apart.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long stamp = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The counter keeps two calls within one clock tick apart. The closing '-' means a token
    // ending "-1-" is never found inside one ending "-10-".
    return "tok-" + name + process_marker() + std::to_string(stamp) + "-" + std::to_string(counter++) + "-";
}

std::vector<RecordedRequest> record(std::string_view contains) {
    // Reply lines: "request: " opens a new entry, "scheme: " and "header: " fill it, and "body: N"
    // is followed by N raw bytes and a newline. The body is read by count, so one holding newlines
    // stays whole.
    std::string data = control_get("/_mock/record?contains=" + encode(contains));
    std::vector<RecordedRequest> out;
    size_t pos = 0;
    auto next_line = [&](std::string& line) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) return false;
        line = data.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string line;
    while (next_line(line)) {
        if (line.rfind("request: ", 0) == 0) {
            out.emplace_back();
            out.back().request_line = line.substr(9);
        } else if (out.empty()) {
            // Anything before the first "request: " line ends the parse, so an empty reply or an
            // error text gives no entries.
            break;
        } else if (line.rfind("scheme: ", 0) == 0) {
            out.back().scheme = line.substr(8);
        } else if (line.rfind("header: ", 0) == 0) {
            out.back().headers.push_back(line.substr(8));
        } else if (line.rfind("body: ", 0) == 0) {
            // E.g. "body: 5\nhello\n": n is 5, body is "hello", and pos skips those 5 bytes and
            // their newline. Lines of other kinds are ignored.
            size_t n = std::strtoull(line.c_str() + 6, nullptr, 10);
            out.back().body = data.substr(pos, n);
            pos += n + 1;
        }
    }
    return out;
}

std::string plain_get(std::string_view target) { return control_get(std::string(target)); }

// Leaves '-', '_', '.' and '~' as they are and hands the rest to util::percent_encode_utf8.
std::string encode(std::string_view text) { return util::percent_encode_utf8(text, "-_.~"); }

std::string sha1_hex(std::string_view bytes) {
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    std::string out;
    // A verify-only context needs no key container. Any failed step leaves out empty, so "" means
    // no hash. The handles are released whichever step failed.
    if (CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(prov, CALG_SHA1, 0, 0, &hash) &&
        CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0)) {
        BYTE digest[20];
        DWORD size = sizeof digest;
        if (CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
            char buf[3];
            for (DWORD i = 0; i < size; ++i) {
                std::snprintf(buf, sizeof buf, "%02x", digest[i]);
                out += buf;
            }
        }
    }
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    return out;
}

std::string header_in(std::string_view block, std::string_view name) {
    std::string wanted = lower(name);
    size_t pos = 0;
    // Walks CR LF separated lines and returns the first match, comparing names as values() does. A
    // block without CR LF is taken as one line.
    while (pos < block.size()) {
        size_t end = block.find("\r\n", pos);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && lower(trim(line.substr(0, colon))) == wanted) {
            return trim(line.substr(colon + 1));
        }
        pos = end + 2;
    }
    return {};
}

void RequestTest::SetUp() {
    // ASSERT in SetUp stops before the test body when there is no server. A fresh token per test
    // lets record find only this test's requests.
    ASSERT_TRUE(available());
    tok = token();
}

RecordedRequest RequestTest::only_request() {
    auto seen = record(tok);
    // EXPECT, not ASSERT: the test goes on with the first request, or an empty one when none
    // arrived.
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? RecordedRequest{} : seen[0];
}

}  // namespace mock
