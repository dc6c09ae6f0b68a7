/*
 * VornImage_condition.cpp: the conditioning chain of images (clip, gnaw,
 * bin, reorient, value and variance programs, factor and constant) with
 * the variance arrays following the values.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornImage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "oxapack/ipol.h"
#include "oxapack/numio.h"
#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"
#include "vornpack/VornRoutine.h"

namespace {

/* Number of values of a dim_1 x dim_2 array, 0 for an empty one. */
size_t count_of(long dim_1, long dim_2) {
  // Negative sizes are caught before the casts, which would turn them into huge counts.
  if (dim_1 <= 0 || dim_2 <= 0) return 0;
  return static_cast<size_t>(dim_1) * static_cast<size_t>(dim_2);
}

/* Orientations 5 to 8 and 13 to 16 exchange the two axes of an image. */
bool swaps_axes(long orientation) {
  // Works on the position within a group of eight: 5 gives 4 and 13 gives 12 % 8 = 4, both true; 4
  // gives 3 and 9 gives 0, both false.
  return (orientation - 1) % 8 >= 4;
}

/* A relative orientation as a positive number: -r is the inverse of r. */
long positive_orientation(long r) {
  // 0 passes through unchanged; orientation_float_2d rejects it, while condition_2d takes it as
  // nothing to do.
  return r < 0 ? oxa_raster_inversion(-r) : r;
}

/* Marks with -1 the variance of every value that a one-sided clip would
 * change: below `limit` (below set) or above it. */
void clip_variances(const float *data, float *vardat, size_t n, float dummy, float ddummy,
                    float limit, bool below) {
  // With a defined dummy, elements equal to it within ddummy are skipped, so their variances are
  // not touched here even if the dummy lies beyond the limit. A value exactly at the limit is not
  // beyond it.
  const bool dummies = DUMMYDEFINED(dummy, ddummy);
  for (size_t k = 0; k < n; ++k) {
    bool beyond = below ? data[k] < limit : data[k] > limit;
    if (beyond && (!dummies || NODUMMY(data[k], dummy, ddummy))) vardat[k] = VarDummy;
  }
}

/* The variances of rebin_data_2d; the data are still those before binning.
 * Each output element is written after the last read of its bin, so the
 * output may be the input. */
void rebin_variances(const float *dataIn, const float *vardatIn, float *vardatOut,
                     long dim_1, long dim_2, float dummy, float ddummy, long bin_1,
                     long bin_2, long ave) {
  if (dim_1 <= 0 || dim_2 <= 0) return;
  // Integer division drops an incomplete last bin: 5 columns binned by 2 give 2 output columns,
  // and the fifth column is not read.
  const long out_1 = dim_1 / bin_1, out_2 = dim_2 / bin_2;
  for (long j_2 = 0; j_2 < out_2; ++j_2) {
    for (long j_1 = 0; j_1 < out_1; ++j_1) {
      double sum = 0.0;
      long count = 0;
      for (long i_2 = j_2 * bin_2; i_2 < (j_2 + 1) * bin_2; ++i_2) {
        const size_t row = static_cast<size_t>(i_2) * static_cast<size_t>(dim_1);
        for (long i_1 = j_1 * bin_1; i_1 < (j_1 + 1) * bin_1; ++i_1) {
          const size_t k = row + static_cast<size_t>(i_1);
          // The data decide which elements take part, not the variances. An element with valid
          // data but a variance of 0 or below still raises count and adds nothing to sum.
          if (DUMMY(dataIn[k], dummy, ddummy)) continue;
          ++count;
          if (vardatIn[k] > 0.0f) sum += vardatIn[k];
        }
      }
      // Stays in place when the bin holds nothing but dummies.
      float v = VarDummy;
      if (count > 0)
        v = static_cast<float>(ave ? sum / (static_cast<double>(count) * count) : sum);
      vardatOut[static_cast<size_t>(j_1) +
                static_cast<size_t>(j_2) * static_cast<size_t>(out_1)] = v;
    }
  }
}

void trace(int TestBit, const char *routine) {
  // Needs a TestBit above 1, a higher level than the nonzero value that is enough for the routine
  // entry line.
  if (TestBit > 1) std::printf(" --- %s\n", routine);
}

} // namespace

