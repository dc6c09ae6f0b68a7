// project_test.cpp: projections of small images onto either coordinate,
// with and without averaging and variances.
// SPDX-License-Identifier: MIT
#include "oxapack/project.h"

#include <gtest/gtest.h>

#include <vector>

#include "oxapack/ipol.h"

namespace {

const float kInit = -7.0f;

// 3 x 2 image, columns 1, 2, 3 in the first row and 10, 20, 30 in the second.
const std::vector<float> kImage = {1, 2, 3, 10, 20, 30};

TEST(Project, OnesOntoCoordinateOneWithAndWithoutAveraging) {
  std::vector<float> ones(6, 1.0f);
  for (int ave : {0, 1}) {
    std::vector<float> line(3, 0.0f);
    project_1(line.data(), nullptr, 3, 0, 2, kInit, 1.0, ones.data(), nullptr, 3, 2, -0.5,
              2.5, 1.0, -0.5, 1.5, 0, 0, ave);
    for (float v : line)
      EXPECT_EQ(v, ave ? 1.0f : 2.0f);
  }
}

TEST(Project, BinsOutsideTheRangeAreNotComputed) {
  // a guard value after dim bins is never written
  std::vector<float> line(5, 99.0f);
  project_1(line.data(), nullptr, 3, 1, 10, kInit, 2.0, kImage.data(), nullptr, 3, 2, 0.5,
            0.0, 1.0, -0.5, 1.5, 0, 0, 0);
  EXPECT_EQ(line[0], kInit);
  EXPECT_EQ(line[1], 2.0f * (2 + 20));
  EXPECT_EQ(line[2], 2.0f * (3 + 30));
  EXPECT_EQ(line[3], 99.0f);
  // imin above imax: every bin keeps the initial value
  project_1(line.data(), nullptr, 3, 2, 1, kInit, 1.0, kImage.data(), nullptr, 3, 2, -0.5,
            0, 1.0, -0.5, 1.5, 0, 0, 0);
  EXPECT_EQ(line[0], kInit);
  EXPECT_EQ(line[2], kInit);
}

// The strip positions count from the imin given: bin -1 starts at f1, so
// bin 0 lies one step further.
TEST(Project, NegativeIminKeepsTheStripPositions) {
  std::vector<float> line(3, 0.0f);
  project_1(line.data(), nullptr, 3, -1, 2, kInit, 1.0, kImage.data(), nullptr, 3, 2,
            -1.5, 0, 1.0, -0.5, 1.5, 0, 0, 0);
  EXPECT_EQ(line[0], 11.0f);
  EXPECT_EQ(line[1], 22.0f);
  EXPECT_EQ(line[2], 33.0f);
  std::vector<float> column(2, 0.0f);
  project_2(column.data(), nullptr, 2, -3, 1, kInit, 1.0, kImage.data(), nullptr, 3, 2,
            -0.5, 2.5, -3.5, 0, 1.0, 0, 0, 0);
  EXPECT_EQ(column[0], 6.0f);
  EXPECT_EQ(column[1], 60.0f);
}

TEST(Project, OntoCoordinateTwo) {
  std::vector<float> line(2, 0.0f);
  project_2(line.data(), nullptr, 2, 0, 1, kInit, 1.0, kImage.data(), nullptr, 3, 2, -0.5,
            2.5, -0.5, 0, 1.0, 0, 0, 1);
  EXPECT_FLOAT_EQ(line[0], 2.0f);
  EXPECT_FLOAT_EQ(line[1], 20.0f);
}

TEST(Project, Variances) {
  std::vector<float> var = {1, 1, 1, 2, 2, 2};
  std::vector<float> line(3), varline(3);
  // an image without variances: every computed variance is 0
  project_1(line.data(), varline.data(), 3, 0, 2, kInit, 1.0, kImage.data(), nullptr, 3,
            2, -0.5, 0, 1.0, -0.5, 1.5, 0, 0, 0);
  for (float v : varline)
    EXPECT_EQ(v, 0.0f);
  // sums: factor^2 * sum of the variances; means: divided by weight^2
  project_1(line.data(), varline.data(), 3, 0, 1, kInit, 2.0, kImage.data(), var.data(),
            3, 2, -0.5, 0, 1.0, -0.5, 1.5, 0, 0, 0);
  EXPECT_EQ(line[0], 22.0f);
  EXPECT_EQ(varline[0], 4.0f * 3);
  EXPECT_EQ(line[2], kInit);
  EXPECT_EQ(varline[2], -1.0f);
  project_1(line.data(), varline.data(), 3, 0, 2, kInit, 2.0, kImage.data(), var.data(),
            3, 2, -0.5, 0, 1.0, -0.5, 1.5, 0, 0, 1);
  EXPECT_EQ(line[1], 22.0f);
  EXPECT_EQ(varline[1], 4.0f * 3 / 4);
}

TEST(Project, StripsOutsideTheImage) {
  std::vector<float> line(2), varline(2);
  // sums: 0; means: the initial value, variance -1
  project_1(line.data(), nullptr, 2, 0, 1, kInit, 1.0, kImage.data(), nullptr, 3, 2, 5.5,
            0, 1.0, -0.5, 1.5, 0, 0, 0);
  EXPECT_EQ(line[0], 0.0f);
  project_1(line.data(), varline.data(), 2, 0, 1, kInit, 1.0, kImage.data(), nullptr, 3,
            2, 5.5, 0, 1.0, -0.5, 1.5, 0, 0, 1);
  EXPECT_EQ(line[0], kInit);
  EXPECT_EQ(varline[0], -1.0f);
}

TEST(Project, StripsUseTheDummies) {
  std::vector<float> im = {1, -1, 3, 10, -1, 30};
  std::vector<float> line(3);
  project_1(line.data(), nullptr, 3, 0, 2, kInit, 1.0, im.data(), nullptr, 3, 2, -0.5, 0,
            1.0, -0.5, 1.5, -1.0f, 0.1f, 1);
  EXPECT_FLOAT_EQ(line[0], 5.5f);
  EXPECT_EQ(line[1], kInit);
  EXPECT_FLOAT_EQ(line[2], 16.5f);
}

} // namespace
