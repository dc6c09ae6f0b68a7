/*
 * numio_prog.cpp: the numeric program machine: program list, instruction
 * lists, value stack, the instruction set and program listings.
 */
#include "oxapack/numio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxapack/gamma.h"
#include "oxapack/numio_int.h"

int NUMIO_debug = 0;

namespace {

NumProg *NumProgRoot = nullptr;
int NUMPROG_init = 0;

const double NumDeg2Rad = 0.017453292519943295;
const double NumRad2Deg = 57.29577951308232;
const double NumPi = 3.141592653589793;
const double NumZeroCelsius = 273.15;
const double NumFahrenheitStep = 0.5555555555555556; // 5/9
const double NumCelsiusStep = 1.8;                   // 9/5
const double NumFahrenheitZero = 32.0;

/* Mnemonics by instruction code. */
const char *const NumCommandNames[NUM_LAST_COMMAND + 1] = {
    "Invalid", "PUSHVAL", "PUSHADDR",  "NEG",      "MUL",    "NOT",    "EQU",    "NEQ",
    "LE",      "LT",      "GE",        "GT",       "AND",    "OR",     "IF",     "DIV",
    "REST",    "ADD",     "SUB",       "RAD",      "DEG",    "PI",     "SIN",    "COS",
    "TAN",     "ASIN",    "ACOS",      "ATAN",     "ATAN2",  "SINH",   "COSH",   "TANH",
    "FLOOR",   "CEIL",    "FABS",      "EXP",      "LOG",    "LOG10",  "POW",    "SQRT",
    "ROUND",   "GAMMA",   "FMIN",      "FMAX",     "DEGC2K", "K2DEGC", "DEGF2K", "K2DEGF",
    "DEGK2K",  "K2DEGK",  "DEGF2DEGC", "DEGC2DEGF"};

const char *const ProgSeparator =
    "- - - - - - - - - - - - - - - - - - - - - - - - - - - - -";
const char *const SubSeparator =
    "-   -   -   -   -   -   -   -   -   -   -   -   -   -   -";

/* ---- allocation of the records ---- */

NumProg *prog_alloc(const char *Name) {
  NumProg *p = static_cast<NumProg *>(std::calloc(1, sizeof(NumProg)));
  if (!p) return nullptr;
  p->Name = numprog_newstr(Name);
  if (!p->Name) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void free_instr_list(NumInstr *ins) {
  while (ins) {
    NumInstr *next = ins->Next;
    std::free(ins);
    ins = next;
  }
}

void prog_release(NumProg *p) {
  numprog_free_variable_list(p);
  numprog_free_accumulator_list(p);
  numprog_free_instruction_list(p, 0);
  numprog_free_instruction_list(p, 1);
  std::free(p->Name);
  std::free(p);
}

void prog_unlink(NumProg *p) {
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

NumProg *prog_find(const char *Name) {
  for (NumProg *p = NumProgRoot; p; p = p->Next)
    if (std::strcmp(p->Name, Name) == 0) return p;
  return nullptr;
}

inline int fail(int *perrval, int code) {
  if (perrval) *perrval = code;
  return -1;
}

/* Truth of an operand: anything that is not equal to 0.0, a NaN included. */
inline bool truth(double x) {
  return !(x == 0.0);
}

int pow_checked(double a, double b, double *result) {
  if (b == 0.0) {
    *result = 1.0;
    return NumSuccess;
  }
  if (a > 0.0) {
    *result = (b <= 0.0) ? 1.0 / std::pow(a, -b) : std::pow(a, b);
    return NumSuccess;
  }
  if (a == 0.0) {
    if (b <= 0.0) return NumDomainError;
    *result = 0.0;
    return NumSuccess;
  }
  if (a < 0.0) {
    if (std::floor(b + 0.5) - b != 0.0) return NumDomainError;
    *result = (b <= 0.0) ? 1.0 / std::pow(a, -b) : std::pow(a, b);
    return NumSuccess;
  }
  *result = std::pow(a, b); // NaN base
  return NumSuccess;
}

} // namespace

/* ======================================================================= */
/* Module                                                                   */
/* ======================================================================= */

const char *numio_version(void) {
  return "numio : V1.35";
}

void numio_debug(int level) {
  NUMIO_debug = level;
}

void numprog_init(void) {
  NUMPROG_init = 1;
}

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
  if (!p) {
    p = prog_alloc(Name);
    if (!p) return -1;
    prog_link(p);
  }
  if (pprogram) *pprogram = p;
  return 0;
}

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
  NumProg *p = NumProgRoot;
  while (p && p != program)
    p = p->Next;
  if (!p) return -1;
  prog_unlink(program);
  prog_release(program);
  return 0;
}

