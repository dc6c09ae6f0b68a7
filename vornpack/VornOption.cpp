/*
 * VornOption.cpp: the option model: block defaults, option tables and the
 * definition of a main program's own options.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornOption.h"
#include "vornpack/VornOption_int.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vornpack/VornError.h"

namespace {

// Fills the command block, the image blocks and two lookup tables with defaults, and connects each
// option code to the record that takes its value. Constant tables pair a slot number with a code,
// a kind, a parameter count and a small function giving the record's address. InitOptions copies
// codes and kinds into the descriptor tables inside the command block, and the Def...Option calls
// then name free user slots there. At parse time GetOption turns a code into a slot, and
// cmd_option or img_option turns that slot into a record address. The Def...Option calls must
// follow InitOptions, which clears both tables first.
const char *const kVornOptionVersion = "VornOption : V1.0 2012-01-31";

/* Code of the table header entry. */
const char *const kTableHeaderCode = "Cmd";

/* Exit codes of the programming errors of a main program.  A table that is
 * too short is a failure like any other and must not end with status 0. */
const int kOptionSetupExit = -1;

/* One option: its slot, code, kind, parameter count and the first of the
 * npar records of its block that it stores into (none for -test and -h,
 * which act at once). */
template <typename Block> struct OptEntry {
  int slot;
  const char *code;
  int ptyp;
  int npar;
  // Null when the option has no record. The result is a bare address, so ptyp is the only clue to
  // the record type behind it: kind and member must agree in each entry.
  void *(*field)(Block *);
};

// A lambda without captures converts to a plain function pointer, so one constant table serves
// every block instance and the address is worked out only when a block is given.
#define CMD_FIELD(member) [](CmdBlk *b) -> void * { return &b->member; }
#define IMG_FIELD(member) [](ImgBlk *b) -> void * { return &b->member; }

/* Fixed entries of the command-option table. */
const OptEntry<CmdBlk> kCmdOptions[] = {
    {CmdTest, "test", OptKindFlag, 0, nullptr},
    {CmdHelp, "h", OptKindFlag, 0, CMD_FIELD(Help)},
    {CmdPrompt, "p", OptKindFlag, 0, CMD_FIELD(Prompt)},
    {CmdShift, "shft", OptKindFlexp, 2, CMD_FIELD(Shift[1])},
    {CmdRSys, "rsys", OptKindSys, 1, CMD_FIELD(RSys)},
    {CmdUSys, "usys", OptKindSys, 1, CMD_FIELD(USys)},
    {CmdGeneralBlock, "gblk", OptKindFlag, 0, CMD_FIELD(GeneralBlock)},
    {CmdPassHeader, "pass", OptKindFlag, 0, CMD_FIELD(PassHeader)},
    {CmdCreateVariance, "var", OptKindFlag, 0, CMD_FIELD(CreateVariance)},
    {CmdAntiAliased, "aa", OptKindFlag, 0, CMD_FIELD(AntiAliased)},
    {CmdVarianceWeight, "vw", OptKindFlag, 0, CMD_FIELD(VarianceWeight)},
    {CmdOutputDataType, "type", OptKindLong, 1, CMD_FIELD(OutputDataType)},
    {CmdOutputDataValueOffset, "dvo", OptKindLong, 1, CMD_FIELD(OutputDataValueOffset)},
    {CmdOutputCompression, "cmpr", OptKindLong, 1, CMD_FIELD(OutputCompression)},
    {CmdBslInputByteOrder, "bibo", OptKindLong, 1, CMD_FIELD(BslInputByteOrder)},
    {CmdAdd, "add", OptKindLong, 1, CMD_FIELD(Add)},
    {CmdIPMin, "pmin", OptKindFloat, 1, CMD_FIELD(IPMin)},
    {CmdMaxLineWidth, "mlw", OptKindLong, 1, CMD_FIELD(MaxLineWidth)},
    {CmdMinHeaderSize, "mhs", OptKindLong, 1, CMD_FIELD(MinHeaderSize)},
    {CmdCommonOrientation, "cori", OptKindFlag, 0, CMD_FIELD(CommonOrientation)},
};

