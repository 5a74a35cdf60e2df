/*
 * Checks and splits HTTP/1.0 request heads held in a byte buffer. scan_request_head runs on the
 * bytes received so far. It finds the blank line that ends the head, resuming where the last
 * search stopped, then checks each line and the single Content-Length. It either asks for more
 * bytes, refuses with a status and reason, or reports the head and body lengths. split_request
 * then cuts an accepted request into NUL-terminated pieces in place, relying on the checks the
 * scan already made.
 */
#include "net/http_request_parser.h"

#include <cstring>

namespace velmora::net {

namespace {

constexpr std::string_view kContentLength = "Content-Length";
constexpr std::string_view kTransferEncoding = "Transfer-Encoding";

// The characters allowed in methods and header names: ASCII letters, digits and the listed
// symbols; separators such as ':' or space, and every byte of 0x80 or above, are refused.
bool is_token_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// An empty text is not a token, so a line starting with ':' or a space fails as a malformed header
// or bogus request line.
bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (!is_token_char(c)) return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks here.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// HeadInfo keeps only the pointer, so `reason` must outlive it; every caller passes a string
// literal.
HeadInfo refuse(int status, const char *reason) {
    HeadInfo info;
    info.scan = HeadScan::refused;
    info.status = status;
    info.reason = reason;
    return info;
}

// The line without its line end; a carriage return is only allowed right before the
// line feed, so one left inside the line is refused by the character check.
std::string_view strip_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Returns the reason to refuse the line, or null. Tabs and bytes of 0x80 and above pass; every
// other byte below 0x20, and DEL, is refused.
const char *bad_character(std::string_view line) {
    for (unsigned char c : line) {
        if (c == 0) return "NUL byte in the request head";
        if (c == '\r') return "carriage return inside a line";
        if ((c < 0x20 && c != '\t') || c == 0x7f) return "control character in the request head";
    }
    return nullptr;
}

// Exactly "HTTP/", one digit, a dot and one digit, e.g. "HTTP/1.0"; "HTTP/10.0" or a trailing
// blank is refused.
bool is_version(std::string_view v) {
    return v.size() == 8 && v.substr(0, 5) == "HTTP/" && v[5] >= '0' && v[5] <= '9' &&
           v[6] == '.' && v[7] >= '0' && v[7] <= '9';
}

// METHOD SP URI [SP HTTP/x.y]
bool valid_request_line(std::string_view line) {
    // Example: "GET /a HTTP/1.0" gives method "GET", URI "/a" and the version; two spaces after
    // the method leave an empty URI, which is refused.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || !is_token(line.substr(0, space))) return false;
    std::string_view rest = line.substr(space + 1);
    const size_t second = rest.find(' ');
    std::string_view uri = rest.substr(0, second);
    if (uri.empty() || uri.find('\t') != std::string_view::npos) return false;
    // A request line without a version ("GET /a") is accepted.
    if (second == std::string_view::npos) return true;
    return is_version(rest.substr(second + 1));
}

// Position just past the blank line ending the head, or 0 when it has not arrived.
size_t find_head_end(const char *data, size_t length, size_t *resume) {
    // The search starts at *resume, which is always the start of a line, so bytes already searched
    // are not searched again.
    size_t line_start = *resume;
    while (line_start < length) {
        const void *nl = std::memchr(data + line_start, '\n', length - line_start);
        if (!nl) break;
        const size_t end = static_cast<size_t>(static_cast<const char *>(nl) - data);
        const size_t line_length = end - line_start;
        // A blank line is either "\n" or "\r\n".
        if (line_length == 0 || (line_length == 1 && data[line_start] == '\r')) {
            *resume = line_start;
            return end + 1;
        }
        line_start = end + 1;
    }
    *resume = line_start;
    return 0;
}

// Reads the digits of a Content-Length value, saturating at `ceiling` + 1 so that any
// number above the request limit, however long, reads as "too large".
bool parse_length(std::string_view text, uint64_t ceiling, uint64_t *out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Example with ceiling 524288 and "9999999": the value reaches 999999, which is above the
        // ceiling, so the seventh digit is ignored and the result stays above the limit without
        // overflowing.
        if (value <= ceiling) value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = value;
    return true;
}

}  // namespace

// Only ASCII letters are folded; other bytes must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name is kept as given and only the value is trimmed; "Host:  a.b \t" gives "Host" and "a.b".
HeaderField split_header_line(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {line, {}};
    return {line.substr(0, colon), trim_blanks(line.substr(colon + 1))};
}

HeadInfo scan_request_head(const char *data, size_t length, const RequestLimits &limits,
                           size_t *resume) {
    const size_t head_length = find_head_end(data, length, resume);
    if (head_length == 0) {
        // Before the blank line arrives, more bytes than a whole head may hold are refused at
        // once, so the buffer cannot grow without end.
        if (length > limits.max_head_bytes) return refuse(431, "request head too large");
        return HeadInfo{};
    }
    if (head_length > limits.max_head_bytes) return refuse(431, "request head too large");

    const std::string_view head(data, head_length);
    size_t pos = 0;
    size_t lines = 0;
    bool have_length = false;
    uint64_t body_length = 0;
    for (;;) {
        const size_t end = head.find('\n', pos);
        // The head ends in a line feed, so find always succeeds up to the blank line.
        const std::string_view line = strip_line_end(head.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) break;  // the blank line that ends the head
        if (const char *why = bad_character(line)) return refuse(400, why);
        ++lines;
        if (lines == 1) {
            if (!valid_request_line(line)) return refuse(400, "bogus request line");
            continue;
        }
        // lines - 1 counts header lines; with the default of 100, the 101st header line is
        // refused.
        if (lines - 1 > limits.max_header_lines) return refuse(431, "too many header lines");
        // A leading blank would continue the previous header (obsolete line folding); it is
        // refused rather than joined.
        if (is_blank(line.front())) return refuse(400, "folded header line");
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
            return refuse(400, "malformed header line");
        }
        const HeaderField field = split_header_line(line);
        if (equals_ignoring_case(field.name, kTransferEncoding)) {
            // Only Content-Length framing is read, so chunked bodies get 501.
            return refuse(501, "Transfer-Encoding is not supported, send a Content-Length");
        }
        if (!equals_ignoring_case(field.name, kContentLength)) continue;
        // A second Content-Length is refused even when it repeats the same value.
        if (have_length) return refuse(400, "more than one Content-Length header");
        if (!parse_length(field.value, limits.max_request_bytes, &body_length)) {
            return refuse(400, "bogus Content-Length");
        }
        have_length = true;
    }
    // Reached when the very first line of the head is blank.
    if (lines == 0) return refuse(400, "bogus request line");
    // Example with a 524288-byte limit: a 1000-byte head with a 524000-byte body totals 525000 and
    // gets 413.
    if (body_length > limits.max_request_bytes ||
        head_length + body_length > limits.max_request_bytes) {
        return refuse(413, "request too large");
    }
    HeadInfo info;
    info.scan = HeadScan::complete;
    info.head_length = head_length;
    info.body_length = body_length;
    info.line_count = lines;
    return info;
}

