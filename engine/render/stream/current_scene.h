#pragma once
// The scene stream the simulation thread is packing: set for the length of a frame (and of
// the start-up steps that pack the first scene), null in between. The drawing packers
// append to it and do nothing without one.
#include "render/stream/threadstream.h"

extern "C" {

threadstream *engine_current_scene(void);
void engine_set_current_scene(threadstream *stream);

}  // extern "C"
