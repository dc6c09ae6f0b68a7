/*
 * hm2vorn_frame.cpp: adds one frame into the output image of hm2vorn, by an
 * area sum per output pixel or, where the rasters are equal, by copying rows.
 *
 * Why the row copy gives the general path's bits.  When the step is exactly
 * +1 or -1 and the first border f1 is exactly a half-integer (of moderate
 * size), every border of the general path, obtained by repeated addition,
 * is an exact half-integer: output pixel k covers [c - 0.5, c + 0.5] with
 * the integer c = f1 + lo + 0.5 + k df (lo = -1 for a backward step, else
 * 0).  On such an interval the area sums give exactly frame pixel c:
 *
 *   Isum2ldw (no variances): the one-pixel shortcut, the interpolation on a
 *     pixel centre: sum = v, weight 1; nothing when v is a dummy or c lies
 *     outside the frame.
 *   Isum2ldwEe (variances, equal weights): one term of weight 1 over a span
 *     of one pixel, in both modes (the widening of an interval of width 1
 *     keeps it): sum = 0 + v, weight 1, variance sum = 0 + e for a variance
 *     e >= 0 (0 without a variance array), unknown for e < 0 or NaN.
 *
 * Both are valid when the minimum valid fraction is at most 1; the mean is
 * the sum divided by 1.  The addition 0 + v is kept as it is: it turns -0
 * into +0 there, as the general path does.  Inverse-variance weights divide
 * by the mean inverse variance and are left to the general path.
 *
 * NaNs: a signalling NaN comes out quiet, as from the conversion in the
 * area sum.  Where an update adds two NaNs, which payload survives depends
 * on the order in which the compiler put the operands of the addition, in
 * either path alike.
 * SPDX-License-Identifier: MIT
 */
#include "src/hm2vorn_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "oxapack/cpu_int.h"
#include "oxapack/ipol.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

/* The bit that makes a float NaN quiet. */
const uint32_t kQuietBit = 0x00400000u;

/* Borders up to this size stay exact under the repeated additions of the
 * general path (far below 2^52, far above any raster). */
const double kExactBorder = 1099511627776.0; /* 2^40 */

/* True when f is exactly a half-integer of moderate size. */
bool half_integer(double f) {
  const double t = 2.0 * f;
  return std::fabs(t) < kExactBorder && t == std::floor(t) && std::fmod(t, 2.0) != 0.0;
}

/* The output pixels [first, last] of one coordinate whose frame pixel
 * c0 + step * (i - imin) lies inside the frame's dim pixels. */
struct CopySpan {
  long first, last;
  long c0; /* frame pixel of output pixel imin */
  long step;
};

CopySpan copy_span(long imin, long imax, double f1, double df, long dim) {
  const double lo = df < 0.0 ? df : 0.0;
  CopySpan s;
  s.c0 = static_cast<long>(f1 + lo + 0.5);
  s.step = df < 0.0 ? -1 : 1;
  if (s.step > 0) {
    /* 0 <= c0 + (i - imin) < dim */
    s.first = s.c0 < 0 ? imin - s.c0 : imin;
    s.last = imin + (dim - 1 - s.c0);
  } else {
    /* 0 <= c0 - (i - imin) < dim */
    s.first = imin + s.c0 - dim + 1;
    s.last = imin + s.c0;
    if (s.first < imin) s.first = imin;
  }
  if (s.last > imax) s.last = imax;
  return s;
}

/* The frame value v as the area sum hands it over, converted to double in
 * memory: a signalling NaN comes out quiet (the quiet bit set, the payload
 * kept).  Written out, as the compiler may fold a conversion to double and
 * back to float into nothing. */
