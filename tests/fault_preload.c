/* Preloaded into morvo by node_tool_faults.cpp: makes one system call that touches
 * the data directory fail, or the allocator fail, so that the test can check what
 * the command leaves behind. Nothing of it is in the programs.
 *
 * Counted from the start of main: the calls whose path names "dane" (open, stat,
 * mkdir, rename, ...) and the calls on descriptors opened from such a path (read,
 * write, fsync, flock, fstat, close, ...). Environment:
 *   MORVO_FAULT_KIND  error: the n-th counted call fails with its usual error
 *                     eintr: the n-th counted call fails with EINTR
 *                     short: the n-th read or write moves half the bytes asked for
 *                            (only reads and writes are counted)
 *                     malloc: malloc and its kin return NULL from the n-th call on
 *                     trace: nothing fails; every counted call is logged
 *                     pause: nothing fails; before the n-th counted call the line
 *                            "paused N CALL PATH" is logged and the program
 *                            waits until a file named like the log with ".go"
 *                            added exists (another program runs meanwhile)
 *   MORVO_FAULT_AT    n, from 1
 *   MORVO_FAULT_LOG   a file that gets one line per injected fault, "injected N
 *                     CALL PATH" (and per counted call when tracing)
 * A failed call does nothing, but close, which closes all the same (as Linux does).
 */
#define _GNU_SOURCE
/* The fortified inline forms of read and friends would clash with the
 * definitions here. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum kind { NONE, ERROR, EINTR_KIND, SHORT, MALLOC, TRACE, PAUSE };

static enum kind g_kind = NONE;
static long g_at = 0;
static long g_count = 0;
static int g_in_main = 0;
static const char* g_log = NULL;

#define MAX_FD 1024
static char g_dane_fd[MAX_FD]; /* descriptors opened from a path in dane */
static char g_fd_path[MAX_FD][128];

static void* real(const char* name) { return dlsym(RTLD_NEXT, name); }

static int (*g_real_open)(const char*, int, ...);
static ssize_t (*g_real_write)(int, const void*, size_t);
static int (*g_real_close)(int);

