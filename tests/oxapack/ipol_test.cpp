// ipol_test.cpp: area sums, interpolation and binning, checked against hand
// numbers and against a model that integrates the piecewise-constant image
// exactly over the rectangle.
// SPDX-License-Identifier: MIT
#include "oxapack/ipol.h"
#include "oxapack/ipol_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every test starts from the default settings and leaves them so.
class Ipol : public testing::Test {
protected:
  // The settings belong to the module and not to a test object, so a mode set in one test would
  // carry over into the next. Resetting on both sides also covers a test that an ASSERT macro ends
  // early, since TearDown still runs then.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Ipolmode(IPOL_NORMAL);
    Ipolweight(IPOL_EQUAL);
    Ipolmin(0.5);
  }
};

// Pixel (i1, i2) is stored at v[i1 + i2 * d1], so dimension 1 runs fastest and v must hold d1 * d2
// values. In kNine, pixel (2, 1) is v[5] = 6.
struct Image {
  long d1, d2;
  std::vector<float> v;
  std::vector<float> var; // empty: no variance array
  // Pixels within ddummy of dummy count as missing. With both at 0 the image has no dummies, so
  // the zero in kVar is a real value.
  float dummy, ddummy;
  // The empty case is tested explicitly because data() of an empty vector need not be null, and a
  // null pointer is what stands for "no variances" in the calls.
  const float *vardat() const { return var.empty() ? nullptr : var.data(); }
};

// 2 x 1 with values 3 and 7, no dummies.
const Image kTwo = {2, 1, {3.0f, 7.0f}, {}, 0.0f, 0.0f};
// 3 x 3 with 1 .. 9.
const Image kNine = {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 0.0f, 0.0f};
// 2 x 1 whose second pixel is a dummy (-1, tolerance 0.1).
const Image kHalfDummy = {2, 1, {4.0f, -1.0f}, {}, -1.0f, 0.1f};
// Values 0 and 10 with variances 1 and 4.
const Image kVar = {2, 1, {0.0f, 10.0f}, {1.0f, 4.0f}, 0.0f, 0.0f};

// Two opposite corners, in the argument order of the area sums: corner 1 on both axes, then corner
// 3 on both axes. Pixel centres lie at whole numbers, so pixel i covers [i - 0.5, i + 0.5]. Corner
// 3 may lie below corner 1, which reverses that axis.
struct Rect {
  double f1_1, f1_2, f3_1, f3_2;
};

// varsum starts at -1, the value for an unknown variance, and keeps it in results from run_sum,
// which asks for no variance.
struct Result {
  double sum = 0, weight = 0, varsum = -1;
  bool valid = false;
};

// The model: overlap of [x1, x3] (array coordinates) with pixel [i, i + 1].
double overlap(double x1, double x3, long i) {
  // The interval is clipped to the pixel: [0.5, 1.5] against pixel 0 gives lo = 0.5 and hi = 1, so
  // 0.5. Intervals that only touch, or lie apart, give 0 and never a negative length.
  double lo = std::max(x1, static_cast<double>(i));
  double hi = std::min(x3, static_cast<double>(i + 1));
  return hi > lo ? hi - lo : 0.0;
}

// Exact integral of the image over the rectangle, with the rules for
// reversed borders, the antialiased widening and the minimum fraction.
// Equal-weight variances: sum of weight * variance, -1 when a covered valid
// pixel has none.
Result model(const Image &im, Rect r, int mode, double minimum) {
  Result res;
  double df1 = r.f3_1 - r.f1_1, df2 = r.f3_2 - r.f1_2;
  // The requested area has to be taken before order() runs, because widening changes the borders.
  // Both the antialiased scale and the minimum fraction refer to this area and not to the widened
  // one.
  double area = std::fabs(df1 * df2);
  double sign = 1.0;
  // Sorts one axis in place and flips the sign for a reversal, so that two reversed axes cancel.
  // It captures sign by reference and must run for both axes before sign is used.
  auto order = [&](double &a, double &b) {
    if (b < a) {
      std::swap(a, b);
      sign = -sign;
    }
    // A side of at most one pixel is widened to exactly 1 about its midpoint. For [0.5, 0.7] the
    // midpoint is 0.6 and the result is [0.1, 1.1].
    if (mode == IPOL_ANTIALIASED && b - a <= 1.0) {
      double m = 0.5 * (a + b);
      a = m - 0.5;
      b = m + 0.5;
    }
  };
  order(r.f1_1, r.f3_1);
  order(r.f1_2, r.f3_2);
  // In normal mode only the scale carries the sign of a reversal. The variance factor stays at 1,
  // so a reversed rectangle gets a negative sum but no negative variance.
  double scale = sign, fvar = 1.0;
  if (mode == IPOL_ANTIALIASED) {
    // A rectangle 0.2 wide and 1 high is widened to area 1 and scaled by 0.2. The sign is dropped
    // here, so antialiased sums of reversed rectangles stay positive. After order() no side is
    // narrower than 1, which keeps the divisor away from zero.
    fvar = area / ((r.f3_1 - r.f1_1) * (r.f3_2 - r.f1_2));
    scale = fvar;
  }
  bool touches = false, var_known = true;
  double s = 0, w = 0, vs = 0;
  for (long i2 = 0; i2 < im.d2; i2++)
    for (long i1 = 0; i1 < im.d1; i1++) {
      // Adding 0.5 moves from pixel-centre coordinates to array coordinates, where pixel i starts
      // at i. The weight is the covered fraction of the pixel's area.
      double wt = overlap(r.f1_1 + 0.5, r.f3_1 + 0.5, i1) *
                  overlap(r.f1_2 + 0.5, r.f3_2 + 0.5, i2);
      if (wt <= 0) continue;
      // Set before the dummy test, so a rectangle that covers nothing but dummies gets a variance
      // sum of 0, while one that misses the image gets -1.
      touches = true;
      float v = im.v[i1 + i2 * im.d1];
      // A dummy adds to neither the sum nor the weight. The missing weight is what the minimum
      // fraction later detects.
      if (DUMMY(v, im.dummy, im.ddummy)) continue;
      s += wt * v;
      w += wt;
      float e = im.var.empty() ? 0.0f : im.var[i1 + i2 * im.d1];
      // One covered pixel of negative variance makes the whole variance sum unknown, but its value
      // still counts in the sum and the weight.
      if (e < 0) var_known = false;
      vs += wt * e;
    }
  res.sum = scale * s;
  res.weight = scale * w;
  res.varsum = !touches ? -1.0 : var_known ? fvar * vs : -1.0;
  // The absolute value lets reversed rectangles pass. The fixed limit rejects a zero area, for
  // which weight >= minimum * area would hold as 0 >= 0. For kHalfDummy the weight is 1 and the
  // area 2, so a minimum of 0.5 passes and 0.6 fails.
  res.valid = std::fabs(res.weight) >= 1e-32 && std::fabs(res.weight) >= minimum * area;
  return res;
}

