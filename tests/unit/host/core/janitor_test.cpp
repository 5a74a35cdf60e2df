/*
 * Tests the janitor job pool: how the processor count sets the number of worker threads and their
 * priorities, which queue each index sends a job to, and when jobs run relative to janitor_tick,
 * janitor_wait_until_idle and janitor_quit. Recording jobs append their tag and thread id under a
 * mutex, so both the run order and the running thread can be compared afterwards. The log tests
 * check that the log's per-frame hand-off is published through the pool. Each fixture calls
 * janitor_quit in TearDown, so the pool is stopped even after a failed assertion.
 */
#include "host/core/janitor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/cvar.h"
#include "host/core/janitor_internal.h"
#include "host/core/log.h"
#include "host/package/vfs_fixture.h"

namespace {

// Records the order in which jobs ran and the thread each ran on.
struct Recorder {
    // Guards both vectors, because jobs may append from worker threads as well as from the caller.
    std::mutex lock;
    std::vector<int> order;
    std::vector<SDL_threadID> threads;
};

struct Tagged {
    Recorder *recorder;
    int tag;
};

void record_job(void *arg) {
    auto *t = static_cast<Tagged *>(arg);
    std::lock_guard<std::mutex> guard(t->recorder->lock);
    t->recorder->order.push_back(t->tag);
    t->recorder->threads.push_back(SDL_ThreadID());
}

void slow_then_flag(void *arg) {
    // The delay keeps the job busy long enough that a wait or quit returning early would find the
    // flag still 0.
    SDL_Delay(120);
    static_cast<std::atomic<int> *>(arg)->store(1);
}

class JanitorTest : public ::testing::Test {
  protected:
    void TearDown() override { janitor_quit(); }
};

TEST_F(JanitorTest, TwoProcessorsHaveNoWorkersAndTheCallerRunsTheSharedQueue) {
    ASSERT_EQ(janitor_init_with_processors(2), 1);
    // Two processors give no worker threads at all.
    EXPECT_EQ(janitor_thread_count(), 0);

    Recorder rec;
    Tagged a{&rec, 1}, b{&rec, 2}, c{&rec, 3}, d{&rec, 4};
    ASSERT_EQ(janitor_queue_job(record_job, &a, -1, 0), 1);  // last worker = shared queue
    ASSERT_EQ(janitor_queue_job(record_job, &b, 0, 0), 1);
    ASSERT_EQ(janitor_queue_job(record_job, &c, 9, 0), 1);   // out of range = shared queue
    ASSERT_EQ(janitor_queue_job(record_job, &d, -1, 1), 1);  // pushed to the front
    EXPECT_TRUE(rec.order.empty()) << "jobs must wait for the next tick";

    janitor_tick();
    // d was pushed to the front and the others kept queue order; indexes -1, 0 and 9 all reached
    // the one shared queue.
    EXPECT_EQ(rec.order, (std::vector<int>{4, 1, 2, 3}));
    // Every job ran on the calling thread, inside janitor_tick.
    for (SDL_threadID id : rec.threads) EXPECT_EQ(id, SDL_ThreadID());

    janitor_tick();
    EXPECT_EQ(rec.order.size(), 4u) << "each job runs once";
}

TEST_F(JanitorTest, FourProcessorsHaveOneLowPriorityWorkerNamedByMinusOneAndOne) {
    ASSERT_EQ(janitor_init_with_processors(4), 1);
    ASSERT_EQ(janitor_thread_count(), 1);
    // The single worker's priority is 0.
    EXPECT_EQ(janitor_queue_priority(1), 0);

    Recorder rec;
    std::vector<Tagged> tags;
    tags.reserve(20);
    for (int i = 0; i < 20; ++i) tags.push_back({&rec, i});
    // Odd i goes to index 1 and even i to -1; both name the one worker's private queue, so all 20
    // jobs run there in the order they were queued.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(janitor_queue_job(record_job, &tags[i], i % 2 ? 1 : -1, 0), 1);
    janitor_wait_until_idle(1);

    ASSERT_EQ(rec.order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rec.order[i], i) << "private queue keeps order";
    for (SDL_threadID id : rec.threads) {
        EXPECT_NE(id, SDL_ThreadID());
        EXPECT_EQ(id, rec.threads[0]) << "one private queue, one worker";
    }
}

TEST_F(JanitorTest, ProcessorCountIsCappedAtSevenGivingFourWorkersOnlyTheLastLow) {
    for (int processors : {7, 16}) {
        ASSERT_EQ(janitor_init_with_processors(processors), 1);
        // Seven processors and sixteen both give 4 workers.
        ASSERT_EQ(janitor_thread_count(), 4) << processors;
        EXPECT_EQ(janitor_queue_priority(1), 1);
        EXPECT_EQ(janitor_queue_priority(2), 1);
        EXPECT_EQ(janitor_queue_priority(3), 1);
        EXPECT_EQ(janitor_queue_priority(4), 0);
        // An index past the last worker reports -1.
        EXPECT_EQ(janitor_queue_priority(5), -1);

        // Shared jobs are served by the workers, not by the caller's tick.
        Recorder rec;
        Tagged t{&rec, 7};
        ASSERT_EQ(janitor_queue_job(record_job, &t, 0, 0), 1);
        janitor_tick();
        // Waits on queue 0, the shared queue, until the worker has run the job.
        janitor_wait_until_idle(0);
        ASSERT_EQ(rec.order, std::vector<int>{7});
        EXPECT_NE(rec.threads[0], SDL_ThreadID());
        janitor_quit();
    }
}

TEST_F(JanitorTest, QueueingAfterQuitIsRefused) {
    for (int processors : {2, 4}) {
        ASSERT_EQ(janitor_init_with_processors(processors), 1);
        janitor_quit();
        Recorder rec;
        Tagged t{&rec, 1};
        // Both the shared queue and a worker queue refuse jobs after quit, with and without
        // workers, and the later tick runs nothing.
        EXPECT_EQ(janitor_queue_job(record_job, &t, -1, 0), 0) << processors;
        EXPECT_EQ(janitor_queue_job(record_job, &t, 0, 0), 0) << processors;
        janitor_tick();
        EXPECT_TRUE(rec.order.empty());
    }
}

TEST_F(JanitorTest, WaitUntilIdleReturnsOnlyAfterTheJobFinished) {
    for (int processors : {2, 4, 16}) {
        ASSERT_EQ(janitor_init_with_processors(processors), 1);
        std::atomic<int> done{0};
        ASSERT_EQ(janitor_queue_job(slow_then_flag, &done, -1, 0), 1);
        janitor_wait_until_idle(-1);
        // With 2 processors there are no workers, so the job sits on the shared queue and the wait
        // itself has to see it run.
        EXPECT_EQ(done.load(), 1) << processors << " processors";
        janitor_quit();
    }
}

TEST_F(JanitorTest, QuitRunsJobsAlreadyInPrivateQueues) {
    ASSERT_EQ(janitor_init_with_processors(16), 1);
    std::atomic<int> done[3]{};
    // Sixteen processors give 4 workers; the three slow jobs on the last worker's queue take about
    // 360 ms in all, and quit returns only after every flag is set.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(janitor_queue_job(slow_then_flag, &done[i], -1, 0), 1);
    janitor_quit();
    for (auto &d : done) EXPECT_EQ(d.load(), 1);
    EXPECT_EQ(janitor_thread_count(), 0);
}

TEST_F(JanitorTest, QuitWithoutWorkersRunsTheRemainingSharedJobs) {
    ASSERT_EQ(janitor_init_with_processors(1), 1);
    Recorder rec;
    Tagged t{&rec, 5};
    ASSERT_EQ(janitor_queue_job(record_job, &t, -1, 0), 1);
    // One processor gives no workers, and quit runs the job still on the shared queue.
    janitor_quit();
    EXPECT_EQ(rec.order, std::vector<int>{5});
}

// The frame's log hand-off publishes through the janitor: on the last worker's queue when
// there are workers, or from the main loop's tick when there are none.
class JanitorLogTest : public ScratchVfsTest {
  protected:
    // Log output goes only to logs/hand-off.log in the write directory; the logs folder is created
    // first because the log file is opened inside it.
    void start_logging() {
        cvar_set("log.stdout", "false");
        cvar_set("log.filename", "hand-off.log");
        ASSERT_NE(PHYSFS_mkdir("logs"), 0);
        ASSERT_EQ(log_init(), 1);
        ASSERT_EQ(log_ready(), 1);
    }
    void TearDown() override {
        // The janitor stops first, running its remaining jobs, while the log they publish to is
        // still open.
        janitor_quit();
        log_quit();
        cvar_quit();
        ScratchVfsTest::TearDown();
    }
    std::string log_file() { return read_real(dir / "logs/hand-off.log"); }
};

TEST_F(JanitorLogTest, WithoutWorkersTheMainLoopTickPublishes) {
    start_logging();
    ASSERT_EQ(janitor_init_with_processors(2), 1);
    log_info("Engine", "frame one");
    // With 2 processors the publishing job waits on the shared queue, so the file lacks the line
    // until janitor_tick runs it.
    log_hand_off(nullptr, nullptr);
    EXPECT_EQ(log_file().find("frame one"), std::string::npos) << "published before the tick";
    janitor_tick();
    EXPECT_NE(log_file().find("frame one"), std::string::npos);
}

TEST_F(JanitorLogTest, WithWorkersTheLastWorkerPublishesFramesInOrder) {
    start_logging();
    ASSERT_EQ(janitor_init_with_processors(5), 1);
    // Each hand-off queues a publishing job on the last worker's queue, which runs its jobs in
    // order.
    for (int frame = 0; frame < 30; ++frame) {
        log_info("Engine", "frame %02d", frame);
        log_hand_off(nullptr, nullptr);
    }
    janitor_wait_until_idle(-1);
    const std::string text = log_file();
    size_t last = 0;
    for (int frame = 0; frame < 30; ++frame) {
        char line[16];
        std::snprintf(line, sizeof line, "frame %02d", frame);
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        // Each frame's line must come after the previous one; frame 0 lies past offset 0 because
        // the opening lines come first.
        EXPECT_GT(at, last) << line << " out of order";
        last = at;
    }
}

}  // namespace
