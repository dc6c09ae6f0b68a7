/*
 * VornRoutine_array.cpp: whole-array routines: binning, clipping, value
 * transform, gnawing, affine matrices and re-mapping, geometric factors.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include "oxapack/ipol.h"
#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"
#include "vornpack/VornRoutine_int.h"
#include "vornpack/reference.h"

namespace {

/* Below these a transform leaves the values alone. */
constexpr float kUnitFactorEps = 1e-9f;
constexpr float kZeroConstantEps = 1e-30f;

/* Below this determinant an affine matrix counts as singular. */
constexpr double kSingularDet = 1e-6;

/* Number of values of a dim_1 x dim_2 array, 0 for an empty or absurd one. */
size_t count_of(long dim_1, long dim_2) {
  // Both sizes are tested before the casts, because a negative long cast to size_t would become a
  // huge count. The result 0 makes the loops over k in this file do nothing.
  if (dim_1 <= 0 || dim_2 <= 0) return 0;
  return static_cast<size_t>(dim_1) * static_cast<size_t>(dim_2);
}

/* The reference systems of the geometric factors and how each gets its
 * pixel size from PSize, SampleDistance and WaveLength. */
struct FactorSystem {
  long rsys;
  const char *name;
  bool pixel_size; /* Ps = PSize, else 1 */
  bool distance;   /* Ps /= SampleDistance */
  bool wavelength; /* Ps *= WaveLength0 / WaveLength */
};

// Each row adds one step to the row before it. arc_lfactor prints the four names by index when it
// rejects a system, so a new row has to be added to that message as well.
const FactorSystem kFactorSystems[] = {
    {IO_Center, "Center", false, false, false},
    {IO_Normal, "Normal", true, false, false},
    {IO_Tangens, "Tangens", true, true, false},
    {IO_Vorn, "Vorn", true, true, true},
};

const FactorSystem *factor_system(long rsys) {
  for (const FactorSystem &s : kFactorSystems)
    if (s.rsys == rsys) return &s;
  return nullptr;
}

} // namespace

void RebinFloat2d(const float *dataIn, float *dataOut, long *dim_1, long *dim_2,
                  float dummy, float ddummy, long bin_1, long bin_2, int ave) {
  // The input sizes are copied first, since the same pointers are also handed to IpolRebin2, which
  // gets the input sizes by value.
  long in_1 = *dim_1, in_2 = *dim_2;
  IpolRebin2(dataIn, in_1, in_2, dataOut, dim_1, dim_2, dummy, ddummy, bin_1, bin_2, ave);
}

void ClipFloat2d(float *data, long dim_1, long dim_2, float dummy, float ddummy,
                 float minclip, int minclipI, float maxclip, int maxclipI) {
  if (!data) return;
  size_t n = count_of(dim_1, dim_2);
  // With a dummy defined, a value outside a limit is turned into the dummy; without one it is set
  // to the limit. For minclip 0, the value -5 becomes the dummy in the first case and 0 in the
  // second. NaN fails both comparisons and stays as it is.
  bool dummies = DUMMYDEFINED(dummy, ddummy);
  if (minclipI) {
    for (size_t k = 0; k < n; ++k) {
      if (dummies) {
        if (data[k] < minclip && NODUMMY(data[k], dummy, ddummy)) data[k] = dummy;
      } else if (data[k] < minclip) {
        data[k] = minclip;
      }
    }
  }
  // This pass sees the result of the lower one. Without a dummy and with minclip 10 above maxclip
  // 5, a value 3 is first raised to 10 and then lowered to 5.
  if (maxclipI) {
    for (size_t k = 0; k < n; ++k) {
      if (dummies) {
        if (data[k] > maxclip && NODUMMY(data[k], dummy, ddummy)) data[k] = dummy;
      } else if (data[k] > maxclip) {
        data[k] = maxclip;
      }
    }
  }
}

void TransformFloat2d(float *data, long dim_1, long dim_2, float dummy, float ddummy,
                      float factor, float constant) {
  if (!data) return;
  // Both conditions must hold for the early return: a factor of 1 with a constant of 2 still has
  // to shift the data.
  if (std::fabs(factor - 1.0f) <= kUnitFactorEps &&
      std::fabs(constant) <= kZeroConstantEps)
    return;
  size_t n = count_of(dim_1, dim_2);
  bool dummies = DUMMYDEFINED(dummy, ddummy);
  for (size_t k = 0; k < n; ++k)
    if (!dummies || NODUMMY(data[k], dummy, ddummy))
      data[k] = factor * data[k] + constant;
}

