/*
 * VornOption.h: the option model of the framework: value records, the
 * command block and the image blocks with their defaults, and the two option
 * tables that map command-line codes to slots of these blocks.
 * SPDX-License-Identifier: MIT
 */
#ifndef VORNPACK_VORNOPTION_H
#define VORNPACK_VORNOPTION_H

#include <cstdio>

#include "vornpack/VornExport.h"

VORNPACK_BEGIN_DECLS

/* ---- Limits ------------------------------------------------------------- */

enum {
  IO_len = 256,        /* every text value, terminator included */
  IO_CodeLen = 5,      /* option code, terminator included */
  IO_MaxFloatOpt = 30, /* user float options (Arg) */
  IO_MaxFlexpOpt = 30, /* reserved float-expression slots (Flexp) */
  IO_MaxIntOpt = 10,   /* user integer options (Num) */
  IO_MaxLvexpOpt = 10, /* reserved integer-expression slots (Lvexp) */
  IO_MaxLineOpt = 10,  /* user text options (Lin) */
  IO_MaxFlagOpt = 10,  /* user flag options (Flg) */
  IO_CmdOptLen = 122,  /* descriptors of the command-option table */
  IO_ImgOptLen = 32    /* descriptors of the image-option table */
};

/* History key under which the command line is recorded. */
#define VornHistoryKey "i0"

/* ---- Value records: a value V and its "is set" flag I --------------------
 * I is 0 while V is a default, -1 or +1 when set by an option written with
 * "-" or "+", and 1 when set by the dialogue or a program. */

struct NumProg; /* compiled numeric program of the data library */

struct IO_long {
  long V;
  int I;
};
struct IO_float {
  float V;
  int I;
};
struct IO_flexp { /* floating-point expression, evaluated later */
  char V[IO_len];
  int I;
};
struct IO_lvexp { /* integer expression, evaluated later */
  char V[IO_len];
  int I;
};
struct IO_line {
  char V[IO_len];
  int I;
};
struct IO_prog {
  NumProg *V;
  int I;
};

/* ---- Open-mode bits of ImgBlk.OpenMode ---------------------------------- */

enum {
  IO_New = 0x0001,          /* mode "new" */
  IO_Old = 0x0002,          /* the file must exist; mode "old" */
  IO_FileProtect = 0x0004,  /* read only */
  IO_ImageProtect = 0x0008, /* existing images are not overwritten */
  IO_DontReadData = 0x0010,
  IO_DontReadWrite = 0x0020,
  IO_DontOpen = 0x0040,
  IO_Dummy = 0x0080 /* dummy stream, set for the file name "/dev/null" */
};

/* ---- Option descriptors -------------------------------------------------- */

/* Kinds of option parameters (OptDsc.ptyp). */
enum OptKind {
  OptKindFlag = 1,
  OptKindLine = 2,
  OptKindLong = 3,
  OptKindLvexp = 4,
  OptKindFloat = 5,
  OptKindFlexp = 6,
  OptKindMode = 7,
  OptKindSys = 8,
  OptKindPro = 9,
  OptKindAxis = 10
};

/* One table entry.  Entry 0 is the table header: code "Cmd", ptyp 1 and in
 * npar the number of entries searched (1 to npar-1); entry npar ends the
 * table with an empty code.  An empty code marks an unused slot. */
struct OptDsc {
  char code[IO_CodeLen];
  int ptyp;
  int npar;
};

/* Slots of the command-option table. */
enum CmdOptSlot {
  CmdTest = 1,
  CmdHelp = 2,
  CmdPrompt = 3,
  CmdShift = 4,
  CmdRSys = 5,
  CmdUSys = 6,
  CmdGeneralBlock = 7,
  CmdPassHeader = 8,
  CmdCreateVariance = 9,
  CmdAntiAliased = 10,
  CmdVarianceWeight = 11,
  CmdOutputDataType = 12,
  CmdOutputDataValueOffset = 13,
  CmdOutputCompression = 14,
  CmdBslInputByteOrder = 15,
  CmdAdd = 16,
  CmdIPMin = 17,
  CmdMaxLineWidth = 18,
  CmdMinHeaderSize = 19,
  CmdCommonOrientation = 20,
  CmdArg = 21,   /* 21-50 */
  CmdFlexp = 51, /* 51-80 */
  CmdNum = 81,   /* 81-90 */
  CmdLvexp = 91, /* 91-100 */
  CmdLin = 101,  /* 101-110 */
  CmdFlg = 111,  /* 111-120 */
  CmdOptEnd = 121
};

