/*
 * ipol.h: area sums and interpolation on float images with dummies: the
 * value of an image over a rectangle of another pixel grid, with fractional
 * pixel weights, optional variances and a minimum valid fraction, bilinear
 * interpolation at a point, and block binning.
 *
 * Arrays.  A float array of Dim_1 x Dim_2 values, coordinate 1 fastest:
 * pixel (i_1, i_2) is at index i_1 + i_2 * Dim_1.  A variance array has the
 * same layout; a negative variance means "unknown".
 *
 * Coordinates.  Rectangle borders and interpolation points are index
 * coordinates: pixel i covers [i - 0.5, i + 0.5] and its centre is at i.
 *
 * Precision.  Coordinates, borders, weights and sums are double; data and
 * variance arrays, dummy values and tolerances are float.  The dummy test is
 * made in float, as the arrays are stored.  Callers that step through output
 * pixels advance a border by repeated addition of the step (u, u + Df, then
 * u += Df) and pass both borders; the results depend only on the borders
 * passed, not on how they were obtained.
 *
 * Dummies.  A dummy value D with tolerance DD is in force when
 * |D| > max(DD, MinDDummy); then a pixel whose value lies within DD of D is
 * missing and skipped.  D = 0 means that every pixel is valid.
 *
 * Validity.  A sum or interpolation returns a count: 0 when no valid pixel
 * was found or when the valid weight is below the minimum fraction (Ipolmin)
 * of the requested area (of 1 for an interpolation).  With a count of 0 the
 * sum and weight hold what was found and must not be used as a result.
 * Borders or points that are NaN or infinite, and rectangles whose area
 * overflows, give a count of 0 with sum and weight 0, before any conversion
 * to an integer index.
 *
 * Settings.  The interpolation mode, the weighting method of variances and
 * the minimum valid fraction are process-wide (one thread); the framework
 * sets them before each image is read or created.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_IPOL_H
#define OXAPACK_IPOL_H

#include <stdbool.h>

#include "oxapack/oxa_export.h"

OXAPACK_BEGIN_DECLS

/* Smallest tolerance of a dummy value. */
static const float MinDDummy = 0.1f;
/* Relative tolerance that goes with a dummy value (DDSET). */
static const float AccDummy = 1e-5f;
/* Variance of a pixel whose variance is unknown, and the tolerance of
 * that dummy in variance arrays. */
static const float VarDummy = -1.0f;
static const float VarDDummy = 0.1f;
/* A fractional position below this counts as exactly on a pixel centre. */
static const double IPOLEPS = 1e-4;

/* Interpolation modes and weighting methods. */
enum IpolSetting {
  IPOL_NORMAL = 1,      /* "normal": the rectangle as given */
  IPOL_ANTIALIASED = 2, /* "antialiased": sides below one pixel are widened */
  IPOL_EQUAL = 4,       /* "equal": every covered pixel by its area */
  IPOL_WEIGHTED = 8     /* "weighted": by area over variance */
};

/* Returns the fixed version line of this module. */
const char *ipol_version(void);

/* Sets the interpolation mode when mode is IPOL_NORMAL or IPOL_ANTIALIASED;
 * returns the mode in force (0 queries). */
int Ipolmode(int mode);
/* "normal", "antialiased" or "undefined". */
const char *Ipolmode2str(int mode);

/* Sets the weighting method when method is IPOL_EQUAL or IPOL_WEIGHTED;
 * returns the method in force (0 queries). */
int Ipolweight(int method);
/* "equal", "weighted" or "undefined". */
const char *Ipolweight2str(int method);

/* Sets the minimum valid fraction when minimum >= 0; returns the minimum in
 * force (-1 queries).  Default 0.5. */
double Ipolmin(double minimum);

/* Area sum of Data over [f1_1, f3_1] x [f1_2, f3_2].  *sum receives the sum
 * of weight * value over the valid covered pixels (the integral in pixel
 * units), *weight the sum of the weights, so *sum / *weight is the mean.
 * A rectangle of exactly one pixel's size (f3 - f1 == 1 in both coordinates)
 * is the interpolation at its centre, so a rectangle on a pixel gives that
 * pixel exactly.  Reversed borders (f3 < f1 in one coordinate) give sum and
 * weight of negative sign in normal mode, with the same mean.  In
 * antialiased mode a side of one pixel or less is widened to one pixel
 * about its middle and sum and weight are scaled by |requested area| /
 * widened area; they are never negative.  Returns the count (see
 * Validity). */
long Isum2ldw(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
              double f1_1, double f1_2, double f3_1, double f3_2, double *sum,
              double *weight);

/* Isum2ldw with variances, by the method in force (Isum2ldwEe for
 * IPOL_EQUAL, Isum2ldwEw for IPOL_WEIGHTED).  *varsum / *varweight^2 is the
 * variance of the mean *sum / *weight; *varsum is negative when it is
 * unknown.  VarDat may be null: every variance is then 0.  There is no
 * one-pixel shortcut: the rectangle is always summed. */
long Isum2ldwE(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
               float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
               double f3_2, double *sum, double *weight, double *varsum,
               double *varweight);

/* Equal weights: *varsum is the sum of pixel weight * variance (the weight
 * enters linearly), -1 when a valid covered pixel has an unknown variance
 * or the rectangle misses the array; *varweight = |*weight|. */
long Isum2ldwEe(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
                float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
                double f3_2, double *sum, double *weight, double *varsum,
                double *varweight);

