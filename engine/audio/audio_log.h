#pragma once
// Problems with sounds go to the engine log under "Audio" and to the implementation's
// trace messages. A game that retries a broken sound every frame must not flood the log,
// so each distinct problem is logged once; a file's load failure is forgotten once the
// file loads, so that a later, different failure of it is reported again.
#include <string>

namespace velmora::audio {

inline constexpr const char *kLogSubsystem = "Audio";

// Logs the message at warn level the first time it is seen.
void log_problem_once(const std::string &message);
// Logs a load failure of `path` at warn level unless it was the last one logged for it.
void log_load_failure(const std::string &path, const std::string &message);
// The file loaded: its next failure is logged again.
void forget_load_failure(const std::string &path);
// Forgets everything said (shutdown, tests).
void forget_logged_problems();

}  // namespace velmora::audio
