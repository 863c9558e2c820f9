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
 * is one, and the text kelvane-cli prints for it ("File not found", "Too many
 * levels of symbolic links", "Is a folder", "Базы не найдены", ...; UTF-8, no
 * closing full stop).
 *
 * Threads: a loaded base is never changed until it is freed, so any number of
 * threads may call the kelvane_identify_* functions and kelvane_base_entry on
 * one base at the same time, each with its own result. Freeing a base while
 * another thread uses it is the caller's fault, as with any handle.
 *
 * Structs that may grow in later versions (kelvane_error, kelvane_entry,
 * kelvane_result) carry their size: the caller sets struct_size to
 * sizeof(struct) before each call (the KELVANE_*_INIT initialisers do), and
 * the library writes only the fields that lie wholly within both that size and
 * its own struct, never a byte past them. So a program built with an older
 * header gets the fields it knows, and one built with a newer header finds the
 * fields this library does not know as it left them. A size smaller than the
 * struct of version 1.0 or larger than KELVANE_STRUCT_SIZE_MAX is refused
 * (KELVANE_ERROR_ARGUMENT); status, error_number and message are then still
 * written wherever the size holds them, and nothing else is.
 *
 * Text is bytes. Pointers into a result or an entry point into the base and
 * are valid until kelvane_base_free(); each is NUL-terminated, and where a
 * text may hold NUL bytes of its own its size is given beside it.
 */
#ifndef KELVANE_H
#define KELVANE_H

#include <stddef.h>

/* On Windows the functions are those of libkelvane-1.dll, which a program
 * links through its import library. */
#if defined(_WIN32) && defined(KELVANE_BUILDING_LIBRARY)
#define KELVANE_API __declspec(dllexport)
#elif defined(_WIN32)
#define KELVANE_API __declspec(dllimport)
#elif defined(KELVANE_BUILDING_LIBRARY) && defined(__GNUC__)
#define KELVANE_API __attribute__((visibility("default")))
#else
#define KELVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; kelvane_version() gives the library's. A
 * field or call marked "since 1.1" is not there in an older library. */
#define KELVANE_VERSION_MAJOR 1
#define KELVANE_VERSION_MINOR 1
#define KELVANE_VERSION_PATCH 0

/* The largest struct_size taken: a size past it is no struct's. */
#define KELVANE_STRUCT_SIZE_MAX 65536

/* Status codes: the return value of the calls that can fail, and the status
 * field of kelvane_error and kelvane_result. */
#define KELVANE_OK 0
/* A file could not be opened or read: error_number is the system's error
 * number behind it (0 for "Read beyond end of file"), message the text. */
#define KELVANE_ERROR_IO 1
/* kelvane_base_open_default() found no base in any place it looks in:
 * "Базы не найдены". */
#define KELVANE_ERROR_NO_BASE 2
/* A NULL where a value is needed, a struct_size outside what is taken, a slot
 * outside the base: "Invalid argument", error_number EINVAL. */
#define KELVANE_ERROR_ARGUMENT 3
/* Memory ran out: "out of memory", error_number ENOMEM. */
#define KELVANE_ERROR_NO_MEMORY 4
/* Anything else that went wrong inside the library. */
#define KELVANE_ERROR_INTERNAL 5

/* Room for a message with its NUL; longer texts are cut at a character. */
#define KELVANE_MESSAGE_SIZE 128

/* What the programs print for a file that no entry matches (UTF-8). */
#define KELVANE_UNKNOWN_FORMAT \
    "\320\235\320\265\320\270\320\267\320\262\320\265\321\201\321\202\320\275\321\213\320\271 \321\204\320\276\321\200\320\274\320\260\321\202"
/* The MIME type given where an entry's description names none. */
#define KELVANE_OCTET_STREAM "application/octet-stream"

