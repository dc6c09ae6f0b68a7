/*
 * oxaio_error.cpp: data file error values and their message texts.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include "oxapack/strlib.h"

#include "oxapack/nothrow_int.h"
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

/* Every error value with a text; the text is also the value's name. */
const StrlibCodeText error_table[] = {
    {RoutineFailed, "RoutineFailed"},
    {RoutineSucceeded, "RoutineSucceeded"},
    {CouldNotMallocMemory, "CouldNotMallocMemory"},
    {CouldNotFreeHeaders, "CouldNotFreeHeaders"},
    {CouldNotGetBinaryArray, "CouldNotGetBinaryArray"},
    {NoMoreStreamsAvailable, "NoMoreStreamsAvailable"},
    {InvalidStream, "InvalidStream"},
    {CouldNotOpenFile, "CouldNotOpenFile"},
    {EndOfFileDetected, "EndOfFileDetected"},
    {CouldNotFindHeader, "CouldNotFindHeader"},
    {CouldNotFindSymbol, "CouldNotFindSymbol"},
    {BadDataBlock, "BadDataBlock"},
    {CouldNotFindKeyword, "CouldNotFindKeyword"},
    {WriteDataError, "WriteDataError"},
    {ReadDataError, "ReadDataError"},
    {NoFileOpen, "NoFileOpen"},
    {NotMNTBDataFile, "NotMNTBDataFile"},
    {NoDataBlocksFound, "NoDataBlocksFound"},
    {ExternalData, "ExternalData"},
    {FileIsNotWritable, "FileIsNotWritable"},
    {FileIsNotOpened, "FileIsNotOpened"},
    {IncompatibleOpeningModes, "IncompatibleOpeningModes"},
    {CouldNotCloseFile, "CouldNotCloseFile"},
    {CouldNotCloseBlock, "CouldNotCloseBlock"},
    {CouldNotInsertChain, "CouldNotInsertChain"},
    {CouldNotInsertBlock, "CouldNotInsertBlock"},
    {CouldNotInsertSymbol, "CouldNotInsertSymbol"},
    {MissingKeyDefinition, "MissingKeyDefinition"},
    {GeneralBlockNotFirst, "GeneralBlockNotFirst"},
    {ErrorCreatingGeneralBlock, "ErrorCreatingGeneralBlock"},
    {ErrorReadingGeneralBlock, "ErrorReadingGeneralBlock"},
    {ErrorLocatingBlocks, "ErrorLocatingBlocks"},
    {CouldNotSetBuffer, "CouldNotSetBuffer"},
    {NumberConversionFailed, "NumberConversionFailed"},
    {DataConversionFailed, "DataConversionFailed"},
    {DataBufferTooSmall, "DataBufferTooSmall"},
    {MissingArrayDimensions, "MissingArrayDimensions"},
    {NotNdData, "NotNdData"},
    {Not2dData, "Not2dData"},
    {CouldNotWriteDimension, "CouldNotWriteDimension"},
    {CouldNotReadDimension, "CouldNotReadDimension"},
    {CouldNotWriteBinary, "CouldNotWriteBinary"},
    {CannotReOpenGeneralBlock, "CannotReOpenGeneralBlock"},
    {CannotOpenAsBslFile, "CannotOpenAsBslFile"},
    {CouldNotInsertElement, "CouldNotInsertElement"},
    {CouldNotDeleteString, "CouldNotDeleteString"},
    {CouldNotFindHeaderKey, "CouldNotFindHeaderKey"},
    {CouldNotCreateHeader, "CouldNotCreateHeader"},
    {CouldNotReadGeneralHeader, "CouldNotReadGeneralHeader"},
    {CouldNotReadHeader, "CouldNotReadHeader"},
    {FileInUse, "FileInUse"},
    {IncompleteFileEnd, "IncompleteFileEnd"},
};

const char *const UNKNOWN_ERROR_TEXT = "UnknownErrorValue";
// snprintf cuts a longer report at this size and still terminates it.
const size_t REPORT_LEN = 512; /* longest report text, terminator included */

const char *lookup(int code) {
  return strlib_code_text(error_table, code, nullptr);
}

} // namespace

// The result is never null and points to constant storage, so the caller must not free or change
// it.
const char *oxa_data_error_name(int ErrorValue) {
  const char *text = lookup(ErrorValue);
  return text ? text : UNKNOWN_ERROR_TEXT;
}

char *oxa_report_data_error(int ErrorValue) {
  return oxanothrow::guard(
      [&]() -> char * {
        char *report = static_cast<char *>(malloc(REPORT_LEN));
        if (!report) return nullptr;
        const char *text = lookup(ErrorValue);
        if (text)
          snprintf(report, REPORT_LEN, "\n%s\n", text);
        else
          snprintf(report, REPORT_LEN, "\n%s : %d\n", UNKNOWN_ERROR_TEXT, ErrorValue);
        return report;
      },
      [&]() -> char * { return nullptr; });
}
