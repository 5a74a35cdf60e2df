// The Ruby work of a simulation frame: loading listed files, reporting rates and sizes,
// the tick, walking the render passes into the scene stream, and forwarding log entries.
#include "host/ruby/ruby_frame.h"

#include <SDL.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cstring>
#include <string>

#include "host/core/cvar.h"
#include "host/core/fileutil.h"
#include "host/core/log.h"
#include "host/ruby/ruby_host.h"
#include "render/pack/pack_primitives.h"
#include "render/pack/ruby_cache.h"
#include "render/render_context.h"
#include "render/stream/scene_command.h"
#include "render/stream/threadstream_ruby.h"

namespace velmora {
namespace {

// The room for a loader's error text for one file; the buffer is on the stack, once per file
// loaded.
constexpr size_t kReloadErrorTextSize = 3000;

// The number of entries in kWalkOrder and in FrameNames::collections; the two tables are indexed
// together.
constexpr size_t kCollectionCount = 16;

// Method names the frame calls, kept with the interpreter (render/pack/ruby_cache.h).
struct FrameNames {
    // Interned once per interpreter by fill, so each call passes a symbol instead of looking up a
    // name.
    mrb_sym get_ruby_reload_list, to_s, current_fps, device_and_render_sizes, set_resize_occurred,
        reload_complete, pixel_arrays, passes, take_screenshot, target, render_transient,
        render_width, render_height, background_color, clear_before_render, primitives, draw_solid,
        draw_primitive, draw_label, draw_border, draw_sprite, draw_line, draw_screenshots,
        primitive_marker, quit_requested, new_log_entry, sprite, line, load_status, ready;
    // collections[c] is the symbol for kWalkOrder[c].name.
    mrb_sym collections[kCollectionCount];  // in walk order

