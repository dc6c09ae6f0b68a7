/*
 * bslorder.h: the byte order of a BSL data set, judged from its values.
 *
 * A BSL header does not say reliably in which byte order its memories were
 * written (the fourth indicator number is meant to, but producers leave it
 * 0 for little-endian data), and a frame read in the wrong order still
 * reads: as values like 1e33, 1e-29 or NaN.  Read in its own order, every
 * value a detector, a scaler or a clock gives is plausible: finite, and 0
 * or of a magnitude between kBslPlausibleMin and kBslPlausibleMax.  Read
 * in the other order, counts (integers in float) become tiny denormal
 * numbers and values with a full mantissa land anywhere in the exponent
 * range, about a fifth of them outside the plausible band.
 *
 * Only values whose bytes are not all 0 count (they read as 0 either way),
 * and only those plausible in at least one order (a NaN dummy is
 * implausible in both).  The order is decided when at least
 * kBslOrderMinValues values count, at most 2 % of them are implausible in
 * one order and at least 10 % in the other; otherwise the data do not tell.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_BSLORDER_H
#define OXAPACK_BSLORDER_H

#include <stddef.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* The plausible band of magnitudes, the least number of values that
 * decide, and the values looked at per memory by bsl_detect_byteorder. */
static const double kBslPlausibleMin = 1e-30;
static const double kBslPlausibleMax = 1e30;
static const unsigned long long kBslOrderMinValues = 16;
static const size_t kBslOrderSample = 65536;

/* Values of a data set as evidence of its byte order. */
typedef struct BslOrderEvidence {
  unsigned long long values;  /* values that count */
  unsigned long long low_ok;  /* of them plausible read low byte first */
  unsigned long long high_ok; /* of them plausible read high byte first */
} BslOrderEvidence;

/* Adds n 4-byte values, as stored in `bytes`, to *evidence (which starts all
 * zero). */
void bsl_order_evidence(const unsigned char *bytes, size_t n, BslOrderEvidence *evidence);

/* The byte order the evidence shows: BOrderLowByteFirst or
 * BOrderHighByteFirst (oxaio.h), or 0 when the data do not tell. */
int bsl_order_of(const BslOrderEvidence *evidence);

/* Looks at the start of the frames of every memory of the BSL data set
 * whose header file is `header` (at most kBslOrderSample values of each,
 * the first frame and, where it is smaller, the frames after it;
 * memory files that cannot be read are left out) and returns the byte order
 * they show, 0 when they do not tell, or -1 when `header` is no regular
 * file or cannot be read as a BSL header (bsl_error_message of bslio.h
 * says why).  *evidence (may be
 * null) receives what was seen. */
int bsl_detect_byteorder(const char *header, BslOrderEvidence *evidence);

OXAPACK_END_DECLS

#endif /* OXAPACK_BSLORDER_H */
