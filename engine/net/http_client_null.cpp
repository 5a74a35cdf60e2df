// A client that never has a transfer: nothing to advance, nothing to release.
#include "net/http_client_steps.h"

extern "C" {

void http_tick(void) {}
void http_quit(void) {}

}  // extern "C"
