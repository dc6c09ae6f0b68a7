// tilt3d_test.cpp: tilt matrices against products of elementary rotations,
// the tilts of a matrix (identity, a flipped detector, a grid of angles)
// and the failure paths.
// SPDX-License-Identifier: MIT
#include "oxapack/tilt3d.h"

#include "oxapack/rot3d.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using geomtest::Mat;

// The tilt plane is turned by u = tilt1 + pi/2 about the beam, the detector
// tilted by tilt2 about the new axis 1 and turned back by u + tilt3.
Mat expected_tilt(double t1, double t2, double t3) {
  double u = t1 + M_PI / 2;
  return geomtest::mul(geomtest::rz(-u),
                       geomtest::mul(geomtest::rx(t2), geomtest::rz(u + t3)));
}

std::vector<double> grid(double from, double to, int steps) {
  std::vector<double> v;
  for (int i = 0; i <= steps; i++)
    v.push_back(from + (to - from) * i / steps);
  return v;
}

TEST(Tilt3d, MatrixIsProductOfElementaryRotations) {
  for (double t1 : grid(-3.0, 3.0, 6))
    for (double t2 : grid(-3.0, 3.0, 6))
      for (double t3 : grid(-3.0, 3.0, 6)) {
        const double tilt[3] = {t1, t2, t3};
        Mat r, inv;
        ASSERT_EQ(tilt3d_matrix(tilt, r.m), 0);
        EXPECT_MAT_NEAR(r.m, expected_tilt(t1, t2, t3).m, 1e-15);
        EXPECT_DOUBLE_EQ(r.m[2][2], std::cos(t2)); // tilt2: normal against beam
        ASSERT_EQ(tilt3d_inverse_matrix(tilt, inv.m), 0);
        EXPECT_MAT_NEAR(inv.m, geomtest::transposed(r).m, 0.0);
      }
}

// tilt1 is free without tilt: the returned tilts must only give back the
// identity, with tilt2 = 0.
TEST(Tilt3d, ZeroTiltsAndIdentity) {
  const double zero[3] = {0, 0, 0};
  Mat r;
  ASSERT_EQ(tilt3d_matrix(zero, r.m), 0);
  EXPECT_MAT_NEAR(r.m, geomtest::identity().m, 1e-16);
  double tilt[3] = {9, 9, 9};
  Mat id = geomtest::identity();
  ASSERT_EQ(tilt3d_angles(tilt, id.m), 0);
  EXPECT_EQ(tilt[1], 0.0);
  EXPECT_NEAR(tilt[0], -M_PI / 2, 1e-15); // u = tilt1 + pi/2 taken as 0
  EXPECT_EQ(tilt[2], 0.0);
  Mat back;
  tilt3d_matrix(tilt, back.m);
  EXPECT_MAT_NEAR(back.m, geomtest::identity().m, 1e-15);
}

TEST(Tilt3d, AnglesRoundTrip) {
  Mat r = expected_tilt(0.1, 0.2, 0.3);
  double tilt[3];
  ASSERT_EQ(tilt3d_angles(tilt, r.m), 0);
  EXPECT_NEAR(tilt[0], 0.1, 1e-14);
  EXPECT_NEAR(tilt[1], 0.2, 1e-14);
  EXPECT_NEAR(tilt[2], 0.3, 1e-14);
}

// Over a grid that includes negative tilt2, tilt2 = 0 and pi, and tilts just
// beside them: the matrix comes back, tilt2 lies in [0, pi].
TEST(Tilt3d, AnglesOverGrid) {
  std::vector<double> t2s = grid(-M_PI, M_PI, 24);
  for (double d : {1e-9, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3})
    for (double base : {0.0, M_PI, -M_PI})
      for (double s : {-1.0, 1.0})
        t2s.push_back(base + s * d);
  for (double t1 : grid(-M_PI, M_PI, 12))
    for (double t2 : t2s)
      for (double t3 : grid(-M_PI, M_PI, 12)) {
        Mat input = expected_tilt(t1, t2, t3);
        Mat r = input;
        double tilt[3];
        ASSERT_EQ(tilt3d_angles(tilt, r.m), 0) << t1 << " " << t2 << " " << t3;
        EXPECT_GE(tilt[1], 0.0);
        EXPECT_LE(tilt[1], M_PI);
        for (double a : {tilt[0], tilt[2]}) {
          EXPECT_GT(a, -M_PI);
          EXPECT_LE(a, M_PI);
        }
        Mat back;
        tilt3d_matrix(tilt, back.m);
        EXPECT_MAT_NEAR(back.m, input.m, 2e-8) << t1 << " " << t2 << " " << t3;
        // away from the free cases the tilts come back up to the sign of tilt2
        if (std::fabs(std::sin(t2)) > 1e-3 && t2 > 0) {
          EXPECT_LT(geomtest::angle_diff(tilt[0], t1), 1e-9);
          EXPECT_LT(geomtest::angle_diff(tilt[1], t2), 1e-9);
          EXPECT_LT(geomtest::angle_diff(tilt[2], t3), 1e-9);
        }
      }
}

