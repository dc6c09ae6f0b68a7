/*
 * numio.h: numeric expressions with units and named constants, compiled
 * numeric programs with variables, and number formatting.
 *
 * Every number a user gives and every numeric header value is read here.
 * Texts are translated into small programs of stack instructions that a
 * machine runs: num_str2double() evaluates a floating-point expression
 * (2*pi/180, 0.1_mm, sqrt(pow(3,2)+16), 1?2:3), num_str2long() an integer
 * expression computed in 32-bit two's complement, num_str2prog() compiles a
 * formula with variables (_x*2+1) that num_runprog() runs once per pixel.
 * Names that are neither functions nor variables are looked up in one table
 * of constants and units (longest key that starts the text, case-sensitive).
 *
 * All entry points report through an int error code (NumSuccess on success).
 * Expressions never skip blanks: an expression ends at the first blank, and
 * the position where reading stopped is returned as the tail.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_NUMIO_H
#define OXAPACK_NUMIO_H

#include <stddef.h>
#include <stdio.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* ----------------------------------------------------------------------- */
/* Error codes and module settings                                           */
/* ----------------------------------------------------------------------- */

enum NumErrorCode {
  NumSuccess = 0,
  NumMemoryAllocationError = 1,
  NumScanError = 2,
  NumCommaExpected = 3,
  NumBadParenthesis = 4,
  NumNoFloatNumber = 5,
  NumNoFloatFunction = 6,
  NumDomainError = 7,
  NumNoIntegerNumber = 8,
  NumIntegerOverflow = 9,
  NumDivByZero = 10,
  NumWriteError = 11,
  NumNoVariable = 12,
  NumVariableError = 13,
  NumProgramError = 14,
  NumNoInstruction = 15,
  NumNoAccumulator = 16
};

#define NUM_PI 3.1415926535897932384626

/* Deepest nesting of parentheses, function arguments and casts that the
 * translators accept; deeper texts fail with NumBadParenthesis. */
#define NUM_MAXLEVEL 200

/* Size of the working buffer of the number writers. */
#define NumBUFLEN 128

/* Module debug level (0 quiet); set with numio_debug(). */
extern int NUMIO_debug;

const char *numio_version(void);
void numio_debug(int level);

/* ----------------------------------------------------------------------- */
/* Program machine                                                           */
/* ----------------------------------------------------------------------- */

/* Instruction codes; the comment gives the number of stack operands. */
enum NumCommand {
  Invalid = 0,    /* - fails */
  PUSHVAL = 1,    /* 0 push Value */
  PUSHADDR = 2,   /* 0 push *Address */
  NEG = 3,        /* 1 */
  MUL = 4,        /* 2 */
  NOT = 5,        /* 1 */
  EQU = 6,        /* 2 */
  NEQ = 7,        /* 2 */
  LE = 8,         /* 2 */
  LT = 9,         /* 2 */
  GE = 10,        /* 2 */
  GT = 11,        /* 2 */
  AND = 12,       /* 2 */
  OR = 13,        /* 2 */
  IF = 14,        /* 3 condition, first, second alternative */
  DIV = 15,       /* 2 */
  REST = 16,      /* 2 */
  ADD = 17,       /* 2 */
  SUB = 18,       /* 2 */
  RAD = 19,       /* 1 */
  DEG = 20,       /* 1 */
  PI = 21,        /* 0 */
  SIN = 22,       /* 1 */
  COS = 23,       /* 1 */
  TAN = 24,       /* 1 */
  ASIN = 25,      /* 1 */
  ACOS = 26,      /* 1 */
  ATAN = 27,      /* 1 */
  ATAN2 = 28,     /* 2 */
  SINH = 29,      /* 1 */
  COSH = 30,      /* 1 */
  TANH = 31,      /* 1 */
  FLOOR = 32,     /* 1 */
  CEIL = 33,      /* 1 */
  FABS = 34,      /* 1 */
  EXP = 35,       /* 1 */
  LOG = 36,       /* 1 */
  LOG10 = 37,     /* 1 */
  POW = 38,       /* 2 */
  SQRT = 39,      /* 1 */
  ROUND = 40,     /* 1 */
  GAMMA = 41,     /* 1 */
  FMIN = 42,      /* 2 */
  FMAX = 43,      /* 2 */
  DEGC2K = 44,    /* 1 */
  K2DEGC = 45,    /* 1 */
  DEGF2K = 46,    /* 1 */
  K2DEGF = 47,    /* 1 */
  DEGK2K = 48,    /* 1 */
  K2DEGK = 49,    /* 1 */
  DEGF2DEGC = 50, /* 1 */
  DEGC2DEGF = 51  /* 1 */
};
#define NUM_LAST_COMMAND DEGC2DEGF