// Mode and minimum are not arguments: the sum takes them from the current settings, so the caller
// must set these first.
Result run_sum(const Image &im, Rect r) {
  Result res;
  res.valid = Isum2ldw(im.v.data(), im.d1, im.d2, im.dummy, im.ddummy, r.f1_1, r.f1_2,
                       r.f3_1, r.f3_2, &res.sum, &res.weight) != 0;
  return res;
}

// The variance weight is handed back only on request, since Result has no place for it.
Result run_equal(const Image &im, Rect r, double *varweight = nullptr) {
  Result res;
  double vw;
  res.valid =
      Isum2ldwEe(im.v.data(), im.vardat(), im.d1, im.d2, im.dummy, im.ddummy, r.f1_1,
                 r.f1_2, r.f3_1, r.f3_2, &res.sum, &res.weight, &res.varsum, &vw) != 0;
  if (varweight) *varweight = vw;
  return res;
}

// An absolute tolerance that suits the small hand-computed numbers. The comparison over many
// rectangles allows 1e-9.
const double kTol = 1e-12;

// ---------------------------------------------------------------------------
// Area sums: table of rectangles with hand expectations; the model must
// agree with each of them.

struct SumCase {
  // Shown by SCOPED_TRACE, so that a failure inside the loop names its row.
  const char *what;
  const Image *im;
  int mode;
  double minimum;
  Rect r;
  // Both are signed and are checked for invalid rows as well, so a rejected rectangle must still
  // state what it collected.
  double sum, weight;
  bool valid;
};

// In the row "1.5 x 1.5", [0, 1.5] takes half of pixel 0 and all of pixel 1 on each axis. The
// weights are 0.25, 0.5, 0.5 and 1, together 2.25. The two rows ending at 0 both collect weight
// 0.5: against an area of 1.5 this is below half and invalid, against an area of 1 it is exactly
// half and valid.
const SumCase kSumCases[] = {
    {"one pixel", &kNine, IPOL_NORMAL, 0.5, {0.5, 0.5, 1.5, 1.5}, 5, 1, true},
    {"one pixel, antialiased",
     &kNine,
     IPOL_ANTIALIASED,
     0.5,
     {1.5, -0.5, 2.5, 0.5},
     3,
     1,
     true},
    {"two whole pixels", &kTwo, IPOL_NORMAL, 0.5, {-0.5, -0.5, 1.5, 0.5}, 10, 2, true},
    {"half of each pixel", &kTwo, IPOL_NORMAL, 0.5, {0, -0.5, 1, 0.5}, 5, 1, true},
    {"half of each pixel, antialiased",
     &kTwo,
     IPOL_ANTIALIASED,
     0.5,
     {0, -0.5, 1, 0.5},
     5,
     1,
     true},
    {"half a pixel wide",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {-0.25, -0.5, 0.25, 0.5},
     1.5,
     0.5,
     true},
    {"half a pixel wide, antialiased",
     &kTwo,
     IPOL_ANTIALIASED,
     0.5,
     {-0.25, -0.5, 0.25, 0.5},
     1.5,
     0.5,
     true},
    // [0.5, 0.7] lies in pixel 1; widened to [0.1, 1.1] it takes 0.4 of
    // pixel 0 and 0.6 of pixel 1, scaled by 0.2
    {"narrow, normal",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {0.5, -0.5, 0.7, 0.5},
     0.2 * 7,
     0.2,
     true},
    {"narrow, antialiased",
     &kTwo,
     IPOL_ANTIALIASED,
     0.5,
     {0.5, -0.5, 0.7, 0.5},
     0.2 * (0.4 * 3 + 0.6 * 7),
     0.2,
     true},
    {"half dummies, minimum 0.5",
     &kHalfDummy,
     IPOL_NORMAL,
     0.5,
     {-0.5, -0.5, 1.5, 0.5},
     4,
     1,
     true},
    {"half dummies, minimum 0.6",
     &kHalfDummy,
     IPOL_NORMAL,
     0.6,
     {-0.5, -0.5, 1.5, 0.5},
     4,
     1,
     false},
    {"ends at the lower border",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {-2.5, -0.5, -0.5, 0.5},
     0,
     0,
     false},
    {"ends left of the lower border",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {-3, -0.5, -1, 0.5},
     0,
     0,
     false},
    {"ends at 0: half of pixel 0",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {-1.5, -0.5, 0, 0.5},
     1.5,
     0.5,
     false},
    {"one pixel size ending at 0",
     &kTwo,
     IPOL_NORMAL,
     0.5,
     {-1, -0.5, 0, 0.5},
     1.5,
     0.5,
     true},
    {"beyond the upper border",
     &kTwo,
     IPOL_NORMAL,
     0.25,
     {0.5, -0.5, 4.5, 0.5},
     7,
     1,
     true},
    {"reversed", &kTwo, IPOL_NORMAL, 0.5, {1.5, -0.5, -0.5, 0.5}, -10, -2, true},
    {"reversed twice", &kTwo, IPOL_NORMAL, 0.5, {1.5, 0.5, -0.5, -0.5}, 10, 2, true},
    {"reversed, antialiased",
     &kTwo,
     IPOL_ANTIALIASED,
     0.5,
     {1.5, 0.5, -0.5, -0.5},
     10,
     2,
     true},
    {"reversed narrow, antialiased",
     &kTwo,
     IPOL_ANTIALIASED,
     0.5,
     {0.7, -0.5, 0.5, 0.5},
     0.2 * (0.4 * 3 + 0.6 * 7),
     0.2,
     true},
    {"zero width", &kTwo, IPOL_NORMAL, 0.5, {0.25, -0.5, 0.25, 0.5}, 0, 0, false},
    {"2 x 2 block",
     &kNine,
     IPOL_NORMAL,
     0.5,
     {-0.5, 0.5, 1.5, 2.5},
     4 + 5 + 7 + 8,
     4,
     true},
    {"1.5 x 1.5",
     &kNine,
     IPOL_NORMAL,
     0.5,
     {0, 0, 1.5, 1.5},
     0.25 * 1 + 0.5 * 2 + 0.5 * 4 + 5,
     2.25,
     true},
};

