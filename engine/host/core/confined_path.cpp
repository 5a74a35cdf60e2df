/*
 * Turns a game-supplied relative path into one below a resolved root. Each intermediate directory
 * is resolved with realpath and must stay inside the root; for writing, missing directories are
 * created. Only the final component is left unresolved, unless it is a link being written through.
 */
#include "host/core/confined_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace velmora {
namespace {

// The prefix must end at a '/', so "/game" does not contain "/gamefoo"; a root of "/" contains
// every path.
bool is_inside(const std::string &root, const std::string &path) {
    if (path == root || root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// Empty and "." pieces are dropped, so "a//./b" gives {a, b} and a leading '/' is ignored. The
// `<=` lets the last piece be taken when no '/' follows it.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string resolved_path(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

ConfinedPath confine_below(const std::string &real_root, std::string_view relative,
                           ConfineFor purpose) {
    const std::vector<std::string_view> parts = components(relative);
    if (parts.empty()) {
        errno = EINVAL;
        return {ConfinedPath::failed, {}};
    }
    std::string dir = real_root;
    // Every component but the last must be a directory that resolves inside the root, and each
    // check starts from the previous resolved directory.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string next = dir + "/" + std::string(parts[i]);
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            // Any error other than a missing entry fails the lookup, and so does a missing entry
            // when removing.
            if (errno != ENOENT || purpose != ConfineFor::writing)
                return {ConfinedPath::failed, {}};
            // EEXIST is accepted because the directory may have appeared since lstat; realpath
            // below checks whatever is there.
            if (mkdir(next.c_str(), 0700) != 0 && errno != EEXIST) {
                return {ConfinedPath::failed, {}};
            }
        }
        // Resolved even when just made: whatever stands there now is what gets used.
        const std::string real = resolved_path(next);
        if (real.empty()) return {ConfinedPath::failed, {}};
        if (!is_inside(real_root, real)) return {ConfinedPath::outside, {}};
        dir = real;
    }
    std::string target = dir + "/" + std::string(parts.back());
    struct stat st;
    if (purpose == ConfineFor::writing && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link that leads nowhere would create its target wherever it points.
        const std::string real = resolved_path(target);
        if (real.empty() || !is_inside(real_root, real)) return {ConfinedPath::outside, {}};
        target = real;
    }
    return {ConfinedPath::ok, target};
}

}  // namespace velmora
