/*
 * r2t.cpp: PONI and beam centre of a rotated detector, one from the other.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/r2t.h"

#include "oxapack/rot3d.h"
#include "oxapack/rot3d_int.h"

#include <cmath>
#include <cstdio>

namespace {

// Converts between the PONI and the beam centre of a tilted detector by adding or removing the
// offset the tilt causes: a distance times a 2x2 minor of R, scaled by the pixel size. The
// conversions to the beam centre take dis and divide by minor_a, while the centres of the reverse
// direction take bdis and divide by the determinant. The two distances are linked by bdis = dis *
// det / -minor_a. No state is shared, so the calls need no order.
const char *const kVersion = "r2t : V1.00";

/* A = R10*R01 - R00*R11 (minus the 2x2 minor of the detector plane). */
double minor_a(const double R[3][3]) {
  return R[1][0] * R[0][1] - R[0][0] * R[1][1];
}

// A NaN denominator also fails this comparison and is rejected like one near zero.
bool usable(double denominator) {
  return std::fabs(denominator) >= r2t_eps;
}

} // namespace

using rot3d_int::report_null;

const char *r2t_version(void) {
  return kVersion;
}

int r2t_bcen1(double *bcen1, double pix1, double cen1, double dis, const double R[3][3]) {
  if (!bcen1 || !R) return report_null("r2t_bcen1");
  double d = minor_a(R) * pix1;
  // The pixel size is part of d and so shifts the limit: with pix1 = 1e-4 a minor below 1e-4 in
  // absolute value is rejected.
  if (!usable(d)) return -1;
  *bcen1 = (d * cen1 + (R[1][0] * R[2][1] - R[2][0] * R[1][1]) * dis) / d;
  return 0;
}

int r2t_bcen2(double *bcen2, double pix2, double cen2, double dis, const double R[3][3]) {
  if (!bcen2 || !R) return report_null("r2t_bcen2");
  double d = minor_a(R) * pix2;
  if (!usable(d)) return -1;
  *bcen2 = (d * cen2 + (R[2][0] * R[0][1] - R[0][0] * R[2][1]) * dis) / d;
  return 0;
}

int r2t_bdis(double *bdis, double dis, const double R[3][3]) {
  if (!bdis || !R) return report_null("r2t_bdis");
  double d = -minor_a(R);
  if (!usable(d)) return -1;
  *bdis = dis * (R[2][2] + ((R[1][0] * R[0][2] - R[0][0] * R[1][2]) * R[2][1] +
                            (R[0][1] * R[1][2] - R[1][1] * R[0][2]) * R[2][0]) /
                               d);
  return 0;
}

int r2t_cen1(double *cen1, double pix1, double bcen1, double bdis, const double R[3][3]) {
  if (!cen1 || !R) return report_null("r2t_cen1");
  double d = -rot3d_determinante(R) * pix1;
  if (!usable(d)) return -1;
  *cen1 = bcen1 + (R[2][0] * R[1][1] - R[1][0] * R[2][1]) * bdis / d;
  return 0;
}

int r2t_cen2(double *cen2, double pix2, double bcen2, double bdis, const double R[3][3]) {
  if (!cen2 || !R) return report_null("r2t_cen2");
  double d = -rot3d_determinante(R) * pix2;
  if (!usable(d)) return -1;
  *cen2 = bcen2 + (R[0][0] * R[2][1] - R[2][0] * R[0][1]) * bdis / d;
  return 0;
}

int r2t_dis(double *dis, double bdis, const double R[3][3]) {
  if (!dis || !R) return report_null("r2t_dis");
  double d = rot3d_determinante(R);
  if (!usable(d)) return -1;
  *dis = -minor_a(R) * bdis / d;
  return 0;
}
