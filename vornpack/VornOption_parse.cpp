/*
 * VornOption_parse.cpp: reads the options of the command line into the
 * command block and the image blocks.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornOption.h"
#include "vornpack/VornOption_int.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "oxapack/filename.h"
#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornInput.h"

using namespace vornoption;

namespace {

const char *const kModule = "VornOption";
/* Characters of an over-long option text shown in its message. */
const size_t kShownChars = 60;

bool is_wildcard(const char *s) {
  return std::strcmp(s, WildCard) == 0;
}

/* Consumes and returns the next parameter word, null past the end.  The word
 * list ends with a null; nothing after it is ever read. */
const char *next_word(char *ps[], int *pc) {
  if (*pc >= 0 && ps[*pc] == nullptr) return nullptr;
  (*pc)++;
  return ps[*pc];
}

/* Flag options: "+" switches on, "-" off. */
void set_flag(IO_long *rec, int opt_onoff, int *pstatus) {
  rec->V = opt_onoff > 0 ? 1 : 0;
  rec->I = opt_onoff;
  *pstatus = Success;
}

/* Value options: each reader stores into V and the sign goes to I. */
void read_long(char *ps[], int *pc, int opt_onoff, IO_long *rec, int *pstatus) {
  if (ScanLong(next_word(ps, pc), &rec->V, pstatus)) rec->I = opt_onoff;
}

void read_float(char *ps[], int *pc, int opt_onoff, IO_float *rec, int *pstatus) {
  if (ScanFloat(next_word(ps, pc), &rec->V, pstatus)) rec->I = opt_onoff;
}

template <typename Rec>
void read_line(char *ps[], int *pc, int opt_onoff, Rec *rec, int *pstatus) {
  if (ScanLine(next_word(ps, pc), rec->V, pstatus)) rec->I = opt_onoff;
}

/* Expression texts of one or more coordinates; "=" skips one coordinate,
 * the first failure stops the option. */
template <typename Rec>
void read_exprs(char *ps[], int *pc, int opt_onoff, Rec *recs, int n, bool integer,
                int *pstatus) {
  for (int i = 0; i < n; i++) {
    const char *w = next_word(ps, pc);
    int stored =
        integer ? ScanLvExp(w, recs[i].V, pstatus) : ScanFlExp(w, recs[i].V, pstatus);
    if (stored) recs[i].I = opt_onoff;
    if (*pstatus != Success) return;
  }
}

void read_keyword(int (*scan)(const char *, long *, int *), char *ps[], int *pc,
                  int opt_onoff, IO_long *rec, int *pstatus) {
  if (scan(next_word(ps, pc), &rec->V, pstatus)) rec->I = opt_onoff;
}

} // namespace

bool vornoption::scan_start(const char *s1, int *pstatus) {
  if (!s1) {
    *pstatus = ScanEmpty;
    return false;
  }
  *pstatus = Success;
  return !is_wildcard(s1);
}

const char *vornoption::word_at(const CmdBlk *pcb, int i) {
  if (!pcb->argv || i < 0 || i >= pcb->argc) return nullptr;
  return pcb->argv[i];
}

/* ---- Parameter readers ----------------------------------------------------- */

int ScanLong(const char *s1, long *pV, int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  long value = longexpr(s1, pstatus);
  if (*pstatus != Success) return 0;
  *pV = value;
  return 1;
}

int ScanFloat(const char *s1, float *pV, int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  float value = floatexpr(s1, pstatus);
  if (*pstatus != Success) return 0;
  *pV = value;
  return 1;
}

static int scan_expression_text(const char *s1, char V[IO_len], int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  if (!s1[0]) {
    *pstatus = ScanError;
    return 0;
  }
  return CopyText(s1, V, IO_len, pstatus);
}

int ScanLvExp(const char *s1, char V[IO_len], int *pstatus) {
  return scan_expression_text(s1, V, pstatus);
}

int ScanFlExp(const char *s1, char V[IO_len], int *pstatus) {
  return scan_expression_text(s1, V, pstatus);
}

int ScanLine(const char *s1, char V[IO_len], int *pstatus) {
  if (!scan_start(s1, pstatus)) return 0;
  return CopyText(s1, V, IO_len, pstatus);
}

/* ---- File-name number fields ----------------------------------------------- */

int scan_for_filenumber(IO_long *pNumber, const char *fname, int parno, int opt_onoff,
                        int *pstatus) {
  *pstatus = Success;
  char field[IO_len];
  if (!filename_parameter(field, sizeof field, fname, parno)) return 0;
  if (!field[0]) return 1;
  pNumber->I = opt_onoff;
  double value = doubleexpr(field, pstatus);
  if (*pstatus != Success) return 1;
  double rounded = std::floor(value + 0.5);
  /* A number that does not fit an image number is refused, not wrapped. */
  if (!(rounded >= static_cast<double>(LONG_MIN) &&
        rounded <= static_cast<double>(LONG_MAX))) {
    *pstatus = IntegerOverflow;
    return 1;
  }
  pNumber->V = static_cast<long>(rounded);
  return 1;
}

