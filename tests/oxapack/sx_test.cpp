// sx_test.cpp: the detector geometry record: defaults, texts, reading and
// printing, and its transformation between raster orientations checked
// against where the pixels of the array go.
// SPDX-License-Identifier: MIT
#include "oxapack/sx.h"

#include "oxapack/r2t.h"
#include "oxapack/rot3d.h"
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// helpers

std::string printed(const std::function<void(FILE *)> &print) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  print(out);
  // The text and size of a memory stream are only valid after a flush or close, so the stream is
  // closed before they are read.
  fclose(out);
  std::string s(text, size);
  // The stream allocated this buffer, and the caller has to free it.
  free(text);
  return s;
}

// The values of the record by kind, for comparisons field by field.
const struct {
  const char *name;
  // A pointer to member lets one loop reach the same field in two records. A field without an
  // entry in these tables is passed over by the comparisons below.
  SXI SXParams::*member;
} kInts[] = {
    {"pro", &SXParams::pro}, {"axis1", &SXParams::axis1}, {"axis2", &SXParams::axis2}};
const struct {
  const char *name;
  SXL SXParams::*member;
} kLongs[] = {
    {"ori", &SXParams::ori}, {"dim1", &SXParams::dim1}, {"dim2", &SXParams::dim2}};
const struct {
  const char *name;
  SXD SXParams::*member;
} kDoubles[] = {
    {"off1", &SXParams::off1},   {"off2", &SXParams::off2},   {"bis1", &SXParams::bis1},
    {"bis2", &SXParams::bis2},   {"ras1", &SXParams::ras1},   {"ras2", &SXParams::ras2},
    {"pix1", &SXParams::pix1},   {"pix2", &SXParams::pix2},   {"cen1", &SXParams::cen1},
    {"cen2", &SXParams::cen2},   {"dis", &SXParams::dis},     {"rot1", &SXParams::rot1},
    {"rot2", &SXParams::rot2},   {"rot3", &SXParams::rot3},   {"wvl", &SXParams::wvl},
    {"bcen1", &SXParams::bcen1}, {"bcen2", &SXParams::bcen2}, {"bdis", &SXParams::bdis},
    {"tilt1", &SXParams::tilt1}, {"tilt2", &SXParams::tilt2}, {"tilt3", &SXParams::tilt3},
};

// Every value set in a is set in b with the same value (within tol).
void expect_set_fields_kept(const SXParams &a, const SXParams &b, double tol,
                            const std::string &what) {
  // The check runs one way only: fields set in b but not in a are ignored, because a
  // transformation may add derived beam centre and tilt values.
  for (const auto &f : kInts)
    if ((a.*f.member).I) {
      EXPECT_EQ((b.*f.member).I, 1) << what << " " << f.name;
      EXPECT_EQ((b.*f.member).V, (a.*f.member).V) << what << " " << f.name;
    }
  for (const auto &f : kLongs)
    if ((a.*f.member).I) {
      EXPECT_EQ((b.*f.member).I, 1) << what << " " << f.name;
      EXPECT_EQ((b.*f.member).V, (a.*f.member).V) << what << " " << f.name;
    }
  for (const auto &f : kDoubles)
    if ((a.*f.member).I) {
      EXPECT_EQ((b.*f.member).I, 1) << what << " " << f.name;
      // The tolerance applies to the floating point fields alone; the integer fields above must
      // match exactly.
      EXPECT_NEAR((b.*f.member).V, (a.*f.member).V, tol) << what << " " << f.name;
    }
}

// Every value and flag of a and b are equal.
void expect_same_record(const SXParams &a, const SXParams &b, const std::string &what) {
  for (const auto &f : kInts) {
    EXPECT_EQ((a.*f.member).V, (b.*f.member).V) << what << " " << f.name;
    EXPECT_EQ((a.*f.member).I, (b.*f.member).I) << what << " " << f.name;
  }
  for (const auto &f : kLongs) {
    EXPECT_EQ((a.*f.member).V, (b.*f.member).V) << what << " " << f.name;
    EXPECT_EQ((a.*f.member).I, (b.*f.member).I) << what << " " << f.name;
  }
  // Values are compared exactly and even where their flag is clear, so this suits only records
  // that come from the same calculation.
  for (const auto &f : kDoubles) {
    EXPECT_EQ((a.*f.member).V, (b.*f.member).V) << what << " " << f.name;
    EXPECT_EQ((a.*f.member).I, (b.*f.member).I) << what << " " << f.name;
  }
}

// A 5 x 3 detector with every geometric value set, a rotated detector and
// its PONI on pixel (3, 1).
SXParams geometry(long ori) {
  SXParams p;
  // The beam centre, beam distance and tilts are not set below. They keep their defaults with a
  // clear flag, which leaves them to be derived by the transformation.
  sx_new(&p);
  p.pro = {1, 1};
  p.ori = {ori, 1};
  p.axis1 = {1, 1};
  p.axis2 = {3, 1};
  p.dim1 = {5, 1};
  p.dim2 = {3, 1};
  p.off1 = {2, 1};
  p.off2 = {-1, 1};
  p.bis1 = {2, 1};
  p.bis2 = {1, 1};
  // The raster regions are larger than the array, so a mirror changes the offsets. Along axis 1,
  // 20 / 2 - (5 + 2) gives 3, and along axis 2, 7 / 1 - (3 - 1) gives 5.
  p.ras1 = {20, 1};
  p.ras2 = {7, 1};
  // The two pixel sizes differ, so a swap of the axes that fails to exchange them shows up.
  p.pix1 = {1e-4, 1};
  p.pix2 = {2e-4, 1};
  // Pixel centres lie at half numbers counted from the offset: 2 + 3 + 0.5 = 5.5 here and -1 + 1 +
  // 0.5 = 0.5 along axis 2.
  p.cen1 = {5.5, 1};
  p.cen2 = {0.5, 1};
  p.dis = {0.1, 1};
  p.rot1 = {0.05, 1};
  p.rot2 = {-0.08, 1};
  p.rot3 = {0.3, 1};
  p.wvl = {1e-10, 1};
  return p;
}