static void log_line(const char* what, long n, const char* call, const char* path) {
    if (g_log == NULL) return;
    char line[512];
    const int len = snprintf(line, sizeof line, "%s %ld %s %s\n", what, n, call, path ? path : "");
    const int fd = g_real_open(g_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (g_real_write(fd, line, (size_t)len) < 0) { /* nothing to do */ }
    g_real_close(fd);
}

/* The pause kind: logs the call and waits for the go file. */
static void wait_for_go(long n, const char* call, const char* path) {
    char go[4096];
    snprintf(go, sizeof go, "%s.go", g_log ? g_log : "");
    log_line("paused", n, call, path);
    const struct timespec moment = {0, 10 * 1000 * 1000};
    while (access(go, F_OK) != 0) nanosleep(&moment, NULL);
}

static int names_dane(const char* path) { return path != NULL && strstr(path, "dane") != NULL; }
static int dane_fd(int fd) { return fd >= 0 && fd < MAX_FD && g_dane_fd[fd]; }
static const char* fd_path(int fd) { return dane_fd(fd) ? g_fd_path[fd] : ""; }

/* Whether this counted call is the one to fail. reads_or_writes: the call moves
 * at least two bytes, and so counts in the short kind. */
static int strike(int touches, int reads_or_writes, const char* call, const char* path) {
    if (!g_in_main || !touches) return 0;
    if (g_kind == NONE || g_kind == MALLOC) return 0;
    if (g_kind == SHORT && !reads_or_writes) return 0;
    const long n = ++g_count;
    if (g_kind == TRACE) {
        log_line("call", n, call, path);
        return 0;
    }
    if (g_kind == PAUSE) {
        if (n == g_at) wait_for_go(n, call, path);
        return 0;
    }
    if (n != g_at) return 0;
    log_line("injected", n, call, path);
    return 1;
}

/* The error of a failed call: EINTR, or the call's own. */
static int fail_with(int usual) {
    errno = g_kind == EINTR_KIND ? EINTR : usual;
    return -1;
}

static void note_open(int fd, const char* path) {
    if (fd < 0 || fd >= MAX_FD) return;
    g_dane_fd[fd] = (char)names_dane(path);
    if (g_dane_fd[fd]) snprintf(g_fd_path[fd], sizeof g_fd_path[fd], "%s", path);
}

static int open_common(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    if (strike(names_dane(path), 0, name, path)) return fail_with((flags & O_CREAT) ? ENOSPC : EACCES);
    int fd;
    if (dirfd == AT_FDCWD && strcmp(name, "openat") != 0) {
        static int (*real_open)(const char*, int, ...);
        if (!real_open) real_open = real("open");
        fd = real_open(path, flags, mode);
    } else {
        static int (*real_openat)(int, const char*, int, ...);
        if (!real_openat) real_openat = real("openat");
        fd = real_openat(dirfd, path, flags, mode);
    }
    note_open(fd, path);
    return fd;
}

static mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common("open", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common("openat", dirfd, path, flags, mode);
}

int close(int fd) {
    static int (*real_close)(int);
    if (!real_close) real_close = real("close");
    const int struck = strike(dane_fd(fd), 0, "close", fd_path(fd));
    if (fd >= 0 && fd < MAX_FD) g_dane_fd[fd] = 0;
    const int closed = real_close(fd);
    return struck ? fail_with(EIO) : closed;
}

/* read, pread and write: an error, or (short) half the bytes. */
#define MOVE_BYTES(name, usual, ...)                                              \
    static __typeof__(&name) real_fn;                                             \
    if (!real_fn) real_fn = real(#name);                                          \
    if (strike(dane_fd(fd), n >= 2, #name, fd_path(fd))) {                        \
        if (g_kind != SHORT) return fail_with(usual);                             \
        n /= 2;                                                                   \
    }                                                                             \
    return real_fn(__VA_ARGS__);

ssize_t read(int fd, void* buf, size_t n) { MOVE_BYTES(read, EIO, fd, buf, n) }
ssize_t pread(int fd, void* buf, size_t n, off_t at) { MOVE_BYTES(pread, EIO, fd, buf, n, at) }
ssize_t pread64(int fd, void* buf, size_t n, off64_t at) { MOVE_BYTES(pread64, EIO, fd, buf, n, at) }
ssize_t write(int fd, const void* buf, size_t n) { MOVE_BYTES(write, ENOSPC, fd, buf, n) }

/* Calls on a descriptor or a path that either fail or are passed on. */
#define ON_FD(name, usual, ...)                                                   \
    static __typeof__(&name) real_fn;                                             \
    if (!real_fn) real_fn = real(#name);                                          \
    if (strike(dane_fd(fd), 0, #name, fd_path(fd))) return fail_with(usual);      \
    return real_fn(__VA_ARGS__);
#define ON_PATH(name, path, usual, ...)                                           \
    static __typeof__(&name) real_fn;                                             \
    if (!real_fn) real_fn = real(#name);                                          \
    if (strike(names_dane(path), 0, #name, path)) return fail_with(usual);        \
    return real_fn(__VA_ARGS__);

int fsync(int fd) { ON_FD(fsync, EIO, fd) }
int fdatasync(int fd) { ON_FD(fdatasync, EIO, fd) }
int flock(int fd, int op) { ON_FD(flock, ENOLCK, fd, op) }
int fchmod(int fd, mode_t mode) { ON_FD(fchmod, EPERM, fd, mode) }
int fstat(int fd, struct stat* st) { ON_FD(fstat, EIO, fd, st) }
int fstat64(int fd, struct stat64* st) { ON_FD(fstat64, EIO, fd, st) }
int stat(const char* path, struct stat* st) { ON_PATH(stat, path, EACCES, path, st) }
int lstat(const char* path, struct stat* st) { ON_PATH(lstat, path, EACCES, path, st) }
int mkdir(const char* path, mode_t mode) { ON_PATH(mkdir, path, ENOSPC, path, mode) }
int rmdir(const char* path) { ON_PATH(rmdir, path, EACCES, path) }
int unlink(const char* path) { ON_PATH(unlink, path, EACCES, path) }
int link(const char* from, const char* to) { ON_PATH(link, to, EPERM, from, to) }
int rename(const char* from, const char* to) { ON_PATH(rename, to, EIO, from, to) }
int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
    ON_PATH(renameat2, to, EIO, fromdir, from, todir, to, flags)
}

/* The allocator: from the n-th call on, nothing. glibc's own entry points serve
 * the calls that go through, so no lookup is needed that could itself allocate. */
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static int out_of_memory(void) {
    if (!g_in_main || g_kind != MALLOC) return 0;
    const long n = ++g_count;
    if (n < g_at) return 0;
    if (n == g_at) log_line("injected", n, "malloc", "");
    return 1;
}

void* malloc(size_t n) { return out_of_memory() ? (errno = ENOMEM, NULL) : __libc_malloc(n); }
void* calloc(size_t k, size_t n) { return out_of_memory() ? (errno = ENOMEM, NULL) : __libc_calloc(k, n); }
void* realloc(void* p, size_t n) { return out_of_memory() ? (errno = ENOMEM, NULL) : __libc_realloc(p, n); }
void* memalign(size_t a, size_t n) { return out_of_memory() ? (errno = ENOMEM, NULL) : __libc_memalign(a, n); }
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** p, size_t a, size_t n) {
    void* q = memalign(a, n);
    if (q == NULL) return ENOMEM;
    *p = q;
    return 0;
}

/* main is wrapped so that counting starts there, after the program's own start. */
typedef int (*main_fn)(int, char**, char**);
static main_fn g_main;

static int counted_main(int argc, char** argv, char** envp) {
    const char* kind = getenv("MORVO_FAULT_KIND");
    const char* at = getenv("MORVO_FAULT_AT");
    g_log = getenv("MORVO_FAULT_LOG");
    if (kind != NULL) {
        g_kind = !strcmp(kind, "error")    ? ERROR
                 : !strcmp(kind, "eintr")  ? EINTR_KIND
                 : !strcmp(kind, "short")  ? SHORT
                 : !strcmp(kind, "malloc") ? MALLOC
                 : !strcmp(kind, "trace")  ? TRACE
                 : !strcmp(kind, "pause")  ? PAUSE
                                           : NONE;
    }
    g_at = at != NULL ? atol(at) : 0;
    /* Looked up now, while the allocator still works. */
    g_real_open = real("open");
    g_real_write = real("write");
    g_real_close = real("close");
    g_in_main = 1;
    return g_main(argc, argv, envp);
}

int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    int (*real_start)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
        real("__libc_start_main");
    g_main = main;
    return real_start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}
