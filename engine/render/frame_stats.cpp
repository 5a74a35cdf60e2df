#include "render/frame_stats.h"

#include <SDL.h>

#include <algorithm>
#include <ctime>

#include "host/core/cvar.h"
#include "host/core/log.h"

extern "C" {
uint32_t cvar_renderer_frame_stats = 0;
}

namespace velmora {

void IntervalHistogram::add(double milliseconds) {
    if (!(milliseconds >= 0)) milliseconds = 0;
    const double bin = milliseconds * 10;
    bins_[bin >= kBins - 1 ? kBins - 1 : static_cast<int>(bin)] += 1;
    count_ += 1;
    max_ = std::max(max_, milliseconds);
}

double IntervalHistogram::percentile(double fraction) const {
    if (count_ == 0) return 0;
    const double wanted = fraction * count_;
    uint64_t seen = 0;
    for (int bin = 0; bin < kBins; ++bin) {
        seen += bins_[bin];
        if (seen > 0 && static_cast<double>(seen) >= wanted)
            return bin == kBins - 1 ? max_ : std::min((bin + 1) / 10.0, max_);
    }
    return max_;
}

void IntervalHistogram::clear() { *this = IntervalHistogram{}; }

}  // namespace velmora

namespace {

// Main-thread only: the render turn is the sole caller.
struct frame_stats_state {
    uint64_t period_start = 0;  // performance counter; 0 until the first present
    uint64_t last_fresh = 0;
    uint32_t ticks = 0, presents = 0, fresh = 0;
    bool first_scene_logged = false;
    uint32_t period_seconds = 0;  // the setting the running period was started under
    velmora::IntervalHistogram intervals;
};

frame_stats_state g_stats;

// Drops the running period; the next present starts a new one. The first scene is only
// the first once.
void restart_period() {
    const bool logged = g_stats.first_scene_logged;
    g_stats = frame_stats_state{};
    g_stats.first_scene_logged = logged;
}

void log_first_scene() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    log_info("Render", "Frame stats: first drawn scene presented at unix time %lld.%06ld s",
             static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
}

void log_period(double seconds) {
    const velmora::IntervalHistogram &h = g_stats.intervals;
    log_info("Render",
             "Frame stats: %.2f s, %u ticks (%.1f/s), %u presents (%.1f/s), %u new scenes "
             "(%.1f/s), new-scene interval p50 %.1f ms, p99 %.1f ms, max %.1f ms",
             seconds, g_stats.ticks, g_stats.ticks / seconds, g_stats.presents,
             g_stats.presents / seconds, g_stats.fresh, g_stats.fresh / seconds, h.percentile(0.5),
             h.percentile(0.99), h.max());
}

}  // namespace

extern "C" {

int register_frame_stats_cvar(void) {
    return cvar_register("renderer.frame_stats", CVAR_TYPE_UINT,
                         "Seconds between frame statistics lines in the log (zero to disable)",
                         &cvar_renderer_frame_stats, "0");
}

void frame_stats_count_present(uint32_t scenes_taken, int fresh, int drawn) {
    const uint32_t period = cvar_load(cvar_renderer_frame_stats);
    if (period == 0) {
        // Switched off (or never on): the next period starts afresh when switched on.
        if (g_stats.period_start != 0) restart_period();
        if (fresh && drawn) g_stats.first_scene_logged = true;
        return;
    }
    // A new setting starts a new period, so that a game or a script can measure from a
    // moment of its choosing (after a warm-up, say) over a span of its choosing.
    if (g_stats.period_seconds != period) {
        restart_period();
        g_stats.period_seconds = period;
    }
    const uint64_t now = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    if (fresh && drawn && !g_stats.first_scene_logged) {
        g_stats.first_scene_logged = true;
        log_first_scene();
    }
    if (g_stats.period_start == 0) g_stats.period_start = now;
    g_stats.ticks += scenes_taken;
    g_stats.presents += 1;
    if (fresh) {
        if (g_stats.last_fresh != 0)
            g_stats.intervals.add((now - g_stats.last_fresh) * 1000.0 / frequency);
        g_stats.last_fresh = now;
        g_stats.fresh += 1;
    }
    const double seconds = (now - g_stats.period_start) / frequency;
    if (seconds < period) return;
    log_period(seconds);
    g_stats.period_start = now;
    g_stats.ticks = g_stats.presents = g_stats.fresh = 0;
    g_stats.intervals.clear();
}

}  // extern "C"