TEST_F(Ipol, AreaSumCases) {
  for (const SumCase &c : kSumCases) {
    SCOPED_TRACE(c.what);
    // run_sum reads these settings, while the model gets the same two values as arguments.
    Ipolmode(c.mode);
    Ipolmin(c.minimum);
    Result got = run_sum(*c.im, c.r);
    EXPECT_NEAR(got.sum, c.sum, kTol);
    EXPECT_NEAR(got.weight, c.weight, kTol);
    EXPECT_EQ(got.valid, c.valid);
    // Checking the model against the hand numbers too is what gives weight to the later test,
    // where the model is the only reference.
    Result m = model(*c.im, c.r, c.mode, c.minimum);
    EXPECT_NEAR(m.sum, c.sum, kTol);
    EXPECT_NEAR(m.weight, c.weight, kTol);
    EXPECT_EQ(m.valid, c.valid);
  }
}

// The comparisons are exact on purpose. Adding up fractions of a pixel could change the last bits,
// so a rectangle that matches one pixel has to return the stored float itself, converted to
// double.
TEST_F(Ipol, OnePixelRectangleGivesThatPixelExactly) {
  // values that are not exact in a sum of fractions
  Image im = {3, 2, {0.1f, 1e7f + 1, 3.3f, -2.7f, 123.456f, 1e-30f}, {}, 0, 0};
  for (long i2 = 0; i2 < 2; i2++)
    for (long i1 = 0; i1 < 3; i1++) {
      // Starting at -0.5 and adding 1 stays exact in binary, so the borders fall precisely on
      // pixel borders and no neighbour gets a tiny share.
      double u = -0.5, w = -0.5;
      for (long k = 0; k < i1; k++)
        u += 1.0; // borders advanced as the conversion does
      for (long k = 0; k < i2; k++)
        w += 1.0;
      Result r = run_sum(im, {u, w, u + 1.0, w + 1.0});
      EXPECT_EQ(r.sum, static_cast<double>(im.v[i1 + 3 * i2]));
      EXPECT_EQ(r.weight, 1.0);
      EXPECT_TRUE(r.valid);
    }
}

// Both values lie within 0.5 of 0 and would be dropped if the pair counted as a dummy definition.
// As it does not, both pixels count and the weight is 2.
TEST_F(Ipol, DummyZeroWithToleranceHalfHasNoDummies) {
  Image im = {2, 1, {0.0f, 0.25f}, {}, 0.0f, 0.5f};
  EXPECT_FALSE(DUMMYDEFINED(0.0f, 0.5f));
  Result r = run_sum(im, {-0.5, -0.5, 1.5, 0.5});
  EXPECT_TRUE(r.valid);
  EXPECT_DOUBLE_EQ(r.sum, 0.25);
  EXPECT_DOUBLE_EQ(r.weight, 2.0);
}