/* Ranges of user slots of the command-option table, codes left empty. */
struct OptRange {
  int first;
  int count;
  int ptyp;
  int npar;
  void *(*field)(CmdBlk *); /* the record of the first slot */
  size_t size;              /* of one record */
};

// Each range must span the slots the enum reserves for it, for example CmdNum 81 with 10 entries
// covers 81-90. No Def...Option call names the Flexp and Lvexp slots, so their codes stay empty.
const OptRange kCmdUserRanges[] = {
    {CmdArg, IO_MaxFloatOpt, OptKindFloat, 1, CMD_FIELD(Arg[0]), sizeof(IO_float)},
    {CmdFlexp, IO_MaxFlexpOpt, OptKindFlexp, 1, CMD_FIELD(Flexp[0]), sizeof(IO_flexp)},
    {CmdNum, IO_MaxIntOpt, OptKindLong, 1, CMD_FIELD(Num[0]), sizeof(IO_long)},
    {CmdLvexp, IO_MaxLvexpOpt, OptKindLvexp, 1, CMD_FIELD(Lvexp[0]), sizeof(IO_lvexp)},
    {CmdLin, IO_MaxLineOpt, OptKindLine, 1, CMD_FIELD(Lin[0]), sizeof(IO_line)},
    {CmdFlg, IO_MaxFlagOpt, OptKindFlag, 0, CMD_FIELD(Flg[0]), sizeof(IO_long)},
};

/* The image-option table. */
const OptEntry<ImgBlk> kImgOptions[] = {
    {ImgOpenMode, "mod", OptKindMode, 1, IMG_FIELD(OpenMode)},
    {ImgName, "nam", OptKindLine, 1, IMG_FIELD(Name)},
    {ImgMemory, "mem", OptKindLong, 1, IMG_FIELD(Memory)},
    {ImgFirst, "fst", OptKindLong, 1, IMG_FIELD(First)},
    {ImgLast, "lst", OptKindLong, 1, IMG_FIELD(Last)},
    {ImgInc, "inc", OptKindLong, 1, IMG_FIELD(Inc)},
    {ImgMinClip, "min", OptKindFlexp, 1, IMG_FIELD(MinClip)},
    {ImgMaxClip, "max", OptKindFlexp, 1, IMG_FIELD(MaxClip)},
    {ImgConst, "con", OptKindFlexp, 1, IMG_FIELD(Const)},
    {ImgFactor, "fac", OptKindFlexp, 1, IMG_FIELD(Factor)},
    {ImgVal, "val", OptKindFlexp, 1, IMG_FIELD(Val)},
    {ImgErrVal, "err", OptKindFlexp, 1, IMG_FIELD(ErrVal)},
    {ImgBin, "bin", OptKindLvexp, 2, IMG_FIELD(Bin[1])},
    {ImgAve, "ave", OptKindFlag, 0, IMG_FIELD(Ave)},
    {ImgGnaw, "gna", OptKindLvexp, 2, IMG_FIELD(Gnaw[1])},
    {ImgTitle, "tit", OptKindLine, 1, IMG_FIELD(Title)},
    {ImgTime, "time", OptKindLine, 1, IMG_FIELD(Time)},
    {ImgDim, "dim", OptKindLvexp, 2, IMG_FIELD(Dim[1])},
    {ImgDummy, "dum", OptKindFlexp, 1, IMG_FIELD(Dummy)},
    {ImgDDummy, "ddum", OptKindFlexp, 1, IMG_FIELD(DDummy)},
    {ImgOffset, "off", OptKindFlexp, 2, IMG_FIELD(Offset[1])},
    {ImgCenter, "cen", OptKindFlexp, 2, IMG_FIELD(Center[1])},
    {ImgBinSiz, "bis", OptKindFlexp, 2, IMG_FIELD(BinSiz[1])},
    {ImgPixSiz, "pix", OptKindFlexp, 2, IMG_FIELD(PixSiz[1])},
    {ImgSampleDistance, "dis", OptKindFlexp, 1, IMG_FIELD(SampleDistance)},
    {ImgWaveLength, "wvl", OptKindFlexp, 1, IMG_FIELD(WaveLength)},
    {ImgDetRot, "rot", OptKindFlexp, 3, IMG_FIELD(DetRot[1])},
    {ImgOrientation, "ori", OptKindLvexp, 1, IMG_FIELD(Orientation)},
    {ImgProjection, "pro", OptKindPro, 1, IMG_FIELD(Projection)},
    {ImgAxisType, "axis", OptKindAxis, 2, IMG_FIELD(AxisType[1])},
};

