// The engine log. Appending only links an entry into the pending list; the list is
// written out once a frame by a janitor worker, or on shutdown.
#include "host/core/log.h"

#include <SDL.h>
#include <physfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "build_info.h"
#include "host/core/cvar.h"
#include "host/core/janitor.h"

namespace {

// The single process-wide log state. Writers append to the head/tail list under lock, and
// detach_entries takes the whole list. Until ready is set, the level and subsystem filters from
// the cvars are not known yet.
struct LogState {
    bool initialised = false;
    // False between log_init and log_ready. While it is false, vlm_log_write queues entries of
    // every subsystem, and log_ready later prunes them with drop_when_ready.
    bool ready = false;
    // Levels strictly below this are dropped. It stays at debug until apply_level reads log.level,
    // so log_spam calls made before log_ready are already discarded.
    uint32_t threshold = LOG_LEVEL_DEBUG;
    // Each name is kept once, compared case-insensitively, with surrounding spaces trimmed. The
    // list is built by apply_filter_subsystems.
    std::vector<std::string> filtered_subsystems;
    // Entries are appended at the tail and consumed from the head. Both pointers are null exactly
    // when nothing is pending.
    log_entry *head = nullptr;
    log_entry *tail = nullptr;
    SDL_mutex *lock = nullptr;
    // Stays null when log.filename is empty, PhysFS is not initialised or the open fails. It is
    // also reset to null after a failed write, so file output stops for the rest of the run.
    PHYSFS_File *file = nullptr;

