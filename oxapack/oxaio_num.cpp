/*
 * oxaio_num.cpp: number reading and writing of the oxaio module.
 *
 * Header values are numbers with an optional unit; lengths and positions are
 * plain unsigned decimals.  The texts are evaluated and formatted here, in
 * one place, over the expression readers and number writers of numio, so
 * the rest of the module never parses numbers itself.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"
#include "oxapack/numio.h"

using namespace oxaio;

namespace {

/* Error of a number that could not be read (nonzero). */
const int NUM_FAILED = 1;

/* An expression is accepted when it was read without error up to the end of
 * the text or up to a ",". */
bool accepted(int errval, const char *tail) {
  return errval == 0 && tail && (*tail == '\0' || *tail == ',');
}

} // namespace

double oxaio::oxa_str2double(const char *text, int *perrval) {
  int errval = 0;
  const char *tail = nullptr;
  double value = num_str2double(text, &tail, &errval);
  if (perrval) *perrval = accepted(errval, tail) ? 0 : (errval ? errval : NUM_FAILED);
  return value;
}

long oxaio::oxa_str2long(const char *text, int *perrval) {
  int errval = 0;
  const char *tail = nullptr;
  long value = num_str2long(text, &tail, &errval);
  if (perrval) *perrval = accepted(errval, tail) ? 0 : (errval ? errval : NUM_FAILED);
  return value;
}

char *oxaio::oxa_double2str(char *buffer, size_t buflen, double value, const char *unit,
                            int ndigits, int *perrval) {
  return num_double2str(buffer, buflen, value, unit, ndigits, perrval);
}

uint64_t oxaio::oxa_raw2u64(const char *raw) {
  if (!raw) return 0;
  const char *p = raw;
  while (*p && strlib_is_white(*p))
    ++p;
  if (*p == '+') ++p;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX; /* saturate */
    value = value * 10 + digit;
  }
  return value;
}
