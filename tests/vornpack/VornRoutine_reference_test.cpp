// VornRoutine_reference_test.cpp: reference systems (offsets, pixel sizes,
// needed header values, unusable maps), the output header update, and the
// coordinate ranges: the edge cases worked out by hand, the border rule as a
// table, a brute-force model of the ranges, and whole conversions of small
// images through the ranges and the area sums, looped as the conversion
// program loops.
// SPDX-License-Identifier: MIT
#include "vornpack/VornRoutine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "oxapack/ipol.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornOption.h"

namespace {

// Checks how header values become a linear map from pixel index to world coordinate, how the
// output header follows a change of pixel size, and which output pixels and input intervals a
// conversion has to run over. The per-image calls build on each other: GetReferenceParameters
// fills the offset and pixel-size arrays of an Images, UpdateImageParameters reads them to adjust
// the output header, and GetImageRange turns them into index ranges. Some tests run this chain
// through image_range, others fill the arrays by hand to try one step alone. Block 0 is the output
// unless a test says otherwise.
constexpr int kBlocks = 4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One coordinate of a header: dimension, offset, centre, bin size, pixel
// size, all set (flag 1).
struct Geo {
  // The cases below fill this by position, so {4, 2, 5, 3, 1e-4f} is 4 pixels, offset 2, centre 5,
  // bin size 3 and pixel size 1e-4. Changing the order of the members would silently change the
  // meaning of those lists.
  long dim;
  float offset, center, binsiz, pixsiz;
};

// A command block in reference system rsys and kBlocks header blocks
// (0 the output), with the offset and pixel-size arrays.
struct Images {
  CmdBlk cb{};
  ImgHeadBlk ihb[kBlocks];
  // Indexed by block number, one pair of arrays per coordinate. The centre of pixel i lies at
  // world (i + Off) * Ps and its borders at i - 0.5 and i + 0.5 in place of i: with offset 0.5 and
  // pixel size 1, pixel 0 covers [0, 1].
  double Off_1[kBlocks] = {}, Off_2[kBlocks] = {}, Ps_1[kBlocks] = {}, Ps_2[kBlocks] = {};

