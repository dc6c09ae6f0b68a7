/*
 * VornOption_help.cpp: the help text, keyword lists and the listings of
 * option tables and parameter blocks (all on standard output).
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornOption.h"

#include <cstdio>
#include <string>

#include "hm2vorn_version.h"
#include "oxapack/ipol.h"
#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "oxapack/project.h"
#include "oxapack/r2t.h"
#include "oxapack/rot3d.h"
#include "oxapack/sx.h"
#include "oxapack/tilt3d.h"
#include "vornpack/VornError.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornExpression.h"
#include "vornpack/VornImage.h"
#include "vornpack/VornInput.h"
#include "vornpack/VornReplacekey.h"
#include "vornpack/VornRoutine.h"

namespace {

const char *const kContactLine = "Report problems to the maintainers of hm2vorn";

/* Letters of the option kinds, index ptyp. */
const char kKindLetters[] = {'?', '+', 's', 'd', 'D', 'f', 'F', 'M', 'R', 'P', 'A'};

// The index check keeps a wrong ptyp from reading outside the table: its 11 letters serve ptyp 1
// to 10, so 3 gives 'd', while 0, negative numbers and 11 give '?'. The order of kKindLetters must
// therefore follow the numbering of ptyp, and a new kind needs its letter at its own index.
char kind_letter(int ptyp) {
  if (ptyp < 1 || ptyp >= static_cast<int>(sizeof kKindLetters)) return '?';
  return kKindLetters[ptyp];
}

/* Version lines of the modules, in the order of the long help. */
const char *(*const kModuleVersions[])(void) = {
    VornErrorVersion,   VornInputVersion,   VornOptionVersion, VornImageVersion,
    replacekey_version, VornRoutineVersion, ipol_version,      numio_version,
    oxaio_version,      project_version,    sx_version,        rot3d_version,
    tilt3d_version,     r2t_version,
};

} // namespace

void ShowHelp(const CmdBlk *pcb) {
  std::printf("\nMain    : %s\n", pcb->MainVersion ? pcb->MainVersion : "");
  std::printf("Usage   : %s %s\n", pcb->MainName ? pcb->MainName : "",
              pcb->MainHelp ? pcb->MainHelp : "");
  if (!pcb->Help.V) return;
  /* The package this framework belongs to, and the sources it was built from. */
  std::printf("Package : %s\n", HM2VORN_PACKAGE_LINE);

  std::printf("\n");
  for (const auto version : kModuleVersions)
    std::printf("%s\n", version());
  std::printf("%s\n", kContactLine);

  ShowDataTypes();

  std::printf("\nList of options [<num of parameters>,<type>]");
  ShowOptions("-", pcb->co);
  if (pcb->ImgBlkLen >= 1) ShowOptions("-o", pcb->io);
  if (pcb->ImgBlkLen >= 2) ShowOptions("-i<n>", pcb->io);

  std::printf("\nNumber of image blocks            : %d\n", pcb->ImgBlkLen);
  if (pcb->ImgBlkLen >= 2)
    std::printf("Maximum number <n> of input blocks: %d\n", pcb->ImgBlkLen - 1);
  if (pcb->ImgBlkLen >= 1)
    std::printf("Dummy file name                   : %s\n", DUMMYFILENAME);
  std::printf("\n");
  if (pcb->ImgBlkLen >= 1) ShowModes();
  ShowSys();
}

// Entry 0 describes the table itself: its npar is the number of entries including entry 0, so the
// options are at 1 to npar - 1. An npar of 1 prints just the final newline.
void ShowOptions(const char *c, const OptDsc dsc[]) {
  int shown = 0;
  for (int i = 1; i < dsc[0].npar; i++) {
    /* Empty codes are unused slots, codes starting with "#" hidden options. */
    if (!dsc[i].code[0] || dsc[i].code[0] == '#') continue;
    // The break is made before the 1st, 5th, 9th option and so on, which also ends a heading the
    // caller left open. Counting shown instead of i keeps the rows full when unused or hidden
    // entries are passed over.
    if (shown % 4 == 0) std::printf(" \n ");
    // Prefix and code are joined first so that the field width of 10 applies to the whole name; a
    // longer name is not cut but shifts its row.
    std::string name = std::string(c) + dsc[i].code;
    // With npar 2 and ptyp 3 the bracket reads "[ 2, d]".
    std::printf("%10s [% 1d, %c]", name.c_str(), dsc[i].npar, kind_letter(dsc[i].ptyp));
    shown++;
  }
  std::printf("\n");
}