    // Values of the log cvars, bound at log_ready.
    char *filename = nullptr;
    char *level = nullptr;
    char *filter_subsystems = nullptr;
    int32_t to_stdout = 1;
    int32_t timing = 1;
    int32_t level_char = 1;
    int32_t subsystem = 1;
    int32_t stdout_color = 0;
};

LogState state;

struct LevelName {
    const char *name;
    uint32_t level;
};

// apply_level matches log.level against these names with strcmp, so the match is exact and
// case-sensitive.
constexpr LevelName kLevelNames[] = {
    {"spam", LOG_LEVEL_SPAM},       {"debug", LOG_LEVEL_DEBUG},
    {"info", LOG_LEVEL_INFO},       {"warn", LOG_LEVEL_WARN},
    {"error", LOG_LEVEL_ERROR},     {"unfiltered", LOG_LEVEL_UNFILTERED},
    {"nothing", LOG_LEVEL_NOTHING},
};

char level_character(uint32_t level) {
    switch (level) {
        case LOG_LEVEL_SPAM:
            return '.';
        case LOG_LEVEL_INFO:
            return '-';
        case LOG_LEVEL_WARN:
            return '#';
        case LOG_LEVEL_ERROR:
            return '!';
        case LOG_LEVEL_UNFILTERED:
            return '*';
        default:
            return '?';  // debug has no character of its own
    }
}

// ANSI SGR foreground colour codes for the stdout escape sequence. Zero means no colour, and
// write_line_to_stdout then prints the line plain.
int level_colour(uint32_t level) {
    switch (level) {
        case LOG_LEVEL_SPAM:
            return 90;
        case LOG_LEVEL_DEBUG:
            return 92;
        case LOG_LEVEL_INFO:
            return 97;
        case LOG_LEVEL_WARN:
            return 93;
        case LOG_LEVEL_ERROR:
            return 91;
        case LOG_LEVEL_UNFILTERED:
            return 96;
        default:
            return 0;
    }
}

// A missing deployment cvar counts as not production.
bool is_production() {
    const int32_t *deployment = cvar_get_bool("game_metadata.deployment");
    return deployment != nullptr && *deployment != 0;
}

bool subsystem_is_filtered(const char *subsystem) {
    for (const std::string &name : state.filtered_subsystems) {
        if (SDL_strcasecmp(name.c_str(), subsystem) == 0) {
            return true;
        }
    }
    return false;
}

// Only applies once ready is set. Example: with threshold info (2), a debug (1) entry is dropped.
// An unfiltered entry passes every threshold except nothing, but a filtered subsystem still
// removes it.
bool drop_when_ready(const char *subsystem, uint32_t level) {
    return level < state.threshold || subsystem_is_filtered(subsystem);
}

// Formats like vsnprintf into a new exact-size buffer; null when formatting is unstable
// between the measuring and the writing pass, or memory runs out.
char *format_message(const char *fmt, va_list ap) {
    // The measuring pass consumes its va_list, so it works on a copy and leaves ap untouched for
    // the writing pass.
    va_list measure;
    va_copy(measure, ap);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // A negative result means vsnprintf could not format the arguments.
    if (length < 0) {
        return nullptr;
    }
    char *text = static_cast<char *>(SDL_malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        return nullptr;
    }
    // If the second pass yields a different length from the first, the message is discarded rather
    // than logged truncated.
    if (std::vsnprintf(text, static_cast<size_t>(length) + 1, fmt, ap) != length) {
        SDL_free(text);
        return nullptr;
    }
    return text;
}

void write_formatted(const char *subsystem, uint32_t level, const char *fmt, va_list ap) {
    char *message = format_message(fmt, ap);
    if (message != nullptr) {
        vlm_log_write(subsystem, level, message);
        SDL_free(message);
    }
}

// The formatted message followed by " (reason)", as one line.
void write_with_reason(const char *subsystem, uint32_t level, const std::string &reason,
                       const char *fmt, va_list ap) {
    char *message = format_message(fmt, ap);
    if (message == nullptr) {
        return;
    }
    // The concatenated std::string is a temporary that ends with this statement, so it is
    // duplicated into a heap buffer first. vlm_log_write then copies that buffer into the entry.
    char *line = SDL_strdup((std::string(message) + " (" + reason + ")").c_str());
    SDL_free(message);
    if (line != nullptr) {
        vlm_log_write(subsystem, level, line);
        SDL_free(line);
    }
}

// Unlike drop_when_ready, this check applies before ready too. The level functions call it so they
// never format a message that would be thrown away.
bool below_threshold(uint32_t level) { return level < state.threshold; }

// Runs from log_init, before any cvar is known, so these lines wait in the pending list. Their
// unfiltered level keeps them through log_ready unless log.level is nothing or the Engine
// subsystem is filtered.
void write_opening_lines() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_sec may be 60 during a leap second, and it is clamped so the time reads 59.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    log_unfiltered("Engine", "Log started at %d/%d/%d %d:%d:%d", local.tm_year + 1900,
                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
    log_unfiltered("Engine", "This copy of the engine is git hash %s, built on %s, at %s",
                   VELMORA_GIT_HASH, __DATE__, __TIME__);
    log_unfiltered("Engine", "Platform: %s", SDL_GetPlatform());
}

// The && chain stops at the first registration that fails and returns 0. Production changes two
// defaults: level info instead of debug, and stdout off. Colour defaults on only when standard
// output is a terminal.
int register_log_cvars(const char *default_filename, bool production) {
    return cvar_register_string("log.filename", "filename to write log data to", &state.filename,
                                default_filename) &&
           cvar_register_string("log.level",
                                "One of [spam, debug, info, warn, error, unfiltered, nothing]. "
                                "Filter out everything less than.",
                                &state.level, production ? "info" : "debug") &&
           cvar_register_string("log.filter_subsystems",
                                "Comma-separated list of subsystems to ignore logging for",
                                &state.filter_subsystems, "") &&
           cvar_register_bool("log.stdout", "True if we should write logs to stdout",
                              &state.to_stdout, production ? 0 : 1) &&
           cvar_register_bool("log.timing",
                              "True if we should include the timing in the log output",
                              &state.timing, 1) &&
           cvar_register_bool("log.level_char",
                              "True if we should include the logging level character in the log "
                              "output",
                              &state.level_char, 1) &&
           cvar_register_bool("log.subsystem",
                              "True if we should include the subsystem name in the log output",
                              &state.subsystem, 1) &&
           cvar_register_bool("log.stdout_color", "True if we should colorize logs sent to stdout",
                              &state.stdout_color, isatty(1) ? 1 : 0);
}

// Example: "warn" sets the threshold to 3. "WARN", an empty value or an unset cvar matches
// nothing, so it logs an error and falls back to info in production or debug otherwise.
void apply_level(bool production) {
    const char *value = state.level != nullptr ? state.level : "";
    for (const LevelName &entry : kLevelNames) {
        if (std::strcmp(value, entry.name) == 0) {
            state.threshold = entry.level;
            return;
        }
    }
    const char *fallback = production ? "info" : "debug";
    // ready is still false at this point, so this error is queued and passes through the filters
    // applied later.
    log_error("Engine", "Cvar log.level value '%s' is unknown. Defaulting to '%s'.", value,
              fallback);
    state.threshold = production ? LOG_LEVEL_INFO : LOG_LEVEL_DEBUG;
}

// Splits on commas and trims spaces only, skipping empty pieces and case-insensitive repeats.
// Example: " Audio, ,audio,Net " gives "Audio" and "Net". " Audio" is trimmed, " " becomes empty,
// "audio" repeats "Audio", and "Net " is trimmed. Using <= lets the piece after a final comma be
// visited, and start becomes size()+1 after the last piece, which ends the loop.
void apply_filter_subsystems() {
    state.filtered_subsystems.clear();
    const std::string list = state.filter_subsystems != nullptr ? state.filter_subsystems : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string piece = list.substr(start, end - start);
        const size_t first = piece.find_first_not_of(' ');
        piece = first == std::string::npos ? std::string() : piece.substr(first);
        // On an empty piece find_last_not_of gives npos, and npos + 1 wraps to 0, so erase leaves
        // it empty.
        piece.erase(piece.find_last_not_of(' ') + 1);
        if (!piece.empty() && !subsystem_is_filtered(piece.c_str())) {
            state.filtered_subsystems.push_back(piece);
        }
        start = end + 1;
    }
}