// Rotation angles and tilts describe the same matrices.
TEST(Tilt3d, TiltsOfRotations) {
  for (double r1 : grid(-2.0, 2.0, 5))
    for (double r2 : grid(-1.5, 1.5, 5))
      for (double r3 : grid(-2.0, 2.0, 5)) {
        const double rot[3] = {r1, r2, r3};
        Mat r, back;
        rot3d_matrix(rot, r.m);
        Mat input = r;
        double tilt[3];
        ASSERT_EQ(tilt3d_angles(tilt, r.m), 0);
        tilt3d_matrix(tilt, back.m);
        EXPECT_MAT_NEAR(back.m, input.m, 1e-12);
        EXPECT_NEAR(std::cos(tilt[1]), std::cos(r1) * std::cos(r2), 1e-12);
      }
}

// A detector turned face about (R22 = -1) with a rounding error in R12.
TEST(Tilt3d, FlippedDetector) {
  Mat r{{{1, 0, 0}, {0, -1, -1e-12}, {0, 1e-12, -1}}};
  Mat input = r;
  double tilt[3];
  ASSERT_EQ(tilt3d_angles(tilt, r.m), 0);
  EXPECT_EQ(tilt[1], M_PI);
  Mat back;
  tilt3d_matrix(tilt, back.m);
  EXPECT_MAT_NEAR(back.m, input.m, 1e-11);
}

TEST(Tilt3d, ReflectionFails) {
  Mat mirror = geomtest::identity();
  mirror.m[0][0] = -1;
  double tilt[3] = {7, 7, 7};
  testing::internal::CaptureStderr();
  EXPECT_EQ(tilt3d_angles(tilt, mirror.m), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: tilt3d_angles: Det(R) = -1 is not positive\n");
  EXPECT_EQ(tilt[1], 7.0);
}

TEST(Tilt3d, ScaledAndSheared) {
  Mat r = expected_tilt(0.3, 0.4, -0.5);
  Mat twice = r;
  tilt3d_mat_scale(twice.m, 2.0);
  EXPECT_EQ(tilt3d_isnottilt(twice.m), 1);
  double tilt[3];
  ASSERT_EQ(tilt3d_angles(tilt, twice.m), 0);
  EXPECT_MAT_NEAR(twice.m, r.m, 1e-15);
  EXPECT_NEAR(tilt[1], 0.4, 1e-14);

  Mat shear = geomtest::identity();
  shear.m[1][0] = 0.5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tilt3d_angles(tilt, shear.m), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: tilt3d_angles: R is not a rotation matrix\n");
}

TEST(Tilt3d, MatrixHelpers) {
  Mat a{{{2, 0, 1}, {0, 3, 0}, {1, 0, 4}}};
  EXPECT_DOUBLE_EQ(tilt3d_determinante(a.m), 21.0); // 3 * (2*4 - 1*1)
  a.m[0][1] = 5;
  ASSERT_EQ(tilt3d_mat_transpose(a.m), 0);
  EXPECT_EQ(a.m[1][0], 5.0);
  EXPECT_EQ(a.m[0][1], 0.0);
  EXPECT_EQ(tilt3d_isnottilt(expected_tilt(1, 2, 3).m), 0);
  EXPECT_NE(std::string(tilt3d_version()).find("tilt3d"), std::string::npos);
  EXPECT_NE(std::string(tilt3d_version()).find("V1.11"), std::string::npos);
}

TEST(Tilt3d, MissingArguments) {
  double tilt[3] = {0, 0, 0};
  Mat r;
  const struct {
    std::function<int()> call;
    const char *message;
  } cases[] = {
      {[&] { return tilt3d_matrix(nullptr, r.m); },
       "ERROR: tilt3d_matrix: NULL pointer\n"},
      {[&] { return tilt3d_inverse_matrix(tilt, nullptr); },
       "ERROR: tilt3d_inverse_matrix: NULL pointer\n"},
      {[&] { return tilt3d_angles(tilt, nullptr); },
       "ERROR: tilt3d_angles: NULL pointer\n"},
      {[&] { return tilt3d_mat_scale(nullptr, 2); },
       "ERROR: tilt3d_mat_scale: NULL pointer\n"},
      {[&] { return tilt3d_mat_transpose(nullptr); },
       "ERROR: tilt3d_mat_transpose: NULL pointer\n"},
      {[&] { return tilt3d_isnottilt(nullptr); },
       "ERROR:  tilt3d_isnottilt: NULL pointer\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(), -1) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(tilt3d_determinante(nullptr), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: tilt3d_determinante: NULL pointer\n");
}

} // namespace
