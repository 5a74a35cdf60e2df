/*
 * Builds the run's PhysicsFS search path and write directory in steps that depend on each other.
 * The allocator is set before PHYSFS_init, and the mounts need an initialised PhysicsFS.
 * vfs_set_write_dir reads the developer and game titles from the metadata cvars, so metadata must
 * already be loaded from the mounted game. Each step reports failure as text built by failure,
 * with an empty string meaning success.
 */
#include "host/package/vfs.h"

#include <SDL.h>
#include <physfs.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "host/core/fileutil.h"
#include "host/package/metadata.h"

namespace velmora {
namespace {

const char *physfs_error_text() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

// Formats one or two strings into the error text. If that text cannot be allocated, "Out of
// memory!" is returned instead.
std::string failure(const char *fmt, const char *a, const char *b = nullptr) {
    char *text = b ? sprintf_alloc(fmt, a, b) : sprintf_alloc(fmt, a);
    if (!text) return "Out of memory!";
    std::string out = text;
    SDL_free(text);
    return out;
}

int alloc_init() { return 1; }

void alloc_deinit() {}

// PhysicsFS sizes are 64-bit; they are narrowed to size_t for SDL's allocator.
void *alloc_malloc(PHYSFS_uint64 size) { return SDL_malloc(static_cast<size_t>(size)); }

void *alloc_realloc(void *ptr, PHYSFS_uint64 size) {
    return SDL_realloc(ptr, static_cast<size_t>(size));
}

void alloc_free(void *ptr) { SDL_free(ptr); }

// argv[0] names the executable only when it holds a path; a bare name was found through
// PATH, so the kernel's link to the running image is the reliable way to find the file.
std::string program_path(const char *argv0) {
    char resolved[PATH_MAX];
    if (realpath("/proc/self/exe", resolved)) return resolved;
    // Without the /proc link, argv0 is used as given, which may be a bare name or empty.
    return argv0 ? argv0 : "";
}

std::string join_dir(const std::string &dir, const char *name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::string vfs_use_platform_allocator() {
    static const PHYSFS_Allocator allocator = {alloc_init, alloc_deinit, alloc_malloc,
                                               alloc_realloc, alloc_free};
    if (!PHYSFS_setAllocator(&allocator))
        return failure("PHYSFS_setAllocator failed: %s", physfs_error_text());
    return {};
}

std::string vfs_init_with_program(const char *argv0) {
    if (!PHYSFS_init(argv0)) return failure("PHYSFS_init failed: %s", physfs_error_text());
    const std::string program = program_path(argv0);
    if (program.empty()) {
        // Only an error code is recorded: the step still succeeds, with nothing mounted for the
        // executable.
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
    } else {
        PHYSFS_mount(program.c_str(), nullptr, 0);  // no appended archive: nothing to mount
    }
    return {};
}

std::string vfs_mount_installation_dir(std::string &install_dir) {
    char *base = SDL_GetBasePath();
    if (!base) return failure("Couldn't find installation directory: %s", SDL_GetError());
    install_dir = base;
    SDL_free(base);
    if (!PHYSFS_mount(install_dir.c_str(), nullptr, 0))
        return failure("Couldn't mount installation directory: %s", physfs_error_text());
    return {};
}

std::string vfs_mount_game_dir(const char *positional, const std::string &install_dir,
                               std::string &mounted_dir) {
    mounted_dir.clear();
    std::string dir;
    if (positional) {
        dir = positional;
    } else if (PHYSFS_exists("app")) {
        return {};
    } else if (PHYSFS_exists("mygame")) {
        try {
            // install_dir comes from SDL_GetBasePath with a trailing separator, so "/opt/game/"
            // gives "/opt/game/mygame" with no doubled slash.
            dir = join_dir(install_dir, "mygame");
        } catch (const std::bad_alloc &) {
            return "Out of memory!";
        }
    } else {
        return {};
    }
    if (!PHYSFS_mount(dir.c_str(), nullptr, 0))
        return failure("Couldn't mount '%s' directory: %s", dir.c_str(), physfs_error_text());
    mounted_dir = dir;
    return {};
}

// Both checks must hold: an existing file whose modification time reads as 0 or less does not
// count.
bool vfs_marker_present(const char *path) { return path_exists(path) && lastmodtime(path) > 0; }

std::string vfs_folder_name(const char *title) {
    std::string name = title ? title : "";
    // An empty title starts with dots_only false and stays empty. Separators are replaced inside
    // the same loop, so "../x" becomes ".._x" and keeps its dots, while ".." becomes "__".
    bool dots_only = !name.empty();
    for (char &c : name) {
        if (c == '/' || c == '\\') c = '_';
        if (c != '.') dots_only = false;
    }
    if (dots_only) name.assign(name.size(), '_');
    return name;
}

std::string vfs_preference_dir(const char *devtitle, const char *gametitle) {
    // The titles come from the game's metadata: "../" in one would place the log and
    // everything the game writes outside the per-user folder.
    const std::string developer = vfs_folder_name(devtitle);
    const std::string game = vfs_folder_name(gametitle);
    char *pref = SDL_GetPrefPath(developer.c_str(), game.c_str());
    // A null result from SDL_GetPrefPath gives the empty string that vfs_set_write_dir treats as
    // failure.
    if (!pref) return {};
    std::string out = pref;
    SDL_free(pref);
    return out;
}

std::string vfs_set_write_dir(bool production, const std::string &install_dir,
                              std::string &write_dir, std::string &pref_dir) {
    pref_dir.clear();
    if (production) {
        pref_dir = vfs_preference_dir(cvar_game_metadata_devtitle, cvar_game_metadata_gametitle);
        if (pref_dir.empty()) return failure("Couldn't mount write directory: %s", SDL_GetError());
        write_dir = pref_dir;
    } else {
        write_dir = install_dir;
    }
    if (!PHYSFS_setWriteDir(write_dir.c_str()))
        return failure("Couldn't set write directory: %s", physfs_error_text());
    // The installation directory is left to vfs_mount_installation_dir and not mounted again here.
    // A preference directory is mounted so that files written there can be read back through the
    // search path.
    if (write_dir != install_dir && !PHYSFS_mount(write_dir.c_str(), nullptr, 0))
        return failure("Couldn't mount write directory: %s", physfs_error_text());
    return {};
}

}  // namespace velmora
