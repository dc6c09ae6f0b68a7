/*
 * numio_prog.cpp: the numeric program machine: program list, instruction
 * lists, value stack, the instruction set and program listings.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxapack/gamma.h"
#include "oxapack/numio_int.h"

// Keeps numeric programs and runs them on a stack machine. A program owns its instruction lists,
// its variables and a chain of stack cells; named programs stand in one sorted global list, while
// transient ones stay outside it and belong to their caller. Instructions are appended in postfix
// order, then dpprogram_run walks them, doing pushes and simple arithmetic itself and passing the
// rest to dpprogram_step, which finds operand count and operation in kNumInstructions. The result
// is left in CurrentAccumulator and must be read before the program is freed. The query and
// listing functions only read.
int NUMIO_debug = 0;

namespace {

// Head of the doubly linked list of named programs. The Listed field of a program is 1 while it is
// in this list and 0 otherwise.
NumProg *NumProgRoot = nullptr;
int NUMPROG_init = 0;

// Pi/180, so that 180 degrees become pi.
const double NumDeg2Rad = 0.017453292519943295;
const double NumRad2Deg = 57.29577951308232;
const double NumPi = 3.141592653589793;
const double NumZeroCelsius = 273.15;
const double NumFahrenheitStep = 0.5555555555555556; // 5/9
const double NumCelsiusStep = 1.8;                   // 9/5
const double NumFahrenheitZero = 32.0;

const char *const ProgSeparator =
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - -";
const char *const SubSeparator =
    "-   -   -   -   -   -   -   -   -   -   -   -   -   -   -";

/* ---- allocation of the records ---- */