// Grows every dummy region by an ellipse with half axes of about gnaw_1 and gnaw_2 pixels. Without
// a defined dummy there is nothing to grow, and the data stay unchanged with status Success.
void GnawFloat2d(float *data, float *vardat, long dim_1, long dim_2, float dummy,
                 float ddummy, long gnaw_1, long gnaw_2, int *pstatus) {
  *pstatus = Success;
  if (gnaw_1 < 0) gnaw_1 = 0;
  if (gnaw_2 < 0) gnaw_2 = 0;
  if (gnaw_1 == 0 && gnaw_2 == 0) return;
  size_t n = count_of(dim_1, dim_2);
  if (!data || n == 0 || !DUMMYDEFINED(dummy, ddummy)) return;

  /* Only offsets that can reach another pixel matter. */
  long r_1 = gnaw_1 < dim_1 - 1 ? gnaw_1 : dim_1 - 1;
  long r_2 = gnaw_2 < dim_2 - 1 ? gnaw_2 : dim_2 - 1;
  std::vector<unsigned char> mark;
  std::vector<long> half; /* half width of the ellipse in row offset d_2 + r_2 */
  try {
    mark.assign(n, 0);
    // Both tables are allocated before data is touched, so a failure here leaves the image as it
    // was.
    half.assign(static_cast<size_t>(2 * r_2 + 1), -1);
  } catch (const std::bad_alloc &) {
    *pstatus = NotEnoughMemoryAvailable;
    return;
  }
  // The unclamped gnaw values set the shape, so limiting r_1 and r_2 to the array does not alter
  // the ellipse. The test below is d_1^2/a + d_2^2/b <= 1 multiplied by a*b. For gnaw 1 and 1, a =
  // b = 2 and the corner (1,1) gives 4 <= 4: the full 3 x 3 block. For 2 and 2, (2,1) gives 25 <=
  // 25 but (2,2) gives 40: a 5 x 5 block without its corners.
  double a = static_cast<double>(gnaw_1) * gnaw_1 + 1.0;
  double b = static_cast<double>(gnaw_2) * gnaw_2 + 1.0;
  for (long d_2 = -r_2; d_2 <= r_2; ++d_2) {
    long h = -1;
    for (long d_1 = 0; d_1 <= r_1; ++d_1) {
      double e = static_cast<double>(d_1) * d_1 * b + static_cast<double>(d_2) * d_2 * a;
      // e grows with d_1, so the first offset outside the ellipse ends the row.
      if (e > a * b) break;
      h = d_1;
    }
    half[static_cast<size_t>(d_2 + r_2)] = h;
  }

  // The scan writes to mark and leaves data alone. Setting dummies right here would make them
  // sources for the pixels scanned later, and the region would spread far beyond the ellipse.
  for (long i_2 = 0; i_2 < dim_2; ++i_2) {
    for (long i_1 = 0; i_1 < dim_1; ++i_1) {
      if (NODUMMY(data[i_1 + i_2 * dim_1], dummy, ddummy)) continue;
      for (long d_2 = -r_2; d_2 <= r_2; ++d_2) {
        long j_2 = i_2 + d_2, h = half[static_cast<size_t>(d_2 + r_2)];
        if (j_2 < 0 || j_2 >= dim_2 || h < 0) continue;
        long lo = i_1 - h < 0 ? 0 : i_1 - h;
        long hi = i_1 + h >= dim_1 ? dim_1 - 1 : i_1 + h;
        unsigned char *row = mark.data() + j_2 * dim_1;
        for (long j_1 = lo; j_1 <= hi; ++j_1)
          row[j_1] = 1;
      }
    }
  }

  // A dummy pixel marks itself through the offset (0,0), so it too gets the exact dummy value and
  // an undefined variance.
  for (size_t k = 0; k < n; ++k) {
    if (!mark[k]) continue;
    data[k] = dummy;
    if (vardat) vardat[k] = VarDummy;
  }
}

void copy_amat(const double t[3][2], double p[3][2]) {
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 2; ++c)
      p[i][c] = t[i][c];
}

// Inverts f_c = t[0][c]*x_1 + t[1][c]*x_2 + t[2][c], where row 2 holds the shift. Returns -1 and
// leaves p alone when the matrix is singular.
int invert_amat(const double t[3][2], double p[3][2]) {
  double det = t[0][0] * t[1][1] - t[1][0] * t[0][1];
  // Written as a negated comparison so that a NaN determinant is rejected too.
  if (!(std::fabs(det) >= kSingularDet)) return -1;
  // The result is collected in q because p may be the same array as t, as in the call from
  // AffineFloat2d.
  double q[3][2];
  q[0][0] = t[1][1] / det;
  q[1][0] = -t[1][0] / det;
  // The inverse shift is minus the old shift sent through the inverted linear part. Scale 2 and
  // shift 3 along axis 1 give scale 0.5 and shift -1.5.
  q[2][0] = (t[1][0] * t[2][1] - t[2][0] * t[1][1]) / det;
  q[0][1] = -t[0][1] / det;
  q[1][1] = t[0][0] / det;
  q[2][1] = (t[0][1] * t[2][0] - t[0][0] * t[2][1]) / det;
  copy_amat(q, p);
  return 0;
}