inline float as_sum(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits |= v != v ? kQuietBit : 0u;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

/* Row copy without variances: sum v, weight 1, UPDATE in full.  A
 * write-only output is not read: every pixel is written as the update of
 * the dummy (the dummy where the frame has none), so that the frame's own
 * row may be the output's. */
template <long kStep, bool kWriteOnly>
void copy_row_scalar(const float *frow, long c, float *orow, long first, long last,
                     const FrameImage *frame, const OutputImage *out) {
  const float fd = frame->dummy, fdd = frame->ddummy;
  const float od = out->dummy, odd = out->ddummy;
  const bool fdummies = DUMMYDEFINED(fd, fdd);
  for (long i = first; i <= last; i++, c += kStep) {
    const float v = frow[c];
    const bool skip = fdummies && std::fabs(v - fd) <= fdd;
    if (kWriteOnly) {
      float o = od;
      if (!skip) UPDATE(o, as_sum(v), od, odd);
      orow[i] = o;
    } else if (!skip) {
      UPDATE(orow[i], as_sum(v), od, odd);
    }
  }
}

/* Vectors of floats and of 32-bit integers of the same width (vector
 * extensions of GCC and Clang): one loop body serves every width.  A cast
 * between the two reinterprets the bits; a comparison gives -1 (true) or 0
 * in every lane. */
struct Lanes4 {
  static constexpr long kWidth = 4;
  typedef float F __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
};

struct Lanes8 {
  static constexpr long kWidth = 8;
  typedef float F __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
};

/* A whole vector of pixels at a time: both outcomes of UPDATE computed, one
 * selected by the dummy tests (the same float subtraction, absolute value
 * and ordered comparison as DUMMY).  UPDATE adds in double and rounds to
 * float; the float addition gives the same bits, as double has more than
 * twice the precision of float (rounding the exact sum to double first
 * never changes its rounding to float), overflow, subnormals and NaNs
 * included.  kFDefined and kODefined: whether the frame's and the output's
 * dummies are in force (known for the whole row, so that the tests fall
 * away where they are not).  Returns the first output pixel not done; the
 * rest of the row goes the scalar way. */
template <class L, long kStep, bool kWriteOnly, bool kFDefined, bool kODefined>
inline __attribute__((always_inline)) long
copy_row_lanes(const float *frow, long c, float *orow, long first, long last,
               const FrameImage *frame, const OutputImage *out) {
  typedef typename L::F F;
  typedef typename L::I I;
  constexpr long w = L::kWidth;
  const F fd = F{} + frame->dummy, fdd = F{} + frame->ddummy;
  const F od = F{} + out->dummy, odd = F{} + out->ddummy;
  const I fdefined = I{} - (kFDefined ? 1 : 0);
  const I odefined = I{} - (kODefined ? 1 : 0);
  const I magnitude = I{} + 0x7fffffff;
  const I quiet = I{} + static_cast<int32_t>(kQuietBit);
  long i = first;
  for (; i + w - 1 <= last; i += w, c += w * kStep) {
    F v;
    if (kStep > 0) {
      std::memcpy(&v, frow + c, sizeof v);
    } else {
      std::memcpy(&v, frow + c - (w - 1), sizeof v);
      if constexpr (w == 8)
        v = __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
      else
        v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
    }
    /* a write-only output is taken to hold its dummy: it is not read */
    F o = od;
    if (!kWriteOnly) std::memcpy(&o, orow + i, sizeof o);
    const I sum = (I)v | ((v != v) & quiet);
    const I added = (I)(o + (F)sum);
    const I replace = odefined & ((F)((I)(o - od) & magnitude) <= odd);
    const I skip = fdefined & ((F)((I)(v - fd) & magnitude) <= fdd);
    const I updated = (replace & sum) | (~replace & added);
    const I result = (skip & (I)o) | (~skip & updated);
    std::memcpy(orow + i, &result, sizeof result);
  }
  return i;
}

/* The row copy with the vectors every processor of the build has. */
template <long kStep, bool kWriteOnly, bool kFDefined, bool kODefined>
void copy_row_narrow(const float *frow, long c, float *orow, long first, long last,
                     const FrameImage *frame, const OutputImage *out) {
  const long i = copy_row_lanes<Lanes4, kStep, kWriteOnly, kFDefined, kODefined>(
      frow, c, orow, first, last, frame, out);
  copy_row_scalar<kStep, kWriteOnly>(frow, c + (i - first) * kStep, orow, i, last, frame,
                                     out);
}

#if defined(__x86_64__) || defined(__i386__)
/* The row copy with AVX2, eight pixels at a time, for processors that have
 * it. */
template <long kStep, bool kWriteOnly, bool kFDefined, bool kODefined>
__attribute__((target("avx2"))) void
copy_row_avx2(const float *frow, long c, float *orow, long first, long last,
              const FrameImage *frame, const OutputImage *out) {
  const long i = copy_row_lanes<Lanes8, kStep, kWriteOnly, kFDefined, kODefined>(
      frow, c, orow, first, last, frame, out);
  copy_row_scalar<kStep, kWriteOnly>(frow, c + (i - first) * kStep, orow, i, last, frame,
                                     out);
}
#endif

/* The row copy with the widest vectors of this processor, or the narrow
 * ones when `narrow`. */
template <long kStep, bool kWriteOnly, bool kFDefined, bool kODefined>
void copy_row_with(const float *frow, long c, float *orow, long first, long last,
                   const FrameImage *frame, const OutputImage *out, bool narrow) {
#if defined(__x86_64__) || defined(__i386__)
  if (oxacpu::has_avx2() && !narrow) {
    copy_row_avx2<kStep, kWriteOnly, kFDefined, kODefined>(frow, c, orow, first, last,
                                                           frame, out);
    return;
  }
#endif
  (void)narrow;
  copy_row_narrow<kStep, kWriteOnly, kFDefined, kODefined>(frow, c, orow, first, last,
                                                           frame, out);
}

/* The row copy for the dummies in force. */
template <long kStep, bool kWriteOnly>
void copy_row(const float *frow, long c, float *orow, long first, long last,
              const FrameImage *frame, const OutputImage *out, bool narrow) {
  const bool fdefined = DUMMYDEFINED(frame->dummy, frame->ddummy);
  const bool odefined = DUMMYDEFINED(out->dummy, out->ddummy);
  if (fdefined && odefined)
    copy_row_with<kStep, kWriteOnly, true, true>(frow, c, orow, first, last, frame, out,
                                                 narrow);
  else if (fdefined)
    copy_row_with<kStep, kWriteOnly, true, false>(frow, c, orow, first, last, frame, out,
                                                  narrow);
  else if (odefined)
    copy_row_with<kStep, kWriteOnly, false, true>(frow, c, orow, first, last, frame, out,
                                                  narrow);
  else
    copy_row_with<kStep, kWriteOnly, false, false>(frow, c, orow, first, last, frame, out,
                                                   narrow);
}

/* Row copy with variances, equal weights: sum 0 + v, weight 1, variance sum
 * 0 + e when e >= 0 (0 without a frame variance array). */
void copy_row_var(const float *frow, const float *fvar, long c, long step, float *orow,
                  float *ovar, long first, long last, const FrameImage *frame,
                  const OutputImage *out) {
  const bool dummies = DUMMYDEFINED(frame->dummy, frame->ddummy);
  const float fd = frame->dummy, fdd = frame->ddummy;
  const float od = out->dummy, odd = out->ddummy;
  for (long i = first; i <= last; i++, c += step) {
    const float v = frow[c];
    if (dummies && std::fabs(v - fd) <= fdd) continue;
    UPDATE(orow[i], 0.0 + static_cast<double>(v), od, odd);
    double varsum = 0.0;
    if (fvar) {
      const float e = fvar[c];
      if (!(e >= 0.0f)) continue;
      varsum = 0.0 + static_cast<double>(e);
    }
    UPDATE(ovar[i], varsum, VarDummy, VarDDummy);
  }
}

void copy_rows(const FrameImage *frame, const OutputImage *out, const FrameRange *r,
               bool narrow) {
  const CopySpan cols = copy_span(r->imin_1, r->imax_1, r->f1_1, r->df_1, frame->dim_1);
  const CopySpan rows = copy_span(r->imin_2, r->imax_2, r->f1_2, r->df_2, frame->dim_2);
  if (cols.first > cols.last) return;
  const long c = cols.c0 + cols.step * (cols.first - r->imin_1);
  for (long i_2 = rows.first; i_2 <= rows.last; i_2++) {
    const long row = rows.c0 + rows.step * (i_2 - r->imin_2);
    const float *frow = frame->data + row * frame->dim_1;
    float *orow = out->data + i_2 * out->dim_1;
    if (out->var)
      copy_row_var(frow, frame->var ? frame->var + row * frame->dim_1 : nullptr, c,
                   cols.step, orow, out->var + i_2 * out->dim_1, cols.first, cols.last,
                   frame, out);
    else if (cols.step > 0 && out->write_only)
      copy_row<1, true>(frow, c, orow, cols.first, cols.last, frame, out, narrow);
    else if (cols.step > 0)
      copy_row<1, false>(frow, c, orow, cols.first, cols.last, frame, out, narrow);
    else
      copy_row<-1, false>(frow, c, orow, cols.first, cols.last, frame, out, narrow);
  }
}

/* ---- Shifted rasters: interpolation by the vector units ---------------------
 *
 * An output pixel of exactly one frame pixel's size whose interval does not
 * sit on a frame pixel (a shifted output, -shft) is the bilinear
 * interpolation of the area sums at the interval's centre (Isum2ldw): the
 * valid ones of the two or four neighbours, each with the product of its
 * column and row weight.  Four output pixels of a row at a time, each lane
 * takes the steps of the interpolation in its order: for the lower and then
 * the upper row, for the left and then the right neighbour, the weight
 * w_1 x w_2, the sum plus weight x value, the weight sum plus weight, all
 * in double; a dummy or missing neighbour adds +0.0, which changes neither
 * sum (they start at +0.0 and never become -0.0).  Then the validity of
 * the weight, the mean when averaging, and UPDATE.
 *
 * In place: a new output that the frame covers pixel for pixel, every
 * output pixel's neighbours at or before it in both coordinates, may be
 * computed in the frame's own array, from the last pixel to the first: a
 * pixel is written after every pixel that reads it.  Each output pixel then
 * starts from the output's fill (its dummy) instead of from the array. */

/* The columns of a range for the interpolation, from the prepared sides:
 * per output column its left neighbour, the weights of the two neighbours
 * (one array each, so that four columns load at once), whether the right
 * one takes part (-1) and whether the vector units take the column (a side
 * of one pixel, both neighbours inside the frame). */
struct InterpColumns {
  std::unique_ptr<long[]> i;
  std::unique_ptr<double[]> w_left, w_right;
  std::unique_ptr<int32_t[]> right;
  /* fits[o][k]: the vector units take columns k .. k + 3 (consecutive in
   * the frame, each within them); o for rows on a frame row's centre,
   * where a column on a frame column's centre is the pixel alone and left
   * to the sum */
  std::unique_ptr<char[]> fits[2];
  bool make(const IpolSide *sides, size_t columns, long dim_1) {
    i.reset(new (std::nothrow) long[columns]);
    w_left.reset(new (std::nothrow) double[columns]);
    w_right.reset(new (std::nothrow) double[columns]);
    right.reset(new (std::nothrow) int32_t[columns]);
    fits[0].reset(new (std::nothrow) char[columns]);
    fits[1].reset(new (std::nothrow) char[columns]);
    if (!i || !w_left || !w_right || !right || !fits[0] || !fits[1]) return false;
    for (size_t k = 0; k < columns; k++) {
      const IpolPoint &p = sides[k].point;
      const bool two = p.r >= IPOLEPS;
      i[k] = p.i;
      w_left[k] = two ? 1.0 - p.r : 1.0;
      w_right[k] = p.r;
      right[k] = two ? -1 : 0;
    }
    for (size_t k = 0; k < columns; k++) {
      bool any = k + 4 <= columns, centred = any;
      for (size_t m = 0; m < 4 && any; m++) {
        const IpolSide &side = sides[k + m];
        any = side.df == 1.0 && side.point.inside && i[k + m] >= 0 &&
              i[k + m] + 1 < dim_1 && i[k + m] == i[k] + static_cast<long>(m);
        centred = centred && right[k + m];
      }
      fits[0][k] = any;
      fits[1][k] = any && centred;
    }
    return true;
  }
};

/* The frame rows of one output row: those of its neighbours that lie
 * inside, with their weights. */
struct InterpRows {
  const float *row[2];
  double weight[2];
  int n;
  bool lower_only; /* the row side sits on a frame row's centre */
};

bool interp_rows(const IpolSide &side, const FrameImage *frame, InterpRows *rows) {
  if (side.df != 1.0 || !side.point.inside) return false;
  const IpolPoint &p = side.point;
  rows->lower_only = p.r < IPOLEPS;
  rows->n = 0;
  for (int b = 0; b < (rows->lower_only ? 1 : 2); b++) {
    const long j = p.i + b;
    if (j < 0 || j >= frame->dim_2) continue; /* skipped, as in the sum */
    rows->row[rows->n] = frame->data + j * frame->dim_1;
    rows->weight[rows->n] = rows->lower_only ? 1.0 : (b == 0 ? 1.0 - p.r : p.r);
    rows->n++;
  }
  return rows->n > 0;
}

/* Everything one output row's interpolation by the vector units needs. */
struct InterpPass {
  const InterpColumns *c;
  InterpRows rows;
  const FrameImage *frame;
  const OutputImage *out;
  double minimum;
  bool ave;
  bool in_place;
};

#if defined(__x86_64__) || defined(__i386__)
/* Output pixels k .. k + 3 of one row (their columns consecutive in the
 * frame), added into orow with UPDATE where valid (in place: from the
 * output's fill, written whether valid or not). */
template <bool kFDummies, bool kODummies, bool kInPlace>
__attribute__((target("avx2"))) inline void interp_4(const InterpPass &pass, size_t k,
                                                     float *orow) {
  const InterpColumns &c = *pass.c;
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m256d w_left = _mm256_loadu_pd(&c.w_left[k]);
  const __m256d w_right = _mm256_loadu_pd(&c.w_right[k]);
  const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.right[k]));
  __m256d sum = _mm256_setzero_pd(), weight = _mm256_setzero_pd();
  __m128i count = _mm_setzero_si128();
  for (int b = 0; b < pass.rows.n; b++) {
    const __m256d w_2 = _mm256_set1_pd(pass.rows.weight[b]);
    const float *row = pass.rows.row[b] + c.i[k];
    for (int a = 0; a < 2; a++) {
      const __m128 v = _mm_loadu_ps(row + a);
      __m128i valid = a == 0 ? _mm_set1_epi32(-1) : right;
      if (kFDummies) {
        const __m128 off =
            _mm_and_ps(_mm_sub_ps(v, _mm_set1_ps(pass.frame->dummy)), magnitude);
        valid =
            _mm_and_si128(valid, _mm_castps_si128(_mm_cmp_ps(
                                     off, _mm_set1_ps(pass.frame->ddummy), _CMP_NLE_UQ)));
      }
      const __m256d wt = _mm256_mul_pd(a == 0 ? w_left : w_right, w_2);
      const __m256d term = _mm256_mul_pd(wt, _mm256_cvtps_pd(v));
      if (!kFDummies && a == 0) {
        /* every left neighbour counts */
        sum = _mm256_add_pd(sum, term);
        weight = _mm256_add_pd(weight, wt);
      } else {
        const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(valid));
        sum = _mm256_add_pd(sum, _mm256_and_pd(term, mask));
        weight = _mm256_add_pd(weight, _mm256_and_pd(wt, mask));
      }
      if (kFDummies) count = _mm_sub_epi32(count, valid);
    }
  }
  /* without dummies every pixel has its left neighbours: terms found */
  if (!kFDummies) count = _mm_set1_epi32(1);
  /* valid: terms found and a weight not below the minimum */
  const __m256d abs_weight = _mm256_and_pd(
      weight, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
  const __m256d found = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
      _mm_xor_si128(_mm_cmpeq_epi32(count, _mm_setzero_si128()), _mm_set1_epi32(-1))));
  const __m256d ok = _mm256_and_pd(
      found, _mm256_cmp_pd(abs_weight, _mm256_set1_pd(pass.minimum), _CMP_NLT_UQ));
  const __m256d value = pass.ave ? _mm256_div_pd(sum, weight) : sum;
  /* UPDATE: a dummy of the output is replaced, anything else added to */
  const __m128 o = kInPlace ? _mm_set1_ps(pass.out->dummy) : _mm_loadu_ps(orow);
  __m128 replace = _mm_setzero_ps();
  if (kODummies) {
    const __m128 off = _mm_and_ps(_mm_sub_ps(o, _mm_set1_ps(pass.out->dummy)), magnitude);
    replace = _mm_cmp_ps(off, _mm_set1_ps(pass.out->ddummy), _CMP_LE_OQ);
  }
  const __m128 added = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(o), value));
  const __m128 updated = _mm_blendv_ps(added, _mm256_cvtpd_ps(value), replace);
  /* the 64-bit lanes of the mask taken down to 32 bits */
  const __m128 okf = _mm_castsi128_ps(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(ok), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7))));
  _mm_storeu_ps(orow, _mm_blendv_ps(o, updated, okf));
}

