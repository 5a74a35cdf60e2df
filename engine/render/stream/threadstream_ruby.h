#pragma once
// The threadstream's packers of Ruby values: the simulation thread's way of writing what
// the game drew into a scene stream. Only code that already holds Ruby values (the
// bindings and the primitive packers) includes this; the stream itself knows no Ruby.
#include <mruby.h>

#include "render/stream/threadstream.h"

extern "C" {

// Ruby-value packers. nil, false, true, Symbols, Strings and other objects count as
// "no value".
int threadstream_pack_ruby_int(threadstream *stream, mrb_value value);
int threadstream_pack_ruby_int_or_default(threadstream *stream, mrb_value value, int32_t fallback);
int threadstream_pack_ruby_float(threadstream *stream, mrb_value value);
int threadstream_pack_ruby_float_or_default(threadstream *stream, mrb_value value, float fallback);
// `string` is a String object or null (absent marker; the default string for _or_default).
int threadstream_pack_ruby_string(threadstream *stream, struct RString *string);
int threadstream_pack_ruby_string_or_default(threadstream *stream, struct RString *string,
                                             const char *fallback);
// Conversions used by the Ruby packers, exposed for packers that write slots directly.
int32_t threadstream_ruby_to_int(mrb_value value, int32_t fallback);
float threadstream_ruby_to_float(mrb_value value, float fallback);

}  // extern "C"
