// gamma_test.cpp: the gamma function against known values and the C library.
// SPDX-License-Identifier: MIT
#include "oxapack/gamma.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

// Checks the gamma function and its logarithm against exact values, factorials and the C library,
// then at poles and extreme arguments. Comparisons mostly use the ratio to the expected value,
// which keeps one relative tolerance usable for tiny and huge results.
TEST(Gamma, ExactAtOneAndTwo) {
  EXPECT_EQ(num_gamma(1.0), 1.0);
  EXPECT_EQ(num_gamma(2.0), 1.0);
}

TEST(Gamma, FactorialsAtIntegers) {
  // Gamma(n) = (n-1)!, also through the Stirling branch from 20 on.
  double factorial = 1.0;
  for (int n = 1; n <= 30; ++n) {
    // Keeps factorial at (n-1)!: for n = 4 it has been multiplied by 1, 2 and 3, giving 6.
    if (n > 1) factorial *= n - 1;
    EXPECT_NEAR(num_gamma(n) / factorial, 1.0, 3e-8) << "n = " << n;
  }
}

TEST(Gamma, HalfIntegers) {
  const double sqrtpi = std::sqrt(M_PI);
  struct {
    double x, expected;
  } cases[] = {
      {0.5, sqrtpi},
      {1.5, sqrtpi / 2},
      {2.5, 3 * sqrtpi / 4},
      {-0.5, -2 * sqrtpi},
      {-1.5, 4 * sqrtpi / 3},
      {10.5, 1133278.3889487855},
      {-2.5, -8 * sqrtpi / 15},
  };
  for (auto &c : cases)
    EXPECT_NEAR(num_gamma(c.x) / c.expected, 1.0, 3e-8) << "x = " << c.x;
  // The polynomial's own value, not the exact one.
  EXPECT_DOUBLE_EQ(num_gamma(0.5), 1.7724538186708332);
}

TEST(Gamma, AgreesWithTheCLibraryToItsAccuracy) {
  for (double x = -4.75; x < 40.0; x += 0.37) {
    // Skips zero and negative integers, where gamma has poles and a ratio would mean nothing.
    if (std::fabs(x - std::round(x)) < 1e-9 && x <= 0) continue;
    EXPECT_NEAR(num_gamma(x) / std::tgamma(x), 1.0, 3e-8) << "x = " << x;
  }
}

TEST(Gamma, PolesGiveTheLargestDouble) {
  // 1e-31 is not a pole itself but is close enough to zero to be treated as one.
  for (double x : {0.0, -1.0, -2.0, -17.0, -1e20, 1e-31})
    EXPECT_EQ(num_gamma(x), DBL_MAX) << "x = " << x;
}

TEST(Gamma, BadArgumentsEndQuickly) {
  EXPECT_TRUE(std::isnan(num_gamma(NAN)));
  EXPECT_EQ(num_gamma(-1e15 + 0.5), 0.0); // underflows, no 1e15 steps
  EXPECT_TRUE(std::isinf(num_gamma(INFINITY)));
  EXPECT_EQ(num_gamma(-INFINITY), DBL_MAX);
}

TEST(Gamma, LogGamma) {
  // The tolerance is relative for large logarithms and absolute below 1, because the logarithm is
  // zero at x = 1.
  for (double x : {0.5, 1.0, 2.5, 7.0, 19.5, 25.0, 100.0})
    EXPECT_NEAR(num_loggamma(x), std::lgamma(x),
                3e-8 * std::fmax(1.0, std::fabs(std::lgamma(x))))
        << "x = " << x;
  EXPECT_EQ(num_loggamma(-0.5), DBL_MAX);
  EXPECT_EQ(num_loggamma_stirling(1.5), 1.0);
  EXPECT_NEAR(num_loggamma_stirling(30.0), std::lgamma(30.0), 1e-10);
}
