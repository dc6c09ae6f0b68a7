/*
 * VornImage_write.cpp: writing output images: the standard header keys,
 * the marker in the dummy corner, data and variance arrays.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <algorithm>
#include <cstdio>

#include "oxapack/ipol.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornDefinition.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage_int.h"

using vornimage::KeyKind;
using vornimage::record_external;
using vornimage::StandardKey;
using vornimage::WriteRule;

namespace {

/* The marker laid over the first columns and rows of every written image:
 * "VORN", one row of the bitmap per array row, '#' a set cell.  Only dummy
 * pixels under set cells change, to a value that is still a dummy. */
constexpr int kMarkerColumns = 8;
constexpr int kMarkerRows = 80;
constexpr int kMarkerCells = 184;
// clang-format off
constexpr const char *kMarker[kMarkerRows] = {
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "##....##",
    "##....##",
    "##....##",
    ".#....#.",
    ".#....#.",
    ".##..##.",
    "..#..#..",
    "..#..#..",
    "..#..#..",
    "..####..",
    "...##...",
    "...##...",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    ".######.",
    ".#....#.",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    "#......#",
    ".#....#.",
    "..####..",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "######..",
    "##...##.",
    "##....##",
    "##....##",
    "##...##.",
    "######..",
    "##.##...",
    "##..##..",
    "##..##..",
    "##...##.",
    "##...##.",
    "##....##",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "........",
    "##....##",
    "###...##",
    "###...##",
    "####..##",
    "##.#..##",
    "##.##.##",
    "##..#.##",
    "##..####",
    "##...###",
    "##...###",
    "##....##",
    "##....##",
    "........",
    "########",
};
// clang-format on

constexpr int marker_cells() {
  int n = 0;
  for (int r = 0; r < kMarkerRows; r++)
    for (int c = 0; c < kMarkerColumns; c++)
      if (kMarker[r][c] == '#') n++;
  return n;
}
static_assert(marker_cells() == kMarkerCells, "the marker has 184 set cells");

/* Whether key k of *p goes into the header. */
bool to_write(const StandardKey &k, ImgHeadBlk *p) {
  switch (k.rule) {
  case WriteRule::WhenSet:
    return k.kind == KeyKind::Line ? vornimage::line_field(p, k)->I != 0
                                   : vornimage::float_field(p, k)->I != 0;
  case WriteRule::BinSize:
    /* both bin sizes as soon as one of them is not 1 */
    return vornimage::float_field(p, k)->I != 0 || p->BinSiz[1].V != 1.0f ||
           p->BinSiz[2].V != 1.0f;
  case WriteRule::NotDefaultOrPassed: {
    /* the default 1 only over a passed input header, where the input's own
     * value would otherwise survive */
    const IO_long *v = vornimage::long_field(p, k);
    return v->I != 0 && (v->V > 1 || p->Header.I != 0);
  }
  }
  return false;
}

/* Writes key k of *p into block (n, chain); 1 on success. */
int write_key(int stream, long n, long chain, const StandardKey &k, ImgHeadBlk *p,
              int *perrval, int *pstatus) {
  switch (k.kind) {
  case KeyKind::Float:
    return oxa_write_header_float(stream, n, chain, k.key,
                                  vornimage::float_field(p, k)->V, perrval, pstatus);
  case KeyKind::Degree:
    return oxa_write_header_unit(stream, n, chain, k.key, vornimage::float_field(p, k)->V,
                                 VDetRotUnit, perrval, pstatus);
  case KeyKind::Line:
    return oxa_write_header_line(stream, n, chain, k.key, vornimage::line_field(p, k)->V,
                                 perrval, pstatus);
  case KeyKind::Long:
    return oxa_write_header_long(stream, n, chain, k.key, vornimage::long_field(p, k)->V,
                                 perrval, pstatus);
  case KeyKind::Projection:
    return oxa_write_header_line(stream, n, chain, k.key,
                                 protostr(vornimage::long_field(p, k)->V), perrval,
                                 pstatus);
  case KeyKind::AxisType:
    return oxa_write_header_line(stream, n, chain, k.key,
                                 axistostr(vornimage::long_field(p, k)->V), perrval,
                                 pstatus);
  }
  return 0;
}

/* Writes a float array as the data of block (n, chain), compressed as
 * `compression` says; the library's compression is None again afterwards. */
bool write_array(int stream, long n, long chain, const ImgHeadBlk *p, const float *array,
                 long compression, int *pstatus) {
  const long dim[3] = {2, p->Dim[1], p->Dim[2]};
  int errval = RoutineSucceeded, status = status_success;
  oxa_set_datacompression(static_cast<int>(compression));
  int ok = oxa_write_data(stream, n, chain, dim, array, MFloat, &errval, &status);
  oxa_set_datacompression(DCompressionNone);
  record_external(errval);
  if (!ok || status != status_success) {
    *pstatus = ExternalErrorReport;
    return false;
  }
  return true;
}

} // namespace

