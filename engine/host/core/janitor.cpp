/*
 * Runs a small job pool on SDL threads. Queue 0 is shared; queues 1 to g_worker_count each belong
 * to one worker thread. Workers serve their own queue before the shared one, and sleep on a
 * per-queue semaphore between jobs. With no workers, the shared queue runs on the calling thread
 * from janitor_tick and janitor_wait_until_idle. Each queue's pending count covers jobs queued and
 * running, and janitor_wait_until_idle polls it. janitor_quit refuses new jobs, appends a quit job
 * behind each worker's queued work, joins each thread and frees what is left.
 */
#include "host/core/janitor.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "host/core/janitor_internal.h"

namespace {

constexpr int kMaxWorkers = 4;
constexpr int kQueueCount = kMaxWorkers + 1;
// Workers are min(CPUs, 7) - 3, never below 0: 8 CPUs give 4, 4 give 1, 2 give 0. kMaxWorkers
// matches that ceiling.
constexpr int kMaxProcessors = 7;
constexpr int kReservedProcessors = 3;
constexpr size_t kWorkerStackBytes = 524288;
constexpr Uint32 kIdlePollMs = 30;

struct Job {
    janitor_job_fn fn;
    void *arg;
    Job *next;
};

// head and tail are guarded by lock. pending drops only after a job has run, so zero means the
// queue's work is done. The shared queue has no thread and no semaphore.
struct Queue {
    std::atomic<int32_t> quit{0};
    SDL_Thread *thread = nullptr;
    int32_t priority = 1;
    Job *head = nullptr;
    Job *tail = nullptr;
    std::atomic<int32_t> pending{0};
    SDL_mutex *lock = nullptr;
    SDL_sem *wake = nullptr;
};

Queue g_queues[kQueueCount];
int g_worker_count = 0;
// Set from janitor_quit until the next init, so late callers are refused instead of
// queueing jobs nobody will run.
std::atomic<int32_t> g_shut_down{0};

void clear_queue(Queue &q) {
    q.quit = 0;
    q.thread = nullptr;
    q.priority = 1;
    q.head = nullptr;
    q.tail = nullptr;
    q.pending = 0;
    q.lock = nullptr;
    q.wake = nullptr;
}

// -1 names the last worker's queue, or the shared queue when there are no workers. Any other
// out-of-range index falls back to the shared queue: with 2 workers, -1 gives 2 and 5 gives 0.
int resolve_index(int queue_index) {
    if (queue_index == -1) return g_worker_count;
    if (queue_index < 0 || queue_index > g_worker_count) return 0;
    return queue_index;
}

Job *pop_head(Queue &q) {
    if (!q.lock) return nullptr;
    SDL_LockMutex(q.lock);
    Job *job = q.head;
    if (job) {
        q.head = job->next;
        if (!q.head) q.tail = nullptr;
    }
    SDL_UnlockMutex(q.lock);
    return job;
}

void run_and_free(Job *job, Queue &origin) {
    job->fn(job->arg);
    SDL_free(job);
    origin.pending.fetch_sub(1);
}

// Takes a job from the worker's own queue first, the shared queue second; reports which
// queue it came from so the right pending count goes down.
Job *take_job(int index, Queue **origin) {
    if (Job *job = pop_head(g_queues[index])) {
        *origin = &g_queues[index];
        return job;
    }
    if (Job *job = pop_head(g_queues[0])) {
        *origin = &g_queues[0];
        return job;
    }
    return nullptr;
}

// A post to a shared-queue job wakes every worker, so a wake may find nothing to do. In that case
// the worker waits again unless quit is set. Quit is also checked after each job, so the quit job
// ends the loop.
int worker_main(void *data) {
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(data));
    Queue &own = g_queues[index];
    if (own.priority != 1) SDL_SetThreadPriority(static_cast<SDL_ThreadPriority>(own.priority));

    for (;;) {
        Queue *origin = nullptr;
        Job *job = take_job(index, &origin);
        if (!job) {
            SDL_SemWait(own.wake);
            job = take_job(index, &origin);
            if (!job) {
                if (own.quit.load()) return 0;
                continue;
            }
        }
        run_and_free(job, *origin);
        if (own.quit.load()) return 0;
    }
}

// Detaches the whole shared list under its lock, then runs it without holding the lock so
// jobs may queue further jobs.
void drain_shared_queue() {
    Queue &shared = g_queues[0];
    if (!shared.lock) return;
    SDL_LockMutex(shared.lock);
    Job *job = shared.head;
    shared.head = nullptr;
    shared.tail = nullptr;
    SDL_UnlockMutex(shared.lock);
    while (job) {
        Job *next = job->next;
        run_and_free(job, shared);
        job = next;
    }
}

void free_job_list(Job *job) {
    while (job) {
        Job *next = job->next;
        SDL_free(job);
        job = next;
    }
}

void set_quit_flag(void *arg) { static_cast<Queue *>(arg)->quit = 1; }

}  // namespace

