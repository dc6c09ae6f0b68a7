// hm2vorn_frame_test.cpp: adding a frame into the output image.  Where the
// rasters are equal the rows are copied; the copy must leave exactly the
// bits that the area sum of every output pixel leaves: both paths run over
// the same frames (dummies, signed zeros, NaNs of several payloads,
// infinities, denormals, unknown variances) into copies of the same output,
// frame after frame, and the outputs are compared bit for bit.
// SPDX-License-Identifier: MIT
#include "src/hm2vorn_frame.h"

#include "oxapack/ipol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

float from_bits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t to_bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kFrameDummy = -1.0f;

/* Values a frame pixel may hold beside ordinary ones: the first ones are
 * not finite. */
const size_t kNonFinite = 6;
const float kSpecialValues[] = {
    from_bits(0x7fc00000u), /* quiet NaN */
    from_bits(0xffc00000u), /* negative quiet NaN */
    from_bits(0x7fc12345u), /* NaN with a payload */
    from_bits(0x7f800001u), /* signalling NaN */
    kInf,
    -kInf,
    -0.0f,
    0.0f,
    kFrameDummy,
    kFrameDummy + 0.05f, /* within the dummy's tolerance */
    kFrameDummy + 0.2f,  /* outside it */
    1e30f,
    -3.25f,
    1e-40f, /* denormal */
    -1e-40f,
};

/* Values a variance pixel may hold. */
const float kSpecialVariances[] = {
    0.0f, -0.0f, 1.0f, 2.5f, -1.0f, -0.5f, from_bits(0x7fc00000u), kInf, 1e-40f, 3.0f,
};

