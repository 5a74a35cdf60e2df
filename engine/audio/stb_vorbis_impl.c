/* The Ogg Vorbis decoder's implementation, compiled once for the engine. */
#include <stb_vorbis.h>
