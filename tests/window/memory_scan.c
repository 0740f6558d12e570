/* Reads another process's memory the way any program of the same user could, and
 * counts where given byte strings occur in it: memory_scan PID NAME=HEX...
 * Every readable mapping listed in /proc/PID/maps is read through /proc/PID/mem.
 * Prints "cannot open /proc/PID/mem: <reason>" and exits 2 when the memory is
 * closed; otherwise one line "NAME N" per string (N: times found) and exits 0.
 * Used by key_memory_test.sh, and by hand for a scan of a running wallet. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_NEEDLES 16

struct needle {
    const char* name;
    unsigned char bytes[256];
    size_t size;
    long found;
};

static int parse(const char* arg, struct needle* n) {
    const char* eq = strchr(arg, '=');
    if (eq == NULL) return 0;
    n->name = strndup(arg, (size_t)(eq - arg));
    const char* hex = eq + 1;
    n->size = strlen(hex) / 2;
    if (n->size == 0 || n->size > sizeof n->bytes) return 0;
    for (size_t i = 0; i < n->size; ++i) {
        unsigned v;
        if (sscanf(hex + 2 * i, "%2x", &v) != 1) return 0;
        n->bytes[i] = (unsigned char)v;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: memory_scan PID NAME=HEX...\n");
        return 64;
    }
    struct needle needles[MAX_NEEDLES] = {0};
    int count = 0;
    for (int i = 2; i < argc && count < MAX_NEEDLES; ++i)
        if (!parse(argv[i], &needles[count++])) {
            fprintf(stderr, "bad needle %s\n", argv[i]);
            return 64;
        }

    char path[64];
    snprintf(path, sizeof path, "/proc/%s/mem", argv[1]);
    const int mem = open(path, O_RDONLY);
    if (mem < 0) {
        printf("cannot open %s: %s\n", path, strerror(errno));
        return 2;
    }
    snprintf(path, sizeof path, "/proc/%s/maps", argv[1]);
    FILE* maps = fopen(path, "r");
    if (maps == NULL) {
        printf("cannot open %s: %s\n", path, strerror(errno));
        return 2;
    }
    char line[4096];
    size_t cap = 1 << 20;
    unsigned char* buf = malloc(cap);
    while (fgets(line, sizeof line, maps)) {
        unsigned long from, to;
        char perms[8];
        if (sscanf(line, "%lx-%lx %7s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
        if (strstr(line, "[vvar]") || strstr(line, "[vsyscall]")) continue;
        if (to - from > cap) {
            cap = to - from;
            buf = realloc(buf, cap);
        }
        const ssize_t got = pread(mem, buf, to - from, (off_t)from);
        if (got <= 0) continue;
        for (int k = 0; k < count; ++k)
            for (const unsigned char* p = buf; (p = memmem(p, (size_t)got - (size_t)(p - buf), needles[k].bytes,
                                                          needles[k].size)) != NULL;
                 ++p)
                ++needles[k].found;
    }
    for (int k = 0; k < count; ++k) printf("%s %ld\n", needles[k].name, needles[k].found);
    return 0;
}
