/* A program built against the header of libkelvane 1.0 (kelvane_1.0/, kept as
 * it was released), run against this library: every call it knows works as
 * it did, its structs are written no further than their 1.0 size, and the
 * bytes past them stay as they were. Prints what failed; exits 0 when nothing
 * did.
 *   caller_1_0 TYPES.DAT PNG-FILE */
#include <stdio.h>
#include <string.h>

#include "kelvane.h"

/* A struct with bytes after it that the library must leave alone. */
#define GUARD 64
struct guarded_result {
    kelvane_result r;
    unsigned char after[GUARD];
};
struct guarded_entry {
    kelvane_entry e;
    unsigned char after[GUARD];
};
struct guarded_error {
    kelvane_error e;
    unsigned char after[GUARD];
};

static int failures = 0;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("caller_1_0: %s\n", what);
        ++failures;
    }
}

static int untouched(const unsigned char *bytes)
{
    int i;
    for (i = 0; i < GUARD; ++i)
        if (bytes[i] != 0xAA)
            return 0;
    return 1;
}

int main(int argc, char **argv)
{
    struct guarded_result result;
    struct guarded_entry entry;
    struct guarded_error error;
    kelvane_base *base;
    int status;
    if (argc != 3) {
        fprintf(stderr, "usage: caller_1_0 TYPES.DAT PNG-FILE\n");
        return 2;
    }
    memset(&error, 0xAA, sizeof error);
    error.e.struct_size = sizeof error.e;
    base = kelvane_base_open(argv[1], &error.e);
    check(base != NULL, "the base did not open");
    check(error.e.status == KELVANE_OK && error.e.message[0] == '\0', "the error of an open base is not cleared");
    check(untouched(error.after), "bytes past the 1.0 kelvane_error were written");
    if (base == NULL)
        return 1;

    memset(&result, 0xAA, sizeof result);
    result.r.struct_size = sizeof result.r;
    status = kelvane_identify_path(base, argv[2], &result.r);
    check(status == KELVANE_OK && result.r.status == KELVANE_OK, "a PNG by path failed");
    check(strcmp(result.r.code, "137080078071") == 0 && result.r.matched == 1, "a PNG by path has another code");
    check(result.r.mime != NULL && strcmp(result.r.mime, "image/png") == 0, "a PNG by path has another MIME type");
    check(untouched(result.after), "bytes past the 1.0 kelvane_result were written by a naming");

    memset(&result, 0xAA, sizeof result);
    result.r.struct_size = sizeof result.r;
    status = kelvane_identify_path(base, "/nonexistent/file", &result.r);
    check(status == KELVANE_ERROR_IO && strcmp(result.r.message, "File not found") == 0, "a missing file");
    check(result.r.code[0] == '\0' && result.r.mime == NULL, "a failure left a code or an entry");
    check(untouched(result.after), "bytes past the 1.0 kelvane_result were written by a failure");

    memset(&result, 0xAA, sizeof result);
    result.r.struct_size = sizeof result.r;
    status = kelvane_identify_buffer(base, "MZ", 2, &result.r);
    check(status == KELVANE_OK && strcmp(result.r.code, "077090000000") == 0, "bytes in memory");
    check(untouched(result.after), "bytes past the 1.0 kelvane_result were written by a buffer");

    memset(&entry, 0xAA, sizeof entry);
    entry.e.struct_size = sizeof entry.e;
    check(kelvane_base_entry(base, 1, &entry.e) == KELVANE_OK && entry.e.slot == 1 && entry.e.line == 1,
          "the first entry");
    check(untouched(entry.after), "bytes past the 1.0 kelvane_entry were written");

    printf("caller_1_0: libkelvane %s, structs of 1.0: result %u, entry %u, error %u bytes\n", kelvane_version(),
           (unsigned)sizeof(kelvane_result), (unsigned)sizeof(kelvane_entry), (unsigned)sizeof(kelvane_error));
    kelvane_base_free(base);
    return failures == 0 ? 0 : 1;
}
