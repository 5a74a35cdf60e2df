/*
 * Adapts PhysicsFS file handles to SDL_RWops. Each RWops keeps its PHYSFS_File in
 * hidden.unknown.data1 and routes size, seek, read, write and close through PhysicsFS, turning
 * PhysicsFS errors into SDL error text. The open functions wrap PhysicsFS's open calls.
 * wrap_or_close closes the file when no RWops can be made, so the handle is released on that path
 * as well.
 */
#include "host/package/physfs_rwops.h"

namespace {

PHYSFS_File *handle_of(SDL_RWops *rw) {
    return static_cast<PHYSFS_File *>(rw->hidden.unknown.data1);
}

const char *physfs_error_text() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

Sint64 rw_size(SDL_RWops *rw) { return PHYSFS_fileLength(handle_of(rw)); }

// PHYSFS_seek takes only absolute positions, so relative and end-based seeks are first converted
// to one. Example: on a 100-byte file, RW_SEEK_END with offset -10 seeks to 90 and returns 90.
Sint64 rw_seek(SDL_RWops *rw, Sint64 offset, int whence) {
    PHYSFS_File *file = handle_of(rw);
    Sint64 target = 0;
    switch (whence) {
        case RW_SEEK_SET:
            target = offset;
            break;
        case RW_SEEK_CUR: {
            const PHYSFS_sint64 current = PHYSFS_tell(file);
            if (current < 0)
                return SDL_SetError("Can't find position in file: %s", physfs_error_text());
            target = current + offset;
            break;
        }
        case RW_SEEK_END: {
            const PHYSFS_sint64 length = PHYSFS_fileLength(file);
            if (length < 0) return SDL_SetError("Can't find end of file: %s", physfs_error_text());
            target = length + offset;
            break;
        }
        default:
            return SDL_SetError("Invalid 'whence' parameter.");
    }
    // A target before the start is refused here; a target past the end is left for PHYSFS_seek to
    // judge.
    if (target < 0) return SDL_SetError("Attempt to seek past start of file.");
    if (!PHYSFS_seek(file, static_cast<PHYSFS_uint64>(target)))
        return SDL_SetError("PhysicsFS error: %s", physfs_error_text());
    return target;
}

size_t rw_read(SDL_RWops *rw, void *ptr, size_t size, size_t maxnum) {
    if (size == 0 || maxnum == 0) return 0;
    const PHYSFS_sint64 got = PHYSFS_readBytes(handle_of(rw), ptr, size * maxnum);
    if (got < 0) {
        SDL_SetError("PhysicsFS error: %s", physfs_error_text());
        return 0;
    }
    // Only whole items are reported: asking for 3 items of 4 bytes when 10 bytes remain returns 2.
    return static_cast<size_t>(got) / size;
}

size_t rw_write(SDL_RWops *rw, const void *ptr, size_t size, size_t num) {
    if (size == 0 || num == 0) return 0;
    const PHYSFS_sint64 put = PHYSFS_writeBytes(handle_of(rw), ptr, size * num);
    if (put != static_cast<PHYSFS_sint64>(size * num))
        SDL_SetError("PhysicsFS error: %s", physfs_error_text());
    // A short write sets the error text but still reports the whole items that were written.
    return put < 0 ? 0 : static_cast<size_t>(put) / size;
}

int rw_close(SDL_RWops *rw) {
    PHYSFS_File *file = handle_of(rw);
    if (!PHYSFS_close(file)) return SDL_SetError("PhysicsFS error: %s", physfs_error_text());
    // The RWops is freed only once the file has closed. When closing fails, both stay and -1 is
    // returned.
    SDL_FreeRW(rw);
    return 0;
}

SDL_RWops *wrap_or_close(PHYSFS_File *file) {
    if (!file) {
        SDL_SetError("PhysicsFS error: %s", physfs_error_text());
        return nullptr;
    }
    SDL_RWops *rw = PHYSFSRWOPS_makeRWops(file);
    if (!rw) PHYSFS_close(file);
    return rw;
}

}  // namespace

extern "C" {

SDL_RWops *PHYSFSRWOPS_makeRWops(PHYSFS_File *handle) {
    if (!handle) {
        SDL_SetError("PhysicsFS file handle is null");
        return nullptr;
    }
    SDL_RWops *rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->size = rw_size;
    rw->seek = rw_seek;
    rw->read = rw_read;
    rw->write = rw_write;
    rw->close = rw_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = handle;
    return rw;
}

SDL_RWops *PHYSFSRWOPS_openRead(const char *path) { return wrap_or_close(PHYSFS_openRead(path)); }

SDL_RWops *PHYSFSRWOPS_openWrite(const char *path) { return wrap_or_close(PHYSFS_openWrite(path)); }

SDL_RWops *PHYSFSRWOPS_openAppend(const char *path) {
    return wrap_or_close(PHYSFS_openAppend(path));
}

}  // extern "C"
