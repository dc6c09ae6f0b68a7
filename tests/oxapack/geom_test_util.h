// geom_test_util.h: elementary rotations and 3x3 helpers for the tests of
// the rotation, tilt, beam-centre and detector geometry modules.
// SPDX-License-Identifier: MIT
#ifndef TESTS_OXAPACK_GEOM_TEST_UTIL_H
#define TESTS_OXAPACK_GEOM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>

namespace geomtest {

struct Mat {
  double m[3][3];
};

inline Mat identity() {
  return Mat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// Rotations of the coordinate frame about axis 1, 2 and 3 by a.
inline Mat rx(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
inline Mat ry(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
inline Mat rz(double a) {
  double c = std::cos(a), s = std::sin(a);
  return Mat{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

inline Mat mul(const Mat &a, const Mat &b) {
  Mat r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++)
        r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

inline Mat transposed(const Mat &a) {
  Mat r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r.m[i][j] = a.m[j][i];
  return r;
}

inline double max_diff(const double a[3][3], const double b[3][3]) {
  double d = 0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      d = std::fmax(d, std::fabs(a[i][j] - b[i][j]));
  return d;
}

// Difference of two angles modulo 2 pi, in [0, pi].
inline double angle_diff(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2 * M_PI);
  return d > M_PI ? 2 * M_PI - d : d;
}

} // namespace geomtest

#define EXPECT_MAT_NEAR(a, b, tol) EXPECT_LE(geomtest::max_diff((a), (b)), (tol))

#endif // TESTS_OXAPACK_GEOM_TEST_UTIL_H
