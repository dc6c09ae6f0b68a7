// rot3d_test.cpp: rotation matrices against products of elementary rotations,
// the angles of a matrix, gimbal lock and the failure paths.
// SPDX-License-Identifier: MIT
#include "oxapack/rot3d.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using geomtest::angle_diff;
using geomtest::Mat;

// The rotation (rot1, rot2, rot3) turns the frame about axis 3, then 2,
// then 1.
Mat expected_rotation(double r1, double r2, double r3) {
  // The rightmost factor acts first on a column vector, so rz stands last in the product although
  // the turn about axis 3 comes first.
  return geomtest::mul(geomtest::rx(r1),
                       geomtest::mul(geomtest::ry(r2), geomtest::rz(r3)));
}

// Returns steps + 1 evenly spaced values including both ends: grid(-3, 3, 6) gives -3, -2 and so
// on up to 3. The division is done in floating point because the first factor is a double; steps
// must be positive.
std::vector<double> grid(double from, double to, int steps) {
  std::vector<double> v;
  for (int i = 0; i <= steps; i++)
    v.push_back(from + (to - from) * i / steps);
  return v;
}

TEST(Rot3d, MatrixIsProductOfElementaryRotations) {
  for (double r1 : grid(-3.0, 3.0, 6))
    for (double r2 : grid(-3.0, 3.0, 6))
      for (double r3 : grid(-3.0, 3.0, 6)) {
        const double rot[3] = {r1, r2, r3};
        Mat r, inv;
        ASSERT_EQ(rot3d_matrix(rot, r.m), 0);
        EXPECT_MAT_NEAR(r.m, expected_rotation(r1, r2, r3).m, 1e-15);
        ASSERT_EQ(rot3d_inverse_matrix(rot, inv.m), 0);
        // The inverse of a product is the product of the inverses in reverse order, so the turn
        // about axis 1 is undone first and the one about axis 3 last.
        Mat undo = geomtest::mul(geomtest::rz(-r3),
                                 geomtest::mul(geomtest::ry(-r2), geomtest::rx(-r1)));
        EXPECT_MAT_NEAR(inv.m, undo.m, 1e-15);
      }
}

TEST(Rot3d, ZeroAnglesAndIdentity) {
  const double zero[3] = {0, 0, 0};
  Mat r;
  ASSERT_EQ(rot3d_matrix(zero, r.m), 0);
  // The tolerance is 0: zero angles must give the identity exactly, without rounding residue.
  EXPECT_MAT_NEAR(r.m, geomtest::identity().m, 0.0);
  double rot[3] = {9, 9, 9};
  Mat id = geomtest::identity();
  ASSERT_EQ(rot3d_angles(rot, id.m), 0);
  EXPECT_EQ(rot[0], 0.0);
  EXPECT_EQ(rot[1], 0.0);
  EXPECT_EQ(rot[2], 0.0);
}

TEST(Rot3d, AnglesRoundTrip) {
  Mat r = expected_rotation(0.1, 0.2, 0.3);
  double rot[3];
  ASSERT_EQ(rot3d_angles(rot, r.m), 0);
  EXPECT_NEAR(rot[0], 0.1, 1e-14);
  EXPECT_NEAR(rot[1], 0.2, 1e-14);
  EXPECT_NEAR(rot[2], 0.3, 1e-14);
}

// Off the gimbal lock the angles come back; everywhere, also just beside
// the lock, the matrix does.
TEST(Rot3d, AnglesOverGrid) {
  const double half = M_PI / 2;
  std::vector<double> r2s = grid(-M_PI, M_PI, 24);
  for (double d : {1e-9, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3})
    for (double base : {half, -half})
      for (double s : {-1.0, 1.0})
        r2s.push_back(base + s * d);
  // The 25 grid values for the second angle already include both locks at plus and minus pi/2. The
  // loops above add 24 values at distances from 1e-9 to 1e-3 on either side of them.
  for (double r1 : grid(-M_PI, M_PI, 12))
    for (double r2 : r2s)
      for (double r3 : grid(-M_PI, M_PI, 12)) {
        const double given[3] = {r1, r2, r3};
        Mat r, back;
        rot3d_matrix(given, r.m);
        // rot3d_angles may normalise the matrix it is given in place, so the comparison below
        // needs a copy taken before the call.
        Mat input = r;
        double rot[3];
        ASSERT_EQ(rot3d_angles(rot, r.m), 0) << r1 << " " << r2 << " " << r3;
        for (double a : rot) {
          // Angles are returned in the half-open range from -pi, excluded, to pi, included. A
          // given -pi therefore comes back as pi, and the comparison further down has to ignore
          // full turns.
          EXPECT_GT(a, -M_PI);
          EXPECT_LE(a, M_PI);
        }
        // The second angle is confined to a quarter turn either way. A larger given r2 comes back
        // as the equivalent triple (r1 + pi, pi - r2, r3 + pi), so beyond that range only the
        // matrices can be compared.
        EXPECT_LE(std::fabs(rot[1]), half + 1e-12);
        rot3d_matrix(rot, back.m);
        EXPECT_MAT_NEAR(back.m, input.m, 2e-8) << r1 << " " << r2 << " " << r3;
        if (std::fabs(r2) < half - 1e-3) {
          for (int k = 0; k < 3; k++)
            EXPECT_LT(angle_diff(rot[k], given[k]), 1e-9) << r1 << " " << r2 << " " << r3;
        }
      }
}