/* The output pixels of one row, from the right end to the left: four at a
 * time where they fit, else one by one by `one(k)`. */
template <bool kFDummies, bool kODummies, bool kInPlace, class One>
__attribute__((target("avx2"))) void
interp_row_avx2(const InterpPass &pass, size_t columns, float *orow, One &&one) {
  const char *fits = pass.c->fits[pass.rows.lower_only ? 1 : 0].get();
  size_t k = columns;
  while (k > 0) {
    if (k >= 4 && fits[k - 4]) {
      interp_4<kFDummies, kODummies, kInPlace>(pass, k - 4, orow + (k - 4));
      k -= 4;
    } else {
      one(--k);
    }
  }
}
#endif

/* One output row with the vector units where the processor has them; false
 * when it has none (the caller then goes pixel by pixel). */
template <class One>
bool interp_row(const InterpPass &pass, size_t columns, float *orow, One &&one) {
#if defined(__x86_64__) || defined(__i386__)
  if (!oxacpu::has_avx2()) return false;
  const bool fd = DUMMYDEFINED(pass.frame->dummy, pass.frame->ddummy);
  const bool od = DUMMYDEFINED(pass.out->dummy, pass.out->ddummy);
  /* the dummies in force and in place or not: known for the whole frame */
  const int which = (fd ? 4 : 0) + (od ? 2 : 0) + (pass.in_place ? 1 : 0);
  switch (which) {
  case 0:
    interp_row_avx2<false, false, false>(pass, columns, orow, one);
    break;
  case 1:
    interp_row_avx2<false, false, true>(pass, columns, orow, one);
    break;
  case 2:
    interp_row_avx2<false, true, false>(pass, columns, orow, one);
    break;
  case 3:
    interp_row_avx2<false, true, true>(pass, columns, orow, one);
    break;
  case 4:
    interp_row_avx2<true, false, false>(pass, columns, orow, one);
    break;
  case 5:
    interp_row_avx2<true, false, true>(pass, columns, orow, one);
    break;
  case 6:
    interp_row_avx2<true, true, false>(pass, columns, orow, one);
    break;
  default:
    interp_row_avx2<true, true, true>(pass, columns, orow, one);
    break;
  }
  return true;
#else
  (void)pass, (void)columns, (void)orow, (void)one;
  return false;
#endif
}

