// VornError_test.cpp: status texts, the error block and the final report.
// SPDX-License-Identifier: MIT
#include "vornpack/VornError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns what ReportVornStatus writes to standard error. The exit flag is 0, so a failure status
// comes back as the return value, which is checked here for each caller.
std::string report(int status) {
  testing::internal::CaptureStderr();
  int returned = ReportVornStatus(status, 0);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(returned, status);
  return out;
}

// Every status code with the text of its status line.
struct StatusCase {
  // The text is what follows " -- " in the status line, with the long description after a colon
  // for those codes that have one.
  int code;
  const char *text;
};

// The rows after 100 are codes without a text of their own, between, above and below the known
// ones; they must give "..." and not read outside a table.
const StatusCase kStatusCases[] = {
    {-1, "Failed: Routine failed"},
    {0, "Success: Normal successful operation"},
    {1, "Abort: Input aborted"},
    {2, "SkipInput: Input skipped"},
    {3, "ScanError: Input conversion error"},
    {4, "ScanEmpty: Unexpected end of argument list"},
    {5, "NoDefault: No default possible"},
    {6, "NoOption: Unknown option"},
    {7, "NoFloatNumber: This is not a float number"},
    {8, "NoIntegerNumber: This is not an integer number"},
    {9, "InvalidOrientation: Invalid orientation"},
    {10, "BadParenthesis: Wrong number of parentheses"},
    {11, "DivByZero: Division by zero"},
    {12, "NoFlag: No flag (true|false|yes|no)"},
    {13, "CommaExpected"},
    {14, "FloatingPointError"},
    {15, "DomainError"},
    {16, "IntegerOverflow"},
    {17, "UnknownFloatFunction"},
    {18, "UnknownIntegerFunction"},
    {19, "WrongImageNumber"},
    {20, "NotEnoughBlocks"},
    {21, "NotEnoughMemoryAvailable"},
    {22, "FileNotFound"},
    {23, "ImageProtected"},
    {24, "FileProtected"},
    {25, "FileOpeningError"},
    {26, "FileAlreadyOpened"},
    {27, "FileMustBeOpened"},
    {28, "HeaderNotInitialized"},
    {29, "FilePositioningError"},
    {30, "FileReadError"},
    {31, "FileClosingError"},
    {32, "KeywordMissing"},
    {33, "UnknownDataType"},
    {34, "UnsupportedDataType"},
    {35, "UnknownUnit"},
    {36, "SizeMismatch"},
    {37, "FileWriteError"},
    {38, "OutOfRange"},
    {39, "TypeConversionFailed"},
    {40, "StoppedAfterHelp"},
    {41, "CannotFindHeader"},
    {42, "FileNameError"},
    {43, "NotWaxsProjection"},
    {44, "NotNormalReference"},
    {45, "NotVornReference"},
    {46, "ReferenceNotSupported"},
    {47, "ExpressionWriteError"},
    {48, "NoVariable"},
    {49, "VariableError"},
    {50, "ProgramError"},
    {51, "NoInstruction"},
    {52, "NoAccumulator"},
    {100, "ExternalErrorReport"},
    {53, "..."},
    {77, "..."},
    {99, "..."},
    {-2, "..."},
};

TEST(VornErrorStatus, EveryCodeHasItsStatusLine) {
  for (const StatusCase &c : kStatusCases) {
    testing::internal::CaptureStderr();
    // ReportInputStatus prints the bare line, without the empty line that ReportVornStatus puts in
    // front, and it prints success too.
    EXPECT_EQ(ReportInputStatus(c.code, 0), c.code);
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, "Status = " + std::to_string(c.code) + " -- " + c.text + "\n")
        << "code " << c.code;
  }
}

TEST(VornErrorStatus, ExitFlagEndsTheProcessWithTheStatus) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program; the
  // text is matched as a pattern against the child's standard error.
  EXPECT_EXIT(ReportInputStatus(22, 1), testing::ExitedWithCode(22),
              "Status = 22 -- FileNotFound");
  EXPECT_EXIT(ReportVornStatus(3, 1), testing::ExitedWithCode(3), "Status = 3 --");
  // Success never exits, whatever the flag.
  testing::internal::CaptureStderr();
  // The capture around this call just keeps the success line out of the test output.
  EXPECT_EQ(ReportInputStatus(0, 1), 0);
  testing::internal::GetCapturedStderr();
}

// Status 0 stays silent even with a filled error block.
TEST(VornErrorReport, SuccessPrintsNothing) {
  SetVornError("VornImage", "OpenImageFile", "frames.bsl");
  EXPECT_EQ(report(0), "");
  // The block is shared by the whole process, so it is emptied here to keep these names out of the
  // tests that follow.
  VornError_init();
}

// Fixes the layout of a full report: an empty line, module, routine, message, status. The null
// message passed first leaves no line, and the one set afterwards is printed as it is, blanks
// included.
TEST(VornErrorReport, FailurePrintsModuleRoutineMessageThenClearsTheBlock) {
  SetVornError("VornOption", "ReadOptions", nullptr);
  SetVornErrorMessage("    -rsys ... ");
  EXPECT_EQ(report(4), "\nMODULE   : VornOption\nROUTINE  : ReadOptions\n    -rsys ... \n"
                       "Status = 4 -- ScanEmpty: Unexpected end of argument list\n");
  // The block is empty now: a second report shows only the status.
  EXPECT_EQ(report(4), "\nStatus = 4 -- ScanEmpty: Unexpected end of argument list\n");
}

