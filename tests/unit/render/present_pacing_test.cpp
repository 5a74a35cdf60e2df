// The present delay learned from how long after its slot's start each scene is drawn.
#include "render/present_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using velmora::PresentPacer;

// A counter at 60,000 ticks a second: 1,000 a frame, 60 a millisecond.
constexpr uint64_t kFrequency = 60'000;
constexpr uint64_t kStep = 1'000;
constexpr uint64_t kMs = 60;
constexpr uint64_t kOrigin = 5'000'000;

// Presents one scene per slot, scene i drawn ready_ms[i] after its slot began; answers the
// present times.
std::vector<uint64_t> present_times(PresentPacer &pacer, const std::vector<double> &ready_ms) {
    std::vector<uint64_t> times;
    for (size_t i = 0; i < ready_ms.size(); ++i) {
        const uint64_t slot = kOrigin + i * kStep;
        const uint64_t ready = slot + static_cast<uint64_t>(ready_ms[i] * kMs);
        const uint64_t at = pacer.present_at(slot, ready);
        EXPECT_GE(at, ready) << "scene " << i << " presented before it was drawn";
        times.push_back(at);
    }
    return times;
}

TEST(PresentPacing, UnevenDrawingTimesGiveEvenPresents) {
    PresentPacer pacer(kFrequency);
    // Drawn between 5 and 9 ms into the slot: once a 9 ms scene was seen, every scene is
    // presented about 10 ms after its slot began, a frame apart to within the delay's sink
    // (2 ms a second) and its rise at each 9 ms scene.
    std::vector<double> ready;
    for (int i = 0; i < 120; ++i) ready.push_back(5 + (i * 7 % 5));
    const auto at = present_times(pacer, ready);
    for (size_t i = 4; i < at.size(); ++i) {
        EXPECT_LE(at[i] - at[i - 1], kStep + kMs / 5) << "interval before scene " << i;
        EXPECT_GE(at[i] - at[i - 1], kStep - kMs / 5) << "interval before scene " << i;
    }
    EXPECT_GE(pacer.delay(), 9 * kMs);
    EXPECT_LE(pacer.delay(), 10 * kMs);
}

TEST(PresentPacing, ASlowSceneRaisesTheDelayWhichSinksBackSlowly) {
    PresentPacer pacer(kFrequency);
    std::vector<double> ready(330, 6.0);
    ready[60] = 14.0;  // one slow scene a second in
    const auto at = present_times(pacer, ready);
    EXPECT_EQ(at[60], kOrigin + 60 * kStep + 14 * kMs) << "the slow scene waits for nothing";
    // The next one comes a frame and the margin (1 ms) later, the rest a frame apart but
    // for the delay sinking by 2 ms a second.
    EXPECT_EQ(at[61] - at[60], kStep + kMs);
    for (size_t i = 62; i < at.size(); ++i) {
        EXPECT_LE(at[i] - at[i - 1], kStep) << "interval before scene " << i;
        EXPECT_GE(at[i] - at[i - 1], kStep - 2) << "interval before scene " << i;
    }
    // A second after the slow scene the delay has sunk by 2 ms; four seconds after, it is
    // back to the 6 ms scenes' 7.
    EXPECT_EQ(at[121] - (kOrigin + 121 * kStep), 15 * kMs - 2 * kMs);
    EXPECT_EQ(pacer.delay(), 7 * kMs);
}

TEST(PresentPacing, NoWaitIntoTheNextTicksStartAndNoneForUnknownSlots) {
    PresentPacer pacer(kFrequency);
    // A scene drawn 40 ms after its slot (the simulation catching up) is presented at once,
    // and the delay it teaches stops a tenth of a frame short of the next slot, where the
    // simulation starts its next tick.
    const uint64_t slot = kOrigin;
    EXPECT_EQ(pacer.present_at(slot, slot + 40 * kMs), slot + 40 * kMs);
    EXPECT_EQ(pacer.delay(), kStep * 9 / 10);
    EXPECT_EQ(pacer.present_at(slot + kStep, slot + kStep + kMs), slot + kStep + kStep * 9 / 10);
    // Scenes drawn 15.5 ms into their slots go out as they are ready, none waits longer.
    EXPECT_EQ(pacer.present_at(slot + 2 * kStep, slot + 2 * kStep + 930), slot + 2 * kStep + 930);
    EXPECT_EQ(pacer.delay(), kStep * 9 / 10);
    // The start-up scene belongs to no slot; a slot that starts after the scene was drawn
    // (a clock read out of order) is not waited for either.
    EXPECT_EQ(pacer.present_at(0, 123'456), 123'456u);
    EXPECT_EQ(pacer.present_at(slot + 10 * kStep, slot + 9 * kStep), slot + 9 * kStep);
}

// The render turn learns each scene's slot by counting the scenes it takes, whatever way
// the turns group them.
TEST(PresentPacing, TakenScenesAnswerTheSlotOfTheLastOneTaken) {
    ASSERT_EQ(threadstream_init(), 1);
    render_context context{};
    context.scene_queue = threadstreamqueue_allocate();
    ASSERT_NE(context.scene_queue, nullptr);
    const uint64_t slots[] = {0, 1000, 2000, 3000, 4000};
    for (uint64_t slot : slots) scene_queue_hand_off(&context, threadstream_allocate(), slot);
    // The start-up scene and the next one in one turn, none in the next, then one, then two.
    EXPECT_EQ(scene_queue_took(&context, 2), 1000u);
    EXPECT_EQ(scene_queue_took(&context, 0), 0u);
    EXPECT_EQ(scene_queue_took(&context, 1), 2000u);
    EXPECT_EQ(scene_queue_took(&context, 2), 4000u);
    EXPECT_EQ(threadstreamqueue_getcount(context.scene_queue), 5) << "taking is the caller's";
    // Around the ring: a long run's hand-off numbers wrap without mixing slots up.
    for (uint64_t k = 1; k <= 3 * SCENE_SLOT_RING_SIZE; ++k) {
        scene_queue_hand_off(&context, threadstream_allocate(), 10'000 + k);
        threadstream_free(threadstreamqueue_getitem(context.scene_queue));
        EXPECT_EQ(scene_queue_took(&context, 1), 10'000 + k) << k;
    }
    threadstreamqueue_free(context.scene_queue);
    threadstream_quit();
}

}  // namespace