void mark_float_2d(float *array, long dim_1, long dim_2, float d, float dd) {
  if (!array || dim_1 <= 0 || dim_2 <= 0) return;
  const long columns = std::min<long>(dim_1, kMarkerColumns);
  const long rows = std::min<long>(dim_2, kMarkerRows);
  const long first = kMarkerRows - rows; /* a short image takes the last rows */
  const float mark = d + 0.5f * dd;
  for (long r = 0; r < rows; r++) {
    const char *cells = kMarker[first + r];
    float *row = array + static_cast<size_t>(r) * static_cast<size_t>(dim_1);
    for (long c = 0; c < columns; c++)
      if (cells[c] == '#' && DUMMY(row[c], d, dd)) row[c] = mark;
  }
}

void write_image_header(int stream, int ImageChain, ImgHeadBlk *pihb, int *pErrorValue,
                        int *pstatus) {
  *pstatus = Success;
  int errval = RoutineSucceeded, status = status_success;
  if (pErrorValue) *pErrorValue = errval;
  set_output_header_defaults(pihb);
  const long n = pihb->ImNum;

  int ok = oxa_write_header_line(stream, n, ImageChain, KVornDataVersion, VORNDATAVERSION,
                                 &errval, &status);
  for (size_t i = 0; ok && status == status_success && i < vornimage::kStandardKeyCount;
       i++) {
    const StandardKey &k = vornimage::kStandardKeys[i];
    if (to_write(k, pihb))
      ok = write_key(stream, n, ImageChain, k, pihb, &errval, &status);
  }
  if (pErrorValue) *pErrorValue = errval;
  if (!ok || status != status_success) {
    *pstatus = ExternalErrorReport;
    return;
  }
  /* the history goes with the image when there is one; one that cannot be
   * written fails the image like any other key */
  int history_errval = RoutineSucceeded;
  if (!oxa_write_header_history(stream, n, ImageChain, VornHistoryKey, &history_errval,
                                &status) &&
      history_errval != CouldNotFindHeaderKey) {
    if (pErrorValue) *pErrorValue = history_errval;
    *pstatus = ExternalErrorReport;
  }
}

void WriteImage(CmdBlk *pcb, ImgBlk *ib, int blkno, ImgHeadBlk *ihb, int *pstatus) {
  const ImgBlk *pib = &ib[blkno];
  vornimage::enter(pcb, "WriteImage", blkno, pib->FileName);
  *pstatus = Success;
  ImgHeadBlk *p = &ihb[blkno];
  if (!p->I) {
    *pstatus = HeaderNotInitialized;
    return;
  }
  if (p->ArraysUnset) {
    /* what the arrays hold was never set: nothing of it goes to disk */
    char message[IO_len + 128];
    std::snprintf(message, sizeof message,
                  "%s, image %ld: the image function neither filled the new image nor "
                  "took an input's array for it",
                  pib->FileName, p->ImNum);
    SetVornErrorMessage(message);
    *pstatus = HeaderNotInitialized;
    return;
  }
  if (p->StreamOpenMode & vornimage::kNoAccess) return;

  condition_2d(p, p->MinClip, p->MaxClip, p->Gnaw[1], p->Gnaw[2], p->Bin[1], p->Bin[2],
               p->Val, p->ErrVal, p->Factor, p->Const, pib->Ave, 0, 0, pcb->TestBit,
               pstatus);
  if (*pstatus != Success) return;
  if (DUMMYDEFINED(p->Dummy.V, p->DDummy.V))
    mark_float_2d(p->Data, p->Dim[1], p->Dim[2], p->Dummy.V, p->DDummy.V);
  if (p->VarDat) mark_float_2d(p->VarDat, p->Dim[1], p->Dim[2], VarDummy, VarDDummy);

  const long memory = pib->Memory.V;
  int errval = RoutineSucceeded;
  write_image_header(p->Stream, static_cast<int>(memory), p, &errval, pstatus);
  record_external(errval);
  if (*pstatus != Success) return;

  /* an image made without arrays (IO_DontReadData) has its header only */
  const long dim[3] = {2, p->Dim[1], p->Dim[2]};
  if (p->Data || oxa_dim_product(dim) == 0)
    if (!write_array(p->Stream, p->ImNum, memory, p, p->Data, pcb->OutputCompression.V,
                     pstatus))
      return;

  if (p->VarDat && memory > 0) { /* memory -m holds the variances of memory m */
    int status = status_success;
    errval = RoutineSucceeded;
    int ok = oxa_write_header_float(p->Stream, p->ImNum, -memory, KDummy, VarDummy,
                                    &errval, &status);
    record_external(errval);
    if (!ok || status != status_success) {
      *pstatus = ExternalErrorReport;
      return;
    }
    write_array(p->Stream, p->ImNum, -memory, p, p->VarDat, pcb->OutputCompression.V,
                pstatus);
  }
}
