/*
 * ipol.cpp: area sums with fractional pixel weights, dummies and variances,
 * bilinear interpolation and block binning.
 *
 * An area sum walks the pixels of the rectangle row by row.  Along each
 * coordinate the rectangle [x1, x3] in array coordinates (index + 0.5, pixel
 * i covers [i, i + 1]) covers the pixels i1 .. i3 - 1 with
 *
 *   i1 = floor(x1), w1 = 1 - (x1 - i1)   weight of the first pixel
 *   i3 = ceil(x3),  w3 = x3 - i3 <= 0    correction of the last pixel
 *
 * and weight 1 for the pixels between; a pixel that is both first and last
 * gets w1 + w3 = x3 - x1.  The borders are clipped to the array in floating
 * point (x1 < 0: first pixel 0 with weight 1; x3 > Dim: last pixel Dim - 1
 * without correction) before they become indices.  The weight of a pixel is
 * the product of its column and row weights.
 *
 * Example: x = [0.5, 2.25] covers pixel 0 with 0.5, pixel 1 with 1 and
 * pixel 2 with 1 - 0.75 = 0.25.
 *
 * The inverse-variance sum needs to know how many terms the classic form of
 * the sum has: one per pixel plus one correction term for each last column
 * and each last row (also of weight 0), so a pixel in the last column or row
 * counts twice and the corner pixel four times.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/ipol.h"
#include "oxapack/cpu_int.h"
#include "oxapack/ipol_int.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

const char *const kVersion = "ipol : V1.0";

/* Process-wide settings. */
int ipol_mode = IPOL_NORMAL;
int ipol_weight = IPOL_EQUAL;
double ipol_minimum = 0.5;

using Span = IpolSpan;
using PointAxis = IpolPoint;

/* A weight below this is no weight. */
constexpr double kMinWeight = 1e-32;

/* floor(x) as an index, for -1 <= x < LONG_MAX (checked by the caller). */
inline long floor_index(double x) {
  long i = static_cast<long>(x);
  return x < static_cast<double>(i) ? i - 1 : i;
}

/* The neighbours of an interpolation point along one coordinate of an
 * array of dim pixels: whether any lies inside, the lower one and the
 * fraction towards the upper one. */
inline PointAxis point_axis(double f, long dim) {
  PointAxis p = {false, 0, 0.0};
  if (!(f >= -1.0 && f < static_cast<double>(dim))) return p;
  p.inside = true;
  p.i = floor_index(f);
  p.r = f - static_cast<double>(p.i);
  return p;
}

/* The covered pixels of [x1, x3] (array coordinates, x1 <= x3, both finite)
 * in an array of dim pixels; false when no pixel is covered. */
inline bool span_of(double x1, double x3, long dim, Span *s) {
  if (!(x1 < static_cast<double>(dim)) || !(x3 > 0.0)) return false;
  double w1 = 1.0;
  long i1 = 0;
  if (x1 >= 0.0) {
    i1 = static_cast<long>(x1); /* floor: 0 <= x1 < dim */
    w1 = 1.0 - (x1 - static_cast<double>(i1));
  }
  double w3 = 0.0;
  long i3 = dim;
  if (x3 <= static_cast<double>(dim)) {
    i3 = static_cast<long>(x3); /* ceil: 0 < x3 <= dim */
    if (static_cast<double>(i3) < x3) ++i3;
    w3 = x3 - static_cast<double>(i3);
  }
  if (i3 <= i1) return false; /* x1 == x3 on a pixel border: nothing inside */
  s->first = i1;
  s->last = i3 - 1;
  if (i3 - 1 == i1) {
    s->wfirst = w1 + w3;
    s->wlast = s->wfirst;
  } else {
    s->wfirst = w1;
    s->wlast = 1.0 + w3;
  }
  return true;
}

/* A rectangle prepared for summing. */
struct Box {
  Span s1, s2;
  double area;  /* |requested area| */
  double scale; /* factor of sum and weight: the sign, times |A| / A' when widened */
  double fvar;  /* factor of the variance sum: 1, or |A| / A' when widened */
};

enum class BoxState { Invalid, Outside, Inside };

