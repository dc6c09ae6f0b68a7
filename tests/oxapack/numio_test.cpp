// numio_test.cpp: the floating-point and integer expression languages:
// text -> value or error code, and where reading stopped.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Each row gives a text with the result, code and unread rest expected from num_str2double, and
// CaseTable runs the rows one by one. The tail matters as much as the value: reading may stop
// early and still succeed, as "1 + 2" does at its first inner blank. On failure the tail shows
// where reading stopped, and it is empty when the whole text was read before the error arose, as
// with "1/0".
struct DoubleCase {
  const char *text;
  double value; // compared only when err is NumSuccess
  int err;
  const char *tail; // the text left unread
};

const double mm = 0.001;

// The less obvious rows follow from a few rules. A leading sign applies to the whole product, so
// -7%2 is -(7%2) = -1, while (-7)%2 rounds the quotient down and gives 1; likewise 5%(-3) is
// 5-(-3)*(-2) = -1. A unit binds tighter than division, so 6/2_mm is 6/0.002 = 3000. Comparisons
// do not chain: 1<2<3 yields 1 and leaves "<3". A name before a parenthesis is a function and
// otherwise a constant, so deg is pi/180 but deg(1) is about 57.3.
const DoubleCase DoubleCases[] = {
    // numbers
    {"1e3", 1000, NumSuccess, ""},
    {".5", 0.5, NumSuccess, ""},
    {"0x10", 16, NumSuccess, ""},
    {"1.5e-3x", 1.5e-3, NumSuccess, "x"},
    {"5mm", 5, NumSuccess, "mm"},
    {"  42", 42, NumSuccess, ""},
    {".", 0, NumNoFloatNumber, "."},
    // where an expression ends
    {"1 + 2", 1, NumSuccess, " + 2"},
    {"1+2", 3, NumSuccess, ""},
    {"1,2", 1, NumSuccess, ",2"},
    {"-2^2", -2, NumSuccess, "^2"},
    {"1&2", 1, NumSuccess, "&2"},
    {"1|2", 1, NumSuccess, "|2"},
    {"1<2<3", 1, NumSuccess, "<3"},
    {"1?2:3?4:5", 2, NumSuccess, "?4:5"},
    {"2==2==1", 1, NumSuccess, "==1"},
    // signs and precedence
    {"-(2)*3", -6, NumSuccess, ""},
    {"-2*3", -6, NumSuccess, ""},
    {"+4-1", 3, NumSuccess, ""},
    {"2*(-3)", -6, NumSuccess, ""},
    {"2-(-3)", 5, NumSuccess, ""},
    {"1+2*3", 7, NumSuccess, ""},
    {"8/2/2", 2, NumSuccess, ""},
    {"7%4%2", 1, NumSuccess, ""},
    {"10%3", 1, NumSuccess, ""},
    {"-7%2", -1, NumSuccess, ""},
    {"(-7)%2", 1, NumSuccess, ""},
    {"7.5%2", 1.5, NumSuccess, ""},
    {"5%-3", 0, NumNoFloatNumber, "-3"},
    {"5%(-3)", -1, NumSuccess, ""},
    {"6/2_mm", 3000, NumSuccess, ""},
    {"1_m/1_s", 1, NumSuccess, ""},
    {"!0_m", 1, NumSuccess, ""},
    {"!5", 0, NumSuccess, ""},
    {"!!1", 0, NumNoFloatNumber, "!1"},
    {"--1", 0, NumNoFloatNumber, "-1"},
    {"2*-3", 0, NumNoFloatNumber, "-3"},
    // comparisons, logic, condition
    {"2==2", 1, NumSuccess, ""},
    {"2!=2", 0, NumSuccess, ""},
    {"3>=4", 0, NumSuccess, ""},
    {"3<=3", 1, NumSuccess, ""},
    {"3<4", 1, NumSuccess, ""},
    {"3>4", 0, NumSuccess, ""},
    {"1&&0||1", 1, NumSuccess, ""},
    {"0||0", 0, NumSuccess, ""},
    {"2&&3", 1, NumSuccess, ""},
    {"0?1:2", 2, NumSuccess, ""},
    {"3?1:2", 1, NumSuccess, ""},
    {"1>0?10:20,", 10, NumSuccess, ","},
    {"1?(0?3:4):5", 4, NumSuccess, ""},
    {"1?2", 0, NumScanError, ""},
    // units and constants
    {"5_mm", 5 * mm, NumSuccess, ""},
    {"5_mm2", 5 * 1e-6, NumSuccess, ""},
    {"5_zm2", 5 * 1e-21, NumSuccess, "2"},
    {"5_zm3", 5 * 1e-63, NumSuccess, ""},
    {"-2_mm", -2 * mm, NumSuccess, ""},
    {"2_k_m", 2 * 1.3806505e-23, NumSuccess, ""},
    {"90_deg", M_PI / 2, NumSuccess, ""},
    {"1.5_kByte", 1500, NumSuccess, ""},
    {"2*pi/180", 2 * M_PI / 180, NumSuccess, ""},
    {"inf", DBL_MAX, NumSuccess, ""},
    {"infinity", DBL_MAX, NumSuccess, "inity"},
    {"gamma", 0.5772156649015329, NumSuccess, ""},
    {"deg", M_PI / 180, NumSuccess, ""},
    {"foo", 0, NumNoFloatNumber, "foo"},
    {"1_foo", 0, NumNoFloatNumber, "foo"},
    // functions
    {"pi()", M_PI, NumSuccess, ""},
    {"pi(1)", 0, NumBadParenthesis, "1)"},
    {"rad(180)", M_PI, NumSuccess, ""},
    {"deg(1)", 57.29577951308232, NumSuccess, ""},
    {"sqrt(pow(3,2)+16)", 5, NumSuccess, ""},
    {"atan2(1,0)", M_PI / 2, NumSuccess, ""},
    {"atan2(0,-1)", M_PI, NumSuccess, ""},
    {"min(2,3)", 2, NumSuccess, ""},
    {"max(2,3)", 3, NumSuccess, ""},
    {"abs(-2)", 2, NumSuccess, ""},
    {"floor(-2.5)", -3, NumSuccess, ""},
    {"ceil(-2.5)", -2, NumSuccess, ""},
    {"round(2.5)", 3, NumSuccess, ""},
    {"round(-2.5)", -2, NumSuccess, ""},
    {"log10(1000)", 3, NumSuccess, ""},
    {"gamma(5)", 24, NumSuccess, ""},
    {"degC2K(0)", 273.15, NumSuccess, ""},
    {"K2degC(0)", -273.15, NumSuccess, ""},
    {"degF2K(32)", 273.15, NumSuccess, ""},
    {"K2degF(273.15)", 32, NumSuccess, ""},
    {"degF2degC(212)", (212 - 32) * 0.5555555555555556, NumSuccess, ""},
    {"degC2degF(100)", 212, NumSuccess, ""},
    {"degK2K(3)", 3, NumSuccess, ""},
    {"K2degK(3)", 3, NumSuccess, ""},
    {"sin(90_deg)", 1, NumSuccess, ""},
    {"Sin(1)", 0, NumNoFloatFunction, "Sin(1)"},
    {"foo(1)", 0, NumNoFloatFunction, "foo(1)"},
    {"e(", 0, NumNoFloatFunction, "e("},
    {"sin(1", 0, NumBadParenthesis, ""},
    {"sin()", 0, NumNoFloatNumber, ")"},
    {"pow(2 3)", 0, NumCommaExpected, " 3)"},
    {"pow(2, 3)", 0, NumNoFloatNumber, " 3)"},
    {"pow(2,3", 0, NumBadParenthesis, ""},
    {"sin(1,2)", 0, NumBadParenthesis, ",2)"},
    // casts
    {"(double)7/2", 3.5, NumSuccess, ""},
    {"(double)(7/2)", 3, NumSuccess, ""},
    {"(double)true", 1, NumSuccess, ""},
    {"(double)", 0, NumNoFloatNumber, ""},
    // parentheses
    {"(1+2)*3", 9, NumSuccess, ""},
    {"2)", 0, NumBadParenthesis, ")"},
    {"(1))", 0, NumBadParenthesis, ")"},
    {"(1", 0, NumBadParenthesis, ""},
    {"()", 0, NumNoFloatNumber, ")"},
    {"1<2)", 0, NumBadParenthesis, ")"},
    // arithmetic failures found when running
    {"1/0", 0, NumDivByZero, ""},
    {"1%0", 0, NumDivByZero, ""},
    {"log(0)", 0, NumDomainError, ""},
    {"log(-1)", 0, NumDomainError, ""},
    {"sqrt(-1)", 0, NumDomainError, ""},
    {"asin(2)", 0, NumDomainError, ""},
    {"acos(-1.5)", 0, NumDomainError, ""},
    {"pow(0,-1)", 0, NumDomainError, ""},
    {"pow(-8,1/3)", 0, NumDomainError, ""},
    // variables do not exist in a plain evaluation
    {"_x", 0, NumNoVariable, "x"},
    // empty texts
    {"", 0, NumNoFloatNumber, ""},
    {"   ", 0, NumNoFloatNumber, ""},
    {"\t\n", 0, NumNoFloatNumber, ""},
};