/* What a path or a descriptor named (the kind field of kelvane_result). */
#define KELVANE_KIND_NONE 0             /* bytes in memory, or a name that names nothing */
#define KELVANE_KIND_REGULAR 1          /* a regular file */
#define KELVANE_KIND_FOLDER 2           /* a folder */
#define KELVANE_KIND_FIFO 3             /* a FIFO or a pipe */
#define KELVANE_KIND_CHARACTER_DEVICE 4 /* a character device */
#define KELVANE_KIND_BLOCK_DEVICE 5     /* a block device */
#define KELVANE_KIND_SOCKET 6           /* a socket */
#define KELVANE_KIND_OTHER 7            /* anything else */

/* A signature base, read once and then only read from. */
typedef struct kelvane_base kelvane_base;

/* Why a base could not be opened. */
typedef struct kelvane_error {
    size_t struct_size;                 /* set by the caller: sizeof(kelvane_error) */
    int status;                         /* KELVANE_OK or a KELVANE_ERROR_* code */
    int error_number;                   /* the system's error number (errno) behind it, or 0 */
    char message[KELVANE_MESSAGE_SIZE]; /* the text; "" for KELVANE_OK */
} kelvane_error;

/* One entry of a base, which the lines of its file fill in order. */
typedef struct kelvane_entry {
    size_t struct_size; /* set by the caller: sizeof(kelvane_entry) */
    int slot;           /* 1 to kelvane_base_count(), the lookup order */
    int line;           /* the line of the base file it came from, counted from 1 by the LFs */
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
    size_t struct_size;                 /* set by the caller: sizeof(kelvane_result) */
    int status;                         /* KELVANE_OK or a KELVANE_ERROR_* code; as returned */
    int error_number;                   /* the system's error number (errno) behind a failure, or 0 */
    char message[KELVANE_MESSAGE_SIZE]; /* the failure's text; "" for KELVANE_OK */
    /* The file's code, twelve decimal digits and a NUL ("137080078071"). The
     * fields below it are those of the matching entry. After a failure, the
     * code is "" and every field below it 0 or NULL. */
    char code[16];
    int matched; /* 1 when an entry matched; 0 when none did, or after a failure */
    int slot;    /* the entry's slot, or 0 */
    int line;    /* the entry's line in the base file, or 0 */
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
    /* Since 1.1: what the path or descriptor named, a KELVANE_KIND_* code,
     * after a failure too where it could be told ("Is a socket": the
     * socket's); KELVANE_KIND_NONE for bytes in memory. */
    int kind;
} kelvane_result;

/* Initialisers that set struct_size and clear every other field:
 *     kelvane_result result = KELVANE_RESULT_INIT; */
/* clang-format off */
#define KELVANE_ERROR_INIT {sizeof(kelvane_error), 0, 0, {0}}
#define KELVANE_ENTRY_INIT {sizeof(kelvane_entry), 0, 0, NULL, NULL, 0, NULL, 0, NULL, NULL, 0}
#define KELVANE_RESULT_INIT \
    {sizeof(kelvane_result), 0, 0, {0}, {0}, 0, 0, 0, NULL, NULL, 0, NULL, 0, NULL, NULL, 0, 0}
/* clang-format on */

/* The library's version, the version of the programs it comes with
 * ("1.1.0.0"). */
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
 * blocks. A FIFO or a pipe (/dev/stdin) is read as a stream, waited for, up to
 * its fourth significant byte and then to its end, so that its writer is not
 * cut off. A folder is "Is a folder"; a device or a socket is not read: "Is a
 * character device", "Is a block device", "Is a socket", error_number 0 (but
 * for a socket, ENXIO). Other failures are worded as kelvane-cli words them
 * ("File not found", "Too many levels of symbolic links", "Not a directory").
 * Returns the status, which result also holds. */
KELVANE_API int kelvane_identify_path(const kelvane_base *base, const char *path, kelvane_result *result);

