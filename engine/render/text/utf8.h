#pragma once
// UTF-8 decoding shared by every text path (labels, measurement).
#include <cstdint>

extern "C" {

// Decodes one code point at *text and advances *text past the bytes it consumed.
// Returns 0 at the terminating zero byte (without advancing) and -1 for a malformed,
// overlong or out-of-range sequence. When a required continuation byte is missing,
// only the lead byte is consumed, so decoding resynchronises on the next byte.
int32_t utf8codepoint(const char **text);

}  // extern "C"
