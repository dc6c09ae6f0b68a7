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

#include "oxapack/ipol.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

/* Variances of the output use this dummy and tolerance. */
const float kVarDummy = VarDummy;
const float kVarDDummy = MinDDummy;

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

/* Row copy without variances: sum v, weight 1, UPDATE in full.  A new
 * output holds its dummy: it is not read, and every pixel is written (the
 * dummy where the frame has none), so that the frame's own row may be the
 * output's. */
template <long kStep, bool kNew>
void copy_row_scalar(const float *frow, long c, float *orow, long first, long last,
                     const FrameImage *frame, const OutputImage *out) {
  const float fd = frame->dummy, fdd = frame->ddummy;
  const float od = out->dummy, odd = out->ddummy;
  const bool fdummies = DUMMYDEFINED(fd, fdd);
  for (long i = first; i <= last; i++, c += kStep) {
    const float v = frow[c];
    const bool skip = fdummies && std::fabs(v - fd) <= fdd;
    if (kNew) {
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
template <class L, long kStep, bool kNew, bool kFDefined, bool kODefined>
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
    /* a new output holds its dummy: no need to read it */
    F o = od;
    if (!kNew) std::memcpy(&o, orow + i, sizeof o);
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
template <long kStep, bool kNew, bool kFDefined, bool kODefined>
void copy_row_narrow(const float *frow, long c, float *orow, long first, long last,
                     const FrameImage *frame, const OutputImage *out) {
  const long i = copy_row_lanes<Lanes4, kStep, kNew, kFDefined, kODefined>(
      frow, c, orow, first, last, frame, out);
  copy_row_scalar<kStep, kNew>(frow, c + (i - first) * kStep, orow, i, last, frame, out);
}

#if defined(__x86_64__) || defined(__i386__)
/* The row copy with AVX2, eight pixels at a time, for processors that have
 * it. */
template <long kStep, bool kNew, bool kFDefined, bool kODefined>
__attribute__((target("avx2"))) void
copy_row_avx2(const float *frow, long c, float *orow, long first, long last,
              const FrameImage *frame, const OutputImage *out) {
  const long i = copy_row_lanes<Lanes8, kStep, kNew, kFDefined, kODefined>(
      frow, c, orow, first, last, frame, out);
  copy_row_scalar<kStep, kNew>(frow, c + (i - first) * kStep, orow, i, last, frame, out);
}
#endif

/* The row copy with the widest vectors of this processor, or the narrow
 * ones when `narrow`. */
template <long kStep, bool kNew, bool kFDefined, bool kODefined>
void copy_row_with(const float *frow, long c, float *orow, long first, long last,
                   const FrameImage *frame, const OutputImage *out, bool narrow) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !narrow) {
    copy_row_avx2<kStep, kNew, kFDefined, kODefined>(frow, c, orow, first, last, frame,
                                                     out);
    return;
  }
#endif
  (void)narrow;
  copy_row_narrow<kStep, kNew, kFDefined, kODefined>(frow, c, orow, first, last, frame,
                                                     out);
}

/* The row copy for the dummies in force. */
template <long kStep, bool kNew>
void copy_row(const float *frow, long c, float *orow, long first, long last,
              const FrameImage *frame, const OutputImage *out, bool narrow) {
  const bool fdefined = DUMMYDEFINED(frame->dummy, frame->ddummy);
  const bool odefined = DUMMYDEFINED(out->dummy, out->ddummy);
  if (fdefined && odefined)
    copy_row_with<kStep, kNew, true, true>(frow, c, orow, first, last, frame, out,
                                           narrow);
  else if (fdefined)
    copy_row_with<kStep, kNew, true, false>(frow, c, orow, first, last, frame, out,
                                            narrow);
  else if (odefined)
    copy_row_with<kStep, kNew, false, true>(frow, c, orow, first, last, frame, out,
                                            narrow);
  else
    copy_row_with<kStep, kNew, false, false>(frow, c, orow, first, last, frame, out,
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
    UPDATE(ovar[i], varsum, kVarDummy, kVarDDummy);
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
    else if (cols.step > 0 && out->is_new)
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
 * the weight, the mean when averaging, and UPDATE. */

/* One output column's part of the interpolation: its left neighbour and the
 * weights of the two, whether the right one takes part. */
struct InterpColumn {
  long i;
  double w_left, w_right;
  bool right;
  bool vector; /* within what the vector units take: both neighbours inside */
};

/* The columns of a range, from the prepared sides: a side of one pixel
 * whose centre is inside the frame. */
void interp_columns(const IpolSide *sides, size_t columns, long dim_1, InterpColumn *c) {
  for (size_t k = 0; k < columns; k++) {
    const IpolSide &side = sides[k];
    const IpolPoint &p = side.point;
    c[k].i = p.i;
    c[k].right = p.r >= IPOLEPS;
    c[k].w_left = c[k].right ? 1.0 - p.r : 1.0;
    c[k].w_right = p.r;
    c[k].vector = side.df == 1.0 && p.inside && p.i >= 0 && p.i + 1 < dim_1;
  }
}

#if defined(__x86_64__) || defined(__i386__)
/* The interpolated values of output pixels first .. first + 3 of one row
 * (their columns c[0..3], consecutive in the frame), added into orow with
 * UPDATE where valid.  rows: the frame rows of the lower and upper
 * neighbours that lie inside (nrows of them) with their weights. */
__attribute__((target("avx2"))) void
interp_4(const float *const rows[2], const double w_row[2], int nrows,
         const InterpColumn *c, float *orow, const FrameImage *frame,
         const OutputImage *out, bool fdummies, bool odummies, double minimum, bool ave) {
  const __m128 fd = _mm_set1_ps(frame->dummy), fdd = _mm_set1_ps(frame->ddummy);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m256d w_left = _mm256_setr_pd(c[0].w_left, c[1].w_left, c[2].w_left, c[3].w_left);
  const __m256d w_right =
      _mm256_setr_pd(c[0].w_right, c[1].w_right, c[2].w_right, c[3].w_right);
  const __m128i right =
      _mm_setr_epi32(c[0].right ? -1 : 0, c[1].right ? -1 : 0, c[2].right ? -1 : 0,
                     c[3].right ? -1 : 0);
  __m256d sum = _mm256_setzero_pd(), weight = _mm256_setzero_pd();
  __m128i count = _mm_setzero_si128();
  for (int b = 0; b < nrows; b++) {
    const __m256d w_2 = _mm256_set1_pd(w_row[b]);
    const float *row = rows[b] + c[0].i;
    for (int a = 0; a < 2; a++) {
      const __m128 v = _mm_loadu_ps(row + a);
      __m128i valid = a == 0 ? _mm_set1_epi32(-1) : right;
      if (fdummies) {
        const __m128 off = _mm_and_ps(_mm_sub_ps(v, fd), magnitude);
        valid = _mm_and_si128(valid, _mm_castps_si128(_mm_cmp_ps(off, fdd, _CMP_NLE_UQ)));
      }
      const __m256d mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(valid));
      const __m256d wt = _mm256_mul_pd(a == 0 ? w_left : w_right, w_2);
      sum = _mm256_add_pd(sum,
                          _mm256_and_pd(_mm256_mul_pd(wt, _mm256_cvtps_pd(v)), mask));
      weight = _mm256_add_pd(weight, _mm256_and_pd(wt, mask));
      count = _mm_sub_epi32(count, valid);
    }
  }
  /* valid: terms found and a weight not below the minimum */
  const __m256d abs_weight =
      _mm256_and_pd(weight, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
  const __m256d found = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
      _mm_xor_si128(_mm_cmpeq_epi32(count, _mm_setzero_si128()), _mm_set1_epi32(-1))));
  const __m256d ok = _mm256_and_pd(
      found, _mm256_cmp_pd(abs_weight, _mm256_set1_pd(minimum), _CMP_NLT_UQ));
  const __m256d value = ave ? _mm256_div_pd(sum, weight) : sum;
  /* UPDATE: a dummy of the output is replaced, anything else added to */
  const __m128 o = _mm_loadu_ps(orow);
  __m128 replace = _mm_setzero_ps();
  if (odummies) {
    const __m128 off = _mm_and_ps(_mm_sub_ps(o, _mm_set1_ps(out->dummy)), magnitude);
    replace = _mm_cmp_ps(off, _mm_set1_ps(out->ddummy), _CMP_LE_OQ);
  }
  const __m128 added = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(o), value));
  const __m128 updated = _mm_blendv_ps(added, _mm256_cvtpd_ps(value), replace);
  /* the 64-bit lanes of the mask taken down to 32 bits */
  const __m128 okf = _mm_castsi128_ps(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(ok), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7))));
  _mm_storeu_ps(orow, _mm_blendv_ps(o, updated, okf));
}

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