// Status 40 ends a help request, so the module, routine and message would only confuse; the report
// must drop them although they are set.
TEST(VornErrorReport, HelpStatusOmitsTheBlock) {
  SetVornError("VornOption", "ReadOptions", "ignored");
  EXPECT_EQ(report(40), "\nStatus = 40 -- StoppedAfterHelp\n");
  // ... and still clears it.
  EXPECT_EQ(report(-1), "\nStatus = -1 -- Failed: Routine failed\n");
}

TEST(VornErrorReport, UnknownStatusAndMissingFields) {
  // Starts from an empty block, so that the message stands alone: a module or routine that is not
  // set gives no line at all, not an empty label.
  VornError_init();
  SetVornErrorMessage("only a message");
  EXPECT_EQ(report(77), "\nonly a message\nStatus = 77 -- ...\n");
}

// Stands in for an error text function of another library. It returns a heap copy, as a pointer
// into the local string would dangle, and its text starts and ends with a newline.
char *fake_data_error_text(int code) {
  std::string text = "\nCouldNotOpen (" + std::to_string(code) + ")\n";
  return VornError_newstr(text.c_str());
}

TEST(VornErrorReport, ExternalErrorUsesTheRegisteredReportFunction) {
  SetVornError("VornImage", "OpenImageFile", "/data/frames.bsl");
  SetVornErrorExternal(3, fake_data_error_text);
  // The empty lines come from joining the parts: the message ends its own line, the external text
  // brings "\nCouldNotOpen (3)\n", and one more newline precedes the status line.
  EXPECT_EQ(report(100), "\nMODULE   : VornImage\nROUTINE  : OpenImageFile\n"
                         "/data/frames.bsl\n\nCouldNotOpen (3)\n\n"
                         "Status = 100 -- ExternalErrorReport\n");
}

TEST(VornErrorReport, ExternalErrorTextOnlyForStatus100) {
  SetVornError("VornImage", "ReadImage", nullptr);
  // The external error is registered, but status 22 is the program's own, so the function's text
  // must not show up in the report.
  SetVornErrorExternal(3, fake_data_error_text);
  EXPECT_EQ(
      report(22),
      "\nMODULE   : VornImage\nROUTINE  : ReadImage\nStatus = 22 -- FileNotFound\n");
}

// Each call starts a new error: module, routine, message, external code and report function of the
// previous one must all go, or a report would mix two errors.
TEST(VornErrorBlock, SetVornErrorReplacesEverythingAndClearsTheExternalError) {
  SetVornError("A", "first", "old message");
  SetVornErrorExternal(5, fake_data_error_text);
  // The null message must also erase "old message", not leave it standing.
  SetVornError("B", "second", nullptr);
  // No report function is left: the data library's text of the cleared code.
  std::string out = report(100);
  EXPECT_NE(out.find("\nRoutineSucceeded\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("first"), std::string::npos);
  EXPECT_EQ(out.find("old message"), std::string::npos);
  EXPECT_NE(out.find("MODULE   : B\nROUTINE  : second\n"), std::string::npos);
  EXPECT_EQ(out.find("CouldNotOpen"), std::string::npos);
}

/* Each text replaces the one before whole, shorter or longer. */
TEST(VornErrorBlock, TextsOfAnyLengthFollowEachOther) {
  SetVornError("VornImage", "ReadImageHeader", "frames/A00000.BSL");
  SetVornError("Vorn", "Read", "a");
  EXPECT_EQ(report(25), "\nMODULE   : Vorn\nROUTINE  : Read\na\n"
                        "Status = 25 -- FileOpeningError\n");
  SetVornError("Vorn", "Read", "a");
  SetVornError("VornImageLoop", "ReadImageHeaderAgain", "frames/A00000.BSL, memory 1");
  EXPECT_EQ(report(25), "\nMODULE   : VornImageLoop\nROUTINE  : ReadImageHeaderAgain\n"
                        "frames/A00000.BSL, memory 1\n"
                        "Status = 25 -- FileOpeningError\n");
}

TEST(VornErrorReport, ExternalErrorWithoutReportFunctionUsesTheDataLibraryTexts) {
  SetVornError("VornImage", "OpenImageFile", "frames.bsl");
  // With a null function the code is looked up among the data library's own texts, where 8 is
  // CouldNotFindHeader.
  SetVornErrorExternal(8, nullptr);
  EXPECT_EQ(report(100), "\nMODULE   : VornImage\nROUTINE  : OpenImageFile\nframes.bsl\n"
                         "\nCouldNotFindHeader\n\n"
                         "Status = 100 -- ExternalErrorReport\n");
}

// Null gives null, so an optional text can be passed on unchecked. Otherwise the caller owns a
// separate copy, which is released with free and not with delete.
TEST(VornErrorBlock, NewstrCopies) {
  EXPECT_EQ(VornError_newstr(nullptr), nullptr);
  const char original[] = "frames.bsl";
  char *copy = VornError_newstr(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_STREQ(copy, original);
  std::free(copy);
}

TEST(VornErrorBlock, Version) {
  // The whole string is compared, so a new version of the module needs a change here too.
  EXPECT_STREQ(VornErrorVersion(), "VornError : V1.54 2011-06-08");
}

} // namespace
