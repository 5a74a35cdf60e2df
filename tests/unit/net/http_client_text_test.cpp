// The client's text rules: which URLs it fetches, what reaches the log, how response
// headers are split and which content type a request carries.
#include "net/http_client_text.h"

#include <gtest/gtest.h>

using namespace velmora::net;

TEST(HttpClientText, OnlyHttpAndHttps) {
    for (const char *url : {"http://127.0.0.1/", "HTTPS://example.test/x", "http://[::1]:80"}) {
        EXPECT_TRUE(url_scheme_allowed(url)) << url;
    }
    for (const char *url : {"file:///etc/passwd", "ftp://host/", "gopher://h", "dict://h",
                            "127.0.0.1/x", "", "http:/x", " http://x"}) {
        EXPECT_FALSE(url_scheme_allowed(url)) << url;
    }
}

TEST(HttpClientText, CredentialsStayOutOfTheLog) {
    EXPECT_EQ(url_for_log("https://user:secret@host.test/p?q=1"), "https://***@host.test/p?q=1");
    EXPECT_EQ(url_for_log("http://host.test/a@b"), "http://host.test/a@b");
    EXPECT_EQ(header_for_log("Authorization: Bearer abc"), "Authorization: (hidden)");
    EXPECT_EQ(header_for_log("cookie:a=b"), "cookie: (hidden)");
    EXPECT_EQ(header_for_log("X-Other: visible"), "X-Other: visible");
    EXPECT_EQ(headers_for_log("GET / HTTP/1.1\r\nHost: h\r\nProxy-Authorization: Basic eA==\r\n"
                              "Set-Cookie: s=1\r\nAccept: */*"),
              "GET / HTTP/1.1\r\nHost: h\r\nProxy-Authorization: (hidden)\r\n"
              "Set-Cookie: (hidden)\r\nAccept: */*");
}

TEST(HttpClientText, ResponseHeaderSplitting) {
    struct Case {
        const char *raw, *name, *value;
    } cases[] = {
        {"HTTP/1.1 302 Found\r\n", "HTTP/1.1 302 Found", ""},
        {"Location: /next\r\n", "Location", "/next"},
        {"X-Tight:value\r\n", "X-Tight", "value"},
        {" \tX-Loose \t:  spaced value \r\n", "X-Loose", "spaced value"},
        {"X-Empty:\r\n", "X-Empty", ""},
        {"Date: Mon, 01 Jan 2026 10:00:00 GMT\n", "Date", "Mon, 01 Jan 2026 10:00:00 GMT"},
        {"\r\n", "", ""},
    };
    for (const Case &c : cases) {
        const ResponseHeader h = split_response_header(c.raw);
        EXPECT_EQ(h.name, c.name) << c.raw;
        EXPECT_EQ(h.value, c.value) << c.raw;
    }
}

TEST(HttpClientText, ContentTypeOfARequest) {
    bool caller = true;
    EXPECT_EQ(request_content_type(nullptr, false, &caller), "application/octet-stream");
    EXPECT_FALSE(caller);
    EXPECT_EQ(request_content_type(nullptr, true, &caller), "application/x-www-form-urlencoded");
    const char *headers[] = {"Accept: */*", "content-TYPE: application/json", nullptr};
    EXPECT_EQ(request_content_type(headers, true, &caller), " application/json");
    EXPECT_TRUE(caller);
    EXPECT_TRUE(request_header_is_safe("X-A: b"));
    EXPECT_FALSE(request_header_is_safe("X-A: b\r\nX-Injected: 1"));
}
