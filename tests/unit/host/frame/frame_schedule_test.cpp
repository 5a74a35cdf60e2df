#include "host/frame/frame_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using velmora::FrameClock;
using velmora::FrameSchedule;

// A counter at 60,000 ticks a second (1,000 per frame, 60 per millisecond). Every read
// moves it on by one tick, as a real counter moves while it is polled.
struct FakeClock {
    uint64_t ticks = 1'000'000;
    FrameClock clock() {
        return FrameClock{
            [](void *self) { return static_cast<FakeClock *>(self)->ticks++; },
            [](void *self, uint64_t ticks) { static_cast<FakeClock *>(self)->ticks += ticks; },
            this};
    }
};

constexpr uint64_t kFrequency = 60'000;
constexpr uint64_t kStep = 1'000;

struct Frame {
    uint64_t start;
    uint64_t end;
};

// The simulation thread's loop, with frames that only advance the fake clock: the frame
// of index i takes cost(i) ticks and may ask for the wake-up re-base.
std::vector<Frame> run_frames(int count, const std::function<uint64_t(int)> &cost,
                              const std::function<bool(int)> &woke) {
    FakeClock fake;
    const FrameClock clock = fake.clock();
    FrameSchedule schedule(kFrequency, fake.ticks);
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        uint64_t target = schedule.next_due();
        const uint64_t start = fake.ticks;
        fake.ticks += cost(i);
        frames.push_back({start, fake.ticks});
        if (woke(i)) target = schedule.rebase_after_wake(clock.now(clock.user));
        velmora::frame_wait_until(target, schedule.one_ms(), clock);
        schedule.advance(target);
    }
    return frames;
}

bool back_to_back(const std::vector<Frame> &f, size_t i) { return f[i].start - f[i - 1].end <= 2; }

TEST(FrameSchedule, StepAndMillisecondComeFromTheFrequencyByIntegerDivision) {
    FrameSchedule s(1'000'000'007, 5);
    EXPECT_EQ(s.step(), 16'666'666u);
    EXPECT_EQ(s.one_ms(), 1'000'000u);
    EXPECT_EQ(s.next_due(), 5u + 16'666'666u);
    s.advance(40);
    EXPECT_EQ(s.next_due(), 40u + 16'666'666u);
}

TEST(FrameSchedule, ASlowFrameIsCaughtUpBackToBackAndTheGridKeepsSixtyASecond) {
    // 1 ms frames; frame 10 takes 100 ms.
    const auto frames = run_frames(
        130, [](int i) -> uint64_t { return i == 10 ? 6'000 : 60; }, [](int) { return false; });
    const uint64_t t0 = frames[0].start;

    for (size_t i = 1; i <= 10; ++i) {
        EXPECT_NEAR(double(frames[i].start - t0), double(i * kStep), 2.0) << "frame " << i;
    }
    // The overrun leaves five grid lines behind: the frames after it start as soon as the
    // previous one ends until the grid is caught up.
    size_t burst = 0;
    for (size_t i = 11; i < frames.size() && back_to_back(frames, i); ++i) ++burst;
    EXPECT_GE(burst, 5u);
    EXPECT_LE(burst, 7u);
    // Nothing was skipped or re-based: afterwards every frame starts on its original grid
    // line, so 120 frames take two seconds of the clock, 60 a second.
    for (size_t i = 11 + burst; i < frames.size(); ++i) {
        EXPECT_NEAR(double(frames[i].start - t0), double(i * kStep), 2.0) << "frame " << i;
    }
    EXPECT_NEAR(double(frames[120].start - t0), 120.0 * kStep, 2.0);
}

TEST(FrameSchedule, AfterWakingTheNextFrameRunsAtOnceAndNoTimeIsCaughtUp) {
    // Frame 20 spans five seconds in the background, then the main thread raises the wake
    // flag.
    const auto frames = run_frames(
        40, [](int i) -> uint64_t { return i == 20 ? 300'000 : 60; },
        [](int i) { return i == 20; });
    EXPECT_TRUE(back_to_back(frames, 21)) << "the first frame after waking waits";
    for (size_t i = 22; i < frames.size(); ++i) {
        EXPECT_FALSE(back_to_back(frames, i)) << "catch-up frame " << i << " after waking";
        EXPECT_NEAR(double(frames[i].start - frames[i - 1].start), double(kStep), 62.0)
            << "frame " << i;
    }
}

// The clock the game's tick is given: each frame's slot on the grid, a frame apart even when
// the frames themselves run back to back, exact at a nanosecond counter after a long run.
TEST(FrameSchedule, SlotClockStepsAFrameAtATime) {
    FrameSchedule s(kFrequency, 1'000'000, 500);
    std::vector<uint32_t> slots{s.slot_ms()};
    for (int i = 0; i < 6; ++i) {
        s.advance(s.next_due());
        slots.push_back(s.slot_ms());
    }
    EXPECT_EQ(slots, (std::vector<uint32_t>{500, 516, 533, 550, 566, 583, 600}));
    s.advance(s.rebase_after_wake(1'000'000 + 60 * 10'000));  // woke 10 s in
    EXPECT_EQ(s.slot_ms(), 500u + 10'000 - 1);

    FrameSchedule ns(1'000'000'000, 7, 0);
    ns.advance(7 + 86'400'000'000'000ull + 16'666'666);  // a day and a frame
    EXPECT_EQ(ns.slot_ms(), 86'400'016u);
}

TEST(FrameSchedule, WaitingSleepsUntilAQuarterMillisecondBeforeAndSpinsTheRest) {
    struct Counting {
        FakeClock fake;
        int sleeps = 0;
        uint64_t oversleep = 0;  // ticks each sleep runs past what was asked
    } c;
    FrameClock clock{[](void *self) { return static_cast<Counting *>(self)->fake.ticks++; },
                     [](void *self, uint64_t ticks) {
                         auto *c = static_cast<Counting *>(self);
                         c->sleeps += 1;
                         c->fake.ticks += ticks + c->oversleep;
                     },
                     &c};
    const uint64_t target = c.fake.ticks + 600;  // 10 ms ahead
    velmora::frame_wait_until(target, 60, clock);
    EXPECT_GE(c.fake.ticks, target);
    EXPECT_LE(c.fake.ticks, target + 2) << "overslept";
    EXPECT_EQ(c.sleeps, 1);

    // A sleep that ends early (a signal) is resumed; after one that overshoots the wait is over.
    c.sleeps = 0;
    FrameClock short_sleeps = clock;
    short_sleeps.sleep = [](void *self, uint64_t ticks) {
        auto *c = static_cast<Counting *>(self);
        c->sleeps += 1;
        c->fake.ticks += ticks / 2;
    };
    const uint64_t later = c.fake.ticks + 600;
    velmora::frame_wait_until(later, 60, short_sleeps);
    EXPECT_GE(c.fake.ticks, later);
    EXPECT_LE(c.fake.ticks, later + 2);
    EXPECT_GE(c.sleeps, 2);

    c.sleeps = 0;
    c.oversleep = 100;
    const uint64_t late = c.fake.ticks + 600;
    velmora::frame_wait_until(late, 60, clock);
    EXPECT_EQ(c.sleeps, 1);
    EXPECT_LE(c.fake.ticks, late + 100) << "waited on after the target had passed";

    c.sleeps = 0;
    velmora::frame_wait_until(c.fake.ticks - 10, 60, clock);
    EXPECT_EQ(c.sleeps, 0) << "a target already passed does not wait";
}

}  // namespace
