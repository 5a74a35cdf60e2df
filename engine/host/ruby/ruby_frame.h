#pragma once
// The Ruby work of one simulation frame, one function per step, in the order the frame
// loop (host/frame/simulation.cpp) runs them. Every call into Ruby goes through the host's
// call helpers, which report an exception and go on.
#include <cstdint>

struct render_context;
struct ruby_host;
struct threadstream;

namespace velmora {

// Interns the names the frame calls; once on the simulation thread before its first frame.
void ruby_frame_init(ruby_host *host);

// The interpreter's arena mark at the start of a frame; ruby_frame_end returns to it, so
// everything the frame allocated for native code becomes collectable afterwards.
int ruby_frame_begin(ruby_host *host);
void ruby_frame_end(ruby_host *host, int mark);

// Loads the files the runtime listed for (re)loading; returns how many the list held.
int64_t ruby_frame_load_reload_list(ruby_host *host);
void ruby_frame_report_rates(ruby_host *host, uint32_t simulation_fps, uint32_t render_fps);
// Reports the display sizes when the main thread published new ones.
void ruby_frame_report_display(ruby_host *host, render_context *context);
void ruby_frame_report_resize(ruby_host *host, bool resized);
// The runtime's __sdl_tick__ with the frame's millisecond clock.
void ruby_frame_tick(ruby_host *host, uint32_t tick_ms);
// reload_complete (when files were reloaded) and the runtime's pixel arrays.
void ruby_frame_after_tick(ruby_host *host, bool reloaded);
// Walks the runtime's render passes and packs them into the scene stream.
void ruby_frame_pack_passes(ruby_host *host, threadstream *stream);
bool ruby_frame_quit_requested(ruby_host *host);
// Whether the game's code has loaded and its tick runs (the runtime's load status).
bool ruby_frame_game_ready(ruby_host *host);
// Hands the log entries of the frame to the runtime (and on to their outputs).
void ruby_frame_hand_off_log(ruby_host *host);

}  // namespace velmora
