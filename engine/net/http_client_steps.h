#pragma once
// The HTTP client as the simulation frame and shutdown drive it. The client starts itself
// on its first request, so start-up has no step for it (net/http_client.cpp).

extern "C" {

// Simulation frame, after the audio step: advances every transfer and completes the
// finished ones through their callbacks.
void http_tick(void);

// Shutdown, first of all steps: releases the client; transfers still running get no
// completion callback.
void http_quit(void);

}  // extern "C"
