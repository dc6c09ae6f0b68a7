// VornImage_write_test.cpp: output images: creation (NewImage) with its
// checks, the standard header keys written and when, the marker, variance
// memories, compression, dummy outputs.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "tests/vornpack/VornImage_test_util.h"
#include "vornpack/VornError.h"

// Allocations far beyond the machine must fail with a status, also under
// AddressSanitizer, which would otherwise end the program.
extern "C" const char *__asan_default_options() {
  // AddressSanitizer looks this function up by its fixed name when the program starts. With the
  // option set, an oversized request returns null, so FailedAllocationLeavesTheImageAbsent can see
  // the library's own status.
  return "allocator_may_return_null=1";
}

namespace {

using vorntest::Blocks;
using vorntest::Image;
using vorntest::key_of;
using vorntest::kReadOnly;
using vorntest::ScratchDir;

// Must stay equal to the text key_of returns for an absent key. A file that cannot be opened gives
// "<no file>" instead, so it does not pass for a missing key.
const char *const kMissing = "<missing>";

// Creates output image `number` of block 0 (template: block 1 when it is
// present) and writes it; returns the first failing status.
int create_and_write(Blocks &b, long number = 1, VornImageFunction init = nullptr) {
  // NewImage takes an array of image numbers. Each entry gets the same number here, and the tests
  // that build the array themselves do likewise.
  std::vector<long> num(Blocks::kMax, number);
  int status = -9;
  // The present flag of block 1 picks the template: a test that has read an image into block 1
  // gets its header as the model, the others start from nothing.
  NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, b.ihb[1].I ? &b.ihb[1] : nullptr, init,
           &status);
  // An early return leaves the stream open and the arrays allocated; the destructor of Blocks
  // releases both.
  if (status != Success) return status;
  WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
  if (status != Success) return status;
  FreeImage(&b.cb, 0, b.ihb);
  // The status of the close is the result, so Success means that creation, writing and closing all
  // succeeded.
  return b.close(0);
}

// Gives the four bytes of each value, lowest first, whatever the byte order of the machine.
// Example: -1.0f has the bits 0xBF800000 and becomes 00 00 80 BF.
std::string float_bytes_le(const std::vector<float> &values) {
  std::string s;
  for (float v : values) {
    uint32_t bits;
    // Copying the bytes gets at the bit pattern without reading a float through an integer
    // pointer, which the language does not allow.
    std::memcpy(&bits, &v, 4);
    for (int k = 0; k < 4; k++)
      s += static_cast<char>(bits >> (8 * k));
  }
  return s;
}

// NewImage fills a new image's arrays with the dummies, unless the image
// function sets them itself (MainSetsOutput): then the image comes with no
// data array and an unfilled variance array, and WriteImage refuses it
// until FillImage (or TakeImageData) has set it; nothing of a refused
// image reaches the file.
TEST(VornImageWrite, NewImageLeavesItsArraysToAFunctionThatSetsThem) {
  for (int by_function : {0, 1}) {
    SCOPED_TRACE(by_function);
    ScratchDir dir;
    Blocks b;
    ASSERT_EQ(b.options({"-odum", "-3", "-odim", "3", "2", "+var"}), Success);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
    b.cb.MainSetsOutput = by_function;
    std::vector<long> num(Blocks::kMax, 1);
    int status = -9;
    NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
    ASSERT_EQ(status, Success);
    ASSERT_NE(b.ihb[0].VarDat, nullptr);
    EXPECT_EQ(b.ihb[0].ArraysUnset, by_function);
    if (by_function) {
      EXPECT_EQ(b.ihb[0].Data, nullptr);
      WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
      EXPECT_EQ(status, HeaderNotInitialized);
      testing::internal::CaptureStderr();
      ReportVornStatus(status, 0);
      std::string report = testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find("o.oxa, image 1: the image function neither filled"),
                std::string::npos)
          << report;
      int err = 0, st = 0;
      EXPECT_EQ(oxa_test_header(b.ib[0].Stream, 1, 1, &err, &st), 0);
      FillImage(&b.cb, 0, b.ihb, &status);
      ASSERT_EQ(status, Success);
      EXPECT_EQ(b.ihb[0].ArraysUnset, 0);
      ASSERT_NE(b.ihb[0].Data, nullptr);
    }
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(b.ihb[0].Data[i], -3.0f) << i;
      EXPECT_EQ(b.ihb[0].VarDat[i], VarDummy) << i;
    }
    WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
    EXPECT_EQ(status, Success);
    FreeImage(&b.cb, 0, b.ihb);
    EXPECT_EQ(b.close(0), Success);
    EXPECT_TRUE(vorntest::read_back(dir.path("o.oxa"), 1).found);
  }
}