/* Orders the borders of one coordinate and widens it in antialiased mode. */
inline void order_axis(double *f1, double *f3, double *df, double *sign, bool widen) {
  if (*df < 0.0) {
    *sign = -*sign;
    *df = -*df;
    double t = *f1;
    *f1 = *f3;
    *f3 = t;
  }
  if (widen && *df <= 1.0) {
    double m = 0.5 * (*f1 + *f3);
    *f1 = m - 0.5;
    *f3 = m + 0.5;
    *df = 1.0;
  }
}

} // namespace

/* One side of a rectangle: everything of the preparation of a rectangle
 * that depends on this side alone (see ipol.h). */
void IpolPrepareSide(double f1, double f3, long dim, IpolSide *side) {
  side->df = f3 - f1;
  side->point = point_axis(f1 + 0.5, dim);
  double df = side->df, sign = 1.0;
  order_axis(&f1, &f3, &df, &sign, ipol_mode == IPOL_ANTIALIASED);
  side->sign = sign;
  side->width = df;
  side->covers =
      dim > 0 && std::isfinite(side->df) && span_of(f1 + 0.5, f3 + 0.5, dim, &side->span);
}

namespace {

/* Combines two prepared sides into a rectangle; the same steps in the same
 * order as for a rectangle prepared in one go.
 * Invalid: a border or the area is not finite (nothing may be summed);
 * Outside: the rectangle misses the array. */
inline BoxState combine_sides(const IpolSide &a, const IpolSide &b, Box *box) {
  double area = a.df * b.df;
  /* a NaN or infinite border or side makes the area NaN or infinite */
  if (!std::isfinite(area)) return BoxState::Invalid;
  box->area = std::fabs(area);
  box->fvar = 1.0;
  double sign = a.sign * b.sign;
  if (ipol_mode == IPOL_ANTIALIASED) {
    /* the signed area cancels the sign of the reversals: sum and weight
     * come out non-negative in this mode */
    box->fvar = box->area / (a.width * b.width);
    sign = box->fvar;
  }
  box->scale = sign;
  if (!a.covers || !b.covers) return BoxState::Outside;
  box->s1 = a.span;
  box->s2 = b.span;
  return BoxState::Inside;
}

/* Walks the covered pixels row by row.  For every row the accumulator gets
 * begin_row(row offset), then add(index, column weight, column terms) for
 * each pixel, then end_row(row weight, row terms).  The term counts are 1,
 * or 2 for the last column / row (see the file comment). */
template <class Acc> inline void walk_row(const Span &s, long base, Acc &acc) {
  if (s.first == s.last) {
    acc.add(base + s.first, s.wfirst, 2);
    return;
  }
  acc.add(base + s.first, s.wfirst, 1);
  for (long c = s.first + 1; c < s.last; ++c)
    acc.add(base + c, 1.0, 1);
  acc.add(base + s.last, s.wlast, 2);
}

template <class Acc> inline void walk_box(const Box &b, long dim_1, Acc &acc) {
  const Span &r = b.s2;
  for (long i2 = r.first; i2 <= r.last; ++i2) {
    double rw = 1.0;
    int rn = 1;
    if (i2 == r.first) rw = r.wfirst;
    if (i2 == r.last) {
      rw = r.wlast;
      rn = 2;
    }
    acc.begin_row();
    walk_row(b.s1, i2 * dim_1, acc);
    acc.end_row(rw, rn);
  }
}

/* Plain sums: value and weight. */
template <bool kDummy> struct SumAcc {
  const float *data;
  float d, dd;
  double s = 0.0, w = 0.0, rs = 0.0, rw = 0.0;
  long n = 0;
  void begin_row() { rs = rw = 0.0; }
  void add(long k, double cw, int) {
    float v = data[k];
    if (kDummy && std::fabs(v - d) <= dd) return;
    rs += cw * v;
    rw += cw;
    ++n;
  }
  void end_row(double w2, int) {
    s += w2 * rs;
    w += w2 * rw;
  }
};

/* Equal weights: value, weight and weight * variance. */
template <bool kDummy> struct EqualAcc {
  const float *data, *var;
  float d, dd;
  double s = 0.0, w = 0.0, vs = 0.0, rs = 0.0, rw = 0.0, rv = 0.0;
  long n = 0, nv = 0;
  void begin_row() { rs = rw = rv = 0.0; }
  void add(long k, double cw, int) {
    float v = data[k];
    if (kDummy && std::fabs(v - d) <= dd) return;
    rs += cw * v;
    rw += cw;
    ++n;
    if (!var) {
      ++nv;
    } else if (var[k] >= 0.0f) {
      rv += cw * var[k];
      ++nv;
    }
  }
  void end_row(double w2, int) {
    s += w2 * rs;
    w += w2 * rw;
    vs += w2 * rv;
  }
};

/* Inverse-variance weights (see Isum2ldwEw in the header).  The weighted
 * part sums per term; the plain part takes the pixels of variance 0. */
template <bool kDummy> struct WeightedAcc {
  const float *data, *var;
  float d, dd;
  /* weighted: sum (w/v) x, sum w/v, sum w, sum 1/v over terms, terms */
  double ws = 0.0, ww = 0.0, wv = 0.0, winv = 0.0;
  long wn = 0;
  /* plain: sum w x, sum w, terms */
  double ps = 0.0, pw = 0.0;
  long pn = 0;
  bool zero_seen = false;
  /* per row */
  double rws = 0.0, rww = 0.0, rwv = 0.0, rwinv = 0.0, rps = 0.0, rpw = 0.0;
  long rwn = 0, rpn = 0;
  void begin_row() {
    rws = rww = rwv = rwinv = rps = rpw = 0.0;
    rwn = rpn = 0;
  }
  void add(long k, double cw, int cn) {
    float x = data[k];
    if (kDummy && std::fabs(x - d) <= dd) return;
    double v = var ? static_cast<double>(var[k]) : 0.0;
    if (v == 0.0) {
      rps += cw * x;
      rpw += cw;
      rpn += cn;
    } else if (v > 0.0) {
      double iv = 1.0 / v;
      rws += cw * iv * x;
      rww += cw * iv;
      rwv += cw;
      rwinv += cn * iv;
      rwn += cn;
    }
  }
  void end_row(double w2, int rn) {
    ws += w2 * rws;
    ww += w2 * rww;
    wv += w2 * rwv;
    winv += rn * rwinv;
    wn += rn * rwn;
    ps += w2 * rps;
    pw += w2 * rpw;
    pn += rn * rpn;
    if (rpn) zero_seen = true;
  }
};

/* The final validity test of a rectangle's sum. */
inline long valid_count(long count, double weight, double area) {
  double aw = std::fabs(weight);
  if (aw < kMinWeight || aw < ipol_minimum * area) return 0;
  return count;
}

void clear(double *a, double *b) {
  *a = 0.0;
  *b = 0.0;
}

} // namespace