// A value is a dummy when it lies within the tolerance: -1.05 is 0.05 away from -1 and matches,
// -1.2 is 0.2 away and does not.
TEST_F(Ipol, DummyRules) {
  EXPECT_TRUE(DUMMYDEFINED(-1.0f, 0.1f));
  EXPECT_FALSE(DUMMYDEFINED(0.1f, 0.0f)); // not above the smallest tolerance
  EXPECT_TRUE(DUMMY(-1.05f, -1.0f, 0.1f));
  EXPECT_FALSE(DUMMY(-1.2f, -1.0f, 0.1f));
  // The default tolerance grows with the size of the dummy, 10 for 1e6, but for 5 it is 0.1 and
  // not a proportional 0.00005.
  EXPECT_FLOAT_EQ(DDSET(1e6f), 10.0f);
  EXPECT_FLOAT_EQ(DDSET(5.0f), 0.1f);
  // The target starts as a dummy, so the first UPDATE overwrites it and the second, now meeting
  // 2.5, adds.
  float de = -1.0f;
  UPDATE(de, 2.5, -1.0f, 0.1f);
  EXPECT_EQ(de, 2.5f); // a dummy is replaced
  UPDATE(de, 2.5, -1.0f, 0.1f);
  EXPECT_EQ(de, 5.0f); // a value is added to
}

// Rectangles on a grid of quarter pixels (in and around a 4 x 3 image with
// dummies) and pseudo-random ones, both modes and two minima: every result
// must match the model.
TEST_F(Ipol, AreaSumsMatchTheModel) {
  // The dummies are at indices 2 and 7, and the unknown variance is at index 9, which is pixel (1,
  // 2). Rectangles that cover this pixel must therefore give a variance sum of -1.
  Image im = {4,
              3,
              {1, 2, -5, 4, 5, 6, 7, -5, 9, 10, 11, 12},
              {0.5f, 1, 2, 3, 4, 5, 6, 7, 8, -1, 0.25f, 1},
              -5.0f,
              0.1f};
  std::vector<Rect> rects;
  // a and b are the borders on axis 1, c and d those on axis 2. They vary independently, so
  // reversed and empty rectangles occur too. Quarters are exact in binary, which makes borders
  // meet pixel edges without rounding.
  for (double a = -2.0; a <= 4.5; a += 0.75)
    for (double b = -1.75; b <= 5.0; b += 1.25)
      for (double c = -1.5; c <= 3.5; c += 1.0)
        for (double d = -1.0; d <= 3.0; d += 0.75)
          rects.push_back({a, c, b, d});
  uint64_t x = 12345;
  // Unsigned overflow wraps by definition, and the seed is fixed, so each run tests the same
  // rectangles. The shift keeps the upper 53 bits, as many as a double holds exactly; dividing by
  // 2^53 then stays below 1.
  auto next = [&x] {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(x >> 11) / 9007199254740992.0; // [0, 1)
  };
  for (int k = 0; k < 4000; k++)
    rects.push_back({next() * 7 - 2, next() * 6 - 2, next() * 7 - 2, next() * 6 - 2});
  for (int mode : {IPOL_NORMAL, IPOL_ANTIALIASED})
    for (double minimum : {0.5, 0.9}) {
      Ipolmode(mode);
      Ipolmin(minimum);
      for (const Rect &r : rects) {
        Result m = model(im, r, mode, minimum);
        Result s = run_sum(im, r);
        double vw;
        Result e = run_equal(im, r, &vw);
        SCOPED_TRACE(testing::Message()
                     << "mode " << mode << " min " << minimum << " [" << r.f1_1 << ", "
                     << r.f3_1 << "] x [" << r.f1_2 << ", " << r.f3_2 << "]");
        // ASSERT stops at the first mismatch, which avoids thousands of messages from one cause.
        ASSERT_NEAR(s.sum, m.sum, 1e-9);
        ASSERT_NEAR(s.weight, m.weight, 1e-9);
        ASSERT_EQ(s.valid, m.valid);
        ASSERT_NEAR(e.sum, m.sum, 1e-9);
        ASSERT_NEAR(e.weight, m.weight, 1e-9);
        ASSERT_EQ(e.valid, m.valid);
        // the variance sum of an invalid (zero-area) result is not defined
        if (m.valid) {
          ASSERT_NEAR(e.varsum, m.varsum, 1e-9);
        }
        // The variance weight has no sign: for a reversed rectangle in normal mode the weight is
        // negative and this is its absolute value.
        ASSERT_EQ(vw, std::fabs(e.weight));
      }
    }
}

TEST_F(Ipol, BordersThatAreNotFiniteOrHugeGiveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // In the last two finite rows 1e300 + 1 rounds back to 1e300, so both borders are equal and the
  // width is zero.
  const Rect bad[] = {
      {nan, -0.5, 0.5, 0.5},           {-0.5, nan, 0.5, 0.5},
      {-0.5, -0.5, nan, nan},          {-inf, -0.5, 0.5, 0.5},
      {-0.5, -0.5, inf, 0.5},          {-inf, -inf, inf, inf},
      {-1e300, -1e300, 1e300, 1e300}, // area overflows
      {-0.5, -0.5, 1e308, 1e308},      {1e300, -0.5, 1e300 + 1, 0.5},
      {-1e300, -0.5, -1e300 + 1, 0.5},
  };
  for (int mode : {IPOL_NORMAL, IPOL_ANTIALIASED}) {
    Ipolmode(mode);
    for (const Rect &r : bad) {
      SCOPED_TRACE(testing::Message() << r.f1_1 << " " << r.f1_2 << " " << r.f3_1 << " "
                                      << r.f3_2 << " mode " << mode);
      Result s = run_sum(kNine, r);
      EXPECT_FALSE(s.valid);
      EXPECT_EQ(s.sum, 0.0);
      EXPECT_EQ(s.weight, 0.0);
      for (int method : {IPOL_EQUAL, IPOL_WEIGHTED}) {
        // Isum2ldwE picks its method from this setting, so the loop takes both variance methods
        // through the same borders.
        Ipolweight(method);
        // Starting at 1 shows that the outputs are really written. The zeros checked after run_sum
        // could also be the defaults of Result.
        double sum = 1, weight = 1, varsum = 1, varweight = 1;
        EXPECT_EQ(Isum2ldwE(kNine.v.data(), nullptr, 3, 3, 0, 0, r.f1_1, r.f1_2, r.f3_1,
                            r.f3_2, &sum, &weight, &varsum, &varweight),
                  0);
        EXPECT_EQ(sum, 0.0);
        EXPECT_EQ(weight, 0.0);
        EXPECT_EQ(varsum, -1.0);
      }
    }
  }
  // a huge but finite rectangle sums what lies inside, and is not valid
  Result r = run_sum(kTwo, {-1e300, -0.5, 0.5, 0.5});
  // The weight is 1, far below half of an area of about 1e300. The mode is still antialiased from
  // the loop, but no side is narrower than one pixel, so pixel 0 counts with its full value 3.
  EXPECT_FALSE(r.valid);
  EXPECT_DOUBLE_EQ(r.sum, 3.0);
}