NumProg *prog_alloc(const char *Name) {
  // calloc makes the list pointers null and Listed 0, so a new program is empty, has no stack
  // cells and is not in the global list.
  NumProg *p = static_cast<NumProg *>(std::calloc(1, sizeof(NumProg)));
  if (!p) return nullptr;
  // The program keeps its own copy of the name, which prog_release frees.
  p->Name = numprog_newstr(Name);
  if (!p->Name) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void free_instr_list(NumInstr *ins) {
  while (ins) {
    // The link must be read before the record that holds it is freed.
    NumInstr *next = ins->Next;
    std::free(ins);
    ins = next;
  }
}

// Does not touch the global list: a listed program must go through prog_unlink first, or its
// neighbours would point to freed memory.
void prog_release(NumProg *p) {
  numprog_free_variable_list(p);
  numprog_free_accumulator_list(p);
  numprog_free_instruction_list(p, 0);
  numprog_free_instruction_list(p, 1);
  std::free(p->Name);
  std::free(p);
}

void prog_unlink(NumProg *p) {
  // Without a predecessor p is the head, so the root itself has to move on.
  if (p->Previous)
    p->Previous->Next = p->Next;
  else
    NumProgRoot = p->Next;
  if (p->Next) p->Next->Previous = p->Previous;
  p->Previous = p->Next = nullptr;
  p->Listed = 0;
}

/* Enters p into the list, before the first program whose name compares
 * less than or equal to it (the list is sorted in descending order). */
void prog_link(NumProg *p) {
  NumProg *prev = nullptr, *cur = NumProgRoot;
  // With z, m, a in the list, a new p passes z and stops at m, which gives z, p, m, a. If cur ends
  // up null, p becomes the last one.
  while (cur && std::strcmp(cur->Name, p->Name) > 0) {
    prev = cur;
    cur = cur->Next;
  }
  p->Previous = prev;
  p->Next = cur;
  if (prev)
    prev->Next = p;
  else
    NumProgRoot = p;
  if (cur) cur->Previous = p;
  p->Listed = 1;
}

// The comparison is exact and case-sensitive. Name must not be null; the callers test that first.
NumProg *prog_find(const char *Name) {
  for (NumProg *p = NumProgRoot; p; p = p->Next)
    if (std::strcmp(p->Name, Name) == 0) return p;
  return nullptr;
}

// Returns -1 so that callers can set the code and leave in one statement.
inline int fail(int *perrval, int code) {
  if (perrval) *perrval = code;
  return -1;
}

/* Truth of an operand: anything that is not equal to 0.0, a NaN included. */
inline bool truth(double x) {
  return !(x == 0.0);
}

int pow_checked(double a, double b, double *result) {
  // Comes first, so that the power 0 gives 1 for any base, 0 and NaN included.
  if (b == 0.0) {
    *result = 1.0;
    return NumSuccess;
  }
  // Negative exponents go through the reciprocal: 2 to the power -3 is 1/pow(2, 3) = 0.125.
  if (a > 0.0) {
    *result = (b <= 0.0) ? 1.0 / std::pow(a, -b) : std::pow(a, b);
    return NumSuccess;
  }
  if (a == 0.0) {
    // An exponent of 0 has been dealt with above, so this catches the negative ones, where a zero
    // base would mean a division by zero.
    if (b <= 0.0) return NumDomainError;
    *result = 0.0;
    return NumSuccess;
  }
  if (a < 0.0) {
    // A negative base has a real result here only for whole exponents. For b = 0.5 the difference
    // is 0.5, a domain error; for b = 3 it is 0, and a base of -2 gives -8.
    if (std::floor(b + 0.5) - b != 0.0) return NumDomainError;
    *result = (b <= 0.0) ? 1.0 / std::pow(a, -b) : std::pow(a, b);
    return NumSuccess;
  }
  *result = std::pow(a, b); // NaN base
  return NumSuccess;
}

/* Operations of the instruction set (see kNumInstructions). */
int ok(double *r, double v) {
  *r = v;
  return NumSuccess;
}
int op_neg(const double *x, double *r) {
  return ok(r, -x[0]);
}
int op_not(const double *x, double *r) {
  return ok(r, truth(x[0]) ? 0.0 : 1.0);
}
int op_mul(const double *x, double *r) {
  return ok(r, x[0] * x[1]);
}
int op_equ(const double *x, double *r) {
  return ok(r, x[0] == x[1] ? 1.0 : 0.0);
}
// A NaN operand makes this 1, while the other five comparisons give 0.
int op_neq(const double *x, double *r) {
  return ok(r, x[0] != x[1] ? 1.0 : 0.0);
}
int op_le(const double *x, double *r) {
  return ok(r, x[0] <= x[1] ? 1.0 : 0.0);
}
int op_lt(const double *x, double *r) {
  return ok(r, x[0] < x[1] ? 1.0 : 0.0);
}
int op_ge(const double *x, double *r) {
  return ok(r, x[0] >= x[1] ? 1.0 : 0.0);
}
int op_gt(const double *x, double *r) {
  return ok(r, x[0] > x[1] ? 1.0 : 0.0);
}
// Both operands were computed before this runs, so there is no short circuit: 0&&1/0 ends with
// NumDivByZero. The same holds for op_or.
int op_and(const double *x, double *r) {
  return ok(r, truth(x[0]) && truth(x[1]) ? 1.0 : 0.0);
}
int op_or(const double *x, double *r) {
  return ok(r, truth(x[0]) || truth(x[1]) ? 1.0 : 0.0);
}
// The deepest operand is the condition. By truth() a NaN condition selects x[1].
int op_if(const double *x, double *r) {
  return ok(r, truth(x[0]) ? x[1] : x[2]);
}
// A zero divisor, -0.0 included, is an error instead of an infinity.
int op_div(const double *x, double *r) {
  return x[1] == 0.0 ? NumDivByZero : ok(r, x[0] / x[1]);
}
// The quotient is rounded down, so a nonzero result takes the sign of the divisor: (-7)%3 is -7 -
// (-3)*3 = 2. The integer language truncates the quotient and gives -1.
int op_rest(const double *x, double *r) {
  return x[1] == 0.0 ? NumDivByZero : ok(r, x[0] - std::floor(x[0] / x[1]) * x[1]);
}
int op_add(const double *x, double *r) {
  return ok(r, x[0] + x[1]);
}
int op_sub(const double *x, double *r) {
  return ok(r, x[0] - x[1]);
}
int op_rad(const double *x, double *r) {
  return ok(r, x[0] * NumDeg2Rad);
}
int op_deg(const double *x, double *r) {
  return ok(r, x[0] * NumRad2Deg);
}
// Takes no operand, so dpprogram_step pushes the result as a new value. dpfunction translates pi()
// into PUSHVAL, so this runs only for a program that holds the PI instruction itself.
int op_pi(const double *, double *r) {
  return ok(r, NumPi);
}
int op_sin(const double *x, double *r) {
  return ok(r, std::sin(x[0]));
}
int op_cos(const double *x, double *r) {
  return ok(r, std::cos(x[0]));
}
int op_tan(const double *x, double *r) {
  return ok(r, std::tan(x[0]));
}
// The range is tested before the library call, which would return NaN outside it. A NaN operand
// fails both comparisons and comes out as NaN without an error; op_acos behaves alike.
int op_asin(const double *x, double *r) {
  return x[0] > 1.0 || x[0] < -1.0 ? NumDomainError : ok(r, std::asin(x[0]));
}
int op_acos(const double *x, double *r) {
  return x[0] > 1.0 || x[0] < -1.0 ? NumDomainError : ok(r, std::acos(x[0]));
}
int op_atan(const double *x, double *r) {
  return ok(r, std::atan(x[0]));
}
// The first operand is the ordinate: atan2(1,0) is pi/2.
int op_atan2(const double *x, double *r) {
  return ok(r, std::atan2(x[0], x[1]));
}
int op_sinh(const double *x, double *r) {
  return ok(r, std::sinh(x[0]));
}
int op_cosh(const double *x, double *r) {
  return ok(r, std::cosh(x[0]));
}
int op_tanh(const double *x, double *r) {
  return ok(r, std::tanh(x[0]));
}
int op_floor(const double *x, double *r) {
  return ok(r, std::floor(x[0]));
}
int op_ceil(const double *x, double *r) {
  return ok(r, std::ceil(x[0]));
}
int op_fabs(const double *x, double *r) {
  return ok(r, std::fabs(x[0]));
}
int op_exp(const double *x, double *r) {
  return ok(r, std::exp(x[0]));
}
// Zero is refused along with the negative values, since its logarithm would be minus infinity.
int op_log(const double *x, double *r) {
  return x[0] <= 0.0 ? NumDomainError : ok(r, std::log(x[0]));
}
int op_log10(const double *x, double *r) {
  return x[0] <= 0.0 ? NumDomainError : ok(r, std::log10(x[0]));
}
int op_pow(const double *x, double *r) {
  return pow_checked(x[0], x[1], r);
}
int op_sqrt(const double *x, double *r) {
  return x[0] < 0.0 ? NumDomainError : ok(r, std::sqrt(x[0]));
}
// Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
int op_round(const double *x, double *r) {
  return ok(r, std::floor(x[0] + 0.5));
}
int op_gamma(const double *x, double *r) {
  return ok(r, num_gamma(x[0]));
}
// A comparison with NaN is false and selects x[0], so the result is NaN only if the first operand
// is. op_fmax treats NaN the same way.
int op_fmin(const double *x, double *r) {
  return ok(r, x[1] <= x[0] ? x[1] : x[0]);
}
int op_fmax(const double *x, double *r) {
  return ok(r, x[0] <= x[1] ? x[1] : x[0]);
}
int op_degc2k(const double *x, double *r) {
  return ok(r, x[0] + NumZeroCelsius);
}
int op_k2degc(const double *x, double *r) {
  return ok(r, x[0] - NumZeroCelsius);
}
// 212 gives 180 * 5/9 + 273.15 = 373.15.
int op_degf2k(const double *x, double *r) {
  return ok(r, (x[0] - NumFahrenheitZero) * NumFahrenheitStep + NumZeroCelsius);
}
int op_k2degf(const double *x, double *r) {
  return ok(r, (x[0] - NumZeroCelsius) * NumCelsiusStep + NumFahrenheitZero);
}
// Serves both DEGK2K and K2DEGK, which leave the value unchanged.
int op_same(const double *x, double *r) {
  return ok(r, x[0]);
}
int op_degf2degc(const double *x, double *r) {
  return ok(r, (x[0] - NumFahrenheitZero) * NumFahrenheitStep);
}
// 100 gives 180 + 32 = 212.
int op_degc2degf(const double *x, double *r) {
  return ok(r, x[0] * NumCelsiusStep + NumFahrenheitZero);
}

} // namespace