// ---- The written header --------------------------------------------------------

// A fresh 3 x 2 output of dummies with geometry options: the file holds
// exactly these header lines and the marked array.
TEST(VornImageWrite, WrittenImageIsByteExact) {
  // The expected header names LowByteFirst and float_bytes_le builds the data in that order, so
  // the comparison only holds on such a machine.
  if (oxa_byteorder() != BOrderLowByteFirst) GTEST_SKIP() << "bytes are little-endian";
  ScratchDir dir;
  Blocks b;
  ASSERT_EQ(
      b.options({"-odum", "-1",    "-ocen", "5",     "6.5",   "-opix",  "1e-4", "2e-4",
                 "-odis", "0.1",   "-owvl", "1e-10", "-orot", "10_deg", "0",    "0",
                 "-otit", "hello", "-odim", "3",     "2",     "-obis",  "2",    "1"}),
      Success);
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  ASSERT_EQ(create_and_write(b), Success);

  // The history line keeps the words as they were typed, "1e-4" for example, while the header
  // values are formatted anew, here as 0.0001. It begins with "test", the program name that
  // Blocks::options puts before the arguments.
  const std::string history = "test -odum -1 -ocen 5 6.5 -opix 1e-4 2e-4 -odis 0.1 -owvl "
                              "1e-10 -orot 10_deg 0 0 -otit hello -odim 3 2 -obis 2 1";
  // Some lines come without an option: DDummy accompanies the dummy, and the offsets are written
  // as 0. The rotations given as plain 0 get their unit and appear as 0_deg. The order of the
  // lines counts too, as the whole file is compared.
  const std::string header = oxatest::header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                                    {"OXA_BinarySize", "512"},
                                                    {"OXA_HeaderSize", "8192"},
                                                    {"ByteOrder", "LowByteFirst"},
                                                    {"DataType", "FloatValue"},
                                                    {"Dim_1", "3"},
                                                    {"Dim_2", "2"},
                                                    {"Title", "hello"},
                                                    {"Dummy", "-1"},
                                                    {"DDummy", "0.1"},
                                                    {"Offset_1", "0"},
                                                    {"Offset_2", "0"},
                                                    {"Center_1", "5"},
                                                    {"Center_2", "6.5"},
                                                    {"BSize_1", "2"},
                                                    {"BSize_2", "1"},
                                                    {"PSize_1", "0.0001"},
                                                    {"PSize_2", "0.0002"},
                                                    {"SampleDistance", "0.1"},
                                                    {"WaveLength", "1e-10"},
                                                    {"DetectorRotation_1", "10_deg"},
                                                    {"DetectorRotation_2", "0_deg"},
                                                    {"DetectorRotation_3", "0_deg"},
                                                    {"History-1", history},
                                                    {"HeaderID", oxatest::header_id(1)},
                                                    {"Compression", "None"},
                                                    {"Image", "1"},
                                                    {"Size", "512"},
                                                    {"VornDataVersion", "2.40"}},
                                                   8192);
  // the second row of a 2-row image lies under the bitmap's last row, all set
  const float m = -1.0f + 0.5f * 0.1f;
  // The marker adds half of DDummy, so m is -1 + 0.05 = -0.95. That is less than 0.1 away from the
  // dummy, and a marked pixel still reads as one.
  const std::string data = float_bytes_le({-1, -1, -1, m, m, m});
  // Six floats take 24 bytes; 488 blanks fill the binary block up to the 512 bytes stated in the
  // header.
  const std::string expected = header + data + std::string(512 - data.size(), ' ');
  const std::string got = oxatest::read_file(dir.path("o.oxa"));
  ASSERT_EQ(got.size(), expected.size());
  // Compared as a plain truth value so that a failure prints the start of the header, not two
  // whole binary files.
  EXPECT_TRUE(got == expected) << got.substr(0, 1400);
}