void open_log_file() {
    const char *name = state.filename != nullptr ? state.filename : "";
    if (name[0] == '\0' || !PHYSFS_isInit()) {
        return;
    }
    // A name containing '/' is used as given, while a bare name goes under logs/. Example:
    // "game.log" opens "logs/game.log".
    const std::string path = std::strchr(name, '/') != nullptr ? name : std::string("logs/") + name;
    state.file = PHYSFS_openWrite(path.c_str());
    if (state.file == nullptr) {
        log_physfs_error("Engine", LOG_LEVEL_ERROR, "Failed to open logfile '%s'", path.c_str());
        log_error("Engine",
                  "Continuing on without log file, hoping this log info is going elsewhere, too.");
    }
}

// Walks a pointer to each link so that removing the head needs no special case. tail ends at the
// last kept entry, or null when every entry was removed. log_ready calls this with the lock held.
void drop_filtered_entries() {
    log_entry **link = &state.head;
    log_entry *last = nullptr;
    while (*link != nullptr) {
        log_entry *entry = *link;
        if (drop_when_ready(entry->subsystem, entry->level)) {
            *link = entry->next;
            SDL_free(entry);
        } else {
            last = entry;
            link = &entry->next;
        }
    }
    state.tail = last;
}

// Example: a warn entry at 12345 ticks from subsystem "Net" with every prefix on becomes "# 000012
// [Net] text". SDL_GetTicks counts milliseconds, so 12345 / 1000 gives 12 whole seconds, padded to
// six digits.
std::string format_line(const log_entry &entry) {
    std::string line;
    if (state.level_char) {
        line += level_character(entry.level);
        line += ' ';
    }
    if (state.timing) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6u ", entry.ticks / 1000);
        line += seconds;
    }
    if (state.subsystem) {
        line += '[';
        line += entry.subsystem;
        line += "] ";
    }
    line += entry.message;
    return line;
}