// A row may take at most three operands, the size of the arrays in dpprogram_step. A function text
// must include its parenthesis, because dpfunction starts reading the arguments right after it.
const NumInstrDef kNumInstructions[NUM_LAST_COMMAND + 1] = {
    {Invalid, "Invalid", 0, nullptr, nullptr},
    {PUSHVAL, "PUSHVAL", 0, nullptr, nullptr},
    {PUSHADDR, "PUSHADDR", 0, nullptr, nullptr},
    {NEG, "NEG", 1, nullptr, op_neg},
    {MUL, "MUL", 2, nullptr, op_mul},
    {NOT, "NOT", 1, nullptr, op_not},
    {EQU, "EQU", 2, nullptr, op_equ},
    {NEQ, "NEQ", 2, nullptr, op_neq},
    {LE, "LE", 2, nullptr, op_le},
    {LT, "LT", 2, nullptr, op_lt},
    {GE, "GE", 2, nullptr, op_ge},
    {GT, "GT", 2, nullptr, op_gt},
    {AND, "AND", 2, nullptr, op_and},
    {OR, "OR", 2, nullptr, op_or},
    {IF, "IF", 3, nullptr, op_if},
    {DIV, "DIV", 2, nullptr, op_div},
    {REST, "REST", 2, nullptr, op_rest},
    {ADD, "ADD", 2, nullptr, op_add},
    {SUB, "SUB", 2, nullptr, op_sub},
    {RAD, "RAD", 1, "rad(", op_rad},
    {DEG, "DEG", 1, "deg(", op_deg},
    {PI, "PI", 0, "pi(", op_pi},
    {SIN, "SIN", 1, "sin(", op_sin},
    {COS, "COS", 1, "cos(", op_cos},
    {TAN, "TAN", 1, "tan(", op_tan},
    {ASIN, "ASIN", 1, "asin(", op_asin},
    {ACOS, "ACOS", 1, "acos(", op_acos},
    {ATAN, "ATAN", 1, "atan(", op_atan},
    {ATAN2, "ATAN2", 2, "atan2(", op_atan2},
    {SINH, "SINH", 1, "sinh(", op_sinh},
    {COSH, "COSH", 1, "cosh(", op_cosh},
    {TANH, "TANH", 1, "tanh(", op_tanh},
    {FLOOR, "FLOOR", 1, "floor(", op_floor},
    {CEIL, "CEIL", 1, "ceil(", op_ceil},
    {FABS, "FABS", 1, "abs(", op_fabs},
    {EXP, "EXP", 1, "exp(", op_exp},
    {LOG, "LOG", 1, "log(", op_log},
    {LOG10, "LOG10", 1, "log10(", op_log10},
    {POW, "POW", 2, "pow(", op_pow},
    {SQRT, "SQRT", 1, "sqrt(", op_sqrt},
    {ROUND, "ROUND", 1, "round(", op_round},
    {GAMMA, "GAMMA", 1, "gamma(", op_gamma},
    {FMIN, "FMIN", 2, "min(", op_fmin},
    {FMAX, "FMAX", 2, "max(", op_fmax},
    {DEGC2K, "DEGC2K", 1, "degC2K(", op_degc2k},
    {K2DEGC, "K2DEGC", 1, "K2degC(", op_k2degc},
    {DEGF2K, "DEGF2K", 1, "degF2K(", op_degf2k},
    {K2DEGF, "K2DEGF", 1, "K2degF(", op_k2degf},
    {DEGK2K, "DEGK2K", 1, "degK2K(", op_same},
    {K2DEGK, "K2DEGK", 1, "K2degK(", op_same},
    {DEGF2DEGC, "DEGF2DEGC", 1, "degF2degC(", op_degf2degc},
    {DEGC2DEGF, "DEGC2DEGF", 1, "degC2degF(", op_degc2degf}};