typedef struct NumVar {
  char *Key;    /* name without the leading "_" */
  double Value; /* read by PUSHADDR through its address */
  int Used;     /* references to it in the translated text */
  struct NumVar *Previous, *Next;
} NumVar;

typedef struct NumInstr {
  int Command; /* NumCommand */
  int Nargs;   /* stack values consumed */
  double Value;
  double *Address;
  struct NumInstr *Previous, *Next;
} NumInstr;

typedef struct NumAccu {
  long Number; /* 1 for the bottom cell */
  double Value;
  struct NumAccu *Previous, *Next;
} NumAccu;

typedef struct NumProg {
  char *Name;
  NumVar *VariableList;
  NumAccu *AccumulatorList;
  NumAccu *CurrentAccumulator; /* top of the value stack, none when empty */
  NumInstr *InstructionList;
  NumInstr *CompiledList;
  struct NumProg *Previous, *Next;
  /* Last elements of the lists, so that appending costs nothing. */
  NumVar *VariableLast;
  NumAccu *AccumulatorLast;
  NumInstr *InstructionLast;
  NumInstr *CompiledLast;
  int Listed; /* 1 when the program is in the global program list */
} NumProg;

/* Program list. */
NumProg *numprog_new(const char *Name);
int numprog_insert(const char *Name, NumProg **pprogram);
int numprog_search(const char *Name, NumProg **pprogram);
int numprog_free(NumProg *program);
int numprog_remove(const char *Name);
char *numprog_newstr(const char *string);
char *num_newstr(const char *string);

/* Instructions and value stack. */
int numprog_append_instruction(NumProg *program, int mode, int Command, int Nargs,
                               double Value, double *Address, NumInstr **pinstruction);
int numprog_free_instruction_list(NumProg *program, int mode);
NumAccu *numprog_up_accumulator(NumProg *program, double Value);
NumAccu *numprog_down_accumulator(NumProg *program);
void numprog_free_accumulator_list(NumProg *program);

/* Execution. */
int dpprogram_step(NumProg *program, NumInstr *instruction, int *perrval);
int dpprogram_run(NumProg *program, int *perrval);

/* Queries and listings. */
long num_prog_variables(NumProg *program);
long num_prog_accumulators(NumProg *program);
long num_prog_instructions(NumProg *program, int mode);
size_t num_prog_variable_size(NumProg *program);
size_t num_prog_accumulator_size(NumProg *program);
size_t num_prog_instruction_size(NumProg *program, int mode);
size_t num_prog_size(NumProg *program);
size_t num_prog_size_all(void);
const char *numprog_cmd2str(int code);
char *numprog_ins2str(char *buffer, size_t buflen, const NumInstr *ins);
int num_prog_print_list(FILE *out, NumProg *program, int level, int verbose);
int num_prog_print_variable_list(FILE *out, NumProg *program, int level, int verbose);
int num_prog_print_instruction_list(FILE *out, NumProg *program, int mode, int level,
                                    int verbose);
int num_prog_print_accumulator_list(FILE *out, NumProg *program, int level, int verbose);

/* ----------------------------------------------------------------------- */
/* Constants and units                                                       */
/* ----------------------------------------------------------------------- */

typedef struct DPConstant {
  char *Key;      /* case-sensitive name */
  double Value;   /* value in base units */
  char *Quantity; /* descriptive texts, kept only with NUMIO_debug > 0 */
  char *Unit;
  struct DPConstant *Previous, *Next;
} DPConstant;

/* First entry of the table (sorted by key, descending) and its build flag. */
extern DPConstant *DPConstantRoot;
extern int DPConstantInit;

int dpconstant_insert(const char *Quantity, const char *Unit, const char *Key,
                      double Value, DPConstant **pdpconstant);
int dpconstant_insert_unit(const char *Quantity, const char *Unit, const char *Baseunit,
                           double Basevalue);
