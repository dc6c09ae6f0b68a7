/*
 * VornExpression.h: readers that evaluate one whole text as a floating-point
 * or integer expression and report the outcome as a framework status.
 *
 * A comment from "#" on is ignored and all blanks and tabs are removed first
 * ("1 000" reads as 1000).  The rest must be one expression, optionally
 * followed by "," and anything after it; otherwise the status is Failed.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNEXPRESSION_H
#define VORNPACK_VORNEXPRESSION_H

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* Status code (VornError.h) of an error code of the numeric library. */
int errval2status(int errval);

/* The value of the expression s (0 after a failure); *pstatus the status. */
double doubleexpr(const char *s, int *pstatus);
float floatexpr(const char *s, int *pstatus);
long longexpr(const char *s, int *pstatus);

/* Returns the fixed version line of this module. */
const char *VornExpressionVersion(void);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNEXPRESSION_H */
