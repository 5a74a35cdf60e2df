#include "host/core/fileutil.h"

#include <SDL.h>
#include <physfs.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/core/log.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int store_in_write_dir(const char *path, const void *data, size_t len, bool append) {
    if (!path) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (const char *slash = std::strrchr(path, '/'); slash && slash != path) {
        char *dir = SDL_strdup(path);
        if (!dir) return 0;
        dir[slash - path] = '\0';
        PHYSFS_mkdir(dir);  // may already exist; a real failure shows up at the open below
        SDL_free(dir);
    }

    PHYSFS_File *file = append ? PHYSFS_openAppend(path) : PHYSFS_openWrite(path);
    if (!file) return 0;
    bool ok = true;
    if (len > 0) ok = PHYSFS_writeBytes(file, data, len) == static_cast<PHYSFS_sint64>(len);
    if (!PHYSFS_close(file)) ok = false;
    return ok ? 1 : 0;
}

void record_os_error(int err) {
    PHYSFS_ErrorCode code = PHYSFS_ERR_OS_ERROR;
    switch (err) {
        case EACCES:
        case EPERM:
            code = PHYSFS_ERR_PERMISSION;
            break;
        case ENOENT:
            code = PHYSFS_ERR_NOT_FOUND;
            break;
        case ENOSPC:
            code = PHYSFS_ERR_NO_SPACE;
            break;
        case EROFS:
            code = PHYSFS_ERR_READ_ONLY;
            break;
        case ENOMEM:
            code = PHYSFS_ERR_OUT_OF_MEMORY;
            break;
        case ENAMETOOLONG:
            code = PHYSFS_ERR_BAD_FILENAME;
            break;
        case EISDIR:
        case ENOTDIR:
            code = PHYSFS_ERR_NOT_A_FILE;
            break;
        default:
            break;
    }
    PHYSFS_setErrorCode(code);
}

// The explicit-root writers serve game code (file writes, screenshots) that names paths
// relative to the game's folder. An absolute path or a ".." component would let that
// code write anywhere the user can, so such paths are refused.
bool stays_under_root(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

int store_under_root(const char *root, const char *path, const void *data, size_t len,
                     bool append) {
    if (!root || !path) {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return 0;
    }
    if (!stays_under_root(path)) {
        log_error("Engine",
                  "Refusing to write '%s': the path must be relative to '%s' and must not "
                  "contain '..'",
                  path, root);
        PHYSFS_setErrorCode(PHYSFS_ERR_BAD_FILENAME);
        return 0;
    }
    char *full = sprintf_alloc("%s/%s", root, path);
    if (!full) return 0;

    for (char *p = full + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(full, 0700) != 0 && errno != EEXIST) record_os_error(errno);
        *p = '/';
    }

    errno = 0;
    SDL_RWops *rw = SDL_RWFromFile(full, append ? "ab" : "wb");
    if (!rw) {
        record_os_error(errno);
        SDL_free(full);
        return 0;
    }
    bool ok = true;
    if (len > 0) ok = SDL_RWwrite(rw, data, len, 1) == 1;
    if (SDL_RWclose(rw) != 0) ok = false;
    if (!ok) record_os_error(errno);
    SDL_free(full);
    return ok ? 1 : 0;
}

}  // namespace