// Needs a head accepted by scan_request_head, whose request line surely holds a space, and a
// buffer of at least head_length + body_length + 1 bytes.
SplitRequest split_request(char *buffer, const HeadInfo &head) {
    SplitRequest out;
    size_t pos = 0;
    bool first = true;
    while (pos < head.head_length) {
        char *line = buffer + pos;
        char *nl = static_cast<char *>(std::memchr(line, '\n', head.head_length - pos));
        if (!nl) break;
        *nl = '\0';
        // Removes the carriage return of a CRLF line end too.
        if (nl > line && nl[-1] == '\r') nl[-1] = '\0';
        pos = static_cast<size_t>(nl - buffer) + 1;
        // The blank line ends the head.
        if (*line == '\0') break;
        if (first) {
            first = false;
            out.method = line;
            char *space = std::strchr(line, ' ');
            *space = '\0';
            out.uri = space + 1;
            // Cuts off the protocol version, if any.
            if (char *second = std::strchr(space + 1, ' ')) *second = '\0';
        } else {
            out.header_lines.push_back(line);
        }
    }
    out.body = buffer + head.head_length;
    out.body_length = head.body_length;
    // Terminates the body; with no body, the body becomes an empty string.
    buffer[head.head_length + head.body_length] = '\0';
    out.head_method = equals_ignoring_case(out.method, "HEAD");
    return out;
}

}  // namespace velmora::net