/* Start value of the minimum valid fraction of area sums and interpolation. */
const float kDefaultIPMin = 0.5f;

/* Defaults of the image blocks. */
const char *const kDefaultName = "datafile.oxa";
const long kDefaultOpenMode = IO_ImageProtect; /* "a+ip" */
// Same number as IO_ProVorn; the two must stay equal.
const long kProjectionVorn = 1;
// Same number as IO_AxisDistance.
const long kAxisTypeDistance = 1;
const long kNoCompression = 1;
// Same number as IO_Image, the second of the reference systems.
const long kReferenceImage = 2;

// dst must have room for IO_len bytes; a longer text is cut to 255 characters. src must not be
// null. The "%s" format keeps percent signs in the text, such as file name patterns, from being
// read as conversions.
void set_text(char *dst, const char *src) {
  std::snprintf(dst, IO_len, "%s", src);
}

// For any record whose V is a text array. The inner call picks the plain char overload, since a
// non-template function wins over an equally good template. I = 0 marks the value as a default,
// not one set by the user.
template <typename Rec> void set_text(Rec *rec, const char *value) {
  set_text(rec->V, value);
  rec->I = 0;
}

void set_long(IO_long *rec, long value) {
  rec->V = value;
  rec->I = 0;
}

/* A coordinate array: element 0 holds the number of coordinates. */
template <typename Rec, size_t N>
void set_coords(Rec (&rec)[N], const char *count, const char *value) {
  // N is deduced from the array, but the count is passed as text, so the caller must keep it at
  // N-1: Bin[3] takes "2" and DetRot[4] takes "3". Bin then holds "2", "1", "1".
  set_text(&rec[0], count);
  for (size_t i = 1; i < N; i++)
    set_text(&rec[i], value);
}

// Clearing the first character is enough, because comparisons stop at the terminator and an empty
// code marks the slot as unused.
void clear_descriptor(OptDsc *d) {
  d->code[0] = '\0';
  d->ptyp = 0;
  d->npar = 0;
}

void set_descriptor(OptDsc *d, const char *code, int ptyp, int npar) {
  std::snprintf(d->code, IO_CodeLen, "%s", code);
  d->ptyp = ptyp;
  d->npar = npar;
}

/* Lower-case copy of `name`, cut to a code's length. */
void make_code(const char *name, char code[IO_CodeLen]) {
  size_t i = 0;
  // A null name gives the empty code. The cast to unsigned char is needed because tolower is
  // undefined for negative char values other than EOF. At most 4 characters are copied, so
  // "Verbose" becomes "verb".
  for (; name && name[i] && i < IO_CodeLen - 1; i++)
    code[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  code[i] = '\0';
}

/* Common part of the Def...Option calls. */
void define_user_option(CmdBlk *pcb, const char *name, int no, int max, int first_slot,
                        int ptyp, int npar, const char *noname) {
  // max is exclusive. Without this test a number too large would land in the next range: integer
  // option 10 would be slot 91, the first Lvexp slot.
  if (no < 0 || no >= max) {
    std::printf("%s%s, %s = %d \n", "ERROR: Option definition failed: ", name ? name : "",
                noname, no);
    std::fflush(stdout);
    std::exit(kOptionSetupExit);
  }
  // Must come before the code is stored, or the new option would be found as its own duplicate.
  if (CheckOptionDuplication(pcb, name)) {
    std::printf("%s-%s\n", "ERROR: Option duplicated or reserved: ", name ? name : "");
    std::fflush(stdout);
    std::exit(kOptionSetupExit);
  }
  char code[IO_CodeLen];
  make_code(name, code);
  // The number within the kind becomes a table slot: integer option 2 goes to 81 + 2 = 83, which
  // cmd_option later maps back to Num[2].
  set_descriptor(&pcb->co[first_slot + no], code, ptyp, npar);
}

} // namespace