// "BSize_1" and "BSize_2" only when set or when either bin size is not 1,
// and then both.
TEST(VornImageWrite, BinSizesWrittenWhenSetOrNotOne) {
  // The pair 1, 1 differs from the first case only in having been set, which shows that the set
  // flag alone is enough to write the keys.
  struct Case {
    std::vector<std::string> options;
    const char *bsize1, *bsize2;
  } cases[] = {
      {{}, kMissing, kMissing},
      {{"-obis", "2", "1"}, "2", "1"},
      {{"-obis", "1", "1"}, "1", "1"},
      {{"-obis", "1", "3"}, "1", "3"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    Blocks b;
    ASSERT_EQ(b.options(c.options), Success);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
    ASSERT_EQ(create_and_write(b), Success);
    EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "BSize_1"), c.bsize1);
    EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "BSize_2"), c.bsize2);
  }
  // the bin size of a single axis that is not 1 brings the other one
  ScratchDir dir;
  Blocks b;
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  std::vector<long> num(Blocks::kMax, 1);
  int status;
  // NewImage and WriteImage are called separately here because the header block has to be changed
  // between them, which create_and_write leaves no room for.
  NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
  ASSERT_EQ(status, Success);
  b.ihb[0].BinSiz[2].V = 4.0f; // not set, but not 1
  WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
  ASSERT_EQ(status, Success);
  ASSERT_EQ(b.close(0), Success);
  // Axis 1 was neither set nor changed, yet its key appears with the default 1 because axis 2 has
  // a bin size of 4.
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "BSize_1"), "1");
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "BSize_2"), "4");
}

// The default orientation, projection and axis types are left out of a
// fresh header but written over a passed input header, whose own values
// would otherwise survive.  The input keeps its header list.
TEST(VornImageWrite, DefaultOrientationOnlyOverPassedHeader) {
  for (bool pass : {false, true}) {
    ScratchDir dir;
    Image in;
    // Owner is a key that no option or check of this test sets for the output, so its presence
    // there tells whether the input header was passed on.
    in.keys = {{"RasterOrientation", "1"},
               {"ProjectionType", "Vorn"},
               {"AxisType_1", "Distance"},
               {"Owner", "beamline"}};
    vorntest::write_images(dir.path("in.oxa"), {in});
    Blocks b;
    if (pass) {
      ASSERT_EQ(b.options({"+pass"}), Success);
    }
    ASSERT_EQ(b.open(1, dir.path("in.oxa"), kReadOnly), Success);
    int status;
    // A successful read makes block 1 present, and create_and_write then takes it as the template.
    ASSERT_EQ(b.read(1, 1, &status), 1);
    ASSERT_EQ(status, Success);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
    ASSERT_EQ(create_and_write(b), Success);
    const std::string out = dir.path("o.oxa");
    EXPECT_EQ(key_of(out, 1, "RasterOrientation"), pass ? "1" : kMissing) << pass;
    EXPECT_EQ(key_of(out, 1, "ProjectionType"), pass ? "Vorn" : kMissing) << pass;
    EXPECT_EQ(key_of(out, 1, "AxisType_1"), pass ? "Distance" : kMissing) << pass;
    EXPECT_EQ(key_of(out, 1, "AxisType_2"), kMissing) << pass; // never set
    EXPECT_EQ(key_of(out, 1, "Owner"), pass ? "beamline" : kMissing) << pass;
    if (pass) { // the output released its own copy, not the input's list
      const char *value = nullptr;
      int err = 0, st = 0;
      // "i1" is the key of the header list belonging to the input in block 1. Finding Owner there
      // after the output has been freed and closed shows that the list is still alive.
      EXPECT_EQ(oxa_search_header_element("i1", "Owner", &value, &err, &st), 1);
    }
  }
}

// Values other than the defaults are written even to a fresh header, in the library's spelling:
// "waxs" becomes Waxs and "angle" becomes Angle. Distance is the default axis type, so AxisType_2
// stays out although it was given.
TEST(VornImageWrite, OrientationAboveOneIsWritten) {
  ScratchDir dir;
  Blocks b;
  ASSERT_EQ(b.options({"-oori", "3", "-opro", "waxs", "-oaxis", "angle", "distance"}),
            Success);
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  ASSERT_EQ(create_and_write(b), Success);
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "RasterOrientation"), "3");
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "ProjectionType"), "Waxs");
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "AxisType_1"), "Angle");
  EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "AxisType_2"), kMissing);
}

// ---- Marker ------------------------------------------------------------------------

