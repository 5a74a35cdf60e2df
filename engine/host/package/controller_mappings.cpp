/*
 * Feeds SDL's game-controller database from up to three mapping files found through PhysicsFS.
 * Each file is read through a PhysicsFS-backed RWops, so files mounted from an archive work too.
 * Absent files are skipped without a message; files that fail to open or parse get a warning and
 * are not counted.
 */
#include "host/package/controller_mappings.h"

#include <SDL.h>
#include <physfs.h>

#include "host/core/log.h"
#include "host/package/physfs_rwops.h"

namespace velmora {

int load_controller_mapping_files() {
    static const char *const kMappingFiles[] = {
        "metadata/engine_controller_mappings.txt",
        "metadata/game_controller_mappings.txt",
        "user_controller_mappings.txt",
    };
    int files_read = 0;
    for (const char *path : kMappingFiles) {
        if (!PHYSFS_exists(path)) continue;
        SDL_RWops *rw = PHYSFSRWOPS_openRead(path);
        if (!rw) {
            log_sdl_error("Engine", LOG_LEVEL_WARN, "Couldn't open controller mappings '%s'", path);
            continue;
        }
        // The mapping reader closes the RWops (freerw = 1).
        const int added = SDL_GameControllerAddMappingsFromRW(rw, 1);
        if (added < 0) {
            log_sdl_error("Engine", LOG_LEVEL_WARN, "Couldn't read controller mappings '%s'", path);
            continue;
        }
        log_debug("Engine", "Added %d controller mappings from '%s'", added, path);
        // Files are counted, not mappings, so a file that parses with zero mappings still counts
        // as read.
        ++files_read;
    }
    return files_read;
}

}  // namespace velmora
