#pragma once
// The scene executor: runs one scene stream's commands against the SDL renderer.
#include "render/render_context.h"

extern "C" {

// Scene and pass command ids.
enum scene_command : int32_t {
    SCENE_CMD_NOOP = 0,
    SCENE_CMD_SOLID = 1,
    SCENE_CMD_SPRITE = 2,
    SCENE_CMD_LABEL = 3,
    SCENE_CMD_LINE = 4,
    SCENE_CMD_BORDER = 5,
    SCENE_CMD_SCREENSHOT = 6,
    SCENE_CMD_SET_GRID = 7,
    SCENE_CMD_PASSES = 8,
    SCENE_CMD_END_OF_PASS = 9,
    SCENE_CMD_UNLOAD_SPRITE = 10,
    SCENE_CMD_CURSOR_VISIBILITY = 11,
    SCENE_CMD_FULLSCREEN = 12,
    SCENE_CMD_PIXEL_ARRAY = 13,
    SCENE_CMD_OPEN_URL = 14,
    SCENE_CMD_CURSOR_IMAGE = 15,
    SCENE_CMD_SYSTEM_CURSOR = 16,
    SCENE_CMD_TRIANGLE = 17,
    SCENE_CMD_MOUSE_GRAB = 18,
};

// Runs one scene from its start. catch_up: a newer scene supersedes this one in the same
// turn (window passes are skipped). repeat: the previous turn's scene drawn again
// (one-shot side effects are skipped). Stops at the first fault in the stream.
void render_execute_scene(render_context *context, threadstream *scene, int catch_up, int repeat);

}  // extern "C"
