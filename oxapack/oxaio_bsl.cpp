/*
 * oxaio_bsl.cpp: opens a BSL data set as a read-only stream of the data
 * library: memory m becomes chain m, frame f block f of that chain.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include "oxapack/bslio.h"
#include "oxapack/oxaio_int.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include "oxapack/diag_int.h"

using namespace oxaio;
using namespace oxadiag;

namespace {

/* Keys of the general block that carry the two header lines, and keys of
 * a frame's header that describe its data. */
const char *const BslTitleKey = "Title";
const char *const BslSubTitleKey = "SubTitle";
const char *const BslByteOrderKey = "ByteOrder";
const char *const BslCompressionKey = "Compression";
const char *const BslRasterKey = "DataRasterConfiguration";

/* Enters every memory of BSL stream bsl as a chain of frames, described
 * once (DFrameSeries): the blocks of its frames are made when they are
 * looked up.  False on failure. */
bool enter_memories(DFile *file, int bsl) {
  long minmem = 0, maxmem = -1;
  if (bsl_memory_range(bsl, &minmem, &maxmem) != 0) return false;
  int byteorder =
      oxa_settings.BslInputByteOrder ? oxa_settings.BslInputByteOrder : oxa_byteorder();
  const char *byteorder_name = oxa_byteorder2string(byteorder);
  for (long m = minmem; m <= maxmem; ++m) {
    long minfra = 0, maxfra = -1;
    if (bsl_frame_range(bsl, m, &minfra, &maxfra) != 0 || minfra != 1) return false;
    /* frame 1 tells where and how every frame of the memory is stored */
    const BslDataSpec *spec = read_bsl_data_spec(bsl, m, 1);
    if (!spec || spec->Dim[0] != 2) return false;
    std::string chainkey;
    if (!find_chainkey(file, m, chainkey)) return false;
    DChain *chain = insert_chain(file, chainkey.c_str());
    if (!chain) return false;
    std::unique_ptr<DFrameSeries> series(new DFrameSeries);
    series->Frames = maxfra;
    series->BinaryFileName = spec->BinaryFileName;
    series->FrameLen = spec->BinaryFileLen;
    series->Dim_1 = spec->Dim[1];
    series->Dim_2 = spec->Dim[2];
    series->DataType = spec->DataType;
    series->Compression = spec->Compression;
    series->RasterConfiguration = spec->RasterConfiguration;
    series->ByteOrder = byteorder_name;
    chain->Series = std::move(series);
  }
  return true;
}

/* The keys of a frame's header that describe its data. */
bool put_frame_keys(DBlock *block, const DFrameSeries &series) {
  char key[32], number[32];
  const long dim[] = {series.Dim_1, series.Dim_2};
  for (int i = 1; i <= 2; ++i) {
    snprintf(key, sizeof key, "%s%1u", KEY_DIM, static_cast<unsigned>(i));
    snprintf(number, sizeof number, "%ld", dim[i - 1]);
    if (insert_string(block, key, number, nullptr) != 0) return false;
  }
  if (insert_string(block, KEY_DATATYPE, oxa_datatype2string(series.DataType), nullptr) !=
          0 ||
      insert_string(block, BslByteOrderKey, series.ByteOrder.c_str(), nullptr) != 0 ||
      insert_string(block, BslCompressionKey, oxa_compression2string(series.Compression),
                    nullptr) != 0)
    return false;
  if (series.RasterConfiguration != 1) {
    snprintf(number, sizeof number, "%ld", series.RasterConfiguration);
    if (insert_string(block, BslRasterKey, number, nullptr) != 0) return false;
  }
  return true;
}

/* Reports an allocation failure while a set is opened (the stream goes
 * back to the table with the open's guard). */
int open_out_of_memory(const char *fname, int *pErrorValue, int *pstatus) {
  oxa_diag("ERROR: out of memory while opening the BSL data set %s\n", fname);
  oxa_set_error(pErrorValue, pstatus, CouldNotMallocMemory);
  return -1;
}

/* Opens the BSL data set whose header file is fname (modes "old" and
 * "read") as a read-only stream; -1 with CannotOpenAsBslFile when it is not
 * a readable BSL header, CouldNotMallocMemory when memory runs out (or the
 * stream table's error). */