namespace {} // namespace

/* ======================================================================= */
/* Module                                                                   */
/* ======================================================================= */

const char *numio_version(void) {
  return "numio : V1.35";
}

// A level above 2 makes num_str2double list its programs on stdout.
void numio_debug(int level) {
  NUMIO_debug = level;
}

void numprog_init(void) {
  NUMPROG_init = 1;
}

// The copy comes from malloc and must be released with free. The result is null for a null string
// and when memory runs out.
char *numprog_newstr(const char *string) {
  if (!string) return nullptr;
  size_t n = std::strlen(string) + 1;
  char *s = static_cast<char *>(std::malloc(n));
  if (s) std::memcpy(s, string, n);
  return s;
}

char *num_newstr(const char *string) {
  return numprog_newstr(string);
}

/* ======================================================================= */
/* Program list                                                             */
/* ======================================================================= */

NumProg *numprog_new(const char *Name) {
  numprog_init();
  if (!Name) return nullptr;
  NumProg *old = prog_find(Name);
  // A program of the same name is replaced, so pointers to the old one become invalid. This keeps
  // the names in the list unique.
  if (old && numprog_free(old) != 0) return nullptr;
  NumProg *p = prog_alloc(Name);
  if (!p) return nullptr;
  prog_link(p);
  return p;
}

int numprog_insert(const char *Name, NumProg **pprogram) {
  numprog_init();
  if (pprogram) *pprogram = nullptr;
  if (!Name) return -1;
  NumProg *p = prog_find(Name);
  // Unlike numprog_new, this keeps an existing program with its contents and hands it back.
  if (!p) {
    p = prog_alloc(Name);
    if (!p) return -1;
    prog_link(p);
  }
  if (pprogram) *pprogram = p;
  return 0;
}

// A name that is not found is no error: the result is 0 and *pprogram is null. Only a null Name
// gives -1.
int numprog_search(const char *Name, NumProg **pprogram) {
  numprog_init();
  if (pprogram) *pprogram = nullptr;
  if (!Name) return -1;
  if (pprogram) *pprogram = prog_find(Name);
  return 0;
}

int numprog_free(NumProg *program) {
  numprog_init();
  if (!program) return 0;
  // The program is looked up by its address before its record is touched, so one that is not in
  // the list, such as a transient one, is refused with -1.
  NumProg *p = NumProgRoot;
  while (p && p != program)
    p = p->Next;
  if (!p) return -1;
  // Unlinking has to come first, since it reads the links in the record that prog_release frees.
  prog_unlink(program);
  prog_release(program);
  return 0;
}

int numprog_remove(const char *Name) {
  numprog_init();
  // A name that is not in the list counts as removed; a null Name removes all listed programs.
  if (Name) {
    NumProg *p = prog_find(Name);
    return p ? numprog_free(p) : 0;
  }
  // Each numprog_free moves NumProgRoot on to the next program, so the loop takes the head until
  // the list is empty.
  while (NumProgRoot)
    if (numprog_free(NumProgRoot) != 0) return -1;
  return 0;
}

// The program is not linked, so Listed stays 0, which numprog_free_transient relies on. The caller
// has to free it.
NumProg *numprog_new_transient(const char *Name) {
  numprog_init();
  return prog_alloc(Name ? Name : "");
}