void InitCommandBlock(const char *mhlp, const char *mvers, void *mdat, int rjctnum,
                      ImgBlk ib[], int ib_len, CmdBlk *pcb) {
  pcb->MainName = nullptr;
  pcb->MainVersion = mvers;
  pcb->MainHelp = mhlp;
  pcb->MainData = mdat;
  pcb->MainSetsOutput = 0;
  pcb->argc = 0;
  pcb->argv = nullptr;
  pcb->parg_no = nullptr;
  pcb->infile = stdin;
  for (OptDsc &d : pcb->co)
    clear_descriptor(&d);
  for (OptDsc &d : pcb->io)
    clear_descriptor(&d);
  pcb->ib = ib;
  pcb->ImgBlkLen = ib_len;
  pcb->RejectNum = rjctnum;
  pcb->Cycles = 0;
  pcb->TestBit = 0;
  set_long(&pcb->Help, 0);
  set_long(&pcb->Prompt, 1);
  set_long(&pcb->RSys, kReferenceImage);
  set_long(&pcb->USys, kReferenceImage);
  set_long(&pcb->GeneralBlock, 0);
  set_long(&pcb->PassHeader, 0);
  set_long(&pcb->CreateVariance, 0);
  set_long(&pcb->AntiAliased, 0);
  set_long(&pcb->VarianceWeight, 0);
  set_long(&pcb->OutputDataType, 0);
  set_long(&pcb->OutputDataValueOffset, 0);
  set_long(&pcb->OutputCompression, kNoCompression);
  set_long(&pcb->BslInputByteOrder, 0);
  set_long(&pcb->MaxLineWidth, 0);
  set_long(&pcb->MinHeaderSize, 0);
  set_long(&pcb->CommonOrientation, 0);
  set_long(&pcb->Add, 1);
  pcb->IPMin.V = kDefaultIPMin;
  pcb->IPMin.I = 0;
  set_long(&pcb->Ave, 0);
  set_text(&pcb->Shift[0], "2.0");
  set_text(&pcb->Shift[1], "0.0");
  set_text(&pcb->Shift[2], "0.0");
  for (IO_float &a : pcb->Arg)
    a = IO_float{0.0f, 0};
  for (IO_flexp &e : pcb->Flexp)
    set_text(&e, "");
  for (IO_long &n : pcb->Num)
    set_long(&n, 0);
  for (IO_lvexp &e : pcb->Lvexp)
    set_text(&e, "");
  for (IO_line &l : pcb->Lin)
    set_text(&l, "");
  for (IO_long &f : pcb->Flg)
    set_long(&f, 0);
}

