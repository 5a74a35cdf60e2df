#include "host/package/native_extension.h"

#include <SDL.h>
#include <physfs.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "host/core/fileutil.h"
#include "host/core/log.h"

struct dl_handle {
    void *object;
};

namespace {

constexpr const char *kSubsystem = "Engine";
constexpr const char *kCopyFolder = "velmora-sharedobjs";

bool is_directory_on_disk(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const char *dir, const char *file) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + file;
}

dl_handle *load_shared_object(const std::string &path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        log_info(kSubsystem, "realpath failed for %s", path.c_str());
        return nullptr;
    }
    log_info(kSubsystem, "load_shared_object %s", resolved);
    void *object = SDL_LoadObject(resolved);
    if (!object) {
        log_info(kSubsystem, "SDL_LoadObject failed: %s", SDL_GetError());
        return nullptr;
    }
    auto *handle = static_cast<dl_handle *>(SDL_malloc(sizeof(dl_handle)));
    if (!handle) {
        SDL_UnloadObject(object);
        return nullptr;
    }
    handle->object = object;
    return handle;
}

// Names this process has loaded copies under. The system's loader knows a loaded object
// by its path: a second copy under a name used before (the first was removed, so the name
// looks free) would be answered with the first object instead of being loaded.
std::vector<std::string> g_used_names;

bool used_before(const char *name) {
    for (const std::string &used : g_used_names) {
        if (used == name) return true;
    }
    return false;
}

// The object lives in an archive: copy it out under a name no other copy has, load the
// copy, and remove it (the loaded object stays mapped), then the folder if it is empty.
dl_handle *load_from_archive(const char *file_name) {
    size_t length = 0;
    void *bytes = loadfile(file_name, &length);
    if (!bytes) return nullptr;
    const char *write_dir = PHYSFS_getWriteDir();
    std::string copy;
    const auto now = static_cast<unsigned long long>(std::time(nullptr));
    for (int attempt = 0; attempt < 128 && copy.empty(); ++attempt) {
        char *name = sprintf_alloc("%s/obj-%llu-%d.%s", kCopyFolder, now, attempt, "so");
        if (name && !used_before(name) && !PHYSFS_exists(name) && storefile(name, bytes, length)) {
            copy = name;
        }
        SDL_free(name);
    }
    SDL_free(bytes);
    if (copy.empty() || !write_dir) {
        PHYSFS_delete(kCopyFolder);
        return nullptr;
    }
    try {
        g_used_names.push_back(copy);
    } catch (const std::bad_alloc &) {
    }
    dl_handle *handle = load_shared_object(join(write_dir, copy.c_str()));
    PHYSFS_delete(copy.c_str());
    PHYSFS_delete(kCopyFolder);
    return handle;
}

}  // namespace

extern "C" {

dl_handle *dlopenfile(const char *name) {
    if (!name) name = "";
    log_info(kSubsystem, "dlopenfile %s", name);
    char *file_name = sprintf_alloc("%s.%s", name, "so");
    dl_handle *handle = nullptr;
    if (file_name) {
        log_info(kSubsystem, "fname_with_extension %s", file_name);
        log_info(kSubsystem, "dlopenfile_internal %s", file_name);
        const char *real_dir = PHYSFS_getRealDir(file_name);
        log_info(kSubsystem, "PHYSFS_getRealDir is %s", real_dir ? real_dir : "(null)");
        try {
            if (real_dir) {
                handle = is_directory_on_disk(real_dir)
                             ? load_shared_object(join(real_dir, file_name))
                             : load_from_archive(file_name);
            }
        } catch (const std::bad_alloc &) {
            handle = nullptr;
        }
        SDL_free(file_name);
    }
    if (!handle) log_info(kSubsystem, "dlopenfile dlopenfile was NULL!");
    return handle;
}

void *dlsymfile(dl_handle *handle, const char *symbol) {
    log_info(kSubsystem, "dlsymfile");
    if (!handle) {
        log_info(kSubsystem, "lib was NULL!");
        return nullptr;
    }
    return SDL_LoadFunction(handle->object, symbol);
}

void dlclosefile(dl_handle *handle) {
    if (!handle) return;
    SDL_UnloadObject(handle->object);
    SDL_free(handle);
}

void dlforgetfile(dl_handle *handle) { SDL_free(handle); }

}  // extern "C"