int numprog_free_transient(NumProg *program) {
  if (!program) return 0;
  // Freeing a listed program here would leave dangling links in the global list.
  if (program->Listed) return -1;
  prog_release(program);
  return 0;
}

double numprog_run_transient(NumProg *program, int *perrval) {
  int errval = NumSuccess;
  double value = 0.0;
  dpprogram_run(program, &errval);
  // The value is copied out now because the stack cells are freed together with the program.
  if (errval == NumSuccess && program->CurrentAccumulator)
    value = program->CurrentAccumulator->Value;
  if (numprog_free_transient(program) != 0 && errval == NumSuccess)
    errval = NumProgramError;
  if (perrval) *perrval = errval;
  return errval == NumSuccess ? value : 0.0;
}

/* ======================================================================= */
/* Instructions and value stack                                             */
/* ======================================================================= */

int numprog_append_instruction(NumProg *program, int mode, int Command, int Nargs,
                               double Value, double *Address, NumInstr **pinstruction) {
  if (pinstruction) *pinstruction = nullptr;
  if (mode != 0 && mode != 1) return -1;
  // A null program is no error: nothing is appended and *pinstruction stays null.
  if (!program) return 0;
  NumInstr *ins = static_cast<NumInstr *>(std::malloc(sizeof(NumInstr)));
  if (!ins) return -1;
  ins->Command = Command;
  ins->Nargs = Nargs;
  ins->Value = Value;
  ins->Address = Address;
  ins->Next = nullptr;
  // Mode 0 is the list that dpprogram_run executes, mode 1 the compiled list. Taking the addresses
  // of the head and tail fields lets the code below serve both.
  NumInstr **first = mode == 0 ? &program->InstructionList : &program->CompiledList;
  NumInstr **last = mode == 0 ? &program->InstructionLast : &program->CompiledLast;
  // Appending at the tail makes the list order the order of execution, without walking the list.
  ins->Previous = *last;
  if (*last)
    (*last)->Next = ins;
  else
    *first = ins;
  *last = ins;
  if (pinstruction) *pinstruction = ins;
  return 0;
}

// Head and tail are cleared together, so that a later append starts a new list instead of
// following a freed tail.
int numprog_free_instruction_list(NumProg *program, int mode) {
  if (mode != 0 && mode != 1) return -1;
  if (!program) return 0;
  if (mode == 0) {
    free_instr_list(program->InstructionList);
    program->InstructionList = program->InstructionLast = nullptr;
  } else {
    free_instr_list(program->CompiledList);
    program->CompiledList = program->CompiledLast = nullptr;
  }
  return 0;
}

NumAccu *numprog_up_accumulator(NumProg *program, double Value) {
  if (!program) return nullptr;
  NumAccu *top = program->CurrentAccumulator;
  // A cell left from an earlier push is used again. For an empty stack that is the first cell of
  // the chain, if there is one.
  NumAccu *cell = top ? top->Next : program->AccumulatorList;
  if (!cell) {
    // The stack never shrinks in memory: a new cell only above the last one.
    cell = static_cast<NumAccu *>(std::malloc(sizeof(NumAccu)));
    if (!cell) return nullptr;
    // Cells are numbered from 1 at the bottom of the stack.
    cell->Number = top ? top->Number + 1 : 1;
    cell->Next = nullptr;
    // Nothing follows the top at this point, so the last cell is the top itself, or null when the
    // chain is empty.
    cell->Previous = program->AccumulatorLast;
    if (program->AccumulatorLast)
      program->AccumulatorLast->Next = cell;
    else
      program->AccumulatorList = cell;
    program->AccumulatorLast = cell;
  }
  cell->Value = Value;
  program->CurrentAccumulator = cell;
  return cell;
}

// A pop only moves the pointer; the cell stays in the chain for the next push. Popping the bottom
// cell or an empty stack gives null.
NumAccu *numprog_down_accumulator(NumProg *program) {
  if (!program) return nullptr;
  NumAccu *top = program->CurrentAccumulator;
  program->CurrentAccumulator = top ? top->Previous : nullptr;
  return program->CurrentAccumulator;
}

void numprog_free_accumulator_list(NumProg *program) {
  if (!program) return;
  NumAccu *c = program->AccumulatorList;
  while (c) {
    NumAccu *next = c->Next;
    std::free(c);
    c = next;
  }
  program->AccumulatorList = program->AccumulatorLast = nullptr;
  // The top pointed into the freed chain, so it has to be cleared as well.
  program->CurrentAccumulator = nullptr;
}

/* ======================================================================= */
/* Execution                                                                */
/* ======================================================================= */