int extract_filenumbers(ImgBlk *pib, IO_line *pName, int opt_onoff, int *pstatus) {
  *pstatus = Success;
  if (!pName->I) return 0;
  IO_long *numbers[3];
  if (filename_has_pattern(pName->V)) {
    numbers[0] = &pib->FFirst;
    numbers[1] = &pib->FLast;
    numbers[2] = &pib->FInc;
  } else {
    numbers[0] = &pib->First;
    numbers[1] = &pib->Last;
    numbers[2] = &pib->Inc;
  }
  int present = 0;
  for (int parno = 1; parno <= 3; parno++) {
    if (!scan_for_filenumber(numbers[parno - 1], pName->V, parno, opt_onoff, pstatus))
      break;
    present++;
    if (*pstatus != Success) break;
  }
  return present;
}

/* ---- Options ---------------------------------------------------------------- */

namespace {

/* Reads the parameters of an option of kind ptyp with npar parameters into
 * its records, which start at field: what an option does is read from its
 * table entry. */
void read_option(char *ps[], int *pc, int opt_onoff, int ptyp, int npar, void *field,
                 int *pstatus) {
  if (!field) {
    *pstatus = NoOption;
    return;
  }
  int (*keyword)(const char *, long *, int *) = nullptr;
  switch (ptyp) {
  case OptKindFlag:
    set_flag(static_cast<IO_long *>(field), opt_onoff, pstatus);
    return;
  case OptKindLine:
    read_line(ps, pc, opt_onoff, static_cast<IO_line *>(field), pstatus);
    return;
  case OptKindLong:
    read_long(ps, pc, opt_onoff, static_cast<IO_long *>(field), pstatus);
    return;
  case OptKindFloat:
    read_float(ps, pc, opt_onoff, static_cast<IO_float *>(field), pstatus);
    return;
  case OptKindLvexp:
    read_exprs(ps, pc, opt_onoff, static_cast<IO_lvexp *>(field), npar, true, pstatus);
    return;
  case OptKindFlexp:
    read_exprs(ps, pc, opt_onoff, static_cast<IO_flexp *>(field), npar, false, pstatus);
    return;
  case OptKindMode:
    keyword = ScanMode;
    break;
  case OptKindSys:
    keyword = ScanSys;
    break;
  case OptKindPro:
    keyword = ScanPro;
    break;
  case OptKindAxis:
    keyword = ScanAxis;
    break;
  default:
    *pstatus = NoOption;
    return;
  }
  IO_long *recs = static_cast<IO_long *>(field);
  for (int i = 0; i < npar; i++) {
    read_keyword(keyword, ps, pc, opt_onoff, &recs[i], pstatus);
    if (*pstatus != Success) return;
  }
}

/* A data type or a compression given by its name: "=" and an absent word
 * are unknown names here.  A name that is unknown, or whose code `usable`
 * (may be null) refuses, leaves the status ScanError after the list of the
 * values that can be given (show). */
void read_name(char *ps[], int *pc, int opt_onoff, int (*code_of)(const char *),
               int (*usable)(int), void (*show)(void), IO_long *rec, int *pstatus) {
  const char *w = next_word(ps, pc);
  int code = w ? code_of(w) : 0;
  if (!code || (usable && !usable(code))) {
    show();
    return;
  }
  rec->V = code;
  rec->I = opt_onoff;
  *pstatus = Success;
}

/* The BSL byte order: an integer, 1 or 2; any other value leaves the status
 * ScanError after the list of the byte orders. */
void read_byte_order(char *ps[], int *pc, int opt_onoff, IO_long *rec, int *pstatus) {
  IO_long order = *rec;
  read_long(ps, pc, opt_onoff, &order, pstatus);
  if (*pstatus != Success) return;
  if (order.I && order.V != BOrderLowByteFirst && order.V != BOrderHighByteFirst) {
    ShowByteOrders();
    *pstatus = ScanError;
    return;
  }
  *rec = order;
}

/* The largest minimum header size: a header is text of a few KiB, and
 * every image written takes at least this much room. */
const long kMaxMinHeaderSize = 64L << 20;

/* A factor or constant that is a number (no header key in it) must be a
 * finite float, or every valid pixel would become infinite. */
bool finite_float_or_later(const char *text) {
  if (std::strchr(text, '[')) return true; /* evaluated image by image */
  int status = Success;
  double v = doubleexpr(text, &status);
  if (status != Success) return true; /* its reader reports it when used */
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

/* Values that the option readers accept but that are refused: an open
 * mode of an input block (1 and up) that would create or truncate the file
 * (an input is only ever read), a factor or constant that makes every pixel
 * infinite, a minimum header size beyond kMaxMinHeaderSize.  True with the
 * status and a message naming the option (word arg_no - 1) and its value
 * (word arg_no). */
bool refused_value(const CmdBlk *pcb, const ImgBlk ib[], int blk_no, int opt_no,
                   int arg_no, int *pstatus) {
  const char *why = nullptr;
  int status = Success;
  if (blk_no > 0 && opt_no == ImgOpenMode && (ib[blk_no].OpenMode.V & IO_New)) {
    why = "an input file is only read; a mode that creates or truncates it (n, n+fp, "
          "n+ip) is refused (give o or a)";
    status = FileProtected;
  } else if (blk_no >= 0 && opt_no == ImgFactor &&
             !finite_float_or_later(ib[blk_no].Factor.V)) {
    why = "the factor would make every pixel infinite (at most 3.4e38 in size)";
    status = FloatingPointError;
  } else if (blk_no >= 0 && opt_no == ImgConst &&
             !finite_float_or_later(ib[blk_no].Const.V)) {
    why = "the constant would make every pixel infinite (at most 3.4e38 in size)";
    status = FloatingPointError;
  } else if (blk_no == -1 && opt_no == CmdMinHeaderSize &&
             pcb->MinHeaderSize.V > kMaxMinHeaderSize) {
    why = "the minimum header size is at most 67108864 bytes (64 MiB)";
    status = OutOfRange;
  }
  if (!why) return false;
  const char *option = word_at(pcb, arg_no - 1);
  const char *value = word_at(pcb, arg_no);
  std::string message = "    " + std::string(option ? option : "") + " " +
                        std::string(value ? value : "") + ": " + why;
  SetVornErrorMessage(message.c_str());
  *pstatus = status;
  return true;
}

} // namespace

void DoCmdOption(char *ps[], int *pc, int opt_no, int opt_onoff, CmdBlk *pcb,
                 int *pstatus) {
  *pstatus = ScanError;
  if (opt_no < 1 || opt_no >= CmdOptEnd) {
    *pstatus = NoOption;
    return;
  }
  /* what the table cannot say */
  switch (opt_no) {
  case CmdTest:
    pcb->TestBit = opt_onoff > 0 ? pcb->TestBit + 1 : 0;
    *pstatus = Success;
    return;
  case CmdHelp:
    set_flag(&pcb->Help, opt_onoff, pstatus);
    ShowHelp(pcb);
    *pstatus = StoppedAfterHelp;
    return;
  case CmdOutputDataType:
    /* a type the writer cannot produce is refused here, not at the first
     * image written */
    read_name(ps, pc, opt_onoff, oxa_string2datatype, oxa_datatype_writable,
              ShowWritableTypes, &pcb->OutputDataType, pstatus);
    return;
  case CmdOutputCompression:
    read_name(ps, pc, opt_onoff, oxa_string2compression, nullptr, ShowCompressions,
              &pcb->OutputCompression, pstatus);
    return;
  case CmdBslInputByteOrder:
    read_byte_order(ps, pc, opt_onoff, &pcb->BslInputByteOrder, pstatus);
    return;
  default:
    break;
  }
  int ptyp, npar;
  void *field = cmd_option(pcb, opt_no, &ptyp, &npar);
  read_option(ps, pc, opt_onoff, ptyp, npar, field, pstatus);
  /* the user system follows the reference system until it is given itself */
  if (opt_no == CmdRSys && *pstatus == Success && !pcb->USys.I) pcb->USys.V = pcb->RSys.V;
  /* a minimum given is also the new minimum of the area sums (not when negative) */
  if (opt_no == CmdIPMin && *pstatus == Success && pcb->IPMin.I) Ipolmin(pcb->IPMin.V);
}

void DoImgOption(char *ps[], int *pc, int opt_no, int opt_onoff, ImgBlk *pib,
                 int *pstatus) {
  *pstatus = ScanError;
  int ptyp, npar;
  void *field = img_option(pib, opt_no, &ptyp, &npar);
  read_option(ps, pc, opt_onoff, ptyp, npar, field, pstatus);
  /* a file name carries image numbers after its commas */
  if (opt_no == ImgName && *pstatus == Success)
    extract_filenumbers(pib, &pib->Name, opt_onoff, pstatus);
}

void DoOption(char *argv[], int *parg_no, int blk_no, int opt_no, int opt_onoff,
              CmdBlk *pcb, ImgBlk ib[], int ib_len, int *pstatus) {
  if (pcb->TestBit)
    std::printf("blk_no = %d, opt_no = %d, opt_onoff = %d\n", blk_no, opt_no, opt_onoff);
  if (blk_no >= 0 && blk_no < ib_len)
    DoImgOption(argv, parg_no, opt_no, opt_onoff, &ib[blk_no], pstatus);
  else if (blk_no == -1)
    DoCmdOption(argv, parg_no, opt_no, opt_onoff, pcb, pstatus);
  else
    *pstatus = NoOption;
}

int FindOption(char *argv[], int *parg_no, CmdBlk *pcb, int *pblk_no, int *popt_no,
               int *popt_onoff, int *pstatus) {
  *pstatus = Success;
  *popt_no = 0;
  *popt_onoff = 0;
  *pblk_no = -2;

  char word[IO_len];
  const char *next = argv ? word_at(pcb, *parg_no + 1) : nullptr;
  CopyLine(next, word, IO_len, -1);

  int sign;
  if (word[0] == '-')
    sign = -1;
  else if (word[0] == '+')
    sign = 1;
  else
    return 0;
  if (pcb->RejectNum && std::isdigit(static_cast<unsigned char>(word[1]))) return 0;

  (*parg_no)++;
  *popt_onoff = sign;
  *pstatus = ScanError;

  const char *code;
  if (word[1] == 'i') {
    if (word[2] < '1' || word[2] > '9') return 1;
    *pblk_no = word[2] - '0';
    code = word + 3;
  } else if (word[1] == 'o') {
    *pblk_no = 0;
    code = word + 2;
    if (pcb->ImgBlkLen <= 0) return 1;
  } else {
    *pblk_no = -1;
    code = word + 1;
  }
  if (!code[0]) return 1;
  *pstatus = NoOption;
  GetOption(code, *pblk_no < 0 ? pcb->co : pcb->io, popt_no, pstatus);
  return 1;
}

void ReadOptions(char *argv[], int *parg_no, CmdBlk *pcb, ImgBlk ib[], int *pstatus) {
  if (pcb->TestBit) std::printf(" %s \n", "ReadOptions");

  int argc = 0;
  while (argv && argv[argc])
    argc++;
  if (!pcb->MainName) pcb->MainName = argc > 0 ? argv[0] : nullptr;
  if (!pcb->argc) pcb->argc = argc;
  if (!pcb->argv) pcb->argv = argv;
  if (!pcb->parg_no) pcb->parg_no = parg_no;

  SetVornError(kModule, "ReadOptions", nullptr);
  *pstatus = Success;
  /* the command line goes into every output header: without memory for it
   * the run stops here */
  if (!oxa_history_new(VornHistoryKey)) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }

