// The game's sounds: `args.audio` reconciled with the audio layer once a frame.
//
// Each entry is handled under its own mruby protection: a game can put anything into the
// Hash (frozen Hashes, keys whose `hash` raises, inputs whose `to_str` raises), and one bad
// entry must neither stop the others nor unwind through the audio layer. Code between the
// Ruby calls below holds no heap owners of its own, since a raise skips destructors.
#include "bindings/ffi_audio.h"

#include <SDL.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/error.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_log.h"
#include "audio/audio_steps.h"
#include "host/ruby/ruby_host.h"

namespace {

const mrb_data_type sound_handle_type = {"SoundHandle", nullptr};

// Interned at the start of every reconciliation (cheap next to what a frame costs, and an
// interpreter closed and another opened at the same address cannot leave stale ids).
struct AudioSymbols {
    mrb_sym input, x, y, z, gain, pitch, playtime, looping, paused, cptr, length, call, to_str;
};

AudioSymbols g_sym;

void intern_symbols(mrb_state *mrb) {
    auto s = [mrb](const char *name) { return mrb_intern_cstr(mrb, name); };
    g_sym = AudioSymbols{s("input"),  s("x"),        s("y"),       s("z"),      s("gain"),
                         s("pitch"),  s("playtime"), s("looping"), s("paused"), s("cptr"),
                         s("length"), s("call"),     s("to_str")};
}

const AudioSymbols &symbols(mrb_state *) { return g_sym; }

mrb_value sym_value(mrb_sym sym) { return mrb_symbol_value(sym); }

mrb_value make_handle(mrb_state *mrb, RClass *klass, uint64_t serial) {
    return mrb_obj_value(mrb_data_object_alloc(
        mrb, klass, reinterpret_cast<void *>(static_cast<uintptr_t>(serial)), &sound_handle_type));
}

// A short, Ruby-free description of a key for log lines.
std::string key_text(mrb_state *mrb, mrb_value key) {
    if (mrb_symbol_p(key)) {
        mrb_int len = 0;
        const char *name = mrb_sym_name_len(mrb, mrb_symbol(key), &len);
        return ":" + std::string(name ? name : "", name ? static_cast<size_t>(len) : 0);
    }
    if (mrb_string_p(key)) {
        std::string text(RSTRING_PTR(key), static_cast<size_t>(RSTRING_LEN(key)));
        if (text.size() > 60) text = text.substr(0, 60) + "...";
        for (char &c : text) {
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        }
        return "\"" + text + "\"";
    }
    if (mrb_integer_p(key)) return std::to_string(mrb_integer(key));
    return std::string("a ") + mrb_obj_classname(mrb, key) + " key";
}

// A number setting: Floats and Integers as they are; nil or no key gives the default;
// anything else (true, false, Strings...) gives 0.
float number_setting(mrb_state *mrb, mrb_value settings, mrb_sym key, float fallback) {
    const mrb_value v = mrb_hash_fetch(mrb, settings, sym_value(key), mrb_nil_value());
    if (mrb_nil_p(v)) return fallback;
    if (mrb_float_p(v)) return static_cast<float>(mrb_float(v));
    if (mrb_integer_p(v)) return static_cast<float>(mrb_integer(v));
    return 0.0f;
}

audio_settings read_settings(mrb_state *mrb, mrb_value v) {
    const AudioSymbols &k = symbols(mrb);
    audio_settings s{};
    s.x = number_setting(mrb, v, k.x, 0.0f);
    s.y = number_setting(mrb, v, k.y, 0.0f);
    s.z = number_setting(mrb, v, k.z, 0.0f);
    s.gain = number_setting(mrb, v, k.gain, 1.0f);
    s.pitch = number_setting(mrb, v, k.pitch, 1.0f);
    s.playtime = number_setting(mrb, v, k.playtime, 0.0f);
    s.looping = mrb_test(mrb_hash_fetch(mrb, v, sym_value(k.looping), mrb_nil_value())) ? 1 : 0;
    s.paused = mrb_test(mrb_hash_fetch(mrb, v, sym_value(k.paused), mrb_nil_value())) ? 1 : 0;
    return s;
}

// ---- generated sounds --------------------------------------------------------------------

// Converts an Array of numbers into samples; false when an element is not a number.
bool array_to_samples(mrb_value array, std::vector<float> &out) {
    const mrb_int n = RARRAY_LEN(array);
    out.resize(static_cast<size_t>(n));
    const mrb_value *items = RARRAY_PTR(array);
    for (mrb_int i = 0; i < n; ++i) {
        const mrb_value e = items[i];
        if (mrb_float_p(e)) {
            out[static_cast<size_t>(i)] = static_cast<float>(mrb_float(e));
        } else if (mrb_integer_p(e)) {
            out[static_cast<size_t>(i)] = static_cast<float>(mrb_integer(e));
        } else {
            return false;
        }
    }
    return true;
}

// A generated stream's refill context: the game's callable, kept from the collector for as
// long as the source lives.
struct CallableSource {
    mrb_state *mrb;
    mrb_value callable;
    int32_t channels;
    int32_t rate;
};

mrb_value call_callable(mrb_state *mrb, void *data) {
    auto *source = static_cast<CallableSource *>(data);
    return mrb_funcall_argv(mrb, source->callable, symbols(mrb).call, 0, nullptr);
}

// Asks the callable for samples until a tenth of a second is gathered (a callable that
// hands out a few samples at a time would otherwise starve the stream), it returns nil, or
// it has been asked 64 times.
float *callable_refill(void *context, int32_t *sample_count) {
    auto *source = static_cast<CallableSource *>(context);
    mrb_state *mrb = source->mrb;
    const size_t wanted = static_cast<size_t>(source->rate / 10) * source->channels;
    std::vector<float> gathered;
    std::vector<float> block;
    bool more = true;
    for (int call = 0; call < 64 && more && gathered.size() < wanted; ++call) {
        const int arena = mrb_gc_arena_save(mrb);
        mrb_bool failed = false;
        const mrb_value result = mrb_protect_error(mrb, call_callable, source, &failed);
        if (failed) {
            ruby_report_exception(mrb, result);
            more = false;
        } else if (!mrb_array_p(result)) {
            more = false;  // nil (or anything but an Array): the stream is over
        } else if (!array_to_samples(result, block)) {
            velmora::audio::log_problem_once(
                "A generated stream returned something other than numbers; it stops there.");
            more = false;
        } else {
            gathered.insert(gathered.end(), block.begin(), block.end());
        }
        mrb_gc_arena_restore(mrb, arena);
    }
    if (gathered.empty() || gathered.size() > INT32_MAX) return nullptr;
    auto *samples = static_cast<float *>(SDL_malloc(gathered.size() * sizeof(float)));
    if (!samples) return nullptr;
    std::memcpy(samples, gathered.data(), gathered.size() * sizeof(float));
    *sample_count = static_cast<int32_t>(gathered.size());
    return samples;
}

void callable_release(void *context) {
    auto *source = static_cast<CallableSource *>(context);
    mrb_gc_unregister(source->mrb, source->callable);
    delete source;
}

// Channels and rate of a generated sound, checked before any narrowing.
bool read_format(mrb_value channels, mrb_value rate, int32_t &c, int32_t &r) {
    auto whole = [](mrb_value v, mrb_int lo, mrb_int hi, int32_t &out) {
        if (mrb_float_p(v)) {
            const mrb_float f = mrb_float(v);
            if (!(f >= static_cast<mrb_float>(lo) && f <= static_cast<mrb_float>(hi))) return false;
            out = static_cast<int32_t>(f);
            return static_cast<mrb_float>(out) == f;
        }
        if (!mrb_integer_p(v) || mrb_integer(v) < lo || mrb_integer(v) > hi) return false;
        out = static_cast<int32_t>(mrb_integer(v));
        return true;
    };
    return whole(channels, 1, 2, c) && whole(rate, 1, 768000, r);
}

// Starts a generated sound from `[channels, rate, samples or callable]`; null when the Array
// is not one (logged) or the sound cannot start.
audio_source *start_generated(mrb_state *mrb, mrb_value input, const audio_settings &settings,
                              const std::string &key) {
    const std::string bad = "Sound " + key +
                            ": a generated sound is [channels (1 or 2), sample rate, Array of "
                            "samples or something that responds to call]; the entry is removed.";
    int32_t channels = 0, rate = 0;
    if (RARRAY_LEN(input) != 3 ||
        !read_format(RARRAY_PTR(input)[0], RARRAY_PTR(input)[1], channels, rate)) {
        velmora::audio::log_problem_once(bad);
        return nullptr;
    }
    const mrb_value samples = RARRAY_PTR(input)[2];
    audio_source_description d{};
    d.channels = channels;
    d.rate = rate;
    d.settings = settings;
    if (mrb_array_p(samples)) {
        std::vector<float> block;
        if (!array_to_samples(samples, block) || block.size() < static_cast<size_t>(channels) ||
            block.size() > INT32_MAX) {
            velmora::audio::log_problem_once("Sound " + key +
                                             ": generated samples must be numbers, at least one "
                                             "per channel; the entry is removed.");
            return nullptr;
        }
        d.kind = AUDIO_SOURCE_STATIC;
        d.samples = block.data();
        d.sample_count = static_cast<int32_t>(block.size());
        return audio_play_source(&d);
    }
    if (!mrb_respond_to(mrb, samples, symbols(mrb).call)) {
        velmora::audio::log_problem_once(bad);
        return nullptr;
    }
    auto *context = new (std::nothrow) CallableSource{mrb, samples, channels, rate};
    if (!context) return nullptr;
    mrb_gc_register(mrb, samples);
    d.kind = AUDIO_SOURCE_DYNAMIC;
    d.refill = callable_refill;
    d.context = context;
    d.release = callable_release;
    return audio_play_source(&d);  // releases the context itself when it cannot start
}

// ---- one entry ---------------------------------------------------------------------------

struct EntryJob {
    mrb_value audio;
    mrb_value key;
    RClass *handle_class;
};

void remove_entry(mrb_state *mrb, const EntryJob &job) {
    mrb_hash_delete_key(mrb, job.audio, job.key);
}

// Starts the sound a new entry asks for; null (the entry to be removed) when it cannot.
// The Ruby calls come first: texts for the log are made only once nothing can raise.
audio_source *start_entry(mrb_state *mrb, const EntryJob &job, mrb_value v) {
    const AudioSymbols &k = symbols(mrb);
    mrb_value input = mrb_hash_fetch(mrb, v, sym_value(k.input), mrb_nil_value());
    if (!mrb_nil_p(input) && !mrb_string_p(input) && !mrb_array_p(input) &&
        mrb_respond_to(mrb, input, k.to_str)) {
        input = mrb_funcall_argv(mrb, input, k.to_str, 0, nullptr);
    }
    const audio_settings settings = read_settings(mrb, v);
    if (mrb_nil_p(input)) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         " has no input; the entry is removed.");
        return nullptr;
    }
    if (mrb_array_p(input)) return start_generated(mrb, input, settings, key_text(mrb, job.key));
    if (!mrb_string_p(input)) {
        velmora::audio::log_problem_once(
            "Sound " + key_text(mrb, job.key) +
            ": input must be a file path or [channels, rate, samples], not " +
            mrb_obj_classname(mrb, input) + "; the entry is removed.");
        return nullptr;
    }
    if (std::memchr(RSTRING_PTR(input), 0, static_cast<size_t>(RSTRING_LEN(input)))) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         ": the file path holds a NUL byte; the entry is removed.");
        return nullptr;
    }
    audio_source_description d{};
    d.kind = AUDIO_SOURCE_FILE;
    d.path = mrb_string_cstr(mrb, input);
    d.settings = settings;
    return audio_play_source(&d);
}

