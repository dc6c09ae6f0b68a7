/*
 * numio_double.cpp: the floating-point expression language, translated into
 * programs of the numeric machine, and num_str2double.
 *
 * Rules from the loosest to the tightest binding:
 *   condition    a || b ? c : d          dpcondition
 *   logic sum    a || b                  dplogicsum
 *   logic prod   a && b                  dplogicproduct
 *   equality     a == b, a != b (once)   dpequality
 *   comparison   < <= > >= (once)        dpcomparison
 *   sum          [+-] a + b - c          dpexpression
 *   term         a * b / c % d           dpterm
 *   negation     [!] a                   dpfactor0
 *   unit product a _ b _ c               dpfactor1
 *   primary      (double)i, (x), number, f(...), _var, constant   dpfactor2
 * No rule skips blanks; a rule stops at a character it cannot use.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "oxapack/numio_int.h"

namespace {

// Turns the text of a floating-point expression into stack-machine instructions in postfix order
// and, in num_str2double, runs them at once. Each rule calls the next tighter one before it
// handles its own operator, so operands are appended ahead of the operator that consumes them. The
// rules share the text position *ps, which moves past what was read, the program that receives the
// instructions, and *perrval, which is tested before going on. The nesting level grows with
// parentheses, function arguments and casts. For 2+3*4 the program is push 2, push 3, push 4, MUL,
// ADD.
const char CastDouble[] = "(double)";

const double PiValue = 3.141592653589793;

inline bool err(const int *perrval) {
  return *perrval != NumSuccess;
}

/* Appends one instruction; a failure is NumProgramError. */
inline void emit(NumProg *program, int command, int nargs, double value, double *address,
                 int *perrval) {
  // Mode 0 appends to the list that dpprogram_run executes. *perrval is left alone on success, so
  // the caller must have set it beforehand.
  if (numprog_append_instruction(program, 0, command, nargs, value, address, nullptr) !=
      0)
    *perrval = NumProgramError;
}

// Nested parentheses recurse on the C++ stack; this limit bounds how deep they can go.
inline bool too_deep(int level) {
  return level > NUM_MAXLEVEL;
}

// The locale object is created on the first call and kept for the life of the process. It is null
// if newlocale failed, and num_strtod_c then falls back to plain strtod.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

} // namespace

double num_strtod_c(const char *s, char **endptr) {
  locale_t loc = c_locale();
  if (loc) return strtod_l(s, endptr, loc);
  return std::strtod(s, endptr);
}

// The parenthesis must follow the name directly: sin( and atan2( qualify, while sin alone does not
// and ends up with the constants in dpfactor2.
int isfunction(const char *s) {
  if (!s || !std::isalpha(static_cast<unsigned char>(*s))) return 0;
  while (std::isalnum(static_cast<unsigned char>(*s)))
    ++s;
  return *s == '(';
}

int isvariable(const char *s) {
  return s && *s == '_';
}

// Null strings compare as empty ones, and a common end before n characters counts as equal.
int num_strncasecmp(const char *s1, const char *s2, size_t n) {
  if (!s1) s1 = "";
  if (!s2) s2 = "";
  for (size_t i = 0; i < n; ++i) {
    int c1 = std::tolower(static_cast<unsigned char>(s1[i]));
    int c2 = std::tolower(static_cast<unsigned char>(s2[i]));
    if (c1 != c2) return c1 - c2;
    if (c1 == 0) break;
  }
  return 0;
}

/* ---- the rules ---- */

void dpcondition(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  // Parentheses and function arguments re-enter here with level + 1, so this one test covers both.
  if (too_deep(level)) {
    *perrval = NumBadParenthesis;
    return;
  }
  dplogicsum(program, ps, level, perrval);
  if (err(perrval) || **ps != '?') return;
  ++*ps;
  // The branches are logic sums, so a condition nested in a branch needs its own parentheses.
  dplogicsum(program, ps, level, perrval);
  if (err(perrval)) return;
  if (**ps != ':') {
    *perrval = NumScanError;
    return;
  }
  ++*ps;
  dplogicsum(program, ps, level, perrval);
  if (err(perrval)) return;
  // By now the stack holds the condition, the first and the second branch: 1?2:3 becomes push 1,
  // push 2, push 3, IF. Both branches are computed whatever the condition is, so an error in the
  // one not chosen still stops the run.
  emit(program, IF, 3, 0.0, nullptr, perrval);
}

