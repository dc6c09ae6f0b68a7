/*
 * VornImage_header.cpp: header values of image header blocks: the standard
 * header keys, the options applied over the values from a file (balancing),
 * template copies, output defaults and the creation of new images.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "oxapack/filename.h"
#include "oxapack/ipol.h"
#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornImage_int.h"
#include "vornpack/VornInput.h"
#include "vornpack/VornReplacekey.h"

using vornimage::enter;
using vornimage::record_external;
using vornimage::trace_step;

namespace vornimage {

// Gives the byte position of a field in ImgHeadBlk, including one array element such as Offset[1].
// This lets one table describe fields of different types.
#define VORN_FIELD(name) offsetof(ImgHeadBlk, name)

// Each row joins a key with its kind, its write rule and the place of its field. Kind and field
// type must agree, because the accessors below cast without a check: Float and Degree rows point
// to IO_float fields, Line rows to IO_line, and Long, Projection and AxisType rows to IO_long.
const StandardKey kStandardKeys[] = {
    {KDummy, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(Dummy)},
    {KDDummy, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(DDummy)},
    {KOffset_1, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(Offset[1])},
    {KOffset_2, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(Offset[2])},
    {KCenter_1, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(Center[1])},
    {KCenter_2, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(Center[2])},
    {KBinSiz_1, KeyKind::Float, WriteRule::BinSize, VORN_FIELD(BinSiz[1])},
    {KBinSiz_2, KeyKind::Float, WriteRule::BinSize, VORN_FIELD(BinSiz[2])},
    {KPixSiz_1, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(PixSiz[1])},
    {KPixSiz_2, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(PixSiz[2])},
    {KSampleDistance, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(SampleDistance)},
    {KWaveLength, KeyKind::Float, WriteRule::WhenSet, VORN_FIELD(WaveLength)},
    {KDetRot_1, KeyKind::Degree, WriteRule::WhenSet, VORN_FIELD(DetRot[1])},
    {KDetRot_2, KeyKind::Degree, WriteRule::WhenSet, VORN_FIELD(DetRot[2])},
    {KDetRot_3, KeyKind::Degree, WriteRule::WhenSet, VORN_FIELD(DetRot[3])},
    {KTitle, KeyKind::Line, WriteRule::WhenSet, VORN_FIELD(Title)},
    {KTime, KeyKind::Line, WriteRule::WhenSet, VORN_FIELD(Time)},
    {KOrientation, KeyKind::Long, WriteRule::NotDefaultOrPassed, VORN_FIELD(Orientation)},
    {KProjection, KeyKind::Projection, WriteRule::NotDefaultOrPassed,
     VORN_FIELD(Projection)},
    {KAxisType_1, KeyKind::AxisType, WriteRule::NotDefaultOrPassed,
     VORN_FIELD(AxisType[1])},
    {KAxisType_2, KeyKind::AxisType, WriteRule::NotDefaultOrPassed,
     VORN_FIELD(AxisType[2])},
};

#undef VORN_FIELD

// Computed from the table, so a new row is counted without a further edit.
const size_t kStandardKeyCount = sizeof kStandardKeys / sizeof kStandardKeys[0];

namespace {

// The offset counts bytes, hence the step through a char pointer before the typed accessors cast
// the result.
void *field(ImgHeadBlk *pihb, const StandardKey &k) {
  return reinterpret_cast<char *>(pihb) + k.offset;
}

} // namespace

// The caller must pick the accessor that fits k.kind; a row of another kind would be read as the
// wrong structure.
IO_float *float_field(ImgHeadBlk *pihb, const StandardKey &k) {
  return static_cast<IO_float *>(field(pihb, k));
}

IO_line *line_field(ImgHeadBlk *pihb, const StandardKey &k) {
  return static_cast<IO_line *>(field(pihb, k));
}

IO_long *long_field(ImgHeadBlk *pihb, const StandardKey &k) {
  return static_cast<IO_long *>(field(pihb, k));
}

// The interpolation calls name no image or block, so the setting is shared. NewImage makes it
// before the header is built, which means an InitFunction already runs under it.
void set_interpolation(const CmdBlk *pcb) {
  Ipolmode(pcb->AntiAliased.V ? IPOL_ANTIALIASED : IPOL_NORMAL);
  Ipolweight(pcb->VarianceWeight.V ? IPOL_WEIGHTED : IPOL_EQUAL);
  if (pcb->TestBit > 1)
    std::printf("Interpolation mode is set to %s.\n", Ipolmode2str(Ipolmode(0)));
}

void trace_step(const CmdBlk *pcb, const char *step, int blkno, const ImgHeadBlk *pihb,
                const ImgBlk *pib) {
  // Prints only from TestBit 2 upwards. A null command block is allowed and prints nothing, and a
  // null block pointer just leaves out that part.
  if (!pcb || pcb->TestBit <= 1) return;
  std::printf(" -- %s (blkno=%d)\n", step, blkno);
  if (pib) PrintImageBlock(pib);
  if (pihb) PrintImageHeaderBlock(pihb);
}

} // namespace vornimage

namespace {

/* Makes the header list named by p->Header (a template's) the block's own:
 * a copy under the block's own name, which the block releases when it is
 * freed, while the template keeps its list. */
