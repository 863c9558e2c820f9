/* kelvane.h as a C89 program sees it, built with -std=c89 -pedantic-errors:
 * that it compiles is the check; run, it prints the version. */
#include <stdio.h>

#include "kelvane.h"

int main(void)
{
    kelvane_result result;
    kelvane_entry entry;
    kelvane_error error;
    result.struct_size = sizeof result;
    entry.struct_size = sizeof entry;
    error.struct_size = sizeof error;
    printf("%s %d %d\n", kelvane_version(), kelvane_base_count(NULL), kelvane_base_entry(NULL, 1, &entry));
    return kelvane_identify_buffer(NULL, "", 0, &result) == KELVANE_ERROR_ARGUMENT &&
                   kelvane_base_open(NULL, &error) == NULL
               ? 0
               : 1;
}
