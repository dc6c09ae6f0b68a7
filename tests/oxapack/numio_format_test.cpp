// numio_format_test.cpp: numbers written as texts, and error texts.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Values go through the writing functions into buffers owned by the caller, and the resulting
// text, the returned pointer and the error code are compared with tables. The buffer length passed
// in counts the terminating zero and is often smaller than the real array, to show where a text is
// cut and where the call fails with a null pointer instead. Error variables start at -1 wherever
// success must be seen to be written. One test sends the texts back through the reader to show
// that number and unit survive.
TEST(NumioFormat, Long) {
  struct {
    long value;
    size_t buflen;
    const char *dec, *hex;
  } cases[] = {
      {-42, 64, "-42", "0xffffffd6"},
      {-42, 3, "-4", "0x"},
      {255, 64, "255", "0xff"},
      {-1, 64, "-1", "0xffffffff"},
      {0, 64, "0", "0x0"},
      {2147483647L, 64, "2147483647", "0x7fffffff"},
      {-2147483647L - 1, 64, "-2147483648", "0x80000000"},
  };
  for (auto &c : cases) {
    char buf[64];
    int err = -1;
    EXPECT_STREQ(num_long2str(buf, c.buflen, c.value, &err), c.dec);
    EXPECT_EQ(err, NumSuccess);
    EXPECT_STREQ(num_long2hex(buf, c.buflen, c.value, &err), c.hex);
  }
  int err = -1;
  EXPECT_EQ(num_long2str(nullptr, 10, 1, &err), nullptr);
  EXPECT_EQ(err, NumWriteError);
  // There is room for the terminator alone, which gives an empty text and not a failure.
  char one[1];
  EXPECT_STREQ(num_long2str(one, 1, 12345, &err), "");
}

TEST(NumioFormat, Double2s) {
  char buf[NumBUFLEN];
  EXPECT_STREQ(double2s(buf, 1234.5678, 0), "1234.57");
  EXPECT_STREQ(double2s(buf, 1234.5678, 7), "1234.568");
  // A negative digit count still gives three significant digits, here in exponent form.
  EXPECT_STREQ(double2s(buf, 1234.5678, -3), "1.23e+03");
  EXPECT_STREQ(double2s(buf, 0.1, 100),
               "0.1000000000000000055511151231257827021181583404541015625");
  char big[NumBUFLEN];
  ASSERT_NE(double2s(big, -DBL_MAX, 200), nullptr); // 80 digits fit
  EXPECT_LT(std::string(big).size(), size_t(NumBUFLEN));
}

/* double2s writes what printf's "%.<n>lg" writes, for every precision used
 * and values of every kind: rounding ties, powers of ten at the switch to
 * exponents, subnormals, the largest values, zeros, infinities, NaNs. */
TEST(NumioFormat, Double2sWritesWhatPrintfWrites) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                0.5,
                                1.5,
                                2.5,
                                0.125,
                                9.9999995,
                                999999.5,
                                1e-5,
                                1e-4,
                                9.9995e-5,
                                1e6,
                                1e7,
                                123456789.0,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                5e-324,
                                -5e-324,
                                HUGE_VAL,
                                -HUGE_VAL,
                                NAN,
                                -NAN,
                                0.1,
                                1.0 / 3,
                                2.0 / 3,
                                1e22,
                                1e23,
                                4.35,
                                static_cast<double>(1.1f),
                                1234.5678,
                                0.00015,
                                15e-5};
  uint64_t state = 88172645463325252ull;
  for (int n = 0; n < 20000; n++) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    std::memcpy(&d, &state, sizeof d);
    values.push_back(n % 2 ? d : static_cast<double>(static_cast<float>(d)));
    values.push_back(static_cast<double>(static_cast<int32_t>(state >> 40)) / 1024.0);
  }
  char buf[NumBUFLEN], want[NumBUFLEN * 2];
  for (int ndigits : {0, 1, 2, 6, 7, 15, 17, -3, 80}) {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dlg", ndigits < 0 ? -ndigits : ndigits);
    for (double v : values) {
      if (ndigits == 0)
        std::snprintf(want, sizeof want, "%lg", v);
      else
        std::snprintf(want, sizeof want, format, v);
      ASSERT_NE(double2s(buf, v, ndigits), nullptr);
      ASSERT_STREQ(buf, want) << "ndigits " << ndigits;
    }
  }
}

struct DoubleFormatCase {
  double value;
  // Null and the empty text both mean that no unit is appended.
  const char *unit;
  int ndigits;
  size_t buflen;
  const char *text; // nullptr: failure
  int err;
};

// The value is divided by its unit: 0.0001 / 0.001 gives 0.1_mm and 3 / 2.001 gives 1.49925. Units
// such as 2+mm and -1 are put in parentheses. The text 1234.568_m has 10 characters, so a length
// of 11 works and 10 fails, whereas a plain number is cut to fit.
const DoubleFormatCase DoubleFormatCases[] = {
    {1234.5678, nullptr, 7, 65, "1234.568", NumSuccess},
    {1234.5678, "", 0, 65, "1234.57", NumSuccess},
    {1234.5678, "m", 7, 65, "1234.568_m", NumSuccess},
    {0.0001, "mm", 7, 65, "0.1_mm", NumSuccess},
    {3, "2+mm", 7, 65, "1.49925_(2+mm)", NumSuccess},
    {1, "m/s", 7, 65, "1_m/s", NumSuccess},
    {-2, "-1", 7, 65, "2_(-1)", NumSuccess},
    {1, "0", 7, 65, nullptr, NumDivByZero},
    {1, "foo", 7, 65, nullptr, NumNoFloatNumber},
    {1234.5678, "m", 7, 11, "1234.568_m", NumSuccess},
    {1234.5678, "m", 7, 10, nullptr, NumWriteError},
    {3, "2+mm", 7, 14, nullptr, NumWriteError},
    {1234.5678, nullptr, 7, 5, "1234", NumSuccess},
};