void clip_data_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                  float ddummy, float minclip, int minclipI, float maxclip,
                  int maxclipI) {
  if (!data) return;
  const size_t n = count_of(dim_1, dim_2);
  /* each side: the variances of the values it changes, then the values */
  if (minclipI) {
    // The order matters: after ClipFloat2d the changed values sit at the limit and could no longer
    // be recognized as beyond it. The lower side is finished before the upper side starts, so the
    // upper test sees values already raised to minclip.
    if (vardat) clip_variances(data, vardat, n, dummy, ddummy, minclip, true);
    ClipFloat2d(data, dim_1, dim_2, dummy, ddummy, minclip, 1, maxclip, 0);
  }
  if (maxclipI) {
    if (vardat) clip_variances(data, vardat, n, dummy, ddummy, maxclip, false);
    ClipFloat2d(data, dim_1, dim_2, dummy, ddummy, minclip, 0, maxclip, 1);
  }
}

void rebin_data_2d(const float *dataIn, float *dataOut, const float *vardatIn,
                   float *vardatOut, long *dim_1, long *dim_2, float dummy, float ddummy,
                   long bin_1, long bin_2, long ave) {
  // Factors below 1 count as 1, which also keeps the divisions by the bin sizes valid.
  if (bin_1 < 1) bin_1 = 1;
  if (bin_2 < 1) bin_2 = 1;
  // Binning 1 x 1 in place is skipped for the variances, as it would rewrite them: a -1 mark on a
  // valid value would become 0. With a separate output the 1 x 1 pass is still needed to fill it.
  const bool unchanged = bin_1 == 1 && bin_2 == 1;
  /* the variances first: they need the data before binning */
  if (dataIn && vardatIn && vardatOut && !(unchanged && vardatIn == vardatOut))
    rebin_variances(dataIn, vardatIn, vardatOut, *dim_1, *dim_2, dummy, ddummy, bin_1,
                    bin_2, ave);
  // Gets the addresses of the dimensions, whereas the variances above were given the sizes before
  // binning by value.
  RebinFloat2d(dataIn, dataOut, dim_1, dim_2, dummy, ddummy, bin_1, bin_2, ave ? 1 : 0);
}

void orientation_float_2d(const float *dataIn, float *dataOut, long dim_1, long dim_2,
                          long relative_orientation, int *pstatus) {
  *pstatus = Success;
  // dim_1 and dim_2 describe the input. The output needs room for the same number of values, and
  // condition_2d provides a separate array for it.
  const long r = positive_orientation(relative_orientation);
  if (r < 1 || r > 16) {
    *pstatus = Failed;
    return;
  }
  /* The normal array; orientations 9 to 16 reverse a third axis of size 1. */
  long dim[4] = {3, dim_1, dim_2, 1};
  // The library call is given the dimensions of the normal array: an input of 100 x 200 with
  // orientation 5 is described as 200 x 100.
  if (swaps_axes(r)) {
    dim[1] = dim_2;
    dim[2] = dim_1;
  }
  if (oxa_raster_normalization(dataOut, dataIn, dim, r, sizeof(float)) != 0)
    *pstatus = Failed;
}

// Header counterpart of orientation_float_2d: applies the inverse q of the relative orientation to
// the orientation number and the axis parameters. Returns the new orientation, or 0 with the
// header unchanged.
long orientation_header_2d(ImgHeadBlk *pihb, long relative_orientation) {
  const long r = positive_orientation(relative_orientation);
  const long q = oxa_raster_inversion(r);
  const long orientation = oxa_raster_multiplication(q, pihb->Orientation.V);
  if (q < 1 || orientation < 1) return 0;
  // Even q mirrors axis 1, and q of 3, 4, 7 or 8 mirrors axis 2. With Offset 0 and Dim 100 a
  // center of 30 moves to 70. Both mirrors use the old axis lengths and so must precede the
  // exchange of axes.
  if ((q - 1) % 2 == 1)
    pihb->Center[1].V =
        2.0f * pihb->Offset[1].V + static_cast<float>(pihb->Dim[1]) - pihb->Center[1].V;
  if ((q - 1) % 4 >= 2)
    pihb->Center[2].V =
        2.0f * pihb->Offset[2].V + static_cast<float>(pihb->Dim[2]) - pihb->Center[2].V;
  if (swaps_axes(q)) {
    std::swap(pihb->Dim[1], pihb->Dim[2]);
    std::swap(pihb->Offset[1], pihb->Offset[2]);
    std::swap(pihb->Center[1], pihb->Center[2]);
    std::swap(pihb->BinSiz[1], pihb->BinSiz[2]);
    std::swap(pihb->PixSiz[1], pihb->PixSiz[2]);
  }
  pihb->Orientation = IO_long{orientation, 1};
  return orientation;
}

