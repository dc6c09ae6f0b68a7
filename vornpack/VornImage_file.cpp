/*
 * VornImage_file.cpp: image files of the image blocks (open modes, shared
 * streams, the dummy file) and single header values of their images.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "oxapack/bslio.h"
#include "oxapack/filename.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"
#include "vornpack/VornReplacekey.h"

using vornimage::enter;
using vornimage::enter_key;
using vornimage::kNoAccess;
using vornimage::record_external;

const char DummyFileName[] = DUMMYFILENAME;

namespace {

/* Size of the working buffers of file names. */
const size_t kNameLen = FILENAME_MAXLEN + 1;

/* The pattern name of fname: without its comma parameters, FileNumber put
 * into its number pattern.  False when fname is missing or the name does
 * not fit into an image block's FileName. */
bool pattern_name(const char *fname, long FileNumber, char *buffer, size_t buflen) {
  char name[kNameLen];
  if (!filename_parameter(name, sizeof name, fname, 0)) return false;
  if (!filename_pattern(buffer, buflen, name, FileNumber)) return false;
  return std::strlen(buffer) < static_cast<size_t>(IO_len);
}

/* Data-library mode of the open-mode bits. */
const char *library_mode(long mode) {
  if (mode & IO_Old) return (mode & IO_FileProtect) ? "read" : "old";
  if (mode & IO_New) return "new";
  return (mode & IO_FileProtect) ? "read" : "any";
}

/* The command block's output settings for every file opened or written
 * from now on. */
void pass_output_settings(const CmdBlk *pcb) {
  oxa_general_block(static_cast<int>(pcb->GeneralBlock.V));
  oxa_set_datavalueoffset(pcb->OutputDataValueOffset.V);
  oxa_set_datatype(static_cast<int>(pcb->OutputDataType.V));
  if (pcb->BslInputByteOrder.I && (pcb->BslInputByteOrder.V == BOrderLowByteFirst ||
                                   pcb->BslInputByteOrder.V == BOrderHighByteFirst))
    oxa_set_bsl_input_byteorder(static_cast<int>(pcb->BslInputByteOrder.V));
  if (pcb->MaxLineWidth.I) oxa_set_max_line_width(std::max(pcb->MaxLineWidth.V, 0L));
  if (pcb->MinHeaderSize.I) oxa_set_minimumheadersize(std::max(pcb->MinHeaderSize.V, 0L));
}

/* A stream already open on fname_full in a compatible mode, else a newly
 * opened one; -1 and ExternalErrorReport on failure. */
int reopen_stream(const char *fname_full, const char *mode, int *pstatus) {
  int errval = RoutineSucceeded, status = status_success;
  int stream = oxa_search_stream(fname_full, mode, &errval, &status);
  record_external(errval);
  if (status != status_success) {
    *pstatus = ExternalErrorReport;
    return -1;
  }
  if (stream >= 0) return stream;
  stream = oxa_open_data_file(fname_full, mode, &errval, &status);
  record_external(errval);
  if (status != status_success || stream < 0) {
    /* a file that is neither OXA nor BSL: the BSL reader knows the line and
     * the fault (it names the file); elsewhere the data library knows more
     * where the system said why, where another run holds the file, where
     * the file ends in an incomplete image */
    char reason[1024];
    if (errval == CannotOpenAsBslFile) {
      if (bsl_error_message(reason, sizeof reason) && reason[0])
        SetVornErrorMessage(reason);
    } else if (oxa_open_error_message(reason, sizeof reason) && reason[0]) {
      std::string message = reason;
      if (errval == IncompleteFileEnd)
        message += ";\n    -omod n writes a new file instead, +trim cuts the incomplete "
                   "end off and goes on";
      SetVornErrorMessage(message.c_str());
    }
    *pstatus = ExternalErrorReport;
    return -1;
  }
  return stream;
}

/* 1 when another block below the number of blocks uses the block's stream. */
bool stream_shared(const CmdBlk *pcb, const ImgBlk *ib, int blkno) {
  for (int i = 0; i < pcb->ImgBlkLen; i++)
    if (i != blkno && ib[i].Stream == ib[blkno].Stream) return true;
  return false;
}

/* Where a header value of ihb[blkno] lives: its stream, image number and
 * memory; false when the block's open mode reads and writes nothing. */
struct KeyPlace {
  int stream;
  long number;
  long memory;
};

bool key_place(const CmdBlk *pcb, int blkno, const ImgHeadBlk *ihb, KeyPlace *place) {
  const ImgHeadBlk *p = &ihb[blkno];
  if (p->StreamOpenMode & kNoAccess) return false;
  *place = KeyPlace{p->Stream, p->ImNum, pcb->ib[blkno].Memory.V};
  return true;
}

