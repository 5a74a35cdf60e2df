// Audio without sound: no device is opened and no sound plays. The frame still asks the
// runtime for its audio Hash, and leaves it as it is.
#include "audio/audio_steps.h"
#include "host/ruby/ruby_runtime.h"

extern "C" {

int audio_init(void) { return 1; }

void audio_frame(ruby_host *host) {
    velmora::ruby_host_call_runtime(host, velmora::ruby_host_intern(host, "audio"), {});
}

void audio_quit(void) {}

}  // extern "C"