/* The output pixels of one row that the vector units interpolate, four at
 * a time where the columns allow; done[k] says which. */
void interp_row(const FrameImage *frame, const OutputImage *out, const IpolSide &row_side,
                const InterpColumn *c, size_t columns, float *orow, bool ave, char *done) {
  std::fill(done, done + columns, 0);
#if defined(__x86_64__) || defined(__i386__)
  if (!have_avx2() || row_side.df != 1.0 || !row_side.point.inside) return;
  const IpolPoint &p = row_side.point;
  const bool lower_only = p.r < IPOLEPS;
  const float *rows[2];
  double w_row[2];
  int nrows = 0;
  for (int b = 0; b < (lower_only ? 1 : 2); b++) {
    const long j = p.i + b;
    if (j < 0 || j >= frame->dim_2) continue; /* skipped, as in the sum */
    rows[nrows] = frame->data + j * frame->dim_1;
    w_row[nrows] = lower_only ? 1.0 : (b == 0 ? 1.0 - p.r : p.r);
    nrows++;
  }
  const bool fdummies = DUMMYDEFINED(frame->dummy, frame->ddummy);
  const bool odummies = DUMMYDEFINED(out->dummy, out->ddummy);
  const double minimum = Ipolmin(-1.0);
  for (size_t k = 0; k + 4 <= columns; k++) {
    bool fits = true;
    for (size_t m = 0; m < 4 && fits; m++)
      /* both on a pixel centre is the pixel alone: left to the sum */
      fits = c[k + m].vector && c[k + m].i == c[k].i + static_cast<long>(m) &&
             !(lower_only && !c[k + m].right);
    if (!fits) continue;
    interp_4(rows, w_row, nrows, c + k, orow + k, frame, out, fdummies, odummies, minimum,
             ave);
    std::fill(done + k, done + k + 4, 1);
    k += 3;
  }
#else
  (void)frame, (void)out, (void)row_side, (void)c, (void)orow, (void)ave;
#endif
}