/* A small deterministic generator. */
uint32_t next(uint32_t *state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

/* Frame number f (from 0) of a series.  Which payload survives where an
 * update adds two NaNs is the compiler's choice (the order of the operands
 * of the addition), in either path; so the values that are not finite lie
 * on pixel k of frame f only when k % kClasses == f % kClasses, and no
 * output pixel receives them from two frames of a series of up to kClasses
 * frames. */
const int kClasses = 3;

std::vector<float> make_frame(long count, int f) {
  std::vector<float> v(static_cast<size_t>(count));
  uint32_t s = 17u + 31u * static_cast<uint32_t>(f);
  const size_t n = sizeof kSpecialValues / sizeof kSpecialValues[0];
  for (size_t k = 0; k < v.size(); k++) {
    uint32_t r = next(&s);
    size_t special = (r / 3) % n;
    if (special < kNonFinite && static_cast<int>(k % kClasses) != f % kClasses)
      special += kNonFinite;
    v[k] = r % 3 == 0 ? kSpecialValues[special]
                      : static_cast<float>(r % 2001) * 0.125f - 100.0f;
  }
  return v;
}

std::vector<float> make_variance(long count, uint32_t seed) {
  std::vector<float> v(static_cast<size_t>(count));
  uint32_t s = seed;
  const size_t n = sizeof kSpecialVariances / sizeof kSpecialVariances[0];
  for (float &x : v) {
    uint32_t r = next(&s);
    x = r % 2 == 0 ? kSpecialVariances[(r / 2) % n] : static_cast<float>(r % 97) * 0.5f;
  }
  return v;
}

/* Frame 37 x 23, output 41 x 29. */
const long kFrame1 = 37, kFrame2 = 23, kOut1 = 41, kOut2 = 29;

struct Geometry {
  const char *what;
  FrameRange range;
};

/* Equal rasters: steps of +-1 from half-integer borders. */
const Geometry kEqualRasters[] = {
    {"same raster, output larger", {0, kFrame1 - 1, 0, kFrame2 - 1, -0.5, -0.5, 1, 1}},
    {"frame shifted, partly outside at both ends",
     {0, kOut1 - 1, 0, kOut2 - 1, -3.5, 2.5, 1, 1}},
    {"output range inside the frame", {3, 20, 4, 11, 5.5, -0.5, 1, 1}},
    {"mirrored in both coordinates", {0, kFrame1 - 1, 0, kOut2 - 1, 36.5, 25.5, -1, -1}},
    {"mirrored rows, frame partly outside", {2, kOut1 - 1, 0, 20, -1.5, 22.5, 1, -1}},
    {"mirrored columns beyond the frame", {0, kOut1 - 1, 1, 22, 39.5, -0.5, -1, 1}},
    {"frame entirely outside", {0, 10, 0, 10, 50.5, -0.5, 1, 1}},
};

struct Settings {
  const char *what;
  int mode;
  double minimum;
  float frame_dummy, out_dummy;
};

const Settings kSettings[] = {
    {"normal", IPOL_NORMAL, 0.5, kFrameDummy, -1.0f},
    {"antialiased", IPOL_ANTIALIASED, 0.5, kFrameDummy, -1.0f},
    {"minimum fraction 1", IPOL_NORMAL, 1.0, kFrameDummy, -1.0f},
    {"minimum fraction 0", IPOL_ANTIALIASED, 0.0, kFrameDummy, -1.0f},
    {"no frame dummies", IPOL_NORMAL, 0.5, 0.0f, -1.0f},
    {"no output dummies", IPOL_NORMAL, 0.5, kFrameDummy, 0.0f},
    {"output dummy 5", IPOL_ANTIALIASED, 0.5, 0.0f, 5.0f},
};

enum class Variances { None, FrameAndOutput, OutputOnly };

class FramePixels : public ::testing::Test {
protected:
  void TearDown() override {
    Ipolmode(IPOL_NORMAL);
    Ipolweight(IPOL_EQUAL);
    Ipolmin(0.5);
  }
};

/* The first array index at which the bits differ, or -1; with any_nan a
 * NaN against a NaN is no difference. */
long first_difference(const std::vector<float> &a, const std::vector<float> &b,
                      bool any_nan = false) {
  for (size_t i = 0; i < a.size(); i++)
    if (to_bits(a[i]) != to_bits(b[i]) && !(any_nan && a[i] != a[i] && b[i] != b[i]))
      return static_cast<long>(i);
  return -1;
}

std::string describe(const std::vector<float> &a, const std::vector<float> &b, long at,
                     const char *what_a = "general path",
                     const char *what_b = "row copy") {
  char text[200];
  std::snprintf(text, sizeof text, "pixel (%ld, %ld): %s %g (0x%08x), %s %g (0x%08x)",
                at % kOut1, at / kOut1, what_a, a[at], to_bits(a[at]), what_b, b[at],
                to_bits(b[at]));
  return text;
}

/* The row copy with the widest vectors of the processor, and with the
 * narrow ones every processor of the build has. */
const FramePath kRowPaths[] = {FramePathAny, FramePathNarrow};

std::string path_name(FramePath path) {
  return path == FramePathNarrow ? "narrow vectors" : "widest vectors";
}

/* Adds `frames` frames by the general path and by `path` into two copies of
 * one output and compares them bit for bit. */
void compare_paths(const FrameRange &range, const Settings &s, Variances variances,
                   bool ave, int frames, bool expect_copy, FramePath path = FramePathAny,
                   bool any_nan = false) {
  Ipolmode(s.mode);
  Ipolmin(s.minimum);
  const long out_count = kOut1 * kOut2, frame_count = kFrame1 * kFrame2;
  /* A new output is filled with its dummy; its variance with -1. */
  std::vector<float> general(out_count, s.out_dummy), copied(out_count, s.out_dummy);
  std::vector<float> gvar, cvar;
  if (variances != Variances::None) {
    gvar.assign(out_count, VarDummy);
    cvar.assign(out_count, VarDummy);
  }
  ASSERT_LE(frames, kClasses);
  for (int f = 0; f < frames; f++) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const std::vector<float> data = make_frame(frame_count, f);
    const std::vector<float> var = make_variance(frame_count, 5u + 7u * f);
    const FrameImage frame = {
        data.data(),   variances == Variances::FrameAndOutput ? var.data() : nullptr,
        kFrame1,       kFrame2,
        s.frame_dummy, DDSET(s.frame_dummy)};
    /* only the first frame meets a new output */
    const OutputImage gout = {general.data(), gvar.empty() ? nullptr : gvar.data(),
                              kOut1,          kOut2,
                              s.out_dummy,    DDSET(s.out_dummy),
                              f == 0};
    const OutputImage cout = {copied.data(), cvar.empty() ? nullptr : cvar.data(),
                              kOut1,         kOut2,
                              s.out_dummy,   DDSET(s.out_dummy),
                              f == 0};
    EXPECT_EQ(frame_rows_copied(&frame, &cout, &range), expect_copy);
    add_frame_pixels(&frame, &gout, &range, ave, FramePathGeneral);
    add_frame_pixels(&frame, &cout, &range, ave, path);
    long at = first_difference(general, copied, any_nan && f > 0);
    EXPECT_EQ(at, -1) << "data, " << describe(general, copied, at < 0 ? 0 : at);
    at = first_difference(gvar, cvar);
    EXPECT_EQ(at, -1) << "variance, " << describe(gvar, cvar, at < 0 ? 0 : at);
  }
}