bool own_header_list(ImgHeadBlk *p, int blkno, int *pstatus) {
  char own[IO_len];
  vornimage::header_list_name(own, sizeof own, blkno);
  // Equal names mean that the list already belongs to this block, so there is nothing to copy.
  if (std::strcmp(own, p->Header.V) == 0) return true;
  if (!oxa_new_header(own)) {
    SetVornErrorMessage(own);
    *pstatus = NotEnoughMemoryAvailable;
    return false;
  }
  const char *key = nullptr, *value = nullptr;
  int errval = RoutineSucceeded, status = status_success;
  int ok = oxa_first_header_element(p->Header.V, &key, &value, &errval, &status);
  // The loop ends normally when key becomes null, and early when ok becomes 0. The && below keeps
  // a failed add from being hidden by a successful step to the next element.
  while (ok && key) {
    ok = oxa_add_header_element(own, key, value, &errval, &status) &&
         oxa_next_header_element(p->Header.V, &key, &value, &errval, &status);
  }
  record_external(errval);
  // A partial copy is released and Header.I cleared, so the block does not go on referring to the
  // template's list.
  if (!ok) {
    oxa_free_header(own);
    SetVornErrorMessage(p->Header.V);
    *pstatus = ExternalErrorReport;
    p->Header.I = 0;
    return false;
  }
  // The name changes only after the whole copy, since Header.V is the source name throughout the
  // loop.
  std::memcpy(p->Header.V, own, sizeof own);
  return true;
}

/* Names of the value and variance programs of a block. */
struct ProgramNames {
  // 16 bytes hold the longest name: one letter, up to 10 digits of a 32-bit unsigned number, three
  // letters and the final null make 15.
  char val[16];
  char err[16];
};

// Block 0 gets "oval" and "oerr", block 3 gets "i3val" and "i3err". The block number keeps the
// compiled programs of different blocks apart.
ProgramNames program_names(int blkno) {
  ProgramNames n;
  if (blkno == 0) {
    std::snprintf(n.val, sizeof n.val, "oval");
    std::snprintf(n.err, sizeof n.err, "oerr");
  } else {
    std::snprintf(n.val, sizeof n.val, "i%uval", static_cast<unsigned>(blkno));
    std::snprintf(n.err, sizeof n.err, "i%uerr", static_cast<unsigned>(blkno));
  }
  return n;
}

/* Evaluates the option texts of one block for the image numbers num; each
 * returns false after a failure (the status tells which). */
struct Balance {
  CmdBlk *pcb;
  ImgBlk *ib;
  // Indexed by block number, like ib. All pointers here are borrowed from the caller.
  long *num;
  int blkno;
  int *pstatus;