/* The sides of a range's columns and rows, prepared by the repeated
 * additions of the borders, and the columns for the vector units. */
struct Sides {
  std::unique_ptr<IpolSide[]> columns, rows;
  InterpColumns interp;
  bool interp_ready = false;
};

void prepare_sides(const FrameImage *frame, const FrameRange *r, Sides *s, bool vectors) {
  const double lo_1 = r->df_1 < 0.0 ? r->df_1 : 0.0, lo_2 = r->df_2 < 0.0 ? r->df_2 : 0.0;
  const double width_1 = std::fabs(r->df_1), width_2 = std::fabs(r->df_2);
  const size_t columns = static_cast<size_t>(r->imax_1 - r->imin_1) + 1;
  const size_t rows = static_cast<size_t>(r->imax_2 - r->imin_2) + 1;
  s->columns.reset(new (std::nothrow) IpolSide[columns]);
  s->rows.reset(new (std::nothrow) IpolSide[rows]);
  if (!s->columns || !s->rows) {
    s->columns.reset();
    s->rows.reset();
    return;
  }
  double u = r->f1_1;
  for (size_t k = 0; k < columns; k++) {
    const double u1 = u + lo_1, u3 = u1 + width_1;
    IpolPrepareSide(u1, u3, frame->dim_1, &s->columns[k]);
    u += r->df_1;
  }
  double w = r->f1_2;
  for (size_t k = 0; k < rows; k++) {
    const double w1 = w + lo_2, w3 = w1 + width_2;
    IpolPrepareSide(w1, w3, frame->dim_2, &s->rows[k]);
    w += r->df_2;
  }
  s->interp_ready =
      vectors && frame->data && s->interp.make(s->columns.get(), columns, frame->dim_1);
}