TEST_F(FramePixels, RowCopyGivesTheBitsOfTheAreaSums) {
  for (const Geometry &g : kEqualRasters)
    for (const Settings &s : kSettings)
      for (Variances v :
           {Variances::None, Variances::FrameAndOutput, Variances::OutputOnly})
        for (bool ave : {false, true})
          for (FramePath path : kRowPaths) {
            SCOPED_TRACE(std::string(g.what) + ", " + s.what + ", variances " +
                         std::to_string(static_cast<int>(v)) +
                         (ave ? ", mean" : ", sum") + ", " + path_name(path));
            /* three frames into one output: output increment 0 */
            compare_paths(g.range, s, v, ave, 3, true, path);
          }
}

/* Shifted rasters: output pixels of one frame pixel's size off the frame's
 * pixel centres are interpolated by the vector units four at a time; they
 * must leave the bits of the area sums, at the frame's edges too.  An
 * output pixel takes four neighbours here, so from the second frame on a
 * NaN of the output may meet one of the frame; which payload survives an
 * addition of two NaNs is not settled (either order is a sum), so there
 * NaN only has to meet NaN. */
TEST_F(FramePixels, ShiftedRastersGiveTheBitsOfTheAreaSums) {
  const Geometry shifted[] = {
      {"shifted by half a pixel in both coordinates",
       {0, kFrame1 - 1, 0, kFrame2 - 1, 0.0, 0.0, 1, 1}},
      {"shifted by 0.3 and 0.7, partly outside",
       {0, kOut1 - 1, 0, kOut2 - 1, -2.2, 0.2, 1, 1}},
      {"shifted along coordinate 2 only",
       {0, kFrame1 - 1, 0, kFrame2 - 1, -0.5, 0.0, 1, 1}},
      {"shifted along coordinate 1 only",
       {0, kFrame1 - 1, 0, kFrame2 - 1, 0.25, -0.5, 1, 1}},
      {"shifted, output range inside the frame", {3, 30, 2, 17, 4.1, 1.9, 1, 1}},
      {"shifted, mirrored rows", {0, kFrame1 - 1, 0, kFrame2 - 1, 0.0, 22.0, 1, -1}},
      {"shifted by a tiny fraction",
       {0, kFrame1 - 1, 0, kFrame2 - 1, -0.5 + 1e-5, 0.0, 1, 1}},
  };
  for (const Geometry &g : shifted)
    for (const Settings &s : kSettings)
      for (bool ave : {false, true}) {
        SCOPED_TRACE(std::string(g.what) + ", " + s.what + (ave ? ", mean" : ", sum"));
        compare_paths(g.range, s, Variances::None, ave, 3, false, FramePathAny, true);
      }
}

