/* Many threads naming files with one base at once, each by path, by a
 * descriptor all threads share, by bytes in memory and many paths in one call
 * (on threads of the library's own), and reading entries,
 * every answer checked against the one a single thread got first. Built a
 * second time with ThreadSanitizer, library included, where any data race in
 * the library fails the run.
 *   threads BASE */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelvane.h"

/* Checks that one open base gives the same answers under concurrent use as it gives to a single
   caller. The main thread opens the base, writes each sample to a file in a temporary folder,
   keeps a read descriptor on it and records the expected result. Only then do the workers start;
   from there they only read the base pointer and the sample table, keeping results and failure
   counts on their own stacks. After the joins, main adds up the counts, checks the shared
   descriptors and removes the files. */
#define THREADS 16
#define ROUNDS 300
/* Paths of one many-paths call: enough that the library starts threads. */
#define MANY 64

struct sample {
    const char *name;
    const char *bytes;
    size_t size;
    char path[4096];
    int fd;
    kelvane_result expected;
};

/* Sizes are given by hand because several samples contain zero bytes, where strlen would stop
   early: "blanks" starts with one yet is 10 bytes long. */
static struct sample samples[] = {
    {"png", "\211PNG\r\n\032\n\0\0\0\rIHDR", 16, "", -1, {0}},
    {"pdf", "%PDF-1.7\n", 9, "", -1, {0}},
    {"exe", "MZ\220\0\3\0", 6, "", -1, {0}},
    {"zip", "PK\3\4\24\0", 6, "", -1, {0}},
    {"short", "ab", 2, "", -1, {0}},
    {"blanks", "\0\0  \0 7z\274\257", 10, "", -1, {0}},
    {"empty", "", 0, "", -1, {0}},
};
#define SAMPLES (sizeof samples / sizeof samples[0])

static kelvane_base *base;

/* The description is compared by pointer, so equal text at another address counts as a mismatch. */
static int same(const kelvane_result *a, const kelvane_result *b)
{
    return a->status == b->status && strcmp(a->code, b->code) == 0 && a->slot == b->slot && a->line == b->line &&
           a->description == b->description && a->description_utf8 == b->description_utf8 && a->mime == b->mime &&
           a->extension_count == b->extension_count;
}

static void *work(void *arg)
{
    long failures = 0;
    /* The thread's index shifts its starting sample, so threads work on different samples at the
       same time: with 7 samples, thread 3 at i = 5 takes (5 + 3) % 7 = 1, "pdf". */
    unsigned offset = (unsigned)(size_t)arg;
    int round;
    size_t i;
    for (round = 0; round < ROUNDS; ++round) {
        for (i = 0; i < SAMPLES; ++i) {
            struct sample *s = &samples[(i + offset) % SAMPLES];
            kelvane_result r;
            kelvane_entry entry;
            r.struct_size = sizeof r;
            /* For a given i the way of asking changes each round, so three rounds in a row put a
               sample through path, descriptor and buffer. */
            switch ((round + (int)i) % 3) {
            case 0: kelvane_identify_path(base, s->path, &r); break;
            case 1: kelvane_identify_fd(base, s->fd, &r); break;
            default: kelvane_identify_buffer(base, s->bytes, s->size, &r); break;
            }
            if (!same(&r, &s->expected)) {
                fprintf(stderr, "threads: %s: %s %s, not %s\n", s->name, r.code, r.message, s->expected.code);
                ++failures;
            }
            entry.struct_size = sizeof entry;
            if (r.matched &&
                (kelvane_base_entry(base, r.slot, &entry) != KELVANE_OK || entry.description != r.description))
                ++failures;
        }
        if (round % 50 == 0) {
            const char *paths[MANY];
            kelvane_result many[MANY];
            for (i = 0; i < MANY; ++i) {
                paths[i] = samples[(i + offset) % SAMPLES].path;
                many[i].struct_size = sizeof many[i];
            }
            kelvane_identify_paths(base, paths, MANY, 4, many);
            for (i = 0; i < MANY; ++i)
                if (!same(&many[i], &samples[(i + offset) % SAMPLES].expected))
                    ++failures;
        }
    }
    /* The count travels inside the pointer itself, so no shared counter or lock is needed; main
       casts it back after the join. */
    return (void *)failures;
}

int main(int argc, char **argv)
{
    char folder[] = "/tmp/kelvane-threads-XXXXXX";
    kelvane_error error;
    pthread_t threads[THREADS];
    long failures = 0;
    size_t i;
    if (argc != 2) {
        fprintf(stderr, "usage: threads BASE\n");
        return 2;
    }
    error.struct_size = sizeof error;
    base = kelvane_base_open(argv[1], &error);
    if (base == NULL || mkdtemp(folder) == NULL) {
        fprintf(stderr, "threads: %s\n", base == NULL ? error.message : "mkdtemp failed");
        return 2;
    }
    for (i = 0; i < SAMPLES; ++i) {
        struct sample *s = &samples[i];
        int out;
        snprintf(s->path, sizeof s->path, "%s/%s", folder, s->name);
        out = open(s->path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        /* The empty sample passes too, as writing 0 bytes returns 0, its size. */
        if (out < 0 || write(out, s->bytes, s->size) != (ssize_t)s->size || close(out) != 0 ||
            (s->fd = open(s->path, O_RDONLY)) < 0) {
            perror(s->path);
            return 2;
        }
        s->expected.struct_size = sizeof s->expected;
        if (kelvane_identify_path(base, s->path, &s->expected) != KELVANE_OK) {
            fprintf(stderr, "threads: %s: %s\n", s->path, s->expected.message);
            return 2;
        }
    }
    for (i = 0; i < THREADS; ++i)
        if (pthread_create(&threads[i], NULL, work, (void *)i) != 0)
            return 2;
    for (i = 0; i < THREADS; ++i) {
        void *result;
        pthread_join(threads[i], &result);
        failures += (long)result;
    }
    for (i = 0; i < SAMPLES; ++i) {
        /* Seeking by 0 from the current position only reports the offset, which all threads share
           through the descriptor. Nothing here reads from it, so it must still be 0. */
        if (lseek(samples[i].fd, 0, SEEK_CUR) != 0) {
            fprintf(stderr, "threads: %s: the shared descriptor moved\n", samples[i].name);
            ++failures;
        }
        close(samples[i].fd);
        unlink(samples[i].path);
    }
    rmdir(folder);
    kelvane_base_free(base);
    printf("threads: %d threads, %d rounds of %d samples, %ld wrong\n", THREADS, ROUNDS, (int)SAMPLES, failures);
    return failures == 0 ? 0 : 1;
}
