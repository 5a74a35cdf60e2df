#pragma once
// Optional trace hooks of the OpenAL implementation: labelled devices, contexts, buffers and
// sources, scopes named after the public audio operations, and trace messages. An
// implementation without the trace extensions leaves every hook a no-op.
#include <AL/al.h>
#include <AL/alc.h>

namespace velmora::audio {

// Looks the hooks up on the opened device and the current context.
void trace_hooks_load(ALCdevice *device);
// Forgets every hook (at shutdown, before the device closes).
void trace_hooks_clear();

void trace_message(const char *message);
void trace_buffer_label(ALuint buffer, const char *label);
void trace_source_label(ALuint source, const char *label);

// Pushes a scope for its lifetime.
class TraceScope {
  public:
    explicit TraceScope(const char *name);
    ~TraceScope();
    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;
};

}  // namespace velmora::audio
