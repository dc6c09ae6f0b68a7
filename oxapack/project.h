/*
 * project.h: projections of a float image onto one of its coordinates.
 *
 * Bin i of the output line (imin <= i <= imax, within 0 .. dim - 1) receives
 * the area sum (ipol.h) of the image over a strip: along the projection
 * coordinate the strip of bin i is [f, f + Df] with f = f1 + (i - imin) * Df,
 * the positions counted from the imin given, also when bins below 0 are
 * left out; along the other coordinate it spans a fixed interval.  As in the
 * per-frame conversion, f starts at f1 for bin imin (or at the first bin
 * computed) and advances by repeated addition of Df.  All
 * positions are index coordinates (pixel i covers [i - 0.5, i + 0.5]) in
 * double precision; the lines and the image are float.  The area sums use
 * the process-wide settings of ipol.h (mode, weighting, minimum fraction),
 * but their validity is not used: a strip with too little valid area yields
 * its partial sum, a strip outside the image 0 (or initvalue as a mean).
 *
 * Bins outside imin .. imax get initvalue (and variance -1).  With ave
 * non-zero a bin gets the mean factor * sum / weight instead of the sum,
 * or initvalue when the weight is 0; its variance varsum / varweight^2
 * times factor^2, or -1.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_PROJECT_H
#define OXAPACK_PROJECT_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Returns the fixed version line of this module. */
const char *project_version(void);

/* Projection onto coordinate 1: line (and varline, may be null) of dim
 * values; bin i sums the image over [f, f + Df_1] x [f1_2, f3_2] with f as
 * above from f1_1 (f3_1 is not used).  vardat may be null (variances 0). */
void project_1(float *line, float *varline, long dim, long imin, long imax,
               float initvalue, double factor, const float *data, const float *vardat,
               long dim_1, long dim_2, double f1_1, double f3_1, double Df_1, double f1_2,
               double f3_2, float dummy, float ddummy, int ave);

/* Projection onto coordinate 2: bin i sums over [f1_1, f3_1] x [f, f + Df_2]
 * with f from f1_2 (f3_2 is not used). */
void project_2(float *line, float *varline, long dim, long imin, long imax,
               float initvalue, double factor, const float *data, const float *vardat,
               long dim_1, long dim_2, double f1_1, double f3_1, double f1_2, double f3_2,
               double Df_2, float dummy, float ddummy, int ave);

OXAPACK_END_DECLS

#endif /* OXAPACK_PROJECT_H */
