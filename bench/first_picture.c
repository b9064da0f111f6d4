/* Preloaded into the program by bench/start.sh: times its start-up up to the first picture of
 * the show on the screen. Each SDL call of the window's set-up is timed as it passes (from the
 * shim's start, which comes after the dynamic loader), the first SDL_RenderPresent after a
 * texture upload holding a non-black pixel is the first picture; the process then ends at once
 * (status 0) and prints one line on standard error:
 *   first_picture loader_ms=... init_ms=... window_ms=... renderer_ms=... picture_ms=...
 * loader_ms: the process's start (its start time in /proc/self/stat, in clock ticks) to the
 * shim's start; the other figures count from the process's start too; the cpu_ figures are
 * the process's own CPU time (user and system) at those points. */
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double shim_start_ms;  /* CLOCK_BOOTTIME at the shim's start, ms */
static double process_start_ms; /* the process's start on the same clock, ms (clock ticks) */
static double init_ms, window_ms, renderer_ms;
static int got_picture;
static double cpu_init, cpu_renderer;

static double cpu_ms(void) {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

__attribute__((constructor)) static void shim_start(void) {
  shim_start_ms = now_ms();
  FILE* f = fopen("/proc/self/stat", "r");
  char line[4096];
  process_start_ms = shim_start_ms;
  if (f && fgets(line, sizeof line, f)) {
    char* p = strrchr(line, ')');
    unsigned long long start = 0;
    int field = 2;
    for (p = p ? p + 1 : line; *p && field < 22; ++p) {
      if (*p == ' ') ++field;
    }
    if (sscanf(p, "%llu", &start) == 1) process_start_ms = start * 1000.0 / sysconf(_SC_CLK_TCK);
  }
  if (f) fclose(f);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int SDL_InitSubSystem(Uint32 flags) {
  int r = REAL(SDL_InitSubSystem)(flags);
  if (flags & SDL_INIT_VIDEO) {
    init_ms = now_ms();
    cpu_init = cpu_ms();
  }
  return r;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  SDL_Window* r = REAL(SDL_CreateWindow)(title, x, y, w, h, flags);
  window_ms = now_ms();
  return r;
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  SDL_Renderer* r = REAL(SDL_CreateRenderer)(window, index, flags);
  renderer_ms = now_ms();
  cpu_renderer = cpu_ms();
  return r;
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  const Uint32* p = (const Uint32*)pixels;
  for (int i = 0; !got_picture && i < 320 * 200; ++i) {
    if (p[i] & 0xFFFFFF) got_picture = 1;
  }
  return REAL(SDL_UpdateTexture)(texture, rect, pixels, pitch);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  REAL(SDL_RenderPresent)(renderer);
  if (!got_picture) return;
  double at = now_ms();
  fprintf(stderr,
          "first_picture loader_ms=%.1f init_ms=%.1f window_ms=%.1f renderer_ms=%.1f "
          "picture_ms=%.1f cpu_init_ms=%.1f cpu_renderer_ms=%.1f cpu_picture_ms=%.1f\n",
          shim_start_ms - process_start_ms, init_ms - process_start_ms,
          window_ms - process_start_ms, renderer_ms - process_start_ms, at - process_start_ms,
          cpu_init, cpu_renderer, cpu_ms());
  _exit(0);
}