TEST(NumioDouble, CaseTable) {
  for (const DoubleCase &c : DoubleCases) {
    const char *tail = nullptr;
    int err = -1;
    double v = num_str2double(c.text, &tail, &err);
    EXPECT_EQ(err, c.err) << "'" << c.text << "'";
    // tail starts as null, so the call has to set it in failing rows too.
    ASSERT_NE(tail, nullptr);
    EXPECT_STREQ(tail, c.tail) << "'" << c.text << "'";
    if (c.err == NumSuccess) {
      // Allows a few units in the last place, since unit factors and library functions round.
      EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    } else {
      // A failed evaluation returns exactly 0.0, so the value alone cannot be told from a true
      // zero; the code decides.
      EXPECT_EQ(v, 0.0) << "'" << c.text << "'";
    }
  }
}

// Most expected values come straight from the C library. The pow rows with literal results cover
// signs and zeros: a negative base is accepted with a whole exponent, so pow(-2,3) is -8, while
// pow(-8,1/3) in DoubleCases is a domain error.
TEST(NumioDouble, FunctionsAgreeWithTheCLibrary) {
  struct {
    const char *text;
    double expected;
  } cases[] = {
      {"sin(0.7)", std::sin(0.7)},
      {"cos(0.7)", std::cos(0.7)},
      {"tan(0.7)", std::tan(0.7)},
      {"asin(0.3)", std::asin(0.3)},
      {"acos(0.3)", std::acos(0.3)},
      {"atan(3)", std::atan(3.0)},
      {"sinh(1.2)", std::sinh(1.2)},
      {"cosh(1.2)", std::cosh(1.2)},
      {"tanh(1.2)", std::tanh(1.2)},
      {"exp(2.5)", std::exp(2.5)},
      {"log(7)", std::log(7.0)},
      {"log10(7)", std::log10(7.0)},
      {"pow(2.5,1.5)", std::pow(2.5, 1.5)},
      {"pow(2,-2)", 0.25},
      {"pow(-2,3)", -8},
      {"pow(-2,-2)", 0.25},
      {"pow(0,0)", 1},
      {"pow(0,2)", 0},
      {"sqrt(2)", std::sqrt(2.0)},
      {"atan2(-1,-1)", std::atan2(-1.0, -1.0)},
  };
  for (auto &c : cases) {
    int err = -1;
    double v = num_str2double(c.text, nullptr, &err);
    EXPECT_EQ(err, NumSuccess) << c.text;
    EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
  }
}