// The source an entry's handle names, when it can be updated through this entry; null when
// the entry must start a fresh sound. `refuse` is set when the entry is to be removed.
audio_source *source_of_handle(mrb_state *mrb, const EntryJob &job, mrb_value cptr, bool &refuse) {
    uint64_t serial = 0;
    if (!ffi_sound_handle_serial(cptr, &serial)) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         ": cptr is not a sound handle (" +
                                         mrb_obj_classname(mrb, cptr) + "); the entry is removed.");
        refuse = true;
        return nullptr;
    }
    audio_source *source = audio_find_source(serial);
    if (!source) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         ": its handle belongs to a sound that has ended; it "
                                         "starts again as a new sound.");
        return nullptr;
    }
    if (!audio_claim_source(source)) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         ": its handle is already used by another entry; it "
                                         "starts as a new sound of its own.");
        return nullptr;
    }
    return source;
}

mrb_value reconcile_entry(mrb_state *mrb, void *data) {
    const EntryJob &job = *static_cast<EntryJob *>(data);
    const AudioSymbols &k = symbols(mrb);
    const mrb_value v = mrb_hash_fetch(mrb, job.audio, job.key, mrb_undef_value());
    if (mrb_undef_p(v)) return mrb_nil_value();  // removed while the Hash was walked
    if (!mrb_hash_p(v)) {
        remove_entry(mrb, job);
        return mrb_nil_value();
    }
    if (MRB_FROZEN_P(mrb_obj_ptr(v))) {
        velmora::audio::log_problem_once("Sound " + key_text(mrb, job.key) +
                                         ": its settings Hash is frozen, so the sound's handle "
                                         "cannot be kept in it; the entry is removed.");
        remove_entry(mrb, job);
        return mrb_nil_value();
    }
    const mrb_value cptr = mrb_hash_fetch(mrb, v, sym_value(k.cptr), mrb_nil_value());
    audio_source *source = nullptr;
    if (!mrb_nil_p(cptr)) {
        if (!mrb_data_p(cptr)) {
            velmora::audio::log_problem_once(
                "Sound " + key_text(mrb, job.key) + ": cptr is not a sound handle (" +
                mrb_obj_classname(mrb, cptr) + "); the entry is removed.");
            remove_entry(mrb, job);
            return mrb_nil_value();
        }
        bool refuse = false;
        source = source_of_handle(mrb, job, cptr, refuse);
        if (refuse) {
            remove_entry(mrb, job);
            return mrb_nil_value();
        }
        if (source) {
            source->desc.settings = read_settings(mrb, v);
            audio_update_source(source);
        }
    }
    if (!source) {
        source = start_entry(mrb, job, v);
        if (!source) {
            remove_entry(mrb, job);
            return mrb_nil_value();
        }
        audio_claim_source(source);
        mrb_hash_set(mrb, v, sym_value(k.cptr), make_handle(mrb, job.handle_class, source->serial));
        mrb_hash_set(mrb, v, sym_value(k.length), mrb_float_value(mrb, source->length));
    }
    mrb_hash_set(mrb, v, sym_value(k.playtime), mrb_float_value(mrb, source->applied_playtime));
    if (source->finished) {
        mrb_hash_delete_key(mrb, v, sym_value(k.cptr));
        remove_entry(mrb, job);
    }
    return mrb_nil_value();
}