  explicit Images(long rsys) {
    cb.RSys = {rsys, -1};
    cb.ImgBlkLen = kBlocks;
    for (int b = 0; b < kBlocks; b++)
      init_header_block(ihb, b);
  }
  // Sets one coordinate, c being 1 or 2; Dim[0] holds the number of coordinates and not a size. A
  // test that runs both coordinates has to call this for each of them.
  void geo(int b, int c, const Geo &g) {
    ImgHeadBlk &h = ihb[b];
    h.Dim[0] = 2;
    h.Dim[c] = g.dim;
    h.Offset[c] = {g.offset, 1};
    h.Center[c] = {g.center, 1};
    h.BinSiz[c] = {g.binsiz, 1};
    h.PixSiz[c] = {g.pixsiz, 1};
  }
  void distance_and_wavelength(int b, float s, float w) {
    ihb[b].SampleDistance = {s, 1};
    ihb[b].WaveLength = {w, 1};
  }
};

// Results of GetImageRange for both coordinates.
struct Range {
  // Indexed by block like the arrays of Images, while Imin to DW belong to the output alone. A
  // range without pixels is told by Imax < Imin, and the other values are then not to be relied
  // on.
  double f1[kBlocks], f3[kBlocks], Df[kBlocks];
  long Imin, Imax;
  double Wmin, Wmax, DW;
};

// The calls of a per-image function for the output and inputs 1 .. n.
int image_range(Images &im, int n, Range r[2], int mode = 1) {
  // The order matters, since the second and third calls read the arrays that the first one fills,
  // and a failure ends the chain before the results in r are written. GetImageRange reports no
  // status, so Success here means that the two calls before it succeeded. Mode 1 takes the part
  // common to the images, mode 2 their hull.
  int status = -99;
  GetReferenceParameters(&im.cb, im.ihb, 0, n, im.Off_1, im.Off_2, im.Ps_1, im.Ps_2,
                         &status);
  if (status != Success) return status;
  UpdateImageParameters(&im.cb, im.ihb, 1, n, im.Off_1, im.Off_2, im.Ps_1, im.Ps_2,
                        &status);
  if (status != Success) return status;
  GetImageRange(&im.cb, im.ihb, 1, n, im.Off_1, im.Off_2, im.Ps_1, im.Ps_2, r[0].f1,
                r[0].f3, r[0].Df, r[1].f1, r[1].f3, r[1].Df, &r[0].Imin, &r[0].Imax,
                &r[1].Imin, &r[1].Imax, &r[0].Wmin, &r[0].Wmax, &r[0].DW, &r[1].Wmin,
                &r[1].Wmax, &r[1].DW, mode);
  return Success;
}

// ---------------------------------------------------------------------------
// Offsets and pixel sizes of the systems.

TEST(VornRoutineReference, OffsetAndPixelSizePerSystem) {
  // coordinate 1: O 2, C 5, B 3, P 1e-4; coordinate 2: O -1, C 0.5, B 2,
  // P 2e-4; distance 2, wavelength 1e-10 (wave number 10)
  struct Case {
    long rsys;
    // With O, C, B, P, S and W for the header values, the offset is 0.5 for Array, O + 0.5 for
    // Image, Region and Real, and O - C + 0.5 for the rest: 2 - 5 + 0.5 = -2.5. The pixel size is
    // B for Region, P for Real and Normal, P / S for Tangens, and P / S times the wave number for
    // Vorn: 1e-4 / 2 * 10 = 5e-4.
    double off_1, ps_1, off_2, ps_2;
  } cases[] = {
      {IO_Array, 0.5, 1, 0.5, 1},         {IO_Image, 2.5, 1, -0.5, 1},
      {IO_Center, -2.5, 1, -1, 1},        {IO_Region, 2.5, 3, -0.5, 2},
      {IO_Real, 2.5, 1e-4, -0.5, 2e-4},   {IO_Normal, -2.5, 1e-4, -1, 2e-4},
      {IO_Tangens, -2.5, 5e-5, -1, 1e-4}, {IO_Vorn, -2.5, 5e-4, -1, 1e-3},
  };
  for (const Case &c : cases) {
    Images im(c.rsys);
    im.geo(1, 1, {4, 2, 5, 3, 1e-4f});
    im.geo(1, 2, {4, -1, 0.5f, 2, 2e-4f});
    im.distance_and_wavelength(1, 2, 1e-10f);
    double off_1 = 99, ps_1 = 99, off_2 = 99, ps_2 = 99;
    int status = -99;
    GetReference(c.rsys, 1, im.ihb, &off_1, &off_2, &ps_1, &ps_2, &status);
    ASSERT_EQ(status, Success) << reftostr(c.rsys);
    // float header values: 7 digits
    EXPECT_NEAR(off_1, c.off_1, 1e-6) << reftostr(c.rsys);
    // Compared as a ratio, because the pixel sizes run from 5e-5 to 3 and one absolute tolerance
    // would be too loose for the small ones.
    EXPECT_NEAR(ps_1 / c.ps_1, 1, 1e-6) << reftostr(c.rsys);
    EXPECT_NEAR(off_2, c.off_2, 1e-6) << reftostr(c.rsys);
    EXPECT_NEAR(ps_2 / c.ps_2, 1, 1e-6) << reftostr(c.rsys);
  }
}

// Each header value left unset in turn: the systems that need it fail and
// name themselves, the others do not notice.
TEST(VornRoutineReference, NeededParameters) {
  struct Case {
    long rsys;
    const char *name;
    // Region does not list the bin size although its pixel size is taken from it: a bin size whose
    // flag is 0 is still used. Each letter stands for one flag that the switch below clears.
    const char *needs; // O offset, C centre, B bin size, P pixel size, S, W
  } cases[] = {
      {IO_Array, "Array", ""},         {IO_Image, "Image", "O"},
      {IO_Center, "Center", "OC"},     {IO_Region, "Region", "O"},
      {IO_Real, "Real", "OP"},         {IO_Normal, "Normal", "OCP"},
      {IO_Tangens, "Tangens", "OCPS"}, {IO_Vorn, "Vorn", "OCPSW"},
  };
  for (const Case &c : cases)
    for (char missing : std::string("OCBPSW")) {
      Images im(c.rsys);
      for (int k = 1; k <= 2; k++)
        im.geo(0, k, {4, 2, 5, 3, 1e-4f});
      im.distance_and_wavelength(0, 2, 1e-10f);
      ImgHeadBlk &h = im.ihb[0];
      switch (missing) {
      case 'O':
        h.Offset[1].I = 0;
        break;
      case 'C':
        h.Center[1].I = 0;
        break;
      case 'B':
        h.BinSiz[1].I = 0;
        break;
      case 'P':
        h.PixSiz[1].I = 0;
        break;
      case 'S':
        h.SampleDistance.I = 0;
        break;
      case 'W':
        h.WaveLength.I = 0;
        break;
      }
      // One letter is cleared per round, so a system has to fail exactly when that letter is in
      // its list; Array, with an empty list, succeeds in all six rounds.
      const bool needed = std::string(c.needs).find(missing) != std::string::npos;
      double off = 99, ps = 99;
      int status = -99;
      testing::internal::CaptureStderr();
      GetReferenceC(c.rsys, im.ihb, 1, 0, &off, &ps, &status);
      std::string err = testing::internal::GetCapturedStderr();
      SCOPED_TRACE(std::string(c.name) + " without " + missing);
      if (needed) {
        EXPECT_EQ(status, Failed);
        EXPECT_EQ(err, std::string("GetReferenceC : Missing parameters for the chosen "
                                   "reference system (") +
                           c.name + ")\n");
        // The start value 99 is still there: a failing call does not store a half-made offset.
        EXPECT_EQ(off, 99.0);
      } else {
        EXPECT_EQ(status, Success);
        EXPECT_EQ(err, "");
      }
      // coordinate 2 has everything it needs
      testing::internal::CaptureStderr();
      GetReferenceC(c.rsys, im.ihb, 2, 0, &off, &ps, &status);
      testing::internal::GetCapturedStderr();
      // The distance and the wavelength are shared by both coordinates, so a system that needs
      // them fails for coordinate 2 as well. The other flags were cleared for coordinate 1 alone.
      // The status still holds the first result here, so a Success after a Failed also shows that
      // the call resets it.
      EXPECT_EQ(status,
                missing == 'S' || missing == 'W' ? (needed ? Failed : Success) : Success);
    }
}

TEST(VornRoutineReference, UnknownSystemAndCoordinate) {
  Images im(IO_Image);
  im.geo(0, 1, {4, 0, 0, 1, 1});
  double off = 99, ps = 99;
  int status = -99;
  testing::internal::CaptureStderr();
  GetReferenceC(9, im.ihb, 1, 0, &off, &ps, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "GetReferenceC : Unknown reference system 9\n");
  EXPECT_EQ(status, Failed);
  testing::internal::CaptureStderr();
  // 0 and 9 lie on either side of the known systems, and neither may be taken for one of them.
  GetReferenceC(0, im.ihb, 1, 0, &off, &ps, &status);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, Failed);
  testing::internal::CaptureStderr();
  GetReferenceC(IO_Image, im.ihb, 3, 0, &off, &ps, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Undefined coordinate 3 in GetReferenceC\n");
  EXPECT_EQ(status, Failed);
  EXPECT_EQ(off, 99.0);
}

// A zero, tiny or non-finite pixel size, or a non-finite offset, would turn
// every coordinate into NaN or infinity: DivByZero, nothing stored.
TEST(VornRoutineReference, UnusableMapsFailWithDivByZero) {
  struct Case {
    const char *what;
    long rsys;
    // Spoils one value of an otherwise usable header. The flags stay set, so the failure comes
    // from the value and not from a missing parameter: distance 0 makes the Tangens pixel size
    // 1e-4 / 0, which is infinite.
    void (*edit)(ImgHeadBlk &);
  } cases[] = {
      {"-opix 0 0, real", IO_Real,
       [](ImgHeadBlk &h) {
         h.PixSiz[1] = {0, -1};
       }},
      {"sample distance 0, tangens", IO_Tangens,
       [](ImgHeadBlk &h) { h.SampleDistance.V = 0; }},
      {"wavelength 0, vorn", IO_Vorn, [](ImgHeadBlk &h) { h.WaveLength.V = 0; }},
      {"bin size 0, region", IO_Region, [](ImgHeadBlk &h) { h.BinSiz[1].V = 0; }},
      {"pixel size 1e-31, normal", IO_Normal,
       [](ImgHeadBlk &h) { h.PixSiz[1].V = 1e-31f; }},
      {"pixel size -0, real", IO_Real, [](ImgHeadBlk &h) { h.PixSiz[1].V = -0.0f; }},
      {"pixel size NaN, real", IO_Real,
       [](ImgHeadBlk &h) { h.PixSiz[1].V = static_cast<float>(kNaN); }},
      {"pixel size infinite, normal", IO_Normal,
       [](ImgHeadBlk &h) { h.PixSiz[1].V = kInf; }},
      {"distance infinite, tangens", IO_Tangens,
       [](ImgHeadBlk &h) { h.SampleDistance.V = kInf; }},
      {"wavelength infinite, vorn", IO_Vorn,
       [](ImgHeadBlk &h) { h.WaveLength.V = kInf; }},
      {"offset infinite, image", IO_Image, [](ImgHeadBlk &h) { h.Offset[1].V = -kInf; }},
      {"centre NaN, center", IO_Center,
       [](ImgHeadBlk &h) { h.Center[1].V = static_cast<float>(kNaN); }},
  };
  for (const Case &c : cases) {
    Images im(c.rsys);
    for (int k = 1; k <= 2; k++)
      im.geo(0, k, {4, 2, 5, 3, 1e-4f});
    im.distance_and_wavelength(0, 2, 1e-10f);
    c.edit(im.ihb[0]);
    double off = 99, ps = 99;
    int status = -99;
    GetReferenceC(c.rsys, im.ihb, 1, 0, &off, &ps, &status);
    EXPECT_EQ(status, DivByZero) << c.what;
    EXPECT_EQ(off, 99.0) << c.what;
    // Both results keep their start value, even where just one of the two is unusable, so a caller
    // does not get an offset that has no matching pixel size.
    EXPECT_EQ(ps, 99.0) << c.what;
    // the per-image calls stop there too
    GetReferenceParameters(&im.cb, im.ihb, 0, 1, im.Off_1, im.Off_2, im.Ps_1, im.Ps_2,
                           &status);
    EXPECT_EQ(status, DivByZero) << c.what;
  }
}

TEST(VornRoutineReference, UnusableMapIsReported) {
  Images im(IO_Tangens);
  im.geo(0, 1, {4, 2, 5, 3, 1e-4f});
  // Distance 0 makes the pixel size infinite while the offset stays finite at 2 - 5 + 0.5 = -2.5.
  // The report has to show both numbers, with the system, the block and the coordinate, so a user
  // can find the header value at fault.
  im.distance_and_wavelength(0, 0, 1e-10f);
  int status = -99;
  GetReferenceParameters(&im.cb, im.ihb, 0, 0, im.Off_1, im.Off_2, im.Ps_1, im.Ps_2,
                         &status);
  ASSERT_EQ(status, DivByZero);
  testing::internal::CaptureStderr();
  ReportVornStatus(status, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ROUTINE  : GetReferenceParametersC\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Tangens: block 0, coordinate 1: offset -2.5, pixel size inf\n"),
            std::string::npos)
      << err;
}

TEST(VornRoutineReference, OutputShiftAndTrace) {
  Images im(IO_Image);
  for (int b = 0; b < 2; b++)
    for (int k = 1; k <= 2; k++)
      im.geo(b, k, {4, 1, 0, 1, 1});
  // The shift is subtracted from the output offset: 1 + 0.5 - 3 = -1.5, while input block 1 keeps
  // 1.5. Coordinate 2 has a shift value too, but its flag is 0 and its offset stays 1.5.
  im.ihb[0].Shift[1] = {3, 1};
  im.ihb[0].Shift[2] = {0.5f, 0}; // not set: no shift
  im.cb.TestBit = 1;
  int status = -99;
  testing::internal::CaptureStdout();
  GetReferenceParametersC(IO_Image, &im.cb, im.ihb, 1, 0, 1, im.Off_1, im.Ps_1, &status);
  GetReferenceParametersC(IO_Image, &im.cb, im.ihb, 2, 0, 1, im.Off_2, im.Ps_2, &status);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetReferenceParametersC : Image\n"
                                                    "Off_1[0] = -1.5, Ps_1[0] =  1\n"
                                                    "Off_1[1] =  1.5, Ps_1[1] =  1\n"
                                                    "GetReferenceParametersC : Image\n"
                                                    "Off_2[0] =  1.5, Ps_2[0] =  1\n"
                                                    "Off_2[1] =  1.5, Ps_2[1] =  1\n");
  EXPECT_EQ(status, Success);
  // the shift belongs to the output: not applied without block 0
  im.cb.TestBit = 0;
  GetReferenceParametersC(IO_Image, &im.cb, im.ihb, 1, 1, 1, im.Off_1, im.Ps_1, &status);
  EXPECT_EQ(im.Off_1[1], 1.5);
  // Block 0 is outside the range 1 .. 1 of this call, so its entry is still the -1.5 of the
  // earlier call: entries outside the range are neither cleared nor shifted a second time.
  EXPECT_EQ(im.Off_1[0], -1.5);
  // an infinite shift leaves no usable output map
  im.ihb[0].Shift[1] = {kInf, -1};
  GetReferenceParametersC(IO_Image, &im.cb, im.ihb, 1, 0, 1, im.Off_1, im.Ps_1, &status);
  EXPECT_EQ(status, DivByZero);
}

