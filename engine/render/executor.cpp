#include "render/executor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "geometry/float_to_int.h"
#include "host/core/cvar.h"
#include "host/core/log.h"
#include "render/screenshot.h"
#include "render/software_blit.h"
#include "render/text/label_draw.h"
#include "render/texture/cursor_cache.h"
#include "render/texture/render_target.h"
#include "render/texture/texture_cache.h"

namespace {

// SDL queues every draw until the present and keeps a record for each draw it ever held
// at once, with a vertex buffer to match. Handing the queue over to the renderer every
// few thousand draws keeps both from growing to the largest scene: the first big scene
// paid for all of that new memory on its way to the screen (20,000 sprites on the
// software renderer took a third longer to draw). What is drawn, and in what order, is
// the same. Scenes below the bound are queued whole, as before: a bound of 2,048 gained
// nothing more at start-up, and it was the one suspect in a run of less even frame pacing.
constexpr int kDrawsPerHandOver = 8192;

struct rgba {
    uint8_t r, g, b, a;
};

bool finite_rect(const SDL_FRect &r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

bool finite_point(const SDL_FPoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

uint8_t clamp_channel(int32_t value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

SDL_BlendMode blend_mode(int32_t value) {
    switch (value) {
        case 0:
            return SDL_BLENDMODE_NONE;
        case 2:
            return SDL_BLENDMODE_ADD;
        case 3:
            return SDL_BLENDMODE_MOD;
        case 4:
            return SDL_BLENDMODE_MUL;
        default:
            return SDL_BLENDMODE_BLEND;
    }
}

float texture_scale_factor(int32_t scale_value, float render_scale) {
    switch (scale_value) {
        case 100:
            return 1.0f;
        case 125:
            return 1.25f;
        case 150:
            return 1.5f;
        case 200:
            return 2.0f;
        case 250:
            return 2.5f;
        case 300:
            return 3.0f;
        case 400:
            return 4.0f;
        default:
            return render_scale;
    }
}

class scene_executor {
  public:
    scene_executor(render_context *context, threadstream *scene, bool catch_up, bool repeat)
        : ctx_(context), s_(scene), catch_up_(catch_up), repeat_(repeat) {
        use_window_origin();
    }

    // Draw commands run in the window so far (frame statistics tell a scene that shows
    // the game from the empty ones before it).
    int window_draws() const { return window_draws_; }

    void run() {
        s_->read_pos = 0;
        if (s_->write_pos < SCENE_HEADER_BYTES) {
            s_->failed = 1;
            return;
        }
        s_->read_pos = SCENE_HEADER_BYTES;
        while (!threadstream_eos(s_)) {
            if (!run_top_level(threadstream_unpack_int(s_))) return;
        }
    }

  private:
    // ---- coordinates ----

    SDL_FRect transform_rect(float x, float y, float w, float h) const {
        if (!ctx_->grid_set) return SDL_FRect{0, 0, 0, 0};
        const float s = ctx_->render_scale;
        const float d = static_cast<float>(ctx_->grid_y_direction);
        const float hd = h * d;
        SDL_FRect out{s * (x + origin_x_ + SDL_min(w, 0.0f)),
                      s * (y * d + origin_y_ + SDL_min(hd, 0.0f)), s * std::fabs(w),
                      s * std::fabs(hd)};
        if (pass_to_window_) {
            out.x += ctx_->offset_x;
            out.y += ctx_->offset_y;
        }
        return out;
    }

    SDL_FPoint transform_point(float x, float y) const {
        if (!ctx_->grid_set) return SDL_FPoint{0, 0};
        const float s = ctx_->render_scale;
        SDL_FPoint out{s * (x + origin_x_), s * (y * ctx_->grid_y_direction + origin_y_)};
        if (pass_to_window_) {
            out.x += ctx_->offset_x;
            out.y += ctx_->offset_y;
        }
        return out;
    }

    int32_t i() { return threadstream_unpack_int(s_); }
    float f() { return threadstream_unpack_float(s_); }
    const char *buf(uint32_t *length = nullptr) { return threadstream_unpack_buffer(s_, length); }
    rgba colour() {
        const int32_t r = i(), g = i(), b = i(), a = i();
        return rgba{clamp_channel(r), clamp_channel(g), clamp_channel(b), clamp_channel(a)};
    }
    bool failed() const { return s_->failed != 0; }

    // ---- top level ----

    // Returns false when the scene ends.
    bool run_top_level(int32_t id) {
        switch (id) {
            case SCENE_CMD_NOOP:
                return true;
            case SCENE_CMD_SCREENSHOT:
                return screenshot();
            case SCENE_CMD_SET_GRID: {
                const float ox = f(), oy = f();
                const int32_t direction = i();
                if (failed()) return false;
                ctx_->grid_origin_x = float_to_int(ox);
                ctx_->grid_origin_y = float_to_int(oy);
                ctx_->grid_y_direction = direction;
                ctx_->grid_set = 1;
                use_window_origin();
                render_context_publish_display_report(ctx_);
                return true;
            }
            case SCENE_CMD_PASSES:
                return passes();
            case SCENE_CMD_UNLOAD_SPRITE: {
                const char *path = buf();
                if (failed()) return false;
                if (!repeat_ && path && *path) unload_texture(path);
                return true;
            }
            case SCENE_CMD_CURSOR_VISIBILITY: {
                const int32_t visible = i();
                if (failed()) return false;
                if (!repeat_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
                return true;
            }
            case SCENE_CMD_FULLSCREEN: {
                const int32_t fullscreen = i();
                if (failed()) return false;
                if (!repeat_ && ctx_->window)
                    SDL_SetWindowFullscreen(ctx_->window,
                                            fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                return true;
            }
            case SCENE_CMD_PIXEL_ARRAY:
                return pixel_array();
            case SCENE_CMD_OPEN_URL: {
                const char *url = buf();
                if (failed()) return false;
                if (!repeat_ && url) SDL_OpenURL(url);
                return true;
            }
            case SCENE_CMD_CURSOR_IMAGE: {
                const char *path = buf();
                const int32_t hot_x = i(), hot_y = i();
                if (failed()) return false;
                if (!repeat_) {
                    SDL_SetCursor(lookup_cursor(ctx_, path, hot_x, hot_y));
                }
                return true;
            }
            case SCENE_CMD_SYSTEM_CURSOR: {
                const char *name = buf();
                if (failed()) return false;
                if (!repeat_) system_cursor(name);
                return true;
            }
            case SCENE_CMD_MOUSE_GRAB: {
                const int32_t mode = i();
                if (failed()) return false;
                if (!repeat_) mouse_grab(mode);
                return true;
            }
            default:
                return false;
        }
    }

    void unload_texture(const char *path) {
        forget_textures();
        texture_cache_entry_release(ctx_, lookup_texture_no_fallback(ctx_, path));
    }

    void system_cursor(const char *name) {
        if (!name) return;
        int id = -1;
        if (std::strcmp(name, "arrow") == 0)
            id = SDL_SYSTEM_CURSOR_ARROW;
        else if (std::strcmp(name, "ibeam") == 0)
            id = SDL_SYSTEM_CURSOR_IBEAM;
        else if (std::strcmp(name, "wait") == 0)
            id = SDL_SYSTEM_CURSOR_WAIT;
        else if (std::strcmp(name, "hand") == 0)
            id = SDL_SYSTEM_CURSOR_HAND;
        if (id < 0) return;
        SDL_Cursor *cursor = lookup_system_cursor(ctx_, id);
        SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
    }

    void mouse_grab(int32_t mode) {
        switch (mode) {
            case 0:
                SDL_SetRelativeMouseMode(SDL_FALSE);
                if (ctx_->window) SDL_SetWindowGrab(ctx_->window, SDL_FALSE);
                break;
            case 1:
                SDL_SetRelativeMouseMode(SDL_FALSE);
                if (ctx_->window) SDL_SetWindowGrab(ctx_->window, SDL_TRUE);
                break;
            case 2:
                if (ctx_->window) SDL_SetWindowGrab(ctx_->window, SDL_FALSE);
                SDL_SetRelativeMouseMode(SDL_TRUE);
                break;
            default: {
                log_limited(&ctx_->invalid_mouse_grab_logs, "Engine", LOG_LEVEL_ERROR,
                            "App tried to set an invalid mouse grab value of %d, ignoring", mode);
                break;
            }
        }
    }

    // Pixel arrays: width * height 32-bit words, each 0xAABBGGRR (bytes R, G, B, A in
    // memory), uploaded into a streaming texture cached under the array's name.
    bool pixel_array() {
        forget_textures();
        const char *name = buf();
        const int32_t width = i(), height = i();
        uint32_t length = 0;
        const char *pixels = buf(&length);
        if (failed()) return false;
        if (!name || !*name || !pixels || width <= 0 || height <= 0 ||
            width > ctx_->max_texture_width || height > ctx_->max_texture_height ||
            uint64_t{length} != uint64_t(width) * uint64_t(height) * 4)
            return true;
        texture_cache_entry *entry = lookup_texture_no_fallback(ctx_, name);
        if (!entry) return true;
        int tw = 0, th = 0, access = 0;
        if (entry->texture &&
            (SDL_QueryTexture(entry->texture, nullptr, &access, &tw, &th) != 0 ||
             access != SDL_TEXTUREACCESS_STREAMING || tw != width || th != height))
            texture_cache_entry_release(ctx_, entry);
        if (!entry->texture) {
            entry->texture = SDL_CreateTexture(ctx_->renderer, SDL_PIXELFORMAT_ABGR8888,
                                               SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!entry->texture) return true;
            SDL_SetTextureBlendMode(entry->texture, SDL_BLENDMODE_BLEND);
            entry->is_target = 0;
            entry->warned = 0;
        }
        SDL_UpdateTexture(entry->texture, nullptr, pixels, width * 4);
        return true;
    }

    bool screenshot() {
        const char *path = buf();
        const float x = f(), y = f(), w = f(), h = f();
        const int32_t tolerance = i();
        const rgba key = colour();
        if (failed()) return false;
        if (repeat_ || !ctx_->screenshot_texture || !path) return true;
        screenshot_region region{};
        if (ctx_->grid_set) {
            const float s = ctx_->render_scale;
            const float d = static_cast<float>(ctx_->grid_y_direction);
            region.x =
                float_to_int(s * (x + ctx_->grid_origin_x + SDL_min(w, 0.0f)) + ctx_->offset_x);
            region.y = float_to_int(s * (y * d + ctx_->grid_origin_y + SDL_min(h * d, 0.0f)) +
                                    ctx_->offset_y);
            region.w = float_to_int(s * std::fabs(w));
            region.h = float_to_int(s * std::fabs(h * d));
        }
        screenshot_capture(ctx_, path, region, key.r, key.g, key.b, key.a, tolerance);
        return true;
    }

    // ---- passes ----

    struct pass_header {
        rgba background;
        const char *target;
        int32_t render_width, render_height;
        int32_t transient, clear;
    };

    bool read_pass_header(pass_header *pass) {
        const int32_t r = i(), g = i(), b = i(), a = i();
        pass->background =
            rgba{clamp_channel(r), clamp_channel(g), clamp_channel(b), clamp_channel(a)};
        pass->target = buf();
        pass->render_width = i();
        pass->render_height = i();
        pass->transient = i();
        pass->clear = i();
        return !failed();
    }

    // The capture texture covers the output (the canvas at the display scale plus the
    // letterbox), the space screenshot regions are measured in; it is recreated when the
    // output size changes.
    SDL_Texture *ensure_screenshot_texture() {
        const int want_w = ctx_->output_width > 0 ? ctx_->output_width : ctx_->logical_width;
        const int want_h = ctx_->output_height > 0 ? ctx_->output_height : ctx_->logical_height;
        if (ctx_->screenshot_texture) {
            int w = 0, h = 0;
            if (SDL_QueryTexture(ctx_->screenshot_texture, nullptr, nullptr, &w, &h) == 0 &&
                w == want_w && h == want_h)
                return ctx_->screenshot_texture;
            SDL_DestroyTexture(ctx_->screenshot_texture);
            ctx_->screenshot_texture = nullptr;
        }
        ctx_->screenshot_texture = SDL_CreateTexture(ctx_->renderer, SDL_PIXELFORMAT_ABGR8888,
                                                     SDL_TEXTUREACCESS_TARGET, want_w, want_h);
        return ctx_->screenshot_texture;
    }

    // The size of what the current pass draws into, in the units its coordinates use.
    void current_target_size(int *width, int *height) const {
        *width = ctx_->output_width;
        *height = ctx_->output_height;
        if (current_target_) SDL_QueryTexture(current_target_, nullptr, nullptr, width, height);
    }

    // A rotated copy reaches SDL as the same rectangle rotated about its own centre: turning
    // about a far-away pivot only moves the rectangle, so the move is done here, in double
    // precision. Software renderers would otherwise rotate the corners about a point that
    // may lie 1e10 px away, in integer pixels. Returns false when the copy cannot be drawn
    // sanely: it lies wholly off the target, its coordinates are beyond any real target, or
    // staging it (software renderers rotate and flip into a surface of its bounding box)
    // would cover more than 64 times the target.
    bool place_copy(SDL_FRect *dst, SDL_FPoint *centre, double *angle, bool flipped) const {
        const double w = dst->w, h = dst->h;
        double cx = double{dst->x} + w / 2, cy = double{dst->y} + h / 2;
        double turn = std::fmod(*angle, 360.0);
        if (turn < 0) turn += 360.0;
        double cos_a = 1, sin_a = 0;
        if (turn != 0) {
            const double radians = turn * std::numbers::pi / 180.0;
            cos_a = std::cos(radians);
            sin_a = std::sin(radians);
            const double px = double{dst->x} + centre->x, py = double{dst->y} + centre->y;
            const double dx = cx - px, dy = cy - py;
            cx = px + dx * cos_a - dy * sin_a;  // clockwise on a y-down target
            cy = py + dx * sin_a + dy * cos_a;
        }
        // Half the size of the rotated rectangle's bounding box.
        const double half_w = (w * std::fabs(cos_a) + h * std::fabs(sin_a)) / 2;
        const double half_h = (w * std::fabs(sin_a) + h * std::fabs(cos_a)) / 2;
        int width = 0, height = 0;
        current_target_size(&width, &height);
        if (!(cx + half_w >= 0 && cy + half_h >= 0 && cx - half_w <= width &&
              cy - half_h <= height))
            return false;
        constexpr double kFarthest = 1 << 24;  // where float pixel coordinates stop meaning much
        if (std::fabs(cx) + half_w > kFarthest || std::fabs(cy) + half_h > kFarthest) return false;
        const double target_area = 64.0 * std::max(width, 1) * std::max(height, 1);
        if ((turn != 0 || flipped) && 4 * half_w * half_h > target_area) return false;
        dst->x = static_cast<float>(cx - w / 2);
        dst->y = static_cast<float>(cy - h / 2);
        *centre = SDL_FPoint{static_cast<float>(w / 2), static_cast<float>(h / 2)};
        *angle = turn;
        return true;
    }

    // The grid's origin as set for the window (the canvas), and the same place on a render
    // target of render_width x render_height points: the bottom-left grid keeps (0, 0) at
    // each target's bottom-left corner, the centre grid at each target's centre.
    void use_window_origin() {
        origin_x_ = static_cast<float>(ctx_->grid_origin_x);
        origin_y_ = static_cast<float>(ctx_->grid_origin_y);
    }
    void use_target_origin(int32_t render_width, int32_t render_height) {
        const auto along = [](int32_t origin, int32_t canvas, int32_t target) {
            if (canvas <= 0) return static_cast<float>(origin);
            return static_cast<float>(static_cast<double>(origin) * target / canvas);
        };
        origin_x_ = along(ctx_->grid_origin_x, ctx_->logical_width, render_width);
        origin_y_ = along(ctx_->grid_origin_y, ctx_->logical_height, render_height);
    }

    void switch_target(SDL_Texture *target) {
        if (target == current_target_) return;
        SDL_SetRenderTarget(ctx_->renderer, target);
        current_target_ = target;
    }

    bool passes() {
        const int32_t count = i();
        int32_t screenshot_flag = i();
        if (failed()) return false;
        current_target_ = nullptr;
        bool ok = true;
        for (int32_t k = 0; k < count && ok; ++k) {
            const uint32_t header_pos = s_->read_pos;
            pass_header pass{};
            if (!read_pass_header(&pass)) {
                ok = false;
                break;
            }
            const bool to_window = pass.target == nullptr;
            if (screenshot_flag && k == count - 1) {
                SDL_Texture *capture = ensure_screenshot_texture();
                ok = run_pass(pass, to_window, capture, /*capture=*/true, capture == nullptr);
                if (!ok) break;
                s_->read_pos = header_pos;
                screenshot_flag = 0;
                --k;  // the same pass again, drawn normally
                continue;
            }
            SDL_Texture *target = nullptr;
            bool skip = false;
            if (!to_window) {
                target =
                    render_target_ensure(ctx_, pass.target, pass.render_width, pass.render_height);
                if (!target) skip = true;
            }
            if (catch_up_ && ((to_window && !screenshot_flag) || pass.transient)) skip = true;
            ok = run_pass(pass, to_window, target, /*capture=*/false, skip);
        }
        if (current_target_) {
            SDL_SetRenderTarget(ctx_->renderer, nullptr);
            current_target_ = nullptr;
        }
        use_window_origin();
        return ok;
    }

    // Draws one pass (or reads past it when skipped). Returns false when the stream ends
    // inside the pass.
    bool run_pass(const pass_header &pass, bool to_window, SDL_Texture *target, bool capture,
                  bool skip) {
        forget_textures();
        pass_to_window_ = to_window;
        drawing_ = !skip;
        sdl_queue_used_ = true;
        blit_surface_ = nullptr;
        if (!skip) {
            switch_target(target);
            if (to_window && !capture) blit_surface_ = software_blit_target();
            if (to_window || capture)
                use_window_origin();
            else
                use_target_origin(pass.render_width, pass.render_height);
            const rgba &c = pass.background;
            if (to_window && !capture) {
                ctx_->clear_color[0] = c.r;
                ctx_->clear_color[1] = c.g;
                ctx_->clear_color[2] = c.b;
                ctx_->needs_clear = 0;
            }
            if (to_window || capture || pass.clear) {
                SDL_SetRenderDrawColor(ctx_->renderer, c.r, c.g, c.b, c.a);
                SDL_RenderClear(ctx_->renderer);
            }
        }
        const bool counted = to_window && !capture && !skip;
        for (;;) {
            if (threadstream_eos(s_)) return false;
            const int32_t id = i();
            if (id == SCENE_CMD_END_OF_PASS) break;
            if (!draw_command(id)) return false;
            if (counted) ++window_draws_;
            if (!skip) count_queued_draw();
        }
        if (!skip && to_window && !allscreen()) letterbox(pass.background);
        return true;
    }

    // The memory a software renderer draws the window into, when plain sprites can be
    // blended into it directly: SDL maps the canvas onto it one to one (no scale, no
    // viewport offset, no clipping) and the surface is one software_blit draws on.
    SDL_Surface *software_blit_target() const {
        if (!ctx_->software_blits) return nullptr;
        SDL_Surface *surface = ctx_->software_surface;
        if (!surface && ctx_->window) surface = SDL_GetWindowSurface(ctx_->window);
        if (!velmora::software_blit_supports(surface) || SDL_MUSTLOCK(surface)) return nullptr;
        float scale_x = 0, scale_y = 0;
        SDL_RenderGetScale(ctx_->renderer, &scale_x, &scale_y);
        SDL_Rect viewport{};
        SDL_RenderGetViewport(ctx_->renderer, &viewport);
        if (scale_x != 1.0f || scale_y != 1.0f || viewport.x != 0 || viewport.y != 0 ||
            viewport.w != surface->w || viewport.h != surface->h ||
            SDL_RenderIsClipEnabled(ctx_->renderer))
            return nullptr;
        return surface;
    }

    void count_queued_draw() {
        if (++queued_draws_ < kDrawsPerHandOver) return;
        queued_draws_ = 0;
        SDL_RenderFlush(ctx_->renderer);
    }

    static bool allscreen() {
        const int32_t *value = cvar_get_bool("game_metadata.allscreen");
        return value && *value;
    }

    void letterbox(const rgba &c) {
        SDL_Renderer *r = ctx_->renderer;
        const int ox = ctx_->offset_x, oy = ctx_->offset_y;
        const int ow = ctx_->output_width, oh = ctx_->output_height;
        if (ox <= 0 && oy <= 0) return;
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
        const SDL_Rect bars[4] = {
            {0, 0, ox, oh}, {0, 0, ow, oy}, {ow - ox, 0, ox, oh}, {0, oh - oy, ow, oy}};
        for (const SDL_Rect &bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(r, &bar);
    }

    // ---- draw commands ----

    // Returns false when the record was cut short.
    bool draw_command(int32_t id) {
        if (id != SCENE_CMD_SPRITE) sdl_queue_used_ = true;
        switch (id) {
            case SCENE_CMD_SOLID:
            case SCENE_CMD_BORDER:
                return rect(id == SCENE_CMD_SOLID);
            case SCENE_CMD_SPRITE:
                return sprite();
            case SCENE_CMD_LABEL:
                return label();
            case SCENE_CMD_LINE:
                return line();
            case SCENE_CMD_TRIANGLE:
                return triangle();
            default:
                return true;  // unknown in-pass word: ignored
        }
    }

    // Colour and blend mode of rectangles and lines. An opaque colour blended replaces what
    // is below exactly (colour and alpha), so it is drawn unblended: the software renderer
    // otherwise blends every pixel, which for a screen-sized solid costs milliseconds.
    void set_draw_state(const rgba &c, int32_t blend) {
        SDL_SetRenderDrawColor(ctx_->renderer, c.r, c.g, c.b, c.a);
        const SDL_BlendMode mode = blend_mode(blend);
        SDL_SetRenderDrawBlendMode(
            ctx_->renderer, mode == SDL_BLENDMODE_BLEND && c.a == 255 ? SDL_BLENDMODE_NONE : mode);
    }

    bool rect(bool filled) {
        const float x = f(), y = f();
        i();  // z
        const float w = f(), h = f();
        const rgba c = colour();
        const int32_t blend = i();
        if (failed()) return false;
        if (!drawing_) return true;
        set_draw_state(c, blend);
        const SDL_FRect area = transform_rect(x, y, w, h);
        if (!finite_rect(area)) return true;
        if (filled)
            SDL_RenderFillRectF(ctx_->renderer, &area);
        else
            SDL_RenderDrawRectF(ctx_->renderer, &area);
        return true;
    }

    bool line() {
        const float x = f(), y = f();
        f();  // z
        const float x2 = f(), y2 = f();
        const rgba c = colour();
        const int32_t blend = i();
        if (failed()) return false;
        if (!drawing_) return true;
        set_draw_state(c, blend);
        const SDL_FPoint a = transform_point(x, y), b = transform_point(x2, y2);
        SDL_RenderDrawLine(ctx_->renderer, float_to_int(a.x), float_to_int(a.y), float_to_int(b.x),
                           float_to_int(b.y));
        return true;
    }

    bool sprite() {
        const char *path = buf();
        const float x = f(), y = f();
        f();  // z
        const float w = f(), h = f();
        f();  // angle_x
        f();  // angle_y
        const float angle = f();
        const rgba c = colour();
        const float tile_x = f(), tile_y = f(), tile_w = f(), tile_h = f();
        const float source_x = f(), source_y = f(), source_w = f(), source_h = f();
        const int32_t flip_h = i(), flip_v = i();
        const float anchor_x = f(), anchor_y = f();
        const int32_t blend = i();
        const int32_t scale_value = i();
        if (failed()) return false;
        if (!drawing_) return true;

        const sprite_texture &looked_up = sprite_lookup(path);
        SDL_Texture *texture = looked_up.texture;
        texture_cache_entry *entry = looked_up.entry;
        if (!texture) return true;
        const float factor = looked_up.is_target
                                 ? ctx_->render_scale
                                 : texture_scale_factor(scale_value, ctx_->render_scale);
        const int tw = looked_up.width, th = looked_up.height;
        if (tw == 0 || th == 0) return true;

        float sx, sy, sw, sh;
        if (tile_x == 0 && tile_y == 0 && tile_w == -1 && tile_h == -1) {
            const float fx = source_x * factor, fy = source_y * factor;
            const float fw = source_w == -1 ? -1.0f : source_w * factor;
            const float fh = fw != -1 ? source_h * factor : source_h;
            sx = fx;
            sw = fw < 0 ? static_cast<float>(tw) : fw;
            if (fy == 0 && fh == -1) {
                sy = 0;
                sh = static_cast<float>(th);
            } else {
                sh = fh < 0 ? static_cast<float>(th) : fh;
                sy = th - fy - sh;
            }
        } else {
            sx = tile_x * factor;
            sy = tile_y * factor;
            if (tile_w == -1) {
                sw = -1;
                sh = tile_h;
            } else {
                sw = tile_w * factor;
                sh = tile_h * factor;
            }
        }
        if (sw < 0) sw = static_cast<float>(tw);
        if (sh < 0) sh = static_cast<float>(th);

        const SDL_FRect dst = transform_rect(x, y, w, h);
        if (!finite_rect(dst) || !std::isfinite(angle) || !std::isfinite(anchor_x) ||
            !std::isfinite(anchor_y))
            return true;
        if (!(sx < tw && sy < th && sw != 0 && sh != 0 && dst.w != 0 && dst.h != 0)) return true;
        if (entry && !entry->warned && (sy + sh > th || sx + sw > tw)) {
            log_warn("Engine",
                     "* WARNING: You are rendering passed the boundaries of the =%s=.\n"
                     "This will cause stretching of the sprite.\n"
                     "=%s='s ~w~ and ~h~ are: ~w: %d, h: %d~.\n"
                     "The ~rect~ you requested was: ~x: %f, y: %f, w: %f, h: %f]~.",
                     path, path, tw, th, static_cast<double>(sx), static_cast<double>(sy),
                     static_cast<double>(sw), static_cast<double>(sh));
            entry->warned = 1;
        }
        int flip = SDL_FLIP_NONE;
        if (flip_h) flip |= SDL_FLIP_HORIZONTAL;
        if (flip_v) flip |= SDL_FLIP_VERTICAL;
        SDL_FRect placed = dst;
        SDL_FPoint centre{anchor_x * dst.w, (1.0f - anchor_y) * dst.h};
        double turn = 360.0 - angle;
        if (!place_copy(&placed, &centre, &turn, flip != SDL_FLIP_NONE)) return true;
        const SDL_Rect src{float_to_int(sx), float_to_int(sy), float_to_int(sw), float_to_int(sh)};
        const bool plain = turn == 0 && flip == SDL_FLIP_NONE;
        if (plain && blit_directly(looked_up, c, blend, src, placed)) return true;
        set_texture_state(texture, c, blend);
        sdl_queue_used_ = true;
        if (plain)
            SDL_RenderCopyF(ctx_->renderer, texture, &src, &placed);  // what SDL does for it
        else
            SDL_RenderCopyExF(ctx_->renderer, texture, &src, &placed, turn, &centre,
                              static_cast<SDL_RendererFlip>(flip));
        return true;
    }

    // Consecutive sprites mostly name the same image, often with the same colour and blend:
    // the texture lookup (a hash of the path) and its size are kept from the previous
    // sprite, and the texture's modulation and blend mode are set only when they change.
    // Both are forgotten whenever textures may have been made, destroyed or changed by
    // other commands (a new pass, pixel arrays, unloads, triangles and labels).
    struct sprite_texture {
        bool valid = false;
        const char *path = nullptr;  // in the scene stream, unchanged while executing
        SDL_Texture *texture = nullptr;
        texture_cache_entry *entry = nullptr;
        int is_target = 0;
        int width = 0, height = 0;
    };
    struct texture_state {
        SDL_Texture *texture = nullptr;
        rgba colour{};
        int32_t blend = 0;
    };

    const sprite_texture &sprite_lookup(const char *path) {
        sprite_texture &last = last_sprite_texture_;
        if (last.valid &&
            (last.path == path || (last.path && path && !std::strcmp(last.path, path))))
            return last;
        last = sprite_texture{};
        last.path = path;
        last.texture = lookup_texture(ctx_, path, &last.is_target, &last.entry);
        if (last.texture &&
            SDL_QueryTexture(last.texture, nullptr, nullptr, &last.width, &last.height) != 0)
            last.width = last.height = 0;
        last.valid = true;
        return last;
    }

    void set_texture_state(SDL_Texture *texture, const rgba &c, int32_t blend) {
        texture_state &last = last_texture_state_;
        if (last.texture == texture && last.colour.r == c.r && last.colour.g == c.g &&
            last.colour.b == c.b && last.colour.a == c.a && last.blend == blend)
            return;
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        SDL_SetTextureBlendMode(texture, blend_mode(blend));
        last = texture_state{texture, c, blend};
    }

    void forget_textures() {
        last_sprite_texture_ = sprite_texture{};
        last_texture_state_ = texture_state{};
    }

    // An untinted, unscaled sprite of an image file blended onto the window of a software
    // renderer: blended here, after whatever SDL still has queued, with SDL's own
    // arithmetic. The source part is cut to the image and the target corner truncated
    // toward zero as SDL does; a part that would be stretched after that is left to SDL.
    bool blit_directly(const sprite_texture &looked_up, const rgba &c, int32_t blend,
                       const SDL_Rect &src, const SDL_FRect &placed) {
        if (!blit_surface_ || !looked_up.entry || !looked_up.entry->image || looked_up.is_target)
            return false;
        if (blend_mode(blend) != SDL_BLENDMODE_BLEND || c.r != 255 || c.g != 255 || c.b != 255 ||
            c.a != 255)
            return false;
        const SDL_Rect whole{0, 0, looked_up.width, looked_up.height};
        SDL_Rect part{};
        if (!SDL_IntersectRect(&src, &whole, &part)) return true;  // nothing of the image
        if (part.w != static_cast<int>(placed.w) || part.h != static_cast<int>(placed.h))
            return false;
        if (sdl_queue_used_) {
            SDL_RenderFlush(ctx_->renderer);
            sdl_queue_used_ = false;
        }
        velmora::software_blit_blended(looked_up.entry->image, looked_up.width, looked_up.height,
                                       looked_up.entry->image_cut_out != 0, part, blit_surface_,
                                       static_cast<int>(placed.x), static_cast<int>(placed.y));
        return true;
    }

    bool triangle() {
        forget_textures();
        float px[3], py[3];
        for (int v = 0; v < 3; ++v) {
            px[v] = f();
            py[v] = f();
            i();  // z
        }
        const rgba c = colour();
        const char *path = buf();
        float tx[3], ty[3];
        for (int v = 0; v < 3; ++v) {
            tx[v] = f();
            ty[v] = f();
        }
        const int32_t blend = i();
        const int32_t scale_value = i();
        if (failed()) return false;
        if (!drawing_) return true;

        SDL_Vertex vertices[3];
        for (int v = 0; v < 3; ++v) {
            vertices[v].position = transform_point(px[v], py[v]);
            if (!finite_point(vertices[v].position)) return true;
            vertices[v].color = SDL_Color{c.r, c.g, c.b, c.a};
            vertices[v].tex_coord = SDL_FPoint{0, 0};
        }
        // A triangle without a path is a solid triangle: untextured geometry.
        SDL_Texture *texture = nullptr;
        if (path) {
            int is_target = 0;
            texture = lookup_texture(ctx_, path, &is_target, nullptr);
            const float factor = is_target ? ctx_->render_scale
                                           : texture_scale_factor(scale_value, ctx_->render_scale);
            int tw = 0, th = 0;
            if (texture && SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) == 0 && tw && th) {
                for (int v = 0; v < 3; ++v) {
                    vertices[v].tex_coord =
                        SDL_FPoint{tx[v] * factor / tw, 1.0f - ty[v] * factor / th};
                    if (!finite_point(vertices[v].tex_coord)) return true;
                }
                SDL_SetTextureBlendMode(texture, blend_mode(blend));
                SDL_SetTextureColorMod(texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(texture, 255);
            }
        }
        SDL_SetRenderDrawBlendMode(ctx_->renderer, blend_mode(blend));
        SDL_RenderGeometry(ctx_->renderer, texture, vertices, 3, nullptr, 0);
        return true;
    }

    bool label() {
        forget_textures();
        label_draw_args args{};
        const float x = f(), y = f();
        i();  // z
        args.text = buf(&args.text_length);
        args.font_path = buf();
        args.size_enum = f();
        args.alignment = i();
        const rgba c = colour();
        args.vertical_alignment = i();
        const int32_t blend = i();
        if (failed()) return false;
        if (!drawing_ || !args.text) return true;
        const SDL_FPoint anchor = transform_point(x, y);
        if (!finite_point(anchor) || !std::isfinite(args.size_enum)) return true;
        args.anchor_x = anchor.x;
        args.anchor_y = anchor.y;
        args.r = c.r;
        args.g = c.g;
        args.b = c.b;
        args.a = c.a;
        args.blend = blend_mode(blend);
        args.target_is_window = current_target_ == nullptr;
        render_draw_label(ctx_, &args);
        return true;
    }

    render_context *ctx_;
    threadstream *s_;
    bool catch_up_;
    bool repeat_;
    SDL_Texture *current_target_ = nullptr;  // null: the window
    float origin_x_ = 0, origin_y_ = 0;      // the grid origin on the current target
    bool pass_to_window_ = true;
    bool drawing_ = true;
    int window_draws_ = 0;
    int queued_draws_ = 0;  // since the queue was last handed to the renderer
    // Software blits: the surface plain sprites of this pass are blended into (null: all
    // go through SDL), and whether SDL may hold draws that must land before the next one.
    SDL_Surface *blit_surface_ = nullptr;
    bool sdl_queue_used_ = true;
    sprite_texture last_sprite_texture_;
    texture_state last_texture_state_;
};

}  // namespace

extern "C" int render_execute_scene(render_context *context, threadstream *scene, int catch_up,
                                    int repeat) {
    if (!context || !context->renderer || !scene) return 0;
    scene_executor executor(context, scene, catch_up != 0, repeat != 0);
    executor.run();
    return executor.window_draws();
}