// The names are literals, so a change in the set of reference systems has to be repeated here by
// hand; the same holds for the lists of projections, axis types and modes below.
void ShowSys(void) {
  std::printf("\n");
  std::printf("Use -%s and -%s with one of the following reference systems : \n", "rsys",
              "usys");
  std::printf(" %8s, %8s, %8s, %8s, %8s, %8s, %8s, %8s\n", "array", "image", "center",
              "region", "real", "normal", "tangens", "vorn");
}

void ShowPro(void) {
  std::printf("\n");
  std::printf("Use -%s with one of the following projection types : \n", "pro");
  std::printf(" %8s, %8s\n", "Vorn", "Waxs");
}

void ShowAxis(void) {
  std::printf("\n");
  std::printf("Use -%s with one of the following axis types : \n", "axis");
  std::printf(" %8s, %8s, %8s\n", "Distance", "Angle", "Numerator");
}

void ShowModes(void) {
  std::printf("Use -o%s with one of the following modes : \n", "mod");
  std::printf(" %8s, %8s, %8s\n", "n+fp", "n+ip", "n");
  std::printf(" %8s, %8s, %8s\n", "o+fp", "o+ip", "o");
  std::printf(" %8s, %8s, %8s\n", "a+fp", "a+ip", "a");
}

void ShowWritableTypes(void) {
  std::printf("\n");
  std::printf("Use -%s with one of the following data types : \n", "type");
  const char *separator = " ";
  for (int type = DTypeInvalid + 1; type < DTypeEnd; type++) {
    if (!oxa_datatype_writable(type)) continue;
    std::printf("%s%s", separator, oxa_datatype2string(type));
    separator = ", ";
  }
  std::printf("\n");
}

void ShowCompressions(void) {
  std::printf("\n");
  std::printf("Use -%s with one of the following compressions or its number : \n",
              "cmpr");
  for (int c = DCompressionNone; c <= DCompressionZ; c++)
    std::printf("%s%s (%d)", c == DCompressionNone ? " " : ", ",
                oxa_compression2string(c), c);
  std::printf("\n");
}

void ShowByteOrders(void) {
  std::printf("\n");
  std::printf("Use -%s with one of the following byte orders of BSL data : \n", "bibo");
  std::printf(" %d (%s), %d (%s)\n", BOrderLowByteFirst,
              oxa_byteorder2string(BOrderLowByteFirst), BOrderHighByteFirst,
              oxa_byteorder2string(BOrderHighByteFirst));
}

void ShowDataTypes(void) {
  std::printf("\n");
  std::printf("Conversion of file data types to internal data types\n");
  // Flushing puts the heading out before oxa_showdatatypes writes, so the order holds even if that
  // output does not pass through the same buffer.
  std::fflush(stdout);
  oxa_showdatatypes(0);
}

// Unlike ShowOptions, this takes the table length from the caller, shows ptyp as a number and
// includes the hidden "#" options. Just entries with an empty code are left out.
void PrintOptions(const char *dname, const OptDsc dsc[], int dscl) {
  std::printf("%20s\t\t    code      ptyp\t   npar      poff\n", dname);
  for (int i = 0; i < dscl - 1; i++)
    if (dsc[i].code[0])
      std::printf("%20s[% 4d] %9s %9d % 9d\n", dname, i, dsc[i].code, dsc[i].ptyp,
                  dsc[i].npar);
}

