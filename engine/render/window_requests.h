#pragma once
// Window and clipboard requests of the simulation thread, carried out by the main thread,
// which owns SDL's video subsystem: the window title and the clipboard are SDL video
// calls, and on X11 reading the clipboard pumps the event queue.
#include <cstdint>

struct render_context;

extern "C" {

// Called once on the main thread before the simulation thread starts. Until then (and in
// programs that never call it) requests run at once on the calling thread.
void window_requests_init(void);

// Main thread, once per turn: applies a title set since the last turn and answers a
// waiting clipboard read.
void window_requests_service(struct render_context *context);

// The window takes the title at the main thread's next turn (at once on the main thread).
// The latest title wins.
void window_request_title(struct render_context *context, const char *title);

// The clipboard's text, "" when it holds none. From another thread this waits for the
// main thread's next turn, at most timeout_ms; 0 is returned when no answer came in time
// (the main thread is busy, asleep in the background, or shutting down).
int window_request_clipboard(char **out_text, uint32_t timeout_ms);

}  // extern "C"
