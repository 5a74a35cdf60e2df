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
int storefile_write_override(const char *root, const char *path, const void *data, size_t len);
int appendfile_write_override(const char *root, const char *path, const void *data, size_t len);
int64_t lastmodtime(const char *path);
int path_exists(const char *path);

char **split_textfile_into_lines(const char *path, unsigned int *out_count);
void free_split_textfile(char **lines);
int split_key_value_string(char *line, char **out_key, char **out_value);

char *sprintf_alloc(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *vsprintf_alloc(const char *fmt, va_list ap);

}  // extern "C"