int janitor_init_with_processors(int processor_count) {
    // Resets all state, so an init after janitor_quit starts fresh.
    for (Queue &q : g_queues) clear_queue(q);
    g_worker_count = 0;
    g_shut_down = 0;

    const int processors = std::min(processor_count, kMaxProcessors);
    const int wanted = processors < kReservedProcessors ? 0 : processors - kReservedProcessors;

    g_queues[0].lock = SDL_CreateMutex();
    if (!g_queues[0].lock) return 1;

    for (int i = 1; i <= wanted; ++i) {
        Queue &q = g_queues[i];
        // Only the last worker gets priority 0 (SDL_THREAD_PRIORITY_LOW), applied by worker_main;
        // 1 leaves the SDL default.
        q.priority = (i == wanted) ? 0 : 1;
        q.lock = SDL_CreateMutex();
        if (!q.lock) break;
        q.wake = SDL_CreateSemaphore(0);
        if (!q.wake) {
            SDL_DestroyMutex(q.lock);
            q.lock = nullptr;
            break;
        }
        char name[16];
        std::snprintf(name, sizeof name, "janitor%d", i);
        // The count must cover this queue before its worker starts serving it.
        g_worker_count = i;
        q.thread = SDL_CreateThreadWithStackSize(worker_main, name, kWorkerStackBytes,
                                                 reinterpret_cast<void *>(intptr_t{i}));
        if (!q.thread) {
            g_worker_count = i - 1;
            SDL_DestroySemaphore(q.wake);
            SDL_DestroyMutex(q.lock);
            clear_queue(q);
            break;
        }
    }
    // Returns 1 even when no worker thread could be made; the shared queue then runs on the
    // caller.
    return 1;
}

int janitor_queue_priority(int queue_index) {
    if (queue_index < 1 || queue_index > g_worker_count) return -1;
    return g_queues[queue_index].priority;
}

extern "C" {

int janitor_init(void) { return janitor_init_with_processors(SDL_GetCPUCount()); }

int janitor_queue_job(janitor_job_fn fn, void *arg, int queue_index, int to_front) {
    if (g_shut_down.load()) return 0;
    // A queue with no lock, which is a worker slot never set up, refuses the job.
    Queue &q = g_queues[resolve_index(queue_index)];
    if (q.quit.load() || !q.lock) return 0;

    Job *job = static_cast<Job *>(SDL_malloc(sizeof(Job)));
    if (!job) {
        SDL_OutOfMemory();
        return 0;
    }
    job->fn = fn;
    job->arg = arg;
    job->next = nullptr;

    SDL_LockMutex(q.lock);
    // to_front puts the job before everything queued, so it is the next job taken from this queue.
    if (to_front) {
        job->next = q.head;
        q.head = job;
        if (!q.tail) q.tail = job;
    } else {
        if (q.tail)
            q.tail->next = job;
        else
            q.head = job;
        q.tail = job;
    }
    q.pending.fetch_add(1);
    SDL_UnlockMutex(q.lock);

    // Any worker may take a shared job, so all are woken; workers that find nothing go back to
    // sleep.
    if (&q == &g_queues[0]) {
        for (int i = 1; i <= g_worker_count; ++i) SDL_SemPost(g_queues[i].wake);
    } else {
        SDL_SemPost(q.wake);
    }
    return 1;
}

void janitor_tick(void) {
    if (g_worker_count == 0) drain_shared_queue();
}

// Polls every kIdlePollMs and watches only the one queue resolved from the index.
void janitor_wait_until_idle(int queue_index) {
    if (g_worker_count == 0) drain_shared_queue();
    Queue &q = g_queues[resolve_index(queue_index)];
    while (q.pending.load() > 0) SDL_Delay(kIdlePollMs);
}

int janitor_thread_count(void) { return g_worker_count; }

// The quit job goes to the tail, so each worker runs the jobs already in its queue first. Raising
// g_shut_down first keeps new jobs from arriving behind it.
void janitor_quit(void) {
    g_shut_down = 1;
    Queue &shared = g_queues[0];
    shared.quit = 1;
    if (g_worker_count == 0) drain_shared_queue();

    for (int i = 1; i <= g_worker_count; ++i) {
        Queue &q = g_queues[i];
        Job *job = static_cast<Job *>(SDL_malloc(sizeof(Job)));
        if (job) {
            job->fn = set_quit_flag;
            job->arg = &q;
            job->next = nullptr;
            SDL_LockMutex(q.lock);
            if (q.tail)
                q.tail->next = job;
            else
                q.head = job;
            q.tail = job;
            q.pending.fetch_add(1);
            SDL_UnlockMutex(q.lock);
        } else {
            // No memory for the quit job: raise the flag directly; the worker stops after
            // the job it is running, or at its next wake-up.
            q.quit = 1;
        }
        SDL_SemPost(q.wake);
        SDL_WaitThread(q.thread, nullptr);
        // Frees whatever is still queued once the worker has ended, for instance when the quit
        // flag was raised directly.
        free_job_list(q.head);
        SDL_DestroySemaphore(q.wake);
        SDL_DestroyMutex(q.lock);
    }

    // Jobs left in the shared queue after the last worker ended are dropped.
    free_job_list(shared.head);
    if (shared.lock) SDL_DestroyMutex(shared.lock);
    for (Queue &q : g_queues) clear_queue(q);
    g_worker_count = 0;
}

}  // extern "C"