    static void fill(mrb_state *mrb, FrameNames &names);
};

// The names of the frame being run (set by ruby_frame_init and ruby_frame_begin).
const FrameNames *g_sym = nullptr;

// call0 and call1 pass no argument or one argument to ruby_call_id.
mrb_value call0(mrb_state *mrb, mrb_value receiver, mrb_sym method) {
    return ruby_call_id(mrb, receiver, method, 0, nullptr);
}

mrb_value call1(mrb_state *mrb, mrb_value receiver, mrb_sym method, mrb_value arg) {
    return ruby_call_id(mrb, receiver, method, 1, &arg);
}

// Only the last dot counts, compared without case: "a.RBC" matches, while "a.rbc.rb" and a name
// without a dot do not.
bool has_extension_rbc(const char *path) {
    const char *dot = std::strrchr(path, '.');
    return dot && SDL_strcasecmp(dot, ".rbc") == 0;
}

// Loads every file the runtime listed, removing each from the front of the very Array the
// runtime handed out (files required while loading are appended to it). Returns how many
// files the list held when it was handed out.
mrb_int load_reload_list(ruby_host *host) {
    mrb_state *mrb = host->mrb;
    mrb_value list = call0(mrb, host->runtime, g_sym->get_ruby_reload_list);
    if (!mrb_array_p(list)) return 0;
    // The count is taken before loading, so files that loading appends are still loaded in this
    // loop but are not counted.
    mrb_int n = RARRAY_LEN(list);
    while (mrb_array_p(list) && RARRAY_LEN(list) > 0) {
        // Each file gets its own arena mark, so the objects made while loading one file do not
        // pile up over a long list.
        int arena = mrb_gc_arena_save(mrb);
        mrb_value first = mrb_ary_shift(mrb, list);
        mrb_value path = call0(mrb, first, g_sym->to_s);
        const char *name = ruby_string_text(mrb, path);
        // A to_s that returns a non-string is skipped without a message. A string holding NUL is
        // logged through ruby_log_text, which shows each NUL as \0.
        if (!name && mrb_string_p(path)) {
            std::string line = "* Failed to reload ";
            line.append(RSTRING_PTR(path), static_cast<size_t>(RSTRING_LEN(path)));
            line += "\nA file name cannot hold a NUL byte.";
            ruby_log_text(line.data(), line.size());
        } else if (name) {
            size_t len = 0;
            void *content = loadfile(name, &len);
            if (content) {
                char errors[kReloadErrorTextSize];
                const int loaded =
                    has_extension_rbc(name)
                        ? ruby_load_bytecode(mrb, static_cast<const uint8_t *>(content), len,
                                             errors, sizeof errors)
                        : ruby_load_source(mrb, static_cast<const char *>(content), len, name,
                                           errors, sizeof errors);
                if (!loaded) SDL_Log("* Failed to reload %s\n%s", name, errors);
                // Reported after every file, so an exception left by one file is logged once
                // instead of being carried into the next.
                ruby_report_pending_exception(mrb);
                SDL_free(content);
            }
        }
        mrb_gc_arena_restore(mrb, arena);
    }
    return n;
}

// Packs one element with the host's drawing object in place, then reports anything the
// packing raised.
void pack_with(ruby_host *host, mrb_value element,
               void (*pack)(mrb_state *, mrb_value runtime, mrb_value value)) {
    // The drawing object is set again before every element, right before the packer runs.
    threadstream_set_ffi_draw(host->ffi_draw);
    pack(host->mrb, host->runtime, element);
    ruby_report_pending_exception(host->mrb);
}

// mrb_test is false only for nil and false, so 0 and empty strings count as true.
bool truthy(mrb_value v) { return mrb_test(v); }

void report_display_sizes(ruby_host *host, render_context *context) {
    display_report d;
    // When no display report is waiting, nothing is sent to the runtime this frame.
    if (!render_context_take_display_report(context, &d)) return;
    mrb_state *mrb = host->mrb;
    // A zero render scale is treated as 1, so that the divisions below stay finite.
    const float r = d.render_scale != 0.0f ? d.render_scale : 1.0f;
    const int ox = static_cast<int>(static_cast<float>(d.offset_x) / r);
    const int oy = static_cast<int>(static_cast<float>(d.offset_y) / r);
    const int aw = static_cast<int>(static_cast<float>(d.logical_width) / r);
    const int ah = static_cast<int>(static_cast<float>(d.logical_height) / r);
    // A grid origin x of 640 is taken as a centred grid, which shifts the left and bottom edges by
    // half of 1280×720.
    const bool centred = d.grid_origin_x == 640;
    int32_t *allscreen = cvar_get_bool("game_metadata.allscreen");
    int values[8] = {0, 1280, 720, 0, 1280, 720, 0, 0};
    // A missing cvar keeps the plain 1280×720 values. For example, with allscreen centred, ox =
    // 100 and oy = 50, the first six values become -740, 1380, 770, -410, aw and ah.
    if (allscreen && *allscreen) {
        int all[8] = {(centred ? -640 : 0) - ox,
                      ox + 1280,
                      oy + 720,
                      (centred ? -360 : 0) - oy,
                      aw,
                      ah,
                      ox,
                      oy};
        std::memcpy(values, all, sizeof values);
    }
    // The 12 arguments are the 8 values above, the output width and height, the render scale as a
    // float, and the scale percentage.
    mrb_value argv[12];
    for (int i = 0; i < 8; ++i) argv[i] = mrb_fixnum_value(values[i]);
    argv[8] = mrb_fixnum_value(d.output_width);
    argv[9] = mrb_fixnum_value(d.output_height);
    argv[10] = mrb_float_value(mrb, r);
    argv[11] = mrb_fixnum_value(d.scale_percent);
    ruby_call_id(mrb, host->runtime, g_sym->device_and_render_sizes, 12, argv);
}

// Packs one pass's header words: background colour, target, size, transient, clear.
void pack_pass_header(ruby_host *host, threadstream *stream, mrb_value pass) {
    mrb_state *mrb = host->mrb;
    mrb_value runtime = host->runtime;
    mrb_value target = call1(mrb, runtime, g_sym->target, pass);
    mrb_value transient = call1(mrb, runtime, g_sym->render_transient, pass);
    mrb_value width = call1(mrb, runtime, g_sym->render_width, pass);
    mrb_value height = call1(mrb, runtime, g_sym->render_height, pass);
    mrb_value color = call0(mrb, pass, g_sym->background_color);
    mrb_value clear = call0(mrb, pass, g_sym->clear_before_render);
    // A missing colour entry, or a colour that is not an Array, is passed as nil and packed as 0.
    for (mrb_int i = 0; i < 4; ++i) {
        mrb_value c =
            mrb_array_p(color) && i < RARRAY_LEN(color) ? RARRAY_PTR(color)[i] : mrb_nil_value();
        threadstream_pack_int(stream, threadstream_ruby_to_int(c, 0));
    }
    // A target that is neither nil nor a String is converted with to_s. If the result is still not
    // a String, a null string is packed.
    if (!mrb_nil_p(target) && !mrb_string_p(target)) target = call0(mrb, target, g_sym->to_s);
    threadstream_pack_ruby_string(stream, mrb_string_p(target) ? mrb_str_ptr(target) : nullptr);
    threadstream_pack_int(stream, threadstream_ruby_to_int(width, 0));
    threadstream_pack_int(stream, threadstream_ruby_to_int(height, 0));
    // The header words go in a fixed order: four colour words, target, width, height, transient,
    // clear.
    threadstream_pack_int(stream, truthy(transient) ? 1 : 0);
    threadstream_pack_int(stream, truthy(clear) ? 1 : 0);
}

enum class ElementRoute { solid, sprite, primitive, label, line, border };

// One element of a collection: packed natively where the packer exists, otherwise drawn
// by the runtime's Ruby method of that kind when the runtime has one.
void draw_element(ruby_host *host, threadstream *stream, ElementRoute route, mrb_value e) {
    mrb_state *mrb = host->mrb;
    mrb_value runtime = host->runtime;
    // A runtime without the method skips the element without a message.
    auto ruby_draw = [&](mrb_sym method) {
        if (mrb_respond_to(mrb, runtime, method)) call1(mrb, runtime, method, e);
    };
    switch (route) {
        case ElementRoute::sprite:
            pack_with(host, e, threadstream_pack_sprite_primitive);
            return;
        case ElementRoute::line:
            if (mrb_nil_p(e)) return;
            pack_with(host, e, threadstream_pack_line_primitive);
            return;
        case ElementRoute::solid:
            if (!mrb_nil_p(e)) ruby_draw(g_sym->draw_solid);
            return;
        case ElementRoute::label:
            if (!mrb_nil_p(e)) ruby_draw(g_sym->draw_label);
            return;
        case ElementRoute::border:
            if (!mrb_nil_p(e)) ruby_draw(g_sym->draw_border);
            return;
        case ElementRoute::primitive: {
            if (mrb_nil_p(e)) return;
            // A Hash whose primitive_marker answers :sprite or :line is packed natively like a
            // sprite or line element; anything else goes to draw_primitive.
            if (mrb_hash_p(e) && mrb_respond_to(mrb, e, g_sym->primitive_marker)) {
                mrb_value marker = call0(mrb, e, g_sym->primitive_marker);
                if (mrb_symbol_p(marker) && mrb_symbol(marker) == g_sym->sprite) {
                    draw_element(host, stream, ElementRoute::sprite, e);
                    return;
                }
                if (mrb_symbol_p(marker) && mrb_symbol(marker) == g_sym->line) {
                    draw_element(host, stream, ElementRoute::line, e);
                    return;
                }
            }
            ruby_draw(g_sym->draw_primitive);
            return;
        }
    }
}

void draw_collection(ruby_host *host, threadstream *stream, mrb_value pass, mrb_sym name,
                     ElementRoute route) {
    mrb_state *mrb = host->mrb;
    mrb_value collection = call0(mrb, pass, name);
    if (!mrb_array_p(collection)) return;
    // Index by index: a Ruby draw method may change the collection while it is walked.
    for (mrb_int i = 0; mrb_array_p(collection) && i < RARRAY_LEN(collection); ++i) {
        // Each element gets its own arena mark, so a large collection does not grow the GC arena
        // for the whole pass.
        int arena = mrb_gc_arena_save(mrb);
        draw_element(host, stream, route, RARRAY_PTR(collection)[i]);
        mrb_gc_arena_restore(mrb, arena);
    }
}

struct CollectionWalk {
    const char *name;
    ElementRoute route;
    bool development_only;
};

// This order is the order in which elements reach the stream. Entries marked true are skipped when
// host->production is set.
const CollectionWalk kWalkOrder[kCollectionCount] = {
    {"solids", ElementRoute::solid, false},
    {"static_solids", ElementRoute::solid, false},
    {"sprites", ElementRoute::sprite, false},
    {"static_sprites", ElementRoute::sprite, false},
    {"primitives", ElementRoute::primitive, false},
    {"static_primitives", ElementRoute::primitive, false},
    {"labels", ElementRoute::label, false},
    {"static_labels", ElementRoute::label, false},
    {"lines", ElementRoute::line, false},
    {"static_lines", ElementRoute::line, false},
    {"borders", ElementRoute::border, false},
    {"static_borders", ElementRoute::border, false},
    {"debug", ElementRoute::primitive, true},
    {"static_debug", ElementRoute::primitive, true},
    {"reserved", ElementRoute::primitive, false},
    {"static_reserved", ElementRoute::primitive, false},
};

void FrameNames::fill(mrb_state *mrb, FrameNames &n) {
    auto s = [mrb](const char *name) { return mrb_intern_cstr(mrb, name); };
    n.get_ruby_reload_list = s("get_ruby_reload_list");
    n.to_s = s("to_s");
    n.current_fps = s("current_fps");
    n.device_and_render_sizes = s("device_and_render_sizes");
    n.set_resize_occurred = s("set_resize_occurred");
    n.reload_complete = s("reload_complete");
    n.pixel_arrays = s("pixel_arrays");
    n.passes = s("passes");
    n.take_screenshot = s("take_screenshot");
    n.target = s("target");
    n.render_transient = s("render_transient");
    n.render_width = s("render_width");
    n.render_height = s("render_height");
    n.background_color = s("background_color");
    n.clear_before_render = s("clear_before_render");
    n.primitives = s("primitives");
    n.draw_solid = s("draw_solid");
    n.draw_primitive = s("draw_primitive");
    n.draw_label = s("draw_label");
    n.draw_border = s("draw_border");
    n.draw_sprite = s("draw_sprite");
    n.draw_line = s("draw_line");
    n.draw_screenshots = s("draw_screenshots");
    n.primitive_marker = s("primitive_marker");
    // The Ruby method name ends in '?', although the field does not.
    n.quit_requested = s("quit_requested?");
    n.new_log_entry = s("new_log_entry");
    n.sprite = s("sprite");
    n.line = s("line");
    n.load_status = s("load_status");
    n.ready = s("ready");
    // The collection names are taken from kWalkOrder, so reordering that table reorders
    // collections with it.
    for (size_t c = 0; c < kCollectionCount; ++c) n.collections[c] = s(kWalkOrder[c].name);
}

// The cached names, or (when memory for the cache runs out) names interned now.
const FrameNames *frame_names(mrb_state *mrb) {
    if (const FrameNames *cached = ruby_names<FrameNames>(mrb)) return cached;
    // The fallback is a single static refilled on each call, so it always holds the names of the
    // last interpreter asked.
    static FrameNames uncached;
    FrameNames::fill(mrb, uncached);
    return &uncached;
}

void pack_passes(ruby_host *host, threadstream *stream) {
    mrb_state *mrb = host->mrb;
    mrb_value runtime = host->runtime;
    // The stream layout is: the passes command, the pass count and the screenshot flag, then each
    // pass's header, its elements and an end-of-pass word.
    threadstream_pack_int(stream, SCENE_CMD_PASSES);
    mrb_value passes = call0(mrb, runtime, g_sym->passes);
    const mrb_int count = mrb_array_p(passes) ? RARRAY_LEN(passes) : 0;
    threadstream_pack_int(stream, static_cast<int32_t>(count));
    // Screenshots are drawn once, after every pass has been packed.
    const bool screenshot = truthy(call0(mrb, runtime, g_sym->take_screenshot));
    threadstream_pack_int(stream, screenshot ? 1 : 0);
    // A runtime that defines primitives packs each pass's elements itself, and the native
    // collection walk is then skipped.
    const bool runtime_packs = mrb_respond_to(mrb, runtime, g_sym->primitives);
    for (mrb_int i = 0; i < count; ++i) {
        int arena = mrb_gc_arena_save(mrb);
        // The count was written before the walk, so if the passes Array shrinks meanwhile, nil
        // passes are packed to keep the written count true.
        mrb_value pass = i < RARRAY_LEN(passes) ? RARRAY_PTR(passes)[i] : mrb_nil_value();
        pack_pass_header(host, stream, pass);
        if (runtime_packs) {
            call1(mrb, runtime, g_sym->primitives, pass);
        } else {
            for (size_t c = 0; c < kCollectionCount; ++c) {
                const CollectionWalk &walk = kWalkOrder[c];
                if (walk.development_only && host->production) continue;
                draw_collection(host, stream, pass, g_sym->collections[c], walk.route);
            }
        }
        threadstream_pack_int(stream, SCENE_CMD_END_OF_PASS);
        mrb_gc_arena_restore(mrb, arena);
    }
    if (screenshot && mrb_respond_to(mrb, runtime, g_sym->draw_screenshots)) {
        call0(mrb, runtime, g_sym->draw_screenshots);
    }
}

void forward_log_entry(void *context, const log_entry *entry) {
    auto *host = static_cast<ruby_host *>(context);
    mrb_state *mrb = host->mrb;
    int arena = mrb_gc_arena_save(mrb);
    mrb_value argv[4] = {
        mrb_int_value(mrb, entry->level),
        mrb_int_value(mrb, entry->ticks),
        mrb_str_new_cstr(mrb, entry->subsystem ? entry->subsystem : ""),
        mrb_str_new_cstr(mrb, entry->message ? entry->message : ""),
    };
    ruby_call_id(mrb, host->runtime, g_sym->new_log_entry, 4, argv);
    mrb_gc_arena_restore(mrb, arena);
}

}  // namespace

void ruby_frame_init(ruby_host *host) {
    // Nothing is interned until an interpreter exists.
    if (host->mrb) g_sym = frame_names(host->mrb);
}

int ruby_frame_begin(ruby_host *host) {
    // The names are looked up again at each frame start, since the interpreter may have changed.
    // The mark returned is the one ruby_frame_end restores.
    g_sym = frame_names(host->mrb);
    return mrb_gc_arena_save(host->mrb);
}

void ruby_frame_end(ruby_host *host, int mark) { mrb_gc_arena_restore(host->mrb, mark); }

// Returns the length of the reload list at the moment the runtime handed it out.
int64_t ruby_frame_load_reload_list(ruby_host *host) { return load_reload_list(host); }

void ruby_frame_report_rates(ruby_host *host, uint32_t simulation_fps, uint32_t render_fps) {
    mrb_value fps[2] = {mrb_fixnum_value(simulation_fps), mrb_fixnum_value(render_fps)};
    ruby_call_id(host->mrb, host->runtime, g_sym->current_fps, 2, fps);
}

void ruby_frame_report_display(ruby_host *host, render_context *context) {
    report_display_sizes(host, context);
}

void ruby_frame_report_resize(ruby_host *host, bool resized) {
    call1(host->mrb, host->runtime, g_sym->set_resize_occurred, mrb_bool_value(resized));
}

void ruby_frame_tick(ruby_host *host, uint32_t tick_ms) {
    mrb_value tick = mrb_fixnum_value(static_cast<mrb_int>(tick_ms));
    // The tick method's symbol is kept on the host rather than in FrameNames.
    ruby_call_id(host->mrb, host->runtime, host->sym_sdl_tick, 1, &tick);
}

void ruby_frame_after_tick(ruby_host *host, bool reloaded) {
    mrb_state *mrb = host->mrb;
    // reload_complete is called only on frames after a reload; pixel_arrays only when the runtime
    // defines it.
    if (reloaded) call0(mrb, host->runtime, g_sym->reload_complete);
    if (mrb_respond_to(mrb, host->runtime, g_sym->pixel_arrays)) {
        call0(mrb, host->runtime, g_sym->pixel_arrays);
    }
}

void ruby_frame_pack_passes(ruby_host *host, threadstream *stream) { pack_passes(host, stream); }

bool ruby_frame_game_ready(ruby_host *host) {
    const mrb_value status = call0(host->mrb, host->runtime, g_sym->load_status);
    // Only the symbol :ready counts; any other status, or a non-symbol, means the game is not
    // ready.
    return mrb_symbol_p(status) && mrb_symbol(status) == g_sym->ready;
}

bool ruby_frame_quit_requested(ruby_host *host) {
    return truthy(call0(host->mrb, host->runtime, g_sym->quit_requested));
}

// The host is the context that forward_log_entry receives with each entry.
void ruby_frame_hand_off_log(ruby_host *host) { log_hand_off(forward_log_entry, host); }

}  // namespace velmora