  // An unset option leaves the value alone and counts as success. A set one is evaluated into a
  // local first, so a failure keeps the old value. The flag -1 marks a value from an option, while
  // 1 stands for one from a file, a template or a default.
  bool flt(const IO_flexp &option, IO_float *value) {
    if (!option.I) return true;
    float v = floatkeyvalue(option.V, pcb, ib, num, blkno, pstatus);
    if (*pstatus != Success) return false;
    *value = IO_float{v, -1};
    return true;
  }
  bool lng(const IO_lvexp &option, IO_long *value) {
    if (!option.I) return true;
    long v = longkeyvalue(option.V, pcb, ib, num, blkno, pstatus);
    if (*pstatus != Success) return false;
    *value = IO_long{v, -1};
    return true;
  }
  /* A title or time: the whole values of the keys. */
  bool line(const IO_line &option, IO_line *value) {
    if (!option.I) return true;
    // Evaluated into a local buffer, so a failure leaves the old text and flag untouched.
    char text[IO_len];
    if (!linekeyvalue(text, sizeof text, option.V, 0, pcb, ib, num, blkno, pstatus))
      return false;
    std::memcpy(value->V, text, sizeof text);
    value->I = -1;
    return true;
  }
  /* A program of nvar variables (the names var1, var2) under the name
   * `name`; the text must be one expression (up to an optional comma). */
  bool program(const IO_flexp &option, IO_prog *value, const char *name, int nvar,
               const char *var1, const char *var2) {
    if (!option.I) return true;
    int errval = NumSuccess;
    /* A compiled program lives under its name: release this block's own
     * one before a new one replaces it. */
    if (value->V) {
      num_rmprog(value->V, &errval);
      // Cleared at once, because the steps below may fail and the field must not keep pointing to
      // the released program.
      value->V = nullptr;
    }
    char text[IO_len];
    if (!linekeyvalue(text, sizeof text, option.V, 1, pcb, ib, num, blkno, pstatus))
      return false;
    EditLine(EditComment | EditRemoveWhite, text);
    const char *tail = nullptr;
    NumProg *prog = nvar == 1 ? num_str2prog(name, text, &tail, &errval, 1, var1)
                              : num_str2prog(name, text, &tail, &errval, 2, var1, var2);
    *pstatus = errval2status(errval);
    // The tail is where compilation stopped. At the end of the text or at a comma the program is
    // accepted and the rest ignored; at any other character it is released and the status set to
    // Failed.
    if (*pstatus == Success && tail && *tail != '\0' && *tail != ',') {
      num_rmprog(prog, &errval);
      prog = nullptr;
      *pstatus = Failed;
    }
    if (*pstatus != Success) {
      // Reports the option as it was given, not the text after key replacement and editing.
      SetVornErrorMessage(option.V);
      return false;
    }
    *value = IO_prog{prog, -1};
    return true;
  }
};

} // namespace

