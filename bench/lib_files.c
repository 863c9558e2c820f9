/* A list of files named through libkelvane, one line a file as
 * kelvane-cli -b prints it ("CODE DESCRIPTION", or the error), so that its
 * time per file compares with kelvane-cli -j 1 -b -B BASE -f LIST
 * (bench/library).
 *   kelvane-lib-files BASE LIST */
#include <stdio.h>
#include <string.h>

#include "kelvane.h"

int main(int argc, char **argv)
{
    static char name[4096 + 2];
    kelvane_error error;
    kelvane_result result;
    kelvane_base *base;
    FILE *list;
    if (argc != 3) {
        fprintf(stderr, "usage: kelvane-lib-files BASE LIST\n");
        return 2;
    }
    error.struct_size = sizeof error;
    result.struct_size = sizeof result;
    base = kelvane_base_open(argv[1], &error);
    list = fopen(argv[2], "r");
    if (base == NULL || list == NULL) {
        fprintf(stderr, "kelvane-lib-files: %s\n", base == NULL ? error.message : "the list can't be read");
        return 2;
    }
    while (fgets(name, sizeof name, list) != NULL) {
        name[strcspn(name, "\n")] = '\0';
        if (kelvane_identify_path(base, name, &result) != KELVANE_OK)
            fprintf(stderr, "kelvane-lib-files: %s: %s.\n", name, result.message);
        else
            printf("%s %s\n", result.code, result.matched ? result.description_utf8 : KELVANE_UNKNOWN_FORMAT);
    }
    kelvane_base_free(base);
    return 0;
}
