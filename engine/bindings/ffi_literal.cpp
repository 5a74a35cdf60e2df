// FFI::Literal: writing and reading the literal text of saved values.
#include "bindings/ffi_literal.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bindings/ffi.h"

namespace {

// ---- writing ------------------------------------------------------------------------------

// Length of the valid UTF-8 sequence starting at `s` (at most `left` bytes), or 0.
size_t utf8_sequence(const unsigned char *s, size_t left) {
    // The lead byte sets the length and the first payload bits: C2–DF starts two bytes, E0–EF
    // three, F0–F4 four. C0 and C1 can only begin overlong two-byte forms, and 80–BF or F5 and up
    // never lead, so all of these answer 0.
    const unsigned char c = s[0];
    size_t n = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid, so write_string escapes its lead
    // byte alone and carries on.
    if (n > left) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Overlong and out-of-range forms are refused. E0 80 80 decodes to 0, below 0x800, so it
    // answers 0; F4 90 80 80 decodes past 0x10FFFF. ED A0 80 decodes to 0xD800 and is caught by
    // the surrogate check below.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// Identifiers here are ASCII only. A byte of 0x80 or more never starts or continues one, so
// symbols with such names are always written in the quoted form.
bool is_ident_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(unsigned char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// Operator method names, longest first where one is a prefix of another.
const char *const kOperators[] = {
    "[]=", "===", "<=>", "**", "==", "!=", "!~", "=~", "<=", ">=", "<<", ">>", "+@", "-@",
    "[]",  "+",   "-",   "*",  "/",  "%",  "<",  ">",  "!",  "~",  "&",  "|",  "^",  "`"};

// Needs an exact match of the whole name. The table's order matters only to parse_symbol, which
// collects its matches longest first.
bool is_operator_name(const char *name, size_t len) {
    for (const char *op : kOperators) {
        if (std::strlen(op) == len && std::memcmp(op, name, len) == 0) return true;
    }
    return false;
}

// allow_suffix admits one final ?, ! or =, so "ok?" and "x=" pass. "x?y" never passes, and
// instance, class and global variable names are checked without the suffix.
bool is_plain_identifier(const char *name, size_t len, bool allow_suffix) {
    if (len == 0 || !is_ident_start(static_cast<unsigned char>(name[0]))) return false;
    size_t i = 1;
    while (i < len && is_ident_char(static_cast<unsigned char>(name[i]))) ++i;
    if (i == len) return true;
    return allow_suffix && i + 1 == len && (name[i] == '?' || name[i] == '!' || name[i] == '=');
}

// Decides whether :name reads back as written without quotes. "foo", "@@count", "$stdout" and
// "<=>" are bare. "foo bar", "9a" and "@x?" are not, so write_symbol writes them as :"foo bar" and
// so on.
bool is_bare_symbol_name(const char *name, size_t len) {
    if (is_operator_name(name, len)) return true;
    if (len >= 2 && name[0] == '@' && name[1] == '@')
        return is_plain_identifier(name + 2, len - 2, false);
    if (len >= 1 && (name[0] == '@' || name[0] == '$'))
        return is_plain_identifier(name + 1, len - 1, false);
    return is_plain_identifier(name, len, true);
}

// Room for the longest text float_chars produces: at most 17 significant digits, a sign, an
// inserted ".0" and an exponent.
constexpr size_t kFloatTextSize = 48;

// Writes the float's text into `buf` and answers its length.
size_t float_chars(double value, char (&buf)[kFloatTextSize]) {
    // NaN and the infinities have no digits. They are written as the constant names that
    // parse_value accepts.
    const char *word = nullptr;
    if (std::isnan(value)) word = "Float::NAN";
    if (std::isinf(value)) word = value < 0 ? "-Float::INFINITY" : "Float::INFINITY";
    if (word) return static_cast<size_t>(std::snprintf(buf, sizeof buf, "%s", word));
    // The shortest precision that reads back to the same bits; 17 always does.
    char digits[32];
    // Tries precisions from 1 upward until strtod gives back the same value. 0.1 stops at 1 with
    // "0.1", while 1.0/3 needs 16 digits. If the loop ends without a break, precision is 17, which
    // reproduces any double.
    int precision = 1;
    for (; precision < 17; ++precision) {
        std::snprintf(digits, sizeof digits, "%.*g", precision, value);
        if (std::strtod(digits, nullptr) == value) break;
    }
    std::snprintf(digits, sizeof digits, "%.*g", precision, value);
    // Positional below 1e16 (100.0, not 1.0e+02), as the interpreter prints floats.
    if (const char *e = std::strchr(digits, 'e')) {
        const int exponent = std::atoi(e + 1);
        if (exponent >= -4 && exponent < 16 && exponent + 1 > precision) {
            std::snprintf(digits, sizeof digits, "%.*g", exponent + 1, value);
        }
    }
    // Ruby wants a digit on both sides of the point: "1e+20" becomes "1.0e+20", "5" "5.0".
    const char *e = std::strchr(digits, 'e');
    const bool has_point = std::strchr(digits, '.') != nullptr;
    int n;
    if (has_point) {
        n = std::snprintf(buf, sizeof buf, "%s", digits);
    } else if (e) {
        n = std::snprintf(buf, sizeof buf, "%.*s.0%s", static_cast<int>(e - digits), digits, e);
    } else {
        // Plain digits get ".0": 5 prints as "5" and becomes "5.0". -0.0 prints as "-0" at
        // precision 1 and becomes "-0.0", so the sign survives a round trip.
        n = std::snprintf(buf, sizeof buf, "%s.0", digits);
    }
    return static_cast<size_t>(n);
}

// `put(pointer, length)` receives the text in pieces: runs of bytes kept as they are, and
// escapes.
template <typename Put>
void write_string(Put &&put, const char *bytes, size_t len) {
    // Unescaped bytes are not sent one at a time. run marks the start of the pending stretch,
    // which is flushed before each escape and once at the end.
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    put("\"", 1);
    size_t run = 0;
    auto flush = [&](size_t i) {
        if (i > run) put(bytes + run, i - run);
    };
    for (size_t i = 0; i < len;) {
        const unsigned char c = s[i];
        const char *escape = nullptr;
        char hex[5];
        size_t width = 1;
        // A byte of 0x80 or more is kept along with its whole sequence only when it starts valid
        // UTF-8. Otherwise it becomes \xNN, which read_escape turns back into the same byte.
        if (c >= 0x80) {
            width = utf8_sequence(s + i, len - i);
            if (width == 0) {
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                escape = hex;
                width = 1;
            }
        } else {
            switch (c) {
                case '"':
                    escape = "\\\"";
                    break;
                case '\\':
                    escape = "\\\\";
                    break;
                case '\n':
                    escape = "\\n";
                    break;
                case '\t':
                    escape = "\\t";
                    break;
                case '\r':
                    escape = "\\r";
                    break;
                case 0x1B:
                    escape = "\\e";
                    break;
                case 0x07:
                    escape = "\\a";
                    break;
                case 0x08:
                    escape = "\\b";
                    break;
                case 0x0C:
                    escape = "\\f";
                    break;
                case 0x0B:
                    escape = "\\v";
                    break;
                // A # is escaped only where the reader would see interpolation: before {, @ or $.
                // "a#b" is written as is, and "#{x}" is written as "\#{x}".
                case '#':
                    if (i + 1 < len && (s[i + 1] == '{' || s[i + 1] == '@' || s[i + 1] == '$')) {
                        escape = "\\#";
                    }
                    break;
                default:
                    // Other control bytes and DEL have no letter escape. 0x01 is written as \x01
                    // and 0x7F as \x7F.
                    if (c < 0x20 || c == 0x7F) {
                        std::snprintf(hex, sizeof hex, "\\x%02X", c);
                        escape = hex;
                    }
                    break;
            }
        }
        if (escape) {
            flush(i);
            put(escape, std::strlen(escape));
            // Every escape covers a single byte (width is 1 whenever escape is set), so the next
            // run starts right after it.
            run = i + width;
        }
        i += width;
    }
    flush(len);
    put("\"", 1);
}

template <typename Put>
void write_symbol(Put &&put, const char *name, size_t len) {
    // A quoted name reuses the string escapes, so :"a b" is read back through parse_symbol's
    // double-quoted branch.
    put(":", 1);
    if (is_bare_symbol_name(name, len)) {
        put(name, len);
    } else {
        write_string(put, name, len);
    }
}

// ---- reading ------------------------------------------------------------------------------

struct Parser {
    // p is the read position within [start, end). error and error_size are the caller's buffer,
    // written only by fail_at. depth counts the arrays and hashes open at p. new_symbols counts
    // symbols this text has created.
    mrb_state *mrb;
    const char *p;
    const char *end;
    const char *start;
    char *error;
    size_t error_size;
    bool failed = false;
    int depth = 0;
    int new_symbols = 0;
};

// Line and column are 1-based and counted in bytes from start, so a two-byte UTF-8 character moves
// the column on by two.
void position_of(const Parser &ps, const char *at, long &line, long &column) {
    line = 1;
    column = 1;
    for (const char *c = ps.start; c < at && c < ps.end; ++c) {
        if (*c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Printable ASCII other than space is shown in quotes. Anything else is shown as its byte value,
// so a stray NUL or a UTF-8 byte stays readable in the message.
void describe_byte(const Parser &ps, const char *at, char *buf, size_t size) {
    if (at >= ps.end) {
        std::snprintf(buf, size, "the end of the text");
        return;
    }
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c >= 0x21 && c < 0x7F) {
        std::snprintf(buf, size, "'%c'", c);
    } else {
        std::snprintf(buf, size, "byte 0x%02X", c);
    }
}

// Records the first failure only; every parse step stops once one is recorded.
void fail_at(Parser &ps, const char *at, const char *what) {
    if (ps.failed) return;
    ps.failed = true;
    long line, column;
    position_of(ps, at, line, column);
    char found[32];
    describe_byte(ps, at, found, sizeof found);
    std::snprintf(ps.error, ps.error_size, "line %ld, column %ld: %s (found %s)", line, column,
                  what, found);
}

bool at_end(const Parser &ps) { return ps.p >= ps.end; }

// The symbol of `name`, within the interpreter's limits (it raises for names of 64 KiB and
// more) and the limit on new symbols per text. `at` is where the symbol starts.
mrb_value intern_symbol(Parser &ps, const char *at, const char *name, size_t len) {
    if (len >= 0xFFFF) {
        fail_at(ps, at, "symbol name too long");
        return mrb_nil_value();
    }
    // mrb_intern_check finds a name only when the interpreter already has its symbol. Only names
    // new to the interpreter count toward the limit; known names are interned freely however often
    // they appear.
    if (!mrb_intern_check(ps.mrb, name, len) && ++ps.new_symbols > kLiteralMaxNewSymbols) {
        fail_at(ps, at, "too many new symbols in one text");
        return mrb_nil_value();
    }
    return mrb_symbol_value(mrb_intern(ps.mrb, name, len));
}

// Blanks include newlines, so a value may span lines. There are no comments: a # where a value is
// expected fails as "expected a value".
void skip_space(Parser &ps) {
    while (!at_end(ps)) {
        const char c = *ps.p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++ps.p;
        } else {
            break;
        }
    }
}

bool looking_at(const Parser &ps, const char *word) {
    const size_t n = std::strlen(word);
    // Compares only when enough bytes remain, so a word near the end is never read past end.
    return static_cast<size_t>(ps.end - ps.p) >= n && std::memcmp(ps.p, word, n) == 0;
}

// A word such as "nil" must not run on into an identifier ("nilly").
bool word_at(const Parser &ps, const char *at, const char *word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(ps.end - at) < n || std::memcmp(at, word, n) != 0) return false;
    const char *after = at + n;
    // "nil," and "nil]" match the word nil, but "nilly" and "nil_x" do not, since an identifier
    // character follows.
    return after >= ps.end || !is_ident_char(static_cast<unsigned char>(*after));
}

bool looking_at_word(const Parser &ps, const char *word) { return word_at(ps, ps.p, word); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Callers pass only code points up to 0x10FFFF that are not surrogates. The largest, 0x10FFFF,
// encodes as F4 8F BF BF.
void append_utf8(mrb_state *mrb, mrb_value str, uint32_t cp) {
    char buf[4];
    size_t n;
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (cp >> 12));
        buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (cp >> 18));
        buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    mrb_str_cat(mrb, str, buf, n);
}

// Reads the hex digits of a \u escape: exactly four, or one to six inside braces (several
// code points separated by blanks are allowed there, as Ruby does).
bool read_unicode_escape(Parser &ps, mrb_value str) {
    // Surrogates cannot stand alone in UTF-8, and nothing lies above 0x10FFFF, so both are refused
    // as escapes.
    auto code_point_ok = [](uint32_t cp) {
        return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    };
    if (!at_end(ps) && *ps.p == '{') {
        ++ps.p;
        bool any = false;
        for (;;) {
            while (!at_end(ps) && *ps.p == ' ') ++ps.p;
            if (!at_end(ps) && *ps.p == '}') {
                if (!any) {
                    fail_at(ps, ps.p, "a \\u{...} escape needs a code point");
                    return false;
                }
                ++ps.p;
                return true;
            }
            const char *digits = ps.p;
            uint32_t cp = 0;
            int n = 0;
            while (!at_end(ps) && hex_value(*ps.p) >= 0 && n < 7) {
                cp = cp * 16 + static_cast<uint32_t>(hex_value(*ps.p));
                ++ps.p;
                ++n;
            }
            if (n == 0 || n > 6 || !code_point_ok(cp)) {
                fail_at(ps, digits, "invalid code point in a \\u{...} escape");
                return false;
            }
            append_utf8(ps.mrb, str, cp);
            any = true;
        }
    }
    uint32_t cp = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end(ps) || hex_value(*ps.p) < 0) {
            fail_at(ps, ps.p, "a \\u escape needs four hex digits");
            return false;
        }
        cp = cp * 16 + static_cast<uint32_t>(hex_value(*ps.p));
        ++ps.p;
    }
    if (!code_point_ok(cp)) {
        fail_at(ps, ps.p - 4, "a \\u escape names a surrogate");
        return false;
    }
    append_utf8(ps.mrb, str, cp);
    return true;
}