void AffineFloat2d(const float *data, const float *vardat, long dim_1, long dim_2,
                   float dummy, float ddummy, float *out, float *varout, long odim_1,
                   long odim_2, float odummy, float oddummy, double t[3][2], int isw,
                   int initialize, int *pstatus) {
  *pstatus = Failed;
  if (isw < 1 && invert_amat(t, t)) {
    *pstatus = FloatingPointError;
    return;
  }
  size_t n = count_of(odim_1, odim_2);
  if (!out) n = 0;
  if (initialize) {
    for (size_t k = 0; k < n; ++k)
      out[k] = odummy;
    if (varout)
      for (size_t k = 0; k < n; ++k)
        varout[k] = VarDummy;
  }
  for (long i_2 = 0; n && i_2 < odim_2; ++i_2) {
    for (long i_1 = 0; i_1 < odim_1; ++i_1) {
      double x_1 = static_cast<double>(i_1), x_2 = static_cast<double>(i_2);
      double f_1 = t[0][0] * x_1 + t[1][0] * x_2 + t[2][0];
      double f_2 = t[0][1] * x_1 + t[1][1] * x_2 + t[2][1];
      size_t k = static_cast<size_t>(i_1) + static_cast<size_t>(i_2) * odim_1;
      if (!varout) {
        double value;
        if (Ipol2ld(data, dim_1, dim_2, dummy, ddummy, f_1, f_2, &value))
          UPDATE(out[k], value, odummy, oddummy);
        continue;
      }
      /* the pixel centred on f, as the interpolation above is */
      double sum, weight, varsum, varweight;
      if (!Isum2ldwE(data, vardat, dim_1, dim_2, dummy, ddummy, f_1 - 0.5, f_2 - 0.5,
                     f_1 + 0.5, f_2 + 0.5, &sum, &weight, &varsum, &varweight))
        continue;
      UPDATE(out[k], sum / weight, odummy, oddummy);
      if (varsum >= 0.0)
        UPDATE(varout[k], varsum / (varweight * varweight), VarDummy, VarDDummy);
    }
  }
  *pstatus = Success;
}

void arc_lfactor(float *Data, float *EData, long Dim_1, long Dim_2, double Offset_1,
                 double PSize_1, double Center_1, double Offset_2, double PSize_2,
                 double Center_2, double SampleDistance, double WaveLength, float Dummy,
                 float DDummy, double sangle, long rsys, int csym, int s2, int testbit,
                 int *pstatus) {
  *pstatus = Success;
  const FactorSystem *sys = factor_system(rsys);
  if (!sys) {
    std::fprintf(stderr, "Only the following reference systems can be chosen:\n");
    std::fprintf(stderr, "%s, %s, %s, %s \n", kFactorSystems[0].name,
                 kFactorSystems[1].name, kFactorSystems[2].name, kFactorSystems[3].name);
    *pstatus = Failed;
    return;
  }
  // Adding 0.5 places the coordinate at the pixel centre: with offset 0 and center 2.5, pixel 2
  // lies at 0.
  double off[2] = {Offset_1 - Center_1 + 0.5, Offset_2 - Center_2 + 0.5};
  double ps[2] = {1.0, 1.0};
  const double psize[2] = {PSize_1, PSize_2};
  for (int c = 0; c < 2; ++c) {
    if (sys->pixel_size) ps[c] = psize[c];
    if (sys->distance) ps[c] /= SampleDistance;
    if (sys->wavelength) ps[c] *= WAVENUMBER(WaveLength);
    /* a zero or undefined pixel size would turn every factor into NaN */
    if (!vornroutine::usable_map(off[c], ps[c])) {
      *pstatus = DivByZero;
      return;
    }
  }
  if (testbit)
    std::printf("arc_lfactor (%s) : Off_1 = % g, Ps_1 = % g, Off_2 = % g, Ps_2 = % g\n",
                sys->name, off[0], ps[0], off[1], ps[1]);
  // The parameters are checked before this return, so unusable ones are reported even when no
  // factor is asked for.
  if (!csym && !s2) return;
  if (!Data) return;

  const double sin_a = std::sin(sangle), cos_a = std::cos(sangle);
  const double half_pi = 2.0 * std::atan(1.0);
  for (long i_2 = 0; i_2 < Dim_2; ++i_2) {
    double w_2 = (static_cast<double>(i_2) + off[1]) * ps[1];
    for (long i_1 = 0; i_1 < Dim_1; ++i_1) {
      size_t k = static_cast<size_t>(i_1) + static_cast<size_t>(i_2) * Dim_1;
      if (DUMMY(Data[k], Dummy, DDummy)) continue;
      double w_1 = (static_cast<double>(i_1) + off[0]) * ps[0];
      double r2 = w_1 * w_1 + w_2 * w_2, r = std::sqrt(r2);
      double factor = 1.0;
      if (csym) {
        // This is sin(phi - sangle), with phi the direction of the pixel from the center. At the
        // center phi does not exist and s is set to 0. Multiplying |s| by pi/2 gives a factor
        // whose mean over a full circle is 1; for sangle 0 it is 0 along axis 1 and pi/2 along
        // axis 2.
        double s = r > 1e-32 ? (w_2 / r) * cos_a - (w_1 / r) * sin_a : 0.0;
        factor = std::fabs(s) * half_pi;
      }
      if (s2) factor *= r2;
      Data[k] = static_cast<float>(Data[k] * factor);
      /* an unknown variance stays unknown */
      if (EData && EData[k] >= 0.0f)
        EData[k] = static_cast<float>(EData[k] * factor * factor);
    }
  }
}