/* The row copy adds in float where UPDATE adds in double and rounds; every
 * pair of these values, one in the output and one in the frame, must come
 * out the same: ties, overflow, subnormals, signed zeros, infinities. */
TEST_F(FramePixels, RowCopyAddsAsTheAreaSumsDo) {
  const float values[] = {0.0f,           -0.0f,       1.0f,           -1.0f,
                          1.5f,           2.5f,        0.1f,           1.0f / 3.0f,
                          16777216.0f,    16777218.0f, -16777216.0f,   1.0000001f,
                          8388607.5f,     1e30f,       -1e30f,         3.4028235e38f,
                          -3.4028235e38f, 3.0e38f,     1.1754944e-38f, -1.1754944e-38f,
                          1e-45f,         -1e-45f,     1e-40f,         5.9604645e-8f,
                          kInf,           -kInf,       1e7f,           -0.75f};
  const long n = sizeof values / sizeof values[0];
  /* the frame holds one NaN column more; NaNs never meet NaNs */
  const long dim_1 = n + 1, dim_2 = n;
  std::vector<float> frame_data(dim_1 * dim_2), start(dim_1 * dim_2);
  for (long i_2 = 0; i_2 < dim_2; i_2++)
    for (long i_1 = 0; i_1 < dim_1; i_1++) {
      frame_data[i_1 + i_2 * dim_1] = i_1 < n ? values[i_1] : from_bits(0x7fc12345u);
      start[i_1 + i_2 * dim_1] = values[i_2];
    }
  for (float out_dummy : {0.0f, -1.0f})
    for (FramePath path : kRowPaths) {
      SCOPED_TRACE("output dummy " + std::to_string(out_dummy) + ", " + path_name(path));
      std::vector<float> general = start, copied = start;
      const FrameImage frame = {frame_data.data(), nullptr, dim_1, dim_2, 0.0f,
                                DDSET(0.0f)};
      const OutputImage gout = {general.data(), nullptr,          dim_1, dim_2,
                                out_dummy,      DDSET(out_dummy), false};
      const OutputImage cout = {copied.data(), nullptr,          dim_1, dim_2,
                                out_dummy,     DDSET(out_dummy), false};
      const FrameRange range = {0, dim_1 - 1, 0, dim_2 - 1, -0.5, -0.5, 1, 1};
      ASSERT_TRUE(frame_rows_copied(&frame, &cout, &range));
      add_frame_pixels(&frame, &gout, &range, false, FramePathGeneral);
      add_frame_pixels(&frame, &cout, &range, false, path);
      for (long k = 0; k < dim_1 * dim_2; k++)
        EXPECT_EQ(to_bits(general[k]), to_bits(copied[k]))
            << start[k] << " + " << frame_data[k] << ": general path " << general[k]
            << ", row copy " << copied[k];
    }
}

