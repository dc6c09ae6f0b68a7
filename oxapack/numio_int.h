/*
 * numio_int.h: private declarations shared by the numio_*.cpp files.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_NUMIO_INT_H
#define OXAPACK_NUMIO_INT_H

#include "oxapack/numio.h"

/* A program that belongs to one evaluation only: it is not entered into the
 * global program list, so that nested evaluations (an integer cast inside a
 * floating-point expression inside an integer cast) never free or replace
 * each other's programs. */
NumProg *numprog_new_transient(const char *Name);
/* Frees a transient program; 0, or -1 for a listed program. */
int numprog_free_transient(NumProg *program);

/* Runs a transient program made by translating one rule and returns its value;
 * the program is freed on every path. */
double numprog_run_transient(NumProg *program, int *perrval);

/* strtod in the "C" locale, whatever locale the process has set. */
double num_strtod_c(const char *s, char **endptr);

/* The instruction set: one record per instruction, index = code
 * (NumCommand).  nargs: the stack values it takes; function: its keyword in
 * expressions ("sin(", with the parenthesis) or null; eval: the operation on
 * its operands x[0..nargs-1], x[0] the deepest, result in *r, returning a
 * NumErrorCode (null for the pushes of a value or an address, which the
 * machine does itself).  Listings, the compiler and the machine read
 * everything they need from here. */
struct NumInstrDef {
  int code;
  const char *mnemonic;
  int nargs;
  const char *function;
  int (*eval)(const double *x, double *r);
};
extern const NumInstrDef kNumInstructions[NUM_LAST_COMMAND + 1];

/* Keeps NUMIO_debug consistent for the listings. */
void numprog_init(void);

#endif /* OXAPACK_NUMIO_INT_H */