TEST(NumioFormat, Double2strTable) {
  for (const DoubleFormatCase &c : DoubleFormatCases) {
    char buf[128];
    int err = -1;
    char *r = num_double2str(buf, c.buflen, c.value, c.unit, c.ndigits, &err);
    EXPECT_EQ(err, c.err) << c.value << " " << (c.unit ? c.unit : "(none)");
    if (c.text) {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r, c.text);
    } else {
      EXPECT_EQ(r, nullptr);
    }
  }
}

TEST(NumioFormat, UnitTextsReadBack) {
  for (const char *unit : {"mm", "um", "2+mm", "m/s", "1/mm", "deg", "keV", "-1"}) {
    for (double v : {1.25e-3, -3.5, 7.0}) {
      char buf[65];
      int err = -1;
      ASSERT_NE(num_double2str(buf, sizeof buf, v, unit, 15, &err), nullptr) << unit;
      const char *tail = nullptr;
      double back = num_str2double(buf, &tail, &err);
      EXPECT_EQ(err, NumSuccess) << buf;
      // An empty tail means that the reader consumed the whole text, with its unit and any
      // parentheses.
      EXPECT_STREQ(tail, "") << buf;
      // The tolerance is relative because the text carries only 15 digits.
      EXPECT_NEAR(back, v, 1e-12 * std::fabs(v)) << buf;
    }
  }
}

TEST(NumioFormat, Double2hex) {
  // The digit count keeps the lowest digits, so -1 gives 0xff for 2 and 0xf for 0. Fractions are
  // cut off: 255.9 gives 0xff.
  struct {
    double value;
    int ndigits;
    size_t buflen;
    const char *text;
  } cases[] = {
      {255, 0, 64, "0xff"},    {4096, 6, 64, "0x001000"},
      {-1, 2, 64, "0xff"},     {-1, 0, 64, "0xf"},
      {0, 0, 64, "0x0"},       {255.9, 0, 64, "0xff"},
      {-256, 4, 64, "0xff00"}, {65535, 0, 5, "0xff"},
      {16, 0, 64, "0x10"},     {4294967295.0, 0, 64, "0xffffffff"},
  };
  for (auto &c : cases) {
    char buf[64];
    int err = -1;
    EXPECT_STREQ(num_double2hex(buf, c.buflen, c.value, c.ndigits, &err), c.text)
        << c.value;
    EXPECT_EQ(err, NumSuccess);
  }
  char buf[64];
  int err = -1;
  // Three bytes hold 0x and the terminator but no digit, which is a failure here.
  EXPECT_EQ(num_double2hex(buf, 3, 1, 0, &err), nullptr);
  EXPECT_EQ(err, NumWriteError);
  // odd values stay inside the buffer
  for (double v : {double(NAN), double(INFINITY), -double(INFINITY), DBL_MAX, -DBL_MAX}) {
    ASSERT_NE(num_double2hex(buf, sizeof buf, v, 1000, &err), nullptr);
    EXPECT_LT(std::string(buf).size(), sizeof buf);
  }
}

TEST(NumioFormat, ErrorTexts) {
  struct {
    int code;
    const char *text;
  } cases[] = {
      {NumSuccess, "success"},
      {NumMemoryAllocationError, "memory allocation failed"},
      {NumScanError, "error scanning expression"},
      {NumCommaExpected, "missing comma in expression"},
      {NumBadParenthesis, "bad parenthesis in expression"},
      {NumNoFloatNumber, "expression is not a float number"},
      {NumNoFloatFunction, "unknown float function in expression"},
      {NumDomainError, "domain error"},
      {NumNoIntegerNumber, "expression is not an integer number"},
      {NumIntegerOverflow, "integer overflow"},
      {NumDivByZero, "division by zero"},
      {NumWriteError, "error writing value"},
      {NumNoVariable, "undefined variable"},
      {NumVariableError, "unknown error value"},
      {NumProgramError, "error creating program"},
      {NumNoInstruction, "unknown program instruction"},
      {NumNoAccumulator, "not enough program registers"},
      {17, "unknown error value"},
      {99, "unknown error value"},
      {-1, "unknown error value"},
  };
  char buf[64];
  for (auto &c : cases)
    EXPECT_STREQ(num_errval2str(buf, sizeof buf, c.code), c.text) << c.code;
  // Seven characters and the terminator fill the 8 bytes, so the text ends with the blank.
  EXPECT_STREQ(num_errval2str(buf, 8, NumDomainError), "domain ");
  EXPECT_EQ(num_errval2str(buf, 0, 1), nullptr);
  EXPECT_EQ(num_errval2str(nullptr, 10, 1), nullptr);
}

} // namespace
