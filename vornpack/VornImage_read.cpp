/*
 * VornImage_read.cpp: reading input images: header keys, options over
 * them, data and variance arrays, conditioning.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <cstdio>
#include <cstring>

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"

using vornimage::KeyKind;
using vornimage::kNoAccess;
using vornimage::record_external;
using vornimage::StandardKey;
using vornimage::trace_step;

namespace {

/* Outcome of reading one header key. */
enum class KeyRead { Found, Missing, Failed };

// The status decides first; errval only sorts a failed call. A key that is absent gives Missing,
// so the caller goes on with the next key, while other errors give Failed and end the reading.
KeyRead key_outcome(int found, int errval, int status) {
  record_external(errval);
  if (status == status_success) return found ? KeyRead::Found : KeyRead::Missing;
  if (errval == CouldNotFindSymbol || errval == CouldNotFindHeader)
    return KeyRead::Missing;
  return KeyRead::Failed;
}

/* Reads key k of image (n, memory) into its field of *p (flag 1 when
 * found).  A projection or axis type whose name is unknown leaves the
 * field unset. */
KeyRead read_key(int stream, long n, long memory, const StandardKey &k, ImgHeadBlk *p) {
  int errval = RoutineSucceeded, status = status_success;
  switch (k.kind) {
  case KeyKind::Float:
  case KeyKind::Degree: {
    float v = 0.0f;
    int found = oxa_read_header_float(stream, n, memory, k.key, &v, &errval, &status);
    KeyRead r = key_outcome(found, errval, status);
    // Value and flag are stored together and only for Found, so a missing key leaves the field as
    // init_header_block set it.
    if (r == KeyRead::Found) *vornimage::float_field(p, k) = IO_float{v, 1};
    return r;
  }
  case KeyKind::Long: {
    long v = 0;
    int found = oxa_read_header_long(stream, n, memory, k.key, &v, &errval, &status);
    KeyRead r = key_outcome(found, errval, status);
    if (r == KeyRead::Found) *vornimage::long_field(p, k) = IO_long{v, 1};
    return r;
  }
  case KeyKind::Line:
  case KeyKind::Projection:
  case KeyKind::AxisType: {
    // The library gets no length for v, so IO_len has to cover the longest line it can return.
    char v[IO_len];
    int found = oxa_read_header_line(stream, n, memory, k.key, v, &errval, &status);
    KeyRead r = key_outcome(found, errval, status);
    if (r != KeyRead::Found) return r;
    if (k.kind == KeyKind::Line) {
      IO_line *line = vornimage::line_field(p, k);
      std::memcpy(line->V, v, sizeof v);
      line->I = 1;
      return r;
    }
    long code = k.kind == KeyKind::Projection ? strtopro(v) : strtoaxis(v);
    // Code 0 stands for an unknown name. The result is still Found, so such a name does not stop
    // the reading of the image.
    if (code) *vornimage::long_field(p, k) = IO_long{code, 1};
    return r;
  }
  }
  return KeyRead::Failed;
}

/* The dimensions (2, dim_1, dim_2) of image (n, memory); 1 when found,
 * 0 with status Success when the image does not exist, 0 with
 * ExternalErrorReport on failure (more than two dimensions, say). */
int read_dimensions(int stream, long n, long memory, long dim[3], size_t *size,
                    int *pstatus) {
  dim[0] = 2;
  dim[1] = dim[2] = 0;
  long *pdim = dim;
  int errval = RoutineSucceeded, status = status_success;
  int found = oxa_read_data_dimension(stream, n, memory, &pdim, size, &errval, &status);
  record_external(errval);
  // Both results must agree. Otherwise found == 0 with CouldNotFindHeader counts as a missing
  // image, and other combinations, such as found == 1 with a bad status, count as errors.
  if (found && status == status_success) return 1;
  *pstatus = found || errval != CouldNotFindHeader ? ExternalErrorReport : Success;
  return 0;
}

/* Reads image (n, memory) as float into the array data of `bytes` bytes. */
bool read_array(int stream, long n, long memory, float *data, size_t bytes,
                int *pstatus) {
  if (bytes == 0) return true;
  void *buffer = data;
  size_t buflen = bytes;
  int errval = RoutineSucceeded, status = status_success;
  int ok = oxa_read_data(stream, n, memory, nullptr, &buflen, &buffer, MFloat, &errval,
                         &status);
  record_external(errval);
  if (!ok || status != status_success) {
    *pstatus = ExternalErrorReport;
    return false;
  }
  return true;
}