int numprog_remove(const char *Name) {
  numprog_init();
  if (Name) {
    NumProg *p = prog_find(Name);
    return p ? numprog_free(p) : 0;
  }
  while (NumProgRoot)
    if (numprog_free(NumProgRoot) != 0) return -1;
  return 0;
}

NumProg *numprog_new_transient(const char *Name) {
  numprog_init();
  return prog_alloc(Name ? Name : "");
}

int numprog_free_transient(NumProg *program) {
  if (!program) return 0;
  if (program->Listed) return -1;
  prog_release(program);
  return 0;
}

double numprog_run_transient(NumProg *program, int *perrval) {
  int errval = NumSuccess;
  double value = 0.0;
  dpprogram_run(program, &errval);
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
  if (!program) return 0;
  NumInstr *ins = static_cast<NumInstr *>(std::malloc(sizeof(NumInstr)));
  if (!ins) return -1;
  ins->Command = Command;
  ins->Nargs = Nargs;
  ins->Value = Value;
  ins->Address = Address;
  ins->Next = nullptr;
  NumInstr **first = mode == 0 ? &program->InstructionList : &program->CompiledList;
  NumInstr **last = mode == 0 ? &program->InstructionLast : &program->CompiledLast;
  ins->Previous = *last;
  if (*last)
    (*last)->Next = ins;
  else
    *first = ins;
  *last = ins;
  if (pinstruction) *pinstruction = ins;
  return 0;
}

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
  NumAccu *cell = top ? top->Next : program->AccumulatorList;
  if (!cell) {
    // The stack never shrinks in memory: a new cell only above the last one.
    cell = static_cast<NumAccu *>(std::malloc(sizeof(NumAccu)));
    if (!cell) return nullptr;
    cell->Number = top ? top->Number + 1 : 1;
    cell->Next = nullptr;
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
  program->CurrentAccumulator = nullptr;
}

/* ======================================================================= */
/* Execution                                                                */
/* ======================================================================= */