const char *ipol_version(void) {
  return kVersion;
}

int Ipolmode(int mode) {
  if (mode == IPOL_NORMAL || mode == IPOL_ANTIALIASED) ipol_mode = mode;
  return ipol_mode;
}

const char *Ipolmode2str(int mode) {
  switch (mode) {
  case IPOL_NORMAL:
    return "normal";
  case IPOL_ANTIALIASED:
    return "antialiased";
  default:
    return "undefined";
  }
}

int Ipolweight(int method) {
  if (method == IPOL_EQUAL || method == IPOL_WEIGHTED) ipol_weight = method;
  return ipol_weight;
}

const char *Ipolweight2str(int method) {
  switch (method) {
  case IPOL_EQUAL:
    return "equal";
  case IPOL_WEIGHTED:
    return "weighted";
  default:
    return "undefined";
  }
}

double Ipolmin(double minimum) {
  if (minimum >= 0.0) ipol_minimum = minimum;
  return ipol_minimum;
}

namespace {

/* The interpolation at (f_1, f_2), from what each coordinate alone gives. */
long point_sum(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
               const PointAxis &p_1, const PointAxis &p_2, double *sum, double *weight) {
  clear(sum, weight);
  if (!Data) return 0;
  /* no neighbour inside (NaN included) */
  if (!p_1.inside || !p_2.inside) return 0;
  const long i_1 = p_1.i, i_2 = p_2.i;
  const double r_1 = p_1.r, r_2 = p_2.r;
  bool dummies = DUMMYDEFINED(Dummy, DDummy);
  if (r_1 < IPOLEPS && r_2 < IPOLEPS) {
    /* on a pixel centre: that pixel alone */
    if (i_1 < 0 || i_2 < 0) return 0;
    float v = Data[i_1 + i_2 * Dim_1];
    if (dummies && std::fabs(v - Dummy) <= DDummy) return 0;
    *sum = v;
    *weight = 1.0;
    return 1.0 < ipol_minimum ? 0 : 1;
  }
  /* neighbours per coordinate: the near one, and the far one when its
   * fraction is not negligible */
  int n_1 = r_1 < IPOLEPS ? 1 : 2, n_2 = r_2 < IPOLEPS ? 1 : 2;
  double w_1[2] = {n_1 == 1 ? 1.0 : 1.0 - r_1, r_1};
  double w_2[2] = {n_2 == 1 ? 1.0 : 1.0 - r_2, r_2};
  double s = 0.0, w = 0.0;
  long count = 0;
  for (int b = 0; b < n_2; ++b) {
    long j_2 = i_2 + b;
    if (j_2 < 0 || j_2 >= Dim_2) continue;
    const float *row = Data + j_2 * Dim_1;
    for (int a = 0; a < n_1; ++a) {
      long j_1 = i_1 + a;
      if (j_1 < 0 || j_1 >= Dim_1) continue;
      float v = row[j_1];
      if (dummies && std::fabs(v - Dummy) <= DDummy) continue;
      double wt = w_1[a] * w_2[b];
      s += wt * v;
      w += wt;
      ++count;
    }
  }
  *sum = s;
  *weight = w;
  if (std::fabs(w) < ipol_minimum) return 0;
  return count;
}

} // namespace

