#pragma once
// Steps of the simulation frame and of shutdown that belong to subsystems built on their
// own (input translation, embedded HTTP server and client, audio, native packers).
// frame_steps_pending.cpp holds what exists of each until its subsystem lands.
#include <mruby.h>

#include "host/ruby/ruby_host.h"
#include "render/render_context.h"
#include "render/stream/threadstream.h"

extern "C" {

// Drains the input-event streams queued by the main thread and turns the events into
// runtime callbacks.
void frame_replay_input_events(struct ruby_host *host, struct render_context *context);
// Hands requests the embedded server completed since the last frame to the runtime.
void frame_deliver_http_requests(struct ruby_host *host);
// Native packers for sprite and line elements; 1 when the element was packed.
int frame_pack_sprite(struct ruby_host *host, threadstream *stream, mrb_value element);
int frame_pack_line(struct ruby_host *host, threadstream *stream, mrb_value element);
// Reconciles the sound sources with the runtime's audio Hash.
void frame_update_audio(struct ruby_host *host, mrb_value audio);
// Services the HTTP client.
void frame_http_tick(void);

// Shutdown steps.
void frame_http_quit(void);
void frame_audio_quit(void);
void frame_httpserver_quit(void);

}  // extern "C"
