/*
 * VornError.h: status codes and the process-wide error report of the framework.
 *
 * Every framework operation that can fail writes one of the status codes
 * below to its `int *pstatus` out-parameter (0 is success).  The error block
 * remembers the module and routine that ran last, an extra message (a file
 * name, a key, an option text) and, for failures inside the data library,
 * its own error code together with a function that turns the code into text.
 * At the end of a program `ReportVornStatus` prints that block and the status.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNERROR_H
#define VORNPACK_VORNERROR_H

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* Status codes of the framework; their printed texts are in VornError.cpp. */
enum VornStatus {
  Failed = -1,
  Success = 0,
  Abort = 1,
  SkipInput = 2,
  ScanError = 3,
  ScanEmpty = 4,
  NoDefault = 5,
  NoOption = 6,
  NoFloatNumber = 7,
  NoIntegerNumber = 8,
  InvalidOrientation = 9,
  BadParenthesis = 10,
  DivByZero = 11,
  NoFlag = 12,
  CommaExpected = 13,
  FloatingPointError = 14,
  DomainError = 15,
  IntegerOverflow = 16,
  UnknownFloatFunction = 17,
  UnknownIntegerFunction = 18,
  WrongImageNumber = 19,
  NotEnoughBlocks = 20,
  NotEnoughMemoryAvailable = 21,
  FileNotFound = 22,
  ImageProtected = 23,
  FileProtected = 24,
  FileOpeningError = 25,
  FileAlreadyOpened = 26,
  FileMustBeOpened = 27,
  HeaderNotInitialized = 28,
  FilePositioningError = 29,
  FileReadError = 30,
  FileClosingError = 31,
  KeywordMissing = 32,
  UnknownDataType = 33,
  UnsupportedDataType = 34,
  UnknownUnit = 35,
  SizeMismatch = 36,
  FileWriteError = 37,
  OutOfRange = 38,
  TypeConversionFailed = 39,
  StoppedAfterHelp = 40,
  CannotFindHeader = 41,
  FileNameError = 42,
  NotWaxsProjection = 43,
  NotNormalReference = 44,
  NotVornReference = 45,
  ReferenceNotSupported = 46,
  ExpressionWriteError = 47,
  NoVariable = 48,
  VariableError = 49,
  ProgramError = 50,
  NoInstruction = 51,
  NoAccumulator = 52,
  ExternalErrorReport = 100
};

/* Clears the error block (all texts released, external error 0, no report
 * function) and marks it initialised.  Always returns 0. */
int VornError_init(void);

/* Returns a newly allocated copy of `string` (release with free), or null for
 * a null `string` or when memory runs out. */
char *VornError_newstr(const char *string);

/* Returns the fixed version line of this module. */
const char *VornErrorVersion(void);

/* Returns the printed text of a status code ("..." for an unknown code). */
const char *VornStatusText(int Status);

/* Records the routine that runs now: copies of the module and routine names
 * and of `Message` (may be null); the external error is cleared. */
void SetVornError(const char *ModuleName, const char *RoutineName, const char *Message);

/* Replaces the message of the error block by a copy of `Message` (may be null). */
void SetVornErrorMessage(const char *Message);

/* Stores the data library's error code of the last call and the function that
 * turns it into text (may be null). */
void SetVornErrorExternal(int ExternalError, char *(*ReportError)(int));

/* Prints "Status = <code> -- <text>" on the error stream.  With `ExitFlag`
 * non-zero and a non-zero `Status` the process exits with `Status`;
 * otherwise `Status` is returned. */
int ReportInputStatus(int Status, int ExitFlag);

/* Prints the full report of a non-zero `Status` on the error stream (module,
 * routine, message, data-library error text, status line), clears the error
 * block and returns `Status` (or exits, as ReportInputStatus).  Status 0
 * prints nothing. */
int ReportVornStatus(int Status, int ExitFlag);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNERROR_H */