namespace {

const char *const kCmdBlockName = "CommandBlock";
const char *const kImgBlockName = "ImageBlock";

/* Command-block lines: "CommandBlock." + field padded to this width + "= ". */
const int kCmdFieldWidth = 24;

void cmd_long(const char *field, const IO_long &rec) {
  if (rec.I) std::printf("%s.%-*s= %ld\n", kCmdBlockName, kCmdFieldWidth, field, rec.V);
}

// Value and flag are passed separately because the text may be derived from a number, as for
// OutputDataType, and is then not the V of the record.
void cmd_text(const char *field, const char *value, int I) {
  if (I) std::printf("%s.%-*s= %s\n", kCmdBlockName, kCmdFieldWidth, field, value);
}

/* Image-block lines: "ImageBlock[n]" + separator + field padded + "= ". */
const int kImgFieldWidth = 12;
// Wider than kImgFieldWidth because "SampleDistance.V" alone has 16 characters.
const int kImgGeometryWidth = 17;

void img_line(const ImgBlk *pib, char sep, int width, const char *field,
              const char *value) {
  std::printf("%s[%d]%c%-*s= %s\n", kImgBlockName, pib->blkno, sep, width, field, value);
}

void img_long(const ImgBlk *pib, const char *field, const IO_long &rec) {
  if (!rec.I) return;
  // 64 bytes are ample: a 64-bit long needs at most 20 characters and the terminating null.
  char value[64];
  std::snprintf(value, sizeof value, "%ld", rec.V);
  img_line(pib, '.', kImgFieldWidth, field, value);
}

template <typename Rec>
void img_text(const ImgBlk *pib, const char *field, const Rec &rec, char sep = '.',
              int width = kImgFieldWidth) {
  if (rec.I) img_line(pib, sep, width, field, rec.V);
}

} // namespace

void PrintCommandBlock(const CmdBlk *pcb) {
  cmd_long("Prompt.V", pcb->Prompt);
  cmd_long("Help.V", pcb->Help);
  cmd_text("Shift[1].V", pcb->Shift[1].V, pcb->Shift[1].I);
  cmd_text("Shift[2].V", pcb->Shift[2].V, pcb->Shift[2].I);
  cmd_long("RSys.V", pcb->RSys);
  cmd_long("USys.V", pcb->USys);
  cmd_long("GeneralBlock.V", pcb->GeneralBlock);
  cmd_long("PassHeader.V", pcb->PassHeader);
  cmd_long("CreateVariance.V", pcb->CreateVariance);
  cmd_long("AntiAliased.V", pcb->AntiAliased);
  cmd_long("VarianceWeight.V", pcb->VarianceWeight);
  // The name is looked up before cmd_text tests the flag, so the conversion also runs for a value
  // that is not set.
  cmd_text("OutputDataType.V",
           oxa_datatype2string(static_cast<int>(pcb->OutputDataType.V)),
           pcb->OutputDataType.I);
  cmd_long("OutputDataValueOffset.V", pcb->OutputDataValueOffset);
  cmd_text("OutputCompression.V",
           oxa_compression2string(static_cast<int>(pcb->OutputCompression.V)),
           pcb->OutputCompression.I);
  cmd_long("BslInputByteOrder.V", pcb->BslInputByteOrder);
  cmd_long("MaxLineWidth.V", pcb->MaxLineWidth);
  cmd_long("MinHeaderSize.V", pcb->MinHeaderSize);
  cmd_long("CommonOrientation.V", pcb->CommonOrientation);
  cmd_long("Add.V", pcb->Add);
  // The blanks are written out here and in the loops below, so changing kCmdFieldWidth does not
  // move these lines.
  if (pcb->IPMin.I)
    std::printf("%s.IPMin.V                 = %g\n", kCmdBlockName,
                static_cast<double>(pcb->IPMin.V));
  // The argument arrays count from 0, while Shift above and the paired fields of the image block
  // use indices 1 and 2.
  for (int i = 0; i < IO_MaxFloatOpt; i++)
    if (pcb->Arg[i].I)
      std::printf("%s.Arg[%d].V\t         = %e\n", kCmdBlockName, i,
                  static_cast<double>(pcb->Arg[i].V));
  for (int i = 0; i < IO_MaxFlexpOpt; i++)
    if (pcb->Flexp[i].I)
      std::printf("%s.Flexp[%d].V            = %s\n", kCmdBlockName, i, pcb->Flexp[i].V);
  for (int i = 0; i < IO_MaxIntOpt; i++)
    if (pcb->Num[i].I)
      std::printf("%s.Num[%d].V              = %ld\n", kCmdBlockName, i, pcb->Num[i].V);
  for (int i = 0; i < IO_MaxLvexpOpt; i++)
    if (pcb->Lvexp[i].I)
      std::printf("%s.Lvexp[%d].V            = %s\n", kCmdBlockName, i, pcb->Lvexp[i].V);
  for (int i = 0; i < IO_MaxLineOpt; i++)
    if (pcb->Lin[i].I)
      std::printf("%s.Lin[%d].V              = %s\n", kCmdBlockName, i, pcb->Lin[i].V);
  for (int i = 0; i < IO_MaxFlagOpt; i++)
    if (pcb->Flg[i].I)
      std::printf("%s.Flg[%d].V              = %ld\n", kCmdBlockName, i, pcb->Flg[i].V);
}

