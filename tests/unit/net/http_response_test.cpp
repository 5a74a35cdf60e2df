// The bytes of the server's answers.
#include "net/http_response.h"

#include <gtest/gtest.h>

using namespace velmora::net;

TEST(HttpResponse, HeadOrderDefaultsAndOverrides) {
    ResponseParts parts;
    parts.status = 201;
    parts.header_lines = {"X-Game: yes", "connection: keep-alive", "Content-Length: 1"};
    parts.body = std::string_view("a\0b", 3);
    EXPECT_EQ(build_response(parts, "abc123"),
              std::string("HTTP/1.0 201 happy face\r\nServer: velmora-httpd/abc123\r\n"
                          "Content-Type: text/html; charset=utf-8\r\nContent-Length: 3\r\n"
                          "Connection: close\r\nX-Game: yes\r\n\r\na\0b",
                          151));

    parts.status = 404;
    parts.header_lines = {"content-type: application/json"};
    parts.body = "{}";
    parts.head_request = true;
    EXPECT_EQ(build_response(parts, "r"),
              "HTTP/1.0 404 sad face\r\nServer: velmora-httpd/r\r\nContent-Length: 2\r\n"
              "Connection: close\r\ncontent-type: application/json\r\n\r\n");
}

TEST(HttpResponse, HeaderLinesThatCouldForgeTheHeadAreUnsafe) {
    for (const char *line : {"X-A: b", "X-A:", "X-A: tab\tinside", "X-A: caf\xc3\xa9"}) {
        EXPECT_TRUE(response_header_is_safe(line)) << line;
    }
    for (const char *line : {"X-A: b\r\nSet-Cookie: evil=1", "X-A: b\nX: c", "X-A: b\r", "no colon",
                             ": empty name", "Bad Name: v", "X-A: \x7f", "X-A: \x1b[2J"}) {
        EXPECT_FALSE(response_header_is_safe(line)) << line;
    }
    EXPECT_FALSE(response_header_is_safe(std::string_view("X-A: a\0b", 8)));
}

TEST(HttpResponse, PlainAnswers) {
    const std::string answer = build_plain_answer(413, "request too large", "r");
    EXPECT_EQ(answer.substr(0, 23), "HTTP/1.0 413 sad face\r\n");
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 22), "413 request too large\n");
}
