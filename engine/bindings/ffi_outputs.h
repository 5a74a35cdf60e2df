#pragma once
// Collection and outputs natives: the top-level Fn iteration helpers, allocation-light
// Array methods, and Orvik::OutputsArray#add_dwim / #resolved?, which decide what a value
// appended to an output collection becomes.
#include <mruby.h>

extern "C" {

// Defines (or reopens) the top-level class Fn with each_send, each_with_index_send, each,
// each_with_index and map.
void ffi_init_fn(mrb_state *mrb);
// Array#a_map and Array#a_each.
void ffi_init_array(mrb_state *mrb);
// Orvik::OutputsArray#add_dwim and #resolved? (the class is created under Orvik when the
// framework has not defined it).
void ffi_init_outputs(mrb_state *mrb);
// Array#value(index).
void ffi_define_array_value(mrb_state *mrb);

}  // extern "C"
