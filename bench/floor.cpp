// The floor of a batch check: per name of a list file, only the work that no
// checker can skip (open for reading, fstat, read four bytes, close, one line
// out). The batch benchmark times the CLI against it.
//
// Usage: kelvane-floor LIST   (one name a line; the line shows the four bytes
// as a twelve-digit code, a failure goes to stderr)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::FILE* list = std::fopen(argv[1], "r");
    if (list == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);

    char* name = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    int failures = 0;
    while ((length = ::getline(&name, &capacity, list)) >= 0) {
        if (length > 0 && name[length - 1] == '\n')
            name[--length] = '\0';
        const int fd = ::open(name, O_RDONLY);
        struct stat st;
        unsigned char head[4] = {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || ::read(fd, head, sizeof head) < 0) {
            std::fprintf(stderr, "%s: %s\n", name, std::strerror(errno));
            ++failures;
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        ::close(fd);
        char line[16];
        std::snprintf(line, sizeof line, "%03u%03u%03u%03u\n", head[0], head[1], head[2], head[3]);
        std::fputs(line, stdout);
    }
    std::free(name);
    std::fclose(list);
    return failures == 0 ? 0 : 1;
}
