// reference_test.cpp: the reference-system formulas, against values worked
// out by hand and against each other (every X2INDEX undone by INDEX2X, every
// offset formula undoing the world value of an image's lower border).
// SPDX-License-Identifier: MIT
#include "vornpack/reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Header values of the worked examples: offset, centre, pixel size,
// sample distance, wavelength (wave number 10).
constexpr double O = 2, C = 5, P = 1e-4, S = 2, W = 1e-10;

static_assert(INDEXSTART == 0 && NUMBERSTART == 1, "pixel counting");
static_assert(ARRAYSTART + LOWERBORDER == 0.0, "array coordinate of the lower border");
static_assert(INDEX2A(LOWERBORDER) == 0.0 && A2INDEX(ARRAYSTART) == 0.0, "array/index");
static_assert(DAI == 0.5 && WaveLength0 == 1e-9, "constants");
static_assert(WORLD(3, 2.5, 2) == 11 && INDEX(11, 2.5, 2) == 3, "linear map");

void expect_rel(double actual, double expected, const char *what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::fmax(1.0, std::fabs(expected))) << what;
}

TEST(Reference, FormulasWorkedByHand) {
  struct Case {
    const char *what;
    double actual, expected;
  } cases[] = {
      {"WAVENUMBER", WAVENUMBER(W), 10},
      {"A2INDEX", A2INDEX(1), 0.5},
      {"INDEX2A", INDEX2A(0.5), 1},
      {"I2INDEX", I2INDEX(10, O), 7.5},
      {"INDEX2I", INDEX2I(7.5, O), 10},
      {"C2INDEX", C2INDEX(10, O, C), 12.5},
      {"INDEX2C", INDEX2C(12.5, O, C), 10},
      {"R2INDEX", R2INDEX(1e-3, O, P), 7.5},
      {"INDEX2R", INDEX2R(7.5, O, P), 1e-3},
      {"N2INDEX", N2INDEX(1e-3, O, P, C), 12.5},
      {"INDEX2N", INDEX2N(12.5, O, P, C), 1e-3},
      {"T2INDEX", T2INDEX(1e-3, O, P, C, S), 22.5}, // P / S = 5e-5
      {"INDEX2T", INDEX2T(22.5, O, P, C, S), 1e-3},
      {"S2INDEX", S2INDEX(1e-2, O, P, C, S, W), 22.5}, // (P / S) * 10 = 5e-4
      {"INDEX2S", INDEX2S(22.5, O, P, C, S, W), 1e-2},
      {"REF2USER", REF2USER(4, 0.5, 1, -2.5, 2), 2}, // index 3.5
      {"USER2REF", USER2REF(2, 0.5, 1, -2.5, 2), 4},
      {"DREF2DUSER", DREF2DUSER(3, 2, 8), 12},
      {"DUSER2DREF", DUSER2DREF(12, 2, 8), 3},
      {"I2OFFSET", I2OFFSET(7), 7},
      {"C2OFFSET", C2OFFSET(7, C), 12},
      {"R2OFFSET", R2OFFSET(1e-3, P), 10},
      {"N2OFFSET", N2OFFSET(1e-3, P, C), 15},
      {"T2OFFSET", T2OFFSET(5e-4, P, C, S), 15},
      {"S2OFFSET", S2OFFSET(5e-3, P, C, S, W), 15},
      {"R2PSIZE", R2PSIZE(3), 3},
      {"N2PSIZE", N2PSIZE(3), 3},
      {"T2PSIZE", T2PSIZE(5e-5, S), 1e-4},
      {"S2PSIZE", S2PSIZE(5e-4, S, W), 1e-4},
      {"PSIZE2R", PSIZE2R(P), 1e-4},
      {"PSIZE2N", PSIZE2N(P), 1e-4},
      {"PSIZE2T", PSIZE2T(P, S), 5e-5},
      {"PSIZE2S", PSIZE2S(P, S, W), 5e-4},
      {"R2CENTER", R2CENTER(1e-3, P), 10},
      {"CENTER2R", CENTER2R(10, P), 1e-3},
      {"RASREG", RASREG(2, 5), 10},
      {"OSWAP2", OSWAP2(10, 2, 1, 3), 1},
      {"CSWAP2", CSWAP2(1, 4, 2, 10), 9},
      {"CSWAP", CSWAP(4, 2, 10), 10}, // mirrored about the middle 7 of [2, 12]
      {"N2S", N2S(1e-3, S, W), 5e-3},
      {"S2N", S2N(5e-3, S, W), 1e-3},
      {"SETCTRDEF 4", SETCTRDEF(4), 2},
      {"SETCTRDEF 5", SETCTRDEF(5), 2.5},
  };
  for (const Case &c : cases)
    expect_rel(c.actual, c.expected, c.what);
}

