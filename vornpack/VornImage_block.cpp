/*
 * VornImage_block.cpp: image header blocks: initial values, image memory,
 * release, listing; the module's version, error texts and routine entry.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "oxapack/ipol.h"
#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"

namespace vornimage {

const char *const kModuleName = "VornImage";

// Stores module, routine and message for the error report whatever the debug setting. The trace
// line needs a command block with a nonzero TestBit, so a null pcb is allowed and only suppresses
// the output.
void enter(const CmdBlk *pcb, const char *routine, int blkno, const char *message) {
  SetVornError(kModuleName, routine, message);
  if (pcb && pcb->TestBit) std::printf(" %s (blkno = %d)\n", routine, blkno);
}

void enter_key(const CmdBlk *pcb, const char *routine, int blkno, const char *keyword) {
  SetVornError(kModuleName, routine, keyword);
  // A null keyword is printed as an empty text, because printf must not get a null pointer for %s.
  if (pcb && pcb->TestBit)
    std::printf(" %s (blkno = %d, keyword = %s)\n", routine, blkno,
                keyword ? keyword : "");
}

// Pairs the external code with ReportVornImageError, the function that turns such a code into a
// text.
void record_external(int ErrorValue) {
  SetVornErrorExternal(ErrorValue, ReportVornImageError);
}

// Block 0 gives "o0", block 3 gives "i3". A buffer that is too small gets a shortened name, still
// terminated.
void header_list_name(char *buffer, size_t buflen, int blkno) {
  if (blkno == 0)
    std::snprintf(buffer, buflen, "o0");
  else
    std::snprintf(buffer, buflen, "i%u", static_cast<unsigned>(blkno));
}

namespace {

/* The arrays of the running loop (LoopArrays).  Arrays of other sizes
 * than the next images' go first when more are kept than kKept. */
constexpr size_t kKept = 4;
/* Input blocks whose read sizes are noted (block numbers 1 .. 9). */
constexpr int kNotedBlocks = 10;

struct Kept {
  float *array;
  size_t bytes;
};

/* An array lent to the data library for the next image of an input. */
struct Loan {
  float *array = nullptr;
  size_t bytes = 0;
  int blkno = -1, stream = -1;
  long memory = 0, number = 0;
};

struct Store {
  bool open = false;
  Kept kept[kKept];
  size_t nkept = 0;
  Loan loan;
  size_t read_bytes[kNotedBlocks] = {};
};

Store store;

/* Ends the loan: the data library lets go of the array (its helper done
 * with it), which is kept again. */
void end_loan() {
  Loan loan = store.loan;
  if (!loan.array) return;
  store.loan = Loan();
  int errval = RoutineSucceeded, status = status_success;
  oxa_read_ahead(loan.stream, 0, 0, nullptr, 0, &errval, &status);
  give_image_array(loan.array, loan.bytes);
}

} // namespace

LoopArrays::LoopArrays() {
  store.open = true;
}

LoopArrays::~LoopArrays() {
  end_loan();
  for (size_t k = 0; k < store.nkept; k++)
    std::free(store.kept[k].array);
  store = Store();
}

float *take_image_array(size_t bytes) {
  for (size_t k = 0; k < store.nkept; k++)
    if (store.kept[k].bytes == bytes) {
      float *array = store.kept[k].array;
      store.kept[k] = store.kept[--store.nkept];
      return array;
    }
  return static_cast<float *>(std::malloc(bytes ? bytes : 1));
}

void give_image_array(float *array, size_t bytes) {
  if (!array) return;
  if (!store.open) {
    std::free(array);
    return;
  }
  if (store.nkept == kKept) { /* the oldest goes */
    std::free(store.kept[0].array);
    for (size_t k = 1; k < kKept; k++)
      store.kept[k - 1] = store.kept[k];
    store.nkept--;
  }
  store.kept[store.nkept++] = Kept{array, bytes};
}

void note_image_read(int blkno, size_t bytes) {
  if (store.open && blkno > 0 && blkno < kNotedBlocks) store.read_bytes[blkno] = bytes;
}

void lend_next_image(int blkno, int stream, long memory, long number) {
  end_loan();
  if (!store.open || blkno <= 0 || blkno >= kNotedBlocks) return;
  const size_t bytes = store.read_bytes[blkno];
  if (bytes == 0) return;
  float *array = take_image_array(bytes);
  if (!array) return;
  int errval = RoutineSucceeded, status = status_success;
  if (oxa_read_ahead(stream, number, memory, array, bytes, &errval, &status) == 1)
    store.loan = Loan{array, bytes, blkno, stream, memory, number};
  else
    give_image_array(array, bytes);
}