/* An area sum for every output pixel.  The sides of the rectangles are
 * prepared once per output column and once per output row, the borders
 * advanced by the same repeated additions as pixel by pixel; the sums over
 * prepared sides are those over the borders.  With `vectors` the output
 * pixels of one frame pixel's size off the frame's pixel centres are
 * interpolated four at a time.  In place (out->data is frame->data, see
 * frame_interpolated_in_place) the pixels go from the last to the first,
 * each from the output's fill; false, with nothing changed, when the
 * memory for that cannot be had. */
bool sum_pixels(const FrameImage *frame, const OutputImage *out, const FrameRange *r,
                bool ave, bool vectors) {
  const float odummy = out->dummy, oddummy = out->ddummy;
  if (r->imax_1 < r->imin_1 || r->imax_2 < r->imin_2) return true;
  const bool in_place = out->data == frame->data;

  Sides sides;
  prepare_sides(frame, r, &sides, vectors && !out->var);
  if (in_place && !sides.columns) return false;
  const size_t columns = static_cast<size_t>(r->imax_1 - r->imin_1) + 1;
  const double lo_1 = r->df_1 < 0.0 ? r->df_1 : 0.0, lo_2 = r->df_2 < 0.0 ? r->df_2 : 0.0;
  const double width_1 = std::fabs(r->df_1), width_2 = std::fabs(r->df_2);

  double w = r->f1_2;
  for (long n = r->imin_2; n <= r->imax_2; n++) {
    /* in place from the last row to the first */
    const long i_2 = in_place ? r->imax_2 - (n - r->imin_2) : n;
    const size_t krow = static_cast<size_t>(i_2 - r->imin_2);
    float *row = out->data + i_2 * out->dim_1;
    float *varrow = out->var ? out->var + i_2 * out->dim_1 : nullptr;
    IpolSide row_side;
    if (sides.rows) {
      row_side = sides.rows[krow];
    } else {
      const double w1 = w + lo_2, w3 = w1 + width_2;
      IpolPrepareSide(w1, w3, frame->dim_2, &row_side);
      w += r->df_2;
    }
    IpolSide column_side;
    double u = r->f1_1;
    /* output pixel k of the row (from imin_1), by the area sum */
    const auto one = [&](size_t k) {
      const long i_1 = r->imin_1 + static_cast<long>(k);
      const IpolSide *side = &column_side;
      if (sides.columns) {
        side = &sides.columns[k];
      } else {
        const double u1 = u + lo_1, u3 = u1 + width_1;
        IpolPrepareSide(u1, u3, frame->dim_1, &column_side);
        u += r->df_1;
      }
      float &o = row[i_1];
      float value = in_place ? odummy : o;
      double sum, weight;
      if (varrow) {
        double varsum, varweight;
        if (Isum2ldwESides(frame->data, frame->var, frame->dim_1, frame->dim_2,
                           frame->dummy, frame->ddummy, side, &row_side, &sum, &weight,
                           &varsum, &varweight)) {
          UPDATE(value, ave ? sum / weight : sum, odummy, oddummy);
          if (varsum >= 0.0)
            UPDATE(varrow[i_1], ave ? varsum / (varweight * varweight) : varsum, VarDummy,
                   VarDDummy);
        }
      } else if (Isum2ldwSides(frame->data, frame->dim_1, frame->dim_2, frame->dummy,
                               frame->ddummy, side, &row_side, &sum, &weight)) {
        UPDATE(value, ave ? sum / weight : sum, odummy, oddummy);
      }
      o = value;
    };
    InterpPass pass;
    if (sides.interp_ready && interp_rows(row_side, frame, &pass.rows)) {
      pass.c = &sides.interp;
      pass.frame = frame;
      pass.out = out;
      pass.minimum = Ipolmin(-1.0);
      pass.ave = ave;
      pass.in_place = in_place;
      if (interp_row(pass, columns, row + r->imin_1, one)) continue;
    }
    if (in_place) {
      for (size_t k = columns; k-- > 0;)
        one(k);
    } else {
      for (size_t k = 0; k < columns; k++)
        one(k);
    }
  }
  return true;
}

} // namespace

