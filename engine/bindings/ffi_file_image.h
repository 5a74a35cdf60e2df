#pragma once
// FFI::File#load_image: an image file's pixels for the game.
#include <mruby.h>

extern "C" {

void ffi_file_image_init(mrb_state *mrb, struct RClass *ffi);

}  // extern "C"
