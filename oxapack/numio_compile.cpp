/*
 * numio_compile.cpp: named programs with variables, constant folding, and
 * the entry points that compile a formula once and run it per pixel.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/numio.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oxapack/numio_int.h"

namespace {

/* Number of the top stack cell, 0 when the stack is empty. */
inline long stack_depth(const NumProg *program) {
  // Cells are numbered from 1 at the bottom, so the number of the top cell is also the stack
  // depth.
  return program->CurrentAccumulator ? program->CurrentAccumulator->Number : 0;
}

// Called once the outcome is known. Codes above NumVariableError (NumProgramError,
// NumNoInstruction, NumNoAccumulator) concern the machine rather than the user's text, so they
// list the program on stderr whatever the debug level; other outcomes are listed on stdout, and
// only above debug level 2.
void print_after(NumProg *program, int errval) {
  if (!program) return;
  if (errval > NumVariableError)
    num_prog_print_list(stderr, program, 2, 0);
  else if (NUMIO_debug > 2)
    num_prog_print_list(stdout, program, 2, 0);
}

} // namespace

/* ======================================================================= */
/* Variables                                                                */
/* ======================================================================= */

int numprog_checkvar(const char *string) {
  if (!string) return -1;
  // An empty name is accepted; a non-empty one must be a letter followed by letters or digits, so
  // an underscore is refused.
  if (!*string) return 0;
  if (!std::isalpha(static_cast<unsigned char>(*string))) return -1;
  for (const char *s = string + 1; *s; ++s)
    if (!std::isalnum(static_cast<unsigned char>(*s))) return -1;
  return 0;
}

int numprog_search_variable(NumProg *program, const char *Key, NumVar **pvariable,
                            int mode) {
  if (pvariable) *pvariable = nullptr;
  if (!program || !Key) return -1;
  for (NumVar *v = program->VariableList; v; v = v->Next) {
    // Mode 0 compares whole names. Other modes take Key as running text and accept a variable
    // whose full name starts it; the first hit in declaration order wins, so between x and x1 the
    // one declared earlier is found for the text "x1".
    bool match = mode == 0 ? std::strcmp(v->Key, Key) == 0
                           : std::strncmp(v->Key, Key, std::strlen(v->Key)) == 0;
    if (match) {
      if (pvariable) *pvariable = v;
      return 0;
    }
  }
  return -1;
}

int numprog_append_variable(NumProg *program, const char *Key, double InitValue,
                            NumVar **pvariable) {
  if (pvariable) *pvariable = nullptr;
  if (!program) return 0;
  if (numprog_checkvar(Key) != 0) return -1;
  NumVar *existing = nullptr;
  if (numprog_search_variable(program, Key, &existing, 0) == 0) {
    // A duplicate name is an error, but the caller still receives the variable that already holds
    // it.
    if (pvariable) *pvariable = existing;
    return -1;
  }
  // The zeroed memory supplies Used = 0 and the null Next that ends the list.
  NumVar *v = static_cast<NumVar *>(std::calloc(1, sizeof(NumVar)));
  if (!v) return -1;
  v->Key = numprog_newstr(Key);
  if (!v->Key) {
    std::free(v);
    return -1;
  }
  v->Value = InitValue;
  // Appending at the tail keeps declaration order, which the run functions rely on when they hand
  // out values by position.
  v->Previous = program->VariableLast;
  if (program->VariableLast)
    program->VariableLast->Next = v;
  else
    program->VariableList = v;
  program->VariableLast = v;
  if (pvariable) *pvariable = v;
  return 0;
}

// PUSHADDR instructions read a variable through its address, so the program must not run again
// with its old instructions after this.
void numprog_free_variable_list(NumProg *program) {
  if (!program) return;
  NumVar *v = program->VariableList;
  while (v) {
    NumVar *next = v->Next;
    std::free(v->Key);
    std::free(v);
    v = next;
  }
  program->VariableList = program->VariableLast = nullptr;
}

/* ======================================================================= */
/* Constant folding                                                         */
/* ======================================================================= */

