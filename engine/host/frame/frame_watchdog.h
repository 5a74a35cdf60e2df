#pragma once
// The main thread watches the simulation thread's frames: a frame that runs for seconds
// (a game's tick that loops forever, say) is reported once, the log keeps being written
// while it runs, and a quit request it cannot answer ends the process, with the log
// written and the tick's Ruby backtrace in it.
#include <cstdint>

struct render_context;

namespace velmora {

// A frame running this long is reported once.
constexpr uint32_t kStuckFrameNoticeMs = 5000;
// A quit request this old, while a frame has been running at least as long, ends the
// process.
constexpr uint32_t kStuckQuitGraceMs = 3000;

// Simulation thread: around each frame.
void frame_watchdog_frame_started();
void frame_watchdog_frame_ended();

// Main thread, once a turn. Does not return when it ends the process.
void frame_watchdog_check(render_context *context);

}  // namespace velmora
