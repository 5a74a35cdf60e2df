// The machine's address for other machines: never a loopback one, and only when it fits
// the caller's buffer with its terminator.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/http_client.h"

TEST(NetworkAddress, NumericNonLoopbackAndOnlyWhenItFits) {
    char address[64];
    if (!network_get_local_address(address, sizeof address)) {
        GTEST_SKIP() << "this machine has no address but loopback";
    }
    const std::string text = address;
    unsigned char raw[16];
    const bool v4 = inet_pton(AF_INET, address, raw) == 1;
    EXPECT_TRUE(v4 || inet_pton(AF_INET6, address, raw) == 1) << text;
    EXPECT_NE(text.rfind("127", 0), 0u) << text;
    EXPECT_NE(text, "::1");

    char exact[64];
    std::memset(exact, 'x', sizeof exact);
    EXPECT_EQ(network_get_local_address(exact, text.size()), 0) << "no room for the terminator";
    EXPECT_EQ(exact[0], 'x') << "a failed call wrote into the buffer";
    EXPECT_EQ(network_get_local_address(exact, text.size() + 1), 1);
    EXPECT_EQ(std::string(exact), text);
    EXPECT_EQ(network_get_local_address(nullptr, 0), 0);
}
