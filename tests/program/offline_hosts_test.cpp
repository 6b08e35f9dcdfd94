// No test reaches the network through a server the launcher names by
// itself: under the test runner every built-in address resolves to
// loopback, so a test that starts the launcher (or a catalogue) without
// pointing it at the mock servers is refused at once.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/http_mock.h"
#include "program/game_file_catalog.h"

namespace {

// The host of an address without scheme: "host[:port][/path]".
std::string host_of(const std::string& address) {
    return address.substr(0, address.find_first_of(":/"));
}

// Every address `host` resolves to, as text; empty when it does not resolve.
std::vector<std::string> addresses_of(const std::string& host) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "443", &hints, &found) != 0) return out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = a->ai_family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        inet_ntop(a->ai_family, raw, text, sizeof text);
        out.emplace_back(text);
    }
    freeaddrinfo(found);
    return out;
}

TEST(OfflineHosts, EveryServerTheLauncherNamesByItselfIsLoopbackUnderTheTests) {
    ASSERT_TRUE(mock::offline_hosts()) << "mock-run needs root for its mount namespace to lay the hosts over";
    WSADATA wsa{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    const program::DownloadHosts built_in;
    for (const std::string* address :
         {&built_in.official_meta_host, &built_in.official_launcher_host, &built_in.official_asset_host,
          &built_in.official_library_host, &built_in.forge_maven_address, &built_in.fabric_meta_host,
          &built_in.fabric_maven_host, &built_in.bmclapi_host, &built_in.mcbbs_mirror_host,
          &built_in.bmclapi_old_host}) {
        const std::string host = host_of(*address);
        const std::vector<std::string> found = addresses_of(host);
        EXPECT_FALSE(found.empty()) << host << " does not resolve: is it missing from tests/mock/launcher-hosts?";
        for (const std::string& a : found)
            EXPECT_TRUE(a.rfind("127.", 0) == 0 || a == "::1") << host << " resolves to " << a;
    }
    WSACleanup();
}

}  // namespace
