/*
 * Decides whether an HTTP request may use a local server, from its header lines, whether the peer
 * is on loopback, and the rules' token and machine name. check_access first requires either a
 * loopback peer or exactly one Authorization header carrying the matching Bearer token; a token
 * holder is admitted with no further checks. A loopback peer without the token is then refused
 * when Host, Origin or Sec-Fetch-Site point at another site, or when Host or Origin appears twice.
 * host_names_this_machine accepts IPv4 literals, bracketed IPv6 literals, localhost names and the
 * machine's own name forms.
 */
#include "net/http_access.h"

#include <netinet/in.h>

#include <cstring>

#include "net/http_request_parser.h"

namespace velmora::net {

namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool is_ipv4_literal(std::string_view s) {
    int parts = 0;
    while (true) {
        const size_t dot = s.find('.');
        const std::string_view part = s.substr(0, dot);
        if (!is_digits(part) || part.size() > 3) return false;
        int value = 0;
        for (char c : part) value = value * 10 + (c - '0');
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool is_ipv6_literal(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        // A loose check: only hex digits, colons and dots, with at least one colon; "::1" passes.
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') return false;
    }
    return s.find(':') != std::string_view::npos;
}

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           equals_ignoring_case(s.substr(s.size() - suffix.size()), suffix);
}

// The header's value, or an empty view; `count` tells how many such headers there were.
std::string_view find_header(const std::vector<const char *> &lines, std::string_view name,
                             int *count) {
    std::string_view value;
    *count = 0;
    for (const char *line : lines) {
        const HeaderField field = split_header_line(line);
        if (equals_ignoring_case(field.name, name)) {
            // Only the first match's value is kept, but every match is counted so callers can
            // refuse duplicates.
            if (*count == 0) value = field.value;
            ++*count;
        }
    }
    return value;
}

bool bearer_token_matches(std::string_view authorization, std::string_view token) {
    constexpr std::string_view kScheme = "Bearer ";
    if (authorization.size() < kScheme.size() ||
        !equals_ignoring_case(authorization.substr(0, kScheme.size()), kScheme)) {
        return false;
    }
    std::string_view presented = authorization.substr(kScheme.size());
    while (!presented.empty() && presented.front() == ' ') presented.remove_prefix(1);
    return constant_time_equals(presented, token);
}

// "http://host[:port]" whose authority is the one the Host header named (or, without a
// Host header, one that names this machine).
bool origin_is_this_server(std::string_view origin, std::string_view host, bool have_host,
                           std::string_view machine_name) {
    std::string_view authority;
    // substr from position 0 never throws; a shorter origin just yields a shorter prefix that
    // fails the comparison.
    if (origin.substr(0, 7) == "http://") {
        authority = origin.substr(7);
    } else if (origin.substr(0, 8) == "https://") {
        authority = origin.substr(8);
    } else {
        return false;
    }
    // An empty authority or one followed by a path is not this server.
    if (authority.empty() || authority.find('/') != std::string_view::npos) return false;
    // With a Host header the Origin's authority must equal it apart from case, port included.
    if (have_host) return equals_ignoring_case(authority, host);
    return host_names_this_machine(authority, machine_name);
}

}  // namespace

bool is_loopback_address(const sockaddr_storage &address) {
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) return true;
        // An IPv4-mapped address whose IPv4 part starts with 127 counts too; byte 12 is the first
        // byte of that part.
        return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    // An empty side never matches, so an empty token or an empty presented value is refused.
    if (a.empty() || b.empty()) return false;
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    // A length mismatch sets the difference up front; the loop still runs over the longer length,
    // padding the shorter side with zeros.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

bool host_names_this_machine(std::string_view host_and_port, std::string_view machine_name) {
    std::string_view host = host_and_port;
    std::string_view port;
    // A bracketed IPv6 authority: anything after ']' must be empty or ':' followed by digits, as
    // in "[::1]:8080".
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        port = host.substr(close + 1);
        if (!port.empty() && (port.front() != ':' || !is_digits(port.substr(1)))) return false;
        return is_ipv6_literal(host.substr(1, close - 1));
    }
    const size_t colon = host.find(':');
    // The first colon splits off the port, which must be digits; "host:" fails because an empty
    // port is not digits.
    if (colon != std::string_view::npos) {
        if (!is_digits(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    // One trailing dot of a fully qualified name is dropped before comparing.
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.empty()) return false;
    if (is_ipv4_literal(host)) return true;
    if (equals_ignoring_case(host, "localhost") || ends_with_ignoring_case(host, ".localhost")) {
        return true;
    }
    if (machine_name.empty()) return false;
    if (equals_ignoring_case(host, machine_name)) return true;
    // The short name and its multicast-DNS form name this machine too.
    const std::string_view short_name = machine_name.substr(0, machine_name.find('.'));
    if (equals_ignoring_case(host, short_name)) return true;
    // With machine name "studio.lan" the short name is "studio", and "studio.local" is six bytes
    // longer and ends in ".local", so it matches.
    return host.size() == short_name.size() + 6 && ends_with_ignoring_case(host, ".local") &&
           equals_ignoring_case(host.substr(0, short_name.size()), short_name);
}

AccessDecision check_access(const std::vector<const char *> &header_lines, bool peer_is_loopback,
                            const AccessRules &rules) {
    int count = 0;
    const std::string_view authorization = find_header(header_lines, "Authorization", &count);
    // count == 1 means a request with two Authorization headers never passes the token check.
    const bool token_ok =
        !rules.token.empty() && count == 1 && bearer_token_matches(authorization, rules.token);
    if (!peer_is_loopback && !token_ok) {
        // The status tells a remote peer whether a token exists at all: 403 when none is
        // configured, 401 when one is.
        if (rules.token.empty()) return {403, "only this machine may use this server"};
        return {401, "requests from other machines must carry the server's token"};
    }
    // A client holding the token was let in on purpose, whatever name it used for us.
    if (token_ok) return {};

    const std::string_view host = find_header(header_lines, "Host", &count);
    const bool have_host = count > 0;
    // A second Host header is refused rather than choosing one of them.
    if (count > 1) return {400, "more than one Host header"};
    if (have_host && !host_names_this_machine(host, rules.machine_name)) {
        return {403, "the Host header names another site"};
    }
    const std::string_view origin = find_header(header_lines, "Origin", &count);
    if (count > 1) return {400, "more than one Origin header"};
    // Origin is checked only when present, against the Host value or, without one, against this
    // machine's names.
    if (count == 1 && !origin_is_this_server(origin, host, have_host, rules.machine_name)) {
        return {403, "the Origin header names another site"};
    }
    const std::string_view site = find_header(header_lines, "Sec-Fetch-Site", &count);
    // Only the value "cross-site" is refused; other values such as "same-origin" or "none" pass.
    if (count > 0 && equals_ignoring_case(site, "cross-site")) {
        return {403, "the request was made by a page of another site"};
    }
    return {};
}

}  // namespace velmora::net