void prog_data_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                  float ddummy, NumProg *prog, int *pstatus) {
  *pstatus = Success;
  if (!data || !prog) return;
  int errval = NumSuccess;
  // Asks whether the program uses its first variable at all; if not, its result does not depend on
  // the data and the variances become 0.
  const bool uses_value = num_chkvar(prog, 1, &errval) > 0 && errval == NumSuccess;
  const bool dummies = DUMMYDEFINED(dummy, ddummy);
  const size_t n = count_of(dim_1, dim_2);
  for (size_t k = 0; k < n; ++k) {
    const float x = data[k];
    if (dummies && DUMMY(x, dummy, ddummy)) {
      if (vardat) vardat[k] = VarDummy;
      continue;
    }
    int e = NumSuccess;
    const double y = num_runprog(prog, &e, static_cast<double>(x));
    // A value for which the program fails is kept, and the status stays Success.
    if (e == NumSuccess) data[k] = static_cast<float>(y);
    if (!vardat) continue;
    if (!uses_value) {
      vardat[k] = 0.0f; /* a constant has no error */
      continue;
    }
    const float v = vardat[k];
    // Propagates the error by a finite step of one standard deviation. For a program that doubles
    // its input, x = 3 and v = 4 give y = 6 and y2 = f(5) = 10, so the new variance is 16.
    if (v > 0.0f) {
      int e2 = NumSuccess;
      const double y2 = num_runprog(
          prog, &e2, static_cast<double>(x) + std::sqrt(static_cast<double>(v)));
      if (e == NumSuccess && e2 == NumSuccess)
        vardat[k] = static_cast<float>((y - y2) * (y - y2));
    } else if (!dummies) {
      vardat[k] = 0.0f;
    }
  }
}

void prog_vardat_2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                    float ddummy, NumProg *prog, int *pstatus) {
  *pstatus = Success;
  if (!data || !vardat || !prog) return;
  const bool dummies = DUMMYDEFINED(dummy, ddummy);
  const size_t n = count_of(dim_1, dim_2);
  for (size_t k = 0; k < n; ++k) {
    if (dummies && DUMMY(data[k], dummy, ddummy)) {
      vardat[k] = VarDummy;
      continue;
    }
    // The program gets the value as first and the variance as second argument, with negative
    // variances, the -1 marks included, passed as 0. In condition_2d the values have already been
    // through Val.
    const double v = vardat[k] > 0.0f ? vardat[k] : 0.0;
    int e = NumSuccess;
    const double y = num_runprog(prog, &e, static_cast<double>(data[k]), v);
    if (e == NumSuccess) vardat[k] = static_cast<float>(y);
  }
}

