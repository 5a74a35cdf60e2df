#pragma once
// Background worker pool. Queue 0 is shared by every worker; queues 1..N are private.
extern "C" {

typedef void (*janitor_job_fn)(void *arg);

int janitor_init(void);
int janitor_queue_job(janitor_job_fn fn, void *arg, int queue_index, int to_front);
void janitor_tick(void);
void janitor_wait_until_idle(int queue_index);
int janitor_thread_count(void);
void janitor_quit(void);

}  // extern "C"
