// Ruby values to threadstream slots.
#include "render/stream/threadstream_ruby.h"

#include <mruby/string.h>

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" {

// Integers keep only their low 32 bits, so 4294967301 (2^32 + 5) packs as 5. Floats give 0 for
// NaN, clamp to the int32 range, and otherwise truncate toward zero: 3.9 gives 3 and -3.9 gives
// -3. Any other value gives the fallback.
int32_t threadstream_ruby_to_int(mrb_value value, int32_t fallback) {
    if (mrb_integer_p(value))
        return static_cast<int32_t>(static_cast<uint64_t>(mrb_integer(value)));
    if (mrb_float_p(value)) {
        const double d = mrb_float(value);
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
        if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(d);
    }
    return fallback;
}

// Both numeric kinds narrow to float, so large integers round: 16777217 becomes 16777216. Any
// other value gives the fallback.
float threadstream_ruby_to_float(mrb_value value, float fallback) {
    if (mrb_integer_p(value)) return static_cast<float>(mrb_integer(value));
    if (mrb_float_p(value)) return static_cast<float>(mrb_float(value));
    return fallback;
}

int threadstream_pack_ruby_int(threadstream *stream, mrb_value value) {
    return threadstream_pack_int(stream, threadstream_ruby_to_int(value, 0));
}

int threadstream_pack_ruby_int_or_default(threadstream *stream, mrb_value value, int32_t fallback) {
    return threadstream_pack_int(stream, threadstream_ruby_to_int(value, fallback));
}

int threadstream_pack_ruby_float(threadstream *stream, mrb_value value) {
    return threadstream_pack_float(stream, threadstream_ruby_to_float(value, 0.0f));
}

int threadstream_pack_ruby_float_or_default(threadstream *stream, mrb_value value, float fallback) {
    return threadstream_pack_float(stream, threadstream_ruby_to_float(value, fallback));
}

// A null string packs the absent marker. A length beyond 32 bits marks the stream failed and packs
// nothing, so later packs are refused as well.
int threadstream_pack_ruby_string(threadstream *stream, struct RString *string) {
    if (!string) return threadstream_pack_buffer(stream, nullptr, 0);
    const uint64_t length = static_cast<uint64_t>(RSTR_LEN(string));
    if (length > UINT32_MAX) {  // more than any length slot holds
        if (stream) stream->failed = 1;
        return 0;
    }
    return threadstream_pack_buffer(stream, RSTR_PTR(string), static_cast<uint32_t>(length));
}

int threadstream_pack_ruby_string_or_default(threadstream *stream, struct RString *string,
                                             const char *fallback) {
    // With a null string this packs the fallback, or an empty string when the fallback is null
    // too, so it never packs the absent marker.
    if (!string) return threadstream_pack_c_string(stream, fallback ? fallback : "");
    return threadstream_pack_ruby_string(stream, string);
}

}  // extern "C"
