// VornRoutine_test.cpp: whole-array routines (binning, clipping, transform,
// gnawing, affine matrices and re-mapping, geometric factors), projections
// and the module's place in the long help and the option "pmin".
// SPDX-License-Identifier: MIT
#include "vornpack/VornRoutine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "oxapack/ipol.h"
#include "oxapack/project.h"
#include "tests/test_util.h"
#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"

namespace {

using testutil::counting;

// ---------------------------------------------------------------------------
// Binning, clipping, transform.

TEST(VornRoutineArray, RebinFourByFourByTwo) {
  // The first index runs fastest, so with rows of four the first 2 x 2 block holds the values 0,
  // 1, 4 and 5.
  std::vector<float> a = counting(16, 0.0f);
  std::vector<float> out(4);
  long d1 = 4, d2 = 4;
  RebinFloat2d(a.data(), out.data(), &d1, &d2, 0, 0, 2, 2, 0);
  EXPECT_EQ(d1, 2);
  EXPECT_EQ(d2, 2);
  EXPECT_EQ(out, (std::vector<float>{0 + 1 + 4 + 5, 2 + 3 + 6 + 7, 8 + 9 + 12 + 13,
                                     10 + 11 + 14 + 15}));
  // in place, averaging
  d1 = d2 = 4;
  // The sizes have to be set again, because the call before wrote 2 into both. With the last
  // argument 1 each block sum is divided by its four pixels, 10 / 4 = 2.5, and the result is
  // packed into the first four elements of the same array.
  RebinFloat2d(a.data(), a.data(), &d1, &d2, 0, 0, 2, 2, 1);
  EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 4),
            (std::vector<float>{2.5f, 4.5f, 10.5f, 12.5f}));
  // factors 1 in place: nothing
  d1 = d2 = 4;
  // The sizes and the 2.5 left by the previous call must both survive, even though averaging is
  // asked for.
  RebinFloat2d(a.data(), a.data(), &d1, &d2, 0, 0, 1, 1, 1);
  EXPECT_EQ(d1, 4);
  EXPECT_EQ(a[0], 2.5f);
}

TEST(VornRoutineArray, Clip) {
  // no dummy in force: values below 1 become 1, above 5 become 5
  std::vector<float> a = {-1, 0, 0.5f, 1, 3, 7};
  // Each limit is followed by its own flag: 1, 1 is the lower limit in force and 5, 1 the upper
  // one.
  ClipFloat2d(a.data(), 3, 2, 0, 0, 1, 1, 5, 1);
  EXPECT_EQ(a, (std::vector<float>{1, 1, 1, 1, 3, 5}));
  // dummy -1: they become dummies; a dummy stays a dummy
  a = {-1, 0, 0.5f, 1, 3, 7};
  // Limits are inclusive: the pixel equal to 1 is kept, while 0 and 0.5 below it and 7 above 5
  // take the dummy value instead of the limit.
  ClipFloat2d(a.data(), 3, 2, -1.0f, 0.1f, 1, 1, 5, 1);
  EXPECT_EQ(a, (std::vector<float>{-1, -1, -1, 1, 3, -1}));
  // limits not set: nothing
  a = {-1, 0, 0.5f, 1, 3, 7};
  ClipFloat2d(a.data(), 3, 2, 0, 0, 1, 0, 5, 0);
  EXPECT_EQ(a, (std::vector<float>{-1, 0, 0.5f, 1, 3, 7}));
}

TEST(VornRoutineArray, Transform) {
  std::vector<float> a = {-1, 0, 2, 1e30f};
  std::vector<float> b = a;
  TransformFloat2d(a.data(), 2, 2, -1.0f, 0.1f, 1.0f, 0.0f);
  EXPECT_EQ(a, b);
  // Valid values become 2 * value + 1, so 0 gives 1 and 2 gives 5. The leading -1 is the dummy and
  // is passed over.
  TransformFloat2d(a.data(), 2, 2, -1.0f, 0.1f, 2.0f, 1.0f);
  EXPECT_EQ(a, (std::vector<float>{-1, 1, 5, 2e30f}));
  TransformFloat2d(a.data(), 2, 2, 0, 0, 2.0f, 1.0f); // no dummy: every value
  EXPECT_EQ(a[0], -1.0f);
}

