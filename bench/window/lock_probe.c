/* Preloaded into the wallet and into `morvo block` by bench/window/block_stall.sh:
 * notes in the file named by MORVO_PROBE_LOG when each frame was handed to the
 * display ("swap T"), how long each lock on dane/zamek was waited for ("wait FROM
 * TO") and when it was let go ("unlock T"), all in nanoseconds on the monotonic
 * clock. The lock is taken with flock or an fcntl record lock, and let go by
 * closing its file. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static FILE* probe_log(void) {
    static FILE* log;
    if (!log) {
        const char* name = getenv("MORVO_PROBE_LOG");
        if (name) log = fopen(name, "a");
    }
    return log;
}

static void note(const char* what, long long from, long long to) {
    FILE* log = probe_log();
    if (!log) return;
    if (to) fprintf(log, "%s %lld %lld\n", what, from, to);
    else fprintf(log, "%s %lld\n", what, from);
    fflush(log);
}

static int lock_fd = -1;

int flock(int fd, int operation) {
    static int (*real)(int, int);
    if (!real) real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    const long long from = now_ns();
    const int r = real(fd, operation);
    if (r == 0 && (operation & LOCK_EX)) {
        lock_fd = fd;
        note("wait", from, now_ns());
    }
    return r;
}

int fcntl(int fd, int cmd, ...) {
    static int (*real)(int, int, ...);
    if (!real) real = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    const long long from = now_ns();
    const int r = real(fd, cmd, arg);
#ifdef F_OFD_SETLKW
    const int waits = cmd == F_SETLKW || cmd == F_OFD_SETLKW;
#else
    const int waits = cmd == F_SETLKW;
#endif
    if (r == 0 && waits && ((struct flock*)arg)->l_type == F_WRLCK) {
        lock_fd = fd;
        note("wait", from, now_ns());
    }
    return r;
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd == lock_fd && fd >= 0) {
        lock_fd = -1;
        note("unlock", now_ns(), 0);
    }
    return real(fd);
}

void glfwSwapBuffers(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    real(window);
    note("swap", now_ns(), 0);
}
