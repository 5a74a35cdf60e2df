/* The bunnymark without a scripting language: N 32x32 sprites from one PNG, moved and
 * bounced every frame and drawn with SDL_Renderer, presenting as fast as it can. The
 * yardstick the engine's bunnymark is compared against (bench/bunnymark/compare.sh).
 *
 *   bunnymark_reference IMAGE COUNT WARMUP_SECONDS MEASURE_SECONDS [software|accelerated]
 *
 * Prints one line:
 *   REFERENCE n=... renderer=... fps=... first_present_unix_us=... peak_rss_kb=...
 */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

/* The canvas size; move() reverses a bunny when its top-left corner leaves the range 0 to WIDTH-32
   (or HEIGHT-32), so that a 32x32 sprite stays on this canvas give or take one step. */
#define WIDTH 1280
#define HEIGHT 720

/* One sprite: its top-left corner in pixels and its velocity in pixels per frame, each component
   starting between -3 and 3. */
typedef struct {
    float x, y, dx, dy;
} bunny;

/* Wall-clock microseconds from CLOCK_REALTIME rather than SDL's performance counter, so
   first_present_unix_us can be compared with a time taken in another process. */
static long long unix_us(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

/* The same motion as the engine's fixture game: a step, then a bounce off each edge. */
static void move(bunny *bunnies, int count) {
    /* Each bunny steps first and is then checked, with no clamping, so it can pass an edge by up
       to one step before the reversed velocity brings it back: x = 1247.5 with dx = 1 becomes
       1248.5 > 1248, and dx becomes -1 for the next frame. */
    for (int k = 0; k < count; ++k) {
        bunny *b = &bunnies[k];
        b->x += b->dx;
        b->y += b->dy;
        if (b->x < 0 || b->x > WIDTH - 32) b->dx = -b->dx;
        if (b->y < 0 || b->y > HEIGHT - 32) b->dy = -b->dy;
    }
}

static SDL_Texture *load_texture(SDL_Renderer *renderer, const char *path) {
    int w = 0, h = 0, channels = 0;
    /* Asking for 4 channels makes stb_image hand back RGBA bytes whatever the file holds; channels
       receives the file's own count. */
    unsigned char *pixels = stbi_load(path, &w, &h, &channels, 4);
    if (!pixels) return NULL;
    /* ABGR8888 is a packed format whose bytes on a little-endian machine run R, G, B, A, the order
       stb_image writes. */
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (texture) {
        /* Rows are w * 4 bytes apart, matching the forced 4 channels. */
        SDL_UpdateTexture(texture, NULL, pixels, w * 4);
        /* Blending makes the image's alpha show against the white clear. */
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
    stbi_image_free(pixels);
    return texture;
}

int main(int argc, char **argv) {
    /* Exit status 2 means bad arguments, 1 means SDL or the image could not be set up. */
    if (argc < 5) {
        fprintf(stderr,
                "usage: %s IMAGE COUNT WARMUP_SECONDS MEASURE_SECONDS [software|accelerated]\n",
                argv[0]);
        return 2;
    }
    /* atoi and atof give 0 for text that is not a number, so COUNT 0 runs with an empty screen and
       only a negative COUNT is refused. */
    const int count = atoi(argv[2]);
    const double warmup = atof(argv[3]), measure = atof(argv[4]);
    /* Any fifth argument other than "software", or none, asks for an accelerated renderer. */
    const int software = argc > 5 && strcmp(argv[5], "software") == 0;
    if (count < 0) return 2;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("bunnymark reference", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT, 0);
    SDL_Renderer *renderer =
        window ? SDL_CreateRenderer(window, -1,
                                    software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
               : NULL;
    /* Each step runs only if the one before succeeded, so one check covers the window, the
       renderer and the texture. */
    SDL_Texture *texture = renderer ? load_texture(renderer, argv[1]) : NULL;
    if (!texture) {
        fprintf(stderr, "set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);

    /* At least one element is allocated, so COUNT 0 still gets a pointer from calloc. */
    bunny *bunnies = calloc(count ? (size_t)count : 1, sizeof(bunny));
    /* A fixed seed gives every run the same starting positions and velocities. */
    srand(1);
    for (int k = 0; k < count; ++k) {
        bunnies[k].x = (float)(rand() % (WIDTH - 32));
        bunnies[k].y = (float)(rand() % (HEIGHT - 32));
        bunnies[k].dx = (float)rand() / RAND_MAX * 6 - 3;
        bunnies[k].dy = (float)rand() / RAND_MAX * 6 - 3;
    }

    long long first_present = 0;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 started = SDL_GetPerformanceCounter();
    Uint64 measure_start = 0;
    long frames = 0;
    for (int running = 1; running;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = 0;
        move(bunnies, count);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderClear(renderer);
        for (int k = 0; k < count; ++k) {
            const SDL_FRect dst = {bunnies[k].x, bunnies[k].y, 32, 32};
            SDL_RenderCopyF(renderer, texture, NULL, &dst);
        }
        SDL_RenderPresent(renderer);
        /* Zero marks "not yet"; the time is taken once, after the first present returns. */
        if (!first_present) first_present = unix_us();

        const Uint64 now = SDL_GetPerformanceCounter();
        /* Frames before the warm-up ends are not counted; the frame that crosses it sets
           measure_start without being counted, and later frames count until measure seconds have
           passed since then. */
        const double seconds = (double)(now - started) / frequency;
        if (!measure_start) {
            if (seconds >= warmup) measure_start = now;
        } else {
            ++frames;
            if ((double)(now - measure_start) / frequency >= measure) running = 0;
        }
    }
    /* If the window is closed during warm-up, frames stays 0 and the printed fps is 0. */
    const double measured = (double)(SDL_GetPerformanceCounter() - measure_start) / frequency;
    struct rusage usage;
    /* ru_maxrss is the peak resident size, in kilobytes on Linux. */
    getrusage(RUSAGE_SELF, &usage);
    printf("REFERENCE n=%d renderer=%s fps=%.1f first_present_unix_us=%lld peak_rss_kb=%ld\n",
           count, info.name, measured > 0 ? frames / measured : 0.0, first_present,
           usage.ru_maxrss);
    fflush(stdout);
    free(bunnies);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
