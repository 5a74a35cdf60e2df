#pragma once
// File and text utilities over the virtual file system. Buffers and strings returned
// here are allocated with SDL_malloc and freed by the caller with SDL_free.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

void *loadfile(const char *path, size_t *out_len);
int storefile(const char *path, const void *data, size_t len);
int appendfile(const char *path, const void *data, size_t len);
// Write "root/path" on disk. The path must be relative without ".." components, and it
// must stay inside root once symbolic links are resolved; otherwise nothing is written.
// storefile_write_override replaces the file in one step (a new file renamed over it), so
// a failure midway leaves the previous content whole.
int storefile_write_override(const char *root, const char *path, const void *data, size_t len);
int appendfile_write_override(const char *root, const char *path, const void *data, size_t len);
// Renames "root/from" to "root/to" (replacing it), both confined to root as above.
int renamefile_write_override(const char *root, const char *from, const char *to);
// Deletes the file (or empty folder) that `path` names in the search path, in the folder
// mounted there; a file inside an archive cannot be deleted. Returns 1 on success, else 0
// with the virtual file system's error code set.
int deletefile(const char *path);
int64_t lastmodtime(const char *path);
int path_exists(const char *path);

char **split_textfile_into_lines(const char *path, unsigned int *out_count);
void free_split_textfile(char **lines);
int split_key_value_string(char *line, char **out_key, char **out_value);

char *sprintf_alloc(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *vsprintf_alloc(const char *fmt, va_list ap);

}  // extern "C"