/* An area sum for every output pixel.  The sides of the rectangles are
 * prepared once per output column and once per output row, the borders
 * advanced by the same repeated additions as pixel by pixel; the sums over
 * prepared sides are those over the borders.  With `vectors` the output
 * pixels of one frame pixel's size off the frame's pixel centres are
 * interpolated four at a time. */
void sum_pixels(const FrameImage *frame, const OutputImage *out, const FrameRange *r,
                bool ave, bool vectors) {
  const float odummy = out->dummy, oddummy = out->ddummy;
  const double df_1 = r->df_1, df_2 = r->df_2;
  if (r->imax_1 < r->imin_1 || r->imax_2 < r->imin_2) return;

  /* A frame mirrored against the output (pixel sizes of opposite sign)
   * steps backwards through the frame; its intervals are summed from their
   * lower border, or the sums would come out negative. */
  const double lo_1 = df_1 < 0.0 ? df_1 : 0.0, lo_2 = df_2 < 0.0 ? df_2 : 0.0;
  const double width_1 = std::fabs(df_1), width_2 = std::fabs(df_2);

  /* the column sides; without memory for them, each is prepared where it
   * is needed */
  const size_t columns = static_cast<size_t>(r->imax_1 - r->imin_1) + 1;
  std::unique_ptr<IpolSide[]> sides(new (std::nothrow) IpolSide[columns]);
  if (sides) {
    double u = r->f1_1;
    for (size_t k = 0; k < columns; k++) {
      const double u1 = u + lo_1, u3 = u1 + width_1;
      IpolPrepareSide(u1, u3, frame->dim_1, &sides[k]);
      u += df_1;
    }
  }

  /* the columns for the interpolation by the vector units */
  std::unique_ptr<InterpColumn[]> interp;
  std::unique_ptr<char[]> done;
  if (vectors && sides && !out->var && frame->data) {
    interp.reset(new (std::nothrow) InterpColumn[columns]);
    done.reset(new (std::nothrow) char[columns]);
    if (interp && done)
      interp_columns(sides.get(), columns, frame->dim_1, interp.get());
    else
      interp.reset();
  }

  double w = r->f1_2;
  for (long i_2 = r->imin_2; i_2 <= r->imax_2; i_2++) {
    float *row = out->data + i_2 * out->dim_1;
    float *varrow = out->var ? out->var + i_2 * out->dim_1 : nullptr;
    const double w1 = w + lo_2, w3 = w1 + width_2;
    IpolSide row_side, column_side;
    IpolPrepareSide(w1, w3, frame->dim_2, &row_side);
    if (interp)
      interp_row(frame, out, row_side, interp.get(), columns, row + r->imin_1, ave,
                 done.get());
    double u = r->f1_1;
    for (long i_1 = r->imin_1; i_1 <= r->imax_1; i_1++) {
      if (interp && done[static_cast<size_t>(i_1 - r->imin_1)]) continue;
      const IpolSide *side = &column_side;
      if (sides) {
        side = &sides[static_cast<size_t>(i_1 - r->imin_1)];
      } else {
        const double u1 = u + lo_1, u3 = u1 + width_1;
        IpolPrepareSide(u1, u3, frame->dim_1, &column_side);
        u += df_1;
      }
      double sum, weight;
      if (varrow) {
        double varsum, varweight;
        if (Isum2ldwESides(frame->data, frame->var, frame->dim_1, frame->dim_2,
                           frame->dummy, frame->ddummy, side, &row_side, &sum, &weight,
                           &varsum, &varweight)) {
          UPDATE(row[i_1], ave ? sum / weight : sum, odummy, oddummy);
          if (varsum >= 0.0)
            UPDATE(varrow[i_1], ave ? varsum / (varweight * varweight) : varsum,
                   kVarDummy, kVarDDummy);
        }
      } else if (Isum2ldwSides(frame->data, frame->dim_1, frame->dim_2, frame->dummy,
                               frame->ddummy, side, &row_side, &sum, &weight)) {
        UPDATE(row[i_1], ave ? sum / weight : sum, odummy, oddummy);
      }
    }
    w += df_2;
  }
}

} // namespace