int dpprogram_step(NumProg *program, NumInstr *instruction, int *perrval) {
  // Two kinds of failure are told apart: a broken program or stack returns -1, while an arithmetic
  // error returns 0 and shows only in *perrval. A caller must therefore look at *perrval.
  if (perrval) *perrval = NumSuccess;
  if (!program) return fail(perrval, NumProgramError);
  if (!instruction) return fail(perrval, NumNoInstruction);

  const int cmd = instruction->Command;
  // Code 0, Invalid, is refused together with codes outside the table, before the table is
  // indexed.
  if (cmd < 1 || cmd > NUM_LAST_COMMAND) return fail(perrval, NumNoInstruction);

  // Pushes of a value or of a variable's address.
  if (cmd == PUSHVAL || cmd == PUSHADDR) {
    double v;
    if (cmd == PUSHVAL)
      v = instruction->Value;
    else if (instruction->Address)
      v = *instruction->Address;
    else
      return fail(perrval, NumNoAccumulator);
    if (!numprog_up_accumulator(program, v)) return fail(perrval, NumNoAccumulator);
    return 0;
  }

  // Every other instruction: its operands are the top nargs values of the
  // stack, the deepest first; its result replaces them (or is pushed when it
  // takes none).
  const NumInstrDef &def = kNumInstructions[cmd];
  if (!def.eval) return fail(perrval, NumNoInstruction);
  const int kMaxOperands = 3;
  NumAccu *cells[kMaxOperands] = {nullptr, nullptr, nullptr};
  double x[kMaxOperands] = {0.0, 0.0, 0.0};
  NumAccu *cell = program->CurrentAccumulator;
  // Goes from the top down, so x[] ends up in written order: for 7-2 the top value 2 goes to x[1]
  // and 7 to x[0]. Too few values end the step before anything on the stack has changed.
  for (int k = def.nargs - 1; k >= 0; --k) {
    if (!cell) return fail(perrval, NumNoAccumulator);
    cells[k] = cell;
    x[k] = cell->Value;
    cell = cell->Previous;
  }
  double r = 0.0;
  int err = def.eval(x, &r);
  if (err != NumSuccess) {
    // Arithmetic failures leave the stack as it is; the run stops at them.
    if (perrval) *perrval = err;
    return 0;
  }
  if (def.nargs == 0) {
    if (!numprog_up_accumulator(program, r)) return fail(perrval, NumNoAccumulator);
    return 0;
  }
  // The result goes into the cell of the deepest operand, which becomes the top and so drops the
  // others: IF with its three operands lowers the stack by two.
  cells[0]->Value = r;
  program->CurrentAccumulator = cells[0];
  return 0;
}

int dpprogram_run(NumProg *program, int *perrval) {
  if (perrval) *perrval = NumSuccess;
  if (!program) return fail(perrval, NumProgramError);
  if (!program->InstructionList) return fail(perrval, NumNoInstruction);
  // Empties the stack but keeps its cells, so that a repeated run can use them again.
  program->CurrentAccumulator = nullptr;
  int errval = NumSuccess;
  // For 2+3*4 the stack goes through 2, then 2 3, then 2 3 4, then 2 12 after MUL, and ends with
  // 14 after ADD.
  for (NumInstr *ins = program->InstructionList; ins; ins = ins->Next) {
    // Pixel programs run millions of times: pushes onto cells that exist and
    // the plain arithmetic are done here, everything else by the stepper.
    NumAccu *top = program->CurrentAccumulator;
    switch (ins->Command) {
    case PUSHVAL:
    case PUSHADDR: {
      NumAccu *cell = top ? top->Next : program->AccumulatorList;
      // When no cell exists at this depth yet, or an address is null, the stepper takes over and
      // allocates the cell or reports the error.
      if (cell && (ins->Command == PUSHVAL || ins->Address)) {
        cell->Value = ins->Command == PUSHVAL ? ins->Value : *ins->Address;
        program->CurrentAccumulator = cell;
        // This continues the outer loop with the next instruction, whereas a break leaves only the
        // switch and leads to the stepper.
        continue;
      }
      break;
    }
    case ADD:
    case SUB:
    case MUL:
      // With fewer than two values on the stack the stepper is called, which reports
      // NumNoAccumulator.
      if (top && top->Previous) {
        NumAccu *left = top->Previous;
        double a = left->Value, b = top->Value;
        // The deeper cell is the left operand, which matters for SUB.
        left->Value = ins->Command == ADD ? a + b : ins->Command == SUB ? a - b : a * b;
        program->CurrentAccumulator = left;
        continue;
      }
      break;
    default:
      break;
    }
    // The return value is not enough here, since arithmetic errors return 0; errval covers both
    // kinds of failure. The run itself then returns -1 for either.
    dpprogram_step(program, ins, &errval);
    if (errval != NumSuccess) {
      if (perrval) *perrval = errval;
      return -1;
    }
  }
  return 0;
}

/* ======================================================================= */
/* Queries                                                                  */
/* ======================================================================= */

long num_prog_variables(NumProg *program) {
  long n = 0;
  if (program)
    for (NumVar *v = program->VariableList; v; v = v->Next)
      ++n;
  return n;
}

// Counts the allocated cells, that is the greatest depth the stack has reached, not the values on
// it now.
long num_prog_accumulators(NumProg *program) {
  long n = 0;
  if (program)
    for (NumAccu *a = program->AccumulatorList; a; a = a->Next)
      ++n;
  return n;
}

