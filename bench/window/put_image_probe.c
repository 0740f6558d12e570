/* Preloaded into Wine by scripts/windows/frame_gaps.sh, where the Windows wallet's
 * frames cannot be seen through GLFW (built into the program) or glXSwapBuffers
 * (which Wine looks up in libGL itself): Mesa's software renderer hands each frame
 * to the X server as one picture of the whole window, XShmPutImage or XPutImage.
 * Each picture at least 400 x 300 pixels is noted in the file named by
 * MORVO_PROBE_LOG as "swap T", T in nanoseconds on the wall clock (date +%s%N). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void note_picture(unsigned width, unsigned height) {
    static FILE* log;
    if (width < 400 || height < 300) return;
    if (!log) {
        const char* name = getenv("MORVO_PROBE_LOG");
        if (name) log = fopen(name, "a");
        if (!log) return;
    }
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    fprintf(log, "swap %lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    fflush(log);
}

/* The Xlib types are passed through as they come: no X headers are needed. */
typedef int (*put_image_fn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
typedef int (*shm_put_image_fn)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);

int XPutImage(void* display, unsigned long drawable, void* gc, void* image, int sx, int sy, int dx, int dy,
              unsigned width, unsigned height) {
    static put_image_fn real;
    if (!real) real = (put_image_fn)dlsym(RTLD_NEXT, "XPutImage");
    const int r = real(display, drawable, gc, image, sx, sy, dx, dy, width, height);
    note_picture(width, height);
    return r;
}

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int sx, int sy, int dx, int dy,
                 unsigned width, unsigned height, int send_event) {
    static shm_put_image_fn real;
    if (!real) real = (shm_put_image_fn)dlsym(RTLD_NEXT, "XShmPutImage");
    const int r = real(display, drawable, gc, image, sx, sy, dx, dy, width, height, send_event);
    note_picture(width, height);
    return r;
}
