// VornImage_read_test.cpp: reading input images: header keys into the
// header block, options over them, data and variance arrays, the element
// count check, conditioning by options, failures.
// SPDX-License-Identifier: MIT
#include "vornpack/VornImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "oxapack/oxaio.h"
#include "tests/vornpack/VornImage_test_util.h"
#include "vornpack/VornError.h"

namespace {

using vorntest::Blocks;
using vorntest::Image;
using vorntest::Keys;
using vorntest::kReadOnly;
using vorntest::ScratchDir;

// ---- Header keys --------------------------------------------------------------

struct KeyCase {
  // A row pairs a header key and the text written for it with two accessors for the block field it
  // should fill. Accessors are used because the fields are of different types, float or long,
  // while one loop checks the whole table as double.
  const char *key;
  const char *text;
  std::function<double(const ImgHeadBlk &)> value;
  std::function<int(const ImgHeadBlk &)> flag;
  // Given in base units, whatever unit the text carries: 0.1_mm is expected as 1e-4, and 10_deg as
  // 10 * pi / 180, about 0.1745.
  double expected;
};

// Expands to two lambdas separated by a comma, so one use initialises value and flag of a KeyCase
// together; their order must match the order of the members. The argument is pasted as text, which
// lets an array element such as Offset[1] stand for a field. Braces are enough here because float
// to double does not narrow.
#define FLOAT_FIELD(f)                                                                   \
  [](const ImgHeadBlk &h) { return double{h.f.V}; },                                     \
      [](const ImgHeadBlk &h) { return h.f.I; }
// The same pair for integer fields. The static_cast is needed because long to double counts as
// narrowing, which double{} would reject.
#define LONG_FIELD(f)                                                                    \
  [](const ImgHeadBlk &h) { return static_cast<double>(h.f.V); },                        \
      [](const ImgHeadBlk &h) { return h.f.I; }

TEST(VornImageRead, HeaderKeysFillTheBlock) {
  const double deg = std::acos(-1.0) / 180.0;
  const KeyCase cases[] = {
      {"Dummy", "-1", FLOAT_FIELD(Dummy), -1},
      {"DDummy", "0.5", FLOAT_FIELD(DDummy), 0.5},
      {"Offset_1", "1.5", FLOAT_FIELD(Offset[1]), 1.5},
      {"Offset_2", "-2", FLOAT_FIELD(Offset[2]), -2},
      {"Center_1", "10.25", FLOAT_FIELD(Center[1]), 10.25},
      {"Center_2", "20", FLOAT_FIELD(Center[2]), 20},
      {"BSize_1", "2", FLOAT_FIELD(BinSiz[1]), 2},
      {"BSize_2", "3", FLOAT_FIELD(BinSiz[2]), 3},
      {"PSize_1", "0.1_mm", FLOAT_FIELD(PixSiz[1]), 1e-4},
      {"PSize_2", "2e-4", FLOAT_FIELD(PixSiz[2]), 2e-4},
      {"SampleDistance", "1.5", FLOAT_FIELD(SampleDistance), 1.5},
      {"WaveLength", "1e-10", FLOAT_FIELD(WaveLength), 1e-10},
      {"DetectorRotation_1", "10_deg", FLOAT_FIELD(DetRot[1]), 10 * deg},
      {"DetectorRotation_2", "0.5", FLOAT_FIELD(DetRot[2]), 0.5},
      {"DetectorRotation_3", "-0.25", FLOAT_FIELD(DetRot[3]), -0.25},
      {"RasterOrientation", "3", LONG_FIELD(Orientation), 3},
      {"ProjectionType", "Waxs", LONG_FIELD(Projection), IO_ProWaxs},
      {"AxisType_1", "Angle", LONG_FIELD(AxisType[1]), IO_AxisAngle},
      {"AxisType_2", "Numerator", LONG_FIELD(AxisType[2]), IO_AxisNumerator},
  };
  ScratchDir dir;
  Image im;
  for (const KeyCase &c : cases)
    im.keys.push_back({c.key, c.text});
  // Text values stay out of the table, which compares numbers; they are checked one by one after
  // the loop.
  im.keys.push_back({"Title", "a title with blanks"});
  im.keys.push_back({"Time", "2012-01-29 10:00:00"});
  vorntest::write_images(dir.path("a.oxa"), {im});

  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  int status;
  // The return value tells whether the image was found, the status whether reading it worked. Both
  // need a check, since a found image can still fail to load and then gives 1 with an error
  // status.
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(status, Success);
  const ImgHeadBlk &h = b.ihb[1];
  EXPECT_EQ(h.I, 1);
  for (const KeyCase &c : cases) {
    // The tolerance is relative because the expected values run from 1e-10 to 20: a fixed 1e-6
    // would accept 0 for the wavelength. It works only while no row expects 0, which would make
    // the tolerance 0 as well.
    EXPECT_NEAR(c.value(h), c.expected, std::fabs(c.expected) * 1e-6) << c.key;
    // Flag 1 marks a value taken from the file; an option would leave -1.
    EXPECT_EQ(c.flag(h), 1) << c.key;
  }
  EXPECT_STREQ(h.Title.V, "a title with blanks");
  EXPECT_EQ(h.Title.I, 1);
  EXPECT_STREQ(h.Time.V, "2012-01-29 10:00:00");
  EXPECT_EQ(h.Time.I, 1);
  EXPECT_EQ(h.Dim[1], 3);
  EXPECT_EQ(h.Dim[2], 2);
  EXPECT_EQ(std::vector<float>(h.Data, h.Data + 6), vorntest::counting(6));
  EXPECT_EQ(h.VarDat, nullptr);
}

// Keys the header lacks stay unset; the dummy and the offsets get their
// defaults.
TEST(VornImageRead, MissingKeysStayUnset) {
  ScratchDir dir;
  // A default Image is 3 x 2 with the values 1 to 6 and none of the keys tested here.
  vorntest::write_images(dir.path("a.oxa"), {Image{}});
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  int status;
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(status, Success);
  const ImgHeadBlk &h = b.ihb[1];
  EXPECT_EQ(h.Center[1].I, 0);
  EXPECT_EQ(h.PixSiz[2].I, 0);
  EXPECT_EQ(h.BinSiz[1].I, 0);
  EXPECT_EQ(h.Title.I, 0);
  EXPECT_EQ(h.Orientation.I, 0);
  EXPECT_EQ(h.Orientation.V, 1);
  EXPECT_EQ(h.Projection.I, 0);
  EXPECT_EQ(h.Dummy.V, 0.0f);
  // Unlike the orientation, the default dummy and the default offsets count as set, with flag 1 as
  // if the file had held them.
  EXPECT_EQ(h.Dummy.I, 1);
  EXPECT_FLOAT_EQ(h.DDummy.V, 0.1f);
  EXPECT_EQ(h.Offset[1].I, 1);
  EXPECT_EQ(h.Offset[1].V, 0.0f);
}

// ---- Options over header values --------------------------------------------------

TEST(VornImageRead, DummyAndToleranceRules) {
  // Without an explicit option the tolerance has a lower limit: 0.1, or 1e-5 of the dummy if that
  // is larger. For 1e6 this gives 10, for -1 it stays 0.1. A file tolerance of 0.01 is therefore
  // raised to 0.1 and one of 0.5 kept, while the 0.01 from the -i1ddum option is taken as it is.
  struct Case {
    Keys keys;
    std::vector<std::string> options;
    float dummy, ddummy;
    int flag;
    const char *what;
  } cases[] = {
      {{}, {}, 0.0f, 0.1f, 1, "no dummy: 0 with 0.1"},
      {{}, {"-i1dum", "-1"}, -1.0f, 0.1f, -1, "option -1"},
      {{}, {"-i1dum", "1e6"}, 1e6f, 10.0f, -1, "option 1e6: 1e-5 of it"},
      {{}, {"-i1dum", "-1", "-i1ddum", "0.01"}, -1.0f, 0.01f, -1, "explicit tolerance"},
      {{{"Dummy", "-1"}, {"DDummy", "0.01"}},
       {},
       -1.0f,
       0.1f,
       1,
       "file tolerance raised"},
      {{{"Dummy", "-1"}, {"DDummy", "0.5"}}, {}, -1.0f, 0.5f, 1, "file tolerance kept"},
      {{{"Dummy", "-1"}}, {"-i1dum", "-10"}, -10.0f, 0.1f, -1, "option over file"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    Image im;
    im.keys = c.keys;
    vorntest::write_images(dir.path("a.oxa"), {im});
    // Fresh blocks for each case, so that the options of one case do not reach the next.
    Blocks b;
    ASSERT_EQ(b.options(c.options), Success) << c.what;
    ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
    int status;
    ASSERT_EQ(b.read(1, 1, &status), 1) << c.what;
    ASSERT_EQ(status, Success) << c.what;
    EXPECT_FLOAT_EQ(b.ihb[1].Dummy.V, c.dummy) << c.what;
    EXPECT_FLOAT_EQ(b.ihb[1].DDummy.V, c.ddummy) << c.what;
    EXPECT_EQ(b.ihb[1].Dummy.I, c.flag) << c.what;
  }
}

// Option values may refer to header keys; values from options carry the
// flag -1.
TEST(VornImageRead, OptionsOverrideHeaderValues) {
  ScratchDir dir;
  Image im;
  im.keys = {{"Title", "run 7"}, {"Center_1", "4"}, {"ExposureTime", "0.5"}};
  vorntest::write_images(dir.path("a.oxa"), {im});
  Blocks b;
  // The references can only be resolved once the image header is known, so they are given here as
  // text before the file is opened. [Center_1]*2 becomes 4 * 2 = 8, and the factor
  // 1/[ExposureTime] becomes 1 / 0.5 = 2.
  ASSERT_EQ(b.options({"-i1tit", "[Title] summed", "-i1cen", "[Center_1]*2", "3",
                       "-i1fac", "1/[ExposureTime]", "-i1pro", "waxs"}),
            Success);
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  int status;
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(status, Success);
  const ImgHeadBlk &h = b.ihb[1];
  EXPECT_STREQ(h.Title.V, "run 7 summed");
  EXPECT_EQ(h.Title.I, -1);
  EXPECT_FLOAT_EQ(h.Center[1].V, 8.0f);
  EXPECT_EQ(h.Center[1].I, -1);
  EXPECT_FLOAT_EQ(h.Center[2].V, 3.0f);
  EXPECT_EQ(h.Projection.V, IO_ProWaxs);
  EXPECT_EQ(h.Projection.I, -1);
  // The factor 2 is applied to the stored values 1 to 6.
  EXPECT_EQ(std::vector<float>(h.Data, h.Data + 6),
            (std::vector<float>{2, 4, 6, 8, 10, 12}));
}

// ---- Images that are not there ----------------------------------------------------

TEST(VornImageRead, MissingImageIsNotAFailure) {
  ScratchDir dir;
  vorntest::write_series(dir.path("five.oxa"), 5);
  Blocks b;
  ASSERT_EQ(b.open(1, dir.path("five.oxa"), kReadOnly), Success);
  int status;
  // Image 7 of a file with five images: the 0 alone reports the absence and the status stays
  // Success, which lets a loop go on to its next image.
  EXPECT_EQ(b.read(1, 7, &status), 0);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(b.ihb[1].I, 0);
  EXPECT_EQ(b.ihb[1].Data, nullptr);

  Blocks closed;
  // No file was opened for this block. The return value is 0 again, so only the status separates
  // this error from an image that is merely missing.
  EXPECT_EQ(closed.read(1, 1, &status), 0);
  EXPECT_EQ(status, FileMustBeOpened);
  EXPECT_EQ(closed.ihb[1].I, 0);
}

// ---- Element count ------------------------------------------------------------------

// The dimension options may reshape the image to the same number of values;
// any other number fails instead of leaving part of the array unread.
TEST(VornImageRead, DimensionOptionsMustMatchTheElementCount) {
  // The file holds 3 x 2 = 6 values. 2 x 3 and 6 x 1 keep that count; 4 x 2 asks for 8, 2 x 2 for
  // 4 and 0 x 2 for none, and all three are refused.
  struct Case {
    const char *dim1, *dim2;
    int status;
  } cases[] = {
      {"3", "2", Success},      {"2", "3", Success},      {"6", "1", Success},
      {"4", "2", SizeMismatch}, {"2", "2", SizeMismatch}, {"0", "2", SizeMismatch},
  };
  ScratchDir dir;
  vorntest::write_images(dir.path("a.oxa"), {Image{}});
  for (const Case &c : cases) {
    Blocks b;
    ASSERT_EQ(b.options({"-i1dim", c.dim1, c.dim2}), Success);
    ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
    int status;
    // The return value is 1 in the failing cases too, because the image itself exists.
    EXPECT_EQ(b.read(1, 1, &status), 1);
    EXPECT_EQ(status, c.status) << c.dim1 << " x " << c.dim2;
    if (c.status == Success) {
      EXPECT_EQ(b.ihb[1].Dim[1], std::stol(c.dim1));
      // Reshaping changes the dimensions only; the values keep their storage order.
      EXPECT_EQ(std::vector<float>(b.ihb[1].Data, b.ihb[1].Data + 6),
                vorntest::counting(6));
    } else {
      // The flag is cleared on failure, so later code treats the block as holding no image.
      EXPECT_EQ(b.ihb[1].I, 0);
      std::string report = vorntest::report_of(status);
      EXPECT_NE(
          report.find(dir.path("a.oxa") + ", image 1, memory 1: holds 3 x 2 values"),
          std::string::npos)
          << report;
    }
  }
}

// ---- Variances -----------------------------------------------------------------------

TEST(VornImageRead, VarianceMemoryIsReadWhenVariancesAreWanted) {
  ScratchDir dir;
  Image data, var;
  var.memory = -1;
  var.data = {0.5f, 1, 1.5f, 2, 2.5f, 3};
  // Variances for image 2 with the axes exchanged. 2 x 3 has the same six elements as the 3 x 2
  // data, so a comparison of element counts would let it pass; the dimensions must be compared
  // axis by axis.
  Image other = var;
  other.number = 2;
  other.dim1 = 2;
  other.dim2 = 3;
  Image data2 = data;
  data2.number = 2;
  vorntest::write_images(dir.path("a.oxa"), {data, var, data2, other});
  {
    Blocks b; // no variances asked for
    ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
    int status;
    ASSERT_EQ(b.read(1, 1, &status), 1);
    EXPECT_EQ(b.ihb[1].VarDat, nullptr);
  }
  {
    Blocks b;
    // The formula doubles the data, and variances scale with the square of the factor: 0.5 becomes
    // 4 * 0.5 = 2 and 3 becomes 12. The input variances are half the data values, so both arrays
    // end up with the same numbers.
    ASSERT_EQ(b.options({"+var", "-i1val", "2*_i1val"}), Success);
    ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
    int status;
    ASSERT_EQ(b.read(1, 1, &status), 1);
    ASSERT_EQ(status, Success);
    ASSERT_NE(b.ihb[1].VarDat, nullptr);
    EXPECT_EQ(std::vector<float>(b.ihb[1].Data, b.ihb[1].Data + 6),
              (std::vector<float>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(std::vector<float>(b.ihb[1].VarDat, b.ihb[1].VarDat + 6),
              (std::vector<float>{2, 4, 6, 8, 10, 12}));

    // image 2 has a variance array of other dimensions
    std::string err;
    // The details of this error are looked for on standard error, since the status is only the
    // general Failed. The capture must begin before the read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.read(1, 2, &status), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(b.ihb[1].I, 0);
    EXPECT_NE(
        err.find("ERROR: Dimensions of data array and variance array are different\n"
                 "           2d data array[ 3, 2]\n"
                 "       2d variance array[ 2, 3]\n"),
        std::string::npos)
        << err;
  }
  {
    Blocks b; // memory 2 has no variance memory: zeros
    ScratchDir dir2;
    Image m2;
    m2.memory = 2;
    vorntest::write_images(dir2.path("b.oxa"), {m2});
    ASSERT_EQ(b.options({"+var", "-i1mem", "2"}), Success);
    ASSERT_EQ(b.open(1, dir2.path("b.oxa"), kReadOnly), Success);
    int status;
    ASSERT_EQ(b.read(1, 1, &status), 1);
    ASSERT_EQ(status, Success);
    EXPECT_EQ(std::vector<float>(b.ihb[1].VarDat, b.ihb[1].VarDat + 6),
              std::vector<float>(6, 0.0f));
  }
}

// ---- Conditioning by options
// ------------------------------------------------------------

TEST(VornImageRead, BinningOptionUpdatesTheGeometry) {
  ScratchDir dir;
  Image im;
  im.dim1 = 5;
  im.dim2 = 3;
  im.keys = {{"Center_1", "10"}, {"PSize_1", "1e-4"}, {"Offset_2", "4"}};
  vorntest::write_images(dir.path("a.oxa"), {im});
  Blocks b;
  // The bins are 2 x 2 and +i1ave asks for averages in place of sums. Of 5 x 3 pixels only 4 x 2
  // fill whole bins, so column 5 and row 3 drop out and 2 x 1 remain.
  ASSERT_EQ(b.options({"-i1bin", "2", "2", "+i1ave"}), Success);
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  int status;
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(status, Success);
  const ImgHeadBlk &h = b.ihb[1];
  EXPECT_EQ(h.Dim[1], 2);
  EXPECT_EQ(h.Dim[2], 1);
  // Row 1 holds 1 to 5 and row 2 holds 6 to 10: (1 + 2 + 6 + 7) / 4 = 4 and (3 + 4 + 8 + 9) / 4 =
  // 6.
  EXPECT_EQ(std::vector<float>(h.Data, h.Data + 2), (std::vector<float>{4, 6}));
  // Positions are counted in pixels and shrink with the binning (centre 10 / 2, offset 4 / 2),
  // while the pixel size grows by the same factor.
  EXPECT_FLOAT_EQ(h.Center[1].V, 5.0f);
  EXPECT_FLOAT_EQ(h.PixSiz[1].V, 2e-4f);
  EXPECT_FLOAT_EQ(h.Offset[2].V, 2.0f);
  EXPECT_FLOAT_EQ(h.BinSiz[1].V, 2.0f);
  EXPECT_EQ(h.BinSiz[2].I, 1);
}

TEST(VornImageRead, HeaderOnlyReadSimulatesTheBinning) {
  ScratchDir dir;
  Image im;
  im.dim1 = 5;
  im.dim2 = 3;
  vorntest::write_images(dir.path("a.oxa"), {im});
  Blocks b;
  ASSERT_EQ(b.options({"-i1bin", "2", "1"}), Success);
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  // Image numbers are indexed by block, so entry 1 belongs to the block read here.
  std::vector<long> num(4, 1);
  int status = -9;
  ASSERT_EQ(ReadImageHeader(&b.cb, b.ib, 1, num.data(), b.ihb, &status), 1);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(b.ihb[1].I, 1);
  // The block counts as present although it has no array, so the flag alone does not allow access
  // to Data. The dimensions are already those after binning: 5 / 2 = 2 and 3 / 1 = 3.
  EXPECT_EQ(b.ihb[1].Data, nullptr);
  EXPECT_EQ(b.ihb[1].Dim[1], 2);
  EXPECT_EQ(b.ihb[1].Dim[2], 3);
}

TEST(VornImageRead, DummyFileGivesAnImageOfDummies) {
  Blocks b;
  // The null device has no header, so the size must come from the options.
  ASSERT_EQ(b.options({"-i1dim", "4", "3", "-i1dum", "-5", "+var"}), Success);
  ASSERT_EQ(b.open(1, "/dev/null", kReadOnly), Success);
  int status;
  // Number 9 is found as well: the dummy image does not depend on the number asked for.
  ASSERT_EQ(b.read(1, 9, &status), 1);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(b.ihb[1].I, 1);
  EXPECT_EQ(std::vector<float>(b.ihb[1].Data, b.ihb[1].Data + 12),
            std::vector<float>(12, -5.0f));
  // Variances are filled with 0, not with the dummy.
  EXPECT_EQ(std::vector<float>(b.ihb[1].VarDat, b.ihb[1].VarDat + 12),
            std::vector<float>(12, 0.0f));
}

TEST(VornImageRead, PassedHeaderIsKeptInAHeaderList) {
  ScratchDir dir;
  Image im;
  im.keys = {{"Title", "kept"}, {"Owner", "beamline"}};
  vorntest::write_images(dir.path("a.oxa"), {im});
  Blocks b;
  ASSERT_EQ(b.options({"+pass"}), Success);
  ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
  int status;
  ASSERT_EQ(b.read(1, 1, &status), 1);
  ASSERT_EQ(status, Success);
  EXPECT_EQ(b.ihb[1].Header.I, 1);
  // The block holds only the name of the list; the header elements themselves are looked up in the
  // data library under that name.
  EXPECT_STREQ(b.ihb[1].Header.V, "i1");
  const char *value = nullptr;
  int err = 0, st = 0;
  ASSERT_EQ(oxa_search_header_element("i1", "Owner", &value, &err, &st), 1);
  EXPECT_STREQ(value, "beamline");
  // Freeing the image also removes its header list, so the same search now finds nothing.
  free_image_memory(&b.ihb[1]);
  EXPECT_EQ(oxa_search_header_element("i1", "Owner", &value, &err, &st), 0);
}

// ---- Failures
// ----------------------------------------------------------------------------

TEST(VornImageRead, FailuresLeaveTheImageAbsent) {
  // The first two cases fail on a header value, the others on an option expression. The message is
  // the part of the report that names the offending text.
  struct Case {
    Keys keys;
    std::vector<std::string> options;
    int status;
    const char *message; // expected in the report
  } cases[] = {
      {{{"RasterOrientation", "17"}}, {}, InvalidOrientation, "orientation 17"},
      {{{"Dummy", "abc"}}, {}, ExternalErrorReport, "\nDummy\n"},
      {{}, {"-i1val", "2*"}, NoFloatNumber, "2*"},
      {{}, {"-i1val", "2*_i1val)"}, BadParenthesis, "2*_i1val)"},
      {{}, {"-i1val", "2*_i1val;"}, Failed, "2*_i1val;"}, // text after the program
      {{}, {"-i1fac", "[NoSuchKey]"}, NoFloatNumber, "[NoSuchKey]"},
  };
  for (const auto &c : cases) {
    ScratchDir dir;
    Image im;
    im.keys = c.keys;
    vorntest::write_images(dir.path("a.oxa"), {im});
    Blocks b;
    // Faulty expressions are accepted here and fail only when the image is read.
    ASSERT_EQ(b.options(c.options), Success);
    ASSERT_EQ(b.open(1, dir.path("a.oxa"), kReadOnly), Success);
    int status;
    EXPECT_EQ(b.read(1, 1, &status), 1) << c.message;
    EXPECT_EQ(status, c.status) << c.message;
    EXPECT_EQ(b.ihb[1].I, 0) << c.message;
    std::string report = vorntest::report_of(status);
    EXPECT_NE(report.find(c.message), std::string::npos) << report;
  }
}

// A block read again releases what it held before.
TEST(VornImageRead, ReadingAgainReleasesTheOldImage) {
  ScratchDir dir;
  vorntest::write_series(dir.path("s.oxa"), 3);
  Blocks b;
  ASSERT_EQ(b.options({"-i1val", "_i1val+1", "+pass"}), Success);
  ASSERT_EQ(b.open(1, dir.path("s.oxa"), kReadOnly), Success);
  for (long n = 1; n <= 3; n++) {
    int status;
    ASSERT_EQ(b.read(1, n, &status), 1);
    ASSERT_EQ(status, Success);
    // Element 0 of image n is 10 * n + 1, and the formula adds 1: 12, 22 and 32. Each read starts
    // from the values in the file, so the added 1 does not build up.
    EXPECT_EQ(b.ihb[1].Data[0], 10.0f * n + 2.0f);
  }
}

} // namespace