long num_prog_instructions(NumProg *program, int mode) {
  // Mode 2 below means the compiled list if there is one, else the instruction list. An unknown
  // mode counts as 0 instructions.
  if (!program) return 0;
  NumInstr *list;
  if (mode == 0)
    list = program->InstructionList;
  else if (mode == 1)
    list = program->CompiledList;
  else if (mode == 2)
    list = program->CompiledList ? program->CompiledList : program->InstructionList;
  else
    return 0;
  long n = 0;
  for (; list; list = list->Next)
    ++n;
  return n;
}

size_t num_prog_variable_size(NumProg *program) {
  if (!program) return 0;
  return static_cast<size_t>(num_prog_variables(program)) * sizeof(NumVar);
}

size_t num_prog_accumulator_size(NumProg *program) {
  if (!program) return 0;
  return static_cast<size_t>(num_prog_accumulators(program)) * sizeof(NumAccu);
}

size_t num_prog_instruction_size(NumProg *program, int mode) {
  // Only modes 0 and 1 are accepted; num_prog_size adds the two, so each list is counted once.
  if (!program || (mode != 0 && mode != 1)) return 0;
  return static_cast<size_t>(num_prog_instructions(program, mode)) * sizeof(NumInstr);
}

size_t num_prog_size(NumProg *program) {
  if (!program) return 0;
  // The + 1 is the terminating null of the name.
  return std::strlen(program->Name) + 1 + sizeof(NumProg) +
         num_prog_variable_size(program) + num_prog_accumulator_size(program) +
         num_prog_instruction_size(program, 0) + num_prog_instruction_size(program, 1);
}

// Covers listed programs only; transient ones are not in this list.
size_t num_prog_size_all(void) {
  size_t n = 0;
  for (NumProg *p = NumProgRoot; p; p = p->Next)
    n += num_prog_size(p);
  return n;
}

/* ======================================================================= */
/* Listings                                                                 */
/* ======================================================================= */

const char *numprog_cmd2str(int code) {
  // Codes outside the table are shown as Invalid, so a listing can print a damaged instruction.
  if (code < 0 || code > NUM_LAST_COMMAND) return kNumInstructions[Invalid].mnemonic;
  return kNumInstructions[code].mnemonic;
}

char *numprog_ins2str(char *buffer, size_t buflen, const NumInstr *ins) {
  const size_t NumInsMinBuf = 50;
  if (!buffer) return nullptr;
  // A buffer that is too short gets an empty string instead of a cut line. The buffer is returned
  // even then, so the result can go straight into fprintf; with buflen 0 nothing is written to it.
  if (buflen < NumInsMinBuf || !ins) {
    if (buflen > 0) buffer[0] = '\0';
    return buffer;
  }
  const char *name = numprog_cmd2str(ins->Command);
  if (ins->Command == PUSHVAL)
    std::snprintf(buffer, buflen, "%10s  %10g", name, ins->Value);
  else if (ins->Command == PUSHADDR)
    std::snprintf(buffer, buflen, "%10s *%10p", name, static_cast<void *>(ins->Address));
  else
    std::snprintf(buffer, buflen, "%10s  %10s (%d args)", name, "", ins->Nargs);
  return buffer;
}

int num_prog_print_variable_list(FILE *out, NumProg *program, int level, int verbose) {
  // A level of 0 or less prints nothing and is no error. print_one_program passes level - 1, so
  // level 1 shows a program without its lists.
  if (level <= 0 || !program || !out) return 0;
  for (NumVar *v = program->VariableList; v; v = v->Next) {
    if (!verbose) {
      std::fprintf(out, "  '%s' = %lg = *%p\n", v->Key, v->Value,
                   static_cast<void *>(&v->Value));
      continue;
    }
    std::fprintf(out, "  %s\n", SubSeparator);
    std::fprintf(out, "  Variable            = %s\n", v->Key);
    std::fprintf(out, "  Value               = %lg\n", v->Value);
    std::fprintf(out, "  Used                = %d\n", v->Used);
    std::fprintf(out, "  Previous variable = ");
    if (v->Previous)
      std::fprintf(out, "%s\n", v->Previous->Key);
    else
      std::fprintf(out, "(no previous variable)\n");
    std::fprintf(out, "  Next variable     = ");
    if (v->Next)
      std::fprintf(out, "%s\n", v->Next->Key);
    else
      std::fprintf(out, "(no next variable)\n");
  }
  // Each record starts with a separator, so only the last one still needs a closing line, and an
  // empty list gets none.
  if (verbose && program->VariableList) std::fprintf(out, "  %s\n", SubSeparator);
  return 0;
}

