/*
 * numio_format.cpp: numbers written as texts that read back as the same
 * value (optionally in a unit: 0.0001 in "mm" is 0.1_mm), and error texts.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <charconv>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxapack/numio_int.h"
#include "oxapack/strlib.h"

namespace {

/* Longest precision that double2s writes. */
const int NumMaxDigits = 80;

/* One record per error code: its text (null: none of its own). */
const StrlibCodeText kNumErrors[] = {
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
    {NumVariableError, nullptr},
    {NumProgramError, "error creating program"},
    {NumNoInstruction, "unknown program instruction"},
    {NumNoAccumulator, "not enough program registers"},
};
const char *const NumUnknownErrorText = "unknown error value";

/* Copies text into buffer, cut to buflen - 1 characters. */
char *copy_out(char *buffer, size_t buflen, const char *text, int *perrval) {
  // A missing or zero-sized buffer is a write error, but a text that is too long is cut without
  // one.
  if (!buffer || buflen == 0) {
    if (perrval) *perrval = NumWriteError;
    return nullptr;
  }
  size_t n = std::strlen(text);
  if (n > buflen - 1) n = buflen - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  if (perrval) *perrval = NumSuccess;
  return buffer;
}

// Returns null so that callers can set the error and leave in one statement; perrval may be null.
char *write_error(int *perrval, int code = NumWriteError) {
  if (perrval) *perrval = code;
  return nullptr;
}

} // namespace

char *num_long2str(char *buffer, size_t buflen, long value, int *perrval) {
  char tmp[NumBUFLEN];
  if (std::snprintf(tmp, sizeof tmp, "%ld", value) < 0) return write_error(perrval);
  return copy_out(buffer, buflen, tmp, perrval);
}

char *num_long2hex(char *buffer, size_t buflen, long value, int *perrval) {
  char tmp[NumBUFLEN];
  // Integer values are 32 bits wide: -1 shows as 0xffffffff.
  unsigned long bits = (value >= INT32_MIN && value <= INT32_MAX)
                           ? static_cast<unsigned long>(static_cast<uint32_t>(value))
                           : static_cast<unsigned long>(value);
  // Values outside the 32-bit range are written with all the bits of an unsigned long.
  if (std::snprintf(tmp, sizeof tmp, "0x%lx", bits) < 0) return write_error(perrval);
  return copy_out(buffer, buflen, tmp, perrval);
}

char *double2s(char *buffer, double value, int ndigits) {
  if (!buffer) return nullptr;
  /* "%.<digits>lg" ("%lg": 6 digits), written by to_chars, which writes
   * what printf writes in the C locale, several times faster: every float
   * of every header goes through here */
  int digits = ndigits < 0 ? -ndigits : ndigits;
  if (ndigits == 0) digits = 6;
  if (digits > NumMaxDigits) digits = NumMaxDigits;
  std::to_chars_result r = std::to_chars(buffer, buffer + NumBUFLEN - 1, value,
                                         std::chars_format::general, digits);
  if (r.ec != std::errc() || r.ptr == buffer) return nullptr;
  *r.ptr = '\0';
  return buffer;
}

char *num_double2str(char *buffer, size_t buflen, double value, const char *unit,
                     int ndigits, int *perrval) {
  char number[NumBUFLEN];
  if (!unit || !*unit) {
    if (!double2s(number, value, ndigits)) return write_error(perrval);
    return copy_out(buffer, buflen, number, perrval);
  }

  int errval = NumSuccess;
  // The unit is an expression of its own, and its error code is handed on unchanged.
  double unitvalue = num_str2double(unit, nullptr, &errval);
  if (errval != NumSuccess) return write_error(perrval, errval);
  if (unitvalue == 0.0) return write_error(perrval, NumDivByZero);

  // "0_unit" is 0 only when the unit is a plain product of factors; any
  // other unit text (a sum, a sign) must be put into parentheses.
  std::string probe = std::string("0_") + unit;
  int probeerr = NumSuccess;
  // For the unit 2+3 the probe 0_2+3 is 3, so parentheses are needed. For 1/4 the probe is 0, and
  // the value 0.5 becomes 2_1/4, which reads back as 2*1/4.
  double probevalue = num_str2double(probe.c_str(), nullptr, &probeerr);
  bool parenthesize = probeerr != NumSuccess || probevalue != 0.0;

  if (!double2s(number, value / unitvalue, ndigits)) return write_error(perrval);
  // The extra characters are the underscore and the terminating null, plus two parentheses if
  // needed: 2_(2+3) takes 1 + 3 + 4 = 8. Nothing is cut here as copy_out would do, because a
  // shortened unit would change the value.
  size_t need = std::strlen(number) + std::strlen(unit) + (parenthesize ? 4 : 2);
  if (!buffer || need > buflen) return write_error(perrval);
  std::snprintf(buffer, buflen, parenthesize ? "%s_(%s)" : "%s_%s", number, unit);
  if (perrval) *perrval = NumSuccess;
  return buffer;
}

char *num_double2hex(char *buffer, size_t buflen, double value, int ndigits,
                     int *perrval) {
  const size_t NumMinHexBuf = 4;
  if (!buffer || buflen < NumMinHexBuf) return write_error(perrval);
  size_t pos = 0;
  buffer[pos++] = '0';
  buffer[pos++] = 'x';

  bool negative = value < 0.0;
  // Negative values show their complemented digits: -1 is a row of f.
  double w = negative ? -(value + 1.0) : value;
  // m is the weight of the leading digit, a power of 16 found from the logarithm: for 255 it is
  // 16, and the loop writes f and f.
  double m = w > 0.0 ? std::pow(16.0, std::floor(std::log(w) / std::log(16.0))) : 1.0;
  // Pads to a minimum number of digits; a positive value is padded only for ndigits above 0. For
  // -2 and two digits w is 1 and m becomes 16, so the digits 0 and 1 are complemented to f and e:
  // 0xfe.
  if (negative || ndigits > 0) {
    int n = ndigits < 0 ? -ndigits : ndigits;
    if (n < 1) n = 1;
    double pad = std::pow(16.0, n - 1);
    if (m < pad) m = pad;
  }
  // One place is kept for the terminating null. This bound also ends the loop for an infinite
  // value, whose m never falls below 1.
  while (m >= 1.0 && pos + 1 < buflen) {
    double d = std::floor(w / m);
    if (!(d >= 0.0)) d = 0.0; // NaN
    // With the test above this keeps d between 0 and 15, the valid indices of the digit string.
    if (d > 15.0) d = 15.0;
    w -= d * m;
    int digit = negative ? 15 - static_cast<int>(d) : static_cast<int>(d);
    buffer[pos++] = "0123456789abcdef"[digit];
    m /= 16.0;
  }
  buffer[pos] = '\0';
  if (perrval) *perrval = NumSuccess;
  return buffer;
}

char *num_errval2str(char *buffer, size_t buflen, int errval) {
  if (!buffer || buflen == 0) return nullptr;
  return copy_out(buffer, buflen,
                  strlib_code_text(kNumErrors, errval, NumUnknownErrorText), nullptr);
}