/* "<file>, image <n>, memory <m>" as error message. */
void image_message(const ImgBlk *pib, long n, long memory, const char *detail) {
  char message[2 * IO_len + 256];
  // With file name x.dat, n 3, memory 1 and detail "history" the text is "x.dat, image 3, memory
  // 1: history". A null detail drops the colon too, and snprintf cuts text that is too long.
  std::snprintf(message, sizeof message, "%s, image %ld, memory %ld%s%s", pib->FileName,
                n, memory, detail ? ": " : "", detail ? detail : "");
  SetVornErrorMessage(message);
}

} // namespace

int read_vorn_image(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    int DontRead, int *pstatus) {
  *pstatus = Success;
  ImgBlk *pib = &ib[blkno];
  ImgHeadBlk *p = &ihb[blkno];
  const int stream = pib->Stream;
  const long memory = pib->Memory.V;
  const long n = num[blkno];
  const long mode = pib->StreamOpenMode;

  /* whatever the block held goes: its arrays, programs and header list */
  free_image_memory(p);
  init_header_block(ihb, blkno);
  trace_step(pcb, "init_header_block", blkno, p, nullptr);
  p->ImNum = n;
  vornimage::set_interpolation(pcb);

  long filedim[3] = {2, 0, 0};
  if (!(mode & kNoAccess)) {
    if (stream < 0) {
      image_message(pib, n, memory, "file not open");
      *pstatus = FileMustBeOpened;
      return 0;
    }
    if (pcb->PassHeader.V) {
      vornimage::header_list_name(p->Header.V, sizeof p->Header.V, blkno);
      if (!oxa_new_header(p->Header.V)) {
        SetVornErrorMessage(p->Header.V);
        *pstatus = NotEnoughMemoryAvailable;
        return 1;
      }
      p->Header.I = 1;
      int errval = RoutineSucceeded, status = status_success;
      oxa_read_header(stream, n, memory, p->Header.V, &errval, &status);
      record_external(errval);
      if (status != status_success) {
        if (errval == CouldNotFindHeader) return 0; /* no such image */
        SetVornErrorMessage(p->Header.V);
        *pstatus = ExternalErrorReport;
        return 1;
      }
    }

    size_t size = 0;
    if (!read_dimensions(stream, n, memory, filedim, &size, pstatus)) {
      if (*pstatus == Success) return 0; /* no such image */
      image_message(pib, n, memory, nullptr);
      return 1;
    }
    p->Dim[0] = 2;
    p->Dim[1] = filedim[1];
    p->Dim[2] = filedim[2];
    p->ImgByteLen = size;

    for (size_t i = 0; i < vornimage::kStandardKeyCount; i++) {
      const StandardKey &k = vornimage::kStandardKeys[i];
      if (read_key(stream, n, memory, k, p) == KeyRead::Failed) {
        SetVornErrorMessage(k.key);
        *pstatus = ExternalErrorReport;
        return 1;
      }
    }

    if (blkno == 1) { /* the input's history goes on into the output */
      int errval = RoutineSucceeded, status = status_success;
      oxa_read_header_history(stream, n, memory, VornHistoryKey, &errval, &status);
      record_external(errval);
      if (status != status_success && errval != CouldNotFindHeaderKey) {
        image_message(pib, n, memory, "history");
        *pstatus = ExternalErrorReport;
        return 1;
      }
    }
  }
  trace_step(pcb, "oxa_read_header_...", blkno, p, nullptr);

  balance_header_block(pcb, blkno, num, ib, ihb, pstatus);
  if (*pstatus != Success) return 1;
  trace_step(pcb, "balance_header_block", blkno, p, pib);

  if (p->Orientation.V < 1 || p->Orientation.V > 16) {
    char text[64];
    std::snprintf(text, sizeof text, "orientation %ld", p->Orientation.V);
    image_message(pib, n, memory, text);
    *pstatus = InvalidOrientation;
    return 1;
  }

  const bool simulate = DontRead || (mode & (IO_DontReadData | IO_DontReadWrite)) != 0;
  if (!simulate) {
    if (pcb->TestBit > 1) std::printf(" --- read image data ... (blkno=%d)\n", blkno);
    const int variance = pcb->CreateVariance.V ? 1 : 0;
    if (mode & IO_Dummy) {
      if (pcb->TestBit > 1) std::printf(" -- allocate dummy image (blkno=%d)\n", blkno);
      alloc_image_memory(pcb, p->Dim, p, p->Dummy.V, 1, variance, 0.0f, 1, pstatus);
      if (*pstatus != Success) return 1;
    } else {
      /* The array is sized by the (balanced) dimensions; the file's image
       * must fill it exactly.  A reshape to the same number of values is
       * allowed. */
      const long stored = oxa_dim_product(filedim);
      const long wanted = oxa_dim_product(p->Dim);
      if (stored != wanted) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "holds %ld x %ld values, the dimensions ask for %ld x %ld",
                      filedim[1], filedim[2], p->Dim[1], p->Dim[2]);
        image_message(pib, n, memory, text);
        *pstatus = SizeMismatch;
        return 1;
      }

      bool variance_memory = false;
      if (variance && memory > 0) {
        if (pcb->TestBit > 1)
          std::printf(" -- check for variance block (blkno=%d,img=%ld,mem=%ld)\n", blkno,
                      n, -memory);
        int errval = RoutineSucceeded, status = status_success;
        variance_memory = oxa_test_header(stream, n, -memory, &errval, &status) == 1 &&
                          status == status_success;
        record_external(errval);
        if (status != status_success && errval != CouldNotFindHeader) {
          image_message(pib, n, -memory, nullptr);
          *pstatus = ExternalErrorReport;
          return 1;
        }
        if (variance_memory) {
          long vardim[3];
          size_t varsize = 0;
          if (!read_dimensions(stream, n, -memory, vardim, &varsize, pstatus)) {
            image_message(pib, n, -memory, nullptr);
            if (*pstatus == Success) *pstatus = ExternalErrorReport;
            return 1;
          }
          if (vardim[0] != 2 || vardim[1] != filedim[1] || vardim[2] != filedim[2]) {
            std::fprintf(stderr, "ERROR: Dimensions of data array and variance array are "
                                 "different\n");
            std::fprintf(stderr, "           %ldd data array[ %ld, %ld]\n", filedim[0],
                         filedim[1], filedim[2]);
            std::fprintf(stderr, "       %ldd variance array[ %ld, %ld]\n", vardim[0],
                         vardim[1], vardim[2]);
            image_message(pib, n, -memory, "variance array of other dimensions");
            *pstatus = Failed;
            return 1;
          }
        }
      }

      if (pcb->TestBit > 1) std::printf(" -- allocate image (blkno=%d)\n", blkno);
      alloc_image_memory(pcb, p->Dim, p, 0.0f, 0, variance, 0.0f, variance_memory ? 0 : 1,
                         pstatus);
      if (*pstatus != Success) return 1;
      /* the image may have been read ahead into the array lent for it */
      if (float *lent =
              vornimage::lent_image_array(blkno, stream, memory, n, p->ImgByteLen)) {
        vornimage::give_image_array(p->Data, p->ImgByteLen);
        p->Data = lent;
      }
      if (pcb->TestBit > 1) std::printf(" -- oxa_read_data (blkno=%d)\n", blkno);
      if (!read_array(stream, n, memory, p->Data, p->ImgByteLen, pstatus)) {
        image_message(pib, n, memory, nullptr);
        return 1;
      }
      vornimage::note_image_read(blkno, p->ImgByteLen);
      if (variance_memory) {
        if (pcb->TestBit > 1)
          std::printf(" -- oxa_read_data variance array (blkno=%d)\n", blkno);
        if (!read_array(stream, n, -memory, p->VarDat, p->ImgByteLen, pstatus)) {
          image_message(pib, n, -memory, nullptr);
          return 1;
        }
      }
    }
  }

  if (pcb->TestBit > 1)
    std::printf(" --  read_vorn_image/condition_2d (blkno=%d)\n", blkno);
  condition_2d(p, p->MinClip, p->MaxClip, p->Gnaw[1], p->Gnaw[2], p->Bin[1], p->Bin[2],
               p->Val, p->ErrVal, p->Factor, p->Const, pib->Ave, 0, simulate ? 1 : 0,
               pcb->TestBit, pstatus);
  if (*pstatus == Success) p->I = 1;
  return 1;
}

// Passes DontRead 0, yet the block's open mode can still keep the data from being read.
int ReadImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
              int *pstatus) {
  vornimage::enter(pcb, "ReadImage", blkno, ib[blkno].FileName);
  *pstatus = Success;
  return read_vorn_image(pcb, ib, blkno, num, ihb, 0, pstatus);
}

int ReadImageHeader(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    int *pstatus) {
  vornimage::enter(pcb, "ReadImageHeader", blkno, ib[blkno].FileName);
  *pstatus = Success;
  return read_vorn_image(pcb, ib, blkno, num, ihb, 1, pstatus);
}