long Ipol2ldw(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
              double f_1, double f_2, double *sum, double *weight) {
  return point_sum(Data, Dim_1, Dim_2, Dummy, DDummy, point_axis(f_1, Dim_1),
                   point_axis(f_2, Dim_2), sum, weight);
}

long Ipol2ld(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
             double f_1, double f_2, double *value) {
  double sum, weight;
  long count = Ipol2ldw(Data, Dim_1, Dim_2, Dummy, DDummy, f_1, f_2, &sum, &weight);
  *value = count ? sum / weight : sum;
  return count;
}

long Ipol2d(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
            double f_1, double f_2, double *value) {
  return Ipol2ld(Data, Dim_1, Dim_2, Dummy, DDummy, f_1, f_2, value);
}

void Ipol2(const float *Data, long Dim_1, long Dim_2, double f_1, double f_2,
           double *value) {
  *value = 0.0;
  if (!Data) return;
  if (!(f_1 >= 0.0 && f_1 < static_cast<double>(Dim_1))) return;
  if (!(f_2 >= 0.0 && f_2 < static_cast<double>(Dim_2))) return;
  long i_1 = floor_index(f_1), i_2 = floor_index(f_2);
  double r_1 = f_1 - static_cast<double>(i_1), r_2 = f_2 - static_cast<double>(i_2);
  bool two_1 = r_1 >= IPOLEPS, two_2 = r_2 >= IPOLEPS;
  if ((two_1 && i_1 + 1 >= Dim_1) || (two_2 && i_2 + 1 >= Dim_2)) return;
  const float *p = Data + i_1 + i_2 * Dim_1;
  if (two_1 && two_2) {
    double w00 = (1.0 - r_1) * (1.0 - r_2), w10 = r_1 * (1.0 - r_2);
    double w01 = (1.0 - r_1) * r_2, w11 = r_1 * r_2;
    *value = (w00 * p[0] + w10 * p[1] + w01 * p[Dim_1] + w11 * p[Dim_1 + 1]) /
             (w00 + w10 + w01 + w11);
  } else if (two_1) {
    *value = (1.0 - r_1) * p[0] + r_1 * p[1];
  } else if (two_2) {
    *value = (1.0 - r_2) * p[0] + r_2 * p[Dim_1];
  } else {
    *value = p[0];
  }
}

namespace {

/* The area sum over the rectangle of two prepared sides. */
long sum_sides(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
               const IpolSide &a, const IpolSide &c, double *sum, double *weight) {
  /* a rectangle of one pixel's size is the interpolation at its centre */
  if (a.df == 1.0 && c.df == 1.0)
    return point_sum(Data, Dim_1, Dim_2, Dummy, DDummy, a.point, c.point, sum, weight);
  clear(sum, weight);
  if (!Data) return 0;
  Box b;
  if (combine_sides(a, c, &b) != BoxState::Inside) return 0;
  double s, w;
  long n;
  if (DUMMYDEFINED(Dummy, DDummy)) {
    SumAcc<true> acc{Data, Dummy, DDummy};
    walk_box(b, Dim_1, acc);
    s = acc.s, w = acc.w, n = acc.n;
  } else {
    SumAcc<false> acc{Data, Dummy, DDummy};
    walk_box(b, Dim_1, acc);
    s = acc.s, w = acc.w, n = acc.n;
  }
  *sum = b.scale * s;
  *weight = b.scale * w;
  return valid_count(n, *weight, b.area);
}

} // namespace