bool frame_fills_output(const FrameImage *frame, const OutputImage *out,
                        const FrameRange *range) {
  return out->write_only && !out->var && !frame->var && frame->dim_1 == out->dim_1 &&
         frame->dim_2 == out->dim_2 && range->imin_1 == 0 &&
         range->imax_1 == frame->dim_1 - 1 && range->imin_2 == 0 &&
         range->imax_2 == frame->dim_2 - 1 && range->f1_1 == -0.5 &&
         range->f1_2 == -0.5 && range->df_1 == 1.0 && range->df_2 == 1.0 &&
         frame_rows_copied(frame, out, range);
}

bool frame_interpolated_in_place(const FrameImage *frame, const OutputImage *out,
                                 const FrameRange *range) {
  if (!(out->write_only && !out->var && !frame->var && frame->data &&
        frame->dim_1 == out->dim_1 && frame->dim_2 == out->dim_2 && range->imin_1 == 0 &&
        range->imax_1 == frame->dim_1 - 1 && range->imin_2 == 0 &&
        range->imax_2 == frame->dim_2 - 1 && range->df_1 == 1.0 && range->df_2 == 1.0 &&
        !frame_rows_copied(frame, out, range)))
    return false;
  /* every output pixel's neighbours at or before it in both coordinates:
   * the borders lie at most one pixel before the output pixel's own */
  const auto behind = [](double f1, long dim) {
    const double last = f1 + static_cast<double>(dim - 1);
    return f1 >= -1.5 && f1 < -0.5 && last >= static_cast<double>(dim) - 2.5 &&
           last < static_cast<double>(dim) - 1.5;
  };
  return behind(range->f1_1, frame->dim_1) && behind(range->f1_2, frame->dim_2);
}

bool frame_rows_copied(const FrameImage *frame, const OutputImage *out,
                       const FrameRange *range) {
  return frame->data && std::fabs(range->df_1) == 1.0 && std::fabs(range->df_2) == 1.0 &&
         half_integer(range->f1_1) && half_integer(range->f1_2) && Ipolmin(-1.0) <= 1.0 &&
         (!out->var || Ipolweight(0) == IPOL_EQUAL);
}

bool add_frame_pixels(const FrameImage *frame, const OutputImage *out,
                      const FrameRange *range, bool ave, FramePath path) {
  if (path != FramePathGeneral && frame_rows_copied(frame, out, range)) {
    copy_rows(frame, out, range, path == FramePathNarrow);
    return true;
  }
  return sum_pixels(frame, out, range, ave, path != FramePathGeneral);
}
