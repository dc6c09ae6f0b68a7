/*
 * numio_long.cpp: the integer expression language (32-bit two's complement
 * values, computed while reading) and num_str2long.
 *
 *   expression  [+-] term + term - term       ends at end, ")", ",", ";", blank
 *   term        factor * factor / factor % factor   (truncating division)
 *   factor      (long int)x  (round)x  (expr)  digits  f(...)  true/false/yes/no
 *               constant
 * Casts, function calls and constants are floating-point sub-expressions.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oxapack/numio_int.h"

namespace {

const char CastLongInt[] = "(long int)";
const char CastRound[] = "(round)";

const double LongMin = -2147483648.0;
const double LongMax = 2147483647.0;

struct TruthWord {
  const char *word;
  long value;
};
const TruthWord TruthWords[] = {{"true", 1}, {"false", 0}, {"yes", 1}, {"no", 0}};

/* Brings a 64-bit intermediate back into the 32-bit range, wrapping around
 * like two's complement arithmetic does. */
inline long wrap32(int64_t v) {
  return static_cast<long>(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
}

enum FloatRounding { Truncate, Round };

/* Converts the value of a floating-point sub-expression; NaN and values
 * outside the 32-bit range are NumIntegerOverflow. */
long float2long(double x, FloatRounding mode, int *perrval) {
  double r = mode == Truncate ? std::trunc(x) : std::floor(x + 0.5);
  if (!(r >= LongMin && r <= LongMax)) {
    *perrval = NumIntegerOverflow;
    return 0;
  }
  return static_cast<long>(r);
}

enum FloatRule { UnitProduct, Function, Constant };

/* Translates one floating-point rule into a transient program, runs it and
 * converts its value. */
long float_subexpression(const char **ps, int level, FloatRule rule, FloatRounding mode,
                         int *perrval) {
  NumProg *program = numprog_new_transient("lvfactor");
  if (!program) {
    *perrval = NumProgramError;
    return 0;
  }
  switch (rule) {
  case UnitProduct:
    dpfactor1(program, ps, level, perrval);
    break;
  case Function:
    dpfunction(program, ps, level, perrval);
    break;
  case Constant:
    dpconstant(program, ps, perrval);
    break;
  }
  if (*perrval != NumSuccess) {
    if (numprog_free_transient(program) != 0) *perrval = NumProgramError;
    return 0;
  }
  double x = numprog_run_transient(program, perrval);
  if (*perrval != NumSuccess) return 0;
  return float2long(x, mode, perrval);
}

} // namespace

long lvfactor(const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  const char *s = *ps;

  if (std::strncmp(s, CastLongInt, sizeof CastLongInt - 1) == 0 ||
      std::strncmp(s, CastRound, sizeof CastRound - 1) == 0) {
    bool truncate = s[1] == 'l';
    *ps += truncate ? sizeof CastLongInt - 1 : sizeof CastRound - 1;
    if (level + 1 > NUM_MAXLEVEL) {
      *perrval = NumBadParenthesis;
      return 0;
    }
    return float_subexpression(ps, level + 1, UnitProduct, truncate ? Truncate : Round,
                               perrval);
  }

  if (*s == '(') {
    ++*ps;
    long v = lvexpression(ps, level + 1, perrval);
    if (*perrval != NumSuccess) return 0;
    if (**ps != ')') {
      *perrval = NumBadParenthesis;
      return 0;
    }
    ++*ps;
    return v;
  }

  if (std::isdigit(static_cast<unsigned char>(*s))) {
    // Decimal digits only; values beyond the range stop at its limits.
    const char *p = s;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      if (v <= static_cast<int64_t>(LongMax)) v = v * 10 + (*p - '0');
      ++p;
    }
    *ps = p;
    return v > static_cast<int64_t>(LongMax) ? static_cast<long>(LongMax)
                                             : static_cast<long>(v);
  }

  if (isfunction(s)) {
    if (level + 1 > NUM_MAXLEVEL) {
      *perrval = NumBadParenthesis;
      return 0;
    }
    return float_subexpression(ps, level, Function, Round, perrval);
  }

  for (const TruthWord &w : TruthWords) {
    size_t n = std::strlen(w.word);
    if (num_strncasecmp(s, w.word, n) == 0) {
      *ps += n;
      return w.value;
    }
  }

  return float_subexpression(ps, level, Constant, Round, perrval);
}

long lvterm(const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  long v = lvfactor(ps, level, perrval);
  while (*perrval == NumSuccess && (**ps == '*' || **ps == '/' || **ps == '%')) {
    char op = **ps;
    ++*ps;
    long w = lvfactor(ps, level, perrval);
    if (*perrval != NumSuccess) return 0;
    int64_t a = v, b = w;
    if (op == '*') {
      v = wrap32(a * b);
    } else if (b == 0) {
      *perrval = NumDivByZero;
      return 0;
    } else {
      // C++ division truncates toward zero; -2^31 / -1 wraps to -2^31.
      v = wrap32(op == '/' ? a / b : a % b);
    }
  }
  return v;
}

long lvexpression(const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  if (level > NUM_MAXLEVEL) {
    *perrval = NumBadParenthesis;
    return 0;
  }
  char sign = **ps;
  if (sign == '+' || sign == '-') ++*ps;
  long v = lvterm(ps, level, perrval);
  if (*perrval != NumSuccess) return 0;
  if (sign == '-') v = wrap32(-static_cast<int64_t>(v));
  for (;;) {
    char c = **ps;
    if (c == '+' || c == '-') {
      ++*ps;
      long w = lvterm(ps, level, perrval);
      if (*perrval != NumSuccess) return 0;
      v = wrap32(c == '+' ? static_cast<int64_t>(v) + w : static_cast<int64_t>(v) - w);
      continue;
    }
    if (c == '\0' || c == ',' || c == ';' || std::isspace(static_cast<unsigned char>(c)))
      return v;
    if (c == ')') {
      if (level > 0) return v;
      *perrval = NumBadParenthesis;
      return 0;
    }
    *perrval = NumScanError;
    return 0;
  }
}

long num_str2long(const char *str, const char **tail, int *perrval) {
  int errval = NumSuccess;
  const char *s = str ? str : "";
  while (std::isspace(static_cast<unsigned char>(*s)))
    ++s;
  long v = lvexpression(&s, 0, &errval);
  if (tail) *tail = s;
  if (perrval) *perrval = errval;
  return errval == NumSuccess ? v : 0;
}
