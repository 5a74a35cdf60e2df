#pragma once
// The engine log: a leveled, per-subsystem, filtered message queue published once a frame.
#include <cstdint>

extern "C" {

enum log_level : uint32_t {
    LOG_LEVEL_SPAM = 0,
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_WARN = 3,
    LOG_LEVEL_ERROR = 4,
    LOG_LEVEL_UNFILTERED = 0x7ffffffe,
    LOG_LEVEL_NOTHING = 0x7fffffff,
};

struct log_entry {
    uint32_t level;
    uint32_t ticks;
    const char *subsystem;
    const char *message;
    log_entry *next;
};

#define VLM_LOG_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))

int log_init(void);
int log_ready(void);
void log_spam(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_debug(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_info(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_warn(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_error(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_unfiltered(const char *subsystem, const char *fmt, ...) VLM_LOG_PRINTF(2);
void log_sdl_error(const char *subsystem, uint32_t level, const char *fmt, ...) VLM_LOG_PRINTF(3);
void log_physfs_error(const char *subsystem, uint32_t level, const char *fmt, ...)
    VLM_LOG_PRINTF(3);
void log_multiline(const char *subsystem, uint32_t level, const char *text);
void log_limited(int *counter, const char *subsystem, uint32_t level, const char *fmt, ...)
    VLM_LOG_PRINTF(4);
void vlm_log_write(const char *subsystem, uint32_t level, const char *message);
int log_should_be_filtered(const char *subsystem, uint32_t level);
log_entry *log_get_entries(void);
void log_publish(log_entry *list);
void log_free_entries(log_entry *list);
void log_quit(void);
void log_emergency_quit(void);
// For a process about to end while another thread cannot be stopped: writes the shutdown
// line and every pending entry, and closes the log file, but leaves the lock in place for
// that thread (entries it adds later are never written).
void log_quit_leaving_lock(void);

// Once a frame: detaches the pending list, hands every entry to `forward` (when not null),
// then has a janitor worker publish and free the list, or does so on the calling thread
// when no job can be queued.
typedef void (*log_forward_fn)(void *context, const log_entry *entry);
void log_hand_off(log_forward_fn forward, void *context);

}  // extern "C"
