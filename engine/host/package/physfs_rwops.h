#pragma once
// SDL_RWops over files of the virtual file system, so that SDL and the image, font and
// audio loaders can read game files wherever they are mounted (directory or archive).
// Closing the RWops closes the file.
#include <SDL.h>
#include <physfs.h>

extern "C" {

SDL_RWops *PHYSFSRWOPS_openRead(const char *path);
SDL_RWops *PHYSFSRWOPS_openWrite(const char *path);
SDL_RWops *PHYSFSRWOPS_openAppend(const char *path);
// Wraps an open handle; the RWops takes ownership. Null (and the handle stays open) when
// the RWops cannot be allocated.
SDL_RWops *PHYSFSRWOPS_makeRWops(PHYSFS_File *handle);

}  // extern "C"