// ---------------------------------------------------------------------------
// Gnawing.

std::string marks(const std::vector<float> &a, long d1, long d2, float dummy) {
  // Draws the array as text, one line per row of d1 pixels with '#' for a dummy, so that a failed
  // comparison shows the shape. The comparison is exact, which is enough because dummies are
  // written with the very value given.
  std::string s;
  for (long i2 = 0; i2 < d2; i2++) {
    for (long i1 = 0; i1 < d1; i1++)
      s += a[i1 + i2 * d1] == dummy ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(VornRoutineArray, Gnaw) {
  // Each picture shows how the single dummy at (2, 2) spreads by g1 pixels along a row and g2
  // along a column. A negative width acts like 0, and a width of 9 stops at the image border. For
  // {2, 1} the outer rows reach one pixel sideways, not two, so the grown area is not a plain
  // rectangle.
  struct Case {
    long g1, g2;
    const char *expected;
  } cases[] = {
      {1, 0, "......\n......\n.###..\n......\n......\n"},
      {0, 1, "......\n..#...\n..#...\n..#...\n......\n"},
      {0, 0, "......\n......\n..#...\n......\n......\n"},
      {-3, 0, "......\n......\n..#...\n......\n......\n"},
      {1, 1, "......\n.###..\n.###..\n.###..\n......\n"},
      {2, 1, "......\n.###..\n#####.\n.###..\n......\n"},
      {9, 0, "......\n......\n######\n......\n......\n"},
  };
  for (const Case &c : cases) {
    std::vector<float> a(30, 1.0f), var(30, 2.0f);
    bool nothing = c.g1 <= 0 && c.g2 <= 0; // nothing happens, variances included
    a[2 + 2 * 6] = -1.0f;
    // A start value that no successful call leaves behind shows that the routine really sets the
    // status.
    int status = -99;
    GnawFloat2d(a.data(), var.data(), 6, 5, -1.0f, 0.1f, c.g1, c.g2, &status);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(marks(a, 6, 5, -1.0f), c.expected) << c.g1 << " " << c.g2;
    // When gnawing happens, the variances get the dummy at the same pixels as the data, the
    // original dummy pixel included. Otherwise they keep their 2, which the all-zero array stands
    // for here as a picture of dots.
    EXPECT_EQ(marks(var, 6, 5, -1.0f),
              nothing ? marks(std::vector<float>(30), 6, 5, -1.0f) : c.expected)
        << c.g1 << " " << c.g2;
  }
  // without a dummy in force there are no dummy pixels
  std::vector<float> a(30, 0.0f);
  int status = -99;
  GnawFloat2d(a.data(), nullptr, 6, 5, 0.0f, 0.0f, 1, 1, &status);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(a, std::vector<float>(30, 0.0f));
}

// ---------------------------------------------------------------------------
// Affine matrices and re-mapping.

TEST(VornRoutineAffine, InvertMatrices) {
  // The first two rows hold the linear part and the third the shift, so that y[c] = t[0][c] * x[0]
  // + t[1][c] * x[1] + t[2][c].
  const double id[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  double p[3][2] = {{9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(invert_amat(id, p), 0);
  for (int i = 0; i < 3; i++)
    for (int c = 0; c < 2; c++)
      EXPECT_EQ(p[i][c], id[i][c]) << i << c;
  // determinant 1e-7: singular, p unchanged
  const double near[3][2] = {{1e-7, 0}, {0, 1}, {3, 4}};
  // The nines make any write visible: on failure the output must be left alone, not half filled.
  double q[3][2] = {{9, 9}, {9, 9}, {9, 9}};
  EXPECT_EQ(invert_amat(near, q), -1);
  EXPECT_EQ(q[0][0], 9.0);
  EXPECT_EQ(q[2][1], 9.0);
  // a general map, in place: t^-1 (t (x)) = x
  double t[3][2] = {{2, 0.5}, {-1, 3}, {4, -2}};
  double u[3][2];
  copy_amat(t, u);
  // Input and output are the same array, so an element still needed must not be overwritten early.
  // The copy keeps t intact for the forward map below; its determinant is 2 * 3 - 0.5 * (-1) =
  // 6.5.
  EXPECT_EQ(invert_amat(u, u), 0);
  const double x[2] = {1.5, -2.25};
  double y[2], z[2];
  // Forward map: x = (1.5, -2.25) goes to y = (9.25, -8), and the loop after it must bring this
  // back to x within rounding.
  for (int c = 0; c < 2; c++)
    y[c] = t[0][c] * x[0] + t[1][c] * x[1] + t[2][c];
  for (int c = 0; c < 2; c++)
    z[c] = u[0][c] * y[0] + u[1][c] * y[1] + u[2][c];
  EXPECT_NEAR(z[0], x[0], 1e-12);
  EXPECT_NEAR(z[1], x[1], 1e-12);
}

// A 3 x 2 image with its variances. Pixel 1 is a dummy in the data but has a variance, pixel 2 is
// valid but has the unknown variance -1, so the two cases can be told apart. The outputs start at
// 42 to reveal pixels that were not written.
struct Planes {
  std::vector<float> data = {1.5f, -1, 3.25f, 4, 5, 6};
  std::vector<float> var = {0.5f, 1, -1, 2, 3, 0.25f};
  std::vector<float> out = std::vector<float>(6, 42.0f);
  std::vector<float> varout = std::vector<float>(6, 42.0f);
};

// The identity copies values and variances pixel by pixel, in both
// branches and with the matrix given either way round (a dummy pixel has no
// variance).
TEST(VornRoutineAffine, IdentityCopiesPixelByPixel) {
  for (int with_var : {0, 1})
    for (int isw : {1, 0}) {
      Planes p;
      double t[3][2] = {{1, 0}, {0, 1}, {0, 0}};
      int status = -99;
      // A null variance output selects the branch without variances. The argument after isw is 1,
      // so the 42s are replaced and not added to.
      AffineFloat2d(p.data.data(), p.var.data(), 3, 2, -1.0f, 0.1f, p.out.data(),
                    with_var ? p.varout.data() : nullptr, 3, 2, -1.0f, 0.1f, t, isw, 1,
                    &status);
      EXPECT_EQ(status, Success);
      EXPECT_EQ(p.out, p.data) << with_var << isw;
      if (with_var) {
        // Element 1 loses its variance because its data value is a dummy. Element 2 stays unknown
        // although its data value 3.25 is copied.
        EXPECT_EQ(p.varout, (std::vector<float>{0.5f, -1, -1, 2, 3, 0.25f}));
      }
    }
}

TEST(VornRoutineAffine, ShiftAndHalfPixel) {
  // out(i) = in(i + 1): the last column has no input and stays a dummy
  Planes p;
  double t[3][2] = {{1, 0}, {0, 1}, {1, 0}};
  int status = -99;
  // The output dummy -9 differs from the input dummy -1, so a dummy must be translated and not
  // copied. With isw 1 the matrix leads from an output pixel to its place in the input.
  AffineFloat2d(p.data.data(), p.var.data(), 3, 2, -1.0f, 0.1f, p.out.data(),
                p.varout.data(), 3, 2, -9.0f, 0.1f, t, 1, 1, &status);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(p.out, (std::vector<float>{-9, 3.25f, -9, 5, 6, -9}));
  // Unknown variances are marked by -1 whatever the output dummy is. Element 1 is such a case: its
  // data value 3.25 is valid, but the variance it comes from is unknown.
  EXPECT_EQ(p.varout, (std::vector<float>{-1, -1, -1, 3, 0.25f, -1}));
  // half a pixel: mean of the two neighbours, in both branches alike
  Planes q;
  double h[3][2] = {{1, 0}, {0, 1}, {0.5, 0}};
  AffineFloat2d(q.data.data(), q.var.data(), 3, 2, -1.0f, 0.1f, q.out.data(),
                q.varout.data(), 3, 2, -9.0f, 0.1f, h, 1, 1, &status);
  // Output pixel (0, 1) reads the input at (0.5, 1), midway between 4 and 5.
  EXPECT_FLOAT_EQ(q.out[3], 4.5f);
  // The variance is averaged with the same weights as the data, not with their squares, which
  // gives 2.5.
  EXPECT_FLOAT_EQ(q.varout[3], (0.5f * 2 + 0.5f * 3) / 1.0f);
  Planes r;
  AffineFloat2d(r.data.data(), nullptr, 3, 2, -1.0f, 0.1f, r.out.data(), nullptr, 3, 2,
                -9.0f, 0.1f, h, 1, 1, &status);
  EXPECT_FLOAT_EQ(r.out[3], 4.5f);
}

TEST(VornRoutineAffine, AddsIntoTheOutputAndRejectsSingularMaps) {
  Planes p;
  double t[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  // With the init argument 0 the existing output counts: the dummy at 0 is replaced by 1.5, the 1
  // at index 1 stays because its input is a dummy, and the others are sums such as 1 + 3.25.
  p.out = {-1, 1, 1, 1, 1, 1};
  int status = -99;
  AffineFloat2d(p.data.data(), nullptr, 3, 2, -1.0f, 0.1f, p.out.data(), nullptr, 3, 2,
                -1.0f, 0.1f, t, 1, 0, &status);
  EXPECT_EQ(p.out, (std::vector<float>{1.5f, 1, 4.25f, 5, 6, 7}));
  // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. Although init is 1
  // here, the output keeps its values, so the matrix has to be checked before the output is
  // cleared.
  double s[3][2] = {{1, 2}, {2, 4}, {0, 0}};
  AffineFloat2d(p.data.data(), nullptr, 3, 2, -1.0f, 0.1f, p.out.data(), nullptr, 3, 2,
                -1.0f, 0.1f, s, 0, 1, &status);
  EXPECT_EQ(status, FloatingPointError);
  EXPECT_EQ(p.out[0], 1.5f); // untouched
}

// ---------------------------------------------------------------------------
// Geometric factors.

TEST(VornRoutineFactor, CenterSystem) {
  // centre at pixel (1, 1) of a 3 x 3 image: W = (i_1 - 1, i_2 - 1)
  std::vector<float> a(9, 2.0f), e(9, 1.0f);
  a[8] = -1.0f; // a dummy stays
  e[5] = -1.0f; // an unknown variance stays unknown
  int status = -99;
  // The centre 1.5 is the middle of pixel index 1, as pixel i covers i to i + 1. The expected
  // values follow from the factor pi/2 * |W_2| / |W|, with the centre, where this would be 0 / 0,
  // set to 0.
  arc_lfactor(a.data(), e.data(), 3, 3, 0, 1, 1.5, 0, 1, 1.5, 1, 1, -1.0f, 0.1f, 0,
              IO_Center, 1, 0, 0, &status);
  EXPECT_EQ(status, Success);
  const double hp = 2.0 * std::atan(1.0);
  EXPECT_EQ(a[4], 0.0f);                                              // the centre
  EXPECT_FLOAT_EQ(a[7], static_cast<float>(2 * hp));                  // W = (0, 1)
  EXPECT_EQ(a[5], 0.0f);                                              // W = (1, 0)
  EXPECT_FLOAT_EQ(a[0], static_cast<float>(2 * hp / std::sqrt(2.0))); // W = (-1, -1)
  EXPECT_EQ(a[8], -1.0f);
  // A variance is multiplied by the square of the factor applied to the data.
  EXPECT_FLOAT_EQ(e[7], static_cast<float>(hp * hp));
  EXPECT_EQ(e[5], -1.0f);
  // R^2 alone, in the normal system with pixel size 2
  std::vector<float> b(9, 1.0f);
  // Corner pixel 0 lies at W = (-2, -2), hence R^2 = 4 + 4 = 8.
  arc_lfactor(b.data(), nullptr, 3, 3, 0, 2, 1.5, 0, 2, 1.5, 1, 1, 0, 0, 0, IO_Normal, 0,
              1, 0, &status);
  EXPECT_EQ(b[0], 8.0f);
  EXPECT_EQ(b[4], 0.0f);
  // neither factor: nothing
  std::vector<float> c(9, 1.0f);
  arc_lfactor(c.data(), nullptr, 3, 3, 0, 1, 1.5, 0, 1, 1.5, 1, 1, 0, 0, 0, IO_Center, 0,
              0, 0, &status);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(c, std::vector<float>(9, 1.0f));
}

TEST(VornRoutineFactor, Failures) {
  std::vector<float> a(4, 1.0f);
  int status = -99;
  testing::internal::CaptureStderr();
  arc_lfactor(a.data(), nullptr, 2, 2, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, IO_Image, 1, 0, 0,
              &status);
  // The capture ends here, so the message belongs to the rejected reference system alone.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, Failed);
  EXPECT_EQ(err, "Only the following reference systems can be chosen:\n"
                 "Center, Normal, Tangens, Vorn \n");
  // a sample distance 0 or a wavelength 0 would make every factor NaN
  arc_lfactor(a.data(), nullptr, 2, 2, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, IO_Tangens, 1, 1,
              0, &status);
  EXPECT_EQ(status, DivByZero);
  arc_lfactor(a.data(), nullptr, 2, 2, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, IO_Vorn, 1, 1, 0,
              &status);
  EXPECT_EQ(status, DivByZero);
  // Here distance and wavelength are valid and the pixel size of the first axis is 0.
  arc_lfactor(a.data(), nullptr, 2, 2, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, IO_Normal, 1, 1,
              0, &status);
  EXPECT_EQ(status, DivByZero);
  // One check at the end covers all four calls: a rejected call must leave the data as they were.
  EXPECT_EQ(a, std::vector<float>(4, 1.0f));
}

// ---------------------------------------------------------------------------
// Projections through the routine module.

TEST(VornRoutineProjection, WrappersTraceAndProject) {
  std::vector<float> ones(6, 1.0f), line(3), column(2);
  testing::internal::CaptureStdout();
  // The limits -0.5 to 2.5 and -0.5 to 1.5 take in all pixels in full. This call sums over the two
  // rows, giving 2, and has the trace flag set; the next averages over the three columns, giving
  // 1, with the trace off, so one trace line is expected.
  Projection_1(line.data(), nullptr, 3, 0, 2, -7.0f, 1.0, ones.data(), nullptr, 3, 2,
               -0.5, 2.5, 1.0, -0.5, 1.5, 0, 0, 0, 1);
  Projection_2(column.data(), nullptr, 2, 0, 1, -7.0f, 1.0, ones.data(), nullptr, 3, 2,
               -0.5, 2.5, -0.5, 1.5, 1.0, 0, 0, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "+++ Projection_1\n");
  EXPECT_EQ(line, (std::vector<float>{2, 2, 2}));
  EXPECT_EQ(column, (std::vector<float>{1, 1}));
}

// ---------------------------------------------------------------------------
// Long help and the option "pmin".

TEST(VornRoutineModule, LongHelpListsTheVersions) {
  CmdBlk cb;
  ImgBlk ib[2];
  InitOptions("<usage>", "prog V1", nullptr, 1, &cb, ib, 2);
  cb.Help.V = 1;
  testing::internal::CaptureStdout();
  ShowHelp(&cb);
  std::string out = testing::internal::GetCapturedStdout();
  for (const char *v : {VornRoutineVersion(), ipol_version(), project_version()})
    EXPECT_NE(out.find(std::string(v) + "\n"), std::string::npos) << v;
}

TEST(VornRoutineModule, OptionPminSetsTheMinimum) {
  // The cases depend on their order, because the minimum is kept between calls: "-1" and "=" are
  // accepted but leave the 0.25 set by the first case.
  struct Case {
    const char *value;
    double minimum;
  } cases[] = {{"0.25", 0.25}, {"-1", 0.25}, {"=", 0.25}, {"0.75", 0.75}};
  Ipolmin(0.5);
  for (const Case &c : cases) {
    // The strings own the writable characters argv points to, so they must live until ReadOptions
    // has returned.
    std::string w0 = "prog", w1 = "-pmin", w2 = c.value;
    char *argv[] = {&w0[0], &w1[0], &w2[0], nullptr};
    CmdBlk cb;
    ImgBlk ib[2];
    InitOptions("<usage>", "prog V1", nullptr, 1, &cb, ib, 2);
    int arg_no = 0, status = -99;
    ReadOptions(argv, &arg_no, &cb, ib, &status);
    EXPECT_EQ(status, Success) << c.value;
    // A negative argument asks for the current minimum without changing it.
    EXPECT_EQ(Ipolmin(-1), c.minimum) << c.value;
  }
  // The minimum outlives this test, so it is put back to the value set at the start for tests that
  // run later in the same process.
  Ipolmin(0.5);
}

} // namespace