// One escape of a double-quoted string, the backslash already consumed.
bool read_escape(Parser &ps, mrb_value str) {
    // A backslash as the last byte of the text leaves the string open.
    if (at_end(ps)) {
        fail_at(ps, ps.p, "unterminated string");
        return false;
    }
    const char c = *ps.p++;
    char byte;
    switch (c) {
        case 'n':
            byte = '\n';
            break;
        case 't':
            byte = '\t';
            break;
        case 'r':
            byte = '\r';
            break;
        case 'e':
            byte = 0x1B;
            break;
        case 's':
            byte = ' ';
            break;
        case 'a':
            byte = 0x07;
            break;
        case 'b':
            byte = 0x08;
            break;
        case 'f':
            byte = 0x0C;
            break;
        case 'v':
            byte = 0x0B;
            break;
        // A backslash before a newline joins the lines. Neither byte reaches the String.
        case '\n':
            return true;  // a line continuation adds nothing
        case 'u':
            return read_unicode_escape(ps, str);
        case 'x': {
            int v = 0, n = 0;
            // \x takes one or two hex digits. "\x41" gives A, "\x414" gives A followed by the
            // character 4, and "\xg" fails.
            while (n < 2 && !at_end(ps) && hex_value(*ps.p) >= 0) {
                v = v * 16 + hex_value(*ps.p++);
                ++n;
            }
            if (n == 0) {
                fail_at(ps, ps.p, "a \\x escape needs a hex digit");
                return false;
            }
            byte = static_cast<char>(v);
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // Octal takes up to three digits and keeps the low byte. "\101" gives A, and "\777"
            // (511) gives 0xFF.
            int v = c - '0', n = 1;
            while (n < 3 && !at_end(ps) && *ps.p >= '0' && *ps.p <= '7') {
                v = v * 8 + (*ps.p++ - '0');
                ++n;
            }
            byte = static_cast<char>(v & 0xFF);
            break;
        }
        case 'c':
        case 'C':
        case 'M':
            // These would build bytes from the following character. Refusing them keeps every
            // accepted escape to the forms listed here.
            fail_at(ps, ps.p - 1, "control and meta escapes are not supported");
            return false;
        default:
            byte = c;  // \" \\ \# and any other character stand for themselves
            break;
    }
    mrb_str_cat(ps.mrb, str, &byte, 1);
    return true;
}