int dpprogram_step(NumProg *program, NumInstr *instruction, int *perrval) {
  if (perrval) *perrval = NumSuccess;
  if (!program) return fail(perrval, NumProgramError);
  if (!instruction) return fail(perrval, NumNoInstruction);

  const int cmd = instruction->Command;
  if (cmd < 1 || cmd > NUM_LAST_COMMAND) return fail(perrval, NumNoInstruction);

  // Instructions without operands push a value.
  if (cmd == PUSHVAL || cmd == PUSHADDR || cmd == PI) {
    double v;
    if (cmd == PUSHVAL)
      v = instruction->Value;
    else if (cmd == PI)
      v = NumPi;
    else if (instruction->Address)
      v = *instruction->Address;
    else
      return fail(perrval, NumNoAccumulator);
    if (!numprog_up_accumulator(program, v)) return fail(perrval, NumNoAccumulator);
    return 0;
  }

  NumAccu *top = program->CurrentAccumulator;
  if (!top) return fail(perrval, NumNoAccumulator);
  double x = top->Value;
  int err = NumSuccess;

  switch (cmd) {
  // ---- one operand: the top value is replaced ----
  case NEG:
    top->Value = -x;
    return 0;
  case NOT:
    top->Value = truth(x) ? 0.0 : 1.0;
    return 0;
  case RAD:
    top->Value = x * NumDeg2Rad;
    return 0;
  case DEG:
    top->Value = x * NumRad2Deg;
    return 0;
  case SIN:
    top->Value = std::sin(x);
    return 0;
  case COS:
    top->Value = std::cos(x);
    return 0;
  case TAN:
    top->Value = std::tan(x);
    return 0;
  case ASIN:
  case ACOS:
    if (x > 1.0 || x < -1.0) {
      err = NumDomainError;
      break;
    }
    top->Value = cmd == ASIN ? std::asin(x) : std::acos(x);
    return 0;
  case ATAN:
    top->Value = std::atan(x);
    return 0;
  case SINH:
    top->Value = std::sinh(x);
    return 0;
  case COSH:
    top->Value = std::cosh(x);
    return 0;
  case TANH:
    top->Value = std::tanh(x);
    return 0;
  case FLOOR:
    top->Value = std::floor(x);
    return 0;
  case CEIL:
    top->Value = std::ceil(x);
    return 0;
  case FABS:
    top->Value = std::fabs(x);
    return 0;
  case EXP:
    top->Value = std::exp(x);
    return 0;
  case LOG:
  case LOG10:
    if (x <= 0.0) {
      err = NumDomainError;
      break;
    }
    top->Value = cmd == LOG ? std::log(x) : std::log10(x);
    return 0;
  case SQRT:
    if (x < 0.0) {
      err = NumDomainError;
      break;
    }
    top->Value = std::sqrt(x);
    return 0;
  case ROUND:
    top->Value = std::floor(x + 0.5);
    return 0;
  case GAMMA:
    top->Value = num_gamma(x);
    return 0;
  case DEGC2K:
    top->Value = x + NumZeroCelsius;
    return 0;
  case K2DEGC:
    top->Value = x - NumZeroCelsius;
    return 0;
  case DEGF2K:
    top->Value = (x - NumFahrenheitZero) * NumFahrenheitStep + NumZeroCelsius;
    return 0;
  case K2DEGF:
    top->Value = (x - NumZeroCelsius) * NumCelsiusStep + NumFahrenheitZero;
    return 0;
  case DEGK2K:
  case K2DEGK:
    return 0;
  case DEGF2DEGC:
    top->Value = (x - NumFahrenheitZero) * NumFahrenheitStep;
    return 0;
  case DEGC2DEGF:
    top->Value = x * NumCelsiusStep + NumFahrenheitZero;
    return 0;

  // ---- three operands ----
  case IF: {
    NumAccu *second = top->Previous;
    NumAccu *cond = second ? second->Previous : nullptr;
    if (!cond) return fail(perrval, NumNoAccumulator);
    cond->Value = truth(cond->Value) ? second->Value : top->Value;
    program->CurrentAccumulator = cond;
    return 0;
  }

  default: {
    // ---- two operands: a below b, the result replaces a ----
    NumAccu *left = top->Previous;
    if (!left) return fail(perrval, NumNoAccumulator);
    double a = left->Value, b = x, r = 0.0;
    switch (cmd) {
    case MUL:
      r = a * b;
      break;
    case EQU:
      r = (a == b) ? 1.0 : 0.0;
      break;
    case NEQ:
      r = (a != b) ? 1.0 : 0.0;
      break;
    case LE:
      r = (a <= b) ? 1.0 : 0.0;
      break;
    case LT:
      r = (a < b) ? 1.0 : 0.0;
      break;
    case GE:
      r = (a >= b) ? 1.0 : 0.0;
      break;
    case GT:
      r = (a > b) ? 1.0 : 0.0;
      break;
    case AND:
      r = (truth(a) && truth(b)) ? 1.0 : 0.0;
      break;
    case OR:
      r = (truth(a) || truth(b)) ? 1.0 : 0.0;
      break;
    case DIV:
      if (b == 0.0)
        err = NumDivByZero;
      else
        r = a / b;
      break;
    case REST:
      if (b == 0.0)
        err = NumDivByZero;
      else
        r = a - std::floor(a / b) * b;
      break;
    case ADD:
      r = a + b;
      break;
    case SUB:
      r = a - b;
      break;
    case ATAN2:
      r = std::atan2(a, b);
      break;
    case POW:
      err = pow_checked(a, b, &r);
      break;
    case FMIN:
      r = (b <= a) ? b : a;
      break;
    case FMAX:
      r = (a <= b) ? b : a;
      break;
    default:
      return fail(perrval, NumNoInstruction);
    }
    if (err != NumSuccess) break;
    left->Value = r;
    program->CurrentAccumulator = left;
    return 0;
  }
  }

  // Arithmetic failures leave the stack as it is; the run stops at them.
  if (perrval) *perrval = err;
  return 0;
}

