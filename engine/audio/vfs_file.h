#pragma once
// Sound files read through the virtual file system a piece at a time, so that a long file is
// never held in memory whole.
#include <physfs.h>

#include <cstdio>
#include <string>

namespace velmora::audio {

// Opens a file for reading; null when it is missing or not readable (`why` says so).
PHYSFS_File *vfs_open_read(const char *path, std::string &why);

// A stdio stream over a file of the virtual file system (for decoders that read through
// stdio). Closing the stream closes the file; null (and the file still open) on failure.
FILE *vfs_stdio_stream(PHYSFS_File *file);

// Read and seek in the form of POSIX read/lseek, for decoders that take such callbacks.
long vfs_read(PHYSFS_File *file, void *buffer, size_t bytes);
long long vfs_seek(PHYSFS_File *file, long long offset, int whence);

}  // namespace velmora::audio
