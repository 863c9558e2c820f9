/* libkelvane: names a file's type from its content, as kelvane-cli does.
 *
 * A file's first four significant bytes (bytes other than 0 and the blank)
 * make a twelve-digit code, a-z folded to A-Z, each byte three decimal digits;
 * the code is looked up in a signature base, a Types.dat file
 * (kelvane-types(5)), whose first agreeing entry names the type. The library
 * reads a base into a handle, then names files by path, by an open descriptor,
 * or by bytes in memory. The manual page is libkelvane(3).
 *
 * Plain C (C89 and later, and C++): opaque handles, plain structs, int status
 * codes. No call aborts, throws or crashes on any input, NULL arguments
 * included: every failure is a status, the system's error number where there
 * is one, and the text the programs print for it ("File not found", "I/O error
 * 5", "Is a folder", "Базы не найдены", ...; UTF-8, no closing full stop).
 *
 * Threads: a loaded base is never changed until it is freed, so any number of
 * threads may call the kelvane_identify_* functions and kelvane_base_entry on
 * one base at the same time, each with its own result. Freeing a base while
 * another thread uses it is the caller's fault, as with any handle.
 *
 * Structs that may grow in later versions (kelvane_error, kelvane_entry,
 * kelvane_result) carry their size: the caller sets struct_size to
 * sizeof(struct) before each call, and the library fills no more than that. A
 * size smaller than this version's is refused (KELVANE_ERROR_ARGUMENT, the
 * struct left as it is); fields of a newer header that this library does not
 * know are set to zero.
 *
 * Text is bytes. Pointers into a result or an entry point into the base and
 * are valid until kelvane_base_free(); each is NUL-terminated, and where a
 * text may hold NUL bytes of its own its size is given beside it.
 */
#ifndef KELVANE_H
#define KELVANE_H

#include <stddef.h>

#if defined(KELVANE_BUILDING_LIBRARY) && defined(__GNUC__)
#define KELVANE_API __attribute__((visibility("default")))
#else
#define KELVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: the return value of the calls that can fail, and the status
 * field of kelvane_error and kelvane_result. */
#define KELVANE_OK 0
/* A file could not be opened or read: error_number is the system's error
 * number behind it (0 for "Read beyond end of file"), message the text. */
#define KELVANE_ERROR_IO 1
/* kelvane_base_open_default() found no base in any place it looks in:
 * "Базы не найдены". */
#define KELVANE_ERROR_NO_BASE 2
/* A NULL where a value is needed, a struct_size smaller than this version's
 * struct, a slot outside the base: "Invalid argument", error_number EINVAL. */
#define KELVANE_ERROR_ARGUMENT 3
/* Memory ran out: "out of memory", error_number ENOMEM. */
#define KELVANE_ERROR_NO_MEMORY 4
/* Anything else that went wrong inside the library. */
#define KELVANE_ERROR_INTERNAL 5

/* Room for a message with its NUL; longer texts are cut at a character. */
#define KELVANE_MESSAGE_SIZE 128

/* What the programs print for a file that no entry matches (UTF-8). */
#define KELVANE_UNKNOWN_FORMAT "\320\235\320\265\320\270\320\267\320\262\320\265\321\201\321\202\320\275\321\213\320\271 \321\204\320\276\321\200\320\274\320\260\321\202"
/* The MIME type given where an entry's description names none. */
#define KELVANE_OCTET_STREAM "application/octet-stream"

/* A signature base, read once and then only read from. */
typedef struct kelvane_base kelvane_base;

/* Why a base could not be opened. */
typedef struct kelvane_error {
    size_t struct_size;  /* set by the caller: sizeof(kelvane_error) */
    int status;          /* KELVANE_OK or a KELVANE_ERROR_* code */
    int error_number;    /* the system's error number (errno) behind it, or 0 */
    char message[KELVANE_MESSAGE_SIZE];  /* the text; "" for KELVANE_OK */
} kelvane_error;

/* One entry of a base, which the lines of its file fill in order. */
typedef struct kelvane_entry {
    size_t struct_size;  /* set by the caller: sizeof(kelvane_entry) */
    int slot;            /* 1 to kelvane_base_count(), the lookup order */
    int line;            /* the line of the base file it came from, counted from 1 by the LFs */
    /* The twelve signature characters as they stand: digits and '?' in a
     * sound entry, any bytes in another. */
    const char *signature;
    /* The description exactly as stored, NUL bytes included. */
    const char *description;
    size_t description_size;
    /* The description as UTF-8: as stored where that is valid UTF-8, else
     * read as Windows-1251. Control characters are left as they are. */
    const char *description_utf8;
    size_t description_utf8_size;
    /* The MIME type of the description's tail "(.png, .apng; image/png)",
     * KELVANE_OCTET_STREAM where the tail names none. */
    const char *mime;
    /* The tail's extensions without their dots ("png", "apng"), in order,
     * the array ended by NULL; none: an array holding only NULL. */
    const char *const *extensions;
    size_t extension_count;
} kelvane_entry;

