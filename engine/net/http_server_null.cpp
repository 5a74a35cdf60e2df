// A server that never listens: no request can arrive, nothing needs closing.
#include "net/http_server_steps.h"

extern "C" {

int httpserver_init(int) { return 0; }
void httpserver_frame(ruby_host *) {}
void httpserver_quit(void) {}

}  // extern "C"