extern "C" {

void *loadfile(const char *path, size_t *out_len) {
    if (out_len) *out_len = 0;
    if (!path) return nullptr;
    PHYSFS_File *file = PHYSFS_openRead(path);
    if (!file) return nullptr;

    const PHYSFS_sint64 size = PHYSFS_fileLength(file);
    if (size < 0) {
        PHYSFS_close(file);
        return nullptr;
    }
    auto *buffer = static_cast<char *>(SDL_malloc(static_cast<size_t>(size) + 1));
    if (!buffer) {
        SDL_OutOfMemory();
        PHYSFS_close(file);
        return nullptr;
    }
    const PHYSFS_sint64 got = size > 0 ? PHYSFS_readBytes(file, buffer, size) : 0;
    PHYSFS_close(file);
    if (got != size) {
        SDL_free(buffer);
        return nullptr;
    }
    buffer[size] = '\0';
    if (out_len) *out_len = static_cast<size_t>(size);
    return buffer;
}

int storefile(const char *path, const void *data, size_t len) {
    return store_in_write_dir(path, data, len, false);
}

int appendfile(const char *path, const void *data, size_t len) {
    return store_in_write_dir(path, data, len, true);
}

int storefile_write_override(const char *root, const char *path, const void *data, size_t len) {
    return store_under_root(root, path, data, len, false);
}

int appendfile_write_override(const char *root, const char *path, const void *data, size_t len) {
    return store_under_root(root, path, data, len, true);
}

int64_t lastmodtime(const char *path) {
    PHYSFS_Stat st;
    if (!path || !PHYSFS_stat(path, &st)) return -1;
    return st.modtime;
}

int path_exists(const char *path) { return path && PHYSFS_exists(path) ? 1 : 0; }

char **split_textfile_into_lines(const char *path, unsigned int *out_count) {
    if (out_count) *out_count = 0;
    size_t len = 0;
    auto *text = static_cast<char *>(loadfile(path, &len));
    if (!text) return nullptr;

    unsigned int count = 0;
    unsigned int capacity = 16;
    auto *lines = static_cast<char **>(SDL_malloc(capacity * sizeof(char *)));
    if (!lines) {
        SDL_free(text);
        return nullptr;
    }
    lines[count++] = text;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (text[i] == '\r' && i + 1 < len && text[i + 1] == '\n') text[i++] = '\0';
        text[i] = '\0';
        if (count + 1 >= capacity) {
            capacity *= 2;
            auto *grown = static_cast<char **>(SDL_realloc(lines, capacity * sizeof(char *)));
            if (!grown) {
                SDL_free(lines);
                SDL_free(text);
                return nullptr;
            }
            lines = grown;
        }
        lines[count++] = text + i + 1;
    }
    lines[count] = nullptr;
    if (out_count) *out_count = count;
    return lines;
}

void free_split_textfile(char **lines) {
    if (!lines) return;
    SDL_free(lines[0]);
    SDL_free(lines);
}

int split_key_value_string(char *line, char **out_key, char **out_value) {
    *out_key = nullptr;
    *out_value = nullptr;
    if (!line) return 0;
    while (is_space(*line)) ++line;
    if (*line == '\0' || *line == '#' || *line == ';') return 1;

    char *equals = std::strchr(line, '=');
    if (!equals || equals == line) return 0;

    char *key_end = equals;
    while (key_end > line && is_space(key_end[-1])) --key_end;
    *key_end = '\0';

    char *value = equals + 1;
    while (is_space(*value)) ++value;
    char *value_end = value + std::strlen(value);
    while (value_end > value && is_space(value_end[-1])) --value_end;
    *value_end = '\0';

    *out_key = line;
    *out_value = value;
    return 1;
}

char *vsprintf_alloc(const char *fmt, va_list ap) {
    va_list measure;
    va_copy(measure, ap);
    const int needed = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (needed < 0) return nullptr;

    auto *text = static_cast<char *>(SDL_malloc(static_cast<size_t>(needed) + 1));
    if (!text) {
        SDL_OutOfMemory();
        return nullptr;
    }
    va_list write;
    va_copy(write, ap);
    const int written = std::vsnprintf(text, static_cast<size_t>(needed) + 1, fmt, write);
    va_end(write);
    if (written != needed) {
        SDL_free(text);
        return nullptr;
    }
    return text;
}

char *sprintf_alloc(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char *text = vsprintf_alloc(fmt, ap);
    va_end(ap);
    return text;
}

}  // extern "C"
