// The test side of the loopback mock server (tests/mock/): its addresses and
// its record of the requests that reached it. Talks to the server over a
// plain socket so the record never depends on the code under test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mock {

struct RecordedRequest {
    std::string request_line;          // "GET /x?y=1 HTTP/1.1"
    std::string scheme;                // "http" or "https"
    std::vector<std::string> headers;  // raw "Name: value" lines, in arrival order
    std::string body;

    std::string method() const;
    // Values of every header with this name (compared without regard to case).
    std::vector<std::string> values(std::string_view name) const;
    // The header names in arrival order.
    std::vector<std::string> names() const;
};

// The time-out, in seconds, for requests the mock server answers, where the
// time-out itself is not what a test checks: a first TLS handshake under Wine
// on a machine busy with other work took more than 10 s. A test of what a
// time-out does sets a short one for that request alone (the stalling
// routes answer much later still).
constexpr int kAnsweredTimeoutSeconds = 120;

// False (with a test failure) when the program was not started by mock-run.
bool available();
// True when the test authority is trusted in this process.
bool trusted();
// True when the launcher's built-in servers resolve to loopback in this
// process (tests/mock/launcher-hosts).
bool offline_hosts();

// "http://127.0.0.1:<port>" + path, "https://localhost:<port>" + path, and
// the same on the listener whose certificate comes from an untrusted authority.
std::string http_url(std::string_view path);
std::string https_url(std::string_view path);
std::string untrusted_url(std::string_view path);
int http_port();
// A loopback port nobody listens on (free a moment ago).
int dead_port();

// A text unique to this test and call, to put into a request's target so its
// record can be found among those of tests running at the same time.
std::string token();

// Ends every reply the mock server is still sending to this program (a
// reply past a reader's cap, which Wine's WinInet reads on to its end on a
// helper thread after the call has returned; a dripping one): the test
// programs call it as each test ends. Nothing without a mock server.
void hang_up_this_program();

// The requests whose target contains `contains`, in arrival order.
std::vector<RecordedRequest> record(std::string_view contains);

// A GET of `target` on the plain listener over a socket of its own, never
// through the code under test (a test's signal to a route): the body.
std::string plain_get(std::string_view target);

// Percent-encodes a query value.
std::string encode(std::string_view text);

// Lower-case hex SHA-1.
std::string sha1_hex(std::string_view bytes);

// The value of a header in a CR LF header block ("" when absent).
std::string header_in(std::string_view block, std::string_view name);

// A test that sends requests to the mock server: `tok` is its token.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The one request whose target holds the token (a failure unless exactly one).
    RecordedRequest only_request();
    std::string tok;
};

}  // namespace mock