bool frame_fills_output(const FrameImage *frame, const OutputImage *out,
                        const FrameRange *range) {
  return out->is_new && !out->var && !frame->var && frame->dim_1 == out->dim_1 &&
         frame->dim_2 == out->dim_2 && range->imin_1 == 0 &&
         range->imax_1 == frame->dim_1 - 1 && range->imin_2 == 0 &&
         range->imax_2 == frame->dim_2 - 1 && range->f1_1 == -0.5 &&
         range->f1_2 == -0.5 && range->df_1 == 1.0 && range->df_2 == 1.0 &&
         frame_rows_copied(frame, out, range);
}

bool frame_rows_copied(const FrameImage *frame, const OutputImage *out,
                       const FrameRange *range) {
  return frame->data && std::fabs(range->df_1) == 1.0 && std::fabs(range->df_2) == 1.0 &&
         half_integer(range->f1_1) && half_integer(range->f1_2) && Ipolmin(-1.0) <= 1.0 &&
         (!out->var || Ipolweight(0) == IPOL_EQUAL);
}

void add_frame_pixels(const FrameImage *frame, const OutputImage *out,
                      const FrameRange *range, bool ave, FramePath path) {
  if (path != FramePathGeneral && frame_rows_copied(frame, out, range))
    copy_rows(frame, out, range, path == FramePathNarrow);
  else
    sum_pixels(frame, out, range, ave, path != FramePathGeneral);
}