/* Where the row copy does not apply, both paths are the area sums. */
TEST_F(FramePixels, RowCopyOnlyWhereItIsExact) {
  struct Case {
    const char *what;
    FrameRange range;
    double minimum;
    int weight;
    Variances variances;
  };
  const Case cases[] = {
      {"border not a half-integer",
       {0, 30, 0, 20, -0.25, -0.5, 1, 1},
       0.5,
       IPOL_EQUAL,
       Variances::None},
      {"border off by one unit in the last place",
       {0, 30, 0, 20, -0.5 + 1.0 / (1ull << 53), -0.5, 1, 1},
       0.5,
       IPOL_EQUAL,
       Variances::None},
      {"integer border",
       {0, 30, 0, 20, 0.0, -0.5, 1, 1},
       0.5,
       IPOL_EQUAL,
       Variances::None},
      {"step not one",
       {0, 17, 0, 10, -0.5, -0.5, 2, 2},
       0.5,
       IPOL_EQUAL,
       Variances::None},
      {"step one in one coordinate only",
       {0, 30, 0, 10, -0.5, -0.5, 1, 2},
       0.5,
       IPOL_EQUAL,
       Variances::FrameAndOutput},
      {"minimum fraction above 1",
       {0, 30, 0, 20, -0.5, -0.5, 1, 1},
       1.5,
       IPOL_EQUAL,
       Variances::None},
      {"inverse-variance weights",
       {0, 30, 0, 20, -0.5, -0.5, 1, 1},
       0.5,
       IPOL_WEIGHTED,
       Variances::FrameAndOutput},
  };
  for (const Case &c : cases)
    for (bool ave : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ave ? ", mean" : ", sum"));
      Ipolweight(c.weight);
      Settings s = {"", IPOL_NORMAL, c.minimum, kFrameDummy, -1.0f};
      compare_paths(c.range, s, c.variances, ave, 2, false);
    }
  /* inverse-variance weights do not matter without variances */
  Ipolweight(IPOL_WEIGHTED);
  Settings s = {"", IPOL_NORMAL, 0.5, kFrameDummy, -1.0f};
  compare_paths(kEqualRasters[0].range, s, Variances::None, false, 2, true);
}

/* The general path prepares the sides of the rectangles once per output
 * column and row; it must give the bits of an area sum over the borders of
 * every output pixel, advanced pixel by pixel by repeated addition. */
void reference_sums(const FrameImage &frame, const OutputImage &out, const FrameRange &r,
                    bool ave) {
  const double lo_1 = r.df_1 < 0.0 ? r.df_1 : 0.0, lo_2 = r.df_2 < 0.0 ? r.df_2 : 0.0;
  const double width_1 = std::fabs(r.df_1), width_2 = std::fabs(r.df_2);
  double w = r.f1_2;
  for (long i_2 = r.imin_2; i_2 <= r.imax_2; i_2++) {
    float *row = out.data + i_2 * out.dim_1;
    float *varrow = out.var ? out.var + i_2 * out.dim_1 : nullptr;
    const double w1 = w + lo_2, w3 = w1 + width_2;
    double u = r.f1_1;
    for (long i_1 = r.imin_1; i_1 <= r.imax_1; i_1++) {
      const double u1 = u + lo_1, u3 = u1 + width_1;
      double sum, weight, varsum, varweight;
      if (varrow) {
        if (Isum2ldwE(frame.data, frame.var, frame.dim_1, frame.dim_2, frame.dummy,
                      frame.ddummy, u1, w1, u3, w3, &sum, &weight, &varsum, &varweight)) {
          UPDATE(row[i_1], ave ? sum / weight : sum, out.dummy, out.ddummy);
          if (varsum >= 0.0)
            UPDATE(varrow[i_1], ave ? varsum / (varweight * varweight) : varsum, VarDummy,
                   MinDDummy);
        }
      } else if (Isum2ldw(frame.data, frame.dim_1, frame.dim_2, frame.dummy, frame.ddummy,
                          u1, w1, u3, w3, &sum, &weight)) {
        UPDATE(row[i_1], ave ? sum / weight : sum, out.dummy, out.ddummy);
      }
      u += r.df_1;
    }
    w += r.df_2;
  }
}

/* Frame values for the general path: the NaNs are the processor's default
 * NaN, the one that inf - inf gives, so that every NaN a sum makes has the
 * same bits whichever operand's payload an addition keeps. */
std::vector<float> general_frame(long count, uint32_t seed) {
  volatile float inf = kInf;
  const float default_nan = inf - inf;
  const float values[] = {default_nan,         kInf,  -kInf,  -0.0f, 0.0f, kFrameDummy,
                          kFrameDummy + 0.05f, 1e30f, -3.25f, 1e-40f};
  const size_t n = sizeof values / sizeof values[0];
  std::vector<float> v(static_cast<size_t>(count));
  uint32_t s = seed;
  for (float &x : v) {
    uint32_t r = next(&s);
    x = r % 5 == 0 ? values[(r / 5) % n] : static_cast<float>(r % 2001) * 0.125f - 100.0f;
  }
  return v;
}

