// find_collisions on 10,000 moving rectangles per tick: the native tree alone, and the
// whole Ruby call (reading 10,000 Hash rects, building the tree, answering the Hash).
// Run: build/bench/collisions_bench [ticks]
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bindings/ffi.h"
#include "geometry/collision_tree.h"

namespace {

// Both passes use this many rectangles, and each pass gives every rectangle a fresh position each
// tick.
constexpr int kRects = 10000;
constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;
using clock_type = std::chrono::steady_clock;

// Elapsed time in milliseconds as a fraction, from the monotonic steady clock.
double millis_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Rects of 4 to 16 points drifting across the canvas and bouncing off its edges.
struct Mover {
    // The rectangle's top-left corner and size; dx and dy are its velocity in points per tick.
    velmora::geometry::Rect box;
    float dx, dy;
};

// The fixed seed gives every run the same rectangles, and positions up to 16 short of each edge
// keep even the largest inside the canvas at the start.
std::vector<Mover> make_movers() {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> x(0, kWidth - 16), y(0, kHeight - 16), size(4, 16),
        speed(-3, 3);
    std::vector<Mover> movers;
    for (int i = 0; i < kRects; ++i) {
        // The braces fill box as x, y, w, h, so width and height are drawn separately.
        movers.push_back({{x(rng), y(rng), size(rng), size(rng)}, speed(rng), speed(rng)});
    }
    return movers;
}

// The far-edge test uses each rectangle's own size; as with the bunnies, the reversal comes after
// the step, so a rectangle can overshoot an edge by one step.
void step(std::vector<Mover> &movers) {
    for (Mover &m : movers) {
        m.box.x += m.dx;
        m.box.y += m.dy;
        if (m.box.x < 0 || m.box.x + m.box.w > kWidth) m.dx = -m.dx;
        if (m.box.y < 0 || m.box.y + m.box.h > kHeight) m.dy = -m.dy;
    }
}

struct Summary {
    double mean, median, worst;
};

// Takes a copy and sorts it; for an even count the median is the upper middle, element 150 of 300.
// ticks is at least 1, so times is never empty.
Summary summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    return {sum / times.size(), times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char **argv) {
    // A non-numeric or non-positive argument becomes 1 tick.
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::vector<Mover> movers = make_movers();

    // The native tree alone.
    std::vector<velmora::geometry::CollisionEntry> entries(kRects);
    // Filled by find_collision_partners with one value per entry; a negative value counts here as
    // no partner.
    std::vector<int32_t> partners(kRects);
    std::vector<double> native_times;
    size_t colliding = 0;
    for (int t = 0; t < ticks; ++t) {
        step(movers);
        // Each entry's id is its index into movers.
        for (int i = 0; i < kRects; ++i) entries[i] = {movers[i].box, static_cast<uint64_t>(i)};
        // Only the tree call is timed, not the step or the copy into entries.
        const auto start = clock_type::now();
        velmora::geometry::find_collision_partners(entries, partners);
        native_times.push_back(millis_since(start));
        // Summed over all ticks and printed as an average per tick.
        colliding += static_cast<size_t>(
            std::count_if(partners.begin(), partners.end(), [](int32_t p) { return p >= 0; }));
    }

    // The Ruby call on Hash rects.
    mrb_state *mrb = mrb_open();
    ffi_geometry_init(mrb);
    ffi_hash_keys_init(mrb);
    const mrb_sym x = mrb_intern_lit(mrb, "x"), y = mrb_intern_lit(mrb, "y");
    const mrb_sym w = mrb_intern_lit(mrb, "w"), h = mrb_intern_lit(mrb, "h");
    mrb_value rects = mrb_ary_new_capa(mrb, kRects);
    // Holding the array in a global keeps it reachable, so mruby's collector does not free it
    // between calls.
    mrb_gv_set(mrb, mrb_intern_lit(mrb, "$rects"), rects);
    // Sizes never change, so w and h are set once here while x and y are set every tick.
    for (const Mover &m : movers) {
        mrb_value hash = mrb_hash_new(mrb);
        mrb_hash_set(mrb, hash, mrb_symbol_value(w), mrb_float_value(mrb, m.box.w));
        mrb_hash_set(mrb, hash, mrb_symbol_value(h), mrb_float_value(mrb, m.box.h));
        mrb_ary_push(mrb, rects, hash);
    }
    RClass *geometry = mrb_module_get_under(mrb, mrb_module_get(mrb, "Orvik"), "Geometry");
    const mrb_value receiver = mrb_obj_value(geometry);
    std::vector<double> ruby_times;
    size_t answered = 0;
    // The movers carry on from where the native pass left them, so the two passes see different
    // positions.
    for (int t = 0; t < ticks; ++t) {
        step(movers);
        // Restoring the arena each tick lets the 20,000 floats and the result Hash made in this
        // tick be collected instead of piling up as protected values.
        const int arena = mrb_gc_arena_save(mrb);
        for (int i = 0; i < kRects; ++i) {
            const mrb_value hash = RARRAY_PTR(rects)[i];
            mrb_hash_set(mrb, hash, mrb_symbol_value(x), mrb_float_value(mrb, movers[i].box.x));
            mrb_hash_set(mrb, hash, mrb_symbol_value(y), mrb_float_value(mrb, movers[i].box.y));
        }
        // The timing covers the Ruby call alone: reading the Hashes, building the tree and making
        // the answer.
        const auto start = clock_type::now();
        const mrb_value result = mrb_funcall(mrb, receiver, "find_collisions", 1, rects);
        ruby_times.push_back(millis_since(start));
        if (mrb->exc) {
            std::fprintf(stderr, "find_collisions raised\n");
            return 1;
        }
        // The answer is counted by its number of keys.
        answered += static_cast<size_t>(mrb_hash_size(mrb, result));
        mrb_gc_arena_restore(mrb, arena);
    }
    mrb_close(mrb);

    const Summary n = summarise(native_times), r = summarise(ruby_times);
    std::printf("find_collisions, %d moving rects of 4-16 points on 1280x720, %d ticks\n", kRects,
                ticks);
    std::printf(
        "  native tree:        mean %.3f ms  median %.3f ms  worst %.3f ms  (%.0f colliding)\n",
        n.mean, n.median, n.worst, static_cast<double>(colliding) / ticks);
    std::printf("  Ruby call (Hashes): mean %.3f ms  median %.3f ms  worst %.3f ms  (%.0f keys)\n",
                r.mean, r.median, r.worst, static_cast<double>(answered) / ticks);
    return 0;
}