// blkno is not checked and must be a valid index of ib. Stream is set to -1 without closing
// anything, so a block must not be reset while it holds an open stream.
void InitImageBlock(ImgBlk ib[], int blkno) {
  ImgBlk *b = &ib[blkno];
  b->blkno = blkno;
  b->Stream = -1;
  b->StreamOpenMode = 0;
  b->FileNumber = 1;
  b->LoopNumber = 1;
  b->FileName[0] = '\0';
  set_text(&b->Name, kDefaultName);
  // The file number records have no slot in the image table; they are separate from First, Last
  // and Inc, which have the codes "fst", "lst" and "inc".
  set_long(&b->FFirst, 1);
  set_long(&b->FLast, 1);
  set_long(&b->FInc, 1);
  set_long(&b->OpenMode, kDefaultOpenMode);
  set_long(&b->Memory, 1);
  set_long(&b->First, 1);
  set_long(&b->Last, 1);
  set_long(&b->Inc, 1);
  // The limits are kept as expression text, as are the other IO_flexp defaults; the infinite pair
  // leaves the value range open on both sides.
  set_text(&b->MinClip, "-inf");
  set_text(&b->MaxClip, "inf");
  set_text(&b->Const, "0.0");
  set_text(&b->Factor, "1.0");
  set_text(&b->Val, "1.0");
  set_text(&b->ErrVal, "0.0");
  set_coords(b->Bin, "2", "1");
  set_long(&b->Ave, 1);
  set_coords(b->Gnaw, "2", "0");
  set_text(&b->Title, "");
  set_text(&b->Time, "");
  set_coords(b->Dim, "2", "1");
  set_text(&b->Dummy, "0.0");
  set_text(&b->DDummy, "0.5");
  set_coords(b->Offset, "2", "0");
  set_coords(b->Center, "2", "0");
  set_coords(b->BinSiz, "2", "1");
  set_coords(b->PixSiz, "2", "1");
  set_text(&b->SampleDistance, "1");
  set_text(&b->WaveLength, "1e-10");
  set_coords(b->DetRot, "3", "0");
  set_text(&b->Orientation, "1");
  set_long(&b->Projection, kProjectionVorn);
  // These records hold numbers, so set_coords, which writes text, cannot fill them. Element 0 is 0
  // here, and the option "axis" stores from element 1 on.
  set_long(&b->AxisType[0], 0);
  set_long(&b->AxisType[1], kAxisTypeDistance);
  set_long(&b->AxisType[2], kAxisTypeDistance);
}

void InitCommandOptions(OptDsc co[], int cl) {
  // The last user slot is 120 and entry 121 must exist as the empty end entry, hence at least 122
  // descriptors.
  if (cl < IO_CmdOptLen) {
    std::printf("ERROR: Command option array too short\n");
    std::fflush(stdout);
    std::exit(kOptionSetupExit);
  }
  // Clears the whole array, including entries beyond the required length, so that the end entry
  // and spare slots have an empty code. Codes given earlier by Def...Option calls are lost.
  for (int i = 0; i < cl; i++)
    clear_descriptor(&co[i]);
  // The header's npar is not a parameter count but the search limit: CmdOptEnd = 121 makes
  // GetOption look at slots 1 to 120.
  set_descriptor(&co[0], kTableHeaderCode, OptKindFlag, CmdOptEnd);
  for (const OptEntry<CmdBlk> &e : kCmdOptions)
    set_descriptor(&co[e.slot], e.code, e.ptyp, e.npar);
  for (const OptRange &r : kCmdUserRanges)
    for (int i = 0; i < r.count; i++)
      set_descriptor(&co[r.first + i], "", r.ptyp, r.npar);
}

void InitImageOptions(OptDsc io[], int il) {
  // Slots 1 to 30 hold options, 0 is the header and 31 the end entry, which makes 32.
  if (il < IO_ImgOptLen) {
    std::printf("ERROR: Image option array too short\n");
    std::fflush(stdout);
    std::exit(kOptionSetupExit);
  }
  for (int i = 0; i < il; i++)
    clear_descriptor(&io[i]);
  set_descriptor(&io[0], kTableHeaderCode, OptKindFlag, ImgOptEnd);
  for (const OptEntry<ImgBlk> &e : kImgOptions)
    set_descriptor(&io[e.slot], e.code, e.ptyp, e.npar);
}

// Works from the constant tables and not from pcb->co, so it does not depend on the descriptors.
// An unknown slot gives null with kind and count 0.
void *vornoption::cmd_option(CmdBlk *pcb, int slot, int *pptyp, int *pnpar) {
  *pptyp = *pnpar = 0;
  for (const OptEntry<CmdBlk> &e : kCmdOptions)
    if (e.slot == slot) {
      *pptyp = e.ptyp;
      *pnpar = e.npar;
      // "test" has no record and also gives null, but with kind OptKindFlag; a caller tells it
      // from an unknown slot by the kind.
      return e.field ? e.field(pcb) : nullptr;
    }
  for (const OptRange &r : kCmdUserRanges)
    if (slot >= r.first && slot < r.first + r.count) {
      *pptyp = r.ptyp;
      *pnpar = r.npar;
      // The record type is known only by its size, so the step is made in bytes. Slot 83 lies in
      // the range starting at 81, giving the address of Num[0] plus 2 records, which is Num[2].
      return static_cast<char *>(r.field(pcb)) +
             static_cast<size_t>(slot - r.first) * r.size;
    }
  return nullptr;
}

