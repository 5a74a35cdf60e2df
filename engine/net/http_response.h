#pragma once
// The bytes of a response of the embedded server: an HTTP/1.0 head and the body.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::net {

// True for "Name: value" with a token name and a value free of line breaks, NUL bytes and
// other control characters (a tab is allowed), so the line cannot end the head early or
// smuggle in a header of its own.
bool response_header_is_safe(std::string_view line);

struct ResponseParts {
    int status = 200;
    std::vector<std::string_view> header_lines;  // already checked with response_header_is_safe
    std::string_view body;
    bool head_request = false;  // announce the body's length, send no body
};

// "HTTP/1.0 <status> happy face|sad face", Server, a default Content-Type unless the caller
// gave one, Content-Length, Connection: close, the caller's other lines (their own
// Content-Length and Connection lines are left out), a blank line, then the body.
std::string build_response(const ResponseParts &parts, std::string_view server_revision);

// A plain-text answer the server gives on its own ("<status> <reason>\n").
std::string build_plain_answer(int status, std::string_view reason,
                               std::string_view server_revision);

}  // namespace velmora::net