mrb_value parse_double_quoted(Parser &ps) {
    const char *open = ps.p;
    ++ps.p;  // the opening quote
    mrb_value str = mrb_str_new(ps.mrb, nullptr, 0);
    for (;;) {
        const char *run = ps.p;
        while (!at_end(ps) && *ps.p != '"' && *ps.p != '\\' && *ps.p != '#') ++ps.p;
        if (ps.p > run) mrb_str_cat(ps.mrb, str, run, static_cast<size_t>(ps.p - run));
        if (at_end(ps)) {
            // The error points at the opening quote rather than the end of the text, so the
            // message shows where the open string began.
            fail_at(ps, open, "unterminated string");
            return mrb_nil_value();
        }
        const char c = *ps.p++;
        if (c == '"') return str;
        if (c == '#') {
            // Evaluating the text would interpolate here: such text is not a plain literal.
            if (!at_end(ps) && (*ps.p == '{' || *ps.p == '@' || *ps.p == '$')) {
                fail_at(ps, ps.p - 1, "string interpolation is not allowed");
                return mrb_nil_value();
            }
            mrb_str_cat(ps.mrb, str, "#", 1);
            continue;
        }
        if (!read_escape(ps, str)) return mrb_nil_value();
    }
}

// Example: 'a\b' gives a\b with the backslash kept, and 'it\'s' gives it's. Nothing is
// interpolated, so # needs no check here.
mrb_value parse_single_quoted(Parser &ps) {
    const char *open = ps.p;
    ++ps.p;
    mrb_value str = mrb_str_new(ps.mrb, nullptr, 0);
    for (;;) {
        const char *run = ps.p;
        while (!at_end(ps) && *ps.p != '\'' && *ps.p != '\\') ++ps.p;
        if (ps.p > run) mrb_str_cat(ps.mrb, str, run, static_cast<size_t>(ps.p - run));
        if (at_end(ps)) {
            fail_at(ps, open, "unterminated string");
            return mrb_nil_value();
        }
        const char c = *ps.p++;
        if (c == '\'') return str;
        // Only \\ and \' are escapes in single quotes; any other backslash is kept.
        if (!at_end(ps) && (*ps.p == '\\' || *ps.p == '\'')) {
            mrb_str_cat(ps.mrb, str, ps.p, 1);
            ++ps.p;
        } else {
            mrb_str_cat(ps.mrb, str, "\\", 1);
        }
    }
}

