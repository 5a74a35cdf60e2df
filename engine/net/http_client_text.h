#pragma once
// Text rules of the HTTP client, kept apart from libcurl so they can be tested alone.
#include <string>
#include <string_view>

namespace velmora::net {

// True for URLs whose scheme is http or https (in any case).
bool url_scheme_allowed(std::string_view url);

// The URL with any user name and password replaced by "***", for the log.
std::string url_for_log(std::string_view url);

// A header line ("Name: value") with the value of credential headers (Authorization,
// Proxy-Authorization, Cookie, Set-Cookie) replaced by "(hidden)"; other lines as given.
std::string header_for_log(std::string_view line);
// The same for a block of lines (what libcurl reports it sent or received).
std::string headers_for_log(std::string_view block);
bool is_credential_header(std::string_view name);

// A response header line split as the client hands it on: surrounding blanks, tabs and
// line ends removed, then name (trailing blanks removed) and value (leading blanks
// skipped) at the first colon; without a colon the line is the name.
struct ResponseHeader {
    std::string name;
    std::string value;
};
ResponseHeader split_response_header(std::string_view raw);

// The content type a request is sent with: the rest of a caller's "Content-Type:" line
// (any case) when there is one, else the default for the kind of request.
// `caller_sets_it` tells whether the caller's line exists (no header is added then).
std::string request_content_type(const char *const *headers, bool form_post, bool *caller_sets_it);

// A header line the client refuses to send: line breaks or NUL would forge other headers.
bool request_header_is_safe(std::string_view line);

}  // namespace velmora::net
