/*
 * rot3d_int.h: 3x3 matrix helpers shared by the rotation (rot3d) and tilt
 * (tilt3d) modules and the beam-centre conversions (r2t); defined in
 * rot3d.cpp.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_ROT3D_INT_H
#define OXAPACK_ROT3D_INT_H

namespace rot3d_int {

/* Reports a missing argument of function on standard error; returns -1. */
int report_null(const char *function);

/* Determinant of A (expanded along row 0). */
double determinant(const double A[3][3]);

/* A = scale * A; nothing when scale is exactly 1. */
void scale(double A[3][3], double scale);

/* A = transpose(A). */
void transpose(double A[3][3]);

/* True when det(R) and the sum of squares of every row are 1 within eps. */
bool is_rotation(const double R[3][3], double eps);

/* a brought into (-pi, pi]; a value within eps of -pi becomes pi. */
double normalize_angle(double a, double eps);

/* The preparation of an angle calculation: fails with a message naming
 * function when det(R) < eps, divides R by the cube root of det(R), and
 * fails with a message when the result is not a rotation matrix. */
bool prepare_angles(double R[3][3], double eps, const char *function);

} // namespace rot3d_int

#endif /* OXAPACK_ROT3D_INT_H */