TEST(VornImageWrite, MarkerLeavesEveryMarkedPixelADummy) {
  for (float dummy : {-1.0f, 1e6f}) {
    // The tolerance is derived from the dummy itself, since one that suits -1 need not suit a
    // value as large as 1e6.
    const float dd = DDSET(dummy);
    // Rows of 10 and 100 of them are larger than the bitmap in both directions, so there are
    // pixels to the right of it and below it that must stay as they are.
    std::vector<float> a(10 * 100, dummy);
    a[3] = 5.0f; // a value under the bitmap that is no dummy
    mark_float_2d(a.data(), 10, 100, dummy, dd);
    size_t marked = 0;
    for (size_t k = 0; k < a.size(); k++) {
      // Index 3 holds the 5.0 and is no dummy; it is checked on its own after the loop and does
      // not enter the count.
      if (k == 3) continue;
      EXPECT_TRUE(DUMMY(a[k], dummy, dd)) << k;
      if (a[k] != dummy) {
        marked++;
        EXPECT_EQ(a[k], dummy + 0.5f * dd);
        // With rows of 10 pixels, k % 10 is the column and k / 10 the row: index 257 is column 7
        // of row 25.
        EXPECT_LT(k % 10, 8u);  // the first 8 columns
        EXPECT_LT(k / 10, 80u); // the first 80 rows
      }
    }
    EXPECT_EQ(marked, 184u);
    EXPECT_EQ(a[3], 5.0f);
  }
  // Dummy 0 is not a dummy: nothing is marked
  std::vector<float> zeros(10 * 100, 0.0f);
  mark_float_2d(zeros.data(), 10, 100, 0.0f, 0.1f);
  EXPECT_EQ(zeros, std::vector<float>(10 * 100, 0.0f));
}

// The array as written: the output conditioning (here a factor) acts on
// it, then the marker.
TEST(VornImageWrite, OutputOptionsConditionTheWrittenImage) {
  ScratchDir dir;
  vorntest::write_images(dir.path("in.oxa"), {Image{}});
  Blocks b;
  ASSERT_EQ(b.options({"-ofac", "2", "-ocon", "1"}), Success);
  ASSERT_EQ(b.open(1, dir.path("in.oxa"), kReadOnly), Success);
  int status;
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  std::vector<long> num(Blocks::kMax, 1);
  NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, &b.ihb[1], nullptr, &status);
  ASSERT_EQ(status, Success);
  // The pixels are copied after NewImage, which allocates and fills the array, and before
  // WriteImage, which conditions and stores it.
  std::memcpy(b.ihb[0].Data, b.ihb[1].Data, 6 * sizeof(float));
  WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
  ASSERT_EQ(status, Success);
  ASSERT_EQ(b.close(0), Success);
  vorntest::Read r = vorntest::read_back(dir.path("o.oxa"), 1);
  // The input holds 1 to 6. The factor acts before the constant: 1 * 2 + 1 = 3 up to 6 * 2 + 1 =
  // 13; the other order would begin with 4.
  EXPECT_EQ(r.data, (std::vector<float>{3, 5, 7, 9, 11, 13}));
}

// ---- Variances and compression
// ----------------------------------------------------------

TEST(VornImageWrite, VarianceArrayGoesToMinusMemory) {
  // An image in memory 2 has its variances in memory -2. An image sent to memory -3 is written
  // there, but no variances go to memory 3 even with "+var".
  struct Case {
    const char *memory;
    bool variance;
  } cases[] = {{"2", true}, {"-3", false}};
  for (const auto &c : cases) {
    ScratchDir dir;
    Blocks b;
    ASSERT_EQ(b.options({"+var", "-omem", c.memory, "-odim", "2", "2", "-odum", "-7"}),
              Success);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
    ASSERT_EQ(create_and_write(b), Success);
    const long m = std::stol(c.memory);
    EXPECT_TRUE(vorntest::read_back(dir.path("o.oxa"), 1, m).found);
    vorntest::Read var = vorntest::read_back(dir.path("o.oxa"), 1, -m);
    EXPECT_EQ(var.found, c.variance) << c.memory;
    if (c.variance) {
      // The variances carry their own dummy -1, not the -7 of the image.
      EXPECT_EQ(key_of(dir.path("o.oxa"), 1, "Dummy", -m), "-1");
      ASSERT_EQ(var.data.size(), 4u);
      // The marker may have shifted some of these pixels slightly, so they are tested with the
      // dummy tolerance and not for equality.
      for (float v : var.data)
        EXPECT_TRUE(DUMMY(v, -1.0f, 0.1f)) << v;
    }
  }
}