int open_as_bsl_file(const char *fname, const char *mode, int *pErrorValue,
                     int *pstatus) {
  oxa_set_error(pErrorValue, pstatus, CannotOpenAsBslFile);
  if (!fname || !mode || (strcmp(mode, "old") != 0 && strcmp(mode, "read") != 0))
    return -1;

  int stream = oxa_take_stream(pErrorValue, pstatus);
  if (stream < 0) return -1;
  DFile *file = &FileTable[stream];
  /* the stream goes back to the table, once, on every way out but
   * success, an exception of a failed allocation included */
  StreamGuard guard{file};
  int bsl = -1;
  try {
    file->Name = fname;
    file->Flags.NoGeneralHeader = true;
    if (!new_general_block(file)) {
      oxa_set_error(pErrorValue, pstatus, ErrorCreatingGeneralBlock);
      return -1;
    }

    errno = 0;
    bsl = open_bsl_file(fname, mode);
    if (bsl < 0) {
      if (errno == ENOMEM) return open_out_of_memory(fname, pErrorValue, pstatus);
      /* the error code tells the caller; bsl_error_message has the reason */
      oxa_set_error(pErrorValue, pstatus, CannotOpenAsBslFile);
      return -1;
    }
    /* after a successful open, only allocations can fail here */
    const char *first = nullptr, *second = nullptr;
    bool ok = read_bsl_file_headers(bsl, &first, &second) == 0 &&
              insert_string(file->GeneralBlock, BslTitleKey, first, nullptr) == 0 &&
              insert_string(file->GeneralBlock, BslSubTitleKey, second, nullptr) == 0 &&
              enter_memories(file, bsl);
    close_bsl_file(bsl);
    bsl = -1;
    if (!ok) return open_out_of_memory(fname, pErrorValue, pstatus);
  } catch (const std::bad_alloc &) {
    if (bsl >= 0) close_bsl_file(bsl);
    return open_out_of_memory(fname, pErrorValue, pstatus);
  }
  file->Channel = fopen(fname, "rb");
  if (!file->Channel) {
    oxa_diag("ERROR: cannot open the BSL header file %s again: %s\n", fname,
             strerror(errno));
    oxa_set_error(pErrorValue, pstatus, CouldNotOpenFile);
    return -1;
  }
  file->Buffer.reset(new (std::nothrow) char[OxaBufferSize]);
  if (file->Buffer) setvbuf(file->Channel, file->Buffer.get(), _IOFBF, OxaBufferSize);
  file->Flags.ExistingFile = true;
  file->Flags.ReadOnlyFile = true;
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  guard.file = nullptr;
  return stream;
}

} // namespace

int oxaio::oxa_series_block(DChain *chain, long number, DBlock **pblock,
                            int *pErrorValue) try {
  *pblock = nullptr;
  DFrameSeries &series = *chain->Series;
  if (number < 1 || number > series.Frames) {
    if (pErrorValue) *pErrorValue = CouldNotFindHeader;
    return 0;
  }
  const std::string key = find_blockkey(number, 1);
  if (DBlock *block = search_block(chain, key.c_str())) {
    *pblock = block;
    return 1;
  }
  /* the frames looked at before go, but the one being read and the one
   * made last (tested, say, and read next) */
  const DBlock *active = chain->File ? chain->File->ActiveBlock : nullptr;
  for (DBlock *b = chain->BlockList, *next; b; b = next) {
    next = b->Next;
    if (b != active && b != series.Recent) delete_block(b);
  }
  DBlock *block = insert_block(chain, key.c_str());
  if (!block) {
    if (pErrorValue) *pErrorValue = CouldNotMallocMemory;
    return -1;
  }
  block->Flags.InternalHeader = true;
  block->Flags.DataExternal = true;
  block->BinaryFilePos = series.FrameLen * static_cast<uint64_t>(number - 1);
  block->BinaryFileLen = series.FrameLen;
  bool made = false;
  try {
    block->BinaryFileName = series.BinaryFileName;
    made = put_frame_keys(block, series);
  } catch (const std::bad_alloc &) {
    made = false;
  }
  if (!made) {
    /* no block without its keys stays in the index */
    delete_block(block);
    if (pErrorValue) *pErrorValue = CouldNotMallocMemory;
    return -1;
  }
  series.Recent = block;
  *pblock = block;
  if (pErrorValue) *pErrorValue = RoutineSucceeded;
  return 1;
} catch (const std::bad_alloc &) {
  if (pErrorValue) *pErrorValue = CouldNotMallocMemory;
  return -1;
}

/* A file opened with "old" or "read" that is not an OXA file is taken as a
 * BSL header file. */
int oxaio::oxa_open_foreign_file(const char *fname, const char *mode, int *pErrorValue,
                                 int *pstatus) {
  return open_as_bsl_file(fname, mode, pErrorValue, pstatus);
}