// Applies the options of block blkno over the values already in its header block, so file or
// template values must be in place before the call. It returns at the first failure, and fields
// handled before that keep their new values.
void balance_header_block(CmdBlk *pcb, int blkno, long *num, ImgBlk *ib, ImgHeadBlk *ihb,
                          int *pstatus) {
  *pstatus = Success;
  ImgHeadBlk *p = &ihb[blkno];
  const ImgBlk *b = &ib[blkno];
  const ProgramNames names = program_names(blkno);
  Balance bal{pcb, ib, num, blkno, pstatus};

  p->ImNum = num[blkno];
  p->Stream = b->Stream;
  p->StreamOpenMode = b->StreamOpenMode;

  // Dim has no flag of its own, so each dimension passes through a temporary IO_long. Without an
  // option the old number comes back unchanged.
  for (int k = 0; k <= 2; k++) {
    IO_long dim{p->Dim[k], 0};
    if (!bal.lng(b->Dim[k], &dim)) return;
    p->Dim[k] = dim.V;
  }
  if (!bal.flt(b->MinClip, &p->MinClip) || !bal.flt(b->MaxClip, &p->MaxClip) ||
      !bal.flt(b->Const, &p->Const) || !bal.flt(b->Factor, &p->Factor))
    return;
  // The names serve both as program names and as variable names. For block 2 the program i2val
  // computes from i2val, and i2err computes from i2val and i2err.
  if (!bal.program(b->Val, &p->Val, names.val, 1, names.val, nullptr) ||
      !bal.program(b->ErrVal, &p->ErrVal, names.err, 2, names.val, names.err))
    return;
  for (int k = 0; k <= 2; k++)
    if (!bal.lng(b->Bin[k], &p->Bin[k])) return;
  for (int k = 0; k <= 2; k++)
    if (!bal.lng(b->Gnaw[k], &p->Gnaw[k])) return;
  // The shift options belong to the command block, not to an image block, and apply to block 0
  // only.
  if (blkno == 0)
    for (int k = 0; k <= 2; k++)
      if (!bal.flt(pcb->Shift[k], &p->Shift[k])) return;

  /* Dummy and tolerance: a file value, else 0; an option over both. */
  if (!p->Dummy.I) {
    // Without a dummy, a tolerance from the file has nothing to refer to, so both values are
    // replaced together.
    p->Dummy = IO_float{0.0f, 1};
    p->DDummy = IO_float{MinDDummy, 1};
  }
  // A missing tolerance is derived from the dummy, and a given one is raised to at least DDSET of
  // the dummy.
  if (!p->DDummy.I)
    p->DDummy = IO_float{DDSET(p->Dummy.V), 1};
  else
    p->DDummy.V = std::max(p->DDummy.V, DDSET(p->Dummy.V));
  if (b->Dummy.I) {
    // A new dummy makes the old tolerance meaningless, so it is derived again. This must come
    // before the DDummy option, which would otherwise be overwritten.
    if (!bal.flt(b->Dummy, &p->Dummy)) return;
    p->DDummy = IO_float{DDSET(p->Dummy.V), -1};
  }
  /* an explicit tolerance may be smaller than DDSET */
  if (!bal.flt(b->DDummy, &p->DDummy)) return;

  // The defaults carry flag 1 and are set before the options, which then replace them with flag
  // -1.
  for (int k = 0; k <= 2; k++)
    if (!p->Offset[k].I) p->Offset[k] = IO_float{0.0f, 1};
  for (int k = 0; k <= 2; k++) {
    if (!bal.flt(b->Offset[k], &p->Offset[k]) || !bal.flt(b->Center[k], &p->Center[k]) ||
        !bal.flt(b->BinSiz[k], &p->BinSiz[k]) || !bal.flt(b->PixSiz[k], &p->PixSiz[k]))
      return;
    // This option already holds a number, so no expression is evaluated.
    if (b->AxisType[k].I) p->AxisType[k] = IO_long{b->AxisType[k].V, -1};
  }
  if (!bal.flt(b->SampleDistance, &p->SampleDistance) ||
      !bal.flt(b->WaveLength, &p->WaveLength))
    return;
  for (int k = 0; k <= 3; k++)
    if (!bal.flt(b->DetRot[k], &p->DetRot[k])) return;
  if (!bal.line(b->Title, &p->Title) || !bal.line(b->Time, &p->Time)) return;
  if (!bal.lng(b->Orientation, &p->Orientation)) return;
  // rori follows the orientation only when an option sets it; an orientation from a file or
  // template leaves rori as it was.
  if (b->Orientation.I) p->rori = p->Orientation.V;
  if (b->Projection.I) p->Projection = IO_long{b->Projection.V, -1};
}

void BalanceHeaderBlock(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                        int *pstatus) {
  // Records the entry and then does the work. new_image_header calls balance_header_block directly
  // and so stays under the name of its own caller.
  enter(pcb, "BalanceHeaderBlock", blkno, nullptr);
  balance_header_block(pcb, blkno, num, ib, ihb, pstatus);
}

// Flags are reduced to 0 or 1, so a value that came from an option of the source counts as an
// ordinary given value in the copy. Unset values are copied too and clear a set value in the
// target.
void geo_header_copy(const ImgHeadBlk *pin, ImgHeadBlk *pout) {
  auto copy_float = [](const IO_float &in, IO_float *out) {
    *out = IO_float{in.V, in.I ? 1 : 0};
  };
  auto copy_long = [](const IO_long &in, IO_long *out) {
    *out = IO_long{in.V, in.I ? 1 : 0};
  };
  for (int k = 0; k <= 2; k++) {
    copy_float(pin->Offset[k], &pout->Offset[k]);
    copy_float(pin->Center[k], &pout->Center[k]);
    copy_float(pin->BinSiz[k], &pout->BinSiz[k]);
    copy_float(pin->PixSiz[k], &pout->PixSiz[k]);
    copy_long(pin->AxisType[k], &pout->AxisType[k]);
  }
  copy_float(pin->SampleDistance, &pout->SampleDistance);
  copy_float(pin->WaveLength, &pout->WaveLength);
  for (int k = 0; k <= 3; k++)
    copy_float(pin->DetRot[k], &pout->DetRot[k]);
  copy_long(pin->Orientation, &pout->Orientation);
  copy_long(pin->Projection, &pout->Projection);
}

