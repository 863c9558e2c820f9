/* The floor of checking one file as a process of its own: only what no checker
 * can skip (exec, open for reading, fstat, read four bytes, close, one line
 * out). Plain C on libc alone, linked as the system links any C program, so
 * that the one-file latency benchmark sets the CLI against the cheapest
 * process that does the same job; the start-up benchmark also links it
 * statically.
 *
 * Usage: kelvane-floor-one FILE   (prints "FILE: CODE", the four bytes as a
 * twelve-digit code; a failure goes to stderr, exit status 1) */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    unsigned char head[4] = {0, 0, 0, 0};
    if (fd < 0 || fstat(fd, &st) != 0 || read(fd, head, sizeof head) < 0) {
        fprintf(stderr, "%s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    close(fd);
    printf("%s: %03u%03u%03u%03u\n", argv[1], head[0], head[1], head[2], head[3]);
    return 0;
}