long Isum2ldw(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
              double f1_1, double f1_2, double f3_1, double f3_2, double *sum,
              double *weight) {
  IpolSide a, c;
  IpolPrepareSide(f1_1, f3_1, Dim_1, &a);
  IpolPrepareSide(f1_2, f3_2, Dim_2, &c);
  return sum_sides(Data, Dim_1, Dim_2, Dummy, DDummy, a, c, sum, weight);
}

long Isum2ldwSides(const float *Data, long Dim_1, long Dim_2, float Dummy, float DDummy,
                   const IpolSide *side_1, const IpolSide *side_2, double *sum,
                   double *weight) {
  return sum_sides(Data, Dim_1, Dim_2, Dummy, DDummy, *side_1, *side_2, sum, weight);
}

namespace {

/* Start of the sums with variances: nothing found, variance unknown. */
void clear_var(double *sum, double *weight, double *varsum, double *varweight) {
  clear(sum, weight);
  *varsum = -1.0;
  *varweight = 0.0;
}

/* Final steps of the sums with variances. */
long finish_var(const Box &b, double s, double w, double vs, long n, long nv, double *sum,
                double *weight, double *varsum, double *varweight) {
  *sum = b.scale * s;
  *weight = b.scale * w;
  *varsum = nv == n ? b.fvar * vs : -1.0;
  *varweight = std::fabs(*weight);
  return valid_count(n, *weight, b.area);
}

template <bool kDummy>
void equal_sum(const Box &b, const float *data, const float *var, long dim_1, float d,
               float dd, double *s, double *w, double *vs, long *n, long *nv) {
  EqualAcc<kDummy> acc{data, var, d, dd};
  walk_box(b, dim_1, acc);
  *s = acc.s, *w = acc.w, *vs = acc.vs, *n = acc.n, *nv = acc.nv;
}

template <bool kDummy>
void weighted_sum(const Box &b, const float *data, const float *var, long dim_1, float d,
                  float dd, double *s, double *w, double *vs, long *n) {
  WeightedAcc<kDummy> acc{data, var, d, dd};
  walk_box(b, dim_1, acc);
  if (acc.zero_seen || acc.wn == 0) {
    /* a zero variance switched the weighting off (or nothing was weighted) */
    *s = acc.ps, *w = acc.pw, *vs = 0.0, *n = acc.pn;
    return;
  }
  double mean_inverse = acc.winv / static_cast<double>(acc.wn);
  *s = acc.ws / mean_inverse;
  *w = acc.ww / mean_inverse;
  *vs = acc.wv / mean_inverse;
  *n = acc.wn;
}

long equal_sides(const float *Data, const float *VarDat, long Dim_1, float Dummy,
                 float DDummy, const IpolSide &a, const IpolSide &c, double *sum,
                 double *weight, double *varsum, double *varweight) {
  clear_var(sum, weight, varsum, varweight);
  if (!Data) return 0;
  Box b;
  if (combine_sides(a, c, &b) != BoxState::Inside) return 0;
  double s, w, vs;
  long n, nv;
  if (DUMMYDEFINED(Dummy, DDummy))
    equal_sum<true>(b, Data, VarDat, Dim_1, Dummy, DDummy, &s, &w, &vs, &n, &nv);
  else
    equal_sum<false>(b, Data, VarDat, Dim_1, Dummy, DDummy, &s, &w, &vs, &n, &nv);
  return finish_var(b, s, w, vs, n, nv, sum, weight, varsum, varweight);
}

long weighted_sides(const float *Data, const float *VarDat, long Dim_1, float Dummy,
                    float DDummy, const IpolSide &a, const IpolSide &c, double *sum,
                    double *weight, double *varsum, double *varweight) {
  clear_var(sum, weight, varsum, varweight);
  if (!Data) return 0;
  Box b;
  if (combine_sides(a, c, &b) != BoxState::Inside) return 0;
  double s, w, vs;
  long n;
  if (DUMMYDEFINED(Dummy, DDummy))
    weighted_sum<true>(b, Data, VarDat, Dim_1, Dummy, DDummy, &s, &w, &vs, &n);
  else
    weighted_sum<false>(b, Data, VarDat, Dim_1, Dummy, DDummy, &s, &w, &vs, &n);
  /* every counted term has a known variance */
  return finish_var(b, s, w, vs, n, n, sum, weight, varsum, varweight);
}

} // namespace

