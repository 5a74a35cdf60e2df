/*
 * Opens files of the PhysicsFS virtual file system for the decoders. It adapts them to POSIX-style
 * read and seek callbacks, setting errno on failure, and to a glibc fopencookie stdio stream built
 * on those same callbacks.
 */
#include "audio/vfs_file.h"

#include <cerrno>

namespace velmora::audio {

PHYSFS_File *vfs_open_read(const char *path, std::string &why) {
    if (!PHYSFS_isInit()) {
        why = "the file system is not ready";
        return nullptr;
    }
    PHYSFS_Stat stat{};
    // Checking with stat first separates a missing file and a directory from other open failures,
    // each with its own reason.
    if (!PHYSFS_stat(path, &stat)) {
        why = "no such file";
        return nullptr;
    }
    if (stat.filetype != PHYSFS_FILETYPE_REGULAR) {
        why = "not a regular file";
        return nullptr;
    }
    PHYSFS_File *file = PHYSFS_openRead(path);
    if (!file) {
        why = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
        return nullptr;
    }
    // Decoders read a few bytes at a time; unbuffered, each would be a system call.
    PHYSFS_setBuffer(file, 16384);
    return file;
}

long vfs_read(PHYSFS_File *file, void *buffer, size_t bytes) {
    const PHYSFS_sint64 n = PHYSFS_readBytes(file, buffer, bytes);
    if (n < 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<long>(n);
}

long long vfs_seek(PHYSFS_File *file, long long offset, int whence) {
    long long base = 0;
    if (whence == SEEK_CUR) {
        base = PHYSFS_tell(file);
    } else if (whence == SEEK_END) {
        base = PHYSFS_fileLength(file);
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // A negative base means tell or length failed. offset < -base rejects targets before the
    // start, such as SEEK_CUR at 100 with an offset of -150.
    if (base < 0 || offset < -base) {
        errno = EINVAL;
        return -1;
    }
    const long long target = base + offset;
    if (!PHYSFS_seek(file, static_cast<PHYSFS_uint64>(target))) {
        errno = EINVAL;
        return -1;
    }
    // Returns the new absolute position, as lseek does.
    return target;
}

namespace {

ssize_t cookie_read(void *cookie, char *buffer, size_t size) {
    return vfs_read(static_cast<PHYSFS_File *>(cookie), buffer, size);
}

// fopencookie passes the requested offset in and expects the resulting position back through the
// same pointer.
int cookie_seek(void *cookie, off64_t *offset, int whence) {
    const long long at = vfs_seek(static_cast<PHYSFS_File *>(cookie), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

// Closing the stdio stream closes the PhysicsFS file, so the file must not be closed separately
// after that.
int cookie_close(void *cookie) { return PHYSFS_close(static_cast<PHYSFS_File *>(cookie)) ? 0 : -1; }

}  // namespace

FILE *vfs_stdio_stream(PHYSFS_File *file) {
    cookie_io_functions_t io{};
    io.read = cookie_read;
    io.seek = cookie_seek;
    io.close = cookie_close;
    return fopencookie(file, "rb", io);
}

}  // namespace velmora::audio