  int blk_no, opt_no, opt_onoff;
  while (FindOption(argv, parg_no, pcb, &blk_no, &opt_no, &opt_onoff, pstatus)) {
    DoOption(argv, parg_no, blk_no, opt_no, opt_onoff, pcb, ib, pcb->ImgBlkLen, pstatus);
    if (*pstatus == Success && refused_value(pcb, ib, blk_no, opt_no, *parg_no, pstatus))
      return;
    if (*pstatus != Success) {
      int n = *parg_no;
      const char *before = word_at(pcb, n - 1);
      const char *at = word_at(pcb, n);
      if (before && *pstatus == OutOfRange && at) {
        /* a text too long for its value: the option and the text's start */
        std::string message = "    " + std::string(before) + " " +
                              std::string(at).substr(0, kShownChars) + "... (" +
                              std::to_string(std::strlen(at)) + " characters, at most " +
                              std::to_string(IO_len - 1) + ")";
        SetVornErrorMessage(message.c_str());
      } else if (before) {
        std::string message = "    " + std::string(before) + " ";
        if (at) message += std::string(at) + " ";
        message += "... ";
        SetVornErrorMessage(message.c_str());
      }
      return;
    }
  }

  /* The command line as given goes into the history "i0". */
  bool recorded = true;
  if (argc > 0) {
    char name[IO_len];
    RightFR(argv[0], "/", name, IO_len);
    recorded = oxa_history_argv(VornHistoryKey, name);
  }
  for (int i = 1; recorded && i <= *parg_no && i < argc; i++)
    recorded = oxa_history_argv(VornHistoryKey, argv[i]);
  if (!recorded) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }

  if (pcb->TestBit) {
    std::printf("List :");
    for (int i = 1; i < argc; i++)
      std::printf(" %s", argv[i]);
    std::printf("\n");
    PrintOptions("CommandOption", pcb->co, IO_CmdOptLen);
    PrintOptions("ImageOption", pcb->io, IO_ImgOptLen);
    PrintBlocks(pcb, ib);
  }
}