int num_prog_print_instruction_list(FILE *out, NumProg *program, int mode, int level,
                                    int verbose) {
  if (mode != 0 && mode != 1) return -1;
  if (level <= 0 || !program || !out) return 0;
  char buf[NumBUFLEN];
  std::fprintf(out, "  %s\n", mode == 0 ? "InstructionList" : "CompiledList");
  NumInstr *list = mode == 0 ? program->InstructionList : program->CompiledList;
  for (NumInstr *ins = list; ins; ins = ins->Next) {
    if (!verbose) {
      std::fprintf(out, "  %s\n", numprog_ins2str(buf, sizeof buf, ins));
      continue;
    }
    std::fprintf(out, "  %s\n", SubSeparator);
    std::fprintf(out, "  Command              = %s\n",
                 numprog_ins2str(buf, sizeof buf, ins));
    std::fprintf(out, "  Previous instruction = ");
    // buf is filled again for the neighbour, which works because the previous text has already
    // been printed. Two such calls in one fprintf would share the buffer.
    if (ins->Previous)
      std::fprintf(out, "%s\n", numprog_ins2str(buf, sizeof buf, ins->Previous));
    else
      std::fprintf(out, "(no previous instruction)\n");
    std::fprintf(out, "  Next instruction     = ");
    // The next instruction appears only as its command number, not as text.
    if (ins->Next)
      std::fprintf(out, "%d\n", ins->Next->Command);
    else
      std::fprintf(out, "(no next instruction)\n");
  }
  if (verbose && list) std::fprintf(out, "  %s\n", SubSeparator);
  return 0;
}

int num_prog_print_accumulator_list(FILE *out, NumProg *program, int level, int verbose) {
  if (level <= 0 || !program || !out) return 0;
  // Walks the whole chain, so cells above the current top are listed too, with values left from
  // earlier steps.
  for (NumAccu *a = program->AccumulatorList; a; a = a->Next) {
    if (!verbose) {
      std::fprintf(out, "  Accumulator #%ld =", a->Number);
      std::fprintf(out, " %lg\n", a->Value);
      continue;
    }
    std::fprintf(out, "  %s\n", SubSeparator);
    std::fprintf(out, "  Accumulator          = #%ld\n", a->Number);
    std::fprintf(out, "  Value                = %lg\n", a->Value);
    std::fprintf(out, "  Previous accumulator = ");
    if (a->Previous)
      std::fprintf(out, "#%ld\n", a->Previous->Number);
    else
      std::fprintf(out, "(no previous accumulator)\n");
    std::fprintf(out, "  Next accumulator     = ");
    if (a->Next)
      std::fprintf(out, "#%ld\n", a->Next->Number);
    else
      std::fprintf(out, "(no next accumulator)\n");
  }
  if (verbose && program->AccumulatorList) std::fprintf(out, "  %s\n", SubSeparator);
  return 0;
}

// The short form lists instructions before accumulators, the verbose form the other way round.
// Both show the instruction list of mode 0 and not the compiled one.
static void print_one_program(FILE *out, NumProg *p, int level, int verbose) {
  if (!verbose) {
    std::fprintf(out, " Program             = '%s'\n", p->Name);
    num_prog_print_variable_list(out, p, level - 1, 0);
    num_prog_print_instruction_list(out, p, 0, level - 1, 0);
    num_prog_print_accumulator_list(out, p, level - 1, 0);
    return;
  }
  std::fprintf(out, " %s\n", ProgSeparator);
  std::fprintf(out, " Name                = %s\n", p->Name);
  num_prog_print_variable_list(out, p, level - 1, 1);
  num_prog_print_accumulator_list(out, p, level - 1, 1);
  num_prog_print_instruction_list(out, p, 0, level - 1, 1);
  std::fprintf(out, " Previous program = ");
  if (p->Previous)
    std::fprintf(out, "%s\n", p->Previous->Name);
  else
    std::fprintf(out, "(no previous program)\n");
  std::fprintf(out, " Next program     = ");
  if (p->Next)
    std::fprintf(out, "%s\n", p->Next->Name);
  else
    std::fprintf(out, "(no next program)\n");
  // The top is null before the first run, and again once the last value has been popped.
  if (p->CurrentAccumulator)
    std::fprintf(out, " CurrentAccumulator  = #%ld (Value = %lg)\n",
                 p->CurrentAccumulator->Number, p->CurrentAccumulator->Value);
  else
    std::fprintf(out, " CurrentAccumulator  = (no current accumulator)\n");
}

int num_prog_print_list(FILE *out, NumProg *program, int level, int verbose) {
  if (level <= 0 || !out) return 0;
  // A null program stands for the whole global list. A transient program appears only when it is
  // passed here itself.
  if (program) {
    print_one_program(out, program, level, verbose);
  } else {
    // With no listed programs nothing is printed, not even the closing separator.
    if (!NumProgRoot) return 0;
    for (NumProg *p = NumProgRoot; p; p = p->Next)
      print_one_program(out, p, level, verbose);
  }
  if (verbose) std::fprintf(out, " %s\n", ProgSeparator);
  return 0;
}
