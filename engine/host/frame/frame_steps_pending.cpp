// What exists of the frame steps whose subsystems are built on their own. Each function
// keeps the engine correct without its subsystem (streams are recycled, nothing is lost or
// leaked) and is replaced by the real step when that subsystem lands.
#include "host/frame/frame_steps.h"
#include "host/ruby/ruby_runtime.h"

extern "C" {

// The embedded HTTP server is not built yet: no request can complete.
void frame_deliver_http_requests(ruby_host *) {}

// Audio is not built yet: the runtime is asked for its audio Hash, as every frame does,
// and no sound source exists to reconcile it with.
void frame_update_audio(ruby_host *host) {
    velmora::ruby_host_call_runtime(host, velmora::ruby_host_intern(host, "audio"), {});
}

// The HTTP client is not built yet: no transfer can be pending.
void frame_http_tick(void) {}

void frame_http_quit(void) {}
void frame_audio_quit(void) {}
void frame_httpserver_quit(void) {}

}  // extern "C"