void dplogicsum(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dplogicproduct(program, ps, level, perrval);
  // The second character is read only when the first one matched, so the test never goes beyond
  // the terminating null.
  while (!err(perrval) && (*ps)[0] == '|' && (*ps)[1] == '|') {
    *ps += 2;
    dplogicproduct(program, ps, level, perrval);
    if (!err(perrval)) emit(program, OR, 2, 0.0, nullptr, perrval);
  }
}

void dplogicproduct(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dpequality(program, ps, level, perrval);
  while (!err(perrval) && (*ps)[0] == '&' && (*ps)[1] == '&') {
    *ps += 2;
    dpequality(program, ps, level, perrval);
    if (!err(perrval)) emit(program, AND, 2, 0.0, nullptr, perrval);
  }
}

void dpequality(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dpcomparison(program, ps, level, perrval);
  if (err(perrval)) return;
  int command;
  if ((*ps)[0] == '=' && (*ps)[1] == '=')
    command = EQU;
  else if ((*ps)[0] == '!' && (*ps)[1] == '=')
    command = NEQ;
  else
    return;
  *ps += 2;
  dpcomparison(program, ps, level, perrval);
  if (!err(perrval)) emit(program, command, 2, 0.0, nullptr, perrval);
}

void dpcomparison(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dpexpression(program, ps, level, perrval);
  if (err(perrval)) return;
  const char *s = *ps;
  int command, len = 2;
  // The two-character operators come first; otherwise <= would be taken as < and leave the =
  // behind.
  if (s[0] == '<' && s[1] == '=')
    command = LE;
  else if (s[0] == '>' && s[1] == '=')
    command = GE;
  else if (s[0] == '<')
    command = LT, len = 1;
  else if (s[0] == '>')
    command = GT, len = 1;
  else
    return;
  *ps += len;
  dpexpression(program, ps, level, perrval);
  if (!err(perrval)) emit(program, command, 2, 0.0, nullptr, perrval);
}

void dpexpression(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  char sign = **ps;
  if (sign == '+' || sign == '-') ++*ps;
  dpterm(program, ps, level, perrval);
  if (err(perrval)) return;
  // The sign applies to the whole first term: -2*3 is -(2*3).
  if (sign == '-') {
    emit(program, NEG, 1, 0.0, nullptr, perrval);
    if (err(perrval)) return;
  }
  while (**ps == '+' || **ps == '-') {
    int command = **ps == '+' ? ADD : SUB;
    ++*ps;
    dpterm(program, ps, level, perrval);
    if (err(perrval)) return;
    // Emitting inside the loop groups from the left: 5-2-1 is 5 2 SUB 1 SUB, which gives 2.
    emit(program, command, 2, 0.0, nullptr, perrval);
    if (err(perrval)) return;
  }
  // A closing parenthesis that nothing opened.
  if (**ps == ')' && level == 0) *perrval = NumBadParenthesis;
}

void dpterm(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dpfactor0(program, ps, level, perrval);
  while (!err(perrval) && (**ps == '*' || **ps == '/' || **ps == '%')) {
    int command = **ps == '*' ? MUL : **ps == '/' ? DIV : REST;
    ++*ps;
    dpfactor0(program, ps, level, perrval);
    if (!err(perrval)) emit(program, command, 2, 0.0, nullptr, perrval);
  }
}

// The negation covers a whole unit product but not a term: !2_3 is !(2*3), while !2*3 is (!2)*3.
void dpfactor0(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  bool negate = **ps == '!';
  if (negate) ++*ps;
  dpfactor1(program, ps, level, perrval);
  if (!err(perrval) && negate) emit(program, NOT, 1, 0.0, nullptr, perrval);
}

void dpfactor1(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  dpfactor2(program, ps, level, perrval);
  // The underscore multiplies more tightly than * and /: 6/2_3 is 6/(2*3) = 1, while 6/2*3 is 9.
  while (!err(perrval) && **ps == '_') {
    ++*ps;
    dpfactor2(program, ps, level, perrval);
    if (!err(perrval)) emit(program, MUL, 2, 0.0, nullptr, perrval);
  }
}

