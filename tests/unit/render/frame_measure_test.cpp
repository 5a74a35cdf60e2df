// The pieces of the renderer pick and the frame statistics that are plain functions: which
// OpenGL renderer strings are software rasterisers, and the interval percentiles.
#include <SDL.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "host/core/log_capture.h"
#include "render/frame_stats.h"
#include "render/renderer_pick.h"

namespace {

TEST(RendererPick, SoftwareRasteriserStrings) {
    struct Case {
        const char *gl_renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) HD Graphics 620 (KBL GT2)", false},
        {"Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(velmora::is_software_rasteriser(c.gl_renderer), c.software)
            << (c.gl_renderer ? c.gl_renderer : "(null)");
}

TEST(FrameStats, IntervalPercentiles) {
    velmora::IntervalHistogram h;
    EXPECT_EQ(h.percentile(0.99), 0.0);  // empty
    // 98 intervals of 16.7 ms, one of 33.4 ms (a repeated frame) and one stall of 250 ms,
    // beyond the last bin.
    for (int k = 0; k < 98; ++k) h.add(16.7);
    h.add(33.4);
    h.add(250.0);
    EXPECT_EQ(h.count(), 100u);
    EXPECT_NEAR(h.percentile(0.5), 16.7, 0.11);
    EXPECT_NEAR(h.percentile(0.98), 16.7, 0.11);
    EXPECT_NEAR(h.percentile(0.99), 33.4, 0.11);
    EXPECT_DOUBLE_EQ(h.percentile(1.0), 250.0);
    EXPECT_DOUBLE_EQ(h.max(), 250.0);
    // Garbage intervals count as zero rather than corrupting the bins.
    h.clear();
    h.add(-5.0);
    h.add(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(h.count(), 2u);
    EXPECT_EQ(h.percentile(1.0), 0.0);
}

// A script switches to its own period after a warm-up: the change starts a new period, so
// the first line after it covers only what came after the change.
TEST(FrameStats, ANewSettingStartsANewPeriod) {
    LogCapture log("info");
    const auto stats_lines = [&log] {
        std::vector<std::string> lines;
        for (const std::string &m : log.messages())
            if (m.rfind("Frame stats: ", 0) == 0 && m.find(" ticks ") != std::string::npos)
                lines.push_back(m);
        return lines;
    };
    cvar_renderer_frame_stats = 3600;
    for (int k = 0; k < 5; ++k) frame_stats_count_present(1, 1, 1);  // the warm-up
    SDL_Delay(1100);
    cvar_renderer_frame_stats = 1;
    frame_stats_count_present(1, 1, 1);
    EXPECT_TRUE(stats_lines().empty()) << "the warm-up was reported under the new setting";
    SDL_Delay(1050);
    frame_stats_count_present(1, 1, 1);
    const auto lines = stats_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", 2 ticks (", 0), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(", 2 presents (", 0), std::string::npos) << lines[0];
    cvar_renderer_frame_stats = 0;
    frame_stats_count_present(0, 0, 0);
}

}  // namespace