void write_line_to_file(const std::string &line) {
    if (state.file == nullptr) {
        return;
    }
    const auto length = static_cast<PHYSFS_uint64>(line.size());
    // A short write of either the line or its newline stops file logging for good.
    if (PHYSFS_writeBytes(state.file, line.data(), length) != static_cast<PHYSFS_sint64>(length) ||
        PHYSFS_writeBytes(state.file, "\n", 1) != 1) {
        PHYSFS_close(state.file);
        state.file = nullptr;
        // This error is only queued, so it is written with a later batch, and by then only to
        // stdout.
        log_physfs_error("Engine", LOG_LEVEL_ERROR,
                         "Failed to write log file! Giving up on further logging to this file.");
    }
}

void write_line_to_stdout(const std::string &line, uint32_t level) {
    if (!state.to_stdout) {
        return;
    }
    const int colour = level_colour(level);
    if (state.stdout_color && colour != 0) {
        // The trailing escape resets the colour so the next output is unaffected.
        std::printf("\33[%dm%s\33[m\n", colour, line.c_str());
    } else {
        std::printf("%s\n", line.c_str());
    }
    // Flushing after every line keeps stdout current even when output is piped and fully buffered.
    std::fflush(stdout);
}

// Takes the whole pending list in one step under the lock, so writers can go on appending to a
// fresh list. Returns null before log_init or after log_quit, when there is no lock.
log_entry *detach_entries() {
    if (state.lock == nullptr) {
        return nullptr;
    }
    SDL_LockMutex(state.lock);
    log_entry *list = state.head;
    state.head = nullptr;
    state.tail = nullptr;
    SDL_UnlockMutex(state.lock);
    return list;
}

// Matches janitor_job_fn and takes ownership of the list, which it frees after writing.
void publish_and_free(void *list) {
    auto *entries = static_cast<log_entry *>(list);
    log_publish(entries);
    log_free_entries(entries);
}

}  // namespace

