/*
 * VornExpression.cpp: expression readers of the framework over the numeric
 * library (numio), with the translation of its error codes into statuses.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornExpression.h"

#include <cstdlib>
#include <cstring>

#include "oxapack/numio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornInput.h"

namespace {

/* The status of each error code of the numeric library. */
struct NumErrorStatus {
  int errval;
  int status;
};
const NumErrorStatus kNumErrorStatus[] = {
    {NumSuccess, Success},
    {NumMemoryAllocationError, NotEnoughMemoryAvailable},
    {NumScanError, ScanError},
    {NumCommaExpected, CommaExpected},
    {NumBadParenthesis, BadParenthesis},
    {NumNoFloatNumber, NoFloatNumber},
    {NumNoFloatFunction, UnknownFloatFunction},
    {NumDomainError, DomainError},
    {NumNoIntegerNumber, NoIntegerNumber},
    {NumIntegerOverflow, IntegerOverflow},
    {NumDivByZero, DivByZero},
    {NumWriteError, ExpressionWriteError},
    {NumNoVariable, NoVariable},
    {NumVariableError, VariableError},
    {NumProgramError, ProgramError},
    {NumNoInstruction, NoInstruction},
    {NumNoAccumulator, NoAccumulator},
};

/* The reader's own copy of the text: comment cut, white space removed. */
char *edited_copy(const char *s) {
  if (!s) s = "";
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (!copy) return nullptr;
  std::memcpy(copy, s, n);
  return EditLine(EditComment | EditRemoveWhite, copy);
}

/* Status of one evaluation: the whole text up to an optional comma must
 * have been read. */
int reader_status(int errval, const char *tail) {
  int status = errval2status(errval);
  if (status == Success && tail && *tail != '\0' && *tail != ',') status = Failed;
  return status;
}

} // namespace

const char *VornExpressionVersion(void) {
  return "VornExpression : V1.0";
}

int errval2status(int errval) {
  for (const NumErrorStatus &e : kNumErrorStatus)
    if (e.errval == errval) return e.status;
  return Failed;
}

double doubleexpr(const char *s, int *pstatus) {
  char *copy = edited_copy(s);
  if (!copy) {
    *pstatus = NotEnoughMemoryAvailable;
    return 0.0;
  }
  const char *tail = nullptr;
  int errval = NumSuccess;
  double value = num_str2double(copy, &tail, &errval);
  *pstatus = reader_status(errval, tail);
  std::free(copy);
  return value;
}

float floatexpr(const char *s, int *pstatus) {
  return static_cast<float>(doubleexpr(s, pstatus));
}

long longexpr(const char *s, int *pstatus) {
  char *copy = edited_copy(s);
  if (!copy) {
    *pstatus = NotEnoughMemoryAvailable;
    return 0;
  }
  const char *tail = nullptr;
  int errval = NumSuccess;
  long value = num_str2long(copy, &tail, &errval);
  *pstatus = reader_status(errval, tail);
  std::free(copy);
  return value;
}