void dpfactor2(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  const char *s = *ps;

  // Tested before the plain parenthesis, which would otherwise take the first character of the
  // cast.
  if (std::strncmp(s, CastDouble, sizeof CastDouble - 1) == 0) {
    // An integer factor, brought in as double: (double)(7/2) is 3.
    *ps += sizeof CastDouble - 1;
    if (too_deep(level + 1)) {
      *perrval = NumBadParenthesis;
      return;
    }
    long v = lvfactor(ps, level + 1, perrval);
    if (!err(perrval))
      emit(program, PUSHVAL, 0, static_cast<double>(v), nullptr, perrval);
    return;
  }

  if (*s == '(') {
    ++*ps;
    dpcondition(program, ps, level + 1, perrval);
    if (err(perrval)) return;
    if (**ps != ')') {
      *perrval = NumBadParenthesis;
      return;
    }
    ++*ps;
    return;
  }

  if (std::isdigit(static_cast<unsigned char>(*s)) || *s == '.') {
    char *end = nullptr;
    double v = num_strtod_c(s, &end);
    // strtod leaves end at s when it can convert nothing, as for a lone point.
    if (end == s) {
      *perrval = NumNoFloatNumber;
      return;
    }
    *ps = end;
    emit(program, PUSHVAL, 0, v, nullptr, perrval);
    return;
  }

  if (isfunction(s)) {
    dpfunction(program, ps, level, perrval);
    return;
  }

  if (isvariable(s)) {
    ++*ps;
    dpvariable(program, ps, perrval);
    return;
  }

  dpconstant(program, ps, perrval);
}

void dpfunction(NumProg *program, const char **ps, int level, int *perrval) {
  *perrval = NumSuccess;
  /* function keywords are compared case-sensitively in code order */
  const NumInstrDef *f = nullptr;
  for (const NumInstrDef &d : kNumInstructions) {
    // The keywords carry their parenthesis, so atan( cannot match the text atan2( whatever the
    // order of the table.
    if (d.function && std::strncmp(*ps, d.function, std::strlen(d.function)) == 0) {
      f = &d;
      break;
    }
  }
  if (!f) {
    *perrval = NumNoFloatFunction;
    return;
  }
  *ps += std::strlen(f->function);
  // The arguments leave their values on the stack from left to right, the order in which eval
  // finds them in x[]. With nargs 0, as in pi(), the closing parenthesis must follow at once.
  for (int i = 0; i < f->nargs; ++i) {
    if (i > 0) {
      if (**ps != ',') {
        *perrval = NumCommaExpected;
        return;
      }
      ++*ps;
    }
    dpcondition(program, ps, level + 1, perrval);
    if (err(perrval)) return;
  }
  if (**ps != ')') {
    *perrval = NumBadParenthesis;
    return;
  }
  ++*ps;
  if (f->code == PI) /* a constant: pushed as its value */
    emit(program, PUSHVAL, 0, PiValue, nullptr, perrval);
  else
    emit(program, f->code, f->nargs, 0.0, nullptr, perrval);
}

void dpvariable(NumProg *program, const char **ps, int *perrval) {
  *perrval = NumSuccess;
  NumVar *var = nullptr;
  if (numprog_search_variable(program, *ps, &var, 1) != 0) {
    *perrval = NumNoVariable;
    return;
  }
  // The address is stored, not the value, so a run sees what the variable holds at that moment.
  // The variable must outlive the instruction.
  emit(program, PUSHADDR, 0, 0.0, &var->Value, perrval);
  if (err(perrval)) return;
  *ps += std::strlen(var->Key);
  var->Used += 1;
}

// Blanks are skipped only at the start, and unread text is no error: "2 + 3" gives 2 and leaves
// *tail at " + 3". A failure returns 0.0, which only *perrval tells from a real zero.
double num_str2double(const char *str, const char **tail, int *perrval) {
  int errval = NumSuccess;
  double value = 0.0;
  const char *s = str ? str : "";
  while (std::isspace(static_cast<unsigned char>(*s)))
    ++s;

  NumProg *program = numprog_new_transient("str2double");
  if (!program) {
    errval = NumProgramError;
  } else {
    dpcondition(program, &s, 0, &errval);
    if (errval == NumSuccess) {
      dpprogram_run(program, &errval);
      // The result is on top of the stack and must be copied now, because the program owns the
      // cells and is freed below.
      if (errval == NumSuccess) value = program->CurrentAccumulator->Value;
    }
    if (errval > NumVariableError)
      num_prog_print_list(stderr, program, 2, 0);
    else if (NUMIO_debug > 2)
      num_prog_print_list(stdout, program, 2, 0);
    if (numprog_free_transient(program) != 0 && errval == NumSuccess)
      errval = NumProgramError;
  }

  if (tail) *tail = s;
  if (perrval) *perrval = errval;
  return errval == NumSuccess ? value : 0.0;
}
