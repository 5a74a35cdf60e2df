#pragma once
// The one way start-up (and the main loop's thread creation) ends the process on failure:
// write out the log collected so far, report the message on standard error and in a
// message box, shut the file system and the platform library down, exit with status 1.
extern "C" {

[[noreturn]] void startup_failure(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"
