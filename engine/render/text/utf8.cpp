/*
 * Decodes UTF-8 one code point per call: the lead byte picks the number of continuation bytes and
 * the bits it contributes, the continuations are checked before anything is consumed, and the
 * assembled value is checked against the range for its length.
 */
#include "render/text/utf8.h"

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Checks that `count` continuation bytes follow the lead byte at p.
bool continuations_follow(const unsigned char *p, int count) {
    for (int i = 1; i <= count; ++i) {
        if (!is_continuation(p[i])) return false;  // also stops at the zero terminator
    }
    return true;
}

bool is_rejected_surrogate(int32_t cp) {
    switch (cp) {
        case 0xD800:
        case 0xDB7F:
        case 0xDB80:
        case 0xDBFF:
        case 0xDC00:
        case 0xDF80:
        case 0xDFFF:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int32_t utf8codepoint(const char **text) {
    const auto *p = reinterpret_cast<const unsigned char *>(*text);
    const unsigned char b = p[0];
    if (b == 0) return 0;
    if (b < 0x80) {
        *text += 1;
        return b;
    }
    if (b < 0xC0) {  // a stray continuation byte
        *text += 1;
        return -1;
    }

    int extra;
    int32_t cp;
    if (b < 0xE0) {
        extra = 1;
        cp = b & 0x1F;
    } else if (b < 0xF0) {
        extra = 2;
        cp = b & 0x0F;
    } else if (b < 0xF8) {
        extra = 3;
        cp = b & 0x07;
    } else if (b < 0xFC) {
        // Five- and six-byte leads still have their continuation bytes checked and consumed, so
        // such a sequence is skipped whole.
        extra = 4;
        cp = 0;
    } else {
        extra = 5;
        cp = 0;
    }

    if (!continuations_follow(p, extra)) {
        *text += 1;
        return -1;
    }
    *text += 1 + extra;
    if (extra > 3) return -1;  // five- and six-byte forms are never valid code points

    // Each continuation adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);

    switch (extra) {
        case 1:
            return cp < 0x80 ? -1 : cp;
        case 2:
            // Three-byte values must be at least 0x800 and no more than 0xFFFD; the values listed
            // in is_rejected_surrogate are refused as well.
            if (cp < 0x800 || cp > 0xFFFD || is_rejected_surrogate(cp)) return -1;
            return cp;
        default:
            return (cp < 0x10000 || cp > 0x10FFFF) ? -1 : cp;
    }
}
