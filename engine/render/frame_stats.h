#pragma once
// Frame statistics for measuring the engine from outside: when the cvar
// "renderer.frame_stats" is a number of seconds, the render thread logs every that many
// seconds how many ticks the simulation thread produced, how many frames were presented
// and how many of them showed a new scene, with percentiles of the intervals between new
// scenes; and once, when the first scene that draws in the window was presented (as
// wall-clock time, so that a script can measure start-up to the game's first picture from
// the moment it started the process). Changing the
// setting starts a new period.
#include <cstdint>

extern "C" {

extern uint32_t cvar_renderer_frame_stats;
int register_frame_stats_cvar(void);

// Main thread, once per present: `scenes_taken` scenes were taken off the scene queue this
// turn (one per tick), `fresh` is non-zero when the presented scene is a new one, and
// `drawn` when it drew anything in the window.
void frame_stats_count_present(uint32_t scenes_taken, int fresh, int drawn);

}  // extern "C"

namespace velmora {

// Present-to-present intervals in 0.1 ms bins (the last bin collects everything longer).
class IntervalHistogram {
  public:
    static constexpr int kBins = 2000;  // up to 200 ms
    void add(double milliseconds);
    // The smallest interval (upper edge of its bin, in ms) at or below which `fraction` of
    // the intervals lie; 0 when empty.
    double percentile(double fraction) const;
    double max() const { return max_; }
    uint32_t count() const { return count_; }
    void clear();

  private:
    uint32_t bins_[kBins] = {};
    uint32_t count_ = 0;
    double max_ = 0;
};

}  // namespace velmora