// Accepts an optional minus, digits, an optional fraction and an optional exponent. Without a
// fraction or exponent the number is an Integer; "2e3" is the Float 2000.0.
mrb_value parse_number(Parser &ps) {
    const char *begin = ps.p;
    const char *q = ps.p;
    if (q < ps.end && *q == '-') ++q;
    const char *digits = q;
    while (q < ps.end && *q >= '0' && *q <= '9') ++q;
    if (q == digits) {
        fail_at(ps, begin, "expected a value");
        return mrb_nil_value();
    }
    // "0", "0.5" and "-0" pass, but "07" and "-00" fail.
    if (q - digits > 1 && *digits == '0') {
        // Ruby reads a leading zero as octal; the writer never produces one.
        fail_at(ps, digits, "a number may not start with 0");
        return mrb_nil_value();
    }
    bool is_float = false;
    // A point counts only when a digit follows it. "1." leaves the point in place, and the check
    // for trailing characters below refuses it.
    if (q + 1 < ps.end && *q == '.' && q[1] >= '0' && q[1] <= '9') {
        is_float = true;
        q += 1;
        while (q < ps.end && *q >= '0' && *q <= '9') ++q;
    }
    if (q < ps.end && (*q == 'e' || *q == 'E')) {
        const char *e = q + 1;
        if (e < ps.end && (*e == '+' || *e == '-')) ++e;
        const char *exp_digits = e;
        while (e < ps.end && *e >= '0' && *e <= '9') ++e;
        if (e == exp_digits) {
            fail_at(ps, q, "an exponent needs digits");
            return mrb_nil_value();
        }
        is_float = true;
        q = e;
    }
    // Refuses "12abc", "1.5.2" or "3x" as a whole rather than stopping before the extra text.
    if (q < ps.end && (is_ident_char(static_cast<unsigned char>(*q)) || *q == '.')) {
        fail_at(ps, q, "unexpected character after a number");
        return mrb_nil_value();
    }
    const size_t len = static_cast<size_t>(q - begin);
    // The text is copied so that strtod and strtoll get a NUL-terminated string. A number of 400
    // bytes or more fails rather than being cut.
    char buf[400];
    if (len >= sizeof buf) {
        fail_at(ps, begin, "number too long");
        return mrb_nil_value();
    }
    std::memcpy(buf, begin, len);
    buf[len] = '\0';
    ps.p = q;
    if (is_float) return mrb_float_value(ps.mrb, std::strtod(buf, nullptr));
    errno = 0;
    // strtoll sets ERANGE outside the long long range, so "9223372036854775808" fails instead of
    // being clamped.
    const long long v = std::strtoll(buf, nullptr, 10);
    if (errno == ERANGE) {
        fail_at(ps, begin, "integer out of range");
        return mrb_nil_value();
    }
    return mrb_int_value(ps.mrb, static_cast<mrb_int>(v));
}

