/*
 * Builds the bytes of an HTTP/1.0 response: a status line, the server's own Server, Content-Type,
 * Content-Length and Connection lines, the caller's header lines and the body. build_plain_answer
 * wraps a status and reason into a text body for the same builder.
 */
#include "net/http_response.h"

#include <cstdio>

#include "net/http_request_parser.h"

namespace velmora::net {

namespace {

bool starts_with_ignoring_case(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           equals_ignoring_case(line.substr(0, prefix.size()), prefix);
}

}  // namespace

// A colon at 0 means an empty name. "X-A: b" passes; "X A: b" (space in the name) and "X-A:
// b\r\nY: c" fail.
bool response_header_is_safe(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
        if (i < colon && (c <= ' ' || c == '"' || c == '(' || c == ')' || c == ',' || c == '/' ||
                          c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' ||
                          c == '[' || c == '\\' || c == ']' || c == '{' || c == '}' || c >= 0x7f)) {
            return false;
        }
    }
    return true;
}

std::string build_response(const ResponseParts &parts, std::string_view server_revision) {
    std::string out;
    out.reserve(256 + parts.body.size());
    char line[96];
    // The reason phrase depends only on whether the status is below 400.
    std::snprintf(line, sizeof line, "HTTP/1.0 %d %s\r\n", parts.status,
                  parts.status < 400 ? "happy face" : "sad face");
    out += line;
    out += "Server: velmora-httpd/";
    out += server_revision;
    out += "\r\n";
    bool has_type = false;
    for (std::string_view h : parts.header_lines) {
        // A caller's Content-Type line, in any case, replaces the default.
        if (starts_with_ignoring_case(h, "Content-Type:")) has_type = true;
    }
    if (!has_type) out += "Content-Type: text/html; charset=utf-8\r\n";
    std::snprintf(line, sizeof line, "Content-Length: %llu\r\n",
                  static_cast<unsigned long long>(parts.body.size()));
    out += line;
    out += "Connection: close\r\n";
    for (std::string_view h : parts.header_lines) {
        // The server writes its own Content-Length and Connection lines, so the caller's are
        // skipped.
        if (starts_with_ignoring_case(h, "Content-Length:") ||
            starts_with_ignoring_case(h, "Connection:")) {
            continue;
        }
        out += h;
        out += "\r\n";
    }
    out += "\r\n";
    // For HEAD the Content-Length above still gives the full body size; only the body bytes are
    // left out.
    if (!parts.head_request) out += parts.body;
    return out;
}

std::string build_plain_answer(int status, std::string_view reason,
                               std::string_view server_revision) {
    // Example: 413 with "request too large" gives the body "413 request too large\n".
    std::string body = std::to_string(status);
    body += ' ';
    body += reason;
    body += '\n';
    ResponseParts parts;
    parts.status = status;
    parts.header_lines = {"Content-Type: text/plain; charset=utf-8"};
    parts.body = body;
    return build_response(parts, server_revision);
}

}  // namespace velmora::net