/* The common part of the header readers: entry, access check, the library
 * call `read(place, &errval, &status)` and its outcome.  A key or block that
 * does not exist is no failure (result 0). */
template <typename Read>
int read_key(CmdBlk *pcb, const char *routine, int blkno, ImgHeadBlk *ihb,
             const char *keyword, int *pstatus, Read read) {
  enter_key(pcb, routine, blkno, keyword);
  *pstatus = Success;
  KeyPlace place;
  if (!key_place(pcb, blkno, ihb, &place)) return 0;
  int errval = RoutineSucceeded, status = status_success;
  int found = read(place, &errval, &status);
  record_external(errval);
  if (status == status_success) return found;
  if (errval == CouldNotFindHeader || errval == CouldNotFindSymbol) return 0;
  *pstatus = ExternalErrorReport;
  return 0;
}

/* The common part of the header writers: entry, presence and access checks,
 * the library call `write(place, &errval, &status)` and its outcome. */
template <typename Write>
void write_key(CmdBlk *pcb, const char *routine, int blkno, ImgHeadBlk *ihb,
               const char *keyword, int *pstatus, Write write) {
  enter_key(pcb, routine, blkno, keyword);
  *pstatus = Success;
  if (!ihb[blkno].I) {
    *pstatus = HeaderNotInitialized;
    return;
  }
  KeyPlace place;
  if (!key_place(pcb, blkno, ihb, &place)) return;
  int errval = RoutineSucceeded, status = status_success;
  int done = write(place, &errval, &status);
  record_external(errval);
  if (!done || status != status_success) *pstatus = ExternalErrorReport;
}

} // namespace

bool vornimage::block_full_name(const char *fname, long FileNumber, char *buffer,
                                size_t buflen) {
  char pattern[kNameLen];
  return pattern_name(fname, FileNumber, pattern, sizeof pattern) &&
         filename_full(buffer, buflen, pattern) != nullptr;
}

void OpenImageFile(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *fname, long FileNumber,
                   long OpenMode, int *pstatus) {
  char message[IO_len];
  std::snprintf(message, sizeof message, "%s", fname ? fname : "");
  enter(pcb, "OpenImageFile", blkno, message);
  *pstatus = Success;
  if (pcb->TestBit > 2) oxaio_debug(1);

  char pattern[kNameLen], full[kNameLen];
  if (!pattern_name(fname, FileNumber, pattern, sizeof pattern)) {
    *pstatus = FileNameError;
    return;
  }
  /* A name whose directory does not exist has no full name; that only
   * matters when the file is to be opened. */
  errno = 0;
  const bool has_full = filename_full(full, sizeof full, pattern) != nullptr;
  if (!has_full && errno == ENOMEM) { /* not a missing file: the run must stop */
    SetVornErrorMessage(pattern);
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }

  pass_output_settings(pcb);

  long mode = OpenMode;
  if (has_full && std::strcmp(full, DummyFileName) == 0) mode |= IO_Dummy;

  ImgBlk *pib = &ib[blkno];
  if (pib->Stream >= 0) { /* nothing changes */
    *pstatus = FileAlreadyOpened;
    return;
  }
  pib->StreamOpenMode = mode;
  pib->FileNumber = FileNumber;
  std::memcpy(pib->FileName, pattern, std::strlen(pattern) + 1); /* fits: checked */

  if (mode & (IO_DontOpen | IO_Dummy)) return;

  /* Blocks 1 and up are inputs: read-only whatever their mode, and never
   * created or truncated. */
  long open_mode = mode;
  if (blkno > 0) {
    if (mode & IO_New) {
      const std::string block = std::to_string(blkno);
      const std::string refusal = std::string(pattern) + ": input block " + block +
                                  " is only read; its open mode must not create or "
                                  "truncate the file (-i" +
                                  block + "mod o or a)";
      SetVornErrorMessage(refusal.c_str());
      *pstatus = FileProtected;
      return;
    }
    open_mode |= IO_Old | IO_FileProtect;
  }

  if (!has_full) {
    char message[kNameLen + 64];
    std::snprintf(message, sizeof message, "%s: %s (its directory does not exist)",
                  pattern, std::strerror(ENOENT));
    SetVornErrorMessage(message);
    *pstatus = (open_mode & IO_Old) ? FileNotFound : FileOpeningError;
    return;
  }
  SetVornErrorMessage(full);
  errno = 0;
  if ((open_mode & IO_Old) && !filename_exists(full)) {
    if (errno == EMFILE || errno == ENFILE) {
      /* the directory could not be listed: no descriptor left */
      const std::string message = std::string(full) + ": " + std::strerror(errno);
      SetVornErrorMessage(message.c_str());
      *pstatus = FileOpeningError;
      return;
    }
    *pstatus = errno == ENOMEM ? NotEnoughMemoryAvailable : FileNotFound;
    return;
  }
  pib->Stream = reopen_stream(full, library_mode(open_mode), pstatus);
}