// The compression chosen with -cmpr applies to what WriteImage stores, data and variances alike,
// and must not leak into later direct writes on the same stream.
TEST(VornImageWrite, OutputCompression) {
  struct Case {
    const char *option;
    const char *key;
  } cases[] = {{"gzip", "GzipCompression"}, {"z", "ZCompression"}, {"none", "None"}};
  Image in; // large enough to be worth compressing
  in.dim1 = in.dim2 = 64;
  in.data = std::vector<float>(64 * 64, 3.0f);
  for (const auto &c : cases) {
    ScratchDir dir;
    vorntest::write_images(dir.path("in.oxa"), {in});
    Blocks b;
    ASSERT_EQ(b.options({"-cmpr", c.option, "+var"}), Success) << c.option;
    ASSERT_EQ(b.open(1, dir.path("in.oxa"), kReadOnly), Success);
    int status;
    ASSERT_EQ(b.read(1, 1, &status), 1);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
    std::vector<long> num(Blocks::kMax, 1);
    NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, &b.ihb[1], nullptr, &status);
    ASSERT_EQ(status, Success);
    std::memcpy(b.ihb[0].Data, b.ihb[1].Data, 64 * 64 * sizeof(float));
    WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
    ASSERT_EQ(status, Success);
    // the library's own writes are uncompressed again
    int err = 0, st = 0;
    // The first entry is the number of dimensions, the lengths follow: an image of a single pixel.
    const long dim[3] = {2, 1, 1};
    const float one = 1.0f;
    ASSERT_TRUE(oxa_write_data(b.ib[0].Stream, 2, 1, dim, &one, MFloat, &err, &st));
    ASSERT_EQ(b.close(0), Success);
    const std::string out = dir.path("o.oxa");
    EXPECT_EQ(key_of(out, 1, "Compression"), c.key) << c.option;
    EXPECT_EQ(key_of(out, 1, "Compression", -1), c.key) << c.option;
    EXPECT_EQ(key_of(out, 2, "Compression"), "None") << c.option;
    // Reading back undoes the compression, so the values must be equal for each of the three
    // options.
    EXPECT_EQ(vorntest::read_back(out, 1).data, in.data) << c.option;
  }
}

// ---- Creation
// ------------------------------------------------------------------------------

TEST(VornImageWrite, ProtectedImagesAndFiles) {
  // The three blocks below work one after another on this file. Each has its own scope, so that
  // its Blocks object closes the file before the next one opens it.
  ScratchDir dir;
  vorntest::write_series(dir.path("o.oxa"), 1);
  {
    Blocks b;
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_ImageProtect), Success);
    std::vector<long> num(Blocks::kMax, 1);
    int status;
    NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
    EXPECT_EQ(status, ImageProtected);
    // A refused creation leaves the header block absent, so the same block can be used for the
    // next attempt.
    EXPECT_EQ(b.ihb[0].I, 0);
    EXPECT_NE(vorntest::report_of(status).find("ImageProtected"), std::string::npos);
    num[0] = 2; // a new number is fine
    NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
    EXPECT_EQ(status, Success);
    EXPECT_EQ(b.ihb[0].I, 1);
  }
  {
    Blocks b;
    ASSERT_EQ(b.options({"-odum", "-2", "-odim", "2", "2"}), Success);
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_Old), Success);
    ASSERT_EQ(create_and_write(b), Success); // overwritten
    vorntest::Read r = vorntest::read_back(dir.path("o.oxa"), 1);
    // Four values where the series had six: the old 3 x 2 image was replaced as a whole,
    // dimensions included.
    ASSERT_EQ(r.data.size(), 4u);
    EXPECT_TRUE(DUMMY(r.data[0], -2.0f, 0.1f));
  }
  {
    Blocks b;
    ASSERT_EQ(b.open(0, dir.path("o.oxa"), kReadOnly), Success);
    // Image 3 does not exist in the file, so the refusal comes from the protection of the file and
    // not from that of an image.
    std::vector<long> num(Blocks::kMax, 3);
    int status;
    NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
    EXPECT_EQ(status, FileProtected);
    EXPECT_EQ(b.ihb[0].I, 0);
  }
}

// An output opened on /dev/null still gets its arrays and header block, so calling code can work
// on them as usual; only the writing step is left out.
TEST(VornImageWrite, DummyOutputWritesNothing) {
  Blocks b;
  ASSERT_EQ(b.options({"-odim", "4", "2", "-odum", "-3", "-ofac", "2"}), Success);
  ASSERT_EQ(b.open(0, "/dev/null", IO_New), Success);
  std::vector<long> num(Blocks::kMax, 1);
  int status;
  NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(b.ihb[0].I, 1);
  EXPECT_EQ(std::vector<float>(b.ihb[0].Data, b.ihb[0].Data + 8),
            std::vector<float>(8, -3.0f));
  b.ihb[0].Data[0] = 5.0f;
  WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
  EXPECT_EQ(status, Success);
  // Conditioning with the factor 2 would have turned the 5 into 10.
  EXPECT_EQ(b.ihb[0].Data[0], 5.0f); // not conditioned either
}