// True when, after blanks, the text at `at` is a hash's arrow.
bool arrow_follows(const Parser &ps, const char *at) {
    while (at < ps.end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
    // Blanks here are spaces, tabs and line ends, which are enough to find "a =>" after a symbol
    // key.
    return ps.end - at >= 2 && at[0] == '=' && at[1] == '>';
}

// A symbol's name may end where a hash's arrow begins: ":a=>1" is the key :a, ":a==>1" the
// key :a=, and ":===>1" the key :==. As a key, the longest name that leaves the arrow
// after it wins; elsewhere the longest name.
mrb_value parse_symbol(Parser &ps, bool as_key) {
    const char *colon = ps.p;
    ++ps.p;
    // :"..." takes its name from a double-quoted string with all its escapes, so any name
    // write_symbol quotes is read back.
    if (!at_end(ps) && *ps.p == '"') {
        mrb_value name = parse_double_quoted(ps);
        if (ps.failed) return mrb_nil_value();
        return intern_symbol(ps, colon, RSTRING_PTR(name), static_cast<size_t>(RSTRING_LEN(name)));
    }
    const char *name = ps.p;
    // Candidate ends of the name, longest first.
    const char *ends[4];
    int count = 0;
    const char *q = ps.p;
    // For "@x", "@@x" and "$x", no ?, ! or = suffix is allowed, so ends gets a single candidate.
    const bool prefixed = q < ps.end && (*q == '@' || *q == '$');
    if (prefixed) {
        ++q;
        if (*name == '@' && q < ps.end && *q == '@') ++q;
    }
    if (q < ps.end && is_ident_start(static_cast<unsigned char>(*q))) {
        while (q < ps.end && is_ident_char(static_cast<unsigned char>(*q))) ++q;
        // Example: for ":a==>1" the candidates are the end after "a=" and then the end after "a".
        if (!prefixed && q < ps.end && (*q == '?' || *q == '!' || *q == '=')) ends[count++] = q + 1;
        ends[count++] = q;
    } else if (prefixed) {
        fail_at(ps, q, "expected a name after '@' or '$'");
        return mrb_nil_value();
    } else {
        // Each operator that matches at this point becomes a candidate, longest first by the
        // table's order. ":===>1" gives "===" and then "==". At most four are kept.
        for (const char *op : kOperators) {
            const size_t n = std::strlen(op);
            if (count < 4 && static_cast<size_t>(ps.end - ps.p) >= n &&
                std::memcmp(ps.p, op, n) == 0) {
                ends[count++] = ps.p + n;
            }
        }
        if (count == 0) {
            fail_at(ps, colon, "expected a symbol name after ':'");
            return mrb_nil_value();
        }
    }
    const char *end = ends[0];
    // As a key, the first candidate followed by => wins. If none is, the longest one stays, and
    // parse_hash then reports the missing arrow.
    if (as_key) {
        for (int i = 0; i < count; ++i) {
            if (arrow_follows(ps, ends[i])) {
                end = ends[i];
                break;
            }
        }
    }
    ps.p = end;
    return intern_symbol(ps, colon, name, static_cast<size_t>(end - name));
}

mrb_value parse_value(Parser &ps, bool as_key = false);

// A trailing comma is refused: in "[1,]" the value after the comma is ']', which parse_value does
// not accept.
mrb_value parse_array(Parser &ps) {
    ++ps.p;
    mrb_value ary = mrb_ary_new(ps.mrb);
    skip_space(ps);
    if (!at_end(ps) && *ps.p == ']') {
        ++ps.p;
        return ary;
    }
    for (;;) {
        // Each element's temporaries are released once the element is in the Array, so the arena
        // does not grow with the element count. The Array keeps the element reachable.
        const int arena = mrb_gc_arena_save(ps.mrb);
        mrb_value item = parse_value(ps);
        if (ps.failed) return mrb_nil_value();
        mrb_ary_push(ps.mrb, ary, item);
        mrb_gc_arena_restore(ps.mrb, arena);
        skip_space(ps);
        if (!at_end(ps) && *ps.p == ',') {
            ++ps.p;
            continue;
        }
        if (!at_end(ps) && *ps.p == ']') {
            ++ps.p;
            return ary;
        }
        fail_at(ps, ps.p, "expected ',' or ']' in an array");
        return mrb_nil_value();
    }
}

// "name: value" in a hash: a label stands for the symbol :name.
bool looking_at_label(const Parser &ps, const char **label_end) {
    // "name: 1" and "ok?: 1" are labels. "a::b" is not, and neither is "a :b", because the colon
    // must follow the name directly.
    const char *q = ps.p;
    if (q >= ps.end || !is_ident_start(static_cast<unsigned char>(*q))) return false;
    while (q < ps.end && is_ident_char(static_cast<unsigned char>(*q))) ++q;
    if (q < ps.end && (*q == '?' || *q == '!')) ++q;
    if (q < ps.end && *q == ':' && !(q + 1 < ps.end && q[1] == ':')) {
        *label_end = q;
        return true;
    }
    return false;
}

// A repeated key keeps the last value, because mrb_hash_set replaces the earlier one.
mrb_value parse_hash(Parser &ps) {
    ++ps.p;
    mrb_value hash = mrb_hash_new(ps.mrb);
    skip_space(ps);
    if (!at_end(ps) && *ps.p == '}') {
        ++ps.p;
        return hash;
    }
    for (;;) {
        const int arena = mrb_gc_arena_save(ps.mrb);
        mrb_value key;
        const char *label_end = nullptr;
        skip_space(ps);
        if (looking_at_label(ps, &label_end)) {
            key = intern_symbol(ps, ps.p, ps.p, static_cast<size_t>(label_end - ps.p));
            if (ps.failed) return mrb_nil_value();
            ps.p = label_end + 1;
        } else {
            // as_key lets a symbol key give up a trailing = or operator characters to the arrow
            // (see parse_symbol).
            key = parse_value(ps, true);
            if (ps.failed) return mrb_nil_value();
            skip_space(ps);
            if (!looking_at(ps, "=>")) {
                fail_at(ps, ps.p, "expected '=>' after a hash key");
                return mrb_nil_value();
            }
            ps.p += 2;
        }
        mrb_value value = parse_value(ps);
        if (ps.failed) return mrb_nil_value();
        mrb_hash_set(ps.mrb, hash, key, value);
        mrb_gc_arena_restore(ps.mrb, arena);
        skip_space(ps);
        if (!at_end(ps) && *ps.p == ',') {
            ++ps.p;
            continue;
        }
        if (!at_end(ps) && *ps.p == '}') {
            ++ps.p;
            return hash;
        }
        fail_at(ps, ps.p, "expected ',' or '}' in a hash");
        return mrb_nil_value();
    }
}

mrb_value parse_value(Parser &ps, bool as_key) {
    skip_space(ps);
    if (at_end(ps)) {
        fail_at(ps, ps.p, "expected a value");
        return mrb_nil_value();
    }
    switch (*ps.p) {
        case '[':
        case '{': {
            // Only arrays and hashes nest, so only they are counted. Text nested deeper than
            // kLiteralMaxDepth fails before any further recursion.
            if (ps.depth >= kLiteralMaxDepth) {
                fail_at(ps, ps.p, "nested too deeply");
                return mrb_nil_value();
            }
            ++ps.depth;
            mrb_value v = *ps.p == '[' ? parse_array(ps) : parse_hash(ps);
            --ps.depth;
            return v;
        }
        case '"':
            return parse_double_quoted(ps);
        case '\'':
            return parse_single_quoted(ps);
        case ':':
            return parse_symbol(ps, as_key);
        default:
            break;
    }
    // Checked after the first-byte dispatch. word_at makes sure these are whole words, so "nilly"
    // is not read as nil.
    if (looking_at_word(ps, "nil")) {
        ps.p += 3;
        return mrb_nil_value();
    }
    if (looking_at_word(ps, "true")) {
        ps.p += 4;
        return mrb_true_value();
    }
    if (looking_at_word(ps, "false")) {
        ps.p += 5;
        return mrb_false_value();
    }
    // The values without digits: as this notation writes them, and as the interpreter's
    // own inspect prints them.
    const bool negative = *ps.p == '-';
    // "-Infinity" and "-Float::INFINITY" give negative infinity. A minus before NaN is refused:
    // the NaN loop requires no sign, and the text then fails in parse_number.
    const char *word = ps.p + (negative ? 1 : 0);
    for (const char *name : {"Float::INFINITY", "Infinity"}) {
        if (word_at(ps, word, name)) {
            ps.p = word + std::strlen(name);
            return mrb_float_value(ps.mrb, negative ? -HUGE_VAL : HUGE_VAL);
        }
    }
    for (const char *name : {"Float::NAN", "NaN"}) {
        if (!negative && word_at(ps, word, name)) {
            ps.p = word + std::strlen(name);
            return mrb_float_value(ps.mrb, std::nan(""));
        }
    }
    // Anything starting with a minus or a digit is a number. Any other byte, such as a letter of
    // an unknown word, fails here.
    if (*ps.p == '-' || (*ps.p >= '0' && *ps.p <= '9')) return parse_number(ps);
    fail_at(ps, ps.p, "expected a value");
    return mrb_nil_value();
}

// ---- Ruby methods -------------------------------------------------------------------------

mrb_value literal_parse_method(mrb_state *mrb, mrb_value) {
    const char *text;
    mrb_int len;
    mrb_get_args(mrb, "s", &text, &len);
    char error[200];
    mrb_value result;
    if (!literal_parse(mrb, text, static_cast<size_t>(len), &result, error, sizeof error)) {
        mrb_raise(mrb, E_ARGUMENT_ERROR, error);
    }
    return result;
}

mrb_value literal_float_method(mrb_state *mrb, mrb_value) {
    mrb_float value;
    mrb_get_args(mrb, "f", &value);
    char buf[kFloatTextSize];
    // Gives the same text that literal_float_text gives for the value.
    const size_t n = float_chars(value, buf);
    return mrb_str_new(mrb, buf, n);
}

mrb_value literal_string_method(mrb_state *mrb, mrb_value) {
    const char *bytes;
    mrb_int len;
    mrb_get_args(mrb, "s", &bytes, &len);
    mrb_value out = mrb_str_new(mrb, nullptr, 0);
    // Each piece write_string hands over is appended to out, so the result includes the
    // surrounding quotes.
    write_string([&](const char *p, size_t n) { mrb_str_cat(mrb, out, p, n); }, bytes,
                 static_cast<size_t>(len));
    return out;
}

mrb_value literal_symbol_method(mrb_state *mrb, mrb_value) {
    mrb_sym sym;
    mrb_get_args(mrb, "n", &sym);
    mrb_int len = 0;
    // A symbol whose name cannot be found is written as an empty name, which write_symbol quotes
    // as :"".
    const char *name = mrb_sym_name_len(mrb, sym, &len);
    mrb_value out = mrb_str_new(mrb, nullptr, 0);
    write_symbol([&](const char *p, size_t n) { mrb_str_cat(mrb, out, p, n); }, name ? name : "",
                 name ? static_cast<size_t>(len) : 0);
    return out;
}

mrb_value literal_digest_method(mrb_state *mrb, mrb_value) {
    const char *bytes;
    mrb_int len;
    mrb_get_args(mrb, "s", &bytes, &len);
    char hex[17];
    // Always 16 lowercase hex digits, zero-padded, so digests of equal bytes compare equal as
    // Strings.
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(literal_digest(bytes, static_cast<size_t>(len))));
    return mrb_str_new(mrb, hex, 16);
}

}  // namespace