int reopen_image_file(const char *fname_full, const char *mode, int *pstatus) {
  enter(nullptr, "reopen_image_file", -1, fname_full);
  *pstatus = Success;
  return reopen_stream(fname_full, mode, pstatus);
}

int AlreadyOpened(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *fname, long FileNumber,
                  int *pstatus) {
  enter(pcb, "AlreadyOpened", blkno, fname);
  *pstatus = Success;
  if (ib[blkno].Stream < 0) return 0;
  char pattern[kNameLen];
  if (!pattern_name(fname, FileNumber, pattern, sizeof pattern)) return 0;
  return filename_compare(pattern, ib[blkno].FileName) == 0 ? 1 : 0;
}

int StreamCanBeClosed(CmdBlk *pcb, ImgBlk *ib, int blkno, int *pstatus) {
  enter(pcb, "StreamCanBeClosed", blkno, nullptr);
  *pstatus = Success;
  if (ib[blkno].Stream < 0) return 0;
  return stream_shared(pcb, ib, blkno) ? 0 : 1;
}

void CloseImageFile(CmdBlk *pcb, ImgBlk *ib, int blkno, int *pstatus) {
  ImgBlk *pib = &ib[blkno];
  enter(pcb, "CloseImageFile", blkno, pib->FileName);
  *pstatus = Success;
  if (!(pib->StreamOpenMode & (IO_DontOpen | IO_Dummy)) && pib->Stream >= 0 &&
      !stream_shared(pcb, ib, blkno)) {
    int errval = RoutineSucceeded, status = status_success;
    uint64_t unread_from = 0;
    const bool unread =
        blkno > 0 && oxa_incomplete_end(pib->Stream, &unread_from, &errval, &status) == 1;
    errval = RoutineSucceeded;
    status = status_success;
    if (blkno == 0) vornimage::record_output_closing();
    oxa_close_data_file(pib->Stream, &errval, &status);
    record_external(errval);
    if (status != status_success) { /* the file stays open */
      *pstatus = ExternalErrorReport;
      return;
    }
    if (unread) {
      /* The run could not reach every image of this input: it has not
       * converted what it was given, whatever it wrote. */
      std::string message = std::string(pib->FileName) + ": nothing from byte " +
                            std::to_string(unread_from) +
                            " on could be read (the file is damaged or incomplete), "
                            "so its images there were not converted";
      SetVornErrorMessage(message.c_str());
      *pstatus = FileReadError;
    }
  }
  /* A shared stream stays open for the blocks that still use it. */
  pib->Stream = -1;
  pib->FileName[0] = '\0';
}

int ReadHeaderLine(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, char *Value,
                   int *pstatus) {
  int found = read_key(pcb, "ReadHeaderLine", blkno, ihb, keyword, pstatus,
                       [&](const KeyPlace &k, int *perr, int *pst) {
                         return oxa_read_header_line(k.stream, k.number, k.memory,
                                                     keyword, Value, perr, pst);
                       });
  if (found && pcb->TestBit) std::printf(" %s = %s\n", keyword, Value);
  return found;
}

int ReadHeaderFloat(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, float *Value,
                    int *pstatus) {
  int found = read_key(pcb, "ReadHeaderFloat", blkno, ihb, keyword, pstatus,
                       [&](const KeyPlace &k, int *perr, int *pst) {
                         return oxa_read_header_float(k.stream, k.number, k.memory,
                                                      keyword, Value, perr, pst);
                       });
  if (found && pcb->TestBit) std::printf(" %s = %g\n", keyword, *Value);
  return found;
}

int ReadHeaderLong(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, long *Value,
                   int *pstatus) {
  int found = read_key(pcb, "ReadHeaderLong", blkno, ihb, keyword, pstatus,
                       [&](const KeyPlace &k, int *perr, int *pst) {
                         return oxa_read_header_long(k.stream, k.number, k.memory,
                                                     keyword, Value, perr, pst);
                       });
  if (found && pcb->TestBit) std::printf(" %s = %ld\n", keyword, *Value);
  return found;
}

void WriteHeaderLine(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, char *Value,
                     int *pstatus) {
  write_key(pcb, "WriteHeaderLine", blkno, ihb, keyword, pstatus,
            [&](const KeyPlace &k, int *perr, int *pst) {
              return oxa_write_header_line(k.stream, k.number, k.memory, keyword, Value,
                                           perr, pst);
            });
}

