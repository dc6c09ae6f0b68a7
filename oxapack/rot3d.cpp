/*
 * rot3d.cpp: rotation matrices of three rotation angles and back, and the
 * 3x3 matrix helpers shared with the tilt module.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/rot3d.h"
#include "oxapack/rot3d_int.h"

#include <cmath>
#include <cstdio>

namespace {

const char *const kVersion = "rot3d : V1.01";

/* rot3 at the gimbal lock (R02 = -+1) for the rot1 of cosine c1, sine s1. */
double locked_rot3(const double R[3][3], double c1, double s1) {
  return std::atan2(-(s1 * R[1][1] + c1 * R[2][1]) / R[0][2],
                    -(s1 * R[1][0] + c1 * R[2][0]) / R[0][2]);
}

} // namespace

namespace rot3d_int {

int report_null(const char *function) {
  fprintf(stderr, "ERROR: %s: NULL pointer\n", function);
  return -1;
}

double determinant(const double A[3][3]) {
  return A[0][0] * (A[1][1] * A[2][2] - A[2][1] * A[1][2]) -
         A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
         A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
}

void scale(double A[3][3], double scale) {
  if (scale == 1.0) return;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      A[i][j] *= scale;
}

void transpose(double A[3][3]) {
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++) {
      double t = A[i][j];
      A[i][j] = A[j][i];
      A[j][i] = t;
    }
}

bool is_rotation(const double R[3][3], double eps) {
  if (!(std::fabs(determinant(R) - 1.0) <= eps)) return false;
  for (int i = 0; i < 3; i++) {
    double sum = R[i][0] * R[i][0] + R[i][1] * R[i][1] + R[i][2] * R[i][2];
    if (!(std::fabs(sum - 1.0) <= eps)) return false;
  }
  return true;
}

double normalize_angle(double a, double eps) {
  if (std::fabs(a + rot3d_pi) < eps) a = -rot3d_pi;
  if (a > rot3d_pi) a -= 2.0 * rot3d_pi;
  if (a <= -rot3d_pi) a += 2.0 * rot3d_pi;
  return a;
}

bool prepare_angles(double R[3][3], double eps, const char *function) {
  double det = determinant(R);
  if (!(det >= eps)) {
    fprintf(stderr, "ERROR: %s: Det(R) = %lg is not positive\n", function, det);
    return false;
  }
  if (det != 1.0) {
    double root = std::cbrt(det);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        R[i][j] /= root;
  }
  if (!is_rotation(R, eps)) {
    fprintf(stderr, "ERROR: %s: R is not a rotation matrix\n", function);
    return false;
  }
  return true;
}

} // namespace rot3d_int

using namespace rot3d_int;

const char *rot3d_version(void) {
  return kVersion;
}

int rot3d_matrix(const double ROT[3], double R[3][3]) {
  if (!ROT || !R) return report_null("rot3d_matrix");
  double c1 = std::cos(ROT[0]), s1 = std::sin(ROT[0]);
  double c2 = std::cos(ROT[1]), s2 = std::sin(ROT[1]);
  double c3 = std::cos(ROT[2]), s3 = std::sin(ROT[2]);
  R[0][0] = c2 * c3;
  R[0][1] = c2 * s3;
  R[0][2] = -s2;
  R[1][0] = s1 * s2 * c3 - c1 * s3;
  R[1][1] = s1 * s2 * s3 + c1 * c3;
  R[1][2] = s1 * c2;
  R[2][0] = c1 * s2 * c3 + s1 * s3;
  R[2][1] = c1 * s2 * s3 - s1 * c3;
  R[2][2] = c1 * c2;
  return 0;
}

int rot3d_inverse_matrix(const double ROT[3], double R[3][3]) {
  if (!ROT || !R) return report_null("rot3d_inverse_matrix");
  rot3d_matrix(ROT, R);
  transpose(R);
  return 0;
}

int rot3d_angles(double ROT[3], double R[3][3]) {
  if (!ROT || !R) return report_null("rot3d_angles");
  if (!prepare_angles(R, rot3d_eps, "rot3d_angles")) return -1;

  /* At the gimbal lock (rot2 = +-pi/2) only rot1 - rot3 (or rot1 + rot3) is
   * fixed: rot3 is taken as 0.  The lock is recognised by |cos rot2| =
   * |(R12, R22)| itself, the quantity the general formulas divide by: a test
   * on 1 - |R02| would take rotations up to 1.4e-4 rad away from the lock
   * for locked and mix both descriptions into a wrong matrix. */
  double rot1, rot2, rot3;
  if (std::hypot(R[1][2], R[2][2]) > rot3d_eps) {
    rot1 = normalize_angle(std::atan2(R[1][2], R[2][2]), rot3d_eps);
    double c1 = std::cos(rot1), s1 = std::sin(rot1);
    if (std::fabs(s1) > rot3d_eps)
      rot2 = std::atan2(-R[0][2], R[1][2] / s1);
    else
      rot2 = std::atan2(-R[0][2], R[2][2] / c1);
    rot2 = normalize_angle(rot2, rot3d_eps);
    double c2 = std::cos(rot2);
    if (std::fabs(c2) > rot3d_eps)
      rot3 = std::atan2(R[0][1] / c2, R[0][0] / c2);
    else
      rot3 = locked_rot3(R, c1, s1);
  } else {
    if (R[0][2] >= 0.0) {
      rot1 = std::atan2(-R[1][0], -R[2][0]);
      rot2 = -0.5 * rot3d_pi;
    } else {
      rot1 = std::atan2(R[1][0], R[2][0]);
      rot2 = 0.5 * rot3d_pi;
    }
    rot1 = normalize_angle(rot1, rot3d_eps);
    rot3 = locked_rot3(R, std::cos(rot1), std::sin(rot1));
  }
  rot3 = normalize_angle(rot3, rot3d_eps);

  ROT[0] = rot1;
  ROT[1] = rot2;
  ROT[2] = rot3;
  return 0;
}

double rot3d_determinante(const double A[3][3]) {
  if (!A) {
    report_null("rot3d_determinante");
    return 0.0;
  }
  return determinant(A);
}

int rot3d_mat_scale(double A[3][3], double scale_factor) {
  if (!A) return report_null("rot3d_mat_scale");
  scale(A, scale_factor);
  return 0;
}

int rot3d_mat_transpose(double A[3][3]) {
  if (!A) return report_null("rot3d_mat_transpose");
  transpose(A);
  return 0;
}

int rot3d_isnotrot(const double R[3][3]) {
  if (!R) {
    fprintf(stderr, "ERROR:  rot3d_isnotrot: NULL pointer\n");
    return -1;
  }
  return is_rotation(R, rot3d_eps) ? 0 : 1;
}