long Isum2ldwEe(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
                float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
                double f3_2, double *sum, double *weight, double *varsum,
                double *varweight) {
  IpolSide a, c;
  IpolPrepareSide(f1_1, f3_1, Dim_1, &a);
  IpolPrepareSide(f1_2, f3_2, Dim_2, &c);
  return equal_sides(Data, VarDat, Dim_1, Dummy, DDummy, a, c, sum, weight, varsum,
                     varweight);
}

long Isum2ldwEw(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
                float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
                double f3_2, double *sum, double *weight, double *varsum,
                double *varweight) {
  IpolSide a, c;
  IpolPrepareSide(f1_1, f3_1, Dim_1, &a);
  IpolPrepareSide(f1_2, f3_2, Dim_2, &c);
  return weighted_sides(Data, VarDat, Dim_1, Dummy, DDummy, a, c, sum, weight, varsum,
                        varweight);
}

long Isum2ldwE(const float *Data, const float *VarDat, long Dim_1, long Dim_2,
               float Dummy, float DDummy, double f1_1, double f1_2, double f3_1,
               double f3_2, double *sum, double *weight, double *varsum,
               double *varweight) {
  IpolSide a, c;
  IpolPrepareSide(f1_1, f3_1, Dim_1, &a);
  IpolPrepareSide(f1_2, f3_2, Dim_2, &c);
  return Isum2ldwESides(Data, VarDat, Dim_1, Dim_2, Dummy, DDummy, &a, &c, sum, weight,
                        varsum, varweight);
}

long Isum2ldwESides(const float *Data, const float *VarDat, long Dim_1, long /*Dim_2*/,
                    float Dummy, float DDummy, const IpolSide *side_1,
                    const IpolSide *side_2, double *sum, double *weight, double *varsum,
                    double *varweight) {
  switch (ipol_weight) {
  case IPOL_EQUAL:
    return equal_sides(Data, VarDat, Dim_1, Dummy, DDummy, *side_1, *side_2, sum, weight,
                       varsum, varweight);
  case IPOL_WEIGHTED:
    return weighted_sides(Data, VarDat, Dim_1, Dummy, DDummy, *side_1, *side_2, sum,
                          weight, varsum, varweight);
  default:
    clear_var(sum, weight, varsum, varweight);
    return 0;
  }
}

namespace {

/* Binning with the vector units where the processor has them
 * (ipol_int.h). */
bool rebin_vectors = true;

#if defined(__x86_64__) || defined(__i386__)
/* One output row of the block binning, four output pixels at a time (the
 * rest is left to the caller): each lane sums its block in double in the
 * order of the element-by-element loop, row by row, pixel by pixel.  A
 * dummy adds +0.0 instead of being skipped, which leaves the sum as it is:
 * the sum starts at +0.0 and so never becomes -0.0, the one value that
 * +0.0 would change.  Blocks of 2 columns are taken apart from one load,
 * of 1 loaded, of more gathered.  Returns the output pixels done; each is
 * written after its own block was read and before any later one is, so
 * binning in place is safe as it is element by element. */
__attribute__((target("avx2"))) long rebin_row_avx2(const float *rows, long dim_1,
                                                    long out_1, float *out, long bin_1,
                                                    long bin_2, float dummy, float ddummy,
                                                    bool dummies, bool average) {
  const __m128 d = _mm_set1_ps(dummy), dd = _mm_set1_ps(ddummy);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 vdummy = _mm_set1_ps(dummy);
  const __m128i step =
      _mm_setr_epi32(0, static_cast<int>(bin_1), static_cast<int>(2 * bin_1),
                     static_cast<int>(3 * bin_1));
  const __m256i evens_odds = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  long o = 0;
  for (; o + 4 <= out_1; o += 4) {
    __m256d sum = _mm256_setzero_pd();
    __m128i count = _mm_setzero_si128();
    const auto add = [&](__m128 v) __attribute__((target("avx2"))) {
      __m128i valid = _mm_set1_epi32(-1);
      if (dummies) {
        const __m128 off = _mm_and_ps(_mm_sub_ps(v, d), magnitude);
        valid = _mm_castps_si128(_mm_cmp_ps(off, dd, _CMP_NLE_UQ));
      }
      const __m256d x = _mm256_and_pd(_mm256_cvtps_pd(v),
                                      _mm256_castsi256_pd(_mm256_cvtepi32_epi64(valid)));
      sum = _mm256_add_pd(sum, x);
      count = _mm_sub_epi32(count, valid);
    };
    for (long b_2 = 0; b_2 < bin_2; ++b_2) {
      const float *row = rows + b_2 * dim_1 + o * bin_1;
      if (bin_1 == 1) {
        add(_mm_loadu_ps(row));
      } else if (bin_1 == 2) {
        const __m256 pairs = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row), evens_odds);
        add(_mm256_castps256_ps128(pairs));
        add(_mm256_extractf128_ps(pairs, 1));
      } else {
        for (long b_1 = 0; b_1 < bin_1; ++b_1)
          add(_mm_i32gather_ps(row + b_1, step, 4));
      }
    }
    __m256d value = sum;
    if (average) value = _mm256_div_pd(sum, _mm256_cvtepi32_pd(count));
    const __m128 result = _mm256_cvtpd_ps(value);
    const __m128 none = _mm_castsi128_ps(_mm_cmpeq_epi32(count, _mm_setzero_si128()));
    _mm_storeu_ps(out + o, _mm_blendv_ps(result, vdummy, none));
  }
  return o;
}
#endif

