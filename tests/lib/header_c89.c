/* kelvane.h as a C89 program sees it, built with -std=c89 -pedantic-errors
 * and every warning of -Wall -Wextra an error, and the same file as C++
 * (header_cxx.cpp): that it compiles is the check, the initialisers
 * included; run, it checks what the initialisers set. */
#include <stdio.h>

#include "kelvane.h"

int main(void)
{
    kelvane_result result = KELVANE_RESULT_INIT;
    kelvane_entry entry = KELVANE_ENTRY_INIT;
    kelvane_error error = KELVANE_ERROR_INIT;
    printf("%s %d.%d.%d %d %d\n", kelvane_version(), KELVANE_VERSION_MAJOR, KELVANE_VERSION_MINOR,
           KELVANE_VERSION_PATCH, kelvane_base_count(NULL), kelvane_base_entry(NULL, 1, &entry));
    if (result.struct_size != sizeof result || entry.struct_size != sizeof entry || error.struct_size != sizeof error)
        return 1;
    if (result.kind != KELVANE_KIND_NONE || result.mime != NULL || entry.extensions != NULL || error.message[0] != 0)
        return 1;
    return kelvane_identify_buffer(NULL, "", 0, &result) == KELVANE_ERROR_ARGUMENT &&
                   result.status == KELVANE_ERROR_ARGUMENT && kelvane_base_open(NULL, &error) == NULL &&
                   error.status == KELVANE_ERROR_ARGUMENT
               ? 0
               : 1;
}