TEST_F(FramePixels, PreparedSidesGiveTheBitsOfPixelByPixelSums) {
  const Geometry geometries[] = {
      {"binned 2 x 2", {0, 18, 0, 11, -0.5, -0.5, 2, 2}},
      {"finer output", {0, kOut1 - 1, 0, kOut2 - 1, -0.5, 3.75, 0.5, 0.5}},
      {"scale 1.3, offset", {0, 29, 0, 17, -0.8, -1.25, 1.3, 1.3}},
      {"mirrored, scale 1.7", {0, 21, 0, 13, 36.6, 22.1, -1.7, -1.7}},
      {"step one from a fractional border",
       {0, kOut1 - 1, 0, kOut2 - 1, -2.25, 0.1, 1, 1}},
      {"mixed steps", {2, 30, 1, 20, 40.0, -3.0, -1.25, 0.75}},
  };
  for (const Geometry &g : geometries)
    for (int mode : {IPOL_NORMAL, IPOL_ANTIALIASED})
      for (int weighting : {IPOL_EQUAL, IPOL_WEIGHTED})
        for (double minimum : {0.5, 0.0, 1.0})
          for (Variances v :
               {Variances::None, Variances::FrameAndOutput, Variances::OutputOnly})
            for (bool ave : {false, true}) {
              SCOPED_TRACE(std::string(g.what) + ", mode " + std::to_string(mode) +
                           ", weighting " + std::to_string(weighting) + ", minimum " +
                           std::to_string(minimum) + ", variances " +
                           std::to_string(static_cast<int>(v)) +
                           (ave ? ", mean" : ", sum"));
              Ipolmode(mode);
              Ipolweight(weighting);
              Ipolmin(minimum);
              const long out_count = kOut1 * kOut2, frame_count = kFrame1 * kFrame2;
              std::vector<float> general(out_count, -1.0f), reference(out_count, -1.0f);
              std::vector<float> gvar, rvar;
              if (v != Variances::None) {
                gvar.assign(out_count, VarDummy);
                rvar.assign(out_count, VarDummy);
              }
              for (int f = 0; f < 2; f++) { /* two frames into one output */
                const std::vector<float> data = general_frame(frame_count, 3u + 11u * f);
                const std::vector<float> var = make_variance(frame_count, 9u + 5u * f);
                const FrameImage frame = {
                    data.data(), v == Variances::FrameAndOutput ? var.data() : nullptr,
                    kFrame1,     kFrame2,
                    kFrameDummy, DDSET(kFrameDummy)};
                const OutputImage gout = {
                    general.data(), gvar.empty() ? nullptr : gvar.data(),
                    kOut1,          kOut2,
                    -1.0f,          DDSET(-1.0f),
                    f == 0};
                const OutputImage rout = {reference.data(),
                                          rvar.empty() ? nullptr : rvar.data(),
                                          kOut1,
                                          kOut2,
                                          -1.0f,
                                          DDSET(-1.0f),
                                          f == 0};
                add_frame_pixels(&frame, &gout, &g.range, ave, FramePathAny);
                reference_sums(frame, rout, g.range, ave);
              }
              long at = first_difference(reference, general);
              EXPECT_EQ(at, -1)
                  << "data, " << describe(reference, general, at < 0 ? 0 : at);
              at = first_difference(rvar, gvar);
              EXPECT_EQ(at, -1)
                  << "variance, "
                  << describe(rvar, gvar, at < 0 ? 0 : at, "per pixel", "prepared sides");
            }
}

/* A frame that covers a new output pixel for pixel may be converted in its
 * own array: the result is what the area sums leave in an output filled
 * with its dummy. */
