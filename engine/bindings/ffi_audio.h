#pragma once
// The game's sounds: the Hash `args.audio` read once a frame and reconciled with the audio
// layer's sources, and the sound handles (`FFI::CPtr` objects) written back into it.
#include <mruby.h>

#include <cstdint>

extern "C" {

// Starts, updates and stops sources so that they match the Hash (a key per sound, a Hash of
// settings per key). Writes `cptr`, `length` and `playtime` back into each entry and
// removes the entries of sounds that ended or could not start. Never raises.
void ffi_audio_reconcile(mrb_state *mrb, mrb_value audio);

// A sound handle: an instance of FFI::CPtr whose data type is the sound handle's own, so
// that no other kind of handle (a server request, an empty CPtr) passes for one. It names a
// source by serial, so a handle kept after its sound ended never reaches freed memory.
// Nil when the interpreter has no FFI::CPtr class.
mrb_value ffi_sound_handle_new(mrb_state *mrb, uint64_t serial);
// 1 and the serial when the value is a sound handle, else 0.
int ffi_sound_handle_serial(mrb_value value, uint64_t *serial);

}  // extern "C"
