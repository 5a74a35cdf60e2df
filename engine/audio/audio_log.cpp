#include "audio/audio_log.h"

#include <unordered_map>
#include <unordered_set>

#include "audio/audio_trace.h"
#include "host/core/log.h"

namespace velmora::audio {

namespace {

// Touched on the simulation thread only (and at shutdown once it has ended).
std::unordered_set<std::string> g_said;
std::unordered_map<std::string, std::string> g_load_failures;

// A game could invent endless distinct messages (a new bad key every frame); past this many
// the set stops growing and such messages go through the log's own limiter.
constexpr size_t kRememberedProblems = 4096;
int g_overflow_counter = 0;

void emit(const std::string &message) {
    trace_message(message.c_str());
    log_warn(kLogSubsystem, "%s", message.c_str());
}

}  // namespace

void log_problem_once(const std::string &message) {
    if (g_said.count(message)) return;
    if (g_said.size() >= kRememberedProblems) {
        trace_message(message.c_str());
        log_limited(&g_overflow_counter, kLogSubsystem, LOG_LEVEL_WARN, "%s", message.c_str());
        return;
    }
    g_said.insert(message);
    emit(message);
}

void log_load_failure(const std::string &path, const std::string &message) {
    auto found = g_load_failures.find(path);
    if (found != g_load_failures.end() && found->second == message) return;
    if (found == g_load_failures.end() && g_load_failures.size() >= kRememberedProblems) {
        trace_message(message.c_str());
        log_limited(&g_overflow_counter, kLogSubsystem, LOG_LEVEL_WARN, "%s", message.c_str());
        return;
    }
    g_load_failures[path] = message;
    emit(message);
}

void forget_load_failure(const std::string &path) { g_load_failures.erase(path); }

void forget_logged_problems() {
    g_said.clear();
    g_load_failures.clear();
    g_overflow_counter = 0;
}

}  // namespace velmora::audio
