#pragma once
// Reading HTTP/1.0 requests from untrusted bytes. Pure functions over a buffer: no sockets,
// no logging, no allocation beyond the result, so that every rule can be unit tested and
// fuzzed. The server calls scan_request_head after each read and split_request once the
// whole request (head and announced body) has arrived.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::net {

struct RequestLimits {
    size_t max_request_bytes = 524288;  // head plus body
    size_t max_head_bytes = 65536;      // request line and header lines
    size_t max_header_lines = 100;
};

enum class HeadScan {
    incomplete,  // no blank line yet and no reason to refuse
    complete,    // a valid head; head_length and body_length are known
    refused,     // answer with `status` and close
};

struct HeadInfo {
    HeadScan scan = HeadScan::incomplete;
    int status = 0;            // refused: 400, 413, 431 or 501
    const char *reason = "";   // refused: a short English reason (log line and answer body)
    size_t head_length = 0;    // complete: bytes up to and including the blank line
    uint64_t body_length = 0;  // complete: the announced Content-Length (0 without one)
    size_t line_count = 0;     // complete: the request line plus the header lines
};

// Looks at the first `length` bytes received. `resume` (in/out) remembers how far the
// search for the blank line got, so a request trickling in is not rescanned from the start;
// start it at 0.
HeadInfo scan_request_head(const char *data, size_t length, const RequestLimits &limits,
                           size_t *resume);

struct SplitRequest {
    const char *method = nullptr;
    const char *uri = nullptr;
    std::vector<const char *> header_lines;  // "Name: value" as received, line ends removed
    const char *body = nullptr;
    uint64_t body_length = 0;
    bool head_method = false;  // the method is HEAD, in any case
};

// Splits a complete request in place: line ends, the spaces after the method and the URI
// become NUL bytes, and byte head_length + body_length (inside the buffer's capacity) is
// set to NUL so the body is terminated too. The head must have been accepted by
// scan_request_head.
SplitRequest split_request(char *buffer, const HeadInfo &head);

// One header line split at its first colon, with the optional white space around the
// value removed. A line without a colon gives itself as the name and an empty value.
struct HeaderField {
    std::string_view name;
    std::string_view value;
};
HeaderField split_header_line(std::string_view line);

bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace velmora::net