// The heading appears even if no field is set. The number comes from blkno in the block, not from
// its position in an array.
void PrintImageBlock(const ImgBlk *pib) {
  std::printf("Image Block (blkno = %d)\n", pib->blkno);
  img_text(pib, "Name.V", pib->Name);
  img_long(pib, "FFirst.V", pib->FFirst);
  img_long(pib, "FLast.V", pib->FLast);
  img_long(pib, "FInc.V", pib->FInc);
  // Printed directly because img_long writes decimals; here 257 appears as 0x101.
  if (pib->OpenMode.I)
    std::printf("%s[%d].OpenMode.V  = %#lx\n", kImgBlockName, pib->blkno,
                pib->OpenMode.V);
  img_long(pib, "Memory.V", pib->Memory);
  img_long(pib, "First.V", pib->First);
  img_long(pib, "Last.V", pib->Last);
  img_long(pib, "Inc.V", pib->Inc);
  // These fields are kept as text and shown as they stand, without evaluating them as expressions.
  img_text(pib, "MinClip.V", pib->MinClip);
  img_text(pib, "MaxClip.V", pib->MaxClip);
  img_text(pib, "Const.V", pib->Const);
  img_text(pib, "Factor.V", pib->Factor, ' ');
  img_text(pib, "Val.V", pib->Val, ' ');
  img_text(pib, "ErrVal.V", pib->ErrVal, ' ');
  img_text(pib, "Bin[1].V", pib->Bin[1]);
  img_text(pib, "Bin[2].V", pib->Bin[2]);
  img_long(pib, "Ave.V", pib->Ave);
  img_text(pib, "Gnaw[1].V", pib->Gnaw[1]);
  img_text(pib, "Gnaw[2].V", pib->Gnaw[2]);
  img_text(pib, "Title.V", pib->Title);
  img_text(pib, "Time.V", pib->Time);
  img_text(pib, "Dim[1].V", pib->Dim[1]);
  img_text(pib, "Dim[2].V", pib->Dim[2]);
  img_text(pib, "Dummy.V", pib->Dummy);
  img_text(pib, "DDummy.V", pib->DDummy);
  img_text(pib, "Offset[1].V", pib->Offset[1]);
  img_text(pib, "Offset[2].V", pib->Offset[2]);
  img_text(pib, "Center[1].V", pib->Center[1]);
  img_text(pib, "Center[2].V", pib->Center[2]);
  img_text(pib, "BinSiz[1].V", pib->BinSiz[1]);
  img_text(pib, "BinSiz[2].V", pib->BinSiz[2]);
  img_text(pib, "PixSiz[1].V", pib->PixSiz[1]);
  img_text(pib, "PixSiz[2].V", pib->PixSiz[2]);
  img_text(pib, "SampleDistance.V", pib->SampleDistance, '.', kImgGeometryWidth);
  img_text(pib, "WaveLength.V", pib->WaveLength, '.', kImgGeometryWidth);
  img_text(pib, "DetRot[1].V", pib->DetRot[1], '.', kImgGeometryWidth);
  img_text(pib, "DetRot[2].V", pib->DetRot[2], '.', kImgGeometryWidth);
  img_text(pib, "DetRot[3].V", pib->DetRot[3], '.', kImgGeometryWidth);
  img_text(pib, "Orientation.V", pib->Orientation, '.', kImgGeometryWidth);
  // Projection and axis types are stored as numbers and shown by name; the flag is tested first,
  // so an unset value is not converted.
  if (pib->Projection.I)
    img_line(pib, '.', kImgGeometryWidth, "Projection.V", protostr(pib->Projection.V));
  if (pib->AxisType[1].I)
    img_line(pib, '.', kImgGeometryWidth, "AxisType[1].V", axistostr(pib->AxisType[1].V));
  if (pib->AxisType[2].I)
    img_line(pib, '.', kImgGeometryWidth, "AxisType[2].V", axistostr(pib->AxisType[2].V));
}

// ib must hold at least ImgBlkLen blocks; with 0 the command block is printed alone.
void PrintBlocks(const CmdBlk *pcb, const ImgBlk ib[]) {
  PrintCommandBlock(pcb);
  for (int i = 0; i < pcb->ImgBlkLen; i++)
    PrintImageBlock(&ib[i]);
}
