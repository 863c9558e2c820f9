/* A program of a Windows user of the portable zip: built against its kelvane.h
 * and import library, run beside its libkelvane-1.dll, which finds the
 * Types.dat beside itself. Names FILE by its path and by its HANDLE, and
 * prints the code and the type of each; status 1 when a call fails or the
 * two differ. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "kelvane.h"

int main(int argc, char **argv)
{
    kelvane_error error = {sizeof error};
    kelvane_result byPath = {sizeof byPath}, byHandle = {sizeof byHandle};
    kelvane_base *base;
    HANDLE file;
    if (argc != 2)
        return 2;
    base = kelvane_base_open_default(&error);
    if (base == NULL) {
        fprintf(stderr, "no base: %s\n", error.message);
        return 1;
    }
    file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (kelvane_identify_path(base, argv[1], &byPath) != KELVANE_OK || file == INVALID_HANDLE_VALUE ||
        kelvane_identify_handle(base, file, &byHandle) != KELVANE_OK || strcmp(byPath.code, byHandle.code) != 0) {
        fprintf(stderr, "%s: %s %s\n", argv[1], byPath.message, byHandle.message);
        return 1;
    }
    printf("%s %s (%s)\n", byPath.code, byPath.matched ? byPath.description_utf8 : KELVANE_UNKNOWN_FORMAT,
           kelvane_version());
    CloseHandle(file);
    kelvane_base_free(base);
    return 0;
}