// Counts the calls of failing_init. Being global it keeps its value between tests, so it is reset
// before use.
int init_calls = 0;
void failing_init(CmdBlk *, long *, ImgHeadBlk *, int *pstatus) {
  init_calls++;
  *pstatus = Abort;
}

// The init function runs before the arrays are allocated, and its status is handed back by
// NewImage. A failure therefore leaves no array behind and the image absent.
TEST(VornImageWrite, FailingInitFunctionPreventsTheArrays) {
  ScratchDir dir;
  Blocks b;
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  init_calls = 0;
  EXPECT_EQ(create_and_write(b, 1, failing_init), Abort);
  EXPECT_EQ(init_calls, 1);
  EXPECT_EQ(b.ihb[0].Data, nullptr);
  EXPECT_EQ(b.ihb[0].I, 0);
}

// An output whose arrays cannot be allocated is not present.
TEST(VornImageWrite, FailedAllocationLeavesTheImageAbsent) {
  ScratchDir dir;
  Blocks b;
  // 2147483647 squared is about 4.6e18 pixels. At 4 bytes each this stays just below 2 to the
  // power 64, so a 64-bit size does not wrap round to a small one that could be allocated.
  ASSERT_EQ(b.options({"-odim", "2147483647", "2147483647"}), Success);
  ASSERT_EQ(b.open(0, dir.path("o.oxa"), IO_New), Success);
  std::vector<long> num(Blocks::kMax, 1);
  int status;
  NewImage(&b.cb, b.ib, 0, num.data(), b.ihb, nullptr, nullptr, &status);
  EXPECT_EQ(status, NotEnoughMemoryAvailable);
  EXPECT_EQ(b.ihb[0].I, 0);
  EXPECT_EQ(b.ihb[0].Data, nullptr);
  // Writing after the failed creation is refused because the header block is not present; the null
  // data pointer is not used.
  WriteImage(&b.cb, b.ib, 0, b.ihb, &status);
  EXPECT_EQ(status, HeaderNotInitialized);
}

// A template passes on its values, but a set flag of -1 arrives as 1. Factor and binning act on
// pixels and are switched off in the copy, otherwise they would be applied to the output a second
// time.
TEST(VornImageWrite, TemplateCopyReducesFlagsAndNeutralisesConditioning) {
  ImgHeadBlk ihb[2];
  init_header_block(ihb, 0);
  init_header_block(ihb, 1);
  ImgHeadBlk *in = &ihb[1];
  in->Center[1] = IO_float{7.0f, -1};
  in->Orientation = IO_long{4, -1};
  in->Dummy = IO_float{-1.0f, -1};
  in->Factor = IO_float{3.0f, -1};
  in->Bin[1] = IO_long{2, -1};
  in->DoNotScale = 1;
  // As elsewhere the first entry counts the dimensions. The 5 and 4 that follow become Dim[1] and
  // Dim[2] of the output.
  long dim[3] = {2, 5, 4};
  template_header_block(9, 2, 1, 80, dim, nullptr, in, &ihb[0]);
  const ImgHeadBlk &out = ihb[0];
  EXPECT_EQ(out.ImNum, 9);
  // The new block is not tied to a file yet.
  EXPECT_EQ(out.Stream, -1);
  EXPECT_EQ(out.LoopCount, 2);
  EXPECT_EQ(out.Dim[1], 5);
  EXPECT_EQ(out.Dim[2], 4);
  EXPECT_EQ(out.DoNotScale, 1);
  EXPECT_EQ(out.Center[1].V, 7.0f);
  EXPECT_EQ(out.Center[1].I, 1);
  EXPECT_EQ(out.Orientation.I, 1);
  EXPECT_EQ(out.Dummy.I, 1);
  EXPECT_EQ(out.Factor.I, 0);
  // The value goes back to the neutral 1 along with the flag, so code that multiplies without
  // looking at the flag changes nothing.
  EXPECT_EQ(out.Factor.V, 1.0f);
  EXPECT_EQ(out.Bin[1].I, 0);

  GeoHeaderCopy(ihb, 1, 0);
  EXPECT_EQ(ihb[0].Orientation.V, 4);
}

} // namespace