mrb_value remove_entry_protected(mrb_state *mrb, void *data) {
    remove_entry(mrb, *static_cast<EntryJob *>(data));
    return mrb_nil_value();
}

// The class of sound handles: FFI::CPtr when the engine services exist, else a plain
// data class of our own (for hosts made without them).
RClass *handle_class(mrb_state *mrb) {
    RClass *object = mrb->object_class;
    if (mrb_const_defined(mrb, mrb_obj_value(object), mrb_intern_lit(mrb, "FFI"))) {
        const mrb_value ffi = mrb_const_get(mrb, mrb_obj_value(object), mrb_intern_lit(mrb, "FFI"));
        if (mrb_type(ffi) == MRB_TT_MODULE &&
            mrb_const_defined(mrb, ffi, mrb_intern_lit(mrb, "CPtr"))) {
            const mrb_value cptr = mrb_const_get(mrb, ffi, mrb_intern_lit(mrb, "CPtr"));
            if (mrb_type(cptr) == MRB_TT_CLASS &&
                MRB_INSTANCE_TT(mrb_class_ptr(cptr)) == MRB_TT_DATA) {
                return mrb_class_ptr(cptr);
            }
        }
    }
    return nullptr;
}

bool g_frozen_said = false;

}  // namespace

extern "C" {

mrb_value ffi_sound_handle_new(mrb_state *mrb, uint64_t serial) {
    RClass *klass = handle_class(mrb);
    return klass ? make_handle(mrb, klass, serial) : mrb_nil_value();
}

int ffi_sound_handle_serial(mrb_value value, uint64_t *serial) {
    if (!mrb_data_p(value) || DATA_TYPE(value) != &sound_handle_type) return 0;
    *serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(DATA_PTR(value)));
    return 1;
}

