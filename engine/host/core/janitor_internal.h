#pragma once
// Pool internals that tests need to reach: the processor count is injectable so that
// machines of any size can be simulated, and each queue's priority flag can be read back.

int janitor_init_with_processors(int processor_count);
// 1 for normal priority, 0 for low priority, -1 when the index names no worker queue.
int janitor_queue_priority(int queue_index);
