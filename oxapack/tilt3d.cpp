/*
 * tilt3d.cpp: rotation matrices of three tilt angles and the tilts of a
 * rotation matrix.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/tilt3d.h"
#include "oxapack/rot3d_int.h"

#include <cmath>
#include <cstdio>

namespace {

const char *const kVersion = "tilt3d : V1.11";

/* The last two steps of the angle normalisation (no snapping near -pi). */
double wrap_angle(double a) {
  if (a > tilt3d_pi) a -= 2.0 * tilt3d_pi;
  if (a <= -tilt3d_pi) a += 2.0 * tilt3d_pi;
  return a;
}

/* tilt3 when the detector normal lies on the beam, for the chosen u. */
double free_tilt3(const double R[3][3], double u) {
  if (R[2][2] > 0.0) return std::atan2(R[0][1], R[1][1]);
  return std::atan2(R[1][0], R[0][0]) - 2.0 * u;
}

} // namespace

using namespace rot3d_int;

const char *tilt3d_version(void) {
  return kVersion;
}

int tilt3d_matrix(const double TILT[3], double R[3][3]) {
  if (!TILT || !R) return report_null("tilt3d_matrix");
  double u = 0.5 * tilt3d_pi + TILT[0];
  double c1 = std::cos(u), s1 = std::sin(u);
  double c2 = std::cos(TILT[1]), s2 = std::sin(TILT[1]);
  double c13 = std::cos(u + TILT[2]), s13 = std::sin(u + TILT[2]);
  R[0][0] = c1 * c13 + s1 * c2 * s13;
  R[0][1] = -s1 * c2 * c13 + c1 * s13;
  R[0][2] = -s1 * s2;
  R[1][0] = s1 * c13 - c1 * c2 * s13;
  R[1][1] = c1 * c2 * c13 + s1 * s13;
  R[1][2] = c1 * s2;
  R[2][0] = s2 * s13;
  R[2][1] = -s2 * c13;
  R[2][2] = c2;
  return 0;
}

int tilt3d_inverse_matrix(const double TILT[3], double R[3][3]) {
  if (!TILT || !R) return report_null("tilt3d_inverse_matrix");
  tilt3d_matrix(TILT, R);
  transpose(R);
  return 0;
}

int tilt3d_angles(double TILT[3], double R[3][3]) {
  if (!TILT || !R) return report_null("tilt3d_angles");
  if (!prepare_angles(R, tilt3d_eps, "tilt3d_angles")) return -1;

  /* u = tilt1 + pi/2.  When the detector normal lies on the beam (tilt2 = 0
   * or pi) u is free and only u + tilt3 (tilt2 = 0) or 2u + tilt3 (tilt2 =
   * pi) is fixed.  That case is recognised by |sin tilt2| = |(R02, R12)|
   * itself and then tilt2 is set to 0 or pi: a test on 1 - |R22| would take
   * tilts up to 1.4e-4 rad for free and mix both descriptions into a wrong
   * matrix. */
  double u, tilt2, tilt3;
  if (std::hypot(R[0][2], R[1][2]) > tilt3d_eps) {
    u = normalize_angle(std::atan2(-R[0][2], R[1][2]), tilt3d_eps);
    /* tilt2 must not be negative: turning u by pi turns its sign, so a
     * second pass always ends the loop */
    for (int pass = 0; pass < 2; pass++) {
      double c1 = std::cos(u), s1 = std::sin(u);
      if (std::fabs(s1) > tilt3d_eps)
        tilt2 = std::atan2(-R[0][2] / s1, R[2][2]);
      else
        tilt2 = std::atan2(R[1][2] / c1, R[2][2]);
      tilt2 = normalize_angle(tilt2, tilt3d_eps);
      if (!(tilt2 < 0.0)) break;
      if (tilt2 > -tilt3d_eps) {
        tilt2 = 0.0;
        break;
      }
      u += tilt3d_pi;
      if (u > tilt3d_pi) u -= 2.0 * tilt3d_pi;
    }
    double s2 = std::sin(tilt2);
    if (std::fabs(s2) > tilt3d_eps)
      tilt3 = std::atan2(R[2][0] / s2, -R[2][1] / s2) - u;
    else
      tilt3 = free_tilt3(R, u);
  } else {
    if (R[2][2] > 0.0)
      u = 0.0;
    else if (R[1][0] >= 0.0)
      u = std::atan2(R[1][0], R[0][0]) / 2.0;
    else
      u = (2.0 * tilt3d_pi + std::atan2(R[1][0], R[0][0])) / 2.0;
    u = normalize_angle(u, tilt3d_eps);
    tilt2 = R[2][2] > 0.0 ? 0.0 : tilt3d_pi;
    tilt3 = free_tilt3(R, u);
  }
  tilt3 = normalize_angle(tilt3, tilt3d_eps);

  TILT[0] = wrap_angle(u - 0.5 * tilt3d_pi);
  TILT[1] = tilt2;
  TILT[2] = tilt3;
  return 0;
}

double tilt3d_determinante(const double A[3][3]) {
  if (!A) {
    report_null("tilt3d_determinante");
    return 0.0;
  }
  return determinant(A);
}

int tilt3d_mat_scale(double A[3][3], double scale_factor) {
  if (!A) return report_null("tilt3d_mat_scale");
  scale(A, scale_factor);
  return 0;
}

int tilt3d_mat_transpose(double A[3][3]) {
  if (!A) return report_null("tilt3d_mat_transpose");
  transpose(A);
  return 0;
}

int tilt3d_isnottilt(const double R[3][3]) {
  if (!R) {
    fprintf(stderr, "ERROR:  tilt3d_isnottilt: NULL pointer\n");
    return -1;
  }
  return is_rotation(R, tilt3d_eps) ? 0 : 1;
}
