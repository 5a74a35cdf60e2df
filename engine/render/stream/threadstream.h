#pragma once
// Threadstream: a growable byte buffer handed from one thread to the other.
//
// Every item occupies a multiple of 4 bytes, little-endian:
//   int / size_t / float   one 4-byte slot
//   buffer or string       int32 length L, L bytes, one zero byte, padding to 4
//   absent buffer          int32 -1 and nothing else
// A stream belongs to exactly one thread at a time; the pool and the queue carry the
// only locks. Scalar packers and unpackers are inline: one capacity check, one store,
// one increment, so that a steady-state frame allocates nothing.
#include <SDL.h>

#include <cstdint>
#include <cstring>

extern "C" {

struct threadstream {
    uint8_t *data;       // heap buffer (SDL allocator)
    uint32_t read_pos;   // next byte to unpack
    uint32_t write_pos;  // one past the last packed byte; the readable length
    uint32_t capacity;   // 1024 * 2^k
    int32_t failed;      // set on growth failure or short read; cleared only by recycling
    threadstream *next;  // link while pooled or queued
};

struct threadstreamqueue {
    SDL_mutex *lock;
    SDL_cond *arrived;  // signalled by every put
    threadstream *head;
    threadstream *tail;
    SDL_atomic_t count;
};

// The pool (process-wide, locked).
int threadstream_init(void);
void threadstream_quit(void);

threadstream *threadstream_allocate(void);
void threadstream_free(threadstream *stream);

// Ensures capacity >= write_pos + n without moving write_pos. Writers may then write
// into the claimed space directly and advance write_pos themselves.
int threadstream_claim_space(threadstream *stream, uint32_t n);

int threadstream_pack_buffer(threadstream *stream, const void *bytes, uint32_t length);
int threadstream_pack_string(threadstream *stream, const char *text);
int threadstream_pack_c_string(threadstream *stream, const char *text);

// Both return a pointer into the stream (zero-terminated) or null for the absent marker;
// on a short read the stream fails and a static empty string is returned.
const char *threadstream_unpack_buffer(threadstream *stream, uint32_t *out_length);
const char *threadstream_unpack_string(threadstream *stream, uint32_t *out_length);

// Pack nothing and return 0: triangles are packed record by record
// (threadstream_pack_triangle_values, render/pack/pack_primitives.h).
int threadstream_pack_triangle(threadstream *stream);
int threadstream_pack_triangle_vr(threadstream *stream);

// The queue (FIFO, locked; `count` readable without the lock).
threadstreamqueue *threadstreamqueue_allocate(void);
void threadstreamqueue_putitem(threadstreamqueue *queue, threadstream *stream);
threadstream *threadstreamqueue_getitem(threadstreamqueue *queue);
int threadstreamqueue_getcount(threadstreamqueue *queue);
// Waits until the queue holds an item or `ms` milliseconds pass; answers the count.
int threadstreamqueue_wait(threadstreamqueue *queue, uint32_t ms);
void threadstreamqueue_free(threadstreamqueue *queue);

// Scene header: two ints, the hand-off tick (0 until stamped) and the constant 1.
enum { SCENE_HEADER_BYTES = 8 };
int threadstream_pack_scene_header(threadstream *stream);
void threadstream_stamp_scene_tick(threadstream *stream, int32_t tick);

// ---- inline hot path ------------------------------------------------------------------

inline int threadstream_pack_slot_(threadstream *stream, const void *slot) {
    if (!stream || stream->failed) return 0;
    if (stream->capacity - stream->write_pos < 4 && !threadstream_claim_space(stream, 4)) return 0;
    std::memcpy(stream->data + stream->write_pos, slot, 4);
    stream->write_pos += 4;
    return 1;
}

inline int threadstream_pack_int(threadstream *stream, int32_t value) {
    return threadstream_pack_slot_(stream, &value);
}

inline int threadstream_pack_size_t(threadstream *stream, size_t value) {
    const uint32_t low = static_cast<uint32_t>(value);
    return threadstream_pack_slot_(stream, &low);
}

inline int threadstream_pack_float(threadstream *stream, float value) {
    return threadstream_pack_slot_(stream, &value);
}

inline int threadstream_eos(const threadstream *stream) {
    return !stream || stream->failed || stream->read_pos >= stream->write_pos;
}

inline int threadstream_unpack_slot_(threadstream *stream, void *slot) {
    if (!stream) return 0;
    if (stream->write_pos < 4 || stream->read_pos > stream->write_pos - 4) {
        stream->failed = 1;
        return 0;
    }
    std::memcpy(slot, stream->data + stream->read_pos, 4);
    stream->read_pos += 4;
    return 1;
}

inline int32_t threadstream_unpack_int(threadstream *stream) {
    int32_t value = 0;
    return threadstream_unpack_slot_(stream, &value) ? value : 0;
}

inline size_t threadstream_unpack_size_t(threadstream *stream) {
    uint32_t value = 0;
    return threadstream_unpack_slot_(stream, &value) ? value : 0;
}

inline float threadstream_unpack_float(threadstream *stream) {
    float value = 0.0f;
    return threadstream_unpack_slot_(stream, &value) ? value : 0.0f;
}

}  // extern "C"
