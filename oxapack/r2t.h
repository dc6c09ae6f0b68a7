/*
 * r2t.h: conversions between the point of normal incidence (PONI) and the
 * beam centre of a rotated detector.
 *
 * The PONI (cen1, cen2) is where the perpendicular from the sample meets the
 * detector plane, at the distance dis; the beam centre (bcen1, bcen2) is
 * where the direct beam meets it, at the distance bdis.  Centres are in
 * pixel coordinates, pixel sizes and distances in metres; R is the detector
 * rotation matrix R[row][column] of rot3d_matrix.  The conversions are
 * mutual inverses.
 *
 * Each function writes its result through the first argument and returns 0,
 * or returns -1 without writing it when the result is undefined (a
 * denominator below r2t_eps in absolute value, as for a detector parallel to
 * the beam) or a pointer is missing (reported on standard error).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_R2T_H
#define OXAPACK_R2T_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Smallest denominator accepted. */
static const double r2t_eps = 1e-8;

/* Returns the fixed version line of this module. */
const char *r2t_version(void);

/* Beam centre along axis 1 and 2 from the PONI. */
int r2t_bcen1(double *bcen1, double pix1, double cen1, double dis, const double R[3][3]);
int r2t_bcen2(double *bcen2, double pix2, double cen2, double dis, const double R[3][3]);

/* Distance sample to beam centre from the distance sample to PONI. */
int r2t_bdis(double *bdis, double dis, const double R[3][3]);

/* PONI along axis 1 and 2 from the beam centre. */
int r2t_cen1(double *cen1, double pix1, double bcen1, double bdis, const double R[3][3]);
int r2t_cen2(double *cen2, double pix2, double bcen2, double bdis, const double R[3][3]);

/* Distance sample to PONI from the distance sample to beam centre. */
int r2t_dis(double *dis, double bdis, const double R[3][3]);

OXAPACK_END_DECLS

#endif /* OXAPACK_R2T_H */