int dpprogram_run(NumProg *program, int *perrval) {
  if (perrval) *perrval = NumSuccess;
  if (!program) return fail(perrval, NumProgramError);
  if (!program->InstructionList) return fail(perrval, NumNoInstruction);
  program->CurrentAccumulator = nullptr;
  int errval = NumSuccess;
  for (NumInstr *ins = program->InstructionList; ins; ins = ins->Next) {
    // Pixel programs run millions of times: pushes onto cells that exist and
    // the plain arithmetic are done here, everything else by the stepper.
    NumAccu *top = program->CurrentAccumulator;
    switch (ins->Command) {
    case PUSHVAL:
    case PUSHADDR: {
      NumAccu *cell = top ? top->Next : program->AccumulatorList;
      if (cell && (ins->Command == PUSHVAL || ins->Address)) {
        cell->Value = ins->Command == PUSHVAL ? ins->Value : *ins->Address;
        program->CurrentAccumulator = cell;
        continue;
      }
      break;
    }
    case ADD:
    case SUB:
    case MUL:
      if (top && top->Previous) {
        NumAccu *left = top->Previous;
        double a = left->Value, b = top->Value;
        left->Value = ins->Command == ADD ? a + b : ins->Command == SUB ? a - b : a * b;
        program->CurrentAccumulator = left;
        continue;
      }
      break;
    default:
      break;
    }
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

long num_prog_accumulators(NumProg *program) {
  long n = 0;
  if (program)
    for (NumAccu *a = program->AccumulatorList; a; a = a->Next)
      ++n;
  return n;
}

long num_prog_instructions(NumProg *program, int mode) {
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
  if (!program || (mode != 0 && mode != 1)) return 0;
  return static_cast<size_t>(num_prog_instructions(program, mode)) * sizeof(NumInstr);
}

size_t num_prog_size(NumProg *program) {
  if (!program) return 0;
  return std::strlen(program->Name) + 1 + sizeof(NumProg) +
         num_prog_variable_size(program) + num_prog_accumulator_size(program) +
         num_prog_instruction_size(program, 0) + num_prog_instruction_size(program, 1);
}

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
  if (code < 0 || code > NUM_LAST_COMMAND) return "Invalid";
  return NumCommandNames[code];
}

char *numprog_ins2str(char *buffer, size_t buflen, const NumInstr *ins) {
  const size_t NumInsMinBuf = 50;
  if (!buffer) return nullptr;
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
    if (ins->Previous)
      std::fprintf(out, "%s\n", numprog_ins2str(buf, sizeof buf, ins->Previous));
    else
      std::fprintf(out, "(no previous instruction)\n");
    std::fprintf(out, "  Next instruction     = ");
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
  if (p->CurrentAccumulator)
    std::fprintf(out, " CurrentAccumulator  = #%ld (Value = %lg)\n",
                 p->CurrentAccumulator->Number, p->CurrentAccumulator->Value);
  else
    std::fprintf(out, " CurrentAccumulator  = (no current accumulator)\n");
}

int num_prog_print_list(FILE *out, NumProg *program, int level, int verbose) {
  if (level <= 0 || !out) return 0;
  if (program) {
    print_one_program(out, program, level, verbose);
  } else {
    if (!NumProgRoot) return 0;
    for (NumProg *p = NumProgRoot; p; p = p->Next)
      print_one_program(out, p, level, verbose);
  }
  if (verbose) std::fprintf(out, " %s\n", ProgSeparator);
  return 0;
}
