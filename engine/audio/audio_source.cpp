// Sources: starting, updating and stopping them, for cached files, streamed files, blocks
// of generated samples and generated streams.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>
#include <vector>

#include "audio/audio_log.h"
#include "audio/audio_state.h"
#include "audio/audio_trace.h"

// The queue of a streamed source: its OpenAL buffers and what each queued one holds.
struct audio_stream {
    struct Piece {
        ALuint buffer;
        int64_t first_frame;  // where the piece starts in the file
        int64_t frames;
    };
    std::unique_ptr<velmora::audio::SoundStream> decoder;  // FILE; null for DYNAMIC
    std::vector<ALuint> buffers;                           // all of the source's buffers
    std::vector<ALuint> free_buffers;                      // not queued at the moment
    std::deque<Piece> queued;                              // in queue order
    int64_t next_frame = 0;                                // FILE: the decoder's position
    int64_t played_frames = 0;  // DYNAMIC: frames of pieces already played
    bool at_end = false;        // FILE: the decoder reached the end of the file
    std::vector<uint8_t> scratch;
};

namespace velmora::audio {

namespace {

bool kind_streams(const audio_source *s) { return s->stream != nullptr; }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// OpenAL refuses non-finite positions, negative gains and pitches (keeping the old value);
// a game's NaN must not leave a sound stuck at its old settings.
void apply_position_gain_pitch(audio_source *s) {
    const audio_settings &st = s->desc.settings;
    alSource3f(s->al_source, AL_POSITION, finite_or(st.x, 0.0f), 0.0f, finite_or(st.y, 0.0f));
    const float gain = std::isnan(st.gain) ? 0.0f : std::clamp(st.gain, 0.0f, 1000.0f);
    const float pitch = std::isnan(st.pitch) ? 1.0f : std::clamp(st.pitch, 0.0f, 255.0f);
    alSourcef(s->al_source, AL_GAIN, gain);
    alSourcef(s->al_source, AL_PITCH, pitch);
}

ALenum float_format(int channels) {
    const AudioState &state = audio_state();
    return channels == 1 ? state.mono_float : state.stereo_float;
}

ALint source_state(const audio_source *s) {
    ALint value = AL_INITIAL;
    alGetSourcei(s->al_source, AL_SOURCE_STATE, &value);
    return value;
}

// Takes the played pieces off the queue; their buffers become free.
void unqueue_processed(audio_source *s) {
    audio_stream &st = *s->stream;
    ALint processed = 0;
    alGetSourcei(s->al_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !st.queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(s->al_source, 1, &buffer);
        st.played_frames += st.queued.front().frames;
        st.queued.pop_front();
        st.free_buffers.push_back(buffer);
    }
}

// Empties the whole queue of a source that is stopped or has never played.
void unqueue_all(audio_source *s) {
    audio_stream &st = *s->stream;
    alSourceStop(s->al_source);
    alSourcei(s->al_source, AL_BUFFER, 0);
    for (const audio_stream::Piece &piece : st.queued) st.free_buffers.push_back(piece.buffer);
    st.queued.clear();
    alSourceRewind(s->al_source);
}

void queue_piece(audio_source *s, ALuint buffer, int64_t first_frame, int64_t frames) {
    alSourceQueueBuffers(s->al_source, 1, &buffer);
    s->stream->queued.push_back({buffer, first_frame, frames});
}

// Asks the game's callback for the next block and queues it in `buffer`.
bool fill_procedural_buffer(audio_source *s, ALuint buffer) {
    TraceScope scope("fill_procedural_buffer");
    if (!audio_state().float_formats) {
        trace_message("uhoh, no float32 support!");
        return false;
    }
    if (s->desc.kind != AUDIO_SOURCE_DYNAMIC) {
        trace_message("uhoh, not a procedural source!");
        return false;
    }
    int32_t count = 0;
    float *samples = s->desc.refill(s->desc.context, &count);
    if (!samples) {
        trace_message("Procedural callback returned NULL, we're done.");
        return false;
    }
    const int channels = s->channels;
    const int32_t usable = count > 0 ? count - count % channels : 0;
    if (usable == 0) {
        SDL_free(samples);
        trace_message("Procedural callback returned no samples, we're done.");
        return false;
    }
    for (int32_t i = 0; i < usable; ++i) {
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
    }
    alBufferData(buffer, float_format(channels), samples,
                 static_cast<ALsizei>(usable * static_cast<int32_t>(sizeof(float))), s->rate);
    SDL_free(samples);
    queue_piece(s, buffer, 0, usable / channels);
    return true;
}

// Decodes the next piece of a streamed file into `buffer` and queues it. At the end of the
// file a looping source goes on from the start.
bool fill_file_buffer(audio_source *s, ALuint buffer) {
    audio_stream &st = *s->stream;
    SoundStream &decoder = *st.decoder;
    const long piece_frames = std::max(1L, static_cast<long>(kStreamPieceSeconds * s->rate));
    st.scratch.resize(static_cast<size_t>(piece_frames) * decoder.frame_bytes());
    long filled = 0;
    const int64_t first = st.next_frame;
    bool wrapped = false;
    while (filled < piece_frames) {
        if (st.at_end) {
            // One pass from the start per piece at most: a file that yields nothing after a
            // seek to its start must not spin here.
            if (!s->desc.settings.looping || wrapped || !decoder.seek(0)) break;
            wrapped = true;
            st.at_end = false;
            st.next_frame = 0;
        }
        const long n =
            decoder.read(st.scratch.data() + filled * decoder.frame_bytes(), piece_frames - filled);
        if (n < 0) {
            log_problem_once("Sound '" + s->entry->path +
                             "' is damaged past this point; it stops there.");
        }
        if (n <= 0) {
            st.at_end = true;
            continue;
        }
        filled += n;
        st.next_frame += n;
    }
    if (filled == 0) return false;
    const ALenum format = al_format_of(decoder.format(), decoder.channels(),
                                       audio_state().mono_float, audio_state().stereo_float);
    alBufferData(buffer, format, st.scratch.data(),
                 static_cast<ALsizei>(filled * decoder.frame_bytes()), s->rate);
    queue_piece(s, buffer, first, filled);
    return true;
}

bool fill_buffer(audio_source *s, ALuint buffer) {
    return s->stream->decoder ? fill_file_buffer(s, buffer) : fill_procedural_buffer(s, buffer);
}

// Refills every free buffer. Returns how many were queued; sets draining when the source
// has nothing more.
int refill_free_buffers(audio_source *s) {
    audio_stream &st = *s->stream;
    int queued = 0;
    while (!s->draining && !st.free_buffers.empty()) {
        const ALuint buffer = st.free_buffers.back();
        if (!fill_buffer(s, buffer)) {
            trace_message(
                "Procedural buffer says stop. Marking source as draining so we don't queue "
                "more.");
            s->draining = 1;
            break;
        }
        st.free_buffers.pop_back();
        ++queued;
    }
    return queued;
}

// The play position in seconds, as OpenAL reports it (streams add what they already played).
float current_playtime(const audio_source *s) {
    if (!kind_streams(s)) {
        ALfloat offset = 0.0f;
        alGetSourcef(s->al_source, AL_SEC_OFFSET, &offset);
        return offset;
    }
    const audio_stream &st = *s->stream;
    ALint sample = 0;
    alGetSourcei(s->al_source, AL_SAMPLE_OFFSET, &sample);
    int64_t frame = 0;
    if (st.decoder) {
        if (st.queued.empty()) return s->applied_playtime;
        const audio_stream::Piece &front = st.queued.front();
        frame = front.first_frame + std::min<int64_t>(sample, front.frames);
        // A looping piece may run on past the end into the start of the file.
        const int64_t total = s->entry->frames;
        if (total > 0 && frame >= total) frame %= total;
    } else {
        frame = st.played_frames + sample;
    }
    return static_cast<float>(static_cast<double>(frame) / s->rate);
}

// Applies a requested play position (clamped: before the start is the start; at or past the
// end is the start of a looping sound and the end of any other, which finishes it).
void apply_playtime(audio_source *s) {
    float t = s->desc.settings.playtime;
    if (!(t >= 0.0f)) t = 0.0f;  // negative or NaN
    bool past_end = false;
    if (s->length > 0.0f && t >= s->length) {
        if (s->desc.settings.looping) {
            t = 0.0f;
        } else {
            t = s->length;
            past_end = true;
        }
    }
    s->applied_playtime = t;
    s->desc.settings.playtime = t;
    if (s->desc.kind == AUDIO_SOURCE_DYNAMIC) return;  // generated as it plays: no seeking
    if (past_end) {
        alSourceStop(s->al_source);
        s->finished = 1;
        return;
    }
    if (!kind_streams(s)) {
        alSourcef(s->al_source, AL_SEC_OFFSET, t);
        return;
    }
    // A streamed file starts decoding again at the new position. The source is left as if
    // it had never played, so that a paused sound stays paused and is not taken for ended.
    audio_stream &st = *s->stream;
    const ALint was = source_state(s);
    unqueue_all(s);
    const auto frame = static_cast<int64_t>(static_cast<double>(t) * s->rate);
    st.at_end = !st.decoder->seek(frame);
    st.next_frame = frame;
    s->draining = 0;
    refill_free_buffers(s);
    if (was == AL_PLAYING && !s->desc.settings.paused) alSourcePlay(s->al_source);
}

void link_at_head(audio_source *s) {
    s->prev = nullptr;
    s->next = audio_playlist;
    if (audio_playlist) audio_playlist->prev = s;
    audio_playlist = s;
}

void unlink(audio_source *s) {
    if (s->prev) {
        s->prev->next = s->next;
    } else if (audio_playlist == s) {
        audio_playlist = s->next;
    }
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
}

bool make_stream(audio_source *s, int buffers) {
    s->stream = new (std::nothrow) audio_stream();
    if (!s->stream) return false;
    s->stream->buffers.resize(static_cast<size_t>(buffers));
    alGetError();
    alGenBuffers(buffers, s->stream->buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        s->stream->buffers.clear();
        return false;
    }
    s->stream->free_buffers.assign(s->stream->buffers.rbegin(), s->stream->buffers.rend());
    return true;
}

// Releases what a source holds; it must already be unlinked.
void destroy_source(audio_source *s) {
    if (s->al_source) {
        alSourceStop(s->al_source);
        alDeleteSources(1, &s->al_source);  // detaches every buffer
    }
    if (s->static_buffer) alDeleteBuffers(1, &s->static_buffer);
    if (s->stream) {
        if (!s->stream->buffers.empty()) {
            alDeleteBuffers(static_cast<ALsizei>(s->stream->buffers.size()),
                            s->stream->buffers.data());
        }
        delete s->stream;
    }
    if (s->entry && !s->entry->streamed) --s->entry->references;
    if (s->desc.kind == AUDIO_SOURCE_DYNAMIC && s->desc.release) s->desc.release(s->desc.context);
    delete s;
}

bool valid_generated(const audio_source_description &d) {
    if (d.channels < 1 || d.channels > 2) return false;
    if (d.rate < kMinSampleRate || d.rate > kMaxSampleRate) return false;
    if (d.kind == AUDIO_SOURCE_STATIC) return d.samples && d.sample_count >= d.channels;
    return d.refill != nullptr;
}

// Kind-specific set-up of a new source. False when it cannot play (already logged).
bool prepare_static(audio_source *s, const audio_source_description &d) {
    const int32_t usable = d.sample_count - d.sample_count % d.channels;
    std::vector<float> samples(d.samples, d.samples + usable);
    for (float &v : samples) {
        if (!std::isfinite(v)) v = 0.0f;
    }
    alGetError();
    alGenBuffers(1, &s->static_buffer);
    if (alGetError() != AL_NO_ERROR) {
        s->static_buffer = 0;
        log_problem_once("Couldn't play a generated sound: no OpenAL buffer could be made.");
        return false;
    }
    alBufferData(s->static_buffer, float_format(d.channels), samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(float)), d.rate);
    if (alGetError() != AL_NO_ERROR) {
        log_problem_once("Couldn't play a generated sound: the device refused its samples.");
        return false;
    }
    alSourcei(s->al_source, AL_BUFFER, static_cast<ALint>(s->static_buffer));
    alSourcei(s->al_source, AL_LOOPING, d.settings.looping ? AL_TRUE : AL_FALSE);
    s->length = static_cast<float>(usable / d.channels) / static_cast<float>(d.rate);
    return true;
}

bool prepare_dynamic(audio_source *s) {
    if (!make_stream(s, 2)) {
        log_problem_once("Couldn't play a generated stream: no OpenAL buffers could be made.");
        return false;
    }
    s->length = 0.0f;
    s->draining = 0;
    audio_stream &st = *s->stream;
    if (!fill_buffer(s, st.free_buffers.back())) {
        trace_message("Failed to fill first procedural buffer!");
        s->finished = 1;
        s->desc.settings.paused = 1;
        return true;
    }
    st.free_buffers.pop_back();
    if (!fill_buffer(s, st.free_buffers.back())) {
        trace_message("Failed to fill second procedural buffer!");
        s->draining = 1;
    } else {
        st.free_buffers.pop_back();
    }
    return true;
}

bool prepare_file(audio_source *s, audio_cache_entry *entry) {
    s->entry = entry;
    s->channels = entry->channels;
    s->rate = entry->rate;
    if (!entry->streamed) {
        ++entry->references;
        alSourcei(s->al_source, AL_BUFFER, static_cast<ALint>(entry->buffer));
        alSourcei(s->al_source, AL_LOOPING, s->desc.settings.looping ? AL_TRUE : AL_FALSE);
        const uint32_t frame_bytes = static_cast<uint32_t>(entry->channels * (entry->bits / 8));
        s->length = static_cast<float>(entry->size / frame_bytes) / static_cast<float>(entry->rate);
        return true;
    }
    std::string why;
    std::unique_ptr<SoundStream> decoder = entry->codec == Codec::ogg
                                               ? open_ogg_stream(entry->path.c_str(), why)
                                               : open_mp3_stream(entry->path.c_str(), why);
    if (!decoder) {
        log_load_failure(entry->path, "Couldn't stream sound '" + entry->path + "': " + why);
        return false;
    }
    if (!make_stream(s, AUDIO_STREAM_BUFFERS)) {
        log_problem_once("Couldn't stream sound '" + entry->path +
                         "': no OpenAL buffers could be made.");
        return false;
    }
    s->stream->decoder = std::move(decoder);
    s->length = entry->frames > 0 ? static_cast<float>(static_cast<double>(entry->frames) /
                                                       static_cast<double>(entry->rate))
                                  : 0.0f;
    // Looping for a queue is done by decoding from the start again, never by OpenAL.
    alSourcei(s->al_source, AL_LOOPING, AL_FALSE);
    if (refill_free_buffers(s) == 0) {
        log_problem_once("Sound '" + entry->path + "' has no samples to stream.");
        return false;
    }
    return true;
}

}  // namespace

}  // namespace velmora::audio

