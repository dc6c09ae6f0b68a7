/*
 * VornRoutine_affine.cpp: affine re-mapping of one image header block into
 * another, with the map given in world coordinates of the reference system,
 * and the output header brought along.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <vector>

#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornRoutine_int.h"
#include "vornpack/reference.h"

namespace {

using vornroutine::kModuleName;

/* Affine needs an input and an output block. */
constexpr int kAffineBlocks = 2;

/* New output header values, stored together once all of them fit. */
struct HeaderUpdate {
  IO_float *value[6];
  double v[6];
  int n = 0;

  /* value <- v, unless the user gave it (flag -1) */
  void set(IO_float &target, double x) {
    if (target.I < 0) return;
    value[n] = &target;
    v[n++] = x;
  }
  bool fits() const {
    for (int k = 0; k < n; ++k)
      if (!vornroutine::fits_float(v[k])) return false;
    return true;
  }
  void apply() const {
    for (int k = 0; k < n; ++k) {
      value[k]->V = static_cast<float>(v[k]);
      value[k]->I = 1;
    }
  }
};

void print_matrix(const char *name, const double m[3][2]) {
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 2; ++c)
      std::printf("%s[%d][%d] = %g\n", name, i, c, m[i][c]);
}

bool any_of_systems(long rsys, std::initializer_list<long> systems) {
  for (long s : systems)
    if (s == rsys) return true;
  return false;
}

} // namespace

void Affine(const CmdBlk *pcb, ImgHeadBlk ihb[], int InputBlock, int OutputBlock,
            const double t[3][2], int initialize, int *pstatus) {
  static const char routine[] = "Affine";
  *pstatus = Success;
  SetVornError(kModuleName, routine, nullptr);

  const int blocks = pcb->ImgBlkLen;
  if (blocks < kAffineBlocks) {
    std::fprintf(stderr, " ERROR in Affine: Not enough image blocks (%d / %d) found\n",
                 blocks, kAffineBlocks);
    *pstatus = Failed;
    return;
  }
  /* The arrays are re-mapped from one block into another, never in place. */
  if (InputBlock < 0 || InputBlock >= blocks || OutputBlock < 0 ||
      OutputBlock >= blocks || InputBlock == OutputBlock) {
    std::fprintf(stderr,
                 " ERROR in Affine: Input block %d and output block %d must be two "
                 "different blocks of 0 .. %d\n",
                 InputBlock, OutputBlock, blocks - 1);
    *pstatus = Failed;
    return;
  }

  std::vector<double> Off_1, Off_2, Ps_1, Ps_2;
  try {
    Off_1.assign(static_cast<size_t>(blocks), 0.0);
    Off_2.assign(static_cast<size_t>(blocks), 0.0);
    Ps_1.assign(static_cast<size_t>(blocks), 0.0);
    Ps_2.assign(static_cast<size_t>(blocks), 0.0);
  } catch (const std::bad_alloc &) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }
  GetReferenceParameters(pcb, ihb, 0, blocks - 1, Off_1.data(), Off_2.data(), Ps_1.data(),
                         Ps_2.data(), pstatus);
  if (*pstatus != Success) return;
  SetVornError(kModuleName, routine, nullptr);

  /* t maps input world to output world coordinates; tp maps input index to
   * output index coordinates: x_c -> (x_c + OffI_c) PsI_c -> t ->
   * Y_c / PsO_c - OffO_c. */
  const int in = InputBlock, out = OutputBlock;
  const double OffO[2] = {Off_1[out], Off_2[out]}, PsO[2] = {Ps_1[out], Ps_2[out]};
  double tp[3][2];
  for (int c = 0; c < 2; ++c) {
    tp[0][c] = (Ps_1[in] / PsO[c]) * t[0][c];
    tp[1][c] = (Ps_2[in] / PsO[c]) * t[1][c];
    tp[2][c] = Off_2[in] * tp[1][c] + Off_1[in] * tp[0][c] + t[2][c] / PsO[c] - OffO[c];
  }
  if (pcb->TestBit) print_matrix("tp", tp);

  ImgHeadBlk &hi = ihb[in], &ho = ihb[out];
  AffineFloat2d(hi.Data, hi.VarDat, hi.Dim[1], hi.Dim[2], hi.Dummy.V, hi.DDummy.V,
                ho.Data, ho.VarDat, ho.Dim[1], ho.Dim[2], ho.Dummy.V, ho.DDummy.V, tp, -1,
                initialize, pstatus);
  if (*pstatus != Success) return;

  /* tp now maps output to input; pp maps input to output again */
  double pp[3][2];
  if (invert_amat(tp, pp)) {
    *pstatus = FloatingPointError;
    return;
  }
  if (pcb->TestBit) print_matrix("pp", pp);

  /* lengths of the images of the input's unit steps */
  const double L[3] = {0.0, std::hypot(pp[0][0], pp[0][1]),
                       std::hypot(pp[1][0], pp[1][1])};
  const long rsys = pcb->RSys.V;
  HeaderUpdate update;
  if (rsys != IO_Region)
    for (int c = 1; c <= 2; ++c)
      update.set(ho.BinSiz[c], hi.BinSiz[c].V / L[c]);
  if (any_of_systems(rsys, {IO_Array, IO_Image, IO_Region, IO_Center}) &&
      hi.PixSiz[1].I && hi.PixSiz[2].I)
    for (int c = 1; c <= 2; ++c)
      update.set(ho.PixSiz[c], hi.PixSiz[c].V / L[c]);
  if (any_of_systems(rsys, {IO_Array, IO_Image, IO_Region, IO_Real}) && hi.Center[1].I &&
      hi.Center[2].I) {
    /* the input centre in index coordinates, mapped into the output */
    const double k_1 = static_cast<double>(hi.Center[1].V) - hi.Offset[1].V - DAI;
    const double k_2 = static_cast<double>(hi.Center[2].V) - hi.Offset[2].V - DAI;
    for (int c = 1; c <= 2; ++c) {
      double centre =
          k_2 * pp[1][c - 1] + k_1 * pp[0][c - 1] + pp[2][c - 1] + ho.Offset[c].V + DAI;
      if (out == 0 && ho.Shift[c].I) centre -= ho.Shift[c].V;
      update.set(ho.Center[c], centre);
    }
  }
  /* the arrays are re-mapped; the header changes only as a whole */
  if (!update.fits()) {
    *pstatus = OutOfRange;
    return;
  }
  update.apply();
}
