// VornExpression_test.cpp: the expression readers and the status of every
// numeric error code.
// SPDX-License-Identifier: MIT
#include "vornpack/VornExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "oxapack/numio.h"
#include "vornpack/VornError.h"

namespace {

// Pairs each error code of the number library with the status it becomes. The codes written as
// plain numbers at the end have no status of their own and fall back to -1, which is Failed.
TEST(VornExpression, StatusOfEveryErrorCode) {
  const int expected[][2] = {
      {NumSuccess, 0},
      {NumMemoryAllocationError, 21},
      {NumScanError, 3},
      {NumCommaExpected, 13},
      {NumBadParenthesis, 10},
      {NumNoFloatNumber, 7},
      {NumNoFloatFunction, 17},
      {NumDomainError, 15},
      {NumNoIntegerNumber, 8},
      {NumIntegerOverflow, 16},
      {NumDivByZero, 11},
      {NumWriteError, 47},
      {NumNoVariable, 48},
      {NumVariableError, 49},
      {NumProgramError, 50},
      {NumNoInstruction, 51},
      {NumNoAccumulator, 52},
      {17, -1},
      {-1, -1},
      {1000, -1},
  };
  for (auto &e : expected)
    EXPECT_EQ(errval2status(e[0]), e[1]) << "errval " << e[0];
}

// One text with the value and the status that a reader must give for it.
struct ReaderCase {
  const char *text;
  double value; // compared when the status is Success or Failed
  int status;
};

// Blanks vanish before reading, so "2 3" is 23, and # starts a comment. A comma ends the
// expression with Success, while other leftover text gives Failed together with the value read so
// far: "2^2" stops at ^ and yields 2. Units are factors: 0.1_mm is 0.1 * 0.001 = 1e-4.
const ReaderCase DoubleCases[] = {
    {"2*3 # six", 6, Success},
    {"2*3,4", 6, Success},
    {"1 000", 1000, Success},
    {"2 3", 23, Success},
    {"\t0.1 _ mm\t", 1e-4, Success},
    {"7/2", 3.5, Success},
    {"5_mm", 0.005, Success},
    {"1/0", 0, DivByZero},
    {"foo(1)", 0, UnknownFloatFunction},
    {"", 0, NoFloatNumber},
    {"# only a comment", 0, NoFloatNumber},
    {"2)", 0, BadParenthesis},
    {"pow(2;3)", 0, CommaExpected},
    {"sqrt(-1)", 0, DomainError},
    {"1?2", 0, ScanError},
    {"_x", 0, NoVariable},
    {"1;2", 1, Failed},
    {"2^2", 2, Failed},
    {"5zz", 5, Failed},
};

TEST(VornExpression, DoubleexprTable) {
  for (const ReaderCase &c : DoubleCases) {
    // -99 is no expected status, so a reader that forgets to set the status is noticed.
    int status = -99;
    double v = doubleexpr(c.text, &status);
    EXPECT_EQ(status, c.status) << "'" << c.text << "'";
    if (status == Success || status == Failed) {
      EXPECT_DOUBLE_EQ(v, c.value) << "'" << c.text << "'";
    } else {
      // Apart from Failed, an error must return 0 and not a partial result.
      EXPECT_EQ(v, 0.0) << "'" << c.text << "'";
    }
  }
}

TEST(VornExpression, FloatexprRounds) {
  int status = -99;
  // Exact comparison is right here: the double result must round to the same float as the literal.
  EXPECT_EQ(floatexpr("0.1", &status), 0.1f);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(floatexpr("1/3", &status), static_cast<float>(1.0 / 3.0));
  floatexpr("foo(1)", &status);
  EXPECT_EQ(status, UnknownFloatFunction);
}

// Integer rules differ from those of doubleexpr: 7/2 is cut to 3, and the leftover in "3x" is a
// ScanError, where "5zz" merely gives Failed there. 3e9 lies above 2147483647 and counts as
// overflow even where long has 64 bits. An empty text still reports NoFloatNumber.
TEST(VornExpression, LongexprTable) {
  struct {
    const char *text;
    long value;
    int status;
  } cases[] = {
      {"7/2", 3, Success},
      {"1 + 2", 3, Success},
      {"1+2,3", 3, Success},
      {"12 # dozen", 12, Success},
      {"1+2;3", 3, Failed},
      {"3x", 0, ScanError},
      {"(round)3e9", 0, IntegerOverflow},
      // blanks are removed first, so the cast with a blank cannot be read here
      {"(long int)2.5", 0, ScanError},
      {"7%0", 0, DivByZero},
      {"yes", 1, Success},
      {"", 0, NoFloatNumber},
  };
  for (auto &c : cases) {
    int status = -99;
    long v = longexpr(c.text, &status);
    EXPECT_EQ(status, c.status) << "'" << c.text << "'";
    // For other statuses the returned value is left unchecked.
    if (status == Success || status == Failed) {
      EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    }
  }
}

// Null must behave as "" does in the tables above: no crash, value 0 and NoFloatNumber.
TEST(VornExpression, NullTextIsEmpty) {
  int status = -99;
  EXPECT_EQ(doubleexpr(nullptr, &status), 0.0);
  EXPECT_EQ(status, NoFloatNumber);
  EXPECT_EQ(longexpr(nullptr, &status), 0);
  EXPECT_EQ(status, NoFloatNumber);
}

TEST(VornExpression, InputIsNotChanged) {
  // A writable array, so that a reader that strips blanks or cuts the comment in place would be
  // caught by the comparison below instead of crashing on a literal.
  char text[] = "1 + 2 # three";
  int status = -99;
  EXPECT_EQ(doubleexpr(text, &status), 3.0);
  EXPECT_STREQ(text, "1 + 2 # three");
}

} // namespace
