#pragma once
// The scene executor: runs one scene stream's commands against the SDL renderer.
#include "render/render_context.h"
#include "render/stream/scene_command.h"

extern "C" {

// Runs one scene from its start. catch_up: a newer scene supersedes this one in the same
// turn (window passes are skipped). repeat: the previous turn's scene drawn again
// (one-shot side effects are skipped). Stops at the first fault in the stream. Answers how
// many draw commands it ran in the window.
int render_execute_scene(render_context *context, threadstream *scene, int catch_up, int repeat);

}  // extern "C"
