/*
 * diag_int.h: the one way the data library prints a diagnostic (private to
 * oxapack).  The status and the error value carry a failure to the caller;
 * these lines only tell a person where and why.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_DIAG_INT_H
#define OXAPACK_DIAG_INT_H

#include <cinttypes>
#include <cstdint>

/* The format of a 64-bit file position or size (a uint64_t argument), and
 * of the same in hexadecimal with its 0x. */
#define OXA_POS "%" PRIu64
#define OXA_POSHEX "%#" PRIx64

namespace oxadiag {

/* Prints a diagnostic of the data library, printf style, on standard error. */
void oxa_diag(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* perror's line: "what: <text of errno>". */
void oxa_diag_errno(const char *what);

} // namespace oxadiag

#endif /* OXAPACK_DIAG_INT_H */
