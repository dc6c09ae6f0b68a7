/*
 * rot3d.h: detector rotation matrices from three rotation angles and the
 * angles of a rotation matrix.
 *
 * A detector orientation is a 3x3 rotation matrix R[row][column]; angles
 * are in radians.  With ci = cos(rot_i), si = sin(rot_i) the matrix of the
 * rotation angles (rot1, rot2, rot3) is
 *
 *   c2*c3               c2*s3               -s2
 *   s1*s2*c3 - c1*s3    s1*s2*s3 + c1*c3    s1*c2
 *   c1*s2*c3 + s1*s3    c1*s2*s3 - s1*c3    c1*c2
 *
 * Every function returns 0 on success and -1 on failure (a missing argument
 * is reported on standard error with the function's name).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_ROT3D_H
#define OXAPACK_ROT3D_H

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Tolerance of the rotation test and of the angle cases. */
static const double rot3d_eps = 1e-8;
static const double rot3d_pi = 3.141592653589793;

/* Returns the fixed version line of this module. */
const char *rot3d_version(void);

/* R = the rotation matrix of the angles ROT. */
int rot3d_matrix(const double ROT[3], double R[3][3]);

/* R = the transposed (inverse) rotation matrix of the angles ROT. */
int rot3d_inverse_matrix(const double ROT[3], double R[3][3]);

/* ROT = the angles of R, each in (-pi, pi]; rot2 is in [-pi/2, pi/2].  R is
 * first normalised in place (divided by the cube root of its determinant).
 * Fails with a message when the determinant is not positive or the
 * normalised R is not a rotation matrix; ROT is then left unchanged. */
int rot3d_angles(double ROT[3], double R[3][3]);

/* Determinant of A; 0.0 for a missing A. */
double rot3d_determinante(const double A[3][3]);

/* Multiplies every element of A by scale (nothing when scale is exactly 1). */
int rot3d_mat_scale(double A[3][3], double scale);

/* Transposes A in place. */
int rot3d_mat_transpose(double A[3][3]);

/* 0 when det(R) and the sum of squares of every row differ from 1 by at most
 * rot3d_eps, 1 otherwise, -1 for a missing R. */
int rot3d_isnotrot(const double R[3][3]);

OXAPACK_END_DECLS

#endif /* OXAPACK_ROT3D_H */
