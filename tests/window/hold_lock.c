/* Holds the lock on the lock file named by its argument, the way the programs
 * take it (a record lock on the whole file, owned by the open file), until it is
 * ended; prints "held" once it has it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = open(argv[1], O_RDWR | O_CREAT, 0600);
    if (fd < 0) return perror(argv[1]), 1;
    struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    if (fcntl(fd, F_OFD_SETLKW, &whole) != 0) return perror("lock"), 1;
    puts("held");
    fflush(stdout);
    for (;;) pause();
}
