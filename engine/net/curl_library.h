#pragma once
// libcurl loaded at run time: the shared object and the functions the client uses, looked
// up by name, so that the engine runs on machines without it.
#define CURL_DISABLE_DEPRECATION 1  // curl_formadd is what the form post uses
#include <curl/curl.h>

namespace velmora::net {

struct CurlFunctions {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_global_init) global_init;
    decltype(&curl_global_cleanup) global_cleanup;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_share_cleanup) share_cleanup;
    decltype(&curl_version_info) version_info;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_formadd) formadd;
    decltype(&curl_formfree) formfree;
};

// Loads `library_name` and resolves the functions in their documented order, logging
// (subsystem "HTTP") what failed. Returns the loaded object (SDL_LoadObject's handle) and
// fills `out`, or returns null with nothing left loaded.
void *load_curl_library(const char *library_name, CurlFunctions *out);
void unload_curl_library(void *handle);

}  // namespace velmora::net