TEST(NumioDouble, NullArgumentsAreAllowed) {
  int err = -1;
  // A null text behaves like an empty one and gives the same code.
  EXPECT_EQ(num_str2double(nullptr, nullptr, &err), 0.0);
  EXPECT_EQ(err, NumNoFloatNumber);
  EXPECT_EQ(num_str2double("2*3", nullptr, nullptr), 6.0);
}

TEST(NumioDouble, NegativeZero) {
  double v = num_str2double("-0", nullptr, nullptr);
  // -0.0 compares equal to 0.0, so the sign bit has to be read. The minus must really negate,
  // because 0-0 would give +0.
  EXPECT_TRUE(std::signbit(v));
}

// The value is compared on success alone, so the zeros in failing rows are fillers.
struct LongCase {
  const char *text;
  long value;
  int err;
  const char *tail;
};

// Several rows differ from the floating-point language. Division cuts toward zero and the
// remainder takes the sign of the left operand, so (-7)%2 is -1 here and 1 there. "0x10" stops at
// the x with an error instead of giving 16, and "3x" fails although "1+2,3" may end at the comma.
// The cast (long int) cuts the fraction before the range check, so 2147483647.9 still fits, while
// (round) turns 2147483647.5 into 2147483648 and overflows. A literal that is too large is held at
// 2147483647.
const LongCase LongCases[] = {
    {"7/2", 3, NumSuccess, ""},
    {"-7/2", -3, NumSuccess, ""},
    {"(-7)/2", -3, NumSuccess, ""},
    {"(-7)%2", -1, NumSuccess, ""},
    {"7%0", 0, NumDivByZero, ""},
    {"7/0", 0, NumDivByZero, ""},
    {"1+2", 3, NumSuccess, ""},
    {"1 + 2", 1, NumSuccess, " + 2"},
    {"1+2,3", 3, NumSuccess, ",3"},
    {"1+2;3", 3, NumSuccess, ";3"},
    {"3x", 0, NumScanError, "x"},
    {"(1+2)*3", 9, NumSuccess, ""},
    {"2*3+4*5", 26, NumSuccess, ""},
    {"-2*3", -6, NumSuccess, ""},
    {"(1+2", 0, NumBadParenthesis, ""},
    {"1+2)", 0, NumBadParenthesis, ")"},
    {"TRUE", 1, NumSuccess, ""},
    {"Yes", 1, NumSuccess, ""},
    {"NO", 0, NumSuccess, ""},
    {"false", 0, NumSuccess, ""},
    {"notice", 0, NumScanError, "tice"},
    {"(round)2.5", 3, NumSuccess, ""},
    {"(round)(-2.5)", -2, NumSuccess, ""},
    {"round(2.5)", 3, NumSuccess, ""},
    {"(long int)2.99", 2, NumSuccess, ""},
    {"(long int)(-2.7)", -2, NumSuccess, ""},
    {"(long int)-2.7", 0, NumNoFloatNumber, "-2.7"},
    {"(long int)1.5_kByte", 1500, NumSuccess, ""},
    {"(long int)3_km", 3000, NumSuccess, ""},
    {"3_m", 0, NumScanError, "_m"},
    {"sqrt(10)", 3, NumSuccess, ""},
    {"pow(2,10)", 1024, NumSuccess, ""},
    {"sqrt(-1)", 0, NumDomainError, ""},
    {"kByte", 1000, NumSuccess, ""},
    {"2*MiByte", 2097152, NumSuccess, ""},
    {"2*-3", 0, NumNoFloatNumber, "-3"},
    {"2147483647+1", -2147483647L - 1, NumSuccess, ""},
    {"65536*65536", 0, NumSuccess, ""},
    {"-2147483647-1", -2147483647L - 1, NumSuccess, ""},
    {"(long int)3e9", 0, NumIntegerOverflow, ""},
    {"(long int)2147483647.9", 2147483647L, NumSuccess, ""},
    {"(long int)(-2147483648.9)", -2147483647L - 1, NumSuccess, ""},
    {"(round)2147483647.5", 0, NumIntegerOverflow, ""},
    {"inf", 0, NumIntegerOverflow, ""},
    {"99999999999", 2147483647L, NumSuccess, ""},
    {"0x10", 0, NumScanError, "x10"},
    {"1.5", 0, NumScanError, ".5"},
    {"foo", 0, NumNoFloatNumber, "foo"},
    {"foo(1)", 0, NumNoFloatFunction, "foo(1)"},
    {"", 0, NumNoFloatNumber, ""},
    {"  12", 12, NumSuccess, ""},
};

