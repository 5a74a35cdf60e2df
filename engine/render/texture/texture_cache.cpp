/*
 * Maps names to textures for the render thread and publishes each texture's size for other
 * threads. lookup_texture_no_fallback finds or creates the entry in the context's chained map.
 * lookup_texture loads an entry that has no texture from its image file through texture_from_file,
 * and hands back the context's fallback texture when that fails. With software blits, decoded
 * pixels stay with the entry and are charged against context->software_blit_bytes_left until
 * texture_cache_entry_release gives them back. Published sizes live in one mutex-guarded map for
 * the whole process, which texture_map_delete empties.
 */
#include "render/texture/texture_cache.h"

#include <physfs.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "host/core/log.h"
#include "render/texture/image.h"
#include "render/texture/name_map.h"

namespace {

// Sizes of the textures the render thread holds, for measuring sprites on the
// simulation thread without touching the render thread's cache.
struct PublishedSizes {
    std::mutex lock;
    std::unordered_map<std::string, std::pair<int, int>> sizes;
};

PublishedSizes &published_sizes() {
    static PublishedSizes instance;
    return instance;
}

// Publishes the size of the texture a lookup of the entry's name gives (its own, or the
// fallback texture when it has none), once per change of that texture.
void publish_size(texture_cache_entry *entry, SDL_Texture *texture) {
    // Skipping when this texture's size was already published keeps the lock and the map write off
    // the common lookup path.
    if (!texture || entry->published == texture) return;
    int w = 0, h = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0) return;
    PublishedSizes &p = published_sizes();
    std::lock_guard<std::mutex> guard(p.lock);
    try {
        // operator[] may allocate and throw; `published` is then left unchanged, so the next
        // lookup tries again.
        p.sizes[entry->name] = {w, h};
        entry->published = texture;
    } catch (const std::bad_alloc &) {
        // Measuring falls back to reading the file's header.
    }
}

// With software blits the pixels stay with the entry while they fit the context's budget.
SDL_Texture *texture_from_file(render_context *context, texture_cache_entry *entry) {
    SDL_Renderer *renderer = context->renderer;
    int w = 0, h = 0;
    unsigned char *pixels = load_image(entry->name, &w, &h);
    if (!pixels) {
        // Retries happen on every lookup of an empty entry, so this flag keeps them from logging
        // again.
        if (!entry->load_failure_logged) {
            entry->load_failure_logged = 1;
            // A name with no file is usually a render target not made yet, so only that case is
            // logged at debug level.
            if (PHYSFS_exists(entry->name)) {
                log_warn("Render", "Couldn't decode image '%s' (%s); drawing the fallback texture",
                         entry->name, load_image_error());
            } else {
                log_debug("Render",
                          "No image or render target named '%s'; drawing the fallback texture",
                          entry->name);
            }
        }
        return nullptr;
    }
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // The pitch is w * 4 because load_image packs rows without gaps at four bytes per pixel; a
        // failed upload destroys the texture so the entry falls back.
        if (SDL_UpdateTexture(texture, nullptr, pixels, w * 4) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    if (!texture && !entry->load_failure_logged) {
        entry->load_failure_logged = 1;
        log_warn("Render",
                 "Couldn't create a %dx%d texture for '%s' (%s); drawing the fallback texture", w,
                 h, entry->name, SDL_GetError());
    }
    // Computed in 64 bits: int arithmetic on w * h * 4 would overflow past about 23170 x 23170
    // pixels.
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    // Pixels are kept only when a texture exists; the budget taken here is returned by
    // texture_cache_entry_release.
    if (texture && context->software_blits && bytes <= context->software_blit_bytes_left) {
        entry->image = reinterpret_cast<uint32_t *>(pixels);
        entry->image_bytes = bytes;
        // The cut-out test runs once here, over every pixel, rather than at each blit.
        entry->image_cut_out = velmora::image_cut_out(entry->image, size_t(w) * size_t(h));
        context->software_blit_bytes_left -= bytes;
    } else {
        free_image(pixels);
    }
    return texture;
}

}  // namespace

extern "C" {

texture_cache_entry *lookup_texture_no_fallback(render_context *context, const char *name) {
    // The map is allocated on the first lookup; if that fails, every lookup returns null.
    if (!context || !name || !velmora::name_map_ensure(context->texture_map)) return nullptr;
    texture_cache_entry *&bucket = velmora::name_bucket(context->texture_map->buckets, name);
    if (texture_cache_entry *entry = velmora::name_list_find(bucket, name)) {
        // Render targets get their texture outside lookup_texture, so a found entry republishes
        // here; publish_size returns at once when the texture has not changed.
        publish_size(entry, entry->texture);  // render targets are made by the executor
        return entry;
    }
    // The new entry is zeroed, so its texture is null and the caller loads or creates one.
    return velmora::name_list_add(bucket, name);
}

SDL_Texture *lookup_texture(render_context *context, const char *name, int *out_is_target,
                            texture_cache_entry **out_entry) {
    if (out_is_target) *out_is_target = 0;
    if (out_entry) *out_entry = nullptr;
    texture_cache_entry *entry = lookup_texture_no_fallback(context, name);
    // Releasing first returns to the budget any image still held before the entry is refilled.
    if (entry && !entry->texture) {
        texture_cache_entry_release(context, entry);
        entry->texture = texture_from_file(context, entry);
        entry->is_target = 0;
        entry->warned = 0;
        // When the load fails, the fallback's size is published, so measuring matches what is
        // drawn.
        publish_size(entry, entry->texture ? entry->texture : context->fallback_texture);
    }
    if (entry && entry->texture) {
        if (out_is_target) *out_is_target = entry->is_target;
        if (out_entry) *out_entry = entry;
        return entry->texture;
    }
    return context ? context->fallback_texture : nullptr;
}

void texture_cache_entry_release(render_context *context, texture_cache_entry *entry) {
    if (!entry) return;
    if (entry->texture) SDL_DestroyTexture(entry->texture);
    entry->texture = nullptr;
    // With a null context the bytes are not returned, as texture_map_delete does when the whole
    // cache goes away.
    if (entry->image && context) context->software_blit_bytes_left += entry->image_bytes;
    free_image(entry->image);
    entry->image = nullptr;
    entry->image_bytes = 0;
    entry->image_cut_out = 0;
}

void texture_map_delete(texture_map *map) {
    if (!map) return;
    {
        // The published sizes describe this cache's textures, which are going away.
        PublishedSizes &p = published_sizes();
        std::lock_guard<std::mutex> guard(p.lock);
        // The sizes are cleared before the textures are destroyed, so no size outlives its
        // texture.
        p.sizes.clear();
    }
    velmora::name_buckets_clear(map->buckets, [](texture_cache_entry *entry) {
        texture_cache_entry_release(nullptr, entry);
    });
    SDL_free(map);
}

int texture_cache_published_size(const char *name, int *out_width, int *out_height) {
    if (!name) return 0;
    PublishedSizes &p = published_sizes();
    std::lock_guard<std::mutex> guard(p.lock);
    // The result is copied out while the lock is held, so a concurrent publish cannot tear a width
    // from its height.
    const auto found = p.sizes.find(name);
    if (found == p.sizes.end()) return 0;
    if (out_width) *out_width = found->second.first;
    if (out_height) *out_height = found->second.second;
    return 1;
}

}  // extern "C"