NumInstr *dpprogram_optimize(NumProg *program, NumInstr *firstinstruction, int *perrval) {
  // One folding step: runs the instructions that need constants only, emits their results as
  // PUSHVAL, then copies the instruction that stopped it. Returns that instruction, or null both
  // at the end of the list and on failure, so the caller has to look at *perrval. The value stack
  // carries over between calls and mirrors the depth the program will have at run time.
  if (perrval) *perrval = NumSuccess;
  if (!program) {
    if (perrval) *perrval = NumProgramError;
    return nullptr;
  }
  // Cells up to base were emitted by earlier calls and stand for run-time values whose contents
  // may be meaningless here. Only cells above base hold constants that may be computed with.
  const long base = stack_depth(program);
  NumInstr *ins = firstinstruction;

  // Run what computes only with constants above base.
  if (ins && ins->Command != PUSHADDR) {
    // An instruction runs now only if all its operands lie above base. With base 2 and depth 2,
    // ADD would reach down to cell 0, so it is left for run time.
    while (ins && ins->Command != PUSHADDR && stack_depth(program) - ins->Nargs >= base) {
      int errval = NumSuccess;
      dpprogram_step(program, ins, &errval);
      // An error on constant operands therefore fails the compilation, before any variable has a
      // value.
      if (errval != NumSuccess) {
        if (perrval) *perrval = errval;
        return nullptr;
      }
      ins = ins->Next;
    }
  }

  // The folded values, from the lowest cell above base to the top; they stay
  // on the stack as operands of what follows.
  NumAccu *cell = program->AccumulatorList;
  while (cell && cell->Number <= base)
    cell = cell->Next;
  long top = stack_depth(program);
  // The cell list can be longer than the stack is deep, so the walk has to stop at the current
  // top.
  for (; cell && cell->Number <= top; cell = cell->Next) {
    if (numprog_append_instruction(program, 1, PUSHVAL, 0, cell->Value, nullptr,
                                   nullptr) != 0) {
      if (perrval) *perrval = NumProgramError;
      return nullptr;
    }
  }
  // The constants ran to the end of the list, so there is no instruction left to copy.
  if (!ins) return nullptr;

  // The instruction that needs a variable or a value below base is kept.
  if (numprog_append_instruction(program, 1, ins->Command, ins->Nargs, ins->Value,
                                 ins->Address, nullptr) != 0) {
    if (perrval) *perrval = NumProgramError;
    return nullptr;
  }
  // From here only the depth is imitated: a push adds one cell, while an operation on n operands
  // drops n-1 and leaves one as the place of its result. That cell keeps an old value, which is
  // harmless because it lies at or below the next call's base.
  if (ins->Nargs <= 0) {
    double v = ins->Command == PUSHADDR && ins->Address ? *ins->Address : ins->Value;
    if (!numprog_up_accumulator(program, v)) {
      if (perrval) *perrval = NumNoAccumulator;
      return nullptr;
    }
  } else {
    for (int i = 1; i < ins->Nargs; ++i) {
      if (!program->CurrentAccumulator) {
        if (perrval) *perrval = NumNoAccumulator;
        return nullptr;
      }
      numprog_down_accumulator(program);
    }
    if (!program->CurrentAccumulator) {
      if (perrval) *perrval = NumNoAccumulator;
      return nullptr;
    }
  }
  return ins;
}

// Replaces the instruction list by its folded form. For PUSHVAL 2, PUSHVAL 3, MUL, PUSHADDR, ADD
// the first pass computes 6 and emits PUSHVAL 6, PUSHADDR; the second starts with base 2, cannot
// run ADD and emits it, giving three instructions instead of five.
int dpprogram_compile(NumProg *program, int *perrval) {
  if (perrval) *perrval = NumSuccess;
  if (!program) {
    if (perrval) *perrval = NumProgramError;
    return -1;
  }
  if (!program->InstructionList) {
    if (perrval) *perrval = NumNoInstruction;
    return -1;
  }
  // Empties the stack without releasing its cells, so the first folding step starts at depth 0.
  program->CurrentAccumulator = nullptr;
  numprog_free_instruction_list(program, 1);

  int errval = NumSuccess;
  NumInstr *ins = program->InstructionList;
  while (ins) {
    NumInstr *stop = dpprogram_optimize(program, ins, &errval);
    if (errval != NumSuccess) {
      // Only the partial result is dropped; the translated list stays in place.
      numprog_free_instruction_list(program, 1);
      if (perrval) *perrval = errval;
      return -1;
    }
    ins = stop ? stop->Next : nullptr;
  }

  // The folded list replaces the translated one.
  numprog_free_instruction_list(program, 0);
  program->InstructionList = program->CompiledList;
  program->InstructionLast = program->CompiledLast;
  // The nodes now belong to InstructionList; clearing these pointers keeps them from being freed
  // twice.
  program->CompiledList = program->CompiledLast = nullptr;
  program->CurrentAccumulator = nullptr;
  return 0;
}