using testutil::counting;

// ---------------------------------------------------------------------------
// record, texts and flags

TEST(SxRecord, Defaults) {
  // A null argument makes sx_new allocate the record, which is released by sx_free at the end of
  // the test.
  SXParams *p = sx_new(nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pro.V, 1);
  EXPECT_EQ(p->ori.V, 1);
  EXPECT_EQ(p->axis1.V, 1);
  EXPECT_EQ(p->axis2.V, 1);
  EXPECT_EQ(p->dim1.V, 0);
  EXPECT_EQ(p->dim2.V, 1);
  const struct {
    SXD SXParams::*member;
    double value;
  } defaults[] = {{&SXParams::off1, 0},  {&SXParams::off2, 0},  {&SXParams::bis1, 1},
                  {&SXParams::bis2, 1},  {&SXParams::ras1, 0},  {&SXParams::ras2, 0},
                  {&SXParams::pix1, 1},  {&SXParams::pix2, 1},  {&SXParams::cen1, 0},
                  {&SXParams::cen2, 0},  {&SXParams::dis, 1},   {&SXParams::rot1, 0},
                  {&SXParams::rot2, 0},  {&SXParams::rot3, 0},  {&SXParams::wvl, 1},
                  {&SXParams::bcen1, 0}, {&SXParams::bcen2, 0}, {&SXParams::bdis, 1},
                  {&SXParams::tilt1, 0}, {&SXParams::tilt2, 0}, {&SXParams::tilt3, 0}};
  for (const auto &d : defaults)
    EXPECT_EQ((p->*d.member).V, d.value);
  // no value is set: the line shows 27 dashes
  std::string line = printed([&](FILE *out) { sx_pr_params_line(out, p, 0); });
  std::string dashes;
  // One dash and one blank stand for each of the 27 fields, so the expected line ends with a blank
  // before the newline.
  for (int i = 0; i < 27; i++)
    dashes += "- ";
  EXPECT_EQ(line, dashes + "\n");

  SXParams q = geometry(3);
  EXPECT_EQ(sx_cp_params(p, &q), p);
  EXPECT_EQ(p->ori.V, 3);
  EXPECT_EQ(p->rot3.V, 0.3);
  // Starting again must reset the flags as well as the values, which is checked on the
  // orientation.
  EXPECT_EQ(sx_init(p), p);
  EXPECT_EQ(p->ori.V, 1);
  EXPECT_EQ(p->ori.I, 0);
  EXPECT_EQ(sx_cp_params(nullptr, &q), nullptr);
  EXPECT_EQ(sx_cp_params(p, nullptr), nullptr);
  EXPECT_EQ(sx_init_params(nullptr), nullptr);
  sx_free(p);
}

TEST(SxRecord, ErrorTexts) {
  // The position in this list is the error code, so a new code needs its text at the matching
  // index.
  const char *texts[] = {"success",
                         "NULL pointer",
                         "invalid projection",
                         "invalid orientation",
                         "invalid axis type",
                         "memory allocation error",
                         "order calculation error",
                         "matrix calculation error",
                         "angle calculation error",
                         "beam center calculation error",
                         "beam distance calculation error",
                         "center calculation error",
                         "distance calculation error",
                         "copying error",
                         "array size too small",
                         "raster error"};
  char buffer[64];
  // The loop takes SX_RASTER_ERROR as the highest code, and 16, the number after it, is expected
  // to be unknown below.
  for (int code = 0; code <= SX_RASTER_ERROR; code++)
    EXPECT_STREQ(sx_errval2str(buffer, sizeof buffer, code), texts[code]) << code;
  for (int code : {16, SX_RASTER_ERROR + 3, -1, 1000})
    EXPECT_STREQ(sx_errval2str(buffer, sizeof buffer, code), "error value") << code;
  // Five bytes leave room for four characters, so "copying error" becomes "copy".
  EXPECT_STREQ(sx_errval2str(buffer, 5, SX_COPY_ERROR), "copy");
  EXPECT_EQ(sx_errval2str(buffer, 0, 0), nullptr);
  EXPECT_EQ(sx_errval2str(nullptr, 10, 0), nullptr);
}

TEST(SxRecord, DebugFlags) {
  testing::internal::CaptureStdout();
  // The bits 0x20, 0x6 and 0x8 add up to 0x2e. The level is the two-bit field 0x6 shifted down by
  // one, so 6 >> 1 gives 3.
  sx_debug_set(SX_DEBUG | SX_LEVEL | SX_SHOWDATA);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug      = 0x2e\n"
                                                    "verbose    = 0\n"
                                                    "level      = 3\n"
                                                    "showdata   = 1\n"
                                                    "showtemp   = 0\n"
                                                    "sxdebug    = 1\n"
                                                    "sxraster   = 0\n");
  EXPECT_EQ(sx_debug(), 0x2e);
  EXPECT_EQ(sx_level(), 3);
  testing::internal::CaptureStdout();
  // Without the SX_DEBUG bit, setting the flags prints nothing. The level is now 0x2 >> 1 = 1.
  sx_debug_set(SX_VERBOSE | 0x2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(sx_level(), 1);
  // The flags outlive the test, so they are cleared to keep later tests from printing traces.
  sx_debug_set(0);
  EXPECT_STREQ(sx_usage2str(), "verbose:0x1,level:0x6,showdata:0x8,showtemp:0x10,"
                               "sxdebug:0x20,sxraster:0x40");
  EXPECT_NE(std::string(sx_version()).find("sx"), std::string::npos);
  EXPECT_NE(std::string(sx_version()).find("V1.09"), std::string::npos);
}

