/*
 * Looks up the optional OpenAL trace functions once and keeps them in one file-wide table, so each
 * later trace call is only a null check and a call. trace_hooks_load resets the table, labels the
 * device and the current context when the ALC extension is present, and fills the AL hooks when
 * the AL extension is present; the AL lookups go through the current context. trace_hooks_clear
 * empties the table again. TraceScope pushes a named scope when constructed and pops it when
 * destroyed.
 */
#include "audio/audio_trace.h"

namespace velmora::audio {

namespace {

using DeviceLabelFn = void(ALC_APIENTRY *)(ALCdevice *, const ALCchar *);
using ContextLabelFn = void(ALC_APIENTRY *)(ALCcontext *, const ALCchar *);
using PushScopeFn = void(AL_APIENTRY *)(const ALchar *);
using PopScopeFn = void(AL_APIENTRY *)(void);
using MessageFn = void(AL_APIENTRY *)(const ALchar *);
using NameLabelFn = void(AL_APIENTRY *)(ALuint, const ALchar *);

struct TraceHooks {
    PushScopeFn push_scope = nullptr;
    PopScopeFn pop_scope = nullptr;
    MessageFn message = nullptr;
    NameLabelFn buffer_label = nullptr;
    NameLabelFn source_label = nullptr;
};

// Written on the main thread before the simulation thread exists and cleared after it
// ended; read only on the simulation thread in between.
TraceHooks g_hooks;

}  // namespace

void trace_hooks_load(ALCdevice *device) {
    // Reset first, so that hooks found on an earlier device do not outlive it when this device
    // lacks the extension.
    g_hooks = TraceHooks{};
    if (alcIsExtensionPresent(device, "ALC_EXT_trace_info")) {
        auto device_label =
            reinterpret_cast<DeviceLabelFn>(alcGetProcAddress(device, "alcTraceDeviceLabel"));
        auto context_label =
            reinterpret_cast<ContextLabelFn>(alcGetProcAddress(device, "alcTraceContextLabel"));
        if (device_label) device_label(device, "Main output device");
        // The label goes to whichever context is current, not to one found from the device.
        if (context_label) context_label(alcGetCurrentContext(), "Main output context");
    }
    if (alIsExtensionPresent("AL_EXT_trace_info")) {
        g_hooks.push_scope = reinterpret_cast<PushScopeFn>(alGetProcAddress("alTracePushScope"));
        g_hooks.pop_scope = reinterpret_cast<PopScopeFn>(alGetProcAddress("alTracePopScope"));
        g_hooks.message = reinterpret_cast<MessageFn>(alGetProcAddress("alTraceMessage"));
        g_hooks.buffer_label =
            reinterpret_cast<NameLabelFn>(alGetProcAddress("alTraceBufferLabel"));
        g_hooks.source_label =
            reinterpret_cast<NameLabelFn>(alGetProcAddress("alTraceSourceLabel"));
        // A scope is pushed only when it can be popped again.
        if (!g_hooks.push_scope || !g_hooks.pop_scope) {
            g_hooks.push_scope = nullptr;
            g_hooks.pop_scope = nullptr;
        }
    }
}

void trace_hooks_clear() { g_hooks = TraceHooks{}; }

void trace_message(const char *message) {
    if (g_hooks.message) g_hooks.message(message);
}

void trace_buffer_label(ALuint buffer, const char *label) {
    if (g_hooks.buffer_label) g_hooks.buffer_label(buffer, label);
}

void trace_source_label(ALuint source, const char *label) {
    if (g_hooks.source_label) g_hooks.source_label(source, label);
}

// push_scope and pop_scope are set or cleared together, so each push made here is matched by the
// destructor's pop, unless the hooks are cleared while the scope lives.
TraceScope::TraceScope(const char *name) {
    if (g_hooks.push_scope) g_hooks.push_scope(name);
}

TraceScope::~TraceScope() {
    if (g_hooks.pop_scope) g_hooks.pop_scope();
}

}  // namespace velmora::audio