/* ======================================================================= */
/* Entry points                                                             */
/* ======================================================================= */

NumProg *num_str2prog(const char *name, const char *str, const char **tail, int *perrval,
                      int nvar, ...) {
  int errval = NumSuccess;
  const char *s = str ? str : "";
  // Leading blanks are skipped here because the expression itself ends at the first blank.
  while (std::isspace(static_cast<unsigned char>(*s)))
    ++s;

  NumProg *program = name ? numprog_new(name) : nullptr;
  if (!program) errval = NumProgramError;

  if (errval == NumSuccess) {
    va_list ap;
    va_start(ap, nvar);
    for (int i = 0; i < nvar; ++i) {
      const char *key = va_arg(ap, const char *);
      // The starting value 1.0 is only a placeholder until a run stores real ones. A malformed or
      // repeated name ends the loop, and va_end is still reached.
      if (numprog_append_variable(program, key, 1.0, nullptr) != 0) {
        errval = NumVariableError;
        break;
      }
    }
    va_end(ap);
  }
  if (errval == NumSuccess) dpcondition(program, &s, 0, &errval);
  // The tail is set on failure too. Text left after a valid formula is not an error here, so the
  // caller has to inspect the tail.
  if (tail) *tail = s;
  if (errval == NumSuccess) dpprogram_compile(program, &errval);

  // The listing has to come before the program is freed below.
  print_after(program, errval);
  if (errval != NumSuccess && program) {
    numprog_free(program);
    program = nullptr;
  }
  if (perrval) *perrval = errval;
  return program;
}

double num_runprog_values(NumProg *program, const double *values, int *perrval) {
  int errval = NumSuccess;
  double value = 0.0;
  if (!program) {
    errval = NumProgramError;
  } else {
    long i = 0;
    // A null array keeps the values already stored, which is how num_runprog() passes its
    // arguments on. Otherwise the array must hold one double per declared variable, since its
    // length is not checked.
    if (values)
      for (NumVar *v = program->VariableList; v; v = v->Next)
        v->Value = values[i++];
    dpprogram_run(program, &errval);
    if (errval == NumSuccess && program->CurrentAccumulator)
      value = program->CurrentAccumulator->Value;
    if (errval > NumVariableError || NUMIO_debug > 2) print_after(program, errval);
  }
  if (perrval) *perrval = errval;
  // A failed run also yields 0.0, so only *perrval tells it from a true zero.
  return errval == NumSuccess ? value : 0.0;
}

double num_runprog(NumProg *program, int *perrval, ...) {
  // The variable list tells how many arguments to read, so without a program none may be touched.
  if (!program) return num_runprog_values(nullptr, nullptr, perrval);
  va_list ap;
  va_start(ap, perrval);
  for (NumVar *v = program->VariableList; v; v = v->Next)
    v->Value = va_arg(ap, double);
  va_end(ap);
  return num_runprog_values(program, nullptr, perrval);
}

int num_chkvar(NumProg *program, int n, int *perrval) {
  int errval = NumSuccess, used = 0;
  if (!program) {
    errval = NumProgramError;
  } else {
    NumVar *v = program->VariableList;
    // n counts from 1, and smaller values also select the first variable. Past the end of the list
    // the result is 0 with NumNoVariable.
    for (int i = 1; v && i < n; ++i)
      v = v->Next;
    if (v)
      used = v->Used;
    else
      errval = NumNoVariable;
  }
  if (perrval) *perrval = errval;
  return used;
}

NumProg *num_searchprog(const char *name, int *perrval) {
  NumProg *program = nullptr;
  int errval = numprog_search(name, &program) == 0 ? NumSuccess : NumProgramError;
  if (perrval) *perrval = errval;
  return program;
}

// After success the caller's pointer is dead and must not be used again.
void num_rmprog(NumProg *program, int *perrval) {
  int errval = numprog_free(program) == 0 ? NumSuccess : NumProgramError;
  if (perrval) *perrval = errval;
}
