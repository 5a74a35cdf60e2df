// network_get_local_address: the address other machines can reach this one at.
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "net/http_client.h"

// Finds an address other machines can reach this one at. It walks the interface list, skipping
// entries without an address or name and the interface named "lo". It keeps the first numerically
// formatted IPv4 address that does not start with "127" and the first IPv6 address other than
// "::1", and an IPv4 address wins over an IPv6 one.
extern "C" int network_get_local_address(char *out, size_t size) {
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    std::string v4, v6;
    for (ifaddrs *i = interfaces; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_name || std::strcmp(i->ifa_name, "lo") == 0) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char host[NI_MAXHOST];
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(i->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
            continue;
        }
        if (family == AF_INET && v4.empty() && std::strncmp(host, "127", 3) != 0) v4 = host;
        if (family == AF_INET6 && v6.empty() && std::strcmp(host, "::1") != 0) v6 = host;
    }
    freeifaddrs(interfaces);
    const std::string &found = v4.empty() ? v6 : v4;
    if (found.empty() || !out || found.size() + 1 > size) return 0;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return 1;
}
