#include "host/package/file_watch.h"

#include <errno.h>
#include <physfs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/core/confined_path.h"

namespace velmora {

namespace {

// Written and closed, or arrived by a rename (editors that save through a temporary
// file): the moments a file's new content is complete. Plain modifications are left out,
// so a file is never looked at halfway through its writing.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

bool names_ruby_file(const char *name, uint32_t length) {
    const size_t n = strnlen(name, length);
    return n > 3 && std::memcmp(name + n - 3, ".rb", 3) == 0;
}

}  // namespace

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
    if (fd_ >= 0) close(fd_);
}

bool FileWatch::watch(const char *path) {
    if (fd_ < 0 || !path) return false;
    while (*path == '/') ++path;
    const char *mount = PHYSFS_getRealDir(path);
    if (!mount) return false;
    std::string folder = std::string(mount) + "/" + path;
    const size_t slash = folder.find_last_of('/');
    folder.resize(slash);
    // Most files share a folder with others: resolving it again, a walk of every part of
    // its path, would only find the same folder.
    if (watched_as_named_.count(folder)) return true;
    const std::string real = resolved_path(folder);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!folders_.count(real)) {
        if (inotify_add_watch(fd_, real.c_str(), kEvents | IN_ONLYDIR) < 0) return false;
        folders_.insert(real);
    }
    watched_as_named_.insert(folder);
    return true;
}

bool FileWatch::changed() {
    if (fd_ < 0) return false;
    bool any = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The queue overflowed: something changed, the names are lost.
            if (event->mask & IN_Q_OVERFLOW) any = true;
            if ((event->mask & kEvents) && event->len > 0 &&
                names_ruby_file(event->name, event->len))
                any = true;
            at += static_cast<ssize_t>(sizeof(inotify_event)) + event->len;
        }
    }
    return any;
}

}  // namespace velmora