TEST(SxRecord, TraceOfTransformation) {
  SXParams p = geometry(2);
  testing::internal::CaptureStdout();
  // Setting this flag prints the list of flags into the captured output too, which is why only the
  // end of the output is compared below.
  sx_debug_set(SX_DEBUG);
  int err = -1;
  SXParams *q = sx_tf_params(nullptr, &p, 1, 1, &err); // a new record
  std::string out = testing::internal::GetCapturedStdout();
  sx_debug_set(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->ori.V, 1);
  // With a null output record the transformation allocated one, and the caller has to free it.
  sx_free(q);
  const std::string trace =
      "sx_tf_params BEGIN\n  invert first coordinate\nsx_tf_params END\n";
  // This must stop the test on a short output, since the unsigned subtraction in the next step
  // would wrap around.
  ASSERT_GE(out.size(), trace.size());
  EXPECT_EQ(out.substr(out.size() - trace.size()), trace) << out;
}

// ---------------------------------------------------------------------------
// printing and reading

TEST(SxText, PrintRecord) {
  SXParams p;
  sx_new(&p);
  // Only four fields are set, so only their lines carry the X mark; the other lines show the
  // default values.
  p.pro = {2, 1};
  p.dim1 = {100, 1};
  // Angles are printed in radians and again in degrees: pi / 6 appears as 0.523599 and as 30 deg.
  p.rot1 = {M_PI / 6, 1};
  p.pix2 = {7.5e-5, 1};
  std::string out = printed([&](FILE *f) { sx_pr_params(f, &p); });
  size_t lines = 0;
  for (char c : out)
    lines += c == '\n';
  // Each of the 27 fields takes one line, whether it is set or not.
  EXPECT_EQ(lines, 27u);
  for (const char *line : {
           "  X pro       =          2 : projection type (1,2)\n",
           "    ori       =          1 : orientation number (1-16)\n",
           "    axis2     =          1 : type of axis 2 (1,2,3)\n",
           "  X dim1      =        100 : dimension 1 of 2d array\n",
           "    dim2      =          1 : dimension 2 of 2d array\n",
           "  X pix2      =    7.5e-05 : pixel size 2 [m]\n",
           "    cen1      =          0 : PONI 1 (point of normal incidence)\n",
           "    dis       =          1 : distance sample-PONI [m]\n",
           "  X rot1      =   0.523599 : detector rotation 1 [rad] (        30 deg)\n",
           "    wvl       =          1 : wavelength [m]\n",
           "    bdis      =          1 : distance sample-bcen [m]\n",
           "    tilt3      =          0 : detector tilt 3 [rad] (         0 deg)\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "---\n" << out;
}

TEST(SxText, PrintLine) {
  SXParams p;
  sx_new(&p);
  p.pro = {1, 1};
  p.ori = {6, 1};
  p.dim2 = {512, 1};
  p.cen1 = {255.5, 1};
  p.tilt3 = {-0.25, 1};
  // The last argument 1 puts the line of field names before the values; the Defaults test passes 0
  // and gets the values alone.
  std::string out = printed([&](FILE *f) { sx_pr_params_line(f, &p, 1); });
  // Unset fields keep their place as dashes, for example eight between dim2 and cen1 for off1 to
  // pix2. The minus at the end belongs to the value -0.25 and is not a dash for an unset field.
  EXPECT_EQ(out,
            std::string(SXPARAMS) + "\n" +
                "1 6 - - - 512 - - - - - - - - 255.5 - - - - - - - - - - - -0.25 \n");
}

TEST(SxText, ReadRecord) {
  // The words are assigned by position, in the order of the record. The marks "...", "-" and "."
  // hold the place of a field that stays unset, and the null pointer ends the list.
  const char *argv[] = {"WAXS",   "2,-1,3", "angle",   "Numerator", "2*50", "...",
                        "0.5",    "-",      "2",       ".",         "1_mm", "0",
                        "100_um", "1e-4",   "30.5",    "-3",        "0.2",  "30_deg",
                        "-pi/18", "0",      "0.15_nm", nullptr};
  int err = -1;
  SXParams *p = sx_rd_params(nullptr, argv, &err);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(p->pro.V, 2);
  EXPECT_EQ(p->ori.V, 6); // order (2, -1) in the plane
  EXPECT_EQ(p->axis1.V, 2);
  EXPECT_EQ(p->axis2.V, 3);
  EXPECT_EQ(p->dim1.V, 100);
  // A skipped field has a clear flag and keeps its default, here 1.
  EXPECT_EQ(p->dim2.I, 0);
  EXPECT_EQ(p->dim2.V, 1);
  EXPECT_EQ(p->off1.V, 0.5);
  EXPECT_EQ(p->off2.I, 0);
  EXPECT_EQ(p->bis1.V, 2);
  EXPECT_EQ(p->bis2.I, 0);
  // Units are converted to metres, so 1_mm is stored as 0.001.
  EXPECT_DOUBLE_EQ(p->ras1.V, 1e-3);
  // A written "0" is a value and sets the flag, unlike a skip mark.
  EXPECT_EQ(p->ras2.I, 1);
  EXPECT_DOUBLE_EQ(p->pix1.V, 1e-4);
  EXPECT_DOUBLE_EQ(p->cen1.V, 30.5);
  // Angles are stored in radians, so 30_deg becomes pi / 6; an expression such as -pi/18 is taken
  // as radians already.
  EXPECT_DOUBLE_EQ(p->rot1.V, 30 * M_PI / 180);
  EXPECT_DOUBLE_EQ(p->rot2.V, -M_PI / 18);
  EXPECT_DOUBLE_EQ(p->wvl.V, 1.5e-10);
  EXPECT_EQ(p->wvl.I, 1);
  // the list ended before bcen1
  EXPECT_EQ(p->bcen1.I, 0);
  EXPECT_EQ(p->tilt3.I, 0);
  sx_free(p);
}

TEST(SxText, ReadKeywords) {
  // Case does not matter and short forms are accepted, but the second letter can decide: "S" gives
  // projection 1 and "sp" gives 2. Numbers may be expressions, so "1+1" is axis type 2.
  const struct {
    const char *pro, *axis;
    int pro_value, axis_value;
  } cases[] = {
      {"vorn", "distance", 1, 1}, {"S", "Angle", 1, 2}, {"Normal", "NUMERATOR", 1, 3},
      {"no", "1+1", 1, 2},        {"sp", "3", 2, 3},    {"Ewald", "1", 2, 1},
      {"2", "angle", 2, 2},       {"3", "4", 3, 4}, // ranges are checked on use
  };
  for (const auto &c : cases) {
    const char *argv[] = {c.pro, "1", c.axis, nullptr};
    SXParams p;
    int err = -1;
    // No sx_new is called on this record, so the clear flag of axis2 below shows that reading
    // itself starts from an unset record.
    ASSERT_EQ(sx_rd_params(&p, argv, &err), &p) << c.pro;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(p.pro.V, c.pro_value) << c.pro;
    EXPECT_EQ(p.axis1.V, c.axis_value) << c.axis;
    EXPECT_EQ(p.axis2.I, 0);
  }
}

TEST(SxText, ReadErrors) {
  // The words before the faulty one are valid fillers that bring it to its position: the fifth
  // word is dim1 and the seventh off1.
  const struct {
    std::vector<const char *> argv;
    const char *what;
  } cases[] = {
      {{"1", "1", "1", "1", "1.5"}, "dim1 not an integer"},
      {{"saxs"}, "unknown projection keyword"},
      {{"1", "99"}, "orientation number out of range"},
      {{"1", "2,-1"}, "too few axes for 3 dimensions"},
      {{"1", "1", "1", "1", "1", "1", "1x"}, "text after a number"},
      {{"1", "1", "1", "1", "1", "1", "2 3"}, "two numbers"},
      {{"1", "1", "1", "1", "1", "1", "(1"}, "unbalanced parenthesis"},
  };
  for (const auto &c : cases) {
    std::vector<const char *> argv = c.argv;
    // The reader finds the end of the list by a null pointer, so one is added to each case.
    argv.push_back(nullptr);
    int err = 0;
    EXPECT_EQ(sx_rd_params(nullptr, argv.data(), &err), nullptr) << c.what;
    EXPECT_NE(err, 0) << c.what;
    // a caller's record is left as it was
    SXParams p = geometry(4);
    // The error is reset so that a nonzero value can only come from the second call.
    err = 0;
    EXPECT_EQ(sx_rd_params(&p, argv.data(), &err), nullptr) << c.what;
    EXPECT_NE(err, 0) << c.what;
    EXPECT_EQ(p.ori.V, 4) << c.what;
  }
  int err = -1;
  // A missing list gives null without an error, so the returned pointer alone does not tell a
  // caller whether reading failed.
  EXPECT_EQ(sx_rd_params(nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, 0);
}

// ---------------------------------------------------------------------------
// transformation: the cases worked out by hand

TEST(SxTransform, IdentityKeepsEverySetValue) {
  for (bool rotated : {false, true}) {
    SXParams in = geometry(1);
    // This clears the flags along with the values, so the rotations count as not given.
    if (!rotated) in.rot1 = in.rot2 = in.rot3 = SXD{0, 0};
    SXParams out;
    std::vector<float> data = counting(15), var = counting(15, 100);
    int err = -1;
    // Input and output arrays are the same here, and the identity must leave both data and
    // variance as they were.
    ASSERT_EQ(sx_tf_img(&out, data.data(), var.data(), 15, &in, data.data(), var.data(),
                        sizeof(float), 1, 1, &err),
              0);
    EXPECT_EQ(err, 0);
    expect_set_fields_kept(in, out, 1e-12, rotated ? "rotated" : "plain");
    EXPECT_EQ(data, counting(15));
    EXPECT_EQ(var, counting(15, 100));
    // without rotations nothing becomes set that was not
    if (!rotated) {
      // Beam values that are merely taken over from the PONI must therefore stay unflagged.
      for (const auto &f : kDoubles)
        EXPECT_EQ((out.*f.member).I, (in.*f.member).I) << f.name;
    }
  }
}

TEST(SxTransform, MirrorFirstAxis) {
  SXParams in;
  sx_new(&in);
  in.dim1 = {100, 1};
  in.off1 = {0, 1};
  in.cen1 = {30, 1};
  int err = -1;
  SXParams out;
  // The input keeps the default orientation 1, and going from 1 to 2 reverses the first axis only.
  ASSERT_NE(sx_tf_params(&out, &in, 2, 1, &err), nullptr);
  EXPECT_EQ(out.ori.V, 2);
  EXPECT_EQ(out.ori.I, 1);
  EXPECT_EQ(out.cen1.V, 70); // 0 + 0 + 100 - 30
  EXPECT_EQ(out.cen1.I, 1);
  // Without a raster size the mirror acts within the array, so the offset does not change.
  EXPECT_EQ(out.off1.V, 0);

  // a raster region of 200 binned by 2 spans 100 pixels: the array at
  // 5 .. 105 lies at -5 .. 95 seen from the other end, the centre at 70
  in.off1 = {5, 1};
  in.ras1 = {200, 1};
  in.bis1 = {2, 1};
  ASSERT_NE(sx_tf_params(&out, &in, 2, 1, &err), nullptr);
  // The new offset is 200 / 2 - (100 + 5) = -5. The centre then becomes -5 + 5 + 100 - 30 = 70,
  // the same as without the raster.
  EXPECT_EQ(out.off1.V, -5);
  EXPECT_EQ(out.off1.I, 1);
  EXPECT_EQ(out.cen1.V, 70);
  in.off1 = {0, 0};
  ASSERT_NE(sx_tf_params(&out, &in, 2, 1, &err), nullptr);
  EXPECT_EQ(out.off1.V, 0); // 200 / 2 - (100 + 0)
  // The offset is flagged although the input offset was not, as it now follows from the raster
  // size.
  EXPECT_EQ(out.off1.I, 1);
  // the second axis is untouched
  EXPECT_EQ(out.cen2.I, 0);
  EXPECT_EQ(out.dim2.V, 1);
}

TEST(SxTransform, SwapAxes) {
  SXParams in;
  sx_new(&in);
  // In most pairs one partner is set and the other is not, so the checks below show that each flag
  // travels with its value to the other axis.
  in.axis1 = {2, 1};
  in.dim1 = {100, 1};
  in.dim2 = {50, 0};
  in.off1 = {3, 1};
  in.bis2 = {4, 1};
  in.pix1 = {1e-4, 1};
  in.pix2 = {2e-4, 0};
  in.cen1 = {10, 1};
  in.cen2 = {20, 0};
  in.ras2 = {400, 1};
  int err = -1;
  SXParams out;
  // Going from orientation 1 to 5 exchanges the axes without reversing either of them.
  ASSERT_NE(sx_tf_params(&out, &in, 5, 1, &err), nullptr);
  EXPECT_EQ(out.axis2.V, 2);
  EXPECT_EQ(out.axis2.I, 1);
  EXPECT_EQ(out.axis1.I, 0);
  EXPECT_EQ(out.dim1.V, 50);
  EXPECT_EQ(out.dim1.I, 0);
  EXPECT_EQ(out.dim2.V, 100);
  EXPECT_EQ(out.dim2.I, 1);
  EXPECT_EQ(out.off2.V, 3);
  EXPECT_EQ(out.off2.I, 1);
  EXPECT_EQ(out.bis1.V, 4);
  EXPECT_EQ(out.bis1.I, 1);
  EXPECT_EQ(out.pix1.V, 2e-4);
  EXPECT_EQ(out.pix1.I, 0);
  EXPECT_EQ(out.pix2.V, 1e-4);
  EXPECT_EQ(out.pix2.I, 1);
  EXPECT_EQ(out.cen1.V, 20);
  EXPECT_EQ(out.cen1.I, 0);
  EXPECT_EQ(out.cen2.V, 10);
  EXPECT_EQ(out.cen2.I, 1);
  EXPECT_EQ(out.ras1.V, 400);
  // The raster size changes sides as the other values do, although the input set it for axis 2
  // only.
  EXPECT_EQ(out.ras1.I, 1);
}

// A rotation about axis 2 (which shifts the beam along axis 1) becomes a
// rotation about axis 1 when the axes are swapped: the beam centre then
// lies off the PONI along axis 2, by dis * tan(theta) / pix.
TEST(SxTransform, SwapTurnsTheRotation) {
  SXParams in;
  sx_new(&in);
  in.dim1 = {1000, 1};
  in.dim2 = {800, 1};
  in.pix1 = {1e-4, 1};
  in.pix2 = {1e-4, 1};
  in.cen1 = {500, 1};
  in.cen2 = {300, 1};
  in.dis = {0.1, 1};
  in.rot2 = {0.1, 1};
  int err = -1;
  SXParams out;
  ASSERT_NE(sx_tf_params(&out, &in, 5, 1, &err), nullptr);
  EXPECT_NEAR(out.bcen1.V, 300, 1e-9);
  // The distance is 0.1 / 1e-4 = 1000 pixels, so the beam centre lies 1000 * tan(0.1), about
  // 100.33 pixels, beyond the PONI at 500.
  EXPECT_NEAR(out.bcen2.V, 500 + 1000 * std::tan(0.1), 1e-9);
  EXPECT_EQ(out.bcen2.I, 1);
  EXPECT_NEAR(out.bdis.V, 0.1 / std::cos(0.1), 1e-15);
  EXPECT_EQ(out.bdis.I, 1);
  // Only the size of the angle is checked here; the sign of the rotation is left open.
  EXPECT_NEAR(std::fabs(out.rot1.V), 0.1, 1e-12);
  EXPECT_NEAR(out.rot2.V, 0, 1e-12);
  EXPECT_NEAR(out.tilt2.V, 0.1, 1e-12); // the tilt against the beam stays
  EXPECT_EQ(out.rot1.I, 1);
  EXPECT_EQ(out.tilt2.I, 1);
}

TEST(SxTransform, InvalidCodes) {
  // Each case spoils one thing in an otherwise valid call, so the expected code has a single
  // cause. The orientation -2147483647 - 1 has no positive counterpart in 32 bits, so it must be
  // refused rather than negated.
  const struct {
    std::function<void(SXParams *)> change;
    long ori;
    int err;
  } cases[] = {
      {[](SXParams *p) { p->pro.V = 3; }, 1, SX_INVALID_PROJECTION},
      {[](SXParams *p) { p->pro.V = -1; }, 1, SX_INVALID_PROJECTION},
      {[](SXParams *p) { p->ori.V = 17; }, 1, SX_INVALID_ORIENTATION},
      {[](SXParams *p) { p->ori.V = -17; }, 1, SX_INVALID_ORIENTATION},
      {[](SXParams *p) { p->ori.V = -2147483647L - 1; }, 1, SX_INVALID_ORIENTATION},
      {[](SXParams *) {}, 17, SX_INVALID_ORIENTATION},
      {[](SXParams *) {}, -17, SX_INVALID_ORIENTATION},
      {[](SXParams *p) { p->axis1.V = 4; }, 1, SX_INVALID_AXISTYPE},
      {[](SXParams *p) { p->axis2.V = -1; }, 1, SX_INVALID_AXISTYPE},
      {[](SXParams *p) { p->rot1.V = NAN; }, 1, SX_ANGLE_CALCULATION_ERROR},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr(); // the message of a failing angle calculation
    SXParams in = geometry(1);
    c.change(&in);
    // Orientation 7 serves as a marker: it differs from the targets used here, so any write to the
    // output record would show.
    SXParams out = geometry(7);
    int err = -1;
    EXPECT_EQ(sx_tf_params(&out, &in, c.ori, 1, &err), nullptr) << c.err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out.ori.V, 7); // nothing written
    std::vector<float> data = counting(15);
    err = -1;
    // Input and output share one array, so its unchanged content shows that the codes are checked
    // before any pixel is moved.
    EXPECT_EQ(sx_tf_img(&out, data.data(), nullptr, 15, &in, data.data(), nullptr, 4,
                        c.ori, 1, &err),
              -1);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(data, counting(15));
    // The capture has to end in every round, because only one capture of stderr can be active at a
    // time.
    testing::internal::GetCapturedStderr();
  }
}

// 0 stands for the defaults; a negative orientation for the inverse.
TEST(SxTransform, ZeroAndNegativeOrientations) {
  SXParams in = geometry(0);
  in.pro.V = 0;
  in.axis1.V = 0;
  int err = -1;
  SXParams out;
  // An input orientation of 0 counts as 1, and the target 0 keeps it, so the output is 1.
  ASSERT_NE(sx_tf_params(&out, &in, 0, 1, &err), nullptr);
  EXPECT_EQ(out.ori.V, 1);
  EXPECT_EQ(out.pro.V, 1);
  EXPECT_EQ(out.axis1.V, 1);
  ASSERT_NE(sx_tf_params(&out, &in, -6, 1, &err), nullptr);
  // Orientations 6 and 7 are inverse to each other, so -6 is stored as 7.
  EXPECT_EQ(out.ori.V, 7);
  in.ori.V = -7; // stored as 6
  // Target 0 keeps the orientation of the input. Nothing has to be moved, and the centre stays
  // where it was.
  ASSERT_NE(sx_tf_params(&out, &in, 0, 1, &err), nullptr);
  EXPECT_EQ(out.ori.V, 6);
  EXPECT_EQ(out.cen1.V, in.cen1.V);

  // the arrays follow the same reading
  std::vector<float> a = counting(15), b(15);
  SXParams six = geometry(6), out6, out7;
  ASSERT_EQ(
      sx_tf_img(&out6, b.data(), nullptr, 15, &six, a.data(), nullptr, 4, 1, 1, &err), 0);
  std::vector<float> c(15);
  ASSERT_EQ(
      sx_tf_img(&out7, c.data(), nullptr, 15, &in, a.data(), nullptr, 4, 1, 1, &err), 0);
  // Input orientation -7 must move the pixels exactly as 6 does, not just be renamed in the
  // record.
  EXPECT_EQ(b, c);
  SXParams zero = geometry(0), one = geometry(1);
  ASSERT_EQ(
      sx_tf_img(&out, c.data(), nullptr, 15, &zero, a.data(), nullptr, 4, 2, 1, &err), 0);
  ASSERT_EQ(
      sx_tf_img(&out, b.data(), nullptr, 15, &one, a.data(), nullptr, 4, 2, 1, &err), 0);
  EXPECT_EQ(b, c);
  EXPECT_EQ(c[0], 5); // the rows reversed
}

TEST(SxTransform, BeamAndPoniFromEachOther) {
  // no rotation: unset beam values are the PONI values
  SXParams in;
  sx_new(&in);
  in.cen1 = {12.5, 1};
  in.cen2 = {-3, 1};
  in.dis = {0.25, 1};
  int err = -1;
  SXParams out;
  ASSERT_NE(sx_tf_params(&out, &in, 1, 1, &err), nullptr);
  // The values are copied without calculation when there is no rotation, so exact equality is
  // expected.
  EXPECT_EQ(out.bcen1.V, 12.5);
  EXPECT_EQ(out.bcen2.V, -3);
  EXPECT_EQ(out.bdis.V, 0.25);
  // ... and unset PONI values the beam values
  sx_new(&in);
  in.bcen1 = {40, 1};
  in.bcen2 = {41, 1};
  in.bdis = {0.5, 1};
  in.pix1 = {1e-4, 1};
  in.pix2 = {1e-4, 1};
  ASSERT_NE(sx_tf_params(&out, &in, 1, 1, &err), nullptr);
  EXPECT_EQ(out.cen1.V, 40);
  EXPECT_EQ(out.cen2.V, 41);
  EXPECT_EQ(out.dis.V, 0.5);
  // PONI values taken from given beam values are flagged as set.
  EXPECT_EQ(out.cen1.I, 1);
  EXPECT_EQ(out.dis.I, 1);
  // projection 2: the beam values are the PONI values in any case
  in = geometry(1);
  in.pro.V = 2;
  // The rotations of this record are not zero and would separate beam centre and PONI in
  // projection 1.
  ASSERT_NE(sx_tf_params(&out, &in, 2, 1, &err), nullptr);
  EXPECT_EQ(out.bcen1.V, out.cen1.V);
  EXPECT_EQ(out.bcen2.V, out.cen2.V);
  EXPECT_EQ(out.bdis.V, out.dis.V);
}

// A beam centre given with pixel sizes, the PONI distance and a rotation:
// the PONI derived from it is set, and so is the beam centre of the output.
TEST(SxTransform, GivenBeamCentreStaysSet) {
  SXParams in;
  sx_new(&in);
  in.dim1 = {200, 1};
  in.dim2 = {100, 1};
  in.pix1 = {1e-4, 1};
  in.pix2 = {1e-4, 1};
  in.bcen1 = {120, 1};
  in.bcen2 = {45, 1};
  in.dis = {0.1, 1};
  in.rot2 = {0.1, 1};
  int err = -1;
  SXParams out;
  ASSERT_NE(sx_tf_params(&out, &in, 2, 1, &err), nullptr);
  EXPECT_EQ(out.cen1.I, 1);
  // The beam centre lies 1000 * tan(0.1), about 100.33 pixels, beyond the PONI. The PONI is thus
  // at about 19.67 in the input and at 200 - 19.67 = 180.33 after the mirror.
  EXPECT_NEAR(out.cen1.V, 200 - (120 - 1000 * std::tan(0.1)), 1e-9);
  EXPECT_EQ(out.bcen1.I, 1);
  EXPECT_NEAR(out.bcen1.V, 200 - 120, 1e-9);
  EXPECT_EQ(out.bcen2.I, 1);
  // The mirror reverses axis 1 only, so the beam centre along axis 2 keeps its value.
  EXPECT_NEAR(out.bcen2.V, 45, 1e-9);
  SXParams back;
  ASSERT_NE(sx_tf_params(&back, &out, 1, 1, &err), nullptr);
  // Going back must also return the given beam centre of 120 and 45, now by way of the derived
  // PONI.
  expect_set_fields_kept(in, back, 1e-9, "back");
}

// A detector parallel to the beam has no beam centre: nothing is derived.
TEST(SxTransform, DetectorParallelToBeam) {
  SXParams in;
  sx_new(&in);
  in.cen1 = {10, 1};
  in.dis = {0.1, 1};
  // At a right angle the beam runs along the detector plane and does not meet it at a single
  // point.
  in.rot2 = {M_PI / 2, 1};
  int err = -1;
  SXParams out;
  // This is not an error: the record is still transformed, and the beam centre and distance keep
  // their defaults 0 and 1 with clear flags.
  ASSERT_NE(sx_tf_params(&out, &in, 1, 1, &err), nullptr);
  EXPECT_EQ(out.bcen1.V, 0);
  EXPECT_EQ(out.bcen1.I, 0);
  EXPECT_EQ(out.bdis.V, 1);
  EXPECT_EQ(out.bdis.I, 0);
  EXPECT_NEAR(out.rot2.V, M_PI / 2, 1e-12);
}

TEST(SxTransform, ArrayTooSmallAndMissingRecords) {
  SXParams in = geometry(2);
  SXParams out = geometry(7);
  std::vector<float> data = counting(15);
  int err = -1;
  // The array of 5 x 3 needs 15 elements and the stated size is one less. The check has to come
  // before any write, since neither record nor data may change.
  EXPECT_EQ(
      sx_tf_img(&out, data.data(), nullptr, 14, &in, data.data(), nullptr, 4, 1, 1, &err),
      -1);
  EXPECT_EQ(err, SX_ARRAY_TOOSMALL);
  EXPECT_EQ(out.ori.V, 7);
  EXPECT_EQ(data, counting(15));
  // The size is checked for the variance array as well, even when there is no data array.
  EXPECT_EQ(
      sx_tf_img(&out, nullptr, data.data(), 14, &in, nullptr, data.data(), 4, 1, 1, &err),
      -1);
  EXPECT_EQ(err, SX_ARRAY_TOOSMALL);
  // without a complete pair of arrays only the record is transformed
  EXPECT_EQ(
      sx_tf_img(&out, data.data(), nullptr, 0, &in, nullptr, nullptr, 4, 1, 1, &err), 0);
  EXPECT_EQ(out.ori.V, 1);
  EXPECT_EQ(data, counting(15));

  // Unlike sx_tf_params, which allocates a record when given null, this function needs an output
  // record.
  EXPECT_EQ(sx_tf_img(nullptr, nullptr, nullptr, 0, &in, nullptr, nullptr, 4, 1, 1, &err),
            -1);
  EXPECT_EQ(err, SX_NULL_POINTER);
  EXPECT_EQ(
      sx_tf_img(&out, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 4, 1, 1, &err), -1);
  // A missing input record is reported as a copying error, whereas a missing output record is a
  // null pointer error.
  EXPECT_EQ(err, SX_COPY_ERROR);
  EXPECT_EQ(sx_tf_params(&out, nullptr, 1, 1, &err), nullptr);
  EXPECT_EQ(err, SX_COPY_ERROR);
}

// ---------------------------------------------------------------------------
// transformation: all orientation pairs

// The pixel of value v in an array of dim1 columns.
void find_pixel(const std::vector<float> &a, long dim1, float v, long *i1, long *i2) {
  // The first index runs fastest: element 8 of an array with 5 columns is pixel (3, 1). Values are
  // only moved and not calculated, so exact comparison works as long as they are distinct. A value
  // that is not found gives -1 for both indices.
  for (size_t k = 0; k < a.size(); k++)
    if (a[k] == v) {
      *i1 = static_cast<long>(k) % dim1;
      *i2 = static_cast<long>(k) / dim1;
      return;
    }
  *i1 = *i2 = -1;
}

// Every pixel of the output holds the value of the input pixel that the
// transformed geometry puts there: a pixel centre given as PONI in the
// input is the centre of the same pixel in the output.
TEST(SxAllOrientations, CentreFollowsThePixels) {
  for (long a = 1; a <= 16; a++)
    for (long b = 1; b <= 16; b++)
      for (long p1 = 0; p1 < 5; p1++)
        for (long p2 = 0; p2 < 3; p2++) {
          SXParams in = geometry(a);
          in.ras1.I = in.ras2.I = 0; // mirror within the array
          // The PONI is put on the centre of pixel (p1, p2): with offset 2 and p1 = 3 it is 5.5.
          in.cen1.V = in.off1.V + p1 + 0.5;
          in.cen2.V = in.off2.V + p2 + 0.5;
          std::vector<float> data = counting(15), out_data(15);
          SXParams out;
          int err = -1;
          ASSERT_EQ(sx_tf_img(&out, out_data.data(), nullptr, 15, &in, data.data(),
                              nullptr, 4, b, 1, &err),
                    0)
              << a << " " << b;
          long q1, q2;
          // The output may have 3 columns instead of 5 after a swap, so its own dim1 is used to
          // find the pixel.
          find_pixel(out_data, out.dim1.V, data[p1 + 5 * p2], &q1, &q2);
          // Halves and small whole numbers are represented exactly, so no tolerance is needed.
          EXPECT_EQ(out.cen1.V, out.off1.V + q1 + 0.5) << a << " -> " << b;
          EXPECT_EQ(out.cen2.V, out.off2.V + q2 + 0.5) << a << " -> " << b;
          EXPECT_EQ(out.dim1.V * out.dim2.V, 15);
        }
}

// A transformation and its inverse give back every set value and the
// arrays; the way back runs in place, with one record and the same arrays as
// input and output.
TEST(SxAllOrientations, TransformationAndInverseGiveBackAll) {
  for (long a = 1; a <= 16; a++)
    for (long b = 1; b <= 16; b++) {
      SXParams in = geometry(a);
      // Data and variance hold different numbers, so mixing up the two arrays would be noticed.
      std::vector<float> data = counting(15), var = counting(15, 50);
      std::vector<float> d1(15), v1(15);
      SXParams mid, back;
      int err = -1;
      ASSERT_EQ(sx_tf_img(&mid, d1.data(), v1.data(), 15, &in, data.data(), var.data(), 4,
                          b, 1, &err),
                0);
      EXPECT_EQ(mid.ori.V, b);
      // back in place, the same record and arrays as input and output
      back = mid;
      ASSERT_EQ(sx_tf_img(&back, d1.data(), v1.data(), 15, &back, d1.data(), v1.data(), 4,
                          a, 1, &err),
                0);
      std::string what = std::to_string(a) + " -> " + std::to_string(b);
      // The tolerance allows for rounding, since the angles are calculated anew in both
      // directions. Derived beam and tilt values in the result are ignored because the input did
      // not set them.
      expect_set_fields_kept(in, back, 1e-12, what);
      EXPECT_EQ(d1, data) << what;
      EXPECT_EQ(v1, var) << what;
    }
}

// Passing the same record and arrays as input and output gives what
// separate ones give.
TEST(SxAllOrientations, InPlaceEqualsSeparate) {
  for (long a = 1; a <= 16; a++)
    for (long b = 1; b <= 16; b++) {
      SXParams in = geometry(a), out;
      std::vector<float> data = counting(15), sep(15);
      int err = -1;
      // The run with separate arrays has to come first, because the run in place overwrites data.
      ASSERT_EQ(sx_tf_img(&out, sep.data(), nullptr, 15, &in, data.data(), nullptr, 4, b,
                          1, &err),
                0);
      SXParams same = in;
      ASSERT_EQ(sx_tf_img(&same, data.data(), nullptr, 15, &same, data.data(), nullptr, 4,
                          b, 1, &err),
                0);
      EXPECT_EQ(data, sep) << a << " -> " << b;
      std::string what = std::to_string(a) + " -> " + std::to_string(b);
      // Both runs do the same calculation, so values and flags must agree exactly, including the
      // derived ones.
      expect_same_record(out, same, what);
    }
}

// The beam centre is a point of the detector: whatever the orientation, the
// derived beam centre of the output is the input's beam centre moved like
// any other point (here through the PONI of a second record placed on it).
// Holds while the beam axis keeps its direction (1..8 among themselves,
// 9..16 among themselves).
TEST(SxAllOrientations, BeamCentreMovesLikeAPoint) {
  for (long group : {0, 8})
    for (long a = 1 + group; a <= 8 + group; a++)
      for (long b = 1 + group; b <= 8 + group; b++) {
        SXParams in = geometry(a);
        const double rot[3] = {in.rot1.V, in.rot2.V, in.rot3.V};
        double R[3][3], bcen1, bcen2;
        // The beam centre of the input is calculated here directly from the rotation matrix,
        // independently of the transformation under test.
        rot3d_matrix(rot, R);
        ASSERT_EQ(r2t_bcen1(&bcen1, in.pix1.V, in.cen1.V, in.dis.V, R), 0);
        ASSERT_EQ(r2t_bcen2(&bcen2, in.pix2.V, in.cen2.V, in.dis.V, R), 0);
        // Only the centre of this second record is used after the transformation. Its own beam
        // values, derived from the shifted PONI, have no meaning here.
        SXParams point = in, out, moved;
        point.cen1.V = bcen1;
        point.cen2.V = bcen2;
        int err = -1;
        ASSERT_NE(sx_tf_params(&out, &in, b, 1, &err), nullptr);
        ASSERT_NE(sx_tf_params(&moved, &point, b, 1, &err), nullptr);
        EXPECT_NEAR(out.bcen1.V, moved.cen1.V, 1e-9) << a << " -> " << b;
        EXPECT_NEAR(out.bcen2.V, moved.cen2.V, 1e-9) << a << " -> " << b;
        // The beam distance does not depend on the orientation or on rot3: 0.1 / (cos(0.05) *
        // cos(-0.08)) is about 0.100446.
        EXPECT_NEAR(out.bdis.V, in.dis.V / (std::cos(0.05) * std::cos(-0.08)), 1e-12);
        // With rotations given, the derived beam centre is flagged as set, in contrast to the
        // unrotated identity case.
        EXPECT_EQ(out.bcen1.I, 1);
      }
}

} // namespace
