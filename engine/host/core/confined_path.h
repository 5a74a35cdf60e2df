#pragma once
// Paths a game names below one of the engine's folders (the game folder, the base folder),
// resolved on disk so that they stay below it: a symbolic link is followed only while it
// leads to a place inside the folder. Checking the text of a path is not enough once the
// folder holds a link such as `saves -> /home/someone`.
#include <string>
#include <string_view>

namespace velmora {

enum class ConfineFor {
    writing,   // missing directories are created (0700); a link as the file itself is
               // followed when it stays inside
    removing,  // nothing is created; the file itself is never followed (a link is removed)
};

struct ConfinedPath {
    enum Status { ok, outside, failed } status;
    std::string path;  // with ok: the file to open or remove
};

// `real_root` is the folder's resolved path (realpath). `relative` must be relative and
// free of ".." components (the callers refuse those first). `failed` leaves errno set.
ConfinedPath confine_below(const std::string &real_root, std::string_view relative,
                           ConfineFor purpose);

// The resolved path of an existing file or folder; empty with errno set when it fails.
std::string resolved_path(const std::string &path);

}  // namespace velmora
