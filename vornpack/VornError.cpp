/*
 * VornError.cpp: status codes, their texts and the process-wide error report.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxapack/oxaio.h"
#include "oxapack/strlib.h"

namespace {

const char *const kVornErrorVersion = "VornError : V1.54 2011-06-08";

/* Printed text of every status code, in the order of the codes. */
const StrlibCodeText kStatusTexts[] = {
    {Failed, "Failed: Routine failed"},
    {Success, "Success: Normal successful operation"},
    {Abort, "Abort: Input aborted"},
    {SkipInput, "SkipInput: Input skipped"},
    {ScanError, "ScanError: Input conversion error"},
    {ScanEmpty, "ScanEmpty: Unexpected end of argument list"},
    {NoDefault, "NoDefault: No default possible"},
    {NoOption, "NoOption: Unknown option"},
    {NoFloatNumber, "NoFloatNumber: This is not a float number"},
    {NoIntegerNumber, "NoIntegerNumber: This is not an integer number"},
    {InvalidOrientation, "InvalidOrientation: Invalid orientation"},
    {BadParenthesis, "BadParenthesis: Wrong number of parentheses"},
    {DivByZero, "DivByZero: Division by zero"},
    {NoFlag, "NoFlag: No flag (true|false|yes|no)"},
    {CommaExpected, "CommaExpected"},
    {FloatingPointError, "FloatingPointError"},
    {DomainError, "DomainError"},
    {IntegerOverflow, "IntegerOverflow"},
    {UnknownFloatFunction, "UnknownFloatFunction"},
    {UnknownIntegerFunction, "UnknownIntegerFunction"},
    {WrongImageNumber, "WrongImageNumber"},
    {NotEnoughBlocks, "NotEnoughBlocks"},
    {NotEnoughMemoryAvailable, "NotEnoughMemoryAvailable"},
    {FileNotFound, "FileNotFound"},
    {ImageProtected, "ImageProtected"},
    {FileProtected, "FileProtected"},
    {FileOpeningError, "FileOpeningError"},
    {FileAlreadyOpened, "FileAlreadyOpened"},
    {FileMustBeOpened, "FileMustBeOpened"},
    {HeaderNotInitialized, "HeaderNotInitialized"},
    {FilePositioningError, "FilePositioningError"},
    {FileReadError, "FileReadError"},
    {FileClosingError, "FileClosingError"},
    {KeywordMissing, "KeywordMissing"},
    {UnknownDataType, "UnknownDataType"},
    {UnsupportedDataType, "UnsupportedDataType"},
    {UnknownUnit, "UnknownUnit"},
    {SizeMismatch, "SizeMismatch"},
    {FileWriteError, "FileWriteError"},
    {OutOfRange, "OutOfRange"},
    {TypeConversionFailed, "TypeConversionFailed"},
    {StoppedAfterHelp, "StoppedAfterHelp"},
    {CannotFindHeader, "CannotFindHeader"},
    {FileNameError, "FileNameError"},
    {NotWaxsProjection, "NotWaxsProjection"},
    {NotNormalReference, "NotNormalReference"},
    {NotVornReference, "NotVornReference"},
    {ReferenceNotSupported, "ReferenceNotSupported"},
    {ExpressionWriteError, "ExpressionWriteError"},
    {NoVariable, "NoVariable"},
    {VariableError, "VariableError"},
    {ProgramError, "ProgramError"},
    {NoInstruction, "NoInstruction"},
    {NoAccumulator, "NoAccumulator"},
    {ExternalErrorReport, "ExternalErrorReport"},
};

const char *const kUnknownStatusText = "...";

/* The error block: where the last routine ran and what went wrong there.
 * The three texts are private copies owned by the block. */
struct SE_Block {
  char *ModuleName;
  char *RoutineName;
  char *Message;
  int ExternalError;
  char *(*ReportError)(int);
};

// Static storage starts zeroed, so the three pointers are null even before the first
// VornError_init.
SE_Block VornErrorBlock;
// Stays true after the first initialisation. Setters and the report test it through
// init_if_needed, so callers need no explicit set-up call.
bool VORNERROR_init = false;

/* A text that fits where the old one was goes there: the block is set on
 * entry of every routine, mostly to texts it held before. */
void replace_text(char **field, const char *text) {
  if (*field && text) {
    const size_t len = std::strlen(text);
    if (len <= std::strlen(*field)) {
      std::memmove(*field, text, len + 1);
      return;
    }
  }
  std::free(*field);
  *field = VornError_newstr(text);
}