// ---------------------------------------------------------------------------
// Output header update.

TEST(VornRoutineReference, UpdateLinearParameters) {
  // output pixel size in the reference system twice the input's: Bin 2
  struct Case {
    const char *what;
    long rsys;
    int flag; // flag of the output's values
    // The ratio of output to input pixel size is 2. Region multiplies the pixel size, 1e-4 to
    // 2e-4, and divides the centre, 4 to 2; Real multiplies the bin size, 3 to 6, and divides the
    // centre; Image and Normal change the bin size alone. In these systems the changed values are
    // ones the index map does not use, so the arrays computed before stay right. Flag -1 keeps a
    // value as the user gave it.
    float binsiz, pixsiz, center;
  } cases[] = {
      {"region: pixel size doubles, centre halves", IO_Region, 1, 3, 2e-4f, 2},
      {"region, values not set: changed too", IO_Region, 0, 3, 2e-4f, 2},
      {"region, values given by the user", IO_Region, -1, 3, 1e-4f, 4},
      {"real: bin size doubles, centre halves", IO_Real, 1, 6, 1e-4f, 2},
      {"real, values given by the user", IO_Real, -1, 3, 1e-4f, 4},
      {"image: bin size doubles", IO_Image, 1, 6, 1e-4f, 4},
      {"normal: bin size doubles", IO_Normal, 1, 6, 1e-4f, 4},
      {"vorn, values given by the user", IO_Vorn, -1, 3, 1e-4f, 4},
  };
  for (const Case &c : cases) {
    Images im(c.rsys);
    im.ihb[0].BinSiz[1] = {3, c.flag};
    im.ihb[0].PixSiz[1] = {1e-4f, c.flag};
    im.ihb[0].Center[1] = {4, c.flag};
    // Set by hand, so the ratio is known without going through the header values, which do not
    // have to agree with it here.
    im.Ps_1[0] = 2;
    im.Ps_1[1] = 1;
    int status = -99;
    UpdateLinearParameters(&im.cb, im.ihb, 1, 1, 0, 1, 1, im.Off_1, im.Off_2, im.Ps_1,
                           im.Ps_2, &status);
    EXPECT_EQ(status, Success) << c.what;
    EXPECT_EQ(im.ihb[0].BinSiz[1].V, c.binsiz) << c.what;
    EXPECT_FLOAT_EQ(im.ihb[0].PixSiz[1].V, c.pixsiz) << c.what;
    EXPECT_EQ(im.ihb[0].Center[1].V, c.center) << c.what;
    // The flag survives the change: a value that followed the map does not turn into one given by
    // the user, which a later update would leave alone.
    EXPECT_EQ(im.ihb[0].BinSiz[1].I, c.flag) << c.what;
    // coordinate 2 untouched
    EXPECT_EQ(im.ihb[0].BinSiz[2].V, 1.0f) << c.what;
  }
}