/* Inverse-variance weights: each summed term of pixel weight w and variance
 * v > 0 enters with w / v; sum, weight and variance sum are then divided by
 * the mean inverse variance of the terms (the correction terms of weight 0
 * at the upper borders count as terms).  Pixels of unknown variance are
 * skipped.  A pixel of variance 0 outweighs all others: the result is then
 * the plain sum over the zero-variance pixels, with variance sum 0. */
long Isum2ldwEw(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
                float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
                double f3_2, double *sum, double *weight, double *varsum,
                double *varweight);

/* The pixels that one side of a rectangle covers: first .. last, the first
 * with weight wfirst, the last with wlast (a single pixel: wfirst). */
typedef struct IpolSpan {
  long first, last;
  double wfirst, wlast;
} IpolSpan;

/* The neighbours of an interpolation point along one coordinate: whether
 * any lies inside the array, the lower one and the fraction beyond it. */
typedef struct IpolPoint {
  bool inside;
  long i;
  double r;
} IpolPoint;

/* One side [f1, f3] of a rectangle, along one coordinate of an array of dim
 * pixels, prepared for the area sums.  Whatever the sums work out from one
 * side alone (its width, orientation, covered pixels and edge weights, and
 * the interpolation point of a side of one pixel) is the same for every
 * rectangle of a column or row of output pixels, so a caller that sums many
 * rectangles prepares each side once: the sums over prepared sides give
 * exactly what the sums over the borders give.  A side depends on the
 * interpolation mode in force when it is prepared; the fields are the
 * module's own. */
typedef struct IpolSide {
  double df;       /* f3 - f1 */
  double sign;     /* -1 when f3 < f1, else 1 */
  double width;    /* |df|, widened to 1 in antialiased mode when at most 1 */
  bool covers;     /* finite and covering pixels of the array */
  IpolSpan span;   /* the covered pixels, when it covers any */
  IpolPoint point; /* the neighbours of f1 + 0.5 */
} IpolSide;

/* Prepares side [f1, f3] of an array of dim pixels. */
void IpolPrepareSide(double f1, double f3, long dim, IpolSide *side);

/* Isum2ldw over the rectangle side_1 x side_2, prepared with Dim_1 and
 * Dim_2 under the interpolation mode in force. */
long Isum2ldwSides(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
                   const IpolSide *side_1, const IpolSide *side_2, double *sum,
                   double *weight);

/* Isum2ldwE over the rectangle side_1 x side_2 (prepared as above). */
long Isum2ldwESides(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
                    float Dummy, float DDummy, const IpolSide *side_1,
                    const IpolSide *side_2, double *sum, double *weight, double *varsum,
                    double *varweight);

/* Bilinear interpolation at (f_1, f_2) over the valid neighbours inside the
 * array; a fraction below IPOLEPS uses only the nearer neighbour in that
 * coordinate.  Valid when the valid weight is at least Ipolmin. */
long Ipol2ldw(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
              double f_1, double f_2, double *sum, double *weight);

/* Ipol2ldw, then *value = sum / weight when the count is not 0 (otherwise
 * *value is the partial sum and must not be used). */
long Ipol2ld(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
             double f_1, double f_2, double *value);
/* The same as Ipol2ld. */
long Ipol2d(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
            double f_1, double f_2, double *value);

/* Bilinear interpolation without dummies, for points with
 * 0 <= f_1 <= Dim_1 - 1 and 0 <= f_2 <= Dim_2 - 1 (a neighbour beyond the
 * last pixel is used only when its weight is not negligible).  A point
 * whose neighbours are not all inside the array, and a null Data, give 0. */
void Ipol2(const float *Data, long Dim_1, long Dim_2, double f_1, double f_2,
           double *value);

/* Block binning of Data into DataOut: every complete block of Bin_1 x Bin_2
 * pixels (factors below 1 count as 1) gives the sum of its valid pixels, or
 * their mean when Average is non-zero, or Dummy when none is valid.
 * *pOutDim_1, *pOutDim_2 become Dim_1 / Bin_1, Dim_2 / Bin_2; incomplete
 * blocks at the high ends are dropped.  DataOut may be Data.  Nothing is
 * done (the output dimensions are Dim_1, Dim_2) when both factors are 1
 * and DataOut is Data, or when DataOut is null. */
void IpolRebin2(const float *Data, long Dim_1, long Dim_2, float *DataOut,
                long *pOutDim_1, long *pOutDim_2, float Dummy, float DDummy, long Bin_1,
                long Bin_2, int Average);

OXAPACK_END_DECLS

#ifdef __cplusplus
/* The dummy tests of the C++ callers, inline. */
#include <cmath>

/* The tolerance that goes with dummy value d. */
inline float DDSET(float d) {
  float dd = std::fabs(d) * AccDummy;
  return dd > MinDDummy ? dd : MinDDummy;
}

/* True when dummy value d with tolerance dd is in force. */
inline bool DUMMYDEFINED(float d, float dd) {
  return std::fabs(d) > (dd > MinDDummy ? dd : MinDDummy);
}

/* True when v is a dummy of (d, dd). */
inline bool DUMMY(float v, float d, float dd) {
  return std::fabs(v - d) <= dd && DUMMYDEFINED(d, dd);
}

inline bool NODUMMY(float v, float d, float dd) {
  return !DUMMY(v, d, dd);
}

/* Accumulates v into the output pixel de: a dummy is replaced, any other
 * value is added to. */
inline void UPDATE(float &de, double v, float d, float dd) {
  de = DUMMY(de, d, dd) ? static_cast<float>(v) : static_cast<float>(de + v);
}
#endif /* __cplusplus */

#endif /* OXAPACK_IPOL_H */
