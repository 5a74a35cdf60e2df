#pragma once
extern "C" {

// Sets the broken-pipe signal to be ignored, once per process; later calls do nothing.
void ignore_sigpipe(void);

}  // extern "C"
