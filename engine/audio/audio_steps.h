#pragma once
// Audio as start-up, the simulation frame and shutdown drive it.
//
// audio_null.cpp implements these steps without sound; the audio subsystem replaces that
// file: audio_init and audio_quit with the playback device (engine/audio/), and audio_frame
// with the reconciliation of the game's sounds, which reads and writes Ruby values and so
// lives with the bindings (engine/bindings/).
struct ruby_host;

extern "C" {

// Start-up (init_audio): opens the playback device. 1 when it is open; 0 when none could
// be opened, and the engine runs without sound.
int audio_init(void);

// Simulation frame, after the scene is handed to the main thread: asks the runtime for its
// audio Hash (`audio`) and reconciles the sounds playing with it.
void audio_frame(struct ruby_host *host);

// Shutdown, after the runtime's quit!: stops every sound and closes the device.
void audio_quit(void);

}  // extern "C"