extern "C" {

// On failure initialised stays false, so every later write is ignored.
int log_init(void) {
    state.lock = SDL_CreateMutex();  // SDL mutexes are recursive, as log_limited needs
    if (state.lock == nullptr) {
        return 0;
    }
    state.threshold = LOG_LEVEL_DEBUG;
    state.ready = false;
    state.initialised = true;
    write_opening_lines();
    return 1;
}

// Order matters: the cvars must be registered and read before the filters are applied and the file
// is opened. Only then is ready set and the entries queued before log_ready are pruned against the
// new filters. Returns 0 if any cvar fails to register, with ready still false.
int log_ready(void) {
    const bool production = is_production();
    char **gameid = cvar_get_string("game_metadata.gameid");
    char default_filename[256];
    // The default log file name is the game id followed by ".log".
    SDL_snprintf(default_filename, sizeof default_filename, "%s.log",
                 gameid != nullptr ? *gameid : nullptr);

    if (!register_log_cvars(default_filename, production)) {
        return 0;
    }
    cvar_lock("log.filename");
    cvar_lock("log.level");
    cvar_lock("log.filter_subsystems");

    apply_level(production);
    apply_filter_subsystems();
    open_log_file();

    // Appenders take the same lock, so pruning and tail repair cannot interleave with a new link.
    SDL_LockMutex(state.lock);
    state.ready = true;
    drop_filtered_entries();
    SDL_UnlockMutex(state.lock);
    return 1;
}

// Copies both strings, so callers may pass temporary buffers. The entry header and the two strings
// share one allocation, freed by a single SDL_free. Example: subsystem "Net" (4 bytes with NUL)
// and message "hi" (3 bytes) give sizeof(log_entry) + 7 bytes.
void vlm_log_write(const char *subsystem, uint32_t level, const char *message) {
    if (!state.initialised) {
        return;
    }
    if (subsystem == nullptr) {
        subsystem = "???";
    }
    if (message == nullptr) {
        message = "(null)";
    }
    // Before ready everything is kept, because the filters are not known yet.
    if (state.ready && drop_when_ready(subsystem, level)) {
        return;
    }
    const size_t subsystem_size = std::strlen(subsystem) + 1;
    const size_t message_size = std::strlen(message) + 1;
    auto *block =
        static_cast<char *>(SDL_malloc(sizeof(log_entry) + subsystem_size + message_size));
    if (block == nullptr) {
        return;
    }
    auto *entry = reinterpret_cast<log_entry *>(block);
    char *subsystem_copy = block + sizeof(log_entry);
    char *message_copy = subsystem_copy + subsystem_size;
    std::memcpy(subsystem_copy, subsystem, subsystem_size);
    std::memcpy(message_copy, message, message_size);
    entry->level = level;
    entry->subsystem = subsystem_copy;
    entry->message = message_copy;
    entry->next = nullptr;

    SDL_LockMutex(state.lock);
    // Reading the ticks inside the lock keeps them non-decreasing along the list.
    entry->ticks = SDL_GetTicks();
    if (state.tail != nullptr) {
        state.tail->next = entry;
    } else {
        state.head = entry;
    }
    state.tail = entry;
    SDL_UnlockMutex(state.lock);
}

// The threshold is checked before formatting, so messages below it cost no formatting at all.
#define VLM_LOG_LEVEL_FUNCTION(function_name, log_level)              \
    void function_name(const char *subsystem, const char *fmt, ...) { \
        if (below_threshold(log_level)) {                             \
            return;                                                   \
        }                                                             \
        va_list ap;                                                   \
        va_start(ap, fmt);                                            \
        write_formatted(subsystem, log_level, fmt, ap);               \
        va_end(ap);                                                   \
    }

VLM_LOG_LEVEL_FUNCTION(log_spam, LOG_LEVEL_SPAM)
VLM_LOG_LEVEL_FUNCTION(log_debug, LOG_LEVEL_DEBUG)
VLM_LOG_LEVEL_FUNCTION(log_info, LOG_LEVEL_INFO)
VLM_LOG_LEVEL_FUNCTION(log_warn, LOG_LEVEL_WARN)
VLM_LOG_LEVEL_FUNCTION(log_error, LOG_LEVEL_ERROR)
VLM_LOG_LEVEL_FUNCTION(log_unfiltered, LOG_LEVEL_UNFILTERED)

#undef VLM_LOG_LEVEL_FUNCTION

void log_sdl_error(const char *subsystem, uint32_t level, const char *fmt, ...) {
    if (below_threshold(level)) {
        return;
    }
    // The error text is read before formatting, and an empty one becomes "no error". The message
    // is written as "text (reason)".
    const char *error = SDL_GetError();
    if (error == nullptr || error[0] == '\0') {
        error = "no error";
    }
    const std::string reason = error;  // formatting below may touch the error slot
    va_list ap;
    va_start(ap, fmt);
    write_with_reason(subsystem, level, reason, fmt, ap);
    va_end(ap);
}

void log_physfs_error(const char *subsystem, uint32_t level, const char *fmt, ...) {
    if (below_threshold(level)) {
        return;
    }
    const char *error = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    const std::string reason = error != nullptr ? error : "";
    va_list ap;
    va_start(ap, fmt);
    write_with_reason(subsystem, level, reason, fmt, ap);
    va_end(ap);
}

// One entry per line. A trailing newline adds no empty last entry, but blank lines inside the text
// do produce entries. Example: "a\n\nb\n" writes "a", "", "b". If the copy cannot be allocated,
// the whole text goes out as one entry.
void log_multiline(const char *subsystem, uint32_t level, const char *text) {
    if (text == nullptr) {
        return;
    }
    if (text[0] == '\0') {
        vlm_log_write(subsystem, level, "");
        return;
    }
    char *copy = SDL_strdup(text);
    if (copy == nullptr) {
        vlm_log_write(subsystem, level, text);
        return;
    }
    char *line = copy;
    while (*line != '\0') {
        char *newline = std::strchr(line, '\n');
        if (newline == nullptr) {
            vlm_log_write(subsystem, level, line);
            break;
        }
        *newline = '\0';
        vlm_log_write(subsystem, level, line);
        line = newline + 1;
    }
    SDL_free(copy);
}

// counter belongs to the caller and is usually static per call site. With kLimit 30, calls 1 to 29
// log normally, call 30 logs its message followed by the notice, and later calls log nothing.
// Calls below the threshold still count.
void log_limited(int *counter, const char *subsystem, uint32_t level, const char *fmt, ...) {
    constexpr int kLimit = 30;
    if (*counter >= kLimit) {
        return;
    }
    ++*counter;
    if (below_threshold(level)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    if (*counter < kLimit) {
        write_formatted(subsystem, level, fmt, ap);
    } else if (state.lock != nullptr) {
        // Keep the last message and the notice adjacent in the log.
        SDL_LockMutex(state.lock);
        write_formatted(subsystem, level, fmt, ap);
        vlm_log_write(subsystem, level, "(Too many logs entries like this, not logging it again.)");
        SDL_UnlockMutex(state.lock);
    }
    va_end(ap);
}

// Returns 1 before log_init, because such writes are dropped. Returns 0 between log_init and
// log_ready, because everything is kept then. After that it applies the same rule as
// drop_when_ready.
int log_should_be_filtered(const char *subsystem, uint32_t level) {
    if (!state.initialised) {
        return 1;
    }
    if (!state.ready) {
        return 0;
    }
    return drop_when_ready(subsystem != nullptr ? subsystem : "???", level) ? 1 : 0;
}

// The caller owns the returned list and must release it with log_free_entries.
log_entry *log_get_entries(void) { return detach_entries(); }

// Writes to the file first, then to stdout, but does not free the list. An entry whose line cannot
// be allocated is skipped.
void log_publish(log_entry *list) {
    for (log_entry *entry = list; entry != nullptr; entry = entry->next) {
        std::string line;
        try {
            line = format_line(*entry);
        } catch (const std::bad_alloc &) {
            continue;
        }
        write_line_to_file(line);
        write_line_to_stdout(line, entry->level);
    }
}

// One free per entry suffices, because the strings live in the same block.
void log_free_entries(log_entry *list) {
    while (list != nullptr) {
        log_entry *next = list->next;
        SDL_free(list);
        list = next;
    }
}

// Flushes through log_quit_leaving_lock, then destroys the lock. It resets state so a later
// log_init starts as if fresh.
void log_quit(void) {
    if (!state.initialised) {
        return;
    }
    log_quit_leaving_lock();
    SDL_DestroyMutex(state.lock);
    state.lock = nullptr;
    state.initialised = false;
    state.ready = false;
    state.threshold = LOG_LEVEL_DEBUG;
    state.filtered_subsystems.clear();
}

void log_quit_leaving_lock(void) {
    if (!state.initialised) {
        return;
    }
    // Queued before the detach, so this line is part of the final batch.
    log_unfiltered("Engine", "Logging shutting down");
    log_entry *list = detach_entries();
    log_publish(list);
    log_free_entries(list);
    if (state.file != nullptr) {
        PHYSFS_close(state.file);
        state.file = nullptr;
    }
}

// If log_ready was never reached, it runs now so that the filters and the log file exist for the
// final flush.
void log_emergency_quit(void) {
    if (state.initialised && !state.ready) {
        log_ready();
    }
    log_quit();
}

void log_hand_off(log_forward_fn forward, void *context) {
    // Static, so the error about failing to queue the janitor job is capped at 30 over the whole
    // run.
    static int publish_failures = 0;
    log_entry *list = detach_entries();
    if (list == nullptr) {
        return;
    }
    if (forward != nullptr) {
        // forward runs on the calling thread while the entries are still owned here and before
        // they can be freed.
        for (log_entry *entry = list; entry != nullptr; entry = entry->next) {
            forward(context, entry);
        }
    }
    // On success the janitor job owns the list. On failure this thread still owns it and publishes
    // and frees it itself.
    if (!janitor_queue_job(publish_and_free, list, -1, 0)) {
        log_limited(&publish_failures, "Engine", LOG_LEVEL_ERROR,
                    "Failed to start janitor job to publish logs, have to do it immediately on "
                    "the simulation thread...");
        publish_and_free(list);
    }
}

}  // extern "C"
