// VornRoutine_affine_test.cpp: affine re-mapping between two header blocks
// with the map in world coordinates: the data moved as worked out by hand,
// the output header brought along, and the failures.
// SPDX-License-Identifier: MIT
#include "vornpack/VornRoutine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornOption.h"

namespace {

// Checks Affine, which re-maps the pixels of one header block into another, by comparing output
// arrays with values worked out by hand. A test builds a Blocks, changes the header values it is
// about, maps block 1 into block 0 and then looks at the output pixels, the output header, the
// status or the printed text. The map works on world coordinates, so the reference system in the
// command block decides what a shift or scale means in pixels. The headers point into the vectors
// of the same Blocks, so these must keep their storage until the call is done.
constexpr float kDummy = -1.0f;
constexpr float d = kDummy;

// Block 1 the input, block 0 the output; both d_1 x d_2 unless given.
struct Blocks {
  CmdBlk cb{};
  ImgHeadBlk ihb[2];
  // The headers hold raw pointers into these vectors. Giving one more values than it was sized for
  // may move its storage and leave the header pointing at the old one, and a copied Blocks would
  // still point at the vectors of the original.
  std::vector<float> in, invar, out, outvar;

  // Sets up offset 0, bin size 1 and pixel size 1e-4 in both blocks, so that a test has to change
  // just the value it is about. The centres keep flag 0, not set, until centre() gives them.
  Blocks(long rsys, long d_1, long d_2, long od_1, long od_2) {
    cb.RSys = {rsys, -1};
    cb.ImgBlkLen = 2;
    for (int b = 0; b < 2; b++) {
      init_header_block(ihb, b);
      ImgHeadBlk &h = ihb[b];
      h.I = 1;
      h.Dim[0] = 2;
      h.Dummy = {kDummy, 1};
      h.DDummy = {0.1f, 1};
      for (int c = 1; c <= 2; c++) {
        h.Offset[c] = {0, 1};
        h.Center[c] = {0, 0};
        h.BinSiz[c] = {1, 1};
        h.PixSiz[c] = {1e-4f, 1};
      }
    }
    ihb[1].Dim[1] = d_1;
    ihb[1].Dim[2] = d_2;
    ihb[0].Dim[1] = od_1;
    ihb[0].Dim[2] = od_2;
    in.resize(static_cast<size_t>(d_1 * d_2));
    // The input is a ramp, pixel (i_1, i_2) holding i_1 + d_1 * i_2, so an expected value tells
    // which input pixel it came from: in a 4 x 3 block the value 6 is pixel (2, 1).
    for (size_t k = 0; k < in.size(); k++)
      in[k] = static_cast<float>(k);
    invar.assign(in.size(), 0.5f);
    // 42 is neither the dummy nor a value the expected arrays contain, so a pixel that was not
    // written can be told from one that was set to the dummy.
    out.assign(static_cast<size_t>(od_1 * od_2), 42.0f);
    outvar.assign(out.size(), 42.0f);
    ihb[1].Data = in.data();
    ihb[0].Data = out.data();
  }
  // Without this call the headers have no variance arrays from this struct. A test that wants
  // other input variances may still change invar afterwards, as long as its length stays the same.
  void variances() {
    ihb[1].VarDat = invar.data();
    ihb[0].VarDat = outvar.data();
  }
  void centre(int b, float c_1, float c_2) {
    ihb[b].Center[1] = {c_1, 1};
    ihb[b].Center[2] = {c_2, 1};
  }
  // The status starts at -99, so a call that returns without setting it does not pass for a
  // success.
  int affine(const double t[3][2]) {
    int status = -99;
    Affine(&cb, ihb, 1, 0, t, 1, &status);
    return status;
  }
};

// The first two rows hold the linear part and the third the shift along coordinates 1 and 2, so
// {2, 0} in the third row moves the content by 2 along coordinate 1.
const double kIdentity[3][2] = {{1, 0}, {0, 1}, {0, 0}};

TEST(VornRoutineAffine, IdentityCopiesTheBlockPixelByPixel) {
  for (bool var : {false, true}) {
    Blocks b(IO_Image, 3, 2, 3, 2);
    // Six values again for the 3 x 2 block, as many as the constructor allotted, so the data
    // pointer in the header stays good. The dummy at pixel 1 has to come out as a dummy.
    b.in = {1.5f, d, 3.25f, 4, 5, 6};
    b.invar = {0.5f, 1, -1, 2, 3, 0.25f};
    if (var) b.variances();
    b.centre(1, 1.5f, 0.5f);
    ASSERT_EQ(b.affine(kIdentity), Success) << var;
    EXPECT_EQ(b.out, b.in) << var;
    if (var) {
      // a dummy has no variance, an unknown variance stays unknown
      EXPECT_EQ(b.outvar, (std::vector<float>{0.5f, -1, -1, 2, 3, 0.25f}));
    }
    EXPECT_EQ(b.ihb[0].Center[1].V, 1.5f);
    EXPECT_EQ(b.ihb[0].Center[2].V, 0.5f);
    EXPECT_EQ(b.ihb[0].Center[1].I, 1);
    EXPECT_EQ(b.ihb[0].BinSiz[1].V, 1.0f);
    EXPECT_FLOAT_EQ(b.ihb[0].PixSiz[2].V, 1e-4f);
  }
}

// Maps of a 4 x 3 ramp (value i_1 + 4 i_2) onto a 4 x 3 output; the input
// centre (1.5, 0.5) goes where the map takes it.
TEST(VornRoutineAffine, MapsInWorldCoordinates) {
  struct Case {
    const char *what;
    long rsys;
    float in_offset_1;
    double t[3][2];
    std::vector<float> expected;
    // The centre moves as a world point: shifted by 2, 1.5 becomes 3.5, and mirrored about 2 it
    // becomes 4 - 1.5 = 2.5. In the array system with input offset 3, centre 1.5 is index 1.5 - 3
    // - 0.5 = -2, which lies at world -2 + 0.5 = -1.5.
    float centre_1, centre_2;
  } cases[] = {
      {"identity",
       IO_Image,
       0,
       {{1, 0}, {0, 1}, {0, 0}},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       1.5f,
       0.5f},
      {"world shift by 2 along coordinate 1",
       IO_Image,
       0,
       {{1, 0}, {0, 1}, {2, 0}},
       {d, d, 0, 1, d, d, 4, 5, d, d, 8, 9},
       3.5f,
       0.5f},
      {"world shift by -1 along coordinate 2",
       IO_Image,
       0,
       {{1, 0}, {0, 1}, {0, -1}},
       {4, 5, 6, 7, 8, 9, 10, 11, d, d, d, d},
       1.5f,
       -0.5f},
      {"input offset 3: its pixel 0 lies at output pixel 3",
       IO_Image,
       3,
       {{1, 0}, {0, 1}, {0, 0}},
       {d, d, d, 0, d, d, d, 4, d, d, d, 8},
       1.5f,
       0.5f},
      {"array system ignores the input offset",
       IO_Array,
       3,
       {{1, 0}, {0, 1}, {0, 0}},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       -1.5f,
       0.5f},
      {"mirror along coordinate 1 about world 2",
       IO_Image,
       0,
       {{-1, 0}, {0, 1}, {4, 0}},
       {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8},
       2.5f,
       0.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Blocks b(c.rsys, 4, 3, 4, 3);
    b.ihb[1].Offset[1].V = c.in_offset_1;
    b.centre(1, 1.5f, 0.5f);
    ASSERT_EQ(b.affine(c.t), Success);
    EXPECT_EQ(b.out, c.expected);
    EXPECT_FLOAT_EQ(b.ihb[0].Center[1].V, c.centre_1);
    EXPECT_FLOAT_EQ(b.ihb[0].Center[2].V, c.centre_2);
  }
}

TEST(VornRoutineAffine, SwappedAxes) {
  Blocks b(IO_Image, 3, 3, 3, 3);
  b.centre(1, 1.5f, 2.5f);
  const double swap[3][2] = {{0, 1}, {1, 0}, {0, 0}};
  ASSERT_EQ(b.affine(swap), Success);
  // Output pixel (i_1, i_2) takes input pixel (i_2, i_1): the first output row 0, 3, 6 is the
  // first input column. The centre swaps its two values in the same way.
  EXPECT_EQ(b.out, (std::vector<float>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
  EXPECT_EQ(b.ihb[0].Center[1].V, 2.5f);
  EXPECT_EQ(b.ihb[0].Center[2].V, 1.5f);
}

// Output pixels twice the input's in the region system: each output pixel
// the mean of a 2 x 2 block; the pixel size doubles, the centre halves, the
// bin size (the system's own unit) stays; a value the user gave stays.
TEST(VornRoutineAffine, CoarserOutputInTheRegionSystem) {
  for (int user : {0, 1}) {
    Blocks b(IO_Region, 4, 4, 2, 2);
    for (int c = 1; c <= 2; c++)
      b.ihb[0].BinSiz[c].V = 2;
    b.centre(1, 2, 2);
    // Flag -1 marks a value given by the user. It is set for coordinate 2 alone, so the same run
    // shows coordinate 1 still following the map.
    if (user) b.ihb[0].PixSiz[2] = {5e-4f, -1};
    ASSERT_EQ(b.affine(kIdentity), Success) << user;
    // The first output pixel covers the input values 0, 1, 4 and 5, whose mean is 10 / 4 = 2.5; a
    // sum would give 10.
    EXPECT_EQ(b.out, (std::vector<float>{2.5f, 4.5f, 10.5f, 12.5f})) << user;
    EXPECT_FLOAT_EQ(b.ihb[0].PixSiz[1].V, 2e-4f) << user;
    EXPECT_FLOAT_EQ(b.ihb[0].PixSiz[2].V, user ? 5e-4f : 2e-4f) << user;
    EXPECT_EQ(b.ihb[0].PixSiz[2].I, user ? -1 : 1) << user;
    EXPECT_EQ(b.ihb[0].Center[1].V, 1.0f) << user;
    EXPECT_EQ(b.ihb[0].BinSiz[1].V, 2.0f) << user;
  }
}

// Which header values follow the map in which system (output pixel size
// twice the input's along coordinate 1: lengths L = 1/2, 1).
TEST(VornRoutineAffine, HeaderPerSystem) {
  struct Case {
    long rsys;
    // The bin size doubles in all these systems, the pixel size just in the first three, where it
    // is not the unit of the system. The centre stays at its old 9 in Center, Normal, Tangens and
    // Vorn, whose coordinates are counted from the centre itself.
    float binsiz_1, pixsiz_1, centre_1;
  } cases[] = {
      // input: bin size 1, pixel size 1e-4, centre 2 (index 1.5)
      // (index 1.5 * 1/2 - 1/4 = 0.5: centre 1); output centre 9 before
      {IO_Array, 2, 2e-4f, 1}, {IO_Image, 2, 2e-4f, 1},  {IO_Center, 2, 2e-4f, 9},
      {IO_Real, 2, 1e-4f, 1},  {IO_Normal, 2, 1e-4f, 9}, {IO_Tangens, 2, 1e-4f, 9},
      {IO_Vorn, 2, 1e-4f, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(reftostr(c.rsys));
    Blocks b(c.rsys, 4, 1, 2, 1);
    for (int k = 0; k < 2; k++) {
      // Tangens needs the distance and Vorn also the wavelength; both blocks get the same values,
      // so the ratio of their pixel sizes stays 1.
      b.ihb[k].SampleDistance = {1, 1};
      b.ihb[k].WaveLength = {1e-9f, 1};
    }
    b.centre(1, 2, 0.5f);
    b.centre(0, 9, 0.5f);
    const double half[3][2] = {{0.5, 0}, {0, 1}, {0, 0}};
    ASSERT_EQ(b.affine(half), Success);
    EXPECT_FLOAT_EQ(b.ihb[0].BinSiz[1].V, c.binsiz_1);
    EXPECT_FLOAT_EQ(b.ihb[0].PixSiz[1].V, c.pixsiz_1);
    EXPECT_FLOAT_EQ(b.ihb[0].Center[1].V, c.centre_1);
  }
}

TEST(VornRoutineAffine, OutputShiftStaysOutOfTheCentre) {
  Blocks b(IO_Image, 4, 1, 4, 1);
  b.centre(1, 1.5f, 0.5f);
  // A shift of 1 moves the content one pixel up, so output pixel 1 shows input pixel 0 and pixel 0
  // is left with the dummy. The centre has to stay at 1.5 and not become 2.5.
  b.ihb[0].Shift[1] = {1, -1};
  ASSERT_EQ(b.affine(kIdentity), Success);
  EXPECT_EQ(b.out, (std::vector<float>{d, 0, 1, 2}));
  EXPECT_EQ(b.ihb[0].Center[1].V, 1.5f);
}

TEST(VornRoutineAffine, Failures) {
  struct Case {
    const char *what;
    int blocks, in, out;
    // Changes the blocks just before the call; nullptr leaves them as built. The block count and
    // the block numbers have their own fields because they are set or passed outside the headers.
    void (*edit)(Blocks &);
    double t[3][2];
    int status;
    const char *message;
  } cases[] = {
      {"one block",
       1,
       1,
       0,
       nullptr,
       {{1, 0}, {0, 1}, {0, 0}},
       Failed,
       " ERROR in Affine: Not enough image blocks (1 / 2) found\n"},
      {"the same block",
       2,
       1,
       1,
       nullptr,
       {{1, 0}, {0, 1}, {0, 0}},
       Failed,
       " ERROR in Affine: Input block 1 and output block 1 must be two different "
       "blocks of 0 .. 1\n"},
      {"a block out of range",
       2,
       2,
       0,
       nullptr,
       {{1, 0}, {0, 1}, {0, 0}},
       Failed,
       " ERROR in Affine: Input block 2 and output block 0 must be two different "
       "blocks of 0 .. 1\n"},
      {"missing parameters",
       2,
       1,
       0,
       [](Blocks &b) { b.ihb[0].Offset[2].I = 0; },
       {{1, 0}, {0, 1}, {0, 0}},
       Failed,
       "GetReferenceC : Missing parameters for the chosen reference system (Image)\n"},
      {"output pixel size 0",
       2,
       1,
       0,
       [](Blocks &b) {
         b.cb.RSys.V = IO_Real;
         b.ihb[0].PixSiz[1] = {0, -1};
       },
       {{1, 0}, {0, 1}, {0, 0}},
       DivByZero,
       ""},
      {"singular map",
       2,
       1,
       0,
       nullptr,
       {{1, 2}, {2, 4}, {0, 0}},
       FloatingPointError,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Blocks b(IO_Image, 2, 2, 2, 2);
    b.cb.ImgBlkLen = c.blocks;
    if (c.edit) c.edit(b);
    int status = -99;
    testing::internal::CaptureStderr();
    Affine(&b.cb, b.ihb, c.in, c.out, c.t, 1, &status);
    // The comparison is for the whole text, so an empty message also demands that the call prints
    // nothing to stderr, as for the singular map, whose determinant is 1 * 4 - 2 * 2 = 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(b.out, std::vector<float>(4, 42.0f)); // untouched
  }
}

// A new header value beyond the float range: the arrays are re-mapped, the
// header stays as it was.
TEST(VornRoutineAffine, HeaderValueBeyondTheFloatRange) {
  Blocks b(IO_Image, 4, 1, 2, 1);
  // Halving the scale doubles the bin size, and 6e38 is beyond the largest float, about 3.4e38.
  // The pixel size would fit when doubled but has to stay as well: the header changes as a whole
  // or not at all.
  b.ihb[1].BinSiz[1].V = 3e38f;
  const double half[3][2] = {{0.5, 0}, {0, 1}, {0, 0}};
  EXPECT_EQ(b.affine(half), OutOfRange);
  EXPECT_EQ(b.out, (std::vector<float>{0.5f, 2.5f}));
  EXPECT_EQ(b.ihb[0].BinSiz[1].V, 1.0f);
  EXPECT_FLOAT_EQ(b.ihb[0].PixSiz[1].V, 1e-4f);
}

TEST(VornRoutineAffine, TracePrintsTheIndexMaps) {
  Blocks b(IO_Image, 2, 1, 2, 1);
  b.cb.TestBit = 1;
  // With pixel size 1 and equal offsets in both blocks a world shift of 2 is also a shift of 2
  // pixels, so both printed maps show a 2 in their third row.
  const double shift[3][2] = {{1, 0}, {0, 1}, {2, 0}};
  testing::internal::CaptureStdout();
  ASSERT_EQ(b.affine(shift), Success);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("tp[0][0] = 1\ntp[0][1] = 0\ntp[1][0] = 0\ntp[1][1] = 1\n"
                     "tp[2][0] = 2\ntp[2][1] = 0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("pp[2][0] = 2\n"), std::string::npos) << out;
}

} // namespace