using namespace velmora::audio;

extern "C" {

audio_source *audio_play_source(const audio_source_description *description) {
    TraceScope scope("audio_play_source");
    if (!description) return nullptr;
    const audio_source_description &d = *description;
    // A dynamic source's context belongs to the source from here on, also when it fails.
    auto fail = [&d]() -> audio_source * {
        if (d.kind == AUDIO_SOURCE_DYNAMIC && d.release) d.release(d.context);
        return nullptr;
    };
    AudioState &state = audio_state();
    if (!audio_ensure_context()) return fail();  // no device: silence, said once

    audio_cache_entry *entry = nullptr;
    switch (d.kind) {
        case AUDIO_SOURCE_STATIC:
        case AUDIO_SOURCE_DYNAMIC:
            trace_message(d.kind == AUDIO_SOURCE_STATIC ? "static procedural audio"
                                                        : "dynamic procedural audio");
            if (!state.float_formats || !valid_generated(d)) {
                trace_message("bogus params supplied");
                log_problem_once(
                    "Couldn't play a generated sound: it needs 1 or 2 channels, a sample rate "
                    "from 1 to 768000 and samples.");
                return fail();
            }
            break;
        case AUDIO_SOURCE_FILE:
            trace_message("audio from a file");
            if (!d.path) return nullptr;
            entry = state.cache.acquire(d.path, state.float_formats, state.mono_float,
                                        state.stereo_float);
            if (!entry) return nullptr;
            break;
        default:
            trace_message("unkown audio source input type?!");
            log_problem_once("Couldn't play a sound of unknown kind " + std::to_string(d.kind) +
                             ".");
            return nullptr;
    }

    auto *s = new (std::nothrow) audio_source();
    if (!s) {
        trace_message("Out of memory!");
        return fail();
    }
    s->desc = d;
    s->desc.samples = nullptr;  // the caller's; not kept
    s->desc.sample_count = 0;
    s->desc.path = entry ? entry->path.c_str() : nullptr;
    s->channels = d.channels;
    s->rate = d.rate;
    alGetError();
    alGenSources(1, &s->al_source);
    if (alGetError() != AL_NO_ERROR || s->al_source == 0) {
        s->al_source = 0;
        log_problem_once("Couldn't play another sound: the device has no more voices.");
        destroy_source(s);  // releases a dynamic source's context
        return nullptr;
    }
    if (entry) trace_source_label(s->al_source, entry->path.c_str());

    bool ready = false;
    switch (d.kind) {
        case AUDIO_SOURCE_STATIC:
            ready = prepare_static(s, d);
            break;
        case AUDIO_SOURCE_DYNAMIC:
            ready = prepare_dynamic(s);
            break;
        default:
            ready = prepare_file(s, entry);
            break;
    }
    if (!ready) {
        destroy_source(s);
        return nullptr;
    }

    apply_position_gain_pitch(s);
    s->applied_playtime = 0.0f;
    if (s->desc.settings.playtime != s->applied_playtime) apply_playtime(s);
    if (!s->desc.settings.paused && !s->finished) alSourcePlay(s->al_source);

    s->serial = state.next_serial++;
    state.by_serial[s->serial] = s;
    link_at_head(s);
    return s;
}

void audio_update_source(audio_source *s) {
    TraceScope scope("audio_update_source");
    if (!s || s->finished) return;
    const audio_settings &st = s->desc.settings;
    if (s->desc.kind != AUDIO_SOURCE_DYNAMIC && !kind_streams(s)) {
        alSourcei(s->al_source, AL_LOOPING, st.looping ? AL_TRUE : AL_FALSE);
    }
    if (st.playtime != s->applied_playtime) apply_playtime(s);
    if (s->finished) return;
    apply_position_gain_pitch(s);
    ALint state = source_state(s);
    if (st.paused) {
        if (state == AL_PLAYING) {
            alSourcePause(s->al_source);
        } else if (state == AL_STOPPED) {
            trace_message("Marking source as finished.");
            s->finished = 1;
        }
    } else {
        if (kind_streams(s)) {
            unqueue_processed(s);
            // A looping file that ran out goes on from the start once looping is set again.
            if (s->stream->decoder && s->draining && st.looping) s->draining = 0;
            if (!s->draining && refill_free_buffers(s) > 0 && state == AL_STOPPED) {
                trace_message("Streaming source appears to have suffered buffer queue starvation.");
                state = AL_PAUSED;
            }
        }
        if (state == AL_INITIAL || state == AL_PAUSED) {
            alSourcePlay(s->al_source);
        } else if (state == AL_STOPPED) {
            trace_message("Marking source as finished.");
            s->finished = 1;
        }
    }
    if (s->finished) return;
    if (state != AL_INITIAL) s->applied_playtime = current_playtime(s);
    s->desc.settings.playtime = s->applied_playtime;
}

void audio_stop_source(audio_source *s) {
    if (!s) return;
    TraceScope scope("audio_stop_source");
    unlink(s);
    audio_state().by_serial.erase(s->serial);
    destroy_source(s);
}

void audio_reconcile_begin(void) { ++audio_state().pass; }

audio_source *audio_find_source(uint64_t serial) {
    AudioState &state = audio_state();
    auto found = state.by_serial.find(serial);
    return found == state.by_serial.end() ? nullptr : found->second;
}

int audio_claim_source(audio_source *s) {
    const uint64_t pass = audio_state().pass;
    if (s->kept_frame == pass) return 0;
    s->kept_frame = pass;
    return 1;
}

void audio_reconcile_end(void) {
    const uint64_t pass = audio_state().pass;
    audio_source *s = audio_playlist;
    while (s) {
        audio_source *next = s->next;
        if (s->kept_frame != pass || s->finished) audio_stop_source(s);
        s = next;
    }
}

}  // extern "C"
