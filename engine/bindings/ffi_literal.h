#pragma once
// FFI::Literal: the text of saved values (game state, replay events). Values are written
// in Ruby's literal notation and read back by a parser that knows only those literals
// (nil, true, false, integers, floats, strings, symbols, arrays and hashes), so loading a
// file never runs code. Floats are written so that they read back to the same bits.
#include <cstddef>
#include <cstdint>
#include <string>

struct mrb_state;

// The deepest nesting of arrays and hashes the parser accepts: twice what the writer
// produces, and well within what rebuilding the value in Ruby can recurse through.
constexpr int kLiteralMaxDepth = 200;

// The most symbols one text may add to the interpreter. Symbols are never freed, and a
// lookup in a table of many of them grows slow for the whole game: a text naming hundreds
// of thousands of new ones would stall loading for minutes and slow every frame after.
constexpr int kLiteralMaxNewSymbols = 10000;

// The shortest decimal text of `value` that reads back to the same double, written as a
// Ruby float literal ("0.1", "1.0e+20", "-0.0"; "Float::NAN", "Float::INFINITY",
// "-Float::INFINITY" for the values without digits).
std::string literal_float_text(double value);

// Appends `bytes` as a double-quoted Ruby string literal: quotes, backslashes and the
// interpolation starts "#{", "#@" and "#$" are escaped, control bytes and bytes that are
// not valid UTF-8 are written as escapes, valid UTF-8 is kept as it is.
void literal_append_string(std::string &out, const char *bytes, size_t len);

// Appends a symbol literal: ":name" when the name reads back as one (identifiers,
// operators, @ivars, $globals), else ":" and the quoted name.
void literal_append_symbol(std::string &out, const char *name, size_t len);

// A 64-bit digest of the bytes (FNV-1a), for telling texts apart, not for security.
uint64_t literal_digest(const char *bytes, size_t len);

extern "C" {

struct mrb_value;

// Parses `text` (exactly `len` bytes, NUL bytes allowed) as one literal. Answers 1 with the
// value in `*out`, or 0 with a zero-terminated message in `error` ("line 3, column 14:
// ..."). Raises only when the interpreter runs out of memory.
int literal_parse(struct mrb_state *mrb, const char *text, size_t len, struct mrb_value *out,
                  char *error, size_t error_size);

}  // extern "C"
