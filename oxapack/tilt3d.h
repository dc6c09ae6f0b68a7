/*
 * tilt3d.h: detector rotation matrices from three tilt angles and the tilt
 * angles of a rotation matrix.
 *
 * tilt2 is the angle between the detector normal and the beam (R22 =
 * cos(tilt2)); tilt1 and tilt3 turn the tilt plane.  With u = tilt1 + pi/2,
 * c1 = cos u, s1 = sin u, c2 = cos(tilt2), s2 = sin(tilt2), c13 =
 * cos(u + tilt3), s13 = sin(u + tilt3) the matrix R[row][column] is
 *
 *   c1*c13 + s1*c2*s13    -s1*c2*c13 + c1*s13    -s1*s2
 *   s1*c13 - c1*c2*s13     c1*c2*c13 + s1*s13     c1*s2
 *   s2*s13                -s2*c13                 c2
 *
 * All tilts 0 give the identity.  Every function returns 0 on success and
 * -1 on failure (a missing argument is reported on standard error with the
 * function's name).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_TILT3D_H
#define OXAPACK_TILT3D_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Tolerance of the rotation test and of the angle cases. */
static const double tilt3d_eps = 1e-8;
static const double tilt3d_pi = 3.141592653589793;

/* Returns the fixed version line of this module. */
const char *tilt3d_version(void);

/* R = the rotation matrix of the tilts TILT. */
int tilt3d_matrix(const double TILT[3], double R[3][3]);

/* R = the transposed (inverse) matrix of the tilts TILT. */
int tilt3d_inverse_matrix(const double TILT[3], double R[3][3]);

/* TILT = tilts describing R, with tilt2 in [0, pi] and tilt1, tilt3 in
 * (-pi, pi].  Where tilt1 is free (tilt2 0 or pi) the result has u = tilt1 +
 * pi/2 = 0 (or half the in-plane angle for tilt2 = pi): the identity gives
 * (-pi/2, 0, 0).  R is first normalised in place (divided by the cube root
 * of its determinant).  Fails with a message when the determinant is not
 * positive or the normalised R is not a rotation matrix; TILT is then left
 * unchanged. */
int tilt3d_angles(double TILT[3], double R[3][3]);

/* Determinant of A; 0.0 for a missing A. */
double tilt3d_determinante(const double A[3][3]);

/* Multiplies every element of A by scale (nothing when scale is exactly 1). */
int tilt3d_mat_scale(double A[3][3], double scale);

/* Transposes A in place. */
int tilt3d_mat_transpose(double A[3][3]);

/* 0 when det(R) and the sum of squares of every row differ from 1 by at most
 * tilt3d_eps, 1 otherwise, -1 for a missing R. */
int tilt3d_isnottilt(const double R[3][3]);

OXAPACK_END_DECLS

#endif /* OXAPACK_TILT3D_H */
