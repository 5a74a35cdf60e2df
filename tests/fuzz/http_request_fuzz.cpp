// libFuzzer harness: arbitrary bytes as an HTTP request arriving in pieces. The head scan
// must give the same verdict however the bytes are split, never read past what arrived,
// and a complete request must split into texts that stay inside the buffer; the access
// rules then read its header lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/http_access.h"
#include "net/http_request_parser.h"

using namespace velmora::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    RequestLimits limits;
    limits.max_request_bytes = 4096;
    limits.max_head_bytes = 2048;
    limits.max_header_lines = 16;
    const size_t step = 1 + data[0] % 64;  // first byte: how the rest arrives
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    // Exactly the bytes that arrived so far, in a buffer of their own size, so that any
    // read beyond them is caught by the address sanitizer.
    HeadInfo whole_info;
    {
        size_t resume = 0;
        std::vector<char> all(bytes, bytes + length);
        whole_info = scan_request_head(all.data(), all.size(), limits, &resume);
    }
    HeadInfo info;
    size_t resume = 0;
    size_t arrived = 0;
    while (arrived < length) {
        arrived = arrived + step < length ? arrived + step : length;
        std::vector<char> part(bytes, bytes + arrived);
        info = scan_request_head(part.data(), part.size(), limits, &resume);
        if (info.scan != HeadScan::incomplete) break;
    }
    if (info.scan != whole_info.scan && arrived == length) std::abort();
    if (info.scan != HeadScan::complete) return 0;
    if (info.head_length > arrived ||
        info.head_length + info.body_length > limits.max_request_bytes) {
        std::abort();
    }

    const size_t total = info.head_length + info.body_length;
    if (total > length) return 0;  // the body has not all arrived
    std::vector<char> buffer(bytes, bytes + total);
    buffer.push_back('\0');
    const SplitRequest split = split_request(buffer.data(), info);
    const char *begin = buffer.data();
    const char *end = begin + buffer.size();
    auto inside = [&](const char *p) { return p >= begin && p < end; };
    if (!inside(split.method) || !inside(split.uri) || !inside(split.body)) std::abort();
    if (split.body + split.body_length >= end) std::abort();
    for (const char *line : split.header_lines) {
        if (!inside(line) || std::strchr(line, ':') == nullptr) std::abort();
    }
    const AccessRules rules{"0123456789abcdef", "fuzzhost"};
    check_access(split.header_lines, false, rules);
    check_access(split.header_lines, true, AccessRules{});
    return 0;
}