void *vornoption::img_option(ImgBlk *pib, int slot, int *pptyp, int *pnpar) {
  *pptyp = *pnpar = 0;
  for (const OptEntry<ImgBlk> &e : kImgOptions)
    if (e.slot == slot) {
      *pptyp = e.ptyp;
      *pnpar = e.npar;
      // Called without a null test because each image entry has a field; an entry without one
      // would need the test made in cmd_option. For arrays the address is that of element 1, so
      // slot 13 gives Bin[1] with a count of 2.
      return e.field(pib);
    }
  return nullptr;
}

void InitOptions(const char *mainhelp, const char *mainvers, void *maindata, int rjctnum,
                 CmdBlk *pcb, ImgBlk ib[], int ib_len) {
  // Must run before the two table calls below, because it clears both tables.
  InitCommandBlock(mainhelp, mainvers, maindata, rjctnum, ib, ib_len, pcb);
  for (int i = 0; i < ib_len; i++)
    InitImageBlock(ib, i);
  InitCommandOptions(pcb->co, IO_CmdOptLen);
  InitImageOptions(pcb->io, IO_ImgOptLen);
}

int CheckOptionDuplication(const CmdBlk *pcb, const char *name) {
  char code[IO_CodeLen];
  // The name is cut and lowered before comparing, so "verbose" and "Verbatim" collide as "verb",
  // and "Output" is refused for its first letter.
  make_code(name, code);
  /* "o" and "i" introduce image options on the command line. */
  if (code[0] == 'o' || code[0] == 'i') return 1;
  // Unused slots are compared as well. An empty or null name matches one of them and is thus
  // refused, which keeps nameless options out of the table.
  for (int slot = 1; slot < CmdOptEnd; slot++)
    if (std::strncmp(code, pcb->co[slot].code, IO_CodeLen - 1) == 0) return 1;
  return 0;
}

// Number 5 takes slot 26 and its value goes to Arg[5]; the kind and count passed here must match
// the Arg range in kCmdUserRanges, which cmd_option reports.
void DefFloatOption(CmdBlk *pcb, const char *name, int argopt_no) {
  define_user_option(pcb, name, argopt_no, IO_MaxFloatOpt, CmdArg, OptKindFloat, 1,
                     "argopt_no");
}

void DefIntOption(CmdBlk *pcb, const char *name, int numopt_no) {
  define_user_option(pcb, name, numopt_no, IO_MaxIntOpt, CmdNum, OptKindLong, 1,
                     "numopt_no");
}

void DefLineOption(CmdBlk *pcb, const char *name, int linopt_no) {
  define_user_option(pcb, name, linopt_no, IO_MaxLineOpt, CmdLin, OptKindLine, 1,
                     "linopt_no");
}

// The count is 0 because a flag takes no parameter word after its code.
void DefFlgOption(CmdBlk *pcb, const char *name, int flgopt_no) {
  define_user_option(pcb, name, flgopt_no, IO_MaxFlagOpt, CmdFlg, OptKindFlag, 0,
                     "flgopt_no");
}

void GetOption(const char *ps, const OptDsc dsc[], int *popt_no, int *pstatus) {
  *popt_no = 0;
  *pstatus = NoOption;
  /* An empty code would match every unused slot. */
  if (!ps || !ps[0]) return;
  // Starts after the header, whose own code must not match as an option.
  for (int slot = 1; slot < dsc[0].npar; slot++) {
    // The whole word is compared and is not cut as in make_code: an option defined as "verbose" is
    // found as "verb", while "verbose" gives NoOption.
    if (std::strcmp(ps, dsc[slot].code) == 0) {
      *popt_no = slot;
      *pstatus = Success;
      return;
    }
  }
}

const char *VornOptionVersion(void) {
  return kVornOptionVersion;
}