int dpconstant_insert_unit2(const char *Quantity, const char *Unit, const char *Baseunit,
                            double Basevalue);
int dpconstant_insert_unit3(const char *Quantity, const char *Unit, const char *Baseunit,
                            double Basevalue);
int dpconstant_init(void);
/* mode 0: exact key; else the longest key that starts the text Key. */
int dpconstant_search(const char *Key, DPConstant **pdpconstant, int mode);
void dpconstant_print(FILE *out, int level, int verbose);
void dpconstant_free(void);

/* ----------------------------------------------------------------------- */
/* Floating-point expressions                                                */
/* ----------------------------------------------------------------------- */

double num_str2double(const char *str, const char **tail, int *perrval);

/* Translator rules: each reads from *ps, appends instructions to program and
 * leaves *ps after the last character it used. */
void dpcondition(NumProg *program, const char **ps, int level, int *perrval);
void dplogicsum(NumProg *program, const char **ps, int level, int *perrval);
void dplogicproduct(NumProg *program, const char **ps, int level, int *perrval);
void dpequality(NumProg *program, const char **ps, int level, int *perrval);
void dpcomparison(NumProg *program, const char **ps, int level, int *perrval);
void dpexpression(NumProg *program, const char **ps, int level, int *perrval);
void dpterm(NumProg *program, const char **ps, int level, int *perrval);
void dpfactor0(NumProg *program, const char **ps, int level, int *perrval);
void dpfactor1(NumProg *program, const char **ps, int level, int *perrval);
void dpfactor2(NumProg *program, const char **ps, int level, int *perrval);
void dpfunction(NumProg *program, const char **ps, int level, int *perrval);
void dpvariable(NumProg *program, const char **ps, int *perrval);
void dpconstant(NumProg *program, const char **ps, int *perrval);

int isfunction(const char *s);
int isvariable(const char *s);
int num_strncasecmp(const char *s1, const char *s2, size_t n);

/* ----------------------------------------------------------------------- */
/* Integer expressions (32-bit values)                                       */
/* ----------------------------------------------------------------------- */

long num_str2long(const char *str, const char **tail, int *perrval);
long lvexpression(const char **ps, int level, int *perrval);
long lvterm(const char **ps, int level, int *perrval);
long lvfactor(const char **ps, int level, int *perrval);

/* ----------------------------------------------------------------------- */
/* Compiled programs with variables                                          */
/* ----------------------------------------------------------------------- */

/* The nvar variable names follow as const char * arguments. */
NumProg *num_str2prog(const char *name, const char *str, const char **tail, int *perrval,
                      int nvar, ...);
/* One double value per declared variable follows, in declaration order
 * (write 2.0, not 2: the values are read as doubles). No allocation after
 * the first run. */
double num_runprog(NumProg *program, int *perrval, ...);
/* The same with the values in an array of num_prog_variables() doubles. */
double num_runprog_values(NumProg *program, const double *values, int *perrval);
int num_chkvar(NumProg *program, int n, int *perrval);
NumProg *num_searchprog(const char *name, int *perrval);
void num_rmprog(NumProg *program, int *perrval);

int numprog_append_variable(NumProg *program, const char *Key, double InitValue,
                            NumVar **pvariable);
int numprog_search_variable(NumProg *program, const char *Key, NumVar **pvariable,
                            int mode);
int numprog_checkvar(const char *string);
void numprog_free_variable_list(NumProg *program);
int dpprogram_compile(NumProg *program, int *perrval);
NumInstr *dpprogram_optimize(NumProg *program, NumInstr *firstinstruction, int *perrval);

/* ----------------------------------------------------------------------- */
/* Number formatting and error texts                                         */
/* ----------------------------------------------------------------------- */

char *num_long2str(char *buffer, size_t buflen, long value, int *perrval);
char *num_long2hex(char *buffer, size_t buflen, long value, int *perrval);
/* buffer must hold NumBUFLEN bytes. */
char *double2s(char *buffer, double value, int ndigits);
char *num_double2str(char *buffer, size_t buflen, double value, const char *unit,
                     int ndigits, int *perrval);
char *num_double2hex(char *buffer, size_t buflen, double value, int ndigits,
                     int *perrval);
char *num_errval2str(char *buffer, size_t buflen, int errval);

OXAPACK_END_DECLS

#endif /* OXAPACK_NUMIO_H */
