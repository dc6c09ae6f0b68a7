/*
 * oxaio_num.cpp: number reading and writing of the oxaio module.
 *
 * Header values are numbers with an optional unit; lengths and positions are
 * plain unsigned decimals.  The texts are evaluated and formatted here, in
 * one place, so the rest of the module never parses numbers itself.
 */
#include "oxapack/oxaio_int.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

/* Error of a number that could not be read or written (nonzero). */
const int NUM_FAILED = 1;
const size_t NUM_BUFLEN = 128; /* working buffer of the formatter */

/* True when only white space remains from p on. */
bool only_white(const char *p) {
  while (*p && oxa_is_white(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0';
}

} // namespace

double oxa_str2double(const char *text, int *perrval) {
  if (perrval) *perrval = NUM_FAILED;
  if (!text) return 0.0;
  char *end = nullptr;
  errno = 0;
  double value = strtod(text, &end);
  if (end == text || !only_white(end) || errno == ERANGE) return value;
  if (perrval) *perrval = 0;
  return value;
}

long oxa_str2long(const char *text, int *perrval) {
  if (perrval) *perrval = NUM_FAILED;
  if (!text) return 0;
  char *end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (end == text || !only_white(end) || errno == ERANGE) return value;
  if (perrval) *perrval = 0;
  return value;
}

char *oxa_double2str(char *buffer, size_t buflen, double value, const char *unit,
                     int ndigits, int *perrval) {
  if (perrval) *perrval = NUM_FAILED;
  if (!buffer || buflen == 0) return nullptr;
  if (unit && *unit) return nullptr; /* units need the expression reader */
  char work[NUM_BUFLEN];
  int n = ndigits < 0 ? -ndigits : ndigits;
  if (n > 80) n = 80;
  int len = n ? snprintf(work, sizeof work, "%.*lg", n, value)
              : snprintf(work, sizeof work, "%lg", value);
  if (len < 0) return nullptr;
  snprintf(buffer, buflen, "%s", work);
  if (perrval) *perrval = 0;
  return buffer;
}

uint64_t oxa_raw2u64(const char *raw) {
  if (!raw) return 0;
  const char *p = raw;
  while (*p && oxa_is_white(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') ++p;
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX; /* saturate */
    value = value * 10 + digit;
  }
  return value;
}