TEST(NumioLong, CaseTable) {
  for (const LongCase &c : LongCases) {
    const char *tail = nullptr;
    int err = -1;
    long v = num_str2long(c.text, &tail, &err);
    EXPECT_EQ(err, c.err) << "'" << c.text << "'";
    ASSERT_NE(tail, nullptr);
    EXPECT_STREQ(tail, c.tail) << "'" << c.text << "'";
    if (c.err == NumSuccess) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
}

// Sums outside the 32-bit range wrap without an error, even where long is wider: -2147483647-2 is
// -2147483649 and comes out as 2147483647. The lowest value is written as -2147483647L - 1 because
// 2147483648 does not fit a 32-bit long.
TEST(NumioLong, WrapAroundAtThirtyTwoBits) {
  int err = -1;
  EXPECT_EQ(num_str2long("2147483647+1", nullptr, &err), -2147483647L - 1);
  EXPECT_EQ(err, NumSuccess);
  EXPECT_EQ(num_str2long("-2147483647-2", nullptr, &err), 2147483647L);
  // The lowest value divided by -1 would be 2147483648, which wraps back to the lowest value.
  // Native 32-bit signed division is undefined for this pair, and so is the remainder, so both
  // need care in the evaluator.
  EXPECT_EQ(num_str2long("(-2147483647-1)/(-1)", nullptr, &err), -2147483647L - 1);
  EXPECT_EQ(err, NumSuccess);
  EXPECT_EQ(num_str2long("(-2147483647-1)%(-1)", nullptr, &err), 0);
  EXPECT_EQ(num_str2long("-(-2147483647-1)", nullptr, &err), -2147483647L - 1);
}

TEST(NumioLong, NestedEvaluationsKeepTheirOwnPrograms) {
  // In the first text 2.5_m rounds to 3, becomes 3.0 and is doubled to 6. Each cast starts an
  // evaluation while the outer one is still waiting for its operand, so the two must not share
  // state.
  int err = -1;
  // integer cast inside a float expression inside an integer cast
  EXPECT_EQ(num_str2long("(long int)((double)(round)(2.5_m)*2)", nullptr, &err), 6);
  EXPECT_EQ(err, NumSuccess);
  // Innermost first: 7/2 is 3 in floating point or integer terms as the cast decides, the
  // product's square root is cut to 3, and the unit makes it 0.003.
  EXPECT_DOUBLE_EQ(
      num_str2double("(double)((long int)(sqrt((double)(7/2)*3)))_mm", nullptr, &err),
      0.003);
  EXPECT_EQ(err, NumSuccess);
}

TEST(NumioNesting, DeepParenthesesFailCleanly) {
  for (int depth : {NUM_MAXLEVEL - 1, NUM_MAXLEVEL + 1, 100000}) {
    // The parentheses balance, so NumBadParenthesis can come from the depth limit alone and not
    // from a missing one. At 100000 levels the evaluators have to refuse instead of using up the
    // call stack.
    std::string text = std::string(depth, '(') + "1" + std::string(depth, ')');
    int derr = -1, lerr = -1;
    double d = num_str2double(text.c_str(), nullptr, &derr);
    long l = num_str2long(text.c_str(), nullptr, &lerr);
    if (depth < NUM_MAXLEVEL) {
      EXPECT_EQ(derr, NumSuccess);
      EXPECT_EQ(d, 1.0);
      EXPECT_EQ(lerr, NumSuccess);
      EXPECT_EQ(l, 1);
    } else {
      EXPECT_EQ(derr, NumBadParenthesis) << depth;
      EXPECT_EQ(lerr, NumBadParenthesis) << depth;
    }
  }
  // the same through functions and casts
  std::string f, c, r;
  // These texts end where an operand is due, which at small depth gives NumNoFloatNumber, as
  // "(double)" shows in DoubleCases. Getting NumBadParenthesis therefore means that the depth
  // limit was reached first.
  for (int i = 0; i < 100000; ++i)
    f += "sin(";
  // The casts alternate between the two languages, so the depth has to be counted across both
  // evaluators. A counter that began anew at each cast would not stop 40000 of them.
  for (int i = 0; i < 20000; ++i)
    c += "(double)(long int)";
  for (int i = 0; i < 20000; ++i)
    r += "(long int)(double)";
  int err = -1;
  num_str2double(f.c_str(), nullptr, &err);
  EXPECT_EQ(err, NumBadParenthesis);
  num_str2double(c.c_str(), nullptr, &err);
  EXPECT_EQ(err, NumBadParenthesis);
  num_str2long(r.c_str(), nullptr, &err);
  EXPECT_EQ(err, NumBadParenthesis);
  num_str2long(f.c_str(), nullptr, &err);
  EXPECT_EQ(err, NumBadParenthesis);
}

TEST(NumioBadInput, LongAndOddTexts) {
  int err = -1;
  std::string digits(10000, '7');
  // A literal beyond the range of double becomes infinity and still counts as success, unlike the
  // name inf, which stands for DBL_MAX.
  EXPECT_TRUE(std::isinf(num_str2double(digits.c_str(), nullptr, &err)));
  EXPECT_EQ(err, NumSuccess);
  EXPECT_EQ(num_str2long(digits.c_str(), nullptr, &err), 2147483647L);
  EXPECT_EQ(err, NumSuccess);
  std::string sum = "1";
  // 50000 additions sit side by side at one level, so the length of a text must not count as
  // nesting.
  for (int i = 0; i < 50000; ++i)
    sum += "+1";
  EXPECT_EQ(num_str2double(sum.c_str(), nullptr, &err), 50001.0);
  EXPECT_EQ(num_str2long(sum.c_str(), nullptr, &err), 50001);
  // Bytes from 0x80 up are negative where char is signed, so character tests and table lookups
  // must cope with them. Which code is returned is left open.
  const char garbage[] = "\x01\xff\x80(\xfe";
  num_str2double(garbage, nullptr, &err);
  EXPECT_NE(err, NumSuccess);
  num_str2long(garbage, nullptr, &err);
  EXPECT_NE(err, NumSuccess);
}

TEST(NumioStrncasecmp, FoldsCaseOverThePrefix) {
  EXPECT_EQ(num_strncasecmp("TRUE", "true", 4), 0);
  EXPECT_EQ(num_strncasecmp("Yesterday", "yes", 3), 0);
  // The shorter text sorts first, because its terminator compares below the 'u'.
  EXPECT_LT(num_strncasecmp("tr", "true", 4), 0);
  EXPECT_GT(num_strncasecmp("b", "A", 1), 0);
  EXPECT_EQ(num_strncasecmp("abc", "xyz", 0), 0);
}

TEST(NumioModule, Version) {
  // Searching for a part leaves the rest of the version text free to change.
  EXPECT_NE(std::string(numio_version()).find("V1.35"), std::string::npos);
}

} // namespace