TEST(VornRoutineReference, UpdateLinearParametersLimits) {
  struct Case {
    const char *what;
    long rsys;
    int out, min, max;
    double ps_out, ps_in;
    // The first four cases have nothing to update and count as Success. A tiny ratio is refused
    // just where something is divided by it: Real would divide the centre, Image multiplies the
    // bin size to 3 * 1e-31 and goes on. The ratio 1e300 / 1e-300 overflows even a double, while
    // 1e30 / 1e-29 = 1e59 fits a double but makes a bin size beyond float.
    int status;
    float binsiz, center;
  } cases[] = {
      {"output is the first input", IO_Real, 1, 1, 1, 2, 1, Success, 3, 4},
      {"no output", IO_Real, -1, 1, 1, 2, 1, Success, 3, 4},
      {"no inputs", IO_Real, 0, 1, 0, 2, 1, Success, 3, 4},
      {"negative first input", IO_Real, 0, -1, 1, 2, 1, Success, 3, 4},
      {"input pixel size 0", IO_Real, 0, 1, 1, 2, 0, DivByZero, 3, 4},
      {"input pixel size 1e-31", IO_Image, 0, 1, 1, 2, 1e-31, DivByZero, 3, 4},
      {"ratio 1e-31, centre to divide", IO_Real, 0, 1, 1, 1e-31, 1, DivByZero, 3, 4},
      {"ratio 1e-31, no centre to divide", IO_Image, 0, 1, 1, 1e-31, 1, Success, 3e-31f,
       4},
      {"ratio infinite", IO_Image, 0, 1, 1, 1e300, 1e-300, DivByZero, 3, 4},
      {"new bin size beyond the float range", IO_Image, 0, 1, 1, 1e30, 1e-29, OutOfRange,
       3, 4},
      {"real: nothing changes, the centre neither", IO_Real, 0, 1, 1, 1e30, 1e-29,
       OutOfRange, 3, 4},
  };
  for (const Case &c : cases) {
    Images im(c.rsys);
    im.ihb[0].BinSiz[1] = {3, 1};
    im.ihb[0].Center[1] = {4, 1};
    im.Ps_1[0] = c.ps_out;
    im.Ps_1[1] = c.ps_in;
    int status = -99;
    UpdateLinearParameters(&im.cb, im.ihb, 1, 1, c.out, c.min, c.max, im.Off_1, im.Off_2,
                           im.Ps_1, im.Ps_2, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_FLOAT_EQ(im.ihb[0].BinSiz[1].V, c.binsiz) << c.what;
    // In the last Real case the centre alone could be divided, but it has to stay at 4 because the
    // bin size cannot be stored: the new values go into the header together or not at all.
    EXPECT_EQ(im.ihb[0].Center[1].V, c.center) << c.what;
  }
  Images im(IO_Real);
  int status = -99;
  testing::internal::CaptureStderr();
  UpdateLinearParameters(&im.cb, im.ihb, 3, 1, 0, 1, 1, im.Off_1, im.Off_2, im.Ps_1,
                         im.Ps_2, &status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Undefined output coordinate 3 in UpdateLinearParameters\n");
  EXPECT_EQ(status, Failed);
}

// ---------------------------------------------------------------------------
// Ranges.

// Coordinate 1 of output and input as given, coordinate 2 the same plain
// 2 pixels for both; the calls of a per-image function with one input.
TEST(VornRoutineRange, EdgeCases) {
  struct Case {
    const char *what;
    long rsys;
    float shift_1;
    Geo out, in;
    long imin, imax;   // imax < imin: no pixel
    // Index positions in the input, pixel 0 reaching from -0.5 to 0.5. With a shift of 3 the
    // output covers world [-3, 2] and the input [0, 5]; the common part [0, 2] is output pixels 3
    // and 4 and the input from -0.5 to 1.5.
    double f1, f3, df; // of the input
  } cases[] = {
      // clang-format off
      // system, shift_1; output, input: dim, offset, centre, bin size, pixel size;
      // imin, imax; f1, f3, Df of the input
      {"same header, image system",
       IO_Image,   0, {5, 0, 0, 1, 1},     {5, 0, 0, 1, 1},      0,  4, -0.5,   4.5,   1},
      {"same header, offsets 7",
       IO_Image,   0, {5, 7, 0, 1, 1},     {5, 7, 0, 1, 1},      0,  4, -0.5,   4.5,   1},
      {"output binned by 2, region system",
       IO_Region,  0, {2, 0, 0, 2, 1},     {4, 0, 0, 1, 1},      0,  1, -0.5,   3.5,   2},
      {"output pixel twice the input's, real system",
       IO_Real,    0, {3, 0, 0, 1, 2e-4f}, {6, 0, 0, 1, 1e-4f},  0,  2, -0.5,   5.5,   2},
      {"-shft 3 0, image system",
       IO_Image,   3, {5, 0, 0, 1, 1},     {5, 0, 0, 1, 1},      3,  4, -0.5,   1.5,   1},
      {"-shft -1 0, image system",
       IO_Image,  -1, {5, 0, 0, 1, 1},     {5, 0, 0, 1, 1},      0,  3,  0.5,   4.5,   1},
      {"array system ignores offsets and centres",
       IO_Array,   0, {5, 0, 0, 1, 1},     {3, 10, 3, 1, 1},     0,  2, -0.5,   2.5,   1},
      {"image system honours the offset",
       IO_Image,   0, {20, 0, 0, 1, 1},    {3, 10, 3, 1, 1},    10, 12, -0.5,   2.5,   1},
      {"center system lays the centres over each other",
       IO_Center,  0, {10, 0, 5, 1, 1},    {4, 0, 1, 1, 1},      4,  7, -0.5,   3.5,   1},
      {"input pixel size of the opposite sign, real system",
       IO_Real,    0, {4, 0, 0, 1, 1},     {4, -4, 0, 1, -1},    0,  3,  3.5,  -0.5,  -1},
      {"input partly beside the output",
       IO_Image,   0, {5, 0, 0, 1, 1},     {5, 2.25f, 0, 1, 1},  2,  4, -0.75,  2.25,  1},
      {"input beside the output",
       IO_Image,   0, {5, 0, 0, 1, 1},     {5, 7, 0, 1, 1},      0, -1,  0,     0,     0},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Images im(c.rsys);
    im.geo(0, 1, c.out);
    im.geo(1, 1, c.in);
    for (int b = 0; b < 2; b++)
      im.geo(b, 2, {2, 0, 0, 1, 1});
    // Flag -1 stands for a shift given by the user; without a shift the flag stays as
    // init_header_block left it.
    if (c.shift_1 != 0) im.ihb[0].Shift[1] = {c.shift_1, -1};
    Range r[2];
    ASSERT_EQ(image_range(im, 1, r), Success);
    if (c.imax < c.imin) {
      EXPECT_LT(r[0].Imax, r[0].Imin);
    } else {
      EXPECT_EQ(r[0].Imin, c.imin);
      EXPECT_EQ(r[0].Imax, c.imax);
      // The input interval belongs to whole output pixels, so it may begin before the input does.
      // With input offset 2.25 the common part starts at world 2.25 inside output pixel 2, whose
      // border at 2 is input index 2 - 2.25 - 0.5 = -0.75.
      EXPECT_NEAR(r[0].f1[1], c.f1, 1e-9);
      EXPECT_NEAR(r[0].f3[1], c.f3, 1e-9);
      EXPECT_NEAR(r[0].Df[1], c.df, 1e-9);
      EXPECT_EQ(r[0].f1[0], c.imin - 0.5);
      EXPECT_EQ(r[0].f3[0], c.imax + 0.5);
      EXPECT_EQ(r[0].Df[0], 1.0);
    }
    // Coordinate 2 is the same in each case and has to keep its full range, even when coordinate 1
    // has no pixel left.
    EXPECT_EQ(r[1].Imin, 0);
    EXPECT_EQ(r[1].Imax, 1);
    EXPECT_EQ(r[1].f1[1], -0.5);
    EXPECT_EQ(r[1].f3[1], 1.5);
    EXPECT_EQ(r[1].Df[1], 1.0);
  }
}

TEST(VornRoutineRange, WorldValuesOfTheOutputPixels) {
  // real system, output offset 2, pixel size 0.5: pixel i at (i + 2.5) / 2
  Images im(IO_Real);
  im.geo(0, 1, {6, 2, 0, 1, 0.5f});
  im.geo(1, 1, {12, 4, 0, 1, 0.25f});
  for (int b = 0; b < 2; b++)
    im.geo(b, 2, {2, 0, 0, 1, 1});
  Range r[2];
  ASSERT_EQ(image_range(im, 1, r), Success);
  // input covers [1, 4], output [1, 4]
  EXPECT_EQ(r[0].Imin, 0);
  EXPECT_EQ(r[0].Imax, 5);
  // These are the centres of the first and last pixel, not the borders of the range: (0 + 2.5) *
  // 0.5 = 1.25 and (5 + 2.5) * 0.5 = 3.75, whereas the borders lie at 1 and 4.
  EXPECT_EQ(r[0].Wmin, 1.25);
  EXPECT_EQ(r[0].Wmax, 3.75);
  EXPECT_EQ(r[0].DW, 0.5);
  EXPECT_EQ(r[0].Df[1], 2.0);
}

// Where an interval's ends fall: the output is 10 pixels, pixel i covering
// the world interval [i, i + 1] (pixel size 1) or [-(i + 1), -i] (pixel
// size -1); the interval is given as user limits in mode 1.
TEST(VornRoutineRange, BorderRule) {
  struct Case {
    const char *what;
    // The limits count in world coordinates and in either order. For pixel size 1 the limits 2.2
    // and 4.8 touch pixels 2 to 4, while 1.9 and 5.1 reach just into pixels 1 and 5. For pixel
    // size -1 the interval [-5, -2] is again pixels 2 to 4, as pixel 2 covers [-3, -2].
    double ps, w1, w3;
    long imin, imax; // imax < imin: no pixel
  } cases[] = {
      {"ends exactly between pixels: upper pixel below, lower pixel above", 1, 2, 5, 2,
       4},
      {"ends inside pixels: the partial pixels count", 1, 2.2, 4.8, 2, 4},
      {"ends just beyond borders", 1, 1.9, 5.1, 1, 5},
      {"limits given upper first", 1, 5, 2, 2, 4},
      {"one pixel exactly", 1, 3, 4, 3, 3},
      {"zero length inside a pixel", 1, 3.5, 3.5, 3, 3},
      {"zero length on a border: no pixel", 1, 3, 3, 0, -1},
      {"beyond both ends: clipped", 1, -5, 20, 0, 9},
      {"huge limits: clipped", 1, -1e300, 1e300, 0, 9},
      {"ending at the output's lower border", 1, -5, 0, 0, -1},
      {"starting at the output's upper border", 1, 10, 15, 0, -1},
      {"above the output", 1, 12, 15, 0, -1},
      {"below the output", 1, -15, -12, 0, -1},
      {"a NaN limit counts as not given", 1, kNaN, 5, 0, 4},
      {"infinite upper limit", 1, 2, std::numeric_limits<double>::infinity(), 2, 9},
      {"negative pixel size, ends between pixels", -1, -5, -2, 2, 4},
      {"negative pixel size, ends inside pixels", -1, -4.8, -2.2, 2, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Images im(IO_Image);
    im.ihb[0].Dim[1] = 10;
    // Offset and pixel size are written into the arrays directly, since GetLinearRange works from
    // them and the dimension; the header needs no offset or pixel size of its own for this.
    im.Off_1[0] = 0.5;
    im.Ps_1[0] = c.ps;
    double f1[kBlocks], f3[kBlocks], Df[kBlocks], Wmin, Wmax, DW;
    long Imin, Imax;
    // no inputs (1 .. 0): the output's own interval and the user limits
    GetLinearRange(&im.cb, im.ihb, 1, 1, 0, 1, 0, 1, c.w1, 1, c.w3, im.Off_1, im.Ps_1,
                   im.Off_2, im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax, &DW, 1);
    if (c.imax < c.imin) {
      EXPECT_LT(Imax, Imin);
      // The empty result stays next to the 10 pixels even for limits far away, so a loop from Imin
      // to Imax ends at once without an index far outside the image.
      EXPECT_GE(Imax, -1);
      EXPECT_LE(Imin, 10);
    } else {
      EXPECT_EQ(Imin, c.imin);
      EXPECT_EQ(Imax, c.imax);
      EXPECT_EQ(f1[0], c.imin - 0.5);
      EXPECT_EQ(Df[0], 1.0);
      EXPECT_EQ(DW, c.ps);
    }
  }
}

// Mode 1 with images that have no part in common: no output pixel, even
// where a third image covers the gap between them.
TEST(VornRoutineRange, DisjointImagesHaveNoCommonPixel) {
  Images im(IO_Image);
  im.geo(0, 1, {30, 0, 0, 1, 1});  // [0, 30]
  im.geo(1, 1, {10, 0, 0, 1, 1});  // [0, 10]
  im.geo(2, 1, {10, 20, 0, 1, 1}); // [20, 30]
  for (int b = 0; b < 3; b++)
    im.geo(b, 2, {1, 0, 0, 1, 1});
  Range r[2];
  ASSERT_EQ(image_range(im, 2, r, 1), Success);
  // The two inputs leave W1 = 20 and W3 = 10, an interval turned inside out. It must not be put
  // back in order, or pixels 10 to 19 would be taken although neither input has data there.
  EXPECT_LT(r[0].Imax, r[0].Imin);
  // mode 2 joins them
  ASSERT_EQ(image_range(im, 2, r, 2), Success);
  EXPECT_EQ(r[0].Imin, 0);
  EXPECT_EQ(r[0].Imax, 29);
  // Mode 2 starts at world 0, which is 20 pixels before the first border of block 2: 0 - 20 - 0.5
  // = -20.5. Index positions outside an image are normal in this mode.
  EXPECT_EQ(r[0].f1[2], -20.5);
  // an image left out of the ranges does not count
  DoNotScaleWith(im.ihb, 2);
  ASSERT_EQ(image_range(im, 2, r, 1), Success);
  EXPECT_EQ(r[0].Imin, 0);
  EXPECT_EQ(r[0].Imax, 9);
}

// A brute-force model: the world intervals of the images, their common part
// (mode 1) or their hull (mode 2) with the user's limits, and every output
// pixel tested for an overlap of positive length.  The input interval of
// every output pixel must be the index image of its world borders.
TEST(VornRoutineRange, AgreesWithABruteForceModel) {
  // The fixed seed makes a failing trial repeatable with the same standard library; the
  // distributions may draw other numbers from it in another one.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> offset(-8, 8), size(0.3, 3), limit(-25, 25);
  std::uniform_int_distribution<int> dim(0, 12), inputs(1, kBlocks - 1), coin(0, 9);
  int nonempty = 0, empty = 0;
  for (int trial = 0; trial < 3000; trial++) {
    Images im(IO_Image);
    const int n = inputs(rng);
    for (int b = 0; b <= n; b++) {
      // inputs of at least one pixel: an empty input would put a point
      // exactly on a border of the output
      im.ihb[b].Dim[1] = std::max(dim(rng), b > 0 ? 1 : 0);
      im.Off_1[b] = offset(rng);
      // About three in ten pixel sizes are negative, so mirrored outputs and inputs are mixed
      // freely. The size stays at 0.3 or more, which keeps the divisions below well away from
      // zero.
      im.Ps_1[b] = size(rng) * (coin(rng) < 3 ? -1 : 1);
      if (b > 0 && coin(rng) == 0) DoNotScaleWith(im.ihb, b);
    }
    const int mode = coin(rng) < 5 ? 1 : 2;
    const int w1i = coin(rng) < 3, w3i = coin(rng) < 3;
    const double w1 = limit(rng), w3 = limit(rng);

    // World borders of a whole image in rising order. With a negative pixel size the first pixel
    // has the larger world value, hence the min and max.
    auto interval = [&](int b, double *lo, double *hi) {
      double a = (im.Off_1[b] - 0.5) * im.Ps_1[b];
      double z = (static_cast<double>(im.ihb[b].Dim[1]) - 0.5 + im.Off_1[b]) * im.Ps_1[b];
      *lo = std::min(a, z);
      *hi = std::max(a, z);
    };
    double W1, W3;
    interval(0, &W1, &W3);
    for (int b = 1; b <= n; b++) {
      // Such an image neither narrows nor widens the interval, just as GetLinearRange is expected
      // to leave it out; the output itself always counts, because the loop starts at 1.
      if (im.ihb[b].DoNotScale) continue;
      double lo, hi;
      interval(b, &lo, &hi);
      W1 = mode == 1 ? std::max(W1, lo) : std::min(W1, lo);
      W3 = mode == 1 ? std::min(W3, hi) : std::max(W3, hi);
    }
    // A limit that was not given is replaced by the border found from the images. With images
    // covering [0, 10] and just a lower limit of 12, the pair is 12 and 10: mode 1 shrinks the
    // interval to the point 10, mode 2 widens it to [0, 12].
    const double u1 = w1i ? w1 : W1, u3 = w3i ? w3 : W3;
    if (mode == 1) {
      W1 = std::max(W1, std::min(u1, u3));
      W3 = std::min(W3, std::max(u1, u3));
    } else {
      W1 = std::min(W1, std::min(u1, u3));
      W3 = std::max(W3, std::max(u1, u3));
    }
    long first = -1, last = -1;
    for (long j = 0; j < im.ihb[0].Dim[1]; j++) {
      double a = (j - 0.5 + im.Off_1[0]) * im.Ps_1[0];
      double z = (j + 0.5 + im.Off_1[0]) * im.Ps_1[0];
      // Touching at a border is an overlap of length 0 and does not count, and an interval turned
      // inside out gives a negative length. Pixels with a positive overlap are contiguous, so the
      // first and the last describe them all.
      if (std::min(std::max(a, z), W3) - std::max(std::min(a, z), W1) > 0) {
        if (first < 0) first = j;
        last = j;
      }
    }

    double f1[kBlocks], f3[kBlocks], Df[kBlocks], Wmin, Wmax, DW;
    long Imin, Imax;
    GetLinearRange(&im.cb, im.ihb, 1, 1, 0, 1, n, w1i, w1, w3i, w3, im.Off_1, im.Ps_1,
                   im.Off_2, im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax, &DW, mode);
    SCOPED_TRACE("trial " + std::to_string(trial));
    // An interval of length zero has no overlap with a pixel in the model, though GetLinearRange
    // may still return the one pixel around it, so the trial is checked loosely and left before
    // the exact comparison.
    if (W1 == W3) {
      // a user's limit beside the images leaves one of their borders: at
      // most the pixel that this point lies in (the border rule's table has
      // the exact cases)
      EXPECT_LE(Imax, Imin);
      continue;
    }
    if (first < 0) {
      empty++;
      EXPECT_LT(Imax, Imin);
      continue;
    }
    nonempty++;
    ASSERT_EQ(Imin, first);
    ASSERT_EQ(Imax, last);
    EXPECT_NEAR(DW, im.Ps_1[0], 1e-12);
    EXPECT_NEAR(Wmin, (Imin + im.Off_1[0]) * im.Ps_1[0], 1e-12);
    for (int b = 1; b <= n; b++) {
      if (im.ihb[b].DoNotScale) continue;
      // The lower border of the first output pixel and the upper border of the last. The map is
      // linear, so agreement at these two ends also covers the borders between them.
      for (long j : {Imin, Imax + 1}) {
        double world = (j - 0.5 + im.Off_1[0]) * im.Ps_1[0];
        // Inverts world = (index + Off) * Ps for the input block, which gives the index that the
        // start value and the steps have to reach.
        double expected = world / im.Ps_1[b] - im.Off_1[b];
        EXPECT_NEAR(f1[b] + static_cast<double>(j - Imin) * Df[b], expected, 1e-9)
            << "block " << b << ", border of pixel " << j;
      }
    }
  }
  // both kinds of outcome were exercised
  EXPECT_GT(nonempty, 1000);
  EXPECT_GT(empty, 100);
}

TEST(VornRoutineRange, ProgrammingErrorsEndTheProcess) {
  Images im(IO_Image);
  im.geo(0, 1, {4, 0, 0, 1, 1});
  double f1[kBlocks], f3[kBlocks], Df[kBlocks], Wmin, Wmax, DW, W1, W3;
  long Imin, Imax;
  // These calls end the process instead of returning a status, so each runs in a child process of
  // the test framework, and the changes it makes to im or the results are lost to the lines after
  // it.
  EXPECT_EXIT(GetSmallRectangle(&im.cb, im.ihb, 1, 3, 0, 1, 0, im.Off_1, im.Ps_1,
                                im.Off_2, im.Ps_2, &W1, &W3),
              testing::ExitedWithCode(255),
              "ERROR: Undefined input coordinate 3 in GetSmallRectangle\n");
  EXPECT_EXIT(GetLargeRectangle(&im.cb, im.ihb, 0, 1, 0, 1, 0, im.Off_1, im.Ps_1,
                                im.Off_2, im.Ps_2, &W1, &W3),
              testing::ExitedWithCode(255),
              "ERROR: Undefined output coordinate 0 in GetLargeRectangle\n");
  EXPECT_EXIT(GetLinearRange(&im.cb, im.ihb, 0, 1, 0, 1, 0, 0, 0, 0, 0, im.Off_1, im.Ps_1,
                             im.Off_2, im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax,
                             &DW, 1),
              testing::ExitedWithCode(255),
              "ERROR: Undefined output coordinate 0 in GetLinearRange\n");
  EXPECT_EXIT(GetLinearRange(&im.cb, im.ihb, 1, 1, 0, 1, 0, 0, 0, 0, 0, im.Off_1, im.Ps_1,
                             im.Off_2, im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax,
                             &DW, 3),
              testing::ExitedWithCode(255), "GetLinearRange : undefined mode 3\n");
  // without an output the output coordinate is not looked at
  im.Off_1[0] = 0.5;
  im.Ps_1[0] = 1;
  // Output -1 means that there is none, and block 0 serves as the one input. The hull is its own 4
  // pixels, -0.5 to 3.5 in index positions, while the output range is empty with Imax -1. Output
  // coordinate 0, an error above, passes here.
  GetLinearRange(&im.cb, im.ihb, 0, 1, -1, 0, 0, 0, 0, 0, 0, im.Off_1, im.Ps_1, im.Off_2,
                 im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax, &DW, 2);
  EXPECT_EQ(f1[0], -0.5);
  EXPECT_EQ(f3[0], 3.5);
  EXPECT_EQ(Imax, -1);
}

TEST(VornRoutineRange, Trace) {
  Images im(IO_Image);
  im.geo(0, 1, {2, 0, 0, 1, 1});
  im.geo(1, 1, {2, 0, 0, 1, 1});
  int status = -99;
  GetReferenceParametersC(IO_Image, &im.cb, im.ihb, 1, 0, 1, im.Off_1, im.Ps_1, &status);
  ASSERT_EQ(status, Success);
  // Turned on after the reference call, which has a trace of its own, and before the capture, so
  // the text compared is that of GetLinearRange alone.
  im.cb.TestBit = 2;
  double f1[kBlocks], f3[kBlocks], Df[kBlocks], Wmin, Wmax, DW;
  long Imin, Imax;
  testing::internal::CaptureStdout();
  // The upper limit 1.5 ends inside output pixel 1. The trace shows the limit first, with index
  // 1.5 - 0.5 = 1, and then the interval widened to the whole pixel, W3 = 2 and index 1.5; the
  // input is run over that widened interval.
  GetLinearRange(&im.cb, im.ihb, 1, 1, 0, 1, 1, 0, 0, 1, 1.5, im.Off_1, im.Ps_1, im.Off_2,
                 im.Ps_2, f1, f3, Df, &Imin, &Imax, &Wmin, &Wmax, &DW, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetLinearRange : mode=1 (OutCoordinate 1, InCoordinate 1)\n"
            "W1In = (none), W3In = 1.5 \n"
            " Begin intermediate results\n"
            "       W1 = 0,      W3 = 1.5\n"
            "  f1[  0] = -0.5, f3[  0] = 1\n"
            " End intermediate results\n"
            " Output image\n"
            "         W1 = 0,      W3 = 2\n"
            "    f1[  0] = -0.5, f3[  0] = 1.5, Df[  0] = 1\n"
            "  fmin      = 0, fmax    = 1\n"
            "  Imin      = 0, Imax    = 1\n"
            "       Wmin = 0.5,    Wmax = 1.5 ,   DW = 1\n"
            " Input images\n"
            "         W1 = 0,      W3 = 2\n"
            "    f1[  1] = -0.5, f3[  1] = 1.5, Df[  1] = 1\n");
}

// ---------------------------------------------------------------------------
// Whole conversions: the ranges of one input, then every output pixel the
// area sum of the input over [u, u + Df] x [w, w + Df], u and w advanced by
// repeated addition.

struct Conversion {
  std::vector<float> out;
  int status;
};

Conversion convert(Images &im, const std::vector<float> &in, bool ave) {
  ImgHeadBlk &o = im.ihb[0], &i = im.ihb[1];
  // The input is just read here; the cast is needed because Data is not a pointer to const. The
  // header keeps the pointer after the return, so the vector has to live as long as im is used.
  i.Data = const_cast<float *>(in.data());
  // The output starts out filled with the dummy, so pixels outside the range, or without a sum
  // from the input, show up as dummies in the result.
  Conversion c{std::vector<float>(static_cast<size_t>(o.Dim[1] * o.Dim[2]), o.Dummy.V),
               Success};
  Range r[2];
  c.status = image_range(im, 1, r);
  if (c.status != Success) return c;
  double w = r[1].f1[1];
  // An empty range, Imax < Imin, skips the loop, so the output remains all dummy and the status is
  // still Success.
  for (long i_2 = r[1].Imin; i_2 <= r[1].Imax; i_2++) {
    // Has to start again in each row, since u moves along coordinate 1 with every pixel, whether
    // or not Isum2ldw found something to add up there.
    double u = r[0].f1[1];
    for (long i_1 = r[0].Imin; i_1 <= r[0].Imax; i_1++) {
      double sum, weight;
      if (Isum2ldw(i.Data, i.Dim[1], i.Dim[2], i.Dummy.V, i.DDummy.V, u, w,
                   u + r[0].Df[1], w + r[1].Df[1], &sum, &weight))
        UPDATE(c.out[static_cast<size_t>(i_1 + i_2 * o.Dim[1])], ave ? sum / weight : sum,
               o.Dummy.V, o.DDummy.V);
      u += r[0].Df[1];
    }
    w += r[1].Df[1];
  }
  return c;
}

TEST(VornRoutineRange, Conversions) {
  const std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 6 x 2
  const float d = -1;
  struct Case {
    const char *what;
    long rsys;
    float shift_1;
    Geo out_1, out_2, in_1, in_2;
    bool ave;
    // The values 1 to 12 run along coordinate 1 first, 6 to a row. Binned by 2 x 2, the first
    // output pixel is 1 + 2 + 7 + 8 = 18, a sum and not a mean. The copies must be exact, as the
    // arrays are compared without a tolerance.
    std::vector<float> expected;
  } cases[] = {
      // clang-format off
      // what, system, shift; output coordinates 1 and 2, input coordinates 1 and 2; means
      {"same header: a copy", IO_Image, 0,
       {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, false,
       in},
      {"-shft 3 0: the content moves 3 pixels up", IO_Image, 3,
       {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, false,
       {d, d, d, 1, 2, 3,
        d, d, d, 7, 8, 9}},
      {"output binned by 2 x 2, region system: block sums", IO_Region, 0,
       {3, 0, 0, 2, 1}, {1, 0, 0, 2, 1}, {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, false,
       {1 + 2 + 7 + 8, 3 + 4 + 9 + 10, 5 + 6 + 11 + 12}},
      {"array system: pixel by pixel despite offset and centre", IO_Array, 0,
       {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {6, 4, 2, 1, 1}, {2, -3, 1, 1, 1}, false,
       in},
      {"input offset 2 in the image system", IO_Image, 0,
       {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {6, 2, 0, 1, 1}, {2, 0, 0, 1, 1}, false,
       {d, d, 1, 2, 3, 4,
        d, d, 7, 8, 9, 10}},
      {"input pixel size of the opposite sign: mirrored (means)", IO_Real, 0,
       {6, 0, 0, 1, 1}, {2, 0, 0, 1, 1}, {6, -6, 0, 1, -1}, {2, 0, 0, 1, 1}, true,
       {6, 5, 4, 3, 2, 1,
        12, 11, 10, 9, 8, 7}},
      // clang-format on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Images im(c.rsys);
    im.geo(0, 1, c.out_1);
    im.geo(0, 2, c.out_2);
    im.geo(1, 1, c.in_1);
    im.geo(1, 2, c.in_2);
    im.ihb[0].Dummy = {d, 1};
    im.ihb[0].DDummy = {0.1f, 1};
    if (c.shift_1 != 0) im.ihb[0].Shift[1] = {c.shift_1, -1};
    Conversion r = convert(im, in, c.ave);
    ASSERT_EQ(r.status, Success);
    EXPECT_EQ(r.out, c.expected);
  }
}

// The output binned by 2 in the region system: the output pixel size
// doubles and the centre halves, unless the user gave them.
TEST(VornRoutineRange, BinnedOutputHeader) {
  for (int flag : {1, -1}) {
    Images im(IO_Region);
    im.geo(0, 1, {2, 0, 3, 2, 1e-4f});
    im.geo(0, 2, {1, 0, 1, 2, 1e-4f});
    im.geo(1, 1, {4, 0, 3, 1, 1e-4f});
    im.geo(1, 2, {2, 0, 1, 1, 1e-4f});
    for (int c = 1; c <= 2; c++) {
      // The flag is changed for the pixel size and the centre alone. With flag 1 they follow the
      // ratio 2 / 1: the pixel size becomes 2e-4 and centre 3 becomes 1.5. The bin size is the
      // system's own unit and stays 2 in both rounds.
      im.ihb[0].PixSiz[c].I = flag;
      im.ihb[0].Center[c].I = flag;
    }
    Range r[2];
    ASSERT_EQ(image_range(im, 1, r), Success);
    EXPECT_EQ(r[0].Df[1], 2.0);
    EXPECT_EQ(r[1].Df[1], 2.0);
    const bool user = flag < 0;
    EXPECT_FLOAT_EQ(im.ihb[0].PixSiz[1].V, user ? 1e-4f : 2e-4f) << flag;
    EXPECT_FLOAT_EQ(im.ihb[0].PixSiz[2].V, user ? 1e-4f : 2e-4f) << flag;
    EXPECT_EQ(im.ihb[0].Center[1].V, user ? 3.0f : 1.5f) << flag;
    EXPECT_EQ(im.ihb[0].Center[2].V, user ? 1.0f : 0.5f) << flag;
    EXPECT_EQ(im.ihb[0].BinSiz[1].V, 2.0f);
  }
}

// The systems that need a distance and a wavelength, through the calls of a
// per-image function.
TEST(VornRoutineRange, TangensWithoutWavelengthVornWithout) {
  for (long rsys : {IO_Tangens, IO_Vorn}) {
    Images im(rsys);
    for (int b = 0; b < 2; b++) {
      for (int c = 1; c <= 2; c++)
        im.geo(b, c, {4, 0, 2, 1, 1e-4f});
      // The distance is set and the wavelength is not. Tangens needs just the distance and maps
      // the equal headers pixel by pixel; Vorn has to stop at the first call of the chain, before
      // r is filled.
      im.ihb[b].SampleDistance = {0.5f, 1};
    }
    Range r[2];
    testing::internal::CaptureStderr();
    int status = image_range(im, 1, r);
    std::string err = testing::internal::GetCapturedStderr();
    if (rsys == IO_Tangens) {
      EXPECT_EQ(status, Success);
      EXPECT_EQ(r[0].Imin, 0);
      EXPECT_EQ(r[0].Imax, 3);
      EXPECT_NEAR(r[0].Df[1], 1.0, 1e-12);
    } else {
      EXPECT_EQ(status, Failed);
      EXPECT_EQ(err, "GetReferenceC : Missing parameters for the chosen reference "
                     "system (Vorn)\n");
    }
  }
}

} // namespace