// The std::string forms share float_chars, write_string and write_symbol with the Ruby methods, so
// native writers and Ruby produce identical text.
std::string literal_float_text(double value) {
    char buf[kFloatTextSize];
    return std::string(buf, float_chars(value, buf));
}

void literal_append_string(std::string &out, const char *bytes, size_t len) {
    write_string([&](const char *p, size_t n) { out.append(p, n); }, bytes, len);
}

void literal_append_symbol(std::string &out, const char *name, size_t len) {
    write_symbol([&](const char *p, size_t n) { out.append(p, n); }, name, len);
}

uint64_t literal_digest(const char *bytes, size_t len) {
    // FNV-1a over the bytes: each byte is XORed in, then multiplied by the prime. An empty input
    // answers the starting value.
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < len; ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ull;
    }
    return h;
}

extern "C" int literal_parse(mrb_state *mrb, const char *text, size_t len, mrb_value *out,
                             char *error, size_t error_size) {
    // The remaining fields start from their defaults: not failed, depth 0 and no new symbols.
    Parser ps{mrb, text, text + len, text, error, error_size};
    // Cleared so that on success the caller finds an empty message rather than old contents.
    if (error_size > 0) error[0] = '\0';
    mrb_value value = parse_value(ps);
    if (!ps.failed) {
        skip_space(ps);
        // A text holds exactly one value. "1 2" fails at the 2, while trailing blanks are allowed.
        if (!at_end(ps)) fail_at(ps, ps.p, "unexpected text after the value");
    }
    if (ps.failed) {
        *out = mrb_nil_value();
        return 0;
    }
    *out = value;
    return 1;
}

extern "C" void ffi_literal_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_module_under(mrb, ffi, "Literal");
    mrb_define_module_function(mrb, c, "parse", literal_parse_method, MRB_ARGS_REQ(1));
    mrb_define_module_function(mrb, c, "float", literal_float_method, MRB_ARGS_REQ(1));
    mrb_define_module_function(mrb, c, "string", literal_string_method, MRB_ARGS_REQ(1));
    mrb_define_module_function(mrb, c, "symbol", literal_symbol_method, MRB_ARGS_REQ(1));
    mrb_define_module_function(mrb, c, "digest", literal_digest_method, MRB_ARGS_REQ(1));
}