float *lent_image_array(int blkno, int stream, long memory, long number, size_t bytes) {
  const Loan &l = store.loan;
  if (l.array && l.blkno == blkno && l.stream == stream && l.memory == memory &&
      l.number == number && l.bytes == bytes) {
    float *array = l.array;
    store.loan = Loan(); /* the read of the image ends the library's loan */
    return array;
  }
  end_loan();
  return nullptr;
}

} // namespace vornimage

namespace {

const char *const kVornImageVersion = "VornImage : V2.49 2012-01-29";

/* Buffer of VornImageVersion, rebuilt on each call. */
char VersionLine[128];

/* Byte size of a dim1 x dim2 float array, false when it does not fit in
 * size_t.  Both dimensions are non-negative. */
bool image_byte_size(long dim1, long dim2, size_t *pbytes) {
  const size_t n1 = static_cast<size_t>(dim1), n2 = static_cast<size_t>(dim2);
  const size_t limit = SIZE_MAX / sizeof(float);
  // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing,
  // and n1 is checked first to avoid a division by zero. 100 x 200 passes with 80000 bytes for
  // 4-byte floats. On false *pbytes is not written.
  if (n1 != 0 && n2 > limit / n1) return false;
  *pbytes = n1 * n2 * sizeof(float);
  return true;
}

// Element 0 holds the number of axes, the sizes follow in elements 1 and 2.
void set_dim(ImgHeadBlk *pihb, long dim1, long dim2) {
  pihb->Dim[0] = 2;
  pihb->Dim[1] = dim1;
  pihb->Dim[2] = dim2;
}

// Sets the message and the status but leaves the image block alone; the caller has to return by
// itself.
void out_of_memory(size_t bytes, long dim1, long dim2, int *pstatus) {
  char message[160];
  std::snprintf(message, sizeof message,
                "Cannot allocate %zu bytes for an image of %ld x %ld values", bytes, dim1,
                dim2);
  SetVornErrorMessage(message);
  *pstatus = NotEnoughMemoryAvailable;
}

/* One line of the listing: "ihb[ n].<name> = <value>". */
void print_field(const ImgHeadBlk *p, const char *name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// "% d" reserves a place for the sign, so block 1 is shown as "ihb[ 1]"; the name is padded to 16
// characters to line up the equal signs of a listing.
void print_field(const ImgHeadBlk *p, const char *name, const char *format, ...) {
  std::printf("ihb[% d].%-16s= ", p->blkno, name);
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
  std::printf("\n");
}

/* Name of element i of an axis array, "Offset[1]". */
const char *indexed(char *buffer, size_t buflen, const char *name, int i) {
  std::snprintf(buffer, buflen, "%s[%d]", name, i);
  // Returning the caller's buffer lets the call stand inside an argument list; the text lasts
  // until that buffer is filled again.
  return buffer;
}

void print_float_if_set(const ImgHeadBlk *p, const char *name, const IO_float &v) {
  // The flag decides, not the value: a default that was not marked as set is left out of the
  // listing.
  if (v.I) print_field(p, name, "% e", v.V);
}

void print_axes_if_set(const ImgHeadBlk *p, const char *name, const IO_float v[]) {
  char buffer[32];
  for (int i = 1; i <= 2; i++)
    print_float_if_set(p, indexed(buffer, sizeof buffer, name, i), v[i]);
}

void print_program_if_set(const ImgHeadBlk *p, const char *name, const IO_prog &prog) {
  if (!prog.I) return;
  // A set flag with a null program can occur, since free_image_memory clears the program pointers
  // but not their flags.
  if (prog.V)
    print_field(p, name, "%s (%zu bytes)", prog.V->Name ? prog.V->Name : "",
                num_prog_size(prog.V));
  else
    print_field(p, name, "(none)");
}

} // namespace

void init_header_block(ImgHeadBlk *ihb, int blkno) {
  ImgHeadBlk *p = &ihb[blkno];
  *p = ImgHeadBlk{}; /* every value 0, every flag 0, null pointers, empty texts */
  p->blkno = blkno;
  p->Stream = -1;
  p->rori = 1;
  // The full range of finite floats, so that these default limits would cut no finite value.
  p->MinClip.V = -FLT_MAX;
  p->MaxClip.V = FLT_MAX;
  // Together with the Const of 0 from the clearing above this is a neutral scaling.
  p->Factor.V = 1.0f;
  // Element 0 is the number of axes, as in Dim; a factor of 1 on an axis means no binning.
  p->Bin[0].V = 2;
  p->Bin[1].V = p->Bin[2].V = 1;
  p->Gnaw[0].V = 2;
  p->Shift[0].V = 2.0f;
  for (int i = 0; i <= 2; i++) {
    p->BinSiz[i].V = 1.0f;
    p->PixSiz[i].V = 1.0f;
    p->AxisType[i].V = IO_AxisDistance;
  }
  p->SampleDistance.V = 1.0f;
  p->WaveLength.V = 1.0f;
  p->Orientation.V = 1;
  p->Projection.V = IO_ProVorn;
}

void vornimage::alloc_image_arrays(long dim1, long dim2, ImgHeadBlk *pihb, bool with_data,
                                   float initdval, int initdflag, int var, float initvval,
                                   int initvflag, int *pstatus) {
  *pstatus = Success;
  pihb->LoopCount = 0;
  pihb->ActualLoopCount = 0;

  if (dim1 < 0 || dim2 < 0) {
    char message[128];
    std::snprintf(message, sizeof message, "Negative image dimension: %ld x %ld", dim1,
                  dim2);
    SetVornErrorMessage(message);
    *pstatus = OutOfRange;
    return;
  }
  size_t bytes = 0;
  if (!image_byte_size(dim1, dim2, &bytes)) {
    out_of_memory(SIZE_MAX, dim1, dim2, pstatus);
    return;
  }
  if (bytes == 0) { /* an empty image is valid and has no arrays */
    pihb->ImgByteLen = 0;
    pihb->Data = nullptr;
    pihb->VarDat = nullptr;
    set_dim(pihb, dim1, dim2);
    return;
  }

  const size_t count = bytes / sizeof(float);
  float *data = nullptr;
  if (with_data && !(data = vornimage::take_image_array(bytes))) {
    out_of_memory(bytes, dim1, dim2, pstatus);
    return;
  }
  pihb->Data = data;
  pihb->ImgByteLen = bytes;
  set_dim(pihb, dim1, dim2);
  if (data && initdflag) std::fill_n(data, count, initdval);

  if (var) {
    float *vardat = vornimage::take_image_array(bytes);
    if (!vardat) {
      out_of_memory(bytes, dim1, dim2, pstatus);
      return;
    }
    pihb->VarDat = vardat;
    if (initvflag) std::fill_n(vardat, count, initvval);
  }
}

void alloc_image_memory(CmdBlk * /*pcb*/, long *Dim, ImgHeadBlk *pihb, float initdval,
                        int initdflag, int var, float initvval, int initvflag,
                        int *pstatus) {
  /* Dim may be the block's own Dim: take the sizes before anything changes. */
  const long dim1 = Dim[1], dim2 = Dim[2];
  vornimage::alloc_image_arrays(dim1, dim2, pihb, true, initdval, initdflag, var,
                                initvval, initvflag, pstatus);
}

void free_image_memory(ImgHeadBlk *pihb) {
  if (pihb->Header.I) {
    oxa_free_header(pihb->Header.V);
    pihb->Header.I = 0;
  }
  vornimage::give_image_array(pihb->Data, pihb->ImgByteLen);
  vornimage::give_image_array(pihb->VarDat, pihb->ImgByteLen);
  pihb->Data = nullptr;
  pihb->VarDat = nullptr;
  pihb->Dim[0] = pihb->Dim[1] = pihb->Dim[2] = 0;
  pihb->ImgByteLen = 0;
  pihb->I = 0;
  pihb->ArraysUnset = 0;
  pihb->LoopCount = 0;
  pihb->ActualLoopCount = 0;
  int errval = NumSuccess;
  num_rmprog(pihb->Val.V, &errval);
  pihb->Val.V = nullptr;
  num_rmprog(pihb->ErrVal.V, &errval);
  pihb->ErrVal.V = nullptr;
}

void FreeImage(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb) {
  vornimage::enter(pcb, "FreeImage", blkno, nullptr);
  free_image_memory(&ihb[blkno]);
}

void FillImage(CmdBlk *pcb, int blkno, ImgHeadBlk *ihb, int *pstatus) {
  vornimage::enter(pcb, "FillImage", blkno, nullptr);
  *pstatus = Success;
  ImgHeadBlk *p = &ihb[blkno];
  if (!p->I) {
    *pstatus = HeaderNotInitialized;
    return;
  }
  const size_t count = p->ImgByteLen / sizeof(float);
  if (!p->Data && count > 0) {
    p->Data = vornimage::take_image_array(p->ImgByteLen);
    if (!p->Data) {
      out_of_memory(p->ImgByteLen, p->Dim[1], p->Dim[2], pstatus);
      return;
    }
  }
  if (p->Data) std::fill_n(p->Data, count, p->Dummy.V);
  if (p->VarDat) std::fill_n(p->VarDat, count, VarDummy);
  p->ArraysUnset = 0;
}

int TakeImageData(CmdBlk *pcb, ImgHeadBlk *ihb, int blkout, int blkin) {
  vornimage::enter(pcb, "TakeImageData", blkout, nullptr);
  ImgHeadBlk *out = &ihb[blkout], *in = &ihb[blkin];
  if (blkout == blkin || !out->I || !out->ArraysUnset || out->Data || out->VarDat ||
      !in->I || !in->Data || in->VarDat || in->ImgByteLen != out->ImgByteLen)
    return 0;
  out->Data = in->Data;
  in->Data = nullptr;
  out->ArraysUnset = 0;
  free_image_memory(in);
  return 1;
}

void DoNotScaleWith(ImgHeadBlk *ihb, int blk) {
  ihb[blk].DoNotScale = 1;
}

void PrintImageHeaderBlock(const ImgHeadBlk *p) {
  char name[32];
  std::printf("Image Header Block (blkno = %d)\n", p->blkno);
  print_field(p, "I", "%d", p->I);
  print_field(p, "ImNum", "%ld", p->ImNum);
  print_field(p, "Stream", "%d", p->Stream);
  print_field(p, "StreamOpenMode", "%#lx", p->StreamOpenMode);
  print_field(p, "LoopCount", "%ld", p->LoopCount);
  print_field(p, "ActualLoopCount", "%ld", p->ActualLoopCount);
  print_field(p, "ImgByteLen", "%zu", p->ImgByteLen);
  print_field(p, "Dim[1]", "%ld", p->Dim[1]);
  print_field(p, "Dim[2]", "%ld", p->Dim[2]);
  print_field(p, "Data", "%p", static_cast<const void *>(p->Data));
  print_field(p, "VarDat", "%p", static_cast<const void *>(p->VarDat));
  print_field(p, "DoNotScale", "%d", p->DoNotScale);
  if (p->ArraysUnset) print_field(p, "ArraysUnset", "%d", p->ArraysUnset);
  if (p->Header.I) print_field(p, "Header", "%s", p->Header.V);
  print_float_if_set(p, "MinClip", p->MinClip);
  print_float_if_set(p, "MaxClip", p->MaxClip);
  print_float_if_set(p, "Const", p->Const);
  print_float_if_set(p, "Factor", p->Factor);
  print_program_if_set(p, "Val", p->Val);
  print_program_if_set(p, "ErrVal", p->ErrVal);
  for (int i = 1; i <= 2; i++)
    if (p->Bin[i].I)
      print_field(p, indexed(name, sizeof name, "Bin", i), "%ld", p->Bin[i].V);
  for (int i = 1; i <= 2; i++)
    if (p->Gnaw[i].I)
      print_field(p, indexed(name, sizeof name, "Gnaw", i), "%ld", p->Gnaw[i].V);
  print_axes_if_set(p, "Shift", p->Shift);
  print_float_if_set(p, "Dummy", p->Dummy);
  print_float_if_set(p, "DDummy", p->DDummy);
  print_axes_if_set(p, "Offset", p->Offset);
  print_axes_if_set(p, "Center", p->Center);
  for (int i = 1; i <= 2; i++)
    print_field(p, indexed(name, sizeof name, "BinSiz", i), "% e (I = %d)",
                p->BinSiz[i].V, p->BinSiz[i].I);
  print_axes_if_set(p, "PixSiz", p->PixSiz);
  print_float_if_set(p, "SampleDistance", p->SampleDistance);
  print_float_if_set(p, "WaveLength", p->WaveLength);
  for (int i = 1; i <= 3; i++)
    print_field(p, indexed(name, sizeof name, "DetRot", i), "% e (I = %d)",
                p->DetRot[i].V, p->DetRot[i].I);
  if (p->Title.I) print_field(p, "Title", "%s (I = %d)", p->Title.V, p->Title.I);
  if (p->Time.I) print_field(p, "Time", "%s (I = %d)", p->Time.V, p->Time.I);
  if (p->Orientation.I)
    print_field(p, "Orientation", "%ld (I = %d)", p->Orientation.V, p->Orientation.I);
  if (p->Projection.I)
    print_field(p, "Projection", "%s (I = %d)", protostr(p->Projection.V),
                p->Projection.I);
  for (int i = 1; i <= 2; i++)
    if (p->AxisType[i].I)
      print_field(p, indexed(name, sizeof name, "AxisType", i), "%s (I = %d)",
                  axistostr(p->AxisType[i].V), p->AxisType[i].I);
}

const char *VornImageVersion(void) {
  // Callers share one static buffer, so a returned pointer shows the text of the latest call.
  std::snprintf(VersionLine, sizeof VersionLine, "%s (SDV = %s, GDV = %s)",
                kVornImageVersion, VORNDATAVERSION, oxa_dataformat_version());
  return VersionLine;
}

char *ReportVornImageError(int ExternalError) {
  return oxa_report_data_error(ExternalError);
}