/* Slots of the image-option table. */
enum ImgOptSlot {
  ImgOpenMode = 1,
  ImgName = 2,
  ImgMemory = 3,
  ImgFirst = 4,
  ImgLast = 5,
  ImgInc = 6,
  ImgMinClip = 7,
  ImgMaxClip = 8,
  ImgConst = 9,
  ImgFactor = 10,
  ImgVal = 11,
  ImgErrVal = 12,
  ImgBin = 13,
  ImgAve = 14,
  ImgGnaw = 15,
  ImgTitle = 16,
  ImgTime = 17,
  ImgDim = 18,
  ImgDummy = 19,
  ImgDDummy = 20,
  ImgOffset = 21,
  ImgCenter = 22,
  ImgBinSiz = 23,
  ImgPixSiz = 24,
  ImgSampleDistance = 25,
  ImgWaveLength = 26,
  ImgDetRot = 27,
  ImgOrientation = 28,
  ImgProjection = 29,
  ImgAxisType = 30,
  ImgOptEnd = 31
};

/* ---- Image block: the parameters of one image stream ----------------------
 * Block 0 is the output, blocks 1.. the inputs.  The first six fields are
 * run-time state of the image loop and of file access. */
struct ImgBlk {
  int blkno;
  int Stream; /* -1 when closed */
  long StreamOpenMode;
  long FileNumber;
  long LoopNumber;
  char FileName[IO_len];
  IO_line Name;
  IO_long FFirst, FLast, FInc;
  IO_long OpenMode;
  IO_long Memory;
  IO_long First, Last, Inc;
  IO_flexp MinClip;
  IO_flexp MaxClip;
  IO_flexp Const;
  IO_flexp Factor;
  IO_flexp Val;
  IO_flexp ErrVal;
  IO_lvexp Bin[3];
  IO_long Ave;
  IO_lvexp Gnaw[3];
  IO_line Title;
  IO_line Time;
  IO_lvexp Dim[3];
  IO_flexp Dummy;
  IO_flexp DDummy;
  IO_flexp Offset[3];
  IO_flexp Center[3];
  IO_flexp BinSiz[3];
  IO_flexp PixSiz[3];
  IO_flexp SampleDistance;
  IO_flexp WaveLength;
  IO_flexp DetRot[4];
  IO_lvexp Orientation;
  IO_long Projection;
  IO_long AxisType[3];
};

/* ---- Command block: the parameters of the whole run ----------------------
 * The two option tables live inside the block; they are used from
 * InitOptions to the end of ReadOptions. */
struct CmdBlk {
  char *MainName;
  const char *MainVersion;
  const char *MainHelp;
  void *MainData;
  int MainSetsOutput; /* the image function sets the arrays of its new outputs
                       * itself (NewImage, FillImage, TakeImageData); 0 */
  int argc;
  char **argv;
  int *parg_no;
  FILE *infile;
  OptDsc co[IO_CmdOptLen];
  OptDsc io[IO_ImgOptLen];
  ImgBlk *ib;
  int ImgBlkLen;
  int RejectNum;
  long Cycles;
  int TestBit;
  IO_long Help;
  IO_long Prompt;
  IO_long RSys;
  IO_long USys;
  IO_long GeneralBlock;
  IO_long PassHeader;
  IO_long CreateVariance;
  IO_long AntiAliased;
  IO_long VarianceWeight;
  IO_long OutputDataType;
  IO_long OutputDataValueOffset;
  IO_long OutputCompression;
  IO_long BslInputByteOrder;
  IO_long MaxLineWidth;
  IO_long MinHeaderSize;
  IO_long CommonOrientation;
  IO_long Add;
  IO_float IPMin;
  IO_long Ave;
  IO_flexp Shift[3];
  IO_float Arg[IO_MaxFloatOpt];
  IO_flexp Flexp[IO_MaxFlexpOpt];
  IO_long Num[IO_MaxIntOpt];
  IO_lvexp Lvexp[IO_MaxLvexpOpt];
  IO_line Lin[IO_MaxLineOpt];
  IO_long Flg[IO_MaxFlagOpt];
};

/* ---- Option model -------------------------------------------------------- */

/* Sets up everything before the command line is read: the command block, the
 * image blocks 0 to ib_len-1 and both option tables.  With `rjctnum`
 * non-zero a word like "-5" is a positional number, not an option. */