// An image with offset O has its lower border at the world value that the
// system gives to index LOWERBORDER; every X2OFFSET takes that value back to
// O.  (In the vorn system this needs the division by the wave number.)
TEST(Reference, OffsetsUndoTheLowerBorder) {
  for (double o : {-3.0, 0.0, 2.0, 117.25}) {
    expect_rel(I2OFFSET(INDEX2I(LOWERBORDER, o)), o, "image");
    expect_rel(C2OFFSET(INDEX2C(LOWERBORDER, o, C), C), o, "center");
    expect_rel(R2OFFSET(INDEX2R(LOWERBORDER, o, P), P), o, "real");
    expect_rel(N2OFFSET(INDEX2N(LOWERBORDER, o, P, C), P, C), o, "normal");
    expect_rel(T2OFFSET(INDEX2T(LOWERBORDER, o, P, C, S), P, C, S), o, "tangens");
    expect_rel(S2OFFSET(INDEX2S(LOWERBORDER, o, P, C, S, W), P, C, S, W), o, "vorn");
  }
}

TEST(Reference, ConversionsRoundTrip) {
  for (double w : {-0.75, 0.0, 1e-3, 42.0}) {
    expect_rel(INDEX2A(A2INDEX(w)), w, "array");
    expect_rel(INDEX2I(I2INDEX(w, O), O), w, "image");
    expect_rel(INDEX2C(C2INDEX(w, O, C), O, C), w, "center");
    expect_rel(INDEX2R(R2INDEX(w, O, P), O, P), w, "real");
    expect_rel(INDEX2N(N2INDEX(w, O, P, C), O, P, C), w, "normal");
    expect_rel(INDEX2T(T2INDEX(w, O, P, C, S), O, P, C, S), w, "tangens");
    expect_rel(INDEX2S(S2INDEX(w, O, P, C, S, W), O, P, C, S, W), w, "vorn");
    expect_rel(USER2REF(REF2USER(w, 0.5, 3, -1, 0.25), 0.5, 3, -1, 0.25), w, "user");
    expect_rel(S2N(N2S(w, S, W), S, W), w, "normal/vorn");
    expect_rel(PSIZE2S(S2PSIZE(w, S, W), S, W), w, "vorn pixel size");
    expect_rel(PSIZE2T(T2PSIZE(w, S), S), w, "tangens pixel size");
  }
  // the image system is the normal system with pixel size 1 and no centre
  expect_rel(I2INDEX(7, O), N2INDEX(7, O, 1, 0), "image as normal");
}

TEST(Reference, RebinHeaderValues) {
  struct Case {
    long bin;
    float o, b, p, c;
  } cases[] = {
      {2, 2, 2, 2e-4f, 5}, // offset and centre halve, bin and pixel size double
      {1, 4, 1, 1e-4f, 10},
      {0, 4, 1, 1e-4f, 10}, // factors below 1 count as 1
      {-3, 4, 1, 1e-4f, 10},
  };
  for (const Case &c : cases) {
    float o = 4, b = 1, p = 1e-4f, ctr = 10;
    AREBIN(o, b, p, ctr, c.bin);
    EXPECT_EQ(o, c.o) << c.bin;
    EXPECT_EQ(b, c.b) << c.bin;
    EXPECT_FLOAT_EQ(p, c.p) << c.bin;
    EXPECT_EQ(ctr, c.c) << c.bin;
  }
}

} // namespace
