/* Prints the path of the base kelvane_base_open_default() reads, or why there
 * is none: the program that the test of the search under more rights makes
 * setuid. */
#include <stdio.h>

#include "kelvane.h"

int main(void)
{
    kelvane_error error = KELVANE_ERROR_INIT;
    kelvane_base *base = kelvane_base_open_default(&error);
    if (base == NULL) {
        printf("%s\n", error.message);
        return 1;
    }
    printf("%s\n", kelvane_base_path(base));
    kelvane_base_free(base);
    return 0;
}