void InitOptions(const char *mainhelp, const char *mainvers, void *maindata, int rjctnum,
                 CmdBlk *pcb, ImgBlk ib[], int ib_len);

/* Sets every field of the command block to its default; tables stay empty. */
void InitCommandBlock(const char *mhlp, const char *mvers, void *mdat, int rjctnum,
                      ImgBlk ib[], int ib_len, CmdBlk *pcb);

/* Sets every field of ib[blkno] to its default. */
void InitImageBlock(ImgBlk ib[], int blkno);

/* Fill a command table of `cl` (at least 122) or an image table of `il` (at
 * least 32) descriptors; user slots get kind and count but no code.  A table
 * that is too short is a programming error: message and exit. */
void InitCommandOptions(OptDsc co[], int cl);
void InitImageOptions(OptDsc io[], int il);

/* Give a user slot of the command table its code (lower case, at most 4
 * characters): Arg[argopt_no] (float), Num[numopt_no] (integer),
 * Lin[linopt_no] (text) or Flg[flgopt_no] (flag).  A reserved or duplicated
 * name or a slot out of range is a programming error: message and exit. */
void DefFloatOption(CmdBlk *pcb, const char *name, int argopt_no);
void DefIntOption(CmdBlk *pcb, const char *name, int numopt_no);
void DefLineOption(CmdBlk *pcb, const char *name, int linopt_no);
void DefFlgOption(CmdBlk *pcb, const char *name, int flgopt_no);

/* Returns 1 when `name` cannot serve as a new command option code, else 0. */
int CheckOptionDuplication(const CmdBlk *pcb, const char *name);

/* Looks up the (lower-case) code `ps` in table `dsc`: *popt_no is the slot
 * and the status Success, or 0 and NoOption. */
void GetOption(const char *ps, const OptDsc dsc[], int *popt_no, int *pstatus);

/* ---- Command-line parsing -------------------------------------------------
 * A command line is the program name, options, then positional arguments.
 * An option word starts with "-" or "+" (its sign: -1 or +1, stored in the
 * "is set" flag); "o<code>" is an option of image block 0, "i<n><code>" one
 * of input block n (1-9), anything else a command option.  The parameters
 * follow as separate words; "=" keeps the current value. */

/* Reads all options of the null-terminated word list `argv`, starting after
 * index *parg_no; on return *parg_no is the last word consumed.  Records the
 * command line in the history "i0" and releases the option tables. */
void ReadOptions(char *argv[], int *parg_no, CmdBlk *pcb, ImgBlk ib[], int *pstatus);

/* Looks at the word after *parg_no.  Returns 0 when it is no option (nothing
 * consumed); else consumes it, returns 1 and gives the block (-1 command
 * option, 0 output, n input, -2 no valid block), the slot (0 when no code
 * matched) and the sign. */
int FindOption(char *argv[], int *parg_no, CmdBlk *pcb, int *pblk_no, int *popt_no,
               int *popt_onoff, int *pstatus);

/* Carries out one option found by FindOption. */
void DoOption(char *argv[], int *parg_no, int blk_no, int opt_no, int opt_onoff,
              CmdBlk *pcb, ImgBlk ib[], int ib_len, int *pstatus);
void DoCmdOption(char *ps[], int *pc, int opt_no, int opt_onoff, CmdBlk *pcb,
                 int *pstatus);
void DoImgOption(char *ps[], int *pc, int opt_no, int opt_onoff, ImgBlk *pib,
                 int *pstatus);

/* Parameter readers: return 1 when a value was stored, 0 otherwise (status
 * ScanEmpty for an absent word, Success for "=", else the failure). */
int ScanLong(const char *s1, long *pV, int *pstatus);
int ScanFloat(const char *s1, float *pV, int *pstatus);
int ScanLvExp(const char *s1, char V[IO_len], int *pstatus);
int ScanFlExp(const char *s1, char V[IO_len], int *pstatus);
int ScanLine(const char *s1, char V[IO_len], int *pstatus);
int ScanSys(const char *s1, long *pV, int *pstatus);
int ScanMode(const char *s1, long *pV, int *pstatus);
int ScanPro(const char *s1, long *pV, int *pstatus);
int ScanAxis(const char *s1, long *pV, int *pstatus);

