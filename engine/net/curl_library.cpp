/*
 * Loads libcurl with SDL's shared-object loader and fills a CurlFunctions table by looking up each
 * entry point by name. resolve casts the found address to the slot's function pointer type and
 * logs the name it could not find. The && chain stops at the first failure, so only the first
 * missing symbol is logged and later slots stay null. The table is built in a local and copied to
 * the caller only when every lookup succeeded, so on failure out is untouched and the object is
 * unloaded again.
 */
#include "net/curl_library.h"

#include <SDL.h>

#include "host/core/log.h"

namespace velmora::net {

namespace {

// Function is the slot's pointer type, deduced from the decltype fields of CurlFunctions.
template <typename Function>
bool resolve(void *handle, const char *name, Function *slot) {
    *slot = reinterpret_cast<Function>(SDL_LoadFunction(handle, name));
    if (*slot) return true;
    log_error("HTTP", "Failed to load libcurl symbol '%s', giving up.", name);
    return false;
}

}  // namespace

void *load_curl_library(const char *library_name, CurlFunctions *out) {
    void *handle = SDL_LoadObject(library_name);
    if (!handle) {
        // SDL_GetError holds the loader's reason when SDL_LoadObject returns null.
        log_error("HTTP", "Loading library '%s' failed: %s", library_name, SDL_GetError());
        return nullptr;
    }
    CurlFunctions f{};
    const bool ok = resolve(handle, "curl_easy_init", &f.easy_init) &&
                    resolve(handle, "curl_easy_cleanup", &f.easy_cleanup) &&
                    resolve(handle, "curl_easy_setopt", &f.easy_setopt) &&
                    resolve(handle, "curl_global_init", &f.global_init) &&
                    resolve(handle, "curl_global_cleanup", &f.global_cleanup) &&
                    resolve(handle, "curl_multi_init", &f.multi_init) &&
                    resolve(handle, "curl_multi_cleanup", &f.multi_cleanup) &&
                    resolve(handle, "curl_multi_perform", &f.multi_perform) &&
                    resolve(handle, "curl_multi_info_read", &f.multi_info_read) &&
                    resolve(handle, "curl_multi_add_handle", &f.multi_add_handle) &&
                    resolve(handle, "curl_multi_remove_handle", &f.multi_remove_handle) &&
                    resolve(handle, "curl_share_init", &f.share_init) &&
                    resolve(handle, "curl_share_setopt", &f.share_setopt) &&
                    resolve(handle, "curl_share_cleanup", &f.share_cleanup) &&
                    resolve(handle, "curl_version_info", &f.version_info) &&
                    resolve(handle, "curl_easy_strerror", &f.easy_strerror) &&
                    resolve(handle, "curl_easy_getinfo", &f.easy_getinfo) &&
                    resolve(handle, "curl_slist_free_all", &f.slist_free_all) &&
                    resolve(handle, "curl_slist_append", &f.slist_append) &&
                    resolve(handle, "curl_formadd", &f.formadd) &&
                    resolve(handle, "curl_formfree", &f.formfree);
    if (!ok) {
        SDL_UnloadObject(handle);
        return nullptr;
    }
    *out = f;
    return handle;
}

void unload_curl_library(void *handle) {
    // A null handle, as a failed load returns, is ignored.
    if (handle) SDL_UnloadObject(handle);
}

}  // namespace velmora::net
