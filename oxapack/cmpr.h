/*
 * cmpr.h: compression of binary sections: gzip streams (RFC 1952) and zlib
 * streams (RFC 1950), deflated from memory and inflated from memory or
 * straight from an open file.
 *
 * Deflating runs on as many threads as the thread budget gives
 * (threads.h) for large sections; the stream written is one standard stream
 * and its bytes do not depend on the number of threads.  The calls
 * themselves are made from one thread at a time, like every call of the
 * data library.
 *
 * The functions return 0 on success and -1 on failure; *errval then holds
 * one of the error values below (zlib's own negative results are passed
 * through), and a one-line message has been printed on standard error.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_CMPR_H
#define OXAPACK_CMPR_H

#include <stddef.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Compression methods: the compression codes of the data file format. */
#define CMPR_GZIP 2 /* gzip stream, window bits 15 + 16 */
#define CMPR_Z 3    /* zlib stream, window bits 15 */

/* Error values (*errval). */
#define CMPR_OK 0
#define CMPR_BUFFER_ERROR (-1)  /* error reading or writing a data buffer */
#define CMPR_LEVEL_ERROR (-2)   /* invalid compression level */
#define CMPR_DATA_ERROR (-3)    /* invalid or incomplete deflate data */
#define CMPR_MEMORY_ERROR (-4)  /* out of memory */
#define CMPR_VERSION_ERROR (-6) /* zlib version mismatch */

/* Returns the fixed version line of this module. */
const char *cmpr_version(void);

/* Switches messages describing every zlib call (on standard output). */
void cmpr_debug(int debug);

/* Returns the text of an error value ("" for an unknown value). */
const char *cmpr_errval2string(int errval);

/* Compresses inplen bytes of inp into out (capacity outlen) with method
 * CMPR_GZIP or CMPR_Z at the default level.  *converted receives the
 * compressed length.  Fails (-1) when the compressed stream does not fit. */
int cmpr_deflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval);

/* As cmpr_deflate, but a stream that does not fit into outlen bytes is no
 * error: the result is then 1, with no message and *errval telling why
 * (CMPR_BUFFER_ERROR input left over, CMPR_DATA_ERROR stream not ended).
 * Writers use it to store incompressible data uncompressed. */
int cmpr_deflate_fit(void *out, size_t outlen, const void *inp, size_t inplen,
                     int cmpr_method, size_t *converted, int *errval);

/* Inflates a stream of at most inplen bytes in memory into out (capacity
 * outlen); *converted receives the number of bytes produced. */
int cmpr_inflate(void *out, size_t outlen, const void *inp, size_t inplen,
                 int cmpr_method, size_t *converted, int *errval);

/* The same, reading at most inplen bytes from the open file inp at its
 * current position. */
int cmpr_frinflate(void *out, size_t outlen, FILE *inp, size_t inplen, int cmpr_method,
                   size_t *converted, int *errval);

OXAPACK_END_DECLS

#endif /* OXAPACK_CMPR_H */
