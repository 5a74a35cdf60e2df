// The request parser against what clients, careless or hostile, actually send.
#include "net/http_request_parser.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora::net;

namespace {

HeadInfo scan(const std::string &bytes, const RequestLimits &limits = {}) {
    size_t resume = 0;
    return scan_request_head(bytes.data(), bytes.size(), limits, &resume);
}

struct RefusalCase {
    const char *name;
    std::string bytes;
    int status;
};

}  // namespace

TEST(HttpRequestParser, CompleteHeadsGiveTheirLengths) {
    const std::string get = "GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n";
    HeadInfo info = scan(get);
    ASSERT_EQ(info.scan, HeadScan::complete);
    EXPECT_EQ(info.head_length, get.size());
    EXPECT_EQ(info.body_length, 0u);
    EXPECT_EQ(info.line_count, 2u);

    // Bare line feeds, a header without the optional space, and a body announced in any
    // capitalisation with blanks around the number.
    const std::string post = "POST /x HTTP/1.1\nhost:localhost\ncontent-LENGTH: \t12 \n\nbody";
    info = scan(post);
    ASSERT_EQ(info.scan, HeadScan::complete);
    EXPECT_EQ(info.head_length, post.size() - 4);
    EXPECT_EQ(info.body_length, 12u);

    EXPECT_EQ(scan("GET /\r\n\r\n").scan, HeadScan::complete);  // no protocol version
    EXPECT_EQ(scan("GET / HTTP/1.0\r\nContent-Length:0\r\n\r\n").body_length, 0u);
}

TEST(HttpRequestParser, WaitsForTheBlankLine) {
    EXPECT_EQ(scan("GET / HTTP/1.0\r\nHost: x\r\n").scan, HeadScan::incomplete);
    EXPECT_EQ(scan("GET / HTTP/1.0\r\nHost: x\r").scan, HeadScan::incomplete);
    EXPECT_EQ(scan("").scan, HeadScan::incomplete);

    // Byte by byte gives the same head as all at once, without rescanning what was seen.
    const std::string request = "PUT /f HTTP/1.0\r\nContent-Length: 3\r\nX: y\r\n\r\nabc";
    size_t resume = 0;
    HeadInfo info;
    size_t n = 0;
    for (n = 1; n <= request.size(); ++n) {
        info = scan_request_head(request.data(), n, RequestLimits{}, &resume);
        if (info.scan != HeadScan::incomplete) break;
    }
    ASSERT_EQ(info.scan, HeadScan::complete);
    EXPECT_EQ(n, request.size() - 3);
    EXPECT_EQ(info.body_length, 3u);
}

TEST(HttpRequestParser, RefusesBadHeadsWithTheRightStatus) {
    RequestLimits limits;
    const std::string head_limit_filler(limits.max_head_bytes, 'a');
    std::string many_headers = "GET / HTTP/1.0\r\n";
    for (int i = 0; i <= 100; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
    many_headers += "\r\n";

    const RefusalCase cases[] = {
        {"negative length", "POST / HTTP/1.0\r\nContent-Length: -5\r\n\r\n", 400},
        {"non-numeric length", "POST / HTTP/1.0\r\nContent-Length: ten\r\n\r\n", 400},
        {"empty length", "POST / HTTP/1.0\r\nContent-Length:\r\n\r\n", 400},
        {"list as length", "POST / HTTP/1.0\r\nContent-Length: 5, 5\r\n\r\n", 400},
        {"hex length", "POST / HTTP/1.0\r\nContent-Length: 0x10\r\n\r\n", 400},
        {"duplicate length", "POST / HTTP/1.0\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n",
         400},
        {"overflowing length",
         "POST / HTTP/1.0\r\nContent-Length: 184467440737095516160000\r\n\r\n", 413},
        {"length past the limit", "POST / HTTP/1.0\r\nContent-Length: 524288\r\n\r\n", 413},
        {"space before the colon", "GET / HTTP/1.0\r\nContent-Length : 5\r\n\r\n", 400},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"folded header", "GET / HTTP/1.0\r\nX-A: 1\r\n  more\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.0\r\nnonsense\r\n\r\n", 400},
        {"empty header name", "GET / HTTP/1.0\r\n: v\r\n\r\n", 400},
        {"NUL in a header", std::string("GET / HTTP/1.0\r\nX: a\0b\r\n\r\n", 26), 400},
        {"bare carriage return", "GET / HTTP/1.0\r\nX: a\rInjected: b\r\n\r\n", 400},
        {"escape character", "GET / HTTP/1.0\r\nX: \x1b[31m\r\n\r\n", 400},
        {"request line without space", "GARBAGE\r\n\r\n", 400},
        {"empty target", "GET  HTTP/1.0\r\n\r\n", 400},
        {"bad version", "GET / HTTP/one\r\n\r\n", 400},
        {"extra words", "GET / HTTP/1.0 please\r\n\r\n", 400},
        {"tab in target", "GET /a\tb HTTP/1.0\r\n\r\n", 400},
        {"blank line first", "\r\n\r\n", 400},
        {"head without end over the limit", "GET /" + head_limit_filler, 431},
        {"complete head over the limit", "GET / HTTP/1.0\r\nX: " + head_limit_filler + "\r\n\r\n",
         431},
        {"too many header lines", many_headers, 431},
    };
    for (const RefusalCase &c : cases) {
        const HeadInfo info = scan(c.bytes, limits);
        EXPECT_EQ(info.scan, HeadScan::refused) << c.name;
        EXPECT_EQ(info.status, c.status) << c.name << ": " << info.reason;
    }
}

TEST(HttpRequestParser, SplitsInPlaceAndTerminatesTheBody) {
    std::string bytes =
        std::string("head /path?q=1 HTTP/1.0\r\nHost:localhost\r\nX-B:  two \r\n\r\n") +
        std::string("a\0b", 3) + "EXTRA";
    const HeadInfo head = [&] {
        std::string announced = bytes;
        announced.insert(announced.find("\r\n\r\n"), "\r\nContent-Length: 3");
        bytes = announced;
        return scan(bytes);
    }();
    ASSERT_EQ(head.scan, HeadScan::complete);
    const SplitRequest split = split_request(bytes.data(), head);
    EXPECT_STREQ(split.method, "head");
    EXPECT_TRUE(split.head_method);
    EXPECT_STREQ(split.uri, "/path?q=1");
    ASSERT_EQ(split.header_lines.size(), 3u);
    EXPECT_STREQ(split.header_lines[0], "Host:localhost");
    EXPECT_STREQ(split.header_lines[1], "X-B:  two ");
    EXPECT_EQ(std::string(split.body, split.body_length), std::string("a\0b", 3));
    EXPECT_EQ(split.body[3], '\0');  // the bytes after the announced body are cut off

    const HeaderField host = split_header_line(split.header_lines[0]);
    EXPECT_EQ(host.name, "Host");
    EXPECT_EQ(host.value, "localhost");
    EXPECT_EQ(split_header_line(split.header_lines[1]).value, "two");
    EXPECT_EQ(split_header_line("no colon").name, "no colon");
    EXPECT_TRUE(split_header_line("X:").value.empty());
}
