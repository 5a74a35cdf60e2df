#pragma once
// The commands of a scene stream: each is this 32-bit id followed by its record. The
// packers write them and the executor (render/executor.h) runs them.
#include <cstdint>

extern "C" {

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

}  // extern "C"