void condition_2d(ImgHeadBlk *pihb, IO_float MinClip, IO_float MaxClip, IO_long Gnaw_1,
                  IO_long Gnaw_2, IO_long Bin_1, IO_long Bin_2, IO_prog Val,
                  IO_prog ErrVal, IO_float Factor, IO_float Const, IO_long Ave,
                  long Orientation, int Simulate, int TestBit, int *pstatus) {
  *pstatus = Success;
  const float dummy = pihb->Dummy.V, ddummy = pihb->DDummy.V;

  if ((MinClip.I || MaxClip.I) && !Simulate) {
    trace(TestBit, "clip_data_2d");
    clip_data_2d(pihb->Data, pihb->VarDat, pihb->Dim[1], pihb->Dim[2], dummy, ddummy,
                 MinClip.V, MinClip.I, MaxClip.V, MaxClip.I);
  }

  if ((Gnaw_1.I || Gnaw_2.I) && !Simulate) {
    trace(TestBit, "gnaw_data_2d");
    GnawFloat2d(pihb->Data, pihb->VarDat, pihb->Dim[1], pihb->Dim[2], dummy, ddummy,
                Gnaw_1.V, Gnaw_2.V, pstatus);
    if (*pstatus != Success) return;
  }

  const long bin[3] = {2, Bin_1.I && Bin_1.V > 1 ? Bin_1.V : 1,
                       Bin_2.I && Bin_2.V > 1 ? Bin_2.V : 1};
  if (bin[1] > 1 || bin[2] > 1) {
    trace(TestBit, "rebin_data_2d");
    if (!Simulate) {
      rebin_data_2d(pihb->Data, pihb->Data, pihb->VarDat, pihb->VarDat, &pihb->Dim[1],
                    &pihb->Dim[2], dummy, ddummy, bin[1], bin[2], Ave.V);
      pihb->ImgByteLen = count_of(pihb->Dim[1], pihb->Dim[2]) * sizeof(float);
    } else {
      pihb->Dim[1] /= bin[1];
      pihb->Dim[2] /= bin[2];
    }
    for (int k = 1; k <= 2; k++) {
      const float b = static_cast<float>(bin[k]);
      pihb->Offset[k].V /= b;
      pihb->BinSiz[k].V *= b;
      pihb->PixSiz[k].V *= b;
      pihb->Center[k].V /= b;
      pihb->BinSiz[k].I = 1;
    }
  }

  const long r = positive_orientation(Orientation);
  if (r > 1) {
    trace(TestBit, "orientation_float_2d");
    float *data = nullptr, *vardat = nullptr;
    if (!Simulate) {
      const size_t n = count_of(pihb->Dim[1], pihb->Dim[2]);
      if (n > 0) {
        data = static_cast<float *>(std::malloc(n * sizeof(float)));
        if (pihb->VarDat) vardat = static_cast<float *>(std::malloc(n * sizeof(float)));
        if (!data || (pihb->VarDat && !vardat)) {
          std::free(data);
          std::free(vardat);
          *pstatus = NotEnoughMemoryAvailable;
          return;
        }
        orientation_float_2d(pihb->Data, data, pihb->Dim[1], pihb->Dim[2], r, pstatus);
        if (*pstatus == Success && vardat)
          orientation_float_2d(pihb->VarDat, vardat, pihb->Dim[1], pihb->Dim[2], r,
                               pstatus);
        if (*pstatus != Success) {
          std::free(data);
          std::free(vardat);
          return;
        }
      }
    }
    if (orientation_header_2d(pihb, r) == 0) {
      std::free(data);
      std::free(vardat);
      *pstatus = Failed;
      return;
    }
    if (data) { /* the reordered arrays replace the old ones */
      std::free(pihb->Data);
      pihb->Data = data;
    }
    if (vardat) {
      std::free(pihb->VarDat);
      pihb->VarDat = vardat;
    }
  }

  if (Val.I && !Simulate) {
    trace(TestBit, "prog_data_2d");
    prog_data_2d(pihb->Data, pihb->VarDat, pihb->Dim[1], pihb->Dim[2], dummy, ddummy,
                 Val.V, pstatus);
    if (*pstatus != Success) return;
  }

  if (pihb->VarDat && ErrVal.I && !Simulate) {
    trace(TestBit, "prog_vardat_2d");
    prog_vardat_2d(pihb->Data, pihb->VarDat, pihb->Dim[1], pihb->Dim[2], dummy, ddummy,
                   ErrVal.V, pstatus);
    if (*pstatus != Success) return;
  }

  if (Factor.I || Const.I) {
    if (Simulate) return;
    trace(TestBit, "transform_float_2d");
    TransformFloat2d(pihb->Data, pihb->Dim[1], pihb->Dim[2], dummy, ddummy, Factor.V,
                     Const.V);
    /* the variance scales with the square of the factor; the constant does
     * not act on it */
    if (pihb->VarDat)
      TransformFloat2d(pihb->VarDat, pihb->Dim[1], pihb->Dim[2], VarDummy, VarDDummy,
                       Factor.V * Factor.V, 0.0f);
  }
}