TEST_F(FramePixels, FrameConvertedInPlaceGivesTheBitsOfTheAreaSums) {
  const FrameRange whole = {0, kFrame1 - 1, 0, kFrame2 - 1, -0.5, -0.5, 1, 1};
  for (const Settings &s : kSettings)
    for (bool ave : {false, true})
      for (FramePath path : kRowPaths) {
        SCOPED_TRACE(std::string(s.what) + (ave ? ", mean" : ", sum") + ", " +
                     path_name(path));
        Ipolmode(s.mode);
        Ipolmin(s.minimum);
        const long count = kFrame1 * kFrame2;
        std::vector<float> data = make_frame(count, 0);
        std::vector<float> general(count, s.out_dummy);
        const FrameImage frame = {data.data(), nullptr,       kFrame1,
                                  kFrame2,     s.frame_dummy, DDSET(s.frame_dummy)};
        const OutputImage gout = {
            general.data(),     nullptr, kFrame1, kFrame2, s.out_dummy,
            DDSET(s.out_dummy), true};
        add_frame_pixels(&frame, &gout, &whole, ave, FramePathGeneral);
        const OutputImage own = {data.data(), nullptr,     kFrame1,
                                 kFrame2,     s.out_dummy, DDSET(s.out_dummy),
                                 true};
        ASSERT_TRUE(frame_fills_output(&frame, &own, &whole));
        add_frame_pixels(&frame, &own, &whole, ave, path);
        const long at = first_difference(general, data);
        EXPECT_EQ(at, -1) << describe(general, data, at < 0 ? 0 : at, "general path",
                                      "in place");
      }
}

/* Only a frame that sets every pixel of a new output without variances
 * may be converted in place. */
/* A shifted output computed in the frame's own array, from the last pixel
 * to the first, leaves the bits of the area sums into a new output; only
 * where every output pixel reads frame pixels at or before it. */
TEST_F(FramePixels, ShiftedInPlaceGivesTheBitsOfTheAreaSums) {
  const double f1s[][2] = {{-1.0, -1.0}, {-0.8, -1.3}, {-1.5, -1.0}, {-1.0, -0.5 - 1e-5}};
  for (const auto &f1 : f1s)
    for (const Settings &s : kSettings)
      for (bool ave : {false, true}) {
        SCOPED_TRACE(std::to_string(f1[0]) + ", " + std::to_string(f1[1]) + ", " +
                     s.what + (ave ? ", mean" : ", sum"));
        Ipolmode(s.mode);
        Ipolmin(s.minimum);
        const FrameRange whole = {0, kFrame1 - 1, 0, kFrame2 - 1, f1[0], f1[1], 1, 1};
        const long count = kFrame1 * kFrame2;
        std::vector<float> data = make_frame(count, 0);
        std::vector<float> general(count, s.out_dummy);
        const FrameImage frame = {data.data(), nullptr,       kFrame1,
                                  kFrame2,     s.frame_dummy, DDSET(s.frame_dummy)};
        const OutputImage gout = {
            general.data(),     nullptr, kFrame1, kFrame2, s.out_dummy,
            DDSET(s.out_dummy), true};
        add_frame_pixels(&frame, &gout, &whole, ave, FramePathGeneral);
        const OutputImage own = {data.data(), nullptr,     kFrame1,
                                 kFrame2,     s.out_dummy, DDSET(s.out_dummy),
                                 true};
        ASSERT_TRUE(frame_interpolated_in_place(&frame, &own, &whole));
        ASSERT_TRUE(add_frame_pixels(&frame, &own, &whole, ave, FramePathAny));
        const long at = first_difference(general, data);
        EXPECT_EQ(at, -1) << describe(general, data, at < 0 ? 0 : at, "general path",
                                      "in place");
      }
  std::vector<float> data(12, 1.0f), out(12, -1.0f);
  const FrameImage frame = {data.data(), nullptr, 4, 3, -1.0f, DDSET(-1.0f)};
  const OutputImage fresh = {out.data(), nullptr, 4, 3, -1.0f, DDSET(-1.0f), true};
  const FrameRange refused[] = {
      {0, 3, 0, 2, -0.5, -0.5, 1, 1},  /* the row copy's */
      {0, 3, 0, 2, 0.0, -1.0, 1, 1},   /* shifted the other way */
      {0, 3, 0, 2, -1.0, -1.75, 1, 1}, /* by more than a pixel */
      {0, 2, 0, 2, -1.0, -1.0, 1, 1},  /* part of the output */
      {0, 3, 0, 2, -1.0, -1.0, 1.5, 1},
  };
  for (const FrameRange &r : refused)
    EXPECT_FALSE(frame_interpolated_in_place(&frame, &fresh, &r))
        << r.f1_1 << " " << r.f1_2 << " " << r.imax_1 << " " << r.df_1;
}

