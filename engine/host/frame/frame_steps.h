#pragma once
// Steps of the simulation frame and of shutdown that belong to subsystems built on their
// own (embedded HTTP server and client, audio). frame_steps_pending.cpp holds what exists
// of each until its subsystem lands.
struct ruby_host;

extern "C" {

// Hands requests the embedded server completed since the last frame to the runtime.
void frame_deliver_http_requests(struct ruby_host *host);
// Reconciles the sound sources with the runtime's audio Hash.
void frame_update_audio(struct ruby_host *host);
// Services the HTTP client.
void frame_http_tick(void);

// Shutdown steps.
void frame_http_quit(void);
void frame_audio_quit(void);
void frame_httpserver_quit(void);

}  // extern "C"
