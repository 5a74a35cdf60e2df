#pragma once
// FFI::Misc's window, clipboard and joystick services.
#include <mruby.h>

extern "C" {

// Adds getclipboard, set_window_title, close_raw_joystick, add_controller_config and
// convert_rawjoystick_to_controller to FFI::Misc.
void ffi_devices_init(mrb_state *mrb, struct RClass *ffi);

}  // extern "C"