/* Names what an open descriptor holds from where it stands, without closing
 * it. A regular file is read from its offset on without moving it, so the
 * caller reads the same bytes after the call (passing over a hole of a sparse
 * file seeks and seeks back: no other thread may read the descriptor during
 * the call). A pipe, FIFO or socket is read as a stream, waiting for data,
 * until its fourth significant byte or its end: what was read is gone from
 * it. A device, as by path, gives nothing. */
KELVANE_API int kelvane_identify_fd(const kelvane_base *base, int fd, kelvane_result *result);

#ifdef _WIN32
/* Windows: fd is a descriptor of the C runtime the DLL uses (msvcrt); a
 * program of another runtime hands over the file's HANDLE (a void *) to
 * kelvane_identify_handle instead, which reads it as kelvane_identify_fd
 * reads a descriptor, the position put back after each read, and with no
 * hole passed over. */
KELVANE_API int kelvane_identify_handle(const kelvane_base *base, void *handle, kelvane_result *result);
#endif

/* Names size bytes at data, as a file holding them would be named. data may
 * be NULL when size is 0. */
KELVANE_API int kelvane_identify_buffer(const kelvane_base *base, const void *data, size_t size,
                                        kelvane_result *result);

/* Since 1.1: what kelvane_identify_read() reads through: up to size bytes
 * into buffer, returning how many, 0 at the end of the data, or -1 for a
 * failure with its system error number in *error_number (EIO where it sets
 * none). It may wait for data. */
typedef ptrdiff_t (*kelvane_read_fn)(void *user, void *buffer, size_t size, int *error_number);

/* Since 1.1: names what read gives, as a stream of unknown size, up to its
 * fourth significant byte or its end, keeping nothing of it but those bytes:
 * so a stream of any length is named in little memory, and read is not
 * called again once the head is found. read is called on the calling thread only; a failure of
 * it is KELVANE_ERROR_IO with its error number. */
KELVANE_API int kelvane_identify_read(const kelvane_base *base, kelvane_read_fn read, void *user,
                                      kelvane_result *result);

/* Since 1.1: names count paths, each as kelvane_identify_path() names it,
 * on up to threads threads (0: one for each processor; 1: the calling thread
 * alone), results[i] for paths[i]. Every result's struct_size must be the
 * same, the size of the struct the array is made of. Returns KELVANE_OK when
 * every path was named, else the status of the first that failed, as its
 * result holds it; a NULL base, paths array or path is KELVANE_ERROR_ARGUMENT
 * in the results it concerns, and a NULL results array or unequal sizes are
 * KELVANE_ERROR_ARGUMENT with no result written. Threads that can't be
 * started are done without. */
KELVANE_API int kelvane_identify_paths(const kelvane_base *base, const char *const *paths, size_t count,
                                       unsigned threads, kelvane_result *results);

/* Since 1.1: what a check of a base finds, one call for each finding in line
 * order: the line it is on (counted from 1 by the LFs) and what is wrong
 * there, as UTF-8 text with its size (it may quote a signature's bytes, NULs
 * included). */
typedef void (*kelvane_finding_fn)(void *user, int line, const char *message, size_t message_size);

/* Since 1.1: checks the base file at path as kelvane-cli --check-base does,
 * reading it as kelvane_base_open() does: lines that carry no entry or can
 * never match, entries shadowed by an earlier one, lines cut at the length
 * the loader reads, entries past the most a base holds, what lies past the
 * most bytes read or after a Ctrl-Z that ends the base. Each finding goes to
 * report (which may be NULL, to count them). Returns the number of findings,
 * or -1 with error filled in (error may be NULL) when the base can't be read,
 * after the findings of what was read. */
KELVANE_API int kelvane_check_base(const char *path, kelvane_finding_fn report, void *user, kelvane_error *error);

/* Since 1.1: kelvane_check_base() on size bytes at data (NULL when size is 0),
 * as kelvane_base_open_memory() reads them. */
KELVANE_API int kelvane_check_base_memory(const void *data, size_t size, kelvane_finding_fn report, void *user,
                                          kelvane_error *error);

#ifdef __cplusplus
}
#endif

#endif /* KELVANE_H */
