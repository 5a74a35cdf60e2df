/*
 * Implements the byte streams that carry packed scene commands between threads, a shared pool that
 * recycles them, and a mutex-guarded FIFO queue that hands them over. A stream grows by doubling
 * from 1024 bytes up to 2 GiB and records any failure in a sticky failed flag. Variable-length
 * items are a 4-byte signed length, the bytes, a zero byte and padding to 4, with -1 marking null.
 * Streams come from threadstream_allocate, pass through threadstreamqueue_putitem and
 * threadstreamqueue_getitem, and return through threadstream_free, which keeps their buffers.
 * Before threadstream_init and after threadstream_quit, streams are allocated and released
 * directly.
 */
#include "render/stream/threadstream.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "host/core/prefault.h"

namespace {

// Capacity of a fresh stream, and where doubling starts for a stream that has none.
constexpr uint32_t kInitialCapacity = 1024;
// Length slot written for a null buffer or string, so unpacking can return null; a length of 0
// still means present and empty.
constexpr int32_t kAbsentLength = -1;
// Returned on a null stream or a bad record so callers always get a readable, empty C string; null
// stays reserved for absent values.
const char kEmptyString[1] = {0};

// A stream that grows past a megabyte holds a scene of thousands of draws, whose packing
// writes the grown part front to back at once: backing up to a megabyte of it in one
// request costs about half of the page faults its first writes would take (the first
// scenes of a big game are fresh streams). Smaller streams, and what lies further ahead,
// are left to be backed as they are written.
constexpr uint64_t kPrefaultFromCapacity = uint64_t{1} << 20;
// Growth from 1 MiB to 2 MiB backs the whole new megabyte; growth from 2 MiB to 4 MiB backs only
// the first megabyte of the new 2 MiB.
constexpr uint64_t kPrefaultAtMost = uint64_t{1} << 20;

// The pool is the one piece of state both threads share besides the queues.
SDL_mutex *g_pool_lock = nullptr;
// Head of a last-in-first-out list of idle streams linked through next; allocate, free and quit
// change it while holding g_pool_lock.
std::atomic<threadstream *> g_pool_head{nullptr};

// Rounds up to a multiple of 4 so each item starts aligned: 9 becomes 12, 8 stays 8.
uint32_t padded(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

void release_stream(threadstream *stream) {
    SDL_free(stream->data);
    SDL_free(stream);
}

// Growth for an item of `size` bytes at write_pos; the size may exceed 32 bits.
int ensure_room(threadstream *stream, uint64_t size) {
    // The failed flag is sticky: once it is set, every later growth refuses, until
    // threadstream_free clears it.
    if (!stream || stream->failed) return 0;
    const uint64_t need = uint64_t{stream->write_pos} + size;
    if (need <= stream->capacity) return 1;
    // Doubles until the item fits: capacity 1024, write_pos 1000 and a 100-byte item need 1100,
    // which grows to 2048.
    uint64_t grown = stream->capacity ? stream->capacity : kInitialCapacity;
    while (grown < need) grown *= 2;
    // The stream is marked failed and its data left untouched.
    if (grown > 0x80000000ull) {  // capacity must stay a 32-bit power-of-two multiple
        stream->failed = 1;
        return 0;
    }
    void *data = SDL_realloc(stream->data, static_cast<size_t>(grown));
    // SDL_realloc leaves the old block in place on failure, so only the flag changes.
    if (!data) {
        stream->failed = 1;
        return 0;
    }
    const uint64_t previous = stream->capacity;
    stream->data = static_cast<uint8_t *>(data);
    stream->capacity = static_cast<uint32_t>(grown);
    // Only the newly added bytes, from the old capacity onwards, are backed.
    if (grown >= kPrefaultFromCapacity)
        velmora::memory_prefault(stream->data + previous,
                                 static_cast<size_t>(std::min(grown - previous, kPrefaultAtMost)));
    return 1;
}

int pack_present(threadstream *stream, const void *bytes, uint64_t length) {
    // The limit keeps the length within the int32 slot and away from the -1 absent marker.
    if (length > 0x7ffffff0ull) {  // does not fit the signed length slot
        if (stream && !stream->failed) stream->failed = 1;
        return 0;
    }
    // length + 5 covers the slot, the data and the zero byte: "abc" takes 4 + 3 + 1 = 8 bytes, and
    // "abcd" takes 9, padded to 12.
    if (!ensure_room(stream, length + 5)) return 0;
    uint8_t *at = stream->data + stream->write_pos;
    const int32_t len = static_cast<int32_t>(length);
    std::memcpy(at, &len, 4);
    if (length) std::memcpy(at + 4, bytes, static_cast<size_t>(length));
    at[4 + length] = 0;
    stream->write_pos = padded(uint64_t{stream->write_pos} + 4 + length + 1);
    return 1;
}

// Absence is a lone -1 slot, with no data and no terminator.
int pack_absent(threadstream *stream) { return threadstream_pack_int(stream, kAbsentLength); }

}  // namespace

extern "C" {

// The inline packers must also exist as exported symbols for native extensions.
__attribute__((used)) static void *const kExportedInlines[] = {
    reinterpret_cast<void *>(&threadstream_pack_int),
    reinterpret_cast<void *>(&threadstream_pack_size_t),
    reinterpret_cast<void *>(&threadstream_pack_float),
    reinterpret_cast<void *>(&threadstream_eos),
    reinterpret_cast<void *>(&threadstream_unpack_int),
    reinterpret_cast<void *>(&threadstream_unpack_size_t),
    reinterpret_cast<void *>(&threadstream_unpack_float),
};

int threadstream_init(void) {
    // The mutex is created once and reused by later calls; the result is 1 when the pool lock
    // exists.
    g_pool_head.store(nullptr);
    if (!g_pool_lock) g_pool_lock = SDL_CreateMutex();
    return g_pool_lock != nullptr;
}

void threadstream_quit(void) {
    if (g_pool_lock) SDL_LockMutex(g_pool_lock);
    // The list is detached under the lock and released outside it. Once the mutex is gone,
    // threadstream_free releases streams instead of pooling them.
    threadstream *stream = g_pool_head.exchange(nullptr);
    if (g_pool_lock) SDL_UnlockMutex(g_pool_lock);
    while (stream) {
        threadstream *next = stream->next;
        release_stream(stream);
        stream = next;
    }
    if (g_pool_lock) SDL_DestroyMutex(g_pool_lock);
    g_pool_lock = nullptr;
}

// Reuses the most recently freed stream, which keeps its grown buffer and capacity. Only with an
// empty or missing pool is a new 1024-byte stream made, where calloc zeroes the positions, flag
// and link. Returns null if either allocation fails.
threadstream *threadstream_allocate(void) {
    threadstream *stream = nullptr;
    if (g_pool_lock) {
        SDL_LockMutex(g_pool_lock);
        stream = g_pool_head.load();
        if (stream) g_pool_head.store(stream->next);
        SDL_UnlockMutex(g_pool_lock);
    }
    if (stream) {
        stream->next = nullptr;
        return stream;
    }
    stream = static_cast<threadstream *>(SDL_calloc(1, sizeof(threadstream)));
    if (!stream) return nullptr;
    stream->data = static_cast<uint8_t *>(SDL_malloc(kInitialCapacity));
    if (!stream->data) {
        SDL_free(stream);
        return nullptr;
    }
    stream->capacity = kInitialCapacity;
    return stream;
}

void threadstream_free(threadstream *stream) {
    if (!stream) return;
    // Cleared before pooling so the next allocate gets an empty stream in working order.
    stream->read_pos = 0;
    stream->write_pos = 0;
    stream->failed = 0;
    if (!g_pool_lock) {  // no pool (not initialised or already shut down): release outright
        release_stream(stream);
        return;
    }
    SDL_LockMutex(g_pool_lock);
    stream->next = g_pool_head.load();
    g_pool_head.store(stream);
    SDL_UnlockMutex(g_pool_lock);
}

// Makes room for n bytes at write_pos without moving write_pos; 0 on failure or on an already
// failed stream.
int threadstream_claim_space(threadstream *stream, uint32_t n) { return ensure_room(stream, n); }

int threadstream_pack_buffer(threadstream *stream, const void *bytes, uint32_t length) {
    // Null bytes pack as absent; non-null bytes with length 0 pack a present, empty buffer.
    if (!bytes) return pack_absent(stream);
    return pack_present(stream, bytes, length);
}

int threadstream_pack_string(threadstream *stream, const char *text) {
    if (!text) return pack_absent(stream);
    return pack_present(stream, text, std::strlen(text));
}

int threadstream_pack_c_string(threadstream *stream, const char *text) {
    // Unlike threadstream_pack_string, this never packs an absent marker.
    return pack_present(stream, text, std::strlen(text));
}

const char *threadstream_unpack_buffer(threadstream *stream, uint32_t *out_length) {
    // Zeroed first so every early return reports length 0.
    if (out_length) *out_length = 0;
    if (!stream) return kEmptyString;
    int32_t length = 0;
    if (!threadstream_unpack_slot_(stream, &length)) return kEmptyString;
    if (length == kAbsentLength) return nullptr;
    // With the data starting at read_pos 4 and length 3, end is 8: bytes 4 to 6 are data, byte 7
    // must be zero, and read_pos moves to padded(8) = 8. Negative lengths other than -1 fail the
    // check below.
    const uint64_t end = uint64_t{stream->read_pos} + static_cast<uint32_t>(length) + 1;
    // The zero byte after the data is what makes the result usable as a C string; a
    // stream without it is corrupt.
    if (length < 0 || end > stream->write_pos || stream->data[end - 1] != 0) {
        stream->failed = 1;
        return kEmptyString;
    }
    // Points into the stream's own buffer, so a reallocation or a reuse of the stream invalidates
    // it.
    const char *text = reinterpret_cast<const char *>(stream->data + stream->read_pos);
    if (out_length) *out_length = static_cast<uint32_t>(length);
    // Clamped so padding after the last item cannot carry read_pos past write_pos.
    stream->read_pos = std::min<uint32_t>(padded(end), stream->write_pos);
    return text;
}

const char *threadstream_unpack_string(threadstream *stream, uint32_t *out_length) {
    return threadstream_unpack_buffer(stream, out_length);
}

int threadstream_pack_triangle(threadstream *) { return 0; }
int threadstream_pack_triangle_vr(threadstream *) { return 0; }

threadstreamqueue *threadstreamqueue_allocate(void) {
    // calloc leaves head, tail and count at zero.
    auto *queue = static_cast<threadstreamqueue *>(SDL_calloc(1, sizeof(threadstreamqueue)));
    if (!queue) return nullptr;
    queue->lock = SDL_CreateMutex();
    queue->arrived = SDL_CreateCond();
    // Either both primitives exist or the queue is freed and null returned.
    if (!queue->lock || !queue->arrived) {
        if (queue->lock) SDL_DestroyMutex(queue->lock);
        if (queue->arrived) SDL_DestroyCond(queue->arrived);
        SDL_free(queue);
        return nullptr;
    }
    return queue;
}

void threadstreamqueue_putitem(threadstreamqueue *queue, threadstream *stream) {
    if (!queue || !stream) return;
    // The appended stream must end the list; the count is raised and one waiter signalled while
    // the lock is held.
    stream->next = nullptr;
    SDL_LockMutex(queue->lock);
    if (queue->tail)
        queue->tail->next = stream;
    else
        queue->head = stream;
    queue->tail = stream;
    SDL_AtomicAdd(&queue->count, 1);
    SDL_CondSignal(queue->arrived);
    SDL_UnlockMutex(queue->lock);
}

int threadstreamqueue_wait(threadstreamqueue *queue, uint32_t ms) {
    if (!queue) return 0;
    SDL_LockMutex(queue->lock);
    // The deadline is fixed once and the remaining time recomputed after each wake, so spurious
    // wakeups neither shorten nor stretch the wait; ms 0 returns at once.
    const uint64_t deadline = SDL_GetTicks64() + ms;
    while (!queue->head) {
        const uint64_t now = SDL_GetTicks64();
        // A wait error also ends the wait early.
        if (now >= deadline || SDL_CondWaitTimeout(queue->arrived, queue->lock,
                                                   static_cast<uint32_t>(deadline - now)) < 0)
            break;
    }
    // Returns the count, 0 after a timeout; no stream is removed, which is getitem's job.
    const int count = SDL_AtomicGet(&queue->count);
    SDL_UnlockMutex(queue->lock);
    return count;
}

threadstream *threadstreamqueue_getitem(threadstreamqueue *queue) {
    if (!queue) return nullptr;
    SDL_LockMutex(queue->lock);
    // First-in-first-out pop from the head; an empty queue gives null.
    threadstream *stream = queue->head;
    if (!stream) {
        queue->head = nullptr;
        queue->tail = nullptr;
    } else {
        queue->head = stream->next;
        if (!queue->head) queue->tail = nullptr;
        stream->next = nullptr;
        SDL_AtomicAdd(&queue->count, -1);
    }
    SDL_UnlockMutex(queue->lock);
    return stream;
}

int threadstreamqueue_getcount(threadstreamqueue *queue) {
    // Read without the lock, so the value may already be stale when used.
    return queue ? SDL_AtomicGet(&queue->count) : 0;
}

void threadstreamqueue_free(threadstreamqueue *queue) {
    // Queued streams go to threadstream_free, back into the pool or released, before the lock and
    // condition are destroyed.
    if (!queue) return;
    while (threadstream *stream = threadstreamqueue_getitem(queue)) threadstream_free(stream);
    SDL_DestroyMutex(queue->lock);
    SDL_DestroyCond(queue->arrived);
    SDL_free(queue);
}

int threadstream_pack_scene_header(threadstream *stream) {
    // Two int slots, 0 then 1; the first, at offset 0, is what threadstream_stamp_scene_tick later
    // overwrites.
    return threadstream_pack_int(stream, 0) && threadstream_pack_int(stream, 1);
}

void threadstream_stamp_scene_tick(threadstream *stream, int32_t tick) {
    // Needs the header's first 4 bytes written, or nothing happens; the tick replaces them in
    // place without moving write_pos.
    if (!stream || stream->write_pos < 4) return;
    std::memcpy(stream->data, &tick, 4);
}

}  // extern "C"