void WriteHeaderFloat(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, float Value,
                      int *pstatus) {
  write_key(pcb, "WriteHeaderFloat", blkno, ihb, keyword, pstatus,
            [&](const KeyPlace &k, int *perr, int *pst) {
              return oxa_write_header_float(k.stream, k.number, k.memory, keyword, Value,
                                            perr, pst);
            });
}

void WriteHeaderLong(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, char *keyword, long Value,
                     int *pstatus) {
  write_key(pcb, "WriteHeaderLong", blkno, ihb, keyword, pstatus,
            [&](const KeyPlace &k, int *perr, int *pst) {
              return oxa_write_header_long(k.stream, k.number, k.memory, keyword, Value,
                                           perr, pst);
            });
}

void WriteHeaderUnit(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, const char *keyword,
                     float Value, const char *unit, int *pstatus) {
  write_key(pcb, "WriteHeaderUnit", blkno, ihb, keyword, pstatus,
            [&](const KeyPlace &k, int *perr, int *pst) {
              return oxa_write_header_unit(k.stream, k.number, k.memory, keyword, Value,
                                           unit, perr, pst);
            });
}

void WriteHeader(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, const char *header_key,
                 int *pstatus) {
  write_key(pcb, "WriteHeader", blkno, ihb, header_key, pstatus,
            [&](const KeyPlace &k, int *perr, int *pst) {
              return oxa_write_header(k.stream, k.number, k.memory, header_key, perr,
                                      pst);
            });
}

int SearchMinMaxImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *pMinImage,
                      long *pMaxImage, int *pstatus) {
  enter(pcb, "SearchMinMaxImage", blkno, ib[blkno].FileName);
  *pstatus = Success;
  if (ib[blkno].StreamOpenMode & kNoAccess) { /* an empty range */
    *pMinImage = 1;
    *pMaxImage = 0;
    return 1;
  }
  int errval = RoutineSucceeded, status = status_success;
  int found = oxa_search_minmax_number(ib[blkno].Stream, ib[blkno].Memory.V, pMinImage,
                                       pMaxImage, &errval, &status);
  record_external(errval);
  if (status != status_success) *pstatus = ExternalErrorReport;
  return found;
}

int ReadImageDimension(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, long *pDim_1,
                       long *pDim_2, int *pstatus) {
  const ImgBlk *pib = &pcb->ib[blkno];
  enter(pcb, "ReadImageDimension", blkno, pib->FileName);
  *pstatus = Success;
  *pDim_1 = *pDim_2 = -1;

  /* Current image numbers of all blocks, for keys in the dimension options. */
  std::vector<long> num;
  const size_t nblocks = pcb->ImgBlkLen > 0 ? static_cast<size_t>(pcb->ImgBlkLen) : 0;
  try {
    num.resize(nblocks);
  } catch (const std::bad_alloc &) {
    const size_t bytes = nblocks * sizeof(long);
    char message[96];
    std::snprintf(message, sizeof message, "ERROR: Failed to allocate %zu | %lu bytes\n",
                  bytes, static_cast<unsigned long>(bytes));
    SetVornErrorMessage(message);
    *pstatus = NotEnoughMemoryAvailable;
    return 0;
  }
  for (size_t i = 0; i < nblocks; i++)
    num[i] = ihb[i].ImNum;

  long dim1 = -1, dim2 = -1;
  int found = 0;
  if (pib->Dim[1].I && pib->Dim[2].I) {
    found = 1; /* the options decide, the file is not asked */
  } else if (!(pib->StreamOpenMode & kNoAccess)) {
    long dim[3] = {2, 0, 0};
    long *pdim = dim;
    size_t size = 0;
    int errval = RoutineSucceeded, status = status_success;
    int exists = oxa_read_data_dimension(pib->Stream, ihb[blkno].ImNum, pib->Memory.V,
                                         &pdim, &size, &errval, &status);
    record_external(errval);
    if (exists && status == status_success) {
      found = 1;
      dim1 = dim[1];
      dim2 = dim[2];
    } else if (exists || errval != CouldNotFindHeader) {
      *pstatus = ExternalErrorReport;
      return 0;
    }
  }

  if (pib->Dim[1].I) {
    dim1 = longkeyvalue(pib->Dim[1].V, pcb, pcb->ib, num.data(), blkno, pstatus);
    if (*pstatus != Success) return 0;
  }
  if (pib->Dim[2].I) {
    dim2 = longkeyvalue(pib->Dim[2].V, pcb, pcb->ib, num.data(), blkno, pstatus);
    if (*pstatus != Success) return 0;
  }
  *pDim_1 = dim1;
  *pDim_2 = dim2;
  return found;
}
