// VornImage_condition_test.cpp: the conditioning chain of images (clip,
// gnaw, bin, reorient, value and variance programs, factor and constant)
// on small arrays with variances.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "oxapack/numio.h"
#include "vornpack/VornError.h"

namespace {

// A present image block with its own arrays, conditioned through
// condition_2d with the parameters set in the test.
struct Image {
  ImgHeadBlk h[1];
  Image(long dim1, long dim2, std::vector<float> data, std::vector<float> var = {}) {
    init_header_block(h, 0);
    long dim[3] = {2, dim1, dim2};
    int status = -9;
    alloc_image_memory(nullptr, dim, h, 0.0f, 0, var.empty() ? 0 : 1, 0.0f, 0, &status);
    EXPECT_EQ(status, Success);
    std::copy(data.begin(), data.end(), h->Data);
    std::copy(var.begin(), var.end(), h->VarDat);
    h->I = 1;
  }
  ~Image() { free_image_memory(h); }
  void dummy(float d, float dd) {
    h->Dummy = IO_float{d, 1};
    h->DDummy = IO_float{dd, 1};
  }
  int condition(long orientation = 0, int simulate = 0) {
    int status = -9;
    condition_2d(h, h->MinClip, h->MaxClip, h->Gnaw[1], h->Gnaw[2], h->Bin[1], h->Bin[2],
                 h->Val, h->ErrVal, h->Factor, h->Const, ave, orientation, simulate, 0,
                 &status);
    return status;
  }
  std::vector<float> data() const { return {h->Data, h->Data + count()}; }
  std::vector<float> var() const { return {h->VarDat, h->VarDat + count()}; }
  long count() const { return h->Dim[1] * h->Dim[2]; }
  IO_long ave{0, 0};
};

// A compiled program of one or two variables, released at the end.
struct Program {
  NumProg *p;
  Program(const char *name, const char *text, const char *var1,
          const char *var2 = nullptr) {
    int errval = -1;
    const char *tail = nullptr;
    p = var2 ? num_str2prog(name, text, &tail, &errval, 2, var1, var2)
             : num_str2prog(name, text, &tail, &errval, 1, var1);
    EXPECT_EQ(errval, NumSuccess) << text;
  }
  ~Program() {
    int errval;
    num_rmprog(p, &errval);
  }
  IO_prog io() const { return IO_prog{p, 1}; }
};

// ---- Binning ----------------------------------------------------------------

// 5 x 3 by 2 and 2: the last column and row are dropped; the geometry
// follows the bins.
TEST(VornImageCondition, RebinFiveByThreeByTwo) {
  Image im(5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
           {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3});
  ImgHeadBlk *h = im.h;
  h->Bin[1] = IO_long{2, -1};
  h->Bin[2] = IO_long{2, -1};
  h->Offset[1] = IO_float{4.0f, 1};
  h->Offset[2] = IO_float{-2.0f, 1};
  h->Center[1] = IO_float{10.0f, 1};
  h->Center[2] = IO_float{6.0f, 1};
  h->PixSiz[1] = IO_float{1e-4f, 1};
  h->PixSiz[2] = IO_float{2e-4f, 1};
  ASSERT_EQ(im.condition(), Success);
  EXPECT_EQ(h->Dim[1], 2);
  EXPECT_EQ(h->Dim[2], 1);
  EXPECT_EQ(im.data(), (std::vector<float>{1 + 2 + 6 + 7, 3 + 4 + 8 + 9}));
  EXPECT_EQ(im.var(), (std::vector<float>{6, 6}));
  EXPECT_FLOAT_EQ(h->Offset[1].V, 2.0f);
  EXPECT_FLOAT_EQ(h->Offset[2].V, -1.0f);
  EXPECT_FLOAT_EQ(h->Center[1].V, 5.0f);
  EXPECT_FLOAT_EQ(h->Center[2].V, 3.0f);
  EXPECT_FLOAT_EQ(h->PixSiz[1].V, 2e-4f);
  EXPECT_FLOAT_EQ(h->PixSiz[2].V, 4e-4f);
  EXPECT_FLOAT_EQ(h->BinSiz[1].V, 2.0f);
  EXPECT_FLOAT_EQ(h->BinSiz[2].V, 2.0f);
  EXPECT_EQ(h->BinSiz[1].I, 1);
  EXPECT_EQ(h->BinSiz[2].I, 1);
}

// Bins with dummies: a bin of dummies is a dummy with variance -1; one valid
// pixel of 8 gives 8 with and without averaging; averaging divides the
// variance sum by the square of the count.
TEST(VornImageCondition, RebinWithDummiesAndAveraging) {
  const float d = -1.0f;
  const std::vector<float> data = {d, d, 8, d, 2, 4, d, d, d, d, 6, 8};
  const std::vector<float> var = {5, 5, 3, 5, 1, 3, 5, 5, 5, 5, 2, -1};
  struct Case {
    long ave;
    std::vector<float> data, var;
  } cases[] = {
      {0, {d, 8, 20}, {-1, 3, 6}},        // sums; a negative variance counts 0
      {1, {d, 8, 5}, {-1, 3, 6.0f / 16}}, // means of 4 valid pixels
  };
  for (const Case &c : cases) {
    Image im(6, 2, data, var);
    im.dummy(d, 0.1f);
    im.h->Bin[1] = IO_long{2, -1};
    im.h->Bin[2] = IO_long{2, -1};
    im.ave = IO_long{c.ave, 1};
    ASSERT_EQ(im.condition(), Success);
    EXPECT_EQ(im.data(), c.data) << "ave " << c.ave;
    EXPECT_EQ(im.var(), c.var) << "ave " << c.ave;
  }
}

TEST(VornImageCondition, SimulatedBinningChangesOnlyTheHeader) {
  Image im(5, 3, std::vector<float>(15, 1.0f));
  im.h->Bin[1] = IO_long{2, -1};
  im.h->Center[1] = IO_float{4.0f, 1};
  ASSERT_EQ(im.condition(0, 1), Success);
  EXPECT_EQ(im.h->Dim[1], 2);
  EXPECT_EQ(im.h->Dim[2], 3);
  EXPECT_FLOAT_EQ(im.h->Center[1].V, 2.0f);
  EXPECT_EQ(im.h->Data[14], 1.0f); // untouched
}

// ---- Clipping -----------------------------------------------------------------

TEST(VornImageCondition, ClipWithDefinedAndUndefinedDummy) {
  struct Case {
    const char *what;
    float dummy;
    std::vector<float> data, var;
  } cases[] = {
      // dummy 0 is not a dummy: values below the minimum become the minimum
      {"dummy 0", 0.0f, {0, 0, 1, 0, 5}, {-1, -1, 1, -1, -1}},
      // a defined dummy: values below the minimum that are not dummies become it
      {"dummy -1", -1.0f, {-1, -1, 1, -1, -1}, {-1, 1, 1, -1, -1}},
  };
  for (const Case &c : cases) {
    Image im(5, 1, {-3, -1, 1, -0.5f, 9}, {1, 1, 1, 1, 1});
    im.dummy(c.dummy, 0.1f);
    im.h->MinClip = IO_float{0.0f, -1};
    im.h->MaxClip = IO_float{5.0f, -1};
    ASSERT_EQ(im.condition(), Success);
    EXPECT_EQ(im.data(), c.data) << c.what;
    EXPECT_EQ(im.var(), c.var) << c.what;
  }
}

// ---- Gnawing --------------------------------------------------------------------

// One dummy in the middle of a 5 x 5 image, gnawed with the distances
// given: the marked pixels as rows of 'x'.
TEST(VornImageCondition, GnawAroundOneDummy) {
  struct Case {
    long g1, g2;
    std::vector<std::string> rows;
  } cases[] = {
      {1, 1, {".....", ".xxx.", ".xxx.", ".xxx.", "....."}},
      // a distance of 0 grows nothing along its axis
      {1, 0, {".....", ".....", ".xxx.", ".....", "....."}},
      {0, 1, {".....", "..x..", "..x..", "..x..", "....."}},
      {0, 0, {".....", ".....", "..x..", ".....", "....."}},
      {2, 1, {".....", ".xxx.", "xxxxx", ".xxx.", "....."}},
  };
  for (const Case &c : cases) {
    std::vector<float> data(25, 1.0f), var(25, 2.0f);
    data[12] = -1.0f;
    Image im(5, 5, data, var);
    im.dummy(-1.0f, 0.1f);
    im.h->Gnaw[1] = IO_long{c.g1, -1};
    im.h->Gnaw[2] = IO_long{c.g2, -1};
    ASSERT_EQ(im.condition(), Success);
    for (long j = 0; j < 5; j++)
      for (long i = 0; i < 5; i++) {
        const bool marked = c.rows[static_cast<size_t>(j)][static_cast<size_t>(i)] == 'x';
        EXPECT_EQ(im.h->Data[i + 5 * j], marked ? -1.0f : 1.0f)
            << c.g1 << "," << c.g2 << " at " << i << "," << j;
        // without any distance nothing is gnawed, variances included
        const bool gnawed = marked && (c.g1 > 0 || c.g2 > 0);
        EXPECT_EQ(im.h->VarDat[i + 5 * j], gnawed ? -1.0f : 2.0f);
      }
  }
}

// Distances far beyond the array (whose squares overflow any integer) cover
// the whole array; the scan stays within the array.
TEST(VornImageCondition, HugeGnawDistancesAreClippedToTheArray) {
  std::vector<float> data(40 * 30, 1.0f);
  data[0] = -1.0f;
  Image im(40, 30, data);
  im.dummy(-1.0f, 0.1f);
  im.h->Gnaw[1] = IO_long{LONG_MAX, -1};
  im.h->Gnaw[2] = IO_long{LONG_MAX / 3, -1};
  ASSERT_EQ(im.condition(), Success);
  for (float v : im.data())
    ASSERT_EQ(v, -1.0f);
}

// ---- Programs, factor and constant --------------------------------------------------

TEST(VornImageCondition, FactorQuadruplesVariancesConstantLeavesThem) {
  Image im(4, 1, {1, 2, -1, 3}, {1, 0.5f, 7, -1});
  im.dummy(-1.0f, 0.1f);
  im.h->Factor = IO_float{2.0f, -1};
  ASSERT_EQ(im.condition(), Success);
  EXPECT_EQ(im.data(), (std::vector<float>{2, 4, -1, 6}));
  EXPECT_EQ(im.var(), (std::vector<float>{4, 2, 28, -1})); // -1 stays unknown

  im.h->Factor = IO_float{1.0f, 0};
  im.h->Const = IO_float{10.0f, -1};
  ASSERT_EQ(im.condition(), Success);
  EXPECT_EQ(im.data(), (std::vector<float>{12, 14, -1, 16}));
  EXPECT_EQ(im.var(), (std::vector<float>{4, 2, 28, -1}));
}

// The value program of block 1 ('2*_i1val') doubles every valid pixel and
// multiplies each positive variance by 4; a dummy keeps its value and gets
// the variance -1; a variance that is not positive stays with a dummy in
// force and becomes 0 without one.
TEST(VornImageCondition, ValueProgramPropagatesVariances) {
  Program prog("i1val", "2*_i1val", "i1val");
  struct Case {
    float dummy;
    std::vector<float> data, var;
  } cases[] = {
      {-1.0f, {2, 6, -1, 10}, {4, 36, -1, 0}},
      {0.0f, {2, 6, -2, 10}, {4, 36, 4, 0}},
  };
  for (const Case &c : cases) {
    Image im(4, 1, {1, 3, -1, 5}, {1, 9, 1, 0});
    im.dummy(c.dummy, 0.1f);
    im.h->Val = prog.io();
    ASSERT_EQ(im.condition(), Success);
    im.h->Val = IO_prog{nullptr, 0}; // the test owns the program
    EXPECT_EQ(im.data(), c.data) << c.dummy;
    EXPECT_EQ(im.var(), c.var) << c.dummy;
  }
}

TEST(VornImageCondition, ConstantProgramHasNoError) {
  Program prog("i1val", "5", "i1val");
  Image im(2, 1, {1, -1}, {3, 3});
  im.dummy(-1.0f, 0.1f);
  im.h->Val = prog.io();
  ASSERT_EQ(im.condition(), Success);
  im.h->Val = IO_prog{nullptr, 0};
  EXPECT_EQ(im.data(), (std::vector<float>{5, -1}));
  EXPECT_EQ(im.var(), (std::vector<float>{0, -1}));
}

TEST(VornImageCondition, VarianceProgramSeesValueAndVariance) {
  Program prog("i1err", "_i1err+_i1val", "i1val", "i1err");
  Image im(3, 1, {1, -1, 4}, {2, 2, -5});
  im.dummy(-1.0f, 0.1f);
  im.h->ErrVal = prog.io();
  ASSERT_EQ(im.condition(), Success);
  im.h->ErrVal = IO_prog{nullptr, 0};
  EXPECT_EQ(im.var(), (std::vector<float>{3, -1, 4})); // negative variance as 0
}

// The order of the chain: the clip acts before the factor, the binning
// before the constant, the value program before the factor.
TEST(VornImageCondition, ChainRunsInItsOrder) {
  Program prog("i1val", "_i1val+1", "i1val");
  Image im(4, 1, {-2, 1, 3, 5});
  im.h->MinClip = IO_float{0.0f, -1}; // dummy 0: -2 becomes 0
  im.h->Bin[1] = IO_long{2, -1};      // 0 + 1, 3 + 5
  im.ave = IO_long{0, 1};
  im.h->Val = prog.io();              // + 1
  im.h->Factor = IO_float{-1.0f, -1}; // negated after the clip
  im.h->Const = IO_float{100.0f, -1}; // added once per binned pixel
  ASSERT_EQ(im.condition(), Success);
  im.h->Val = IO_prog{nullptr, 0};
  EXPECT_EQ(im.data(), (std::vector<float>{100 - 2, 100 - 9}));
}

// ---- Orientation -------------------------------------------------------------------

// A 3 x 2 image stored in orientation 2 (axis 1 reversed) comes out in
// orientation 1 with reversed rows and the centre mirrored; orientation 5
// (axes exchanged) transposes the array and exchanges the axis values.
TEST(VornImageCondition, ReorientationOfArrayAndHeader) {
  {
    Image im(3, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    im.h->Orientation = IO_long{2, 1};
    im.h->Offset[1] = IO_float{0.0f, 1};
    im.h->Center[1] = IO_float{1.0f, 1};
    ASSERT_EQ(im.condition(2), Success);
    EXPECT_EQ(im.data(), (std::vector<float>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(im.var(), (std::vector<float>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(im.h->Orientation.V, 1);
    EXPECT_FLOAT_EQ(im.h->Center[1].V, 2.0f); // 2 * 0 + 3 - 1
  }
  {
    Image im(3, 2, {1, 2, 3, 4, 5, 6});
    im.h->Orientation = IO_long{5, 1};
    im.h->PixSiz[1] = IO_float{1.0f, 1};
    im.h->PixSiz[2] = IO_float{2.0f, 1};
    ASSERT_EQ(im.condition(5), Success);
    EXPECT_EQ(im.h->Dim[1], 2);
    EXPECT_EQ(im.h->Dim[2], 3);
    EXPECT_EQ(im.data(), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_FLOAT_EQ(im.h->PixSiz[1].V, 2.0f);
    EXPECT_FLOAT_EQ(im.h->PixSiz[2].V, 1.0f);
    EXPECT_EQ(im.h->Orientation.V, 1);
  }
}

TEST(VornImageCondition, OrientationOutOfRangeFails) {
  Image im(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(im.condition(17), Failed);
  EXPECT_EQ(im.data(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

} // namespace
