/*
 * Text helpers for the HTTP client, all pure functions over string views. They decide which URLs
 * and request header lines may be used, split raw response header lines into name and value, and
 * pick a request's Content-Type. They also mask credentials before anything is logged: the user
 * info in a URL, and the values of credential headers. is_credential_header is the single test
 * behind header_for_log, which headers_for_log applies line by line, and behind the hidden values
 * in the client's header callback.
 */
#include "net/http_client_text.h"

#include <cstring>

#include "net/http_request_parser.h"

namespace velmora::net {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool is_space_like(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_ws(std::string_view s) {
    while (!s.empty() && is_space_like(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space_like(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool url_scheme_allowed(std::string_view url) {
    return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

std::string url_for_log(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const size_t authority = scheme + 3;
    const size_t end = url.find_first_of("/?#", authority);
    const std::string_view host_part = url.substr(
        authority, end == std::string_view::npos ? std::string_view::npos : end - authority);
    // rfind takes the last '@', so a password that itself contains '@' is masked too. The search
    // stops at the first '/', '?' or '#', so an '@' in the path is left alone.
    const size_t at = host_part.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, authority));
    out += "***";
    out += url.substr(authority + at);
    return out;
}

// The name is trimmed first, so " cookie " still counts. Case is ignored, so "set-COOKIE" counts
// as well.
bool is_credential_header(std::string_view name) {
    name = trim_ws(name);
    return equals_ignoring_case(name, "Authorization") ||
           equals_ignoring_case(name, "Proxy-Authorization") ||
           equals_ignoring_case(name, "Cookie") || equals_ignoring_case(name, "Set-Cookie");
}

// "Authorization: Bearer abc" becomes "Authorization: (hidden)". A line without a colon is
// returned as it is.
std::string header_for_log(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_credential_header(line.substr(0, colon))) {
        return std::string(line);
    }
    return std::string(line.substr(0, colon + 1)) + " (hidden)";
}

// Each CR and LF is put back after its masked line, so the logged block keeps its original layout.
std::string headers_for_log(std::string_view block) {
    std::string out;
    while (!block.empty()) {
        const size_t nl = block.find('\n');
        std::string_view line = block.substr(0, nl);
        std::string_view end;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            end = "\r";
        }
        out += header_for_log(line);
        out += end;
        if (nl == std::string_view::npos) break;
        out += '\n';
        block.remove_prefix(nl + 1);
    }
    return out;
}

// "Content-Type:  text/html\r\n" yields {"Content-Type", "text/html"}. A line without a colon,
// such as "HTTP/1.1 200 OK", becomes the name with an empty value, and a blank line becomes two
// empty strings.
ResponseHeader split_response_header(std::string_view raw) {
    const std::string_view line = trim_ws(raw);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {std::string(line), {}};
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!name.empty() && is_space_like(name.back())) name.remove_suffix(1);
    while (!value.empty() && is_space_like(value.front())) value.remove_prefix(1);
    return {std::string(name), std::string(value)};
}

// The first line starting with "Content-Type:", in any case, wins. Its text after the colon is
// returned untrimmed, so "Content-Type: text/plain" gives " text/plain".
std::string request_content_type(const char *const *headers, bool form_post, bool *caller_sets_it) {
    constexpr std::string_view kPrefix = "Content-Type:";
    *caller_sets_it = false;
    for (size_t i = 0; headers && headers[i]; ++i) {
        const std::string_view line = headers[i];
        if (starts_with_ignoring_case(line, kPrefix)) {
            *caller_sets_it = true;
            return std::string(line.substr(kPrefix.size()));
        }
    }
    return form_post ? "application/x-www-form-urlencoded" : "application/octet-stream";
}

bool request_header_is_safe(std::string_view line) {
    // The set is built with an explicit length of 3, so the NUL character is part of it along with
    // CR and LF.
    return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace velmora::net
