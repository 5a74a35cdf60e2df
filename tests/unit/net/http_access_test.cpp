// Who may drive the embedded server: the developer's own machine, never a page of another
// site, other machines only with the token.
#include "net/http_access.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <vector>

using namespace velmora::net;

namespace {

sockaddr_storage v4(const char *text) {
    sockaddr_storage s{};
    auto &a = reinterpret_cast<sockaddr_in &>(s);
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return s;
}

sockaddr_storage v6(const char *text) {
    sockaddr_storage s{};
    auto &a = reinterpret_cast<sockaddr_in6 &>(s);
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return s;
}

struct AccessCase {
    const char *name;
    std::vector<const char *> headers;
    bool loopback;
    int status;
};

}  // namespace

TEST(HttpAccess, LoopbackAddresses) {
    EXPECT_TRUE(is_loopback_address(v4("127.0.0.1")));
    EXPECT_TRUE(is_loopback_address(v4("127.255.0.9")));
    EXPECT_TRUE(is_loopback_address(v6("::1")));
    EXPECT_TRUE(is_loopback_address(v6("::ffff:127.0.0.1")));
    EXPECT_FALSE(is_loopback_address(v4("198.18.0.2")));
    EXPECT_FALSE(is_loopback_address(v6("::ffff:198.18.0.2")));
    EXPECT_FALSE(is_loopback_address(v6("fe80::1")));
    EXPECT_FALSE(is_loopback_address(sockaddr_storage{}));
}

TEST(HttpAccess, HostNamesOfThisMachine) {
    for (const char *host : {"localhost", "LOCALHOST:9001", "localhost.", "app.localhost:80",
                             "127.0.0.1:9001", "10.1.2.3", "[::1]:9001", "[fe80::1]", "devbox",
                             "devbox.example.lan:9001", "DevBox.local"}) {
        EXPECT_TRUE(host_names_this_machine(host, "devbox.example.lan")) << host;
    }
    for (const char *host : {"evil.example", "evil.example:9001", "localhost.evil.example",
                             "127.0.0.1.evil.example", "256.0.0.1", "1.2.3", "[::1", "[::1]x",
                             "localhost:port", "", "devbox.evil", "notdevbox"}) {
        EXPECT_FALSE(host_names_this_machine(host, "devbox.example.lan")) << host;
    }
}

TEST(HttpAccess, RefusesOtherSitesAndStrangers) {
    const char *token = "0123456789abcdef0123456789abcdef";
    const AccessRules rules{token, "devbox"};
    const AccessCase cases[] = {
        {"plain local request", {"Host: localhost:9001"}, true, 0},
        {"no Host at all (HTTP/1.0 tools)", {}, true, 0},
        {"same-origin page", {"Host: localhost:9001", "Origin: http://localhost:9001"}, true, 0},
        {"DNS rebinding", {"Host: attacker.example:9001"}, true, 403},
        {"page of another site",
         {"Host: localhost:9001", "Origin: https://evil.example"},
         true,
         403},
        {"other local port", {"Host: localhost:9001", "Origin: http://localhost:8000"}, true, 403},
        {"sandboxed page", {"Host: localhost:9001", "Origin: null"}, true, 403},
        {"cross-site fetch", {"Host: localhost:9001", "Sec-Fetch-Site: cross-site"}, true, 403},
        {"same-site fetch", {"Host: localhost:9001", "Sec-Fetch-Site: same-origin"}, true, 0},
        {"two Host headers", {"Host: localhost", "Host: evil.example"}, true, 400},
        {"other machine without token", {"Host: devbox:9001"}, false, 401},
        {"other machine, wrong token", {"Authorization: Bearer 0123456789abcdef"}, false, 401},
        {"other machine, token of another scheme",
         {"Authorization: Basic 0123456789abcdef0123456789abcdef"},
         false,
         401},
        {"other machine with token",
         {"Authorization: Bearer 0123456789abcdef0123456789abcdef", "Host: anything.example"},
         false,
         0},
        {"token twice",
         {"Authorization: Bearer 0123456789abcdef0123456789abcdef", "Authorization: Bearer x"},
         false,
         401},
    };
    for (const AccessCase &c : cases) {
        EXPECT_EQ(check_access(c.headers, c.loopback, rules).status, c.status) << c.name;
    }
    // Listening on loopback only, no token exists: nobody else is let in, token or not.
    EXPECT_EQ(check_access({"Authorization: Bearer "}, false, AccessRules{"", "devbox"}).status,
              403);
}

TEST(HttpAccess, TokenComparison) {
    EXPECT_TRUE(constant_time_equals("abc", "abc"));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    EXPECT_FALSE(constant_time_equals("abc", "abcd"));
    EXPECT_FALSE(constant_time_equals("", ""));
}
