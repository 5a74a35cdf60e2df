#pragma once
// Who may talk to the embedded server. The server serves the developer's own machine; a
// web page open in the developer's browser must not be able to drive it (a page of
// another site, or a host name of another site rebound to this machine), and machines on
// the network reach it only when the developer opted in and with the token.
#include <sys/socket.h>

#include <string_view>
#include <vector>

namespace velmora::net {

// 127.0.0.0/8, ::1 and IPv4-mapped 127.0.0.0/8.
bool is_loopback_address(const sockaddr_storage &address);

struct AccessRules {
    std::string_view token;         // empty: no token exists (loopback-only listening)
    std::string_view machine_name;  // this machine's host name, accepted in Host headers
};

struct AccessDecision {
    int status = 0;           // 0: allowed; otherwise 401 or 403
    const char *reason = "";  // why not, for the log and the answer's body
};

// `header_lines` are the request's "Name: value" lines.
AccessDecision check_access(const std::vector<const char *> &header_lines, bool peer_is_loopback,
                            const AccessRules &rules);

// A Host header value (host with an optional port) that can only mean this machine: a
// literal address, "localhost" and its sub-names, or the machine's own name.
bool host_names_this_machine(std::string_view host_and_port, std::string_view machine_name);

// Compares without stopping at the first difference, so that timing tells nothing about
// how much of a guessed token was right.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace velmora::net
