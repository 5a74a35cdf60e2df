/*
 * Stores the single scene stream pointer behind engine_current_scene and engine_set_current_scene,
 * starting null.
 */
#include "render/stream/current_scene.h"

namespace {

threadstream *g_current_scene = nullptr;

}  // namespace

extern "C" {

threadstream *engine_current_scene(void) { return g_current_scene; }
void engine_set_current_scene(threadstream *stream) { g_current_scene = stream; }

}  // extern "C"