TEST_F(FramePixels, InPlaceOnlyWhereTheFrameSetsEveryPixel) {
  std::vector<float> data(12, 1.0f), out(12, -1.0f), var(12, 0.0f);
  const FrameImage frame = {data.data(), nullptr, 4, 3, -1.0f, DDSET(-1.0f)};
  const FrameImage with_var = {data.data(), var.data(), 4, 3, -1.0f, DDSET(-1.0f)};
  const OutputImage fresh = {out.data(), nullptr, 4, 3, -1.0f, DDSET(-1.0f), true};
  const FrameRange whole = {0, 3, 0, 2, -0.5, -0.5, 1, 1};
  EXPECT_TRUE(frame_fills_output(&frame, &fresh, &whole));
  struct Case {
    const char *what;
    FrameImage frame;
    OutputImage out;
    FrameRange range;
  } cases[] = {
      {"output read back",
       frame,
       {out.data(), nullptr, 4, 3, -1, DDSET(-1), false},
       whole},
      {"output variances",
       frame,
       {out.data(), var.data(), 4, 3, -1, DDSET(-1), true},
       whole},
      {"frame variances", with_var, fresh, whole},
      {"output wider", frame, {out.data(), nullptr, 5, 3, -1, DDSET(-1), true}, whole},
      {"output taller", frame, {out.data(), nullptr, 4, 4, -1, DDSET(-1), true}, whole},
      {"frame shifted by one", frame, fresh, {0, 3, 0, 2, 0.5, -0.5, 1, 1}},
      {"part of the output", frame, fresh, {0, 2, 0, 2, -0.5, -0.5, 1, 1}},
      {"mirrored", frame, fresh, {0, 3, 0, 2, 3.5, -0.5, -1, 1}},
      {"binned", frame, fresh, {0, 1, 0, 0, -0.5, -0.5, 2, 2}},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(frame_fills_output(&c.frame, &c.out, &c.range)) << c.what;
  Ipolmin(1.5); /* the row copy itself is off */
  EXPECT_FALSE(frame_fills_output(&frame, &fresh, &whole));
}

/* The row copy places each frame pixel where the area sums put it. */
TEST_F(FramePixels, RowCopyPlacesFramePixels) {
  const float frame_data[6] = {1, 2, 3, 4, 5, 6}; /* 3 x 2 */
  std::vector<float> out(4 * 3, -1.0f);
  const FrameImage frame = {frame_data, nullptr, 3, 2, 0.0f, DDSET(0.0f)};
  const OutputImage output = {out.data(), nullptr, 4, 3, -1.0f, DDSET(-1.0f), true};
  /* mirrored columns, output pixel 0 on frame column 2, output row 1 on
   * frame row 0 */
  const FrameRange range = {0, 3, 1, 2, 2.5, -0.5, -1, 1};
  ASSERT_TRUE(frame_rows_copied(&frame, &output, &range));
  add_frame_pixels(&frame, &output, &range, false, FramePathAny);
  const std::vector<float> expected = {-1, -1, -1, -1, 3, 2, 1, -1, 6, 5, 4, -1};
  EXPECT_EQ(out, expected);
}

} // namespace