// The frame's audio step: the runtime's audio Hash, reconciled.
void audio_frame(ruby_host *host) {
    mrb_state *mrb = host ? host->mrb : nullptr;
    if (!mrb) return;
    const int arena = mrb_gc_arena_save(mrb);
    ffi_audio_reconcile(mrb, ruby_call(mrb, host->runtime, "audio", 0, nullptr));
    mrb_gc_arena_restore(mrb, arena);
}

void ffi_audio_reconcile(mrb_state *mrb, mrb_value audio) {
    if (!mrb) return;
    if (mrb_hash_p(audio) && MRB_FROZEN_P(mrb_obj_ptr(audio))) {
        // Nothing could be written back: the sounds stay as they are until it thaws.
        if (!g_frozen_said) {
            velmora::audio::log_problem_once(
                "args.audio is frozen; sounds are not started, changed or stopped while it is.");
            g_frozen_said = true;
        }
        return;
    }
    RClass *klass = handle_class(mrb);
    intern_symbols(mrb);
    audio_reconcile_begin();
    if (mrb_hash_p(audio) && klass) {
        const int arena = mrb_gc_arena_save(mrb);
        const mrb_value keys = mrb_hash_keys(mrb, audio);
        for (mrb_int i = 0; i < RARRAY_LEN(keys); ++i) {
            EntryJob job{audio, RARRAY_PTR(keys)[i], klass};
            mrb_bool failed = false;
            const mrb_value result = mrb_protect_error(mrb, reconcile_entry, &job, &failed);
            if (failed) {
                ruby_report_exception(mrb, result);
                mrb_protect_error(mrb, remove_entry_protected, &job, &failed);
            }
        }
        mrb_gc_arena_restore(mrb, arena);
    }
    audio_reconcile_end();
}

}  // extern "C"