/* The output pixels of one output row that the vector units bin. */
long rebin_row_vector(const float *rows, long dim_1, long out_1, float *out, long bin_1,
                      long bin_2, float dummy, float ddummy, bool dummies, bool average) {
#if defined(__x86_64__) || defined(__i386__)
  /* gathers take 32-bit indices */
  if (rebin_vectors && oxacpu::has_avx2() && 3 * bin_1 <= INT32_MAX)
    return rebin_row_avx2(rows, dim_1, out_1, out, bin_1, bin_2, dummy, ddummy, dummies,
                          average);
#endif
  (void)rows, (void)dim_1, (void)out_1, (void)out, (void)bin_1, (void)bin_2;
  (void)dummy, (void)ddummy, (void)dummies, (void)average;
  return 0;
}

} // namespace

void ipol_set_vectors(bool on) {
  rebin_vectors = on;
}

void IpolRebin2(const float *Data, long Dim_1, long Dim_2, float *DataOut,
                long *pOutDim_1, long *pOutDim_2, float Dummy, float DDummy, long Bin_1,
                long Bin_2, int Average) {
  *pOutDim_1 = Dim_1;
  *pOutDim_2 = Dim_2;
  if (Bin_1 < 1) Bin_1 = 1;
  if (Bin_2 < 1) Bin_2 = 1;
  if (!DataOut || !Data) return;
  if (Bin_1 == 1 && Bin_2 == 1 && DataOut == Data) return;
  if (Dim_1 <= 0 || Dim_2 <= 0) return;
  long out_1 = Dim_1 / Bin_1, out_2 = Dim_2 / Bin_2;
  bool dummies = DUMMYDEFINED(Dummy, DDummy);
  /* output pixel k is written after the pixels of its block, which all lie
   * at k or later: binning in place is safe */
  float *out = DataOut;
  for (long o_2 = 0; o_2 < out_2; ++o_2) {
    const long done =
        rebin_row_vector(Data + o_2 * Bin_2 * Dim_1, Dim_1, out_1, out, Bin_1, Bin_2,
                         Dummy, DDummy, dummies, Average != 0);
    out += done;
    for (long o_1 = done; o_1 < out_1; ++o_1) {
      double s = 0.0;
      long n = 0;
      const float *block = Data + o_1 * Bin_1 + o_2 * Bin_2 * Dim_1;
      for (long b_2 = 0; b_2 < Bin_2; ++b_2) {
        const float *row = block + b_2 * Dim_1;
        for (long b_1 = 0; b_1 < Bin_1; ++b_1) {
          float v = row[b_1];
          if (dummies && std::fabs(v - Dummy) <= DDummy) continue;
          s += v;
          ++n;
        }
      }
      if (n == 0)
        *out++ = Dummy;
      else
        *out++ = static_cast<float>(Average ? s / static_cast<double>(n) : s);
    }
  }
  *pOutDim_1 = out_1;
  *pOutDim_2 = out_2;
}
