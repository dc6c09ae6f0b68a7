/*
 * oxaio_bsl.cpp: opens a BSL data set as a read-only stream of the data
 * library: memory m becomes chain m, frame f block f of that chain.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include "oxapack/bslio.h"
#include "oxapack/oxaio_int.h"

#include <cstdio>
#include <cstring>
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

/* Enters every frame of every memory of BSL stream bsl as a block with an
 * internal header and external data.  False on failure. */
bool enter_frames(DFile *file, int bsl) {
  long minmem = 0, maxmem = -1;
  if (bsl_memory_range(bsl, &minmem, &maxmem) != 0) return false;
  int byteorder =
      oxa_settings.BslInputByteOrder ? oxa_settings.BslInputByteOrder : oxa_byteorder();
  const char *byteorder_name = oxa_byteorder2string(byteorder);
  for (long m = minmem; m <= maxmem; ++m) {
    long minfra = 0, maxfra = -1;
    if (bsl_frame_range(bsl, m, &minfra, &maxfra) != 0) return false;
    std::string chainkey;
    if (!find_chainkey(file, m, chainkey)) return false;
    DChain *chain = insert_chain(file, chainkey.c_str());
    if (!chain) return false;
    for (long f = minfra; f <= maxfra; ++f) {
      const BslDataSpec *spec = read_bsl_data_spec(bsl, m, f);
      if (!spec) return false;
      DBlock *block = insert_block(chain, find_blockkey(f, m).c_str());
      if (!block) return false;
      block->Flags.InternalHeader = true;
      block->Flags.DataExternal = true;
      block->BinaryFileName = spec->BinaryFileName;
      block->BinaryFilePos = spec->BinaryFilePos;
      block->BinaryFileLen = spec->BinaryFileLen;
      char number[32];
      for (int i = 1; i <= spec->Dim[0]; ++i) {
        char key[32];
        snprintf(key, sizeof key, "%s%1u", KEY_DIM, static_cast<unsigned>(i));
        snprintf(number, sizeof number, "%ld", static_cast<long>(spec->Dim[i]));
        if (insert_string(block, key, number, nullptr) != 0) return false;
      }
      if (insert_string(block, KEY_DATATYPE, oxa_datatype2string(spec->DataType),
                        nullptr) != 0 ||
          insert_string(block, BslByteOrderKey, byteorder_name, nullptr) != 0 ||
          insert_string(block, BslCompressionKey,
                        oxa_compression2string(spec->Compression), nullptr) != 0)
        return false;
      if (spec->RasterConfiguration != 1) {
        snprintf(number, sizeof number, "%d", spec->RasterConfiguration);
        if (insert_string(block, BslRasterKey, number, nullptr) != 0) return false;
      }
    }
  }
  return true;
}

/* Opens the BSL data set whose header file is fname (modes "old" and
 * "read") as a read-only stream; -1 with CannotOpenAsBslFile (or the
 * stream table's error) when it is not a readable BSL header. */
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
  file->Name = fname;
  file->Flags.NoGeneralHeader = true;
  if (!new_general_block(file)) {
    oxa_set_error(pErrorValue, pstatus, ErrorCreatingGeneralBlock);
    return -1;
  }

  int bsl = open_bsl_file(fname, mode);
  if (bsl < 0) {
    /* the error code tells the caller; bsl_error_message has the reason */
    return -1;
  }
  const char *first = nullptr, *second = nullptr;
  bool ok = read_bsl_file_headers(bsl, &first, &second) == 0 &&
            insert_string(file->GeneralBlock, BslTitleKey, first, nullptr) == 0 &&
            insert_string(file->GeneralBlock, BslSubTitleKey, second, nullptr) == 0 &&
            enter_frames(file, bsl);
  if (close_bsl_file(bsl) != 0) ok = false;
  if (ok) {
    file->Channel = fopen(fname, "rb");
    if (file->Channel) {
      file->Buffer.reset(new (std::nothrow) char[OxaBufferSize]);
      if (file->Buffer) setvbuf(file->Channel, file->Buffer.get(), _IOFBF, OxaBufferSize);
    }
  }
  if (!ok || !file->Channel) {
    oxa_diag("ERROR: cannot enter the BSL data set %s into the stream table\n", fname);
    oxa_set_error(pErrorValue, pstatus, CannotOpenAsBslFile);
    return -1;
  }
  file->Flags.ExistingFile = true;
  file->Flags.ReadOnlyFile = true;
  oxa_set_error(pErrorValue, pstatus, RoutineSucceeded);
  guard.file = nullptr;
  return stream;
}

} // namespace

/* A file opened with "old" or "read" that is not an OXA file is taken as a
 * BSL header file. */
int oxaio::oxa_open_foreign_file(const char *fname, const char *mode, int *pErrorValue,
                                 int *pstatus) {
  return open_as_bsl_file(fname, mode, pErrorValue, pstatus);
}
