#pragma once
// Hash and Array as Hash keys (rects, points, grid cells): their content hash codes and
// eql?, in native code.
#include <mruby.h>

extern "C" {

// Defines Hash#hash, Hash#eql?, Array#hash and Array#eql?. Contents that are eql? give
// equal codes, and different contents spread over the whole range, so that a Hash keyed
// by thousands of rects (find_collisions answers one) stays a table rather than one long
// chain.
void ffi_init_hash_keys(mrb_state *mrb);

}  // extern "C"