TEST_F(Ipol, EmptyArraysGiveNothing) {
  // Non-zero start values show that the first call clears the sum. A null array, a zero dimension
  // and a negative dimension are all refused by a return of 0.
  double s = 1, w = 1;
  EXPECT_EQ(Isum2ldw(nullptr, 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5, &s, &w), 0);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(Isum2ldw(kTwo.v.data(), 0, 1, 0, 0, -0.5, -0.5, 1.5, 0.5, &s, &w), 0);
  EXPECT_EQ(Isum2ldw(kTwo.v.data(), 2, -3, 0, 0, -0.5, -0.5, 1.5, 0.5, &s, &w), 0);
  EXPECT_EQ(Ipol2ldw(nullptr, 2, 1, 0, 0, 0, 0, &s, &w), 0);
}

// ---------------------------------------------------------------------------
// Variances.

TEST_F(Ipol, EqualWeightsOfTheTwoPixelExample) {
  double sum, weight, varsum, varweight;
  EXPECT_NE(Isum2ldwEe(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5,
                       &sum, &weight, &varsum, &varweight),
            0);
  EXPECT_DOUBLE_EQ(sum, 10);
  EXPECT_DOUBLE_EQ(weight, 2);
  // Each variance enters with the weight of its pixel: 1 * 1 + 1 * 4.
  EXPECT_DOUBLE_EQ(varsum, 5);
  EXPECT_DOUBLE_EQ(varweight, 2);
}

TEST_F(Ipol, InverseVarianceWeightsOfTheTwoPixelExample) {
  // six terms of weights 1, 1, 0, 0, 0, 0: mean inverse variance
  // (2 * 1 + 4 * 0.25) / 6 = 0.5
  double sum, weight, varsum, varweight;
  EXPECT_NE(Isum2ldwEw(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5,
                       &sum, &weight, &varsum, &varweight),
            0);
  // Dividing the inverse variances 1 and 0.25 by the mean 0.5 gives pixel weights 2 and 0.5. The
  // sum is 2 * 0 + 0.5 * 10 = 5, the weight 2.5 and the variance sum 2 * 1 + 0.5 * 4 = 4.
  EXPECT_DOUBLE_EQ(sum, 5);
  EXPECT_DOUBLE_EQ(weight, 2.5);
  EXPECT_DOUBLE_EQ(varsum, 4);
  EXPECT_DOUBLE_EQ(varweight, 2.5);
  EXPECT_DOUBLE_EQ(sum / weight, 2.0); // (0 / 1 + 10 / 4) / (1 / 1 + 1 / 4)
  // the dispatcher under each method
  Ipolweight(IPOL_WEIGHTED);
  EXPECT_NE(Isum2ldwE(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5,
                      &sum, &weight, &varsum, &varweight),
            0);
  EXPECT_DOUBLE_EQ(sum, 5);
  Ipolweight(IPOL_EQUAL);
  EXPECT_NE(Isum2ldwE(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5,
                      &sum, &weight, &varsum, &varweight),
            0);
  EXPECT_DOUBLE_EQ(sum, 10);
}

