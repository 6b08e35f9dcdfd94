/*
 * Sends one request through each of three request functions to a mock echo server over plain HTTP
 * and prints what comes back, then repeats this over HTTPS and against an untrusted endpoint.
 * Every path shares one token plus its own letter, so the mock's record for that token can be
 * printed. Only the mock's availability is asserted; all other results are printed, not checked.
 */
#include <gtest/gtest.h>
#include "core/util/http.h"
#include "util/support/http_mock.h"
#include <cstdio>

// Prints each request the mock recorded under tok: its request line, every header and the body
// length.
static void dump(const std::string& tok) {
    for (auto& r : mock::record(tok)) {
        printf("REQ %s\n", r.request_line.c_str());
        for (auto& h : r.headers) printf("  %s\n", h.c_str());
        printf("  body(%zu)\n", r.body.size());
    }
}

TEST(Probe, All) {
    ASSERT_TRUE(mock::available());
    std::string tok = mock::token();
    // If a call never writes status, the printout shows -5.
    int status = -5; std::string ho;
    auto body = util::web_request_winhttp(mock::http_url("/echo/" + tok + "a?x=1"), {.headers_out = &ho, .status_out = &status});
    printf("winhttp body=%s status=%d headers=[%s]\n", body.c_str(), status, ho.c_str());
    std::string h1;
    body = util::web_request_wininet(mock::http_url("/echo/" + tok + "b?x=1"), {.extra_headers = &h1, .headers_out = &ho, .status_out = &status});
    printf("wininet body=%s status=%d headers=[%s] sent=[%s]\n", body.c_str(), status, ho.c_str(), h1.c_str());
    body = util::web_request_wininet_alt(mock::http_url("/echo/" + tok + "c?x=1"), {.headers_out = &ho, .status_out = &status});
    printf("alt body=%s status=%d headers=[%s]\n", body.c_str(), status, ho.c_str());
    dump(tok);
    // From here on headers are not asked for, so only body and status are printed.
    body = util::web_request_winhttp(mock::https_url("/echo/" + tok + "d"), {.status_out = &status});
    printf("winhttp https body=%s status=%d trusted=%d\n", body.c_str(), status, mock::trusted());
    body = util::web_request_wininet(mock::https_url("/echo/" + tok + "e"), {.status_out = &status});
    printf("wininet https body=%s status=%d\n", body.c_str(), status);
    body = util::web_request_winhttp(mock::untrusted_url("/echo/" + tok + "f"), {.status_out = &status});
    printf("winhttp untrusted body=%s status=%d\n", body.c_str(), status);
    body = util::web_request_wininet(mock::untrusted_url("/echo/" + tok + "g"), {.status_out = &status});
    printf("wininet untrusted body=%s status=%d\n", body.c_str(), status);
}
