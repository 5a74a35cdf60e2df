#pragma once
// Font files' bytes, read through the virtual file system once and shared: the render
// thread's atlas and the simulation thread's measuring atlas of one font hold the same
// copy, and start-up reads the default font on a helper thread before either needs it.
#include <memory>
#include <vector>

namespace velmora {

using FontBytes = std::shared_ptr<const std::vector<unsigned char>>;

// The bytes of the font file at `path`: a copy some atlas (or the preload) still holds when
// the same file, unchanged, is asked for again, else freshly read. Null when the file
// cannot be read, with the SDL error set. Safe to call from any thread.
FontBytes font_file_read(const char *path);

}  // namespace velmora

extern "C" {

// Reads the font file at `path` ahead of its first use and keeps it until font_file_quit.
// Failures are left for the first use to report.
void font_file_preload(const char *path);

// Drops what font_file_preload keeps (at shutdown).
void font_file_quit(void);

}  // extern "C"
