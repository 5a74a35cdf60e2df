// Replays a flood of 10,000 key and mouse-motion events (one frame's worth from a stuck
// key repeat or a fast mouse) into Ruby callbacks that only count, and reports the cost
// per event and per frame of the translation itself. Run: build/bench/input_flood_bench
#include <SDL.h>
#include <mruby.h>
#include <mruby/compile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/input/input_events.h"
#include "host/ruby/ruby_host.h"

namespace {

// Events per frame, alternating key presses and mouse motions.
constexpr int kEvents = 10000;

// Only key_down_raw and mouse_move_relative add to count; the analog and position methods do
// nothing. The script's last expression, the new counter, is what mrb_load_string returns.
const char *const kCounter = R"RUBY(
class FloodCounter
  attr_reader :count
  def initialize; @count = 0; end
  def key_down_raw(k, m); @count += 1; end
  def mouse_move_relative(x, y, rx, ry); @count += 1; end
  [1, 2, 3, 4].each do |p|
    [:left_analog_x, :left_analog_y, :right_analog_x, :right_analog_y].each do |a|
      define_method(:"#{a}_player_#{p}") { |v| nil }
    end
  end
  def left_controller_position(*a); end
  def right_controller_position(*a); end
  def headset_position(*a); end
end
FloodCounter.new
)RUBY";

// The stream holds an int count followed by that many SDL_Event structs copied byte for byte.
threadstream *flood_stream() {
    threadstream *stream = threadstream_allocate();
    threadstream_pack_int(stream, kEvents);
    for (int i = 0; i < kEvents; ++i) {
        SDL_Event e{};
        if (i % 2 == 0) {
            e.type = SDL_KEYDOWN;
            // Even indices press the keys a to z in turn; odd ones move the mouse within 1280x720.
            e.key.keysym.sym = SDLK_a + i % 26;
        } else {
            e.type = SDL_MOUSEMOTION;
            e.motion.x = i % 1280;
            e.motion.y = i % 720;
        }
        // Space is claimed before the copy, and write_pos is then advanced by hand past the event.
        threadstream_claim_space(stream, sizeof e);
        SDL_memcpy(stream->data + stream->write_pos, &e, sizeof e);
        stream->write_pos += sizeof e;
    }
    return stream;
}

}  // namespace

int main(int argc, char **argv) {
    // 20 frames unless an argument says otherwise.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20;
    if (!threadstream_init()) return 1;
    ruby_host host{};
    host.mrb = mrb_open();
    host.runtime = mrb_load_string(host.mrb, kCounter);
    // Registering the counter keeps mruby's collector from freeing it while the replay runs.
    mrb_gc_register(host.mrb, host.runtime);
    render_context context{};
    context.input_queue = threadstreamqueue_allocate();
    context.render_scale = 1.0f;

    double worst = 0, total = 0;
    for (int f = 0; f < frames; ++f) {
        // Each frame queues a fresh stream of kEvents and times only the replay that reads the
        // queue.
        threadstreamqueue_putitem(context.input_queue, flood_stream());
        const auto start = std::chrono::steady_clock::now();
        frame_replay_input_events(&host, &context);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        total += ms;
        if (ms > worst) worst = ms;
    }
    const mrb_int counted = mrb_integer(mrb_funcall(host.mrb, host.runtime, "count", 0));
    std::printf(
        "%d frames of %d events: %.2f ms per frame on average, %.2f ms worst, "
        "%.3f us per event; %lld events delivered\n",
        frames, kEvents, total / frames, worst, total / frames * 1000.0 / kEvents,
        static_cast<long long>(counted));
    threadstreamqueue_free(context.input_queue);
    mrb_close(host.mrb);
    threadstream_quit();
    // Success needs every event counted: 20 frames give 200,000.
    return counted == static_cast<mrb_int>(frames) * kEvents ? 0 : 1;
}
