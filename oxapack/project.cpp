/*
 * project.cpp: projections of an image onto coordinate 1 or 2 by area sums
 * over strips.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/project.h"

#include <cmath>

#include "oxapack/ipol.h"

namespace {

const char *const kVersion = "project : V1.0";

/* A weight or variance weight at or below this leaves a mean undefined. */
constexpr double kMinMeanWeight = 1e-30;

/* The strip of one bin: the borders along both coordinates. */
struct Strip {
  double f1_1, f1_2, f3_1, f3_2;
};

/* Common body of both projections.  along is the coordinate of the bins
 * (1 or 2); f1, Df their start and width; lo, hi the fixed interval along
 * the other coordinate. */
void project_line(float *line, float *varline, long dim, long imin, long imax,
                  float initvalue, double factor, const float *data, const float *vardat,
                  long dim_1, long dim_2, int along, double f1, double Df, double lo,
                  double hi, float dummy, float ddummy, int ave) {
  if (!line || dim <= 0) return;
  for (long i = 0; i < dim; ++i)
    line[i] = initvalue;
  if (varline)
    for (long i = 0; i < dim; ++i)
      varline[i] = VarDummy;
  long first = imin > 0 ? imin : 0;
  long last = imax < dim - 1 ? imax : dim - 1;
  if (first > last) return;
  /* positions from the imin given, not from the first bin computed */
  double f = f1 + (static_cast<double>(first) - static_cast<double>(imin)) * Df;
  for (long i = first; i <= last; ++i, f += Df) {
    Strip s = along == 1 ? Strip{f, lo, f + Df, hi} : Strip{lo, f, hi, f + Df};
    double sum, weight;
    if (!varline) {
      Isum2ldw(data, dim_1, dim_2, dummy, ddummy, s.f1_1, s.f1_2, s.f3_1, s.f3_2, &sum,
               &weight);
      double v = factor * sum;
      if (ave) v = std::fabs(weight) > kMinMeanWeight ? v / weight : initvalue;
      line[i] = static_cast<float>(v);
      continue;
    }
    double varsum, varweight;
    Isum2ldwE(data, vardat, dim_1, dim_2, dummy, ddummy, s.f1_1, s.f1_2, s.f3_1, s.f3_2,
              &sum, &weight, &varsum, &varweight);
    double v = factor * sum, e = factor * factor * varsum;
    if (ave) {
      v = std::fabs(weight) > kMinMeanWeight ? v / weight : initvalue;
      e = std::fabs(varweight) > kMinMeanWeight ? e / (varweight * varweight) : VarDummy;
    }
    line[i] = static_cast<float>(v);
    varline[i] = static_cast<float>(e);
  }
}

} // namespace

const char *project_version(void) {
  return kVersion;
}

void project_1(float *line, float *varline, long dim, long imin, long imax,
               float initvalue, double factor, const float *data, const float *vardat,
               long dim_1, long dim_2, double f1_1, double f3_1, double Df_1, double f1_2,
               double f3_2, float dummy, float ddummy, int ave) {
  (void)f3_1;
  project_line(line, varline, dim, imin, imax, initvalue, factor, data, vardat, dim_1,
               dim_2, 1, f1_1, Df_1, f1_2, f3_2, dummy, ddummy, ave);
}

void project_2(float *line, float *varline, long dim, long imin, long imax,
               float initvalue, double factor, const float *data, const float *vardat,
               long dim_1, long dim_2, double f1_1, double f3_1, double f1_2, double f3_2,
               double Df_2, float dummy, float ddummy, int ave) {
  (void)f3_2;
  project_line(line, varline, dim, imin, imax, initvalue, factor, data, vardat, dim_1,
               dim_2, 2, f1_2, Df_2, f1_1, f3_1, dummy, ddummy, ave);
}