void init_if_needed() {
  if (!VORNERROR_init) VornError_init();
}

/* Prints one text field of the block as its own line and releases it. */
void print_and_release(const char *format, char **field) {
  // The field is nulled after the free because VornError_init frees the same three fields again at
  // the end of a report; free on null does nothing.
  if (*field) {
    std::fprintf(stderr, format, *field);
    std::free(*field);
    *field = nullptr;
  }
}

} // namespace

// Doubles as the reset: a repeated call first frees the texts that the block still owns.
int VornError_init(void) {
  if (VORNERROR_init) {
    std::free(VornErrorBlock.ModuleName);
    std::free(VornErrorBlock.RoutineName);
    std::free(VornErrorBlock.Message);
  }
  VornErrorBlock = SE_Block{nullptr, nullptr, nullptr, 0, nullptr};
  VORNERROR_init = true;
  return 0;
}

char *VornError_newstr(const char *string) {
  if (!string) return nullptr;
  // The extra byte holds the terminator: "abc" needs 4 bytes, an empty string 1.
  size_t len = std::strlen(string) + 1;
  char *copy = static_cast<char *>(std::malloc(len));
  if (copy) std::memcpy(copy, string, len);
  return copy;
}

const char *VornErrorVersion(void) {
  return kVornErrorVersion;
}

const char *VornStatusText(int Status) {
  return strlib_code_text(kStatusTexts, Status, kUnknownStatusText);
}

// Starts a fresh record for a routine, so whatever an earlier routine left is dropped. Message and
// external error can then be refined by the two setters below without touching the names.
void SetVornError(const char *ModuleName, const char *RoutineName, const char *Message) {
  init_if_needed();
  replace_text(&VornErrorBlock.ModuleName, ModuleName);
  replace_text(&VornErrorBlock.RoutineName, RoutineName);
  SetVornErrorMessage(Message);
  // Without this reset, a later ExternalErrorReport could print the error code of an earlier
  // routine.
  SetVornErrorExternal(0, nullptr);
}

void SetVornErrorMessage(const char *Message) {
  init_if_needed();
  replace_text(&VornErrorBlock.Message, Message);
}

// The stored pair is only printed when the reported status is ExternalErrorReport; ReportError is
// called at that time, not here.
void SetVornErrorExternal(int ExternalError, char *(*ReportError)(int)) {
  init_if_needed();
  VornErrorBlock.ExternalError = ExternalError;
  VornErrorBlock.ReportError = ReportError;
}

// Success is printed too and never exits, whatever ExitFlag says.
int ReportInputStatus(int Status, int ExitFlag) {
  std::fprintf(stderr, "Status = %d -- %s\n", Status, VornStatusText(Status));
  if (ExitFlag && Status != Success) {
    // A null stream flushes every open output stream, so pending standard output is written before
    // the process ends.
    std::fflush(nullptr);
    // On POSIX systems the parent sees only the low 8 bits, so Failed (-1) arrives as 255.
    std::exit(Status);
  }
  return Status;
}

int ReportVornStatus(int Status, int ExitFlag) {
  init_if_needed();
  // Returns before the clearing below, so a Success leaves the recorded texts in place.
  if (Status == Success) return Success;

  std::fprintf(stderr, "\n");
  // A stop after help is no error, so the place and message are left out; the status line still
  // follows.
  if (Status != StoppedAfterHelp) {
    print_and_release("MODULE   : %s\n", &VornErrorBlock.ModuleName);
    print_and_release("ROUTINE  : %s\n", &VornErrorBlock.RoutineName);
    print_and_release("%s\n", &VornErrorBlock.Message);
  }
  if (Status == ExternalErrorReport) {
    /* Report functions hand over a newly allocated text; without one the
     * data library's own texts are used. */
    char *(*report)(int) =
        VornErrorBlock.ReportError ? VornErrorBlock.ReportError : oxa_report_data_error;
    // The text belongs to this function once returned, hence the free below. A null result falls
    // back to printing the bare number.
    char *text = report(VornErrorBlock.ExternalError);
    if (text) {
      std::fprintf(stderr, "%s\n", text);
      std::free(text);
    } else {
      std::fprintf(stderr, "\nExternalError : %d\n\n", VornErrorBlock.ExternalError);
    }
  }
  /* Clear the block before a possible exit, so nothing is left behind. */
  VornError_init();
  // Status is non-zero here, so ExitFlag alone decides between exit and return.
  return ReportInputStatus(Status, ExitFlag);
}