void GeoHeaderCopy(ImgHeadBlk *ihb, int blkin, int blkout) {
  enter(nullptr, "GeoHeaderCopy", blkout, nullptr);
  geo_header_copy(&ihb[blkin], &ihb[blkout]);
}

void template_header_block(long ImageNumber, long LoopCount, long ActualLoopCount,
                           size_t ImgByteLen, const long *Dim, float *Data,
                           const ImgHeadBlk *pin, ImgHeadBlk *pout) {
  pout->ImNum = ImageNumber;
  pout->Stream = -1;
  pout->StreamOpenMode = 0;
  pout->LoopCount = LoopCount;
  pout->ActualLoopCount = ActualLoopCount;
  pout->ImgByteLen = ImgByteLen;
  for (int k = 0; k <= 2; k++)
    pout->Dim[k] = Dim[k];
  pout->Data = Data; /* a reference */
  pout->DoNotScale = pin->DoNotScale;

  /* the name of the template's header list, not the list itself */
  pout->Header.I = pin->Header.I ? 1 : 0;
  std::snprintf(pout->Header.V, sizeof pout->Header.V, "%s", pin->Header.V);

  /* neutral conditioning: the template's own was applied to it already */
  ImgHeadBlk neutral;
  // The function takes an array and an index, so the single local block is passed as block 0.
  // Taking the values from there keeps the neutral settings defined in one place.
  init_header_block(&neutral, 0);
  pout->rori = neutral.rori;
  pout->MinClip = neutral.MinClip;
  pout->MaxClip = neutral.MaxClip;
  pout->Const = neutral.Const;
  pout->Factor = neutral.Factor;
  pout->Val = neutral.Val;
  pout->ErrVal = neutral.ErrVal;
  for (int k = 0; k <= 2; k++) {
    pout->Bin[k] = neutral.Bin[k];
    pout->Gnaw[k] = neutral.Gnaw[k];
    pout->Shift[k] = neutral.Shift[k];
  }

  pout->Dummy = IO_float{pin->Dummy.V, pin->Dummy.I ? 1 : 0};
  pout->DDummy = IO_float{pin->DDummy.V, pin->DDummy.I ? 1 : 0};
  // The whole text structure is copied first, and then its flag is reduced to 0 or 1 like the
  // others.
  pout->Title = pin->Title;
  pout->Title.I = pin->Title.I ? 1 : 0;
  pout->Time = pin->Time;
  pout->Time.I = pin->Time.I ? 1 : 0;
  geo_header_copy(pin, pout);
}

// Fills only what is still unset. Dummy comes first because the default tolerance is derived from
// it.
void set_output_header_defaults(ImgHeadBlk *pihb) {
  if (!pihb->Dummy.I) pihb->Dummy = IO_float{0.0f, 1};
  if (!pihb->DDummy.I) pihb->DDummy = IO_float{DDSET(pihb->Dummy.V), 1};
  for (int k = 1; k <= 2; k++)
    if (!pihb->Offset[k].I) pihb->Offset[k] = IO_float{0.0f, 1};
}