TEST(Rot3d, GimbalLock) {
  // at the lock and just beside it, where rot1 is still taken as if locked
  for (double r2 : {M_PI / 2, -M_PI / 2, M_PI / 2 - 1e-6, -M_PI / 2 + 1e-7})
    for (double r1 : {0.0, 0.4, -2.5})
      for (double r3 : {0.0, 0.1, 1.7}) {
        Mat r = expected_rotation(r1, r2, r3);
        Mat input = r;
        double rot[3];
        ASSERT_EQ(rot3d_angles(rot, r.m), 0);
        Mat back;
        rot3d_matrix(rot, back.m);
        // At the lock the matrix fixes only a sum or difference of the first and third angles.
        // Many pairs describe the same rotation, so those two are not compared one by one.
        EXPECT_MAT_NEAR(back.m, input.m, 1e-12) << r1 << " " << r2 << " " << r3;
        // This tolerance is tight for values beside the lock. At a distance of 1e-6 the sine
        // differs from 1 by only 5e-13, and rounding it alone can shift an arcsine by around
        // 5e-11.
        EXPECT_NEAR(rot[1], r2, 1e-12);
      }
}

TEST(Rot3d, ReflectionFails) {
  Mat mirror = geomtest::identity();
  // Flipping one axis gives determinant -1, which no choice of three angles can produce. The call
  // fails and rot keeps its initial 7.
  mirror.m[2][2] = -1;
  double rot[3] = {7, 7, 7};
  testing::internal::CaptureStderr();
  EXPECT_EQ(rot3d_angles(rot, mirror.m), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: rot3d_angles: Det(R) = -1 is not positive\n");
  EXPECT_EQ(rot[0], 7.0);
}

TEST(Rot3d, ScaledRotationNormalises) {
  Mat r = expected_rotation(0.5, -0.4, 1.2);
  Mat twice = r;
  rot3d_mat_scale(twice.m, 2.0);
  // Scaling by 2 multiplies a 3 x 3 determinant by 2^3 = 8. rot3d_isnotrot reports such a matrix,
  // but rot3d_angles accepts it after removing the common scale.
  EXPECT_NEAR(rot3d_determinante(twice.m), 8.0, 1e-13);
  EXPECT_EQ(rot3d_isnotrot(twice.m), 1);
  double rot[3];
  ASSERT_EQ(rot3d_angles(rot, twice.m), 0);
  EXPECT_MAT_NEAR(twice.m, r.m, 1e-15); // normalised in place
  EXPECT_NEAR(rot[0], 0.5, 1e-14);
  EXPECT_NEAR(rot[1], -0.4, 1e-14);
  EXPECT_NEAR(rot[2], 1.2, 1e-14);
}

TEST(Rot3d, ShearIsNotARotation) {
  Mat shear = geomtest::identity();
  // The determinant test alone would let this matrix through. The first row has length sqrt(1 +
  // 0.25), about 1.118, and no common scale repairs that.
  shear.m[0][1] = 0.5; // determinant 1, first row too long
  double rot[3];
  testing::internal::CaptureStderr();
  EXPECT_EQ(rot3d_angles(rot, shear.m), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: rot3d_angles: R is not a rotation matrix\n");
}

TEST(Rot3d, MatrixHelpers) {
  Mat a{{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
  EXPECT_DOUBLE_EQ(rot3d_determinante(a.m), -3.0); // by cofactors: 1*2 - 2*(-2) + 3*(-3)
  // Transposing and scaling both overwrite their argument, so the later checks build on the
  // earlier ones: element [2][2] is still 10 after the transpose and becomes -5 after the factor
  // -0.5.
  ASSERT_EQ(rot3d_mat_transpose(a.m), 0);
  EXPECT_EQ(a.m[0][1], 4.0);
  EXPECT_EQ(a.m[1][0], 2.0);
  EXPECT_EQ(a.m[2][1], 6.0);
  ASSERT_EQ(rot3d_mat_scale(a.m, -0.5), 0);
  EXPECT_EQ(a.m[2][2], -5.0);
  EXPECT_EQ(rot3d_isnotrot(expected_rotation(1, 2, 3).m), 0);
  EXPECT_NE(std::string(rot3d_version()).find("rot3d"), std::string::npos);
  EXPECT_NE(std::string(rot3d_version()).find("V1.01"), std::string::npos);
}

TEST(Rot3d, MissingArguments) {
  double rot[3] = {0, 0, 0};
  Mat r;
  const struct {
    std::function<int()> call;
    const char *message;
  } cases[] = {
      {[&] { return rot3d_matrix(nullptr, r.m); }, "ERROR: rot3d_matrix: NULL pointer\n"},
      {[&] { return rot3d_matrix(rot, nullptr); }, "ERROR: rot3d_matrix: NULL pointer\n"},
      {[&] { return rot3d_inverse_matrix(rot, nullptr); },
       "ERROR: rot3d_inverse_matrix: NULL pointer\n"},
      {[&] { return rot3d_angles(nullptr, r.m); }, "ERROR: rot3d_angles: NULL pointer\n"},
      {[&] { return rot3d_angles(rot, nullptr); }, "ERROR: rot3d_angles: NULL pointer\n"},
      {[&] { return rot3d_mat_scale(nullptr, 2); },
       "ERROR: rot3d_mat_scale: NULL pointer\n"},
      {[&] { return rot3d_mat_transpose(nullptr); },
       "ERROR: rot3d_mat_transpose: NULL pointer\n"},
      {[&] { return rot3d_isnotrot(nullptr); }, "ERROR:  rot3d_isnotrot: NULL pointer\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    // Each function returns -1 and names itself in the message. The text is compared exactly,
    // including spaces and the line end.
    EXPECT_EQ(c.call(), -1) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  testing::internal::CaptureStderr();
  // The determinant is the return value itself, so no code is free to signal failure. A missing
  // matrix gives 0.0, as a singular one would, and only the message on stderr tells them apart.
  EXPECT_EQ(rot3d_determinante(nullptr), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: rot3d_determinante: NULL pointer\n");
}

} // namespace