// With equal variances each inverse variance equals the mean, so the pixel weights are unchanged
// and all four outputs agree, not just the ratio. The third rectangle is reversed on axis 1 to
// include the sign.
TEST_F(Ipol, InverseVarianceWeightsWithEqualVariancesAreEqualWeights) {
  Image im = {3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<float>(9, 2.0f), 0, 0};
  const Rect rects[] = {
      {-0.5, -0.5, 2.5, 2.5}, {0.2, 0.1, 1.7, 2.2}, {1.9, 0.3, -0.4, 1.1}};
  for (const Rect &r : rects) {
    double a[4], b[4];
    long na = Isum2ldwEe(im.v.data(), im.vardat(), 3, 3, 0, 0, r.f1_1, r.f1_2, r.f3_1,
                         r.f3_2, &a[0], &a[1], &a[2], &a[3]);
    long nb = Isum2ldwEw(im.v.data(), im.vardat(), 3, 3, 0, 0, r.f1_1, r.f1_2, r.f3_1,
                         r.f3_2, &b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(na != 0, nb != 0);
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(a[k], b[k], 1e-12) << k;
  }
}

TEST_F(Ipol, InverseVarianceSpecialVariances) {
  double sum, weight, varsum, varweight;
  // a zero variance outweighs the others: the plain sum of those pixels
  Image zero = {3, 1, {2, 10, 20}, {0.0f, 4.0f, 0.0f}, 0, 0};
  EXPECT_NE(Isum2ldwEw(zero.v.data(), zero.vardat(), 3, 1, 0, 0, -0.5, -0.5, 2.5, 0.5,
                       &sum, &weight, &varsum, &varweight),
            0);
  // Pixels 0 and 2 have variance 0 and give 2 + 20. The pixel of value 10 and variance 4 drops out
  // of both the sum and the weight.
  EXPECT_DOUBLE_EQ(sum, 22);
  EXPECT_DOUBLE_EQ(weight, 2);
  EXPECT_DOUBLE_EQ(varsum, 0);
  // without variances every variance is 0: the plain sum
  EXPECT_NE(Isum2ldwEw(zero.v.data(), nullptr, 3, 1, 0, 0, -0.5, -0.5, 2.5, 0.5, &sum,
                       &weight, &varsum, &varweight),
            0);
  EXPECT_DOUBLE_EQ(sum, 32);
  EXPECT_DOUBLE_EQ(varsum, 0);
  // pixels of unknown variance are skipped; none left: nothing found
  Image unknown = {2, 1, {2, 10}, {-1.0f, 4.0f}, 0, 0};
  EXPECT_NE(Isum2ldwEw(unknown.v.data(), unknown.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5,
                       0.5, &sum, &weight, &varsum, &varweight),
            0);
  // Only the mean is checked here. Its value 10 shows that the pixel of variance -1 took no part.
  EXPECT_DOUBLE_EQ(sum / weight, 10);
  EXPECT_EQ(Isum2ldwEw(unknown.v.data(), unknown.vardat(), 2, 1, 0, 0, -0.5, -0.5, 0.5,
                       0.5, &sum, &weight, &varsum, &varweight),
            0);
}

TEST_F(Ipol, EqualWeightsUnknownVariance) {
  Image im = {2, 1, {1, 2}, {1.0f, -1.0f}, 0, 0};
  double sum, weight, varsum, varweight;
  EXPECT_NE(Isum2ldwEe(im.v.data(), im.vardat(), 2, 1, 0, 0, -0.5, -0.5, 1.5, 0.5, &sum,
                       &weight, &varsum, &varweight),
            0);
  // Unlike the weighted method, equal weights keep the pixel and still report success; only the
  // variance sum becomes -1.
  EXPECT_EQ(varsum, -1.0);
  // the pixel of unknown variance outside the rectangle does not matter
  EXPECT_NE(Isum2ldwEe(im.v.data(), im.vardat(), 2, 1, 0, 0, -0.5, -0.5, 0.5, 0.5, &sum,
                       &weight, &varsum, &varweight),
            0);
  EXPECT_EQ(varsum, 1.0);
  // a rectangle that misses the array: variance unknown
  EXPECT_EQ(Isum2ldwEe(im.v.data(), im.vardat(), 2, 1, 0, 0, 2.5, -0.5, 3.5, 0.5, &sum,
                       &weight, &varsum, &varweight),
            0);
  EXPECT_EQ(varsum, -1.0);
}

// The antialiased variance factor is |A| / A': a reversed axis keeps its
// variance.
TEST_F(Ipol, AntialiasedReversedRectangleKeepsItsVariance) {
  Ipolmode(IPOL_ANTIALIASED);
  double sum, weight, varsum, varweight;
  EXPECT_NE(Isum2ldwEe(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, 0.7, -0.5, 0.5, 0.5,
                       &sum, &weight, &varsum, &varweight),
            0);
  // [0.7, 0.5] is sorted and widened to [0.1, 1.1], which takes 0.4 of pixel 0 and 0.6 of pixel 1,
  // scaled by 0.2 / 1. All four results are positive despite the reversal.
  EXPECT_NEAR(sum, 0.2 * 0.6 * 10, kTol);
  EXPECT_NEAR(weight, 0.2, kTol);
  EXPECT_NEAR(varsum, 0.2 * (0.4 * 1 + 0.6 * 4), kTol);
  EXPECT_NEAR(varweight, 0.2, kTol);
  // both axes reversed, and the weighted method
  Ipolweight(IPOL_WEIGHTED);
  EXPECT_NE(Isum2ldwE(kVar.v.data(), kVar.vardat(), 2, 1, 0, 0, 0.7, 0.5, 0.5, -0.5, &sum,
                      &weight, &varsum, &varweight),
            0);
  EXPECT_GT(varsum, 0.0);
  EXPECT_GT(weight, 0.0);
}

// ---------------------------------------------------------------------------
// Interpolation.

TEST_F(Ipol, InterpolationCases) {
  // The neighbours of the point are weighted linearly by distance: at 1.25 in the last row 8
  // counts 0.75 and 9 counts 0.25, giving 8.25. Neighbours outside the image or dummies lower the
  // weight, which is compared with the minimum. An offset of 5e-5 is dropped, so that case gives
  // exactly 2 and not 2.00005.
  struct Case {
    const char *what;
    const Image *im;
    double minimum, f_1, f_2;
    double sum, weight;
    bool valid;
  } cases[] = {
      {"on a pixel", &kNine, 0.5, 2, 1, 6, 1, true},
      {"between two pixels", &kNine, 0.5, 0.5, 0, 1.5, 1, true},
      {"between four pixels", &kNine, 0.5, 0.5, 0.5, 0.25 * (1 + 2 + 4 + 5), 1, true},
      {"quarter", &kNine, 0.5, 1.25, 2, 0.75 * 8 + 0.25 * 9, 1, true},
      {"negligible fraction", &kNine, 0.5, 1 + 5e-5, 0, 2, 1, true},
      {"half outside", &kNine, 0.5, -0.5, 0, 0.5, 0.5, true},
      {"half outside, minimum 0.6", &kNine, 0.6, -0.5, 0, 0.5, 0.5, false},
      {"beyond the last pixel", &kNine, 0.5, 2.5, 2, 4.5, 0.5, true},
      {"outside", &kNine, 0.5, -1.5, 0, 0, 0, false},
      {"far outside", &kNine, 0.5, 3.0, 0, 0, 0, false},
      {"half dummies, minimum 0.5", &kHalfDummy, 0.5, 0.5, 0, 2, 0.5, true},
      {"half dummies, minimum 0.6", &kHalfDummy, 0.6, 0.5, 0, 2, 0.5, false},
      {"NaN", &kNine, 0.5, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, false},
      {"huge", &kNine, 0.5, 1e300, -1e300, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Ipolmin(c.minimum);
    double sum = -1, weight = -1, value = -1;
    long n = Ipol2ldw(c.im->v.data(), c.im->d1, c.im->d2, c.im->dummy, c.im->ddummy,
                      c.f_1, c.f_2, &sum, &weight);
    EXPECT_NEAR(sum, c.sum, kTol);
    EXPECT_NEAR(weight, c.weight, kTol);
    EXPECT_EQ(n != 0, c.valid);
    // The variant without a weight must accept the same points and return the sum divided by the
    // weight.
    EXPECT_EQ(Ipol2ld(c.im->v.data(), c.im->d1, c.im->d2, c.im->dummy, c.im->ddummy,
                      c.f_1, c.f_2, &value) != 0,
              c.valid);
    if (c.valid) {
      EXPECT_NEAR(value, c.sum / c.weight, kTol);
    }
  }
}

TEST_F(Ipol, PlainInterpolation) {
  double v = -1;
  Ipol2(kNine.v.data(), 3, 3, 0.5, 0.5, &v);
  // The four neighbours 1, 2, 4 and 5 count a quarter each.
  EXPECT_DOUBLE_EQ(v, 3.0);
  Ipol2(kNine.v.data(), 3, 3, 1.25, 1, &v);
  EXPECT_DOUBLE_EQ(v, 5.25);
  Ipol2(kNine.v.data(), 3, 3, 2, 2, &v); // the last pixel itself
  EXPECT_DOUBLE_EQ(v, 9.0);
  Ipol2(kNine.v.data(), 3, 3, 1, 1.5, &v);
  EXPECT_DOUBLE_EQ(v, 6.5);
  // points whose neighbours are not all inside, and no array: 0
  for (double f : {2.5, -0.25, 3.0, std::numeric_limits<double>::quiet_NaN()}) {
    // Reset in each round, so that the 0 must come from this call. At 2.5 the weighted variant
    // still accepts half a pixel; this one gives 0.
    v = -1;
    Ipol2(kNine.v.data(), 3, 3, f, 1, &v);
    EXPECT_EQ(v, 0.0) << f;
  }
  Ipol2(nullptr, 3, 3, 1, 1, &v);
  EXPECT_EQ(v, 0.0);
}

// ---------------------------------------------------------------------------
// Binning and settings.

TEST_F(Ipol, RebinFiveByThreeByTwo) {
  std::vector<float> a(15);
  for (int k = 0; k < 15; k++)
    a[k] = static_cast<float>(k);
  // The filler -9 reveals writes past the reduced image.
  std::vector<float> out(15, -9.0f);
  long d1 = 0, d2 = 0;
  IpolRebin2(a.data(), 5, 3, out.data(), &d1, &d2, 0, 0, 2, 2, 0);
  // Only whole blocks are kept: 5 / 2 gives 2 and 3 / 2 gives 1, so the last column and the last
  // row are dropped.
  EXPECT_EQ(d1, 2);
  EXPECT_EQ(d2, 1);
  EXPECT_EQ(out[0], 0 + 1 + 5 + 6);
  EXPECT_EQ(out[1], 2 + 3 + 7 + 8);
  EXPECT_EQ(out[2], -9.0f);
  // in place, with a dummy and averaging
  a[2] = a[3] = a[7] = -1.0f;
  IpolRebin2(a.data(), 5, 3, a.data(), &d1, &d2, -1.0f, 0.1f, 2, 2, 1);
  EXPECT_EQ(a[0], 3.0f);
  // Three of the four pixels in this block are dummies. Averaging divides by the number of valid
  // pixels, so the remaining 8 stays 8.
  EXPECT_EQ(a[1], 8.0f);
  // The call before has overwritten the start of the array with its output, so all four pixels of
  // the first block are set again.
  a[0] = a[1] = a[5] = a[6] = -1.0f;
  IpolRebin2(a.data(), 5, 3, a.data(), &d1, &d2, -1.0f, 0.1f, 2, 2, 0);
  EXPECT_EQ(a[0], -1.0f); // no valid pixel in the block
  // factors 1 into the same array, or no output: nothing, dimensions kept
  IpolRebin2(a.data(), 5, 3, a.data(), &d1, &d2, 0, 0, 0, -2, 0);
  // The factors 0 and -2 act as 1. The dimensions were 2 and 1 from the call before, so 5 and 3
  // show that they were written.
  EXPECT_EQ(d1, 5);
  EXPECT_EQ(d2, 3);
  IpolRebin2(a.data(), 5, 3, nullptr, &d1, &d2, 0, 0, 2, 2, 0);
  EXPECT_EQ(d1, 5);
}

/* The binning of the vector units gives the element-by-element results:
 * every output bit, for block shapes of one, two and more columns, with
 * and without dummies and averaging, on arrays whose width leaves a rest,
 * into another array and in place.  Values: counts, dummies, signed zeros,
 * infinities, NaNs, huge values whose sums round.  Where a block holds two
 * NaNs, the payload that survives their sum is not settled (either order
 * of an addition is a sum); there only NaN against NaN is compared. */
TEST_F(Ipol, VectorBinningIsTheElementByElementBinning) {
  const long dim_1 = 45, dim_2 = 14;
  std::vector<float> a(static_cast<size_t>(dim_1 * dim_2));
  uint32_t state = 2463534242u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const float
      specials[] = {-1.0f,  -0.0f,   0.0f,     INFINITY, -INFINITY,
                    NAN,    3.4e38f, -3.4e38f, 1e-45f,   16777217.0f,
                    -1.05f, -0.95f,  -1.5f,    -0.5f}; /* the last: on the edge of 0.5 */
  for (float &v : a) {
    const uint32_t r = next();
    v = r % 9 == 0 ? specials[(r >> 8) % (sizeof specials / sizeof specials[0])]
                   : static_cast<float>(r % 5000) + 0.25f * static_cast<float>(r >> 30);
  }
  const auto same = [](float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    return bx == by;
  };
  const long bins[][2] = {{1, 2}, {2, 1}, {2, 2}, {3, 2}, {2, 3}, {4, 4}, {5, 1}, {7, 3}};
  for (const auto &bin : bins)
    for (float dummy : {0.0f, -1.0f})
      for (float ddummy : {0.1f, 0.5f})
        for (int average : {0, 1})
          for (int in_place : {0, 1}) {
            SCOPED_TRACE(std::to_string(bin[0]) + "x" + std::to_string(bin[1]) +
                         " dummy " + std::to_string(dummy) + " " +
                         std::to_string(ddummy) + " average " + std::to_string(average) +
                         (in_place ? " in place" : ""));
            std::vector<float> scalar = a, vector = a;
            std::vector<float> out_s(a.size(), 7.0f), out_v(a.size(), 7.0f);
            long d1 = 0, d2 = 0, e1 = 0, e2 = 0;
            ipol_set_vectors(false);
            IpolRebin2(scalar.data(), dim_1, dim_2,
                       in_place ? scalar.data() : out_s.data(), &d1, &d2, dummy, ddummy,
                       bin[0], bin[1], average);
            ipol_set_vectors(true);
            IpolRebin2(vector.data(), dim_1, dim_2,
                       in_place ? vector.data() : out_v.data(), &e1, &e2, dummy, ddummy,
                       bin[0], bin[1], average);
            ASSERT_EQ(d1, e1);
            ASSERT_EQ(d2, e2);
            const std::vector<float> &rs = in_place ? scalar : out_s;
            const std::vector<float> &rv = in_place ? vector : out_v;
            for (size_t k = 0; k < rs.size(); k++) {
              /* two NaNs in the block of output pixel k: NaN against NaN */
              int nans = 0;
              if (k < static_cast<size_t>(d1 * d2)) {
                const long o_1 = static_cast<long>(k) % d1,
                           o_2 = static_cast<long>(k) / d1;
                for (long b_2 = 0; b_2 < bin[1]; b_2++)
                  for (long b_1 = 0; b_1 < bin[0]; b_1++)
                    nans += std::isnan(a[static_cast<size_t>(
                        (o_2 * bin[1] + b_2) * dim_1 + o_1 * bin[0] + b_1)]);
              }
              if (nans > 1)
                ASSERT_EQ(std::isnan(rs[k]), std::isnan(rv[k])) << k;
              else
                ASSERT_TRUE(same(rs[k], rv[k])) << k << ": " << rs[k] << " " << rv[k];
            }
          }
}

// Each setter returns the value now in force, and the expectations build on one another, so the
// order of the lines matters. The codes 3 for the mode and IPOL_ANTIALIASED for the weight method
// are not accepted and leave the former choice in place.
TEST_F(Ipol, Settings) {
  EXPECT_EQ(Ipolmode(0), IPOL_NORMAL);
  EXPECT_EQ(Ipolmode(IPOL_ANTIALIASED), IPOL_ANTIALIASED);
  EXPECT_EQ(Ipolmode(3), IPOL_ANTIALIASED);
  EXPECT_EQ(Ipolweight(0), IPOL_EQUAL);
  EXPECT_EQ(Ipolweight(IPOL_WEIGHTED), IPOL_WEIGHTED);
  EXPECT_EQ(Ipolweight(IPOL_ANTIALIASED), IPOL_WEIGHTED);
  EXPECT_EQ(Ipolmin(-1), 0.5);
  // Zero is a real minimum here, not a query. The NaN that follows is refused and leaves it at 0.
  EXPECT_EQ(Ipolmin(0.0), 0.0);
  EXPECT_EQ(Ipolmin(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_STREQ(Ipolmode2str(1), "normal");
  EXPECT_STREQ(Ipolmode2str(2), "antialiased");
  EXPECT_STREQ(Ipolmode2str(4), "undefined");
  EXPECT_STREQ(Ipolweight2str(4), "equal");
  EXPECT_STREQ(Ipolweight2str(8), "weighted");
  EXPECT_STREQ(Ipolweight2str(1), "undefined");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(std::string(ipol_version()).rfind("ipol : V", 0), 0u);
}

} // namespace
