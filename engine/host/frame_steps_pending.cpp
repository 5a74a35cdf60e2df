// What exists of the frame steps whose subsystems are built on their own. Each function
// keeps the engine correct without its subsystem (streams are recycled, nothing is lost or
// leaked) and is replaced by the real step when that subsystem lands.
#include "host/frame_steps.h"

#include <SDL.h>

extern "C" {

// Input translation is not built yet: the queued streams are recycled so the queue cannot
// grow, and the platform's quit event is honoured so a window can still be closed.
void frame_replay_input_events(ruby_host *host, render_context *context) {
    if (!context || !context->input_queue) return;
    while (threadstream *stream = threadstreamqueue_getitem(context->input_queue)) {
        int32_t count = threadstream_unpack_int(stream);
        for (int32_t i = 0; i < count && !stream->failed; ++i) {
            if (stream->write_pos - stream->read_pos < sizeof(SDL_Event)) break;
            SDL_Event event;
            SDL_memcpy(&event, stream->data + stream->read_pos, sizeof event);
            stream->read_pos += sizeof event;
            if (event.type == SDL_QUIT) host->quit_event_seen = 1;
        }
        threadstream_free(stream);
    }
}

// The embedded HTTP server is not built yet: no request can complete.
void frame_deliver_http_requests(ruby_host *) {}

// Audio is not built yet: no sound source exists to reconcile.
void frame_update_audio(ruby_host *, mrb_value) {}

// The HTTP client is not built yet: no transfer can be pending.
void frame_http_tick(void) {}

void frame_http_quit(void) {}
void frame_audio_quit(void) {}
void frame_httpserver_quit(void) {}

}  // extern "C"
