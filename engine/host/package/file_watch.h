#pragma once
// Change notification for the files hot reload scans. The reload scan reads every watched
// file's time once a second; the watcher lets it look as soon as a file was written
// instead. It only says "look now": what gets reloaded is still decided by the scan.
//
// Linux inotify on the real folders holding the files (found through the search path).
// Files inside an archive, or a machine without inotify, are simply not watched: the
// scan's once-a-second pace stays. Owned and polled by the simulation thread alone.
#include <string>
#include <unordered_set>

namespace velmora {

class FileWatch {
  public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    // Watches the folder on disk that holds `path` (a search-path name such as
    // "app/main.rb"). False when it cannot be watched (no such file, inside an archive,
    // no inotify, the per-user watch limit reached).
    bool watch(const char *path);

    // True when a Ruby file in a watched folder was written and closed, or moved or
    // renamed into it, since the last call. Never blocks.
    bool changed();

    bool usable() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::unordered_set<std::string> folders_;           // real folders already watched
    std::unordered_set<std::string> watched_as_named_;  // the same, as the search path names them
};

}  // namespace velmora
