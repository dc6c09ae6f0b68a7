// r2t_test.cpp: PONI and beam centre of rotated detectors against the
// geometry of the plane (distance dis / cos tilt, offset dis * tan tilt).
// SPDX-License-Identifier: MIT
#include "oxapack/r2t.h"

#include "oxapack/rot3d.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using geomtest::Mat;

Mat rotation(double r1, double r2, double r3) {
  const double rot[3] = {r1, r2, r3};
  Mat r;
  rot3d_matrix(rot, r.m);
  return r;
}

TEST(R2t, IdentityKeepsEveryValue) {
  Mat id = geomtest::identity();
  double v = 0;
  ASSERT_EQ(r2t_bcen1(&v, 1e-4, 512.5, 0.3, id.m), 0);
  EXPECT_EQ(v, 512.5);
  ASSERT_EQ(r2t_bcen2(&v, 2e-4, -7.25, 0.3, id.m), 0);
  EXPECT_EQ(v, -7.25);
  ASSERT_EQ(r2t_bdis(&v, 0.3, id.m), 0);
  EXPECT_EQ(v, 0.3);
  ASSERT_EQ(r2t_cen1(&v, 1e-4, 512.5, 0.3, id.m), 0);
  EXPECT_EQ(v, 512.5);
  ASSERT_EQ(r2t_cen2(&v, 2e-4, -7.25, 0.3, id.m), 0);
  EXPECT_EQ(v, -7.25);
  ASSERT_EQ(r2t_dis(&v, 0.3, id.m), 0);
  EXPECT_EQ(v, 0.3);
}

// A detector turned by 0.1 rad about axis 2, 0.1 m from the sample with
// 0.1 mm pixels: the beam meets it 0.1 * tan(0.1) m further along axis 1.
TEST(R2t, SecondRotationAlone) {
  Mat r = rotation(0, 0.1, 0);
  double bcen1 = 0, bcen2 = 0, bdis = 0;
  ASSERT_EQ(r2t_bcen1(&bcen1, 1e-4, 500, 0.1, r.m), 0);
  EXPECT_NEAR(bcen1, 600.33, 0.005);
  EXPECT_NEAR(bcen1, 500 + 1000 * std::tan(0.1), 1e-9);
  ASSERT_EQ(r2t_bcen2(&bcen2, 1e-4, 300, 0.1, r.m), 0);
  EXPECT_NEAR(bcen2, 300, 1e-9);
  ASSERT_EQ(r2t_bdis(&bdis, 0.1, r.m), 0);
  EXPECT_NEAR(bdis, 0.100502, 5e-7);
  EXPECT_NEAR(bdis, 0.1 / std::cos(0.1), 1e-15);

  double cen1 = 0, dis = 0;
  ASSERT_EQ(r2t_cen1(&cen1, 1e-4, bcen1, bdis, r.m), 0);
  EXPECT_NEAR(cen1, 500, 1e-9);
  ASSERT_EQ(r2t_dis(&dis, bdis, r.m), 0);
  EXPECT_NEAR(dis, 0.1, 1e-15);
}

// For any rotation the beam distance is dis / R22 (R22 the cosine between
// the detector normal and the beam) and the PONI lies dis * (R02, R12) / R22
// from the beam centre; the conversions undo each other.
TEST(R2t, GeneralRotations) {
  const double pix1 = 1e-4, pix2 = 2.5e-4, cen1 = 100, cen2 = -40, dis = 0.2;
  for (double r1 : {-0.7, -0.1, 0.0, 0.3, 1.1})
    for (double r2 : {-0.9, 0.0, 0.2, 1.0})
      for (double r3 : {-2.0, 0.0, 0.7, 3.0}) {
        Mat r = rotation(r1, r2, r3);
        double bcen1, bcen2, bdis;
        ASSERT_EQ(r2t_bcen1(&bcen1, pix1, cen1, dis, r.m), 0);
        ASSERT_EQ(r2t_bcen2(&bcen2, pix2, cen2, dis, r.m), 0);
        ASSERT_EQ(r2t_bdis(&bdis, dis, r.m), 0);
        const double r22 = std::cos(r1) * std::cos(r2);
        EXPECT_NEAR(bdis, dis / r22, 1e-12);
        EXPECT_NEAR((cen1 - bcen1) * pix1, dis * r.m[0][2] / r22, 1e-12);
        EXPECT_NEAR((cen2 - bcen2) * pix2, dis * r.m[1][2] / r22, 1e-12);

        double c1, c2, d;
        ASSERT_EQ(r2t_cen1(&c1, pix1, bcen1, bdis, r.m), 0);
        ASSERT_EQ(r2t_cen2(&c2, pix2, bcen2, bdis, r.m), 0);
        ASSERT_EQ(r2t_dis(&d, bdis, r.m), 0);
        EXPECT_NEAR(c1, cen1, 1e-9);
        EXPECT_NEAR(c2, cen2, 1e-9);
        EXPECT_NEAR(d, dis, 1e-14);
      }
}

// A detector parallel to the beam never meets it: nothing is written.
TEST(R2t, DetectorParallelToBeam) {
  Mat r = rotation(0, M_PI / 2, 0);
  double v = 42;
  EXPECT_EQ(r2t_bcen1(&v, 1e-4, 500, 0.1, r.m), -1);
  EXPECT_EQ(r2t_bcen2(&v, 1e-4, 500, 0.1, r.m), -1);
  EXPECT_EQ(r2t_bdis(&v, 0.1, r.m), -1);
  EXPECT_EQ(v, 42);
  // a pixel size of 0 leaves the centres undefined as well
  Mat id = geomtest::identity();
  EXPECT_EQ(r2t_bcen1(&v, 0.0, 500, 0.1, id.m), -1);
  EXPECT_EQ(r2t_cen2(&v, 0.0, 500, 0.1, id.m), -1);
  EXPECT_EQ(v, 42);
}

TEST(R2t, MissingPointers) {
  Mat id = geomtest::identity();
  double v = 0;
  const struct {
    std::function<int()> call;
    const char *message;
  } cases[] = {
      {[&] { return r2t_bcen1(nullptr, 1, 1, 1, id.m); },
       "ERROR: r2t_bcen1: NULL pointer\n"},
      {[&] { return r2t_bcen1(&v, 1, 1, 1, nullptr); },
       "ERROR: r2t_bcen1: NULL pointer\n"},
      {[&] { return r2t_bcen2(nullptr, 1, 1, 1, id.m); },
       "ERROR: r2t_bcen2: NULL pointer\n"},
      {[&] { return r2t_bdis(&v, 1, nullptr); }, "ERROR: r2t_bdis: NULL pointer\n"},
      {[&] { return r2t_cen1(&v, 1, 1, 1, nullptr); }, "ERROR: r2t_cen1: NULL pointer\n"},
      {[&] { return r2t_cen2(nullptr, 1, 1, 1, id.m); },
       "ERROR: r2t_cen2: NULL pointer\n"},
      {[&] { return r2t_dis(nullptr, 1, id.m); }, "ERROR: r2t_dis: NULL pointer\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(), -1) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  EXPECT_NE(std::string(r2t_version()).find("r2t"), std::string::npos);
}

} // namespace