/* Reference systems, projections and axis types: names and numbers. */
enum {
  IO_Array = 1,
  IO_Image,
  IO_Center,
  IO_Region,
  IO_Real,
  IO_Normal,
  IO_Tangens,
  IO_Vorn
};
enum { IO_ProVorn = 1, IO_ProWaxs = 2 };
enum { IO_AxisDistance = 1, IO_AxisAngle = 2, IO_AxisNumerator = 3 };
const char *reftostr(long refsys);
const char *protostr(long protyp);
const char *axistostr(long axistyp);
long strtopro(const char *s);  /* 0 when unknown */
long strtoaxis(const char *s); /* 0 when unknown */

/* Number fields after a file name: up to three comma-separated fields
 * (first, last, increment) set the file numbers FFirst, FLast, FInc when the
 * name holds a number pattern ("%"), else the image numbers First, Last,
 * Inc.  Returns the number of fields present; nothing when pName is not set. */
int extract_filenumbers(ImgBlk *pib, IO_line *pName, int opt_onoff, int *pstatus);
/* Reads field `parno` of `fname` into *pNumber (rounded); returns 1 when the
 * field exists. */
int scan_for_filenumber(IO_long *pNumber, const char *fname, int parno, int opt_onoff,
                        int *pstatus);

/* ---- Argument readers -----------------------------------------------------
 * Each reads the next positional word and then, with the dialogue on, asks
 * with the current value as default; the result goes to the history "i0". */

/* Before the first reader: without a "p" option the dialogue is on exactly
 * when fewer than `narg` positional words are left. */
void argv_start(CmdBlk *pcb, int narg);
/* Before the first reader: the words after the options are the positional
 * arguments, at most `narg` of them, and none of them an option word (a
 * sign and a letter, such as "-cmpr", "+q" or "--help"; "-5" is a number).
 * Otherwise status ScanError with a message that names the words and says
 * that options go before the positional arguments, so that no option or
 * argument is silently dropped. */
void argv_check(CmdBlk *pcb, int narg, int *pstatus);
/* After the last reader: warns about surplus words. */
void argv_end(CmdBlk *pcb);
void show_arg_no(const char *RoutineName, const CmdBlk *pcb);

void argv_line(CmdBlk *pcb, const char *promptline, IO_line *value, const char *defval,
               int *pstatus);
void argv_flexp(CmdBlk *pcb, const char *promptline, IO_flexp *value, const char *defval,
                int *pstatus);
void argv_lvexp(CmdBlk *pcb, const char *promptline, IO_lvexp *value, const char *defval,
                int *pstatus);
void argv_long(CmdBlk *pcb, const char *promptline, IO_long *value, long defval,
               int *pstatus);
void argv_float(CmdBlk *pcb, const char *promptline, IO_float *value, float defval,
                int *pstatus);
void argv_flag(CmdBlk *pcb, const char *promptline, IO_long *value, long defval,
               int *pstatus);
/* Coordinates and distances kept in the reference system (offset ROff,
 * pixel size RPs) and given in the user system (UOff, UPs). */
void argv_coord(CmdBlk *pcb, long RSys, float ROff, float RPs, long USys, float UOff,
                float UPs, const char *promptline, IO_float *value, float defval,
                int *pstatus);
void argv_dist(CmdBlk *pcb, long RSys, float ROff, float RPs, long USys, float UOff,
               float UPs, const char *promptline, IO_float *value, float defval,
               int *pstatus);
void argv_filename(CmdBlk *pcb, const char *promptline, ImgBlk ib[], int blkno,
                   const char *defval, int *pstatus);

/* ---- Help and listings (standard output) ---------------------------------- */

/* "-h": version and usage; "+h": also module versions, data types, options
 * and keyword lists. */
void ShowHelp(const CmdBlk *pcb);
void ShowOptions(const char *c, const OptDsc dsc[]);
void ShowSys(void);
void ShowPro(void);
void ShowAxis(void);
void ShowModes(void);
void ShowDataTypes(void);
/* The values of -type (the data types that can be written), -cmpr and
 * -bibo, printed when a value given is wrong. */
void ShowWritableTypes(void);
void ShowCompressions(void);
void ShowByteOrders(void);
void PrintOptions(const char *dname, const OptDsc dsc[], int dscl);
void PrintCommandBlock(const CmdBlk *pcb);
void PrintImageBlock(const ImgBlk *pib);
void PrintBlocks(const CmdBlk *pcb, const ImgBlk ib[]);

/* Returns the fixed version line of this module. */
const char *VornOptionVersion(void);

VORNPACK_END_DECLS

#endif /* VORNPACK_VORNOPTION_H */
