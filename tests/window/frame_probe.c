/* Preloaded into the wallet by the window tests (lib.sh, start_wallet_probed): each
 * time a frame is handed to the display it notes the time and a hash of the frame's
 * pixels, one line "NANOSECONDS HASH" in the file named by MORVO_TEST_FRAME_LOG; each
 * time the loop waits for input (or polls: a timeout of 0) it notes "CALLED TIMEOUT
 * RETURNED" (nanoseconds) in that name followed by ".waits". The tests read from them when each frame came, when
 * a change first showed and how long the loop chose to wait. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void note_wait(long long called, double timeout) {
    static FILE* log;
    if (!log) {
        char name[4096];
        snprintf(name, sizeof name, "%s.waits", getenv("MORVO_TEST_FRAME_LOG"));
        log = fopen(name, "w");
    }
    if (log) {
        fprintf(log, "%lld %.0f %lld\n", called, timeout * 1e9, now_ns());
        fflush(log);
    }
}

void glfwWaitEventsTimeout(double timeout) {
    static void (*real)(double);
    if (!real) real = (void (*)(double))dlsym(RTLD_NEXT, "glfwWaitEventsTimeout");
    const long long called = now_ns();
    real(timeout);
    note_wait(called, timeout);
}

/* The loop polls instead of waiting when a frame took the whole interval: a wait of 0. */
void glfwPollEvents(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "glfwPollEvents");
    const long long called = now_ns();
    real();
    note_wait(called, 0);
}

void glfwSwapBuffers(void* window) {
    static void (*real)(void*);
    static FILE* log;
    static unsigned char* pixels;
    static size_t capacity;
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    if (!log) log = fopen(getenv("MORVO_TEST_FRAME_LOG"), "w");

    /* The frame just drawn, read from the back buffer before it is shown. */
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const size_t size = (size_t)viewport[2] * (size_t)viewport[3] * 4;
    if (size > capacity) {
        free(pixels);
        pixels = malloc(size);
        capacity = pixels ? size : 0;
    }
    uint64_t hash = 1469598103934665603ull; /* FNV-1a over 8-byte words */
    if (pixels) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        for (size_t i = 0; i + 8 <= size; i += 8) {
            uint64_t word;
            memcpy(&word, pixels + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
    }
    real(window);

    if (log) {
        fprintf(log, "%lld %016llx\n", now_ns(), (unsigned long long)hash);
        fflush(log);
    }
}