/* What naming one file gave. */
typedef struct kelvane_result {
    size_t struct_size;  /* set by the caller: sizeof(kelvane_result) */
    int status;          /* KELVANE_OK or a KELVANE_ERROR_* code; as returned */
    int error_number;    /* the system's error number (errno) behind a failure, or 0 */
    char message[KELVANE_MESSAGE_SIZE];  /* the failure's text; "" for KELVANE_OK */
    /* The file's code, twelve decimal digits and a NUL ("137080078071"). The
     * fields below it are those of the matching entry. After a failure, the
     * code is "" and every field below it 0 or NULL. */
    char code[16];
    int matched;  /* 1 when an entry matched; 0 when none did, or after a failure */
    int slot;     /* the entry's slot, or 0 */
    int line;     /* the entry's line in the base file, or 0 */
    /* The entry's signature, description (as stored, and as UTF-8), MIME type
     * and extensions, as in kelvane_entry. Where no entry matched: the
     * signature and descriptions are NULL with size 0 (the programs print
     * KELVANE_UNKNOWN_FORMAT), the MIME type is KELVANE_OCTET_STREAM and
     * there are no extensions. */
    const char *signature;
    const char *description;
    size_t description_size;
    const char *description_utf8;
    size_t description_utf8_size;
    const char *mime;
    const char *const *extensions;
    size_t extension_count;
} kelvane_result;

/* The library's version, "1.0.0.0", the version of the programs it comes with. */
KELVANE_API const char *kelvane_version(void);

/* Reads the base file at path, as kelvane-cli --base reads it: a FIFO or a
 * pipe is waited for and read to its end, a device gives an empty base, a
 * folder is "Is a folder". Returns the base, or NULL with error filled in
 * (error may be NULL). A base that fails part way is not returned. */
KELVANE_API kelvane_base *kelvane_base_open(const char *path, kelvane_error *error);

/* Reads the base kelvane-cli reads when given none: the first regular file of
 * $KELVANE_BASE, $XDG_CONFIG_HOME/kelvane/Types.dat
 * (~/.config/kelvane/Types.dat), /etc/kelvane/Types.dat, and the base
 * installed with the library (share/kelvane/Types.dat beside the library's
 * lib/ folder). Never Types.dat of the current folder. KELVANE_ERROR_NO_BASE
 * when there is none; a base found that can't be read fails, and the places
 * after it are not tried. kelvane_base_path() tells which was read. */
KELVANE_API kelvane_base *kelvane_base_open_default(kelvane_error *error);

/* Reads a base from size bytes at data, which need not outlive the call.
 * data may be NULL when size is 0 (an empty base). */
KELVANE_API kelvane_base *kelvane_base_open_memory(const void *data, size_t size, kelvane_error *error);

/* Frees a base and everything that points into it. NULL is passed over. */
KELVANE_API void kelvane_base_free(kelvane_base *base);

/* The path the base was read from, as given or as found; NULL for a base read
 * from memory, or for NULL. */
KELVANE_API const char *kelvane_base_path(const kelvane_base *base);

/* The number of entries, at most 5000; 0 for NULL. */
KELVANE_API int kelvane_base_count(const kelvane_base *base);

/* Fills entry with the entry in slot (1 to kelvane_base_count()). Returns
 * KELVANE_OK, or KELVANE_ERROR_ARGUMENT for a NULL, a bad struct_size or a
 * slot outside the base (entry then left as it is, but for a bad slot, whose
 * fields are cleared). */
KELVANE_API int kelvane_base_entry(const kelvane_base *base, int slot, kelvane_entry *entry);

/* Names the file at path, as kelvane-cli names a FILE: opened for reading
 * only and read no further than its fourth significant byte. Opening never
 * blocks; a FIFO or a device is read no further than the size it reports,
 * none, and so has the code 000000000000. A folder is "Is a folder". Returns
 * the status, which result also holds. */
KELVANE_API int kelvane_identify_path(const kelvane_base *base, const char *path, kelvane_result *result);

/* Names what an open descriptor holds from where it stands, without closing
 * it. A regular file is read from its offset on without moving it, so the
 * caller reads the same bytes after the call (passing over a hole of a sparse
 * file seeks and seeks back: no other thread may read the descriptor during
 * the call). A pipe, FIFO or socket is read as a stream, waiting for data,
 * until its fourth significant byte or its end: what was read is gone from
 * it. A device, as by path, gives nothing. */
KELVANE_API int kelvane_identify_fd(const kelvane_base *base, int fd, kelvane_result *result);

/* Names size bytes at data, as a file holding them would be named. data may
 * be NULL when size is 0. */
KELVANE_API int kelvane_identify_buffer(const kelvane_base *base, const void *data, size_t size,
                                        kelvane_result *result);

#ifdef __cplusplus
}
#endif

#endif /* KELVANE_H */