void new_image_header(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                      ImgHeadBlk *ptemplate, VornImageFunction InitFunction,
                      int *pstatus) {
  *pstatus = Success;
  const long memory = ib[blkno].Memory.V;
  const long n = num[blkno];
  ImgHeadBlk *p = &ihb[blkno];

  init_header_block(ihb, blkno);
  trace_step(pcb, "init_header_block", blkno, p, nullptr);
  if (ptemplate) {
    template_header_block(n, 0, 0, 0, ptemplate->Dim, nullptr, ptemplate, p);
    if (p->Header.I && !own_header_list(p, blkno, pstatus)) return;
    trace_step(pcb, "template_header_block", blkno, p, nullptr);
  }
  balance_header_block(pcb, blkno, num, ib, ihb, pstatus);
  if (*pstatus != Success) return;
  trace_step(pcb, "balance_header_block", blkno, p, &ib[blkno]);
  if (InitFunction) {
    InitFunction(pcb, num, ihb, pstatus);
    if (*pstatus != Success) return;
    trace_step(pcb, "InitFunction", blkno, p, nullptr);
  }
  if (p->Orientation.V < 1 || p->Orientation.V > 16) {
    *pstatus = InvalidOrientation;
    return;
  }
  p->Stream = ib[blkno].Stream;
  p->StreamOpenMode = ib[blkno].StreamOpenMode;

  if (p->StreamOpenMode & IO_FileProtect) {
    *pstatus = FileProtected; /* a write-protected file takes no new image */
    return;
  }
  if (p->StreamOpenMode & vornimage::kNoAccess) {
    p->I = 1; /* nothing on disk to check */
    return;
  }
  if (p->Stream < 0) return; /* absent, status Success */

  int errval = RoutineSucceeded, status = status_success;
  int exists = oxa_test_header(p->Stream, n, memory, &errval, &status);
  record_external(errval);
  if (status != status_success && errval != CouldNotFindHeader) {
    *pstatus = ExternalErrorReport;
    return;
  }
  if (exists && (p->StreamOpenMode & IO_ImageProtect)) {
    /* say how to write anyway: the block's open-mode option */
    char option[16];
    if (blkno == 0)
      std::snprintf(option, sizeof option, "-omod");
    else
      std::snprintf(option, sizeof option, "-i%dmod", blkno);
    char message[2 * IO_len + 256];
    std::snprintf(message, sizeof message,
                  "%s, image %ld, memory %ld: the image exists already; give %s n to "
                  "write a new file in place of this one, or %s a to write into it "
                  "(images of the same numbers are replaced)",
                  ib[blkno].FileName, n, memory, option, option);
    SetVornErrorMessage(message);
    *pstatus = ImageProtected;
    return;
  }
  p->I = 1;
  if (p->Header.I) { /* the passed input header goes into the new image's */
    errval = RoutineSucceeded;
    status = status_success;
    oxa_write_header(p->Stream, n, memory, p->Header.V, &errval, &status);
    record_external(errval);
    if (status != status_success) {
      p->I = 0;
      *pstatus = ExternalErrorReport;
    }
  }
}

namespace {

/* Entry of NewImage and NewImageHeader: the full name of the block's file
 * is the message. */
void enter_new(CmdBlk *pcb, ImgBlk *ib, int blkno, const char *routine) {
  char full[FILENAME_MAXLEN + 1];
  // Falls back to the stored name when no full name can be formed, so the message still identifies
  // the file.
  const char *name =
      filename_full(full, sizeof full, ib[blkno].FileName) ? full : ib[blkno].FileName;
  enter(pcb, routine, blkno, name);
}

} // namespace

void NewImageHeader(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
                    ImgHeadBlk *ptemplate, VornImageFunction InitFunction, int *pstatus) {
  *pstatus = Success;
  enter_new(pcb, ib, blkno, "NewImageHeader");
  new_image_header(pcb, ib, blkno, num, ihb, ptemplate, InitFunction, pstatus);
}

void NewImage(CmdBlk *pcb, ImgBlk *ib, int blkno, long *num, ImgHeadBlk *ihb,
              ImgHeadBlk *ptemplate, VornImageFunction InitFunction, int *pstatus) {
  *pstatus = Success;
  enter_new(pcb, ib, blkno, "NewImage");
  vornimage::set_interpolation(pcb);
  const int variance = pcb->CreateVariance.V && ib[blkno].Memory.V > 0;

  new_image_header(pcb, ib, blkno, num, ihb, ptemplate, InitFunction, pstatus);
  if (*pstatus != Success) return;
  ImgHeadBlk *p = &ihb[blkno];
  if (p->StreamOpenMode & IO_DontReadData) return;
  if (pcb->TestBit > 1) std::printf(" -- alloc_image_memory (blkno=%d)\n", blkno);
  /* An image function that sets its new outputs itself fills the arrays,
   * or takes an input's array in place of a data array of the image's own
   * (FillImage, TakeImageData). */
  const bool by_function = pcb->MainSetsOutput != 0;
  vornimage::alloc_image_arrays(p->Dim[1], p->Dim[2], p, !by_function, p->Dummy.V,
                                !by_function, variance, VarDummy, !by_function, pstatus);
  /* an image without its arrays is not present */
  if (*pstatus != Success) p->I = 0;
  else if (by_function)
    p->ArraysUnset = 1;
}
