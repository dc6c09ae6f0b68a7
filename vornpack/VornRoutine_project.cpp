/*
 * VornRoutine_project.cpp: projections of the routine module, through the
 * workers of the data library.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <cstdio>

#include "oxapack/project.h"

// Hands all arguments but testbit to project_1 unchanged; testbit decides whether the routine name
// is printed. Coordinate 1 has the step Df_1, coordinate 2 just the interval f1_2 to f3_2.
void Projection_1(float *line, float *varline, long dim, long imin, long imax,
                  float initvalue, double factor, const float *data, const float *vardat,
                  long dim_1, long dim_2, double f1_1, double f3_1, double Df_1,
                  double f1_2, double f3_2, float dummy, float ddummy, int ave,
                  int testbit) {
  if (testbit) std::printf("+++ %s\n", "Projection_1");
  project_1(line, varline, dim, imin, imax, initvalue, factor, data, vardat, dim_1, dim_2,
            f1_1, f3_1, Df_1, f1_2, f3_2, dummy, ddummy, ave);
}

// The counterpart with the step along coordinate 2. Df_2 follows f3_2 here, while Df_1 follows
// f3_1 above; all of them are doubles, so the compiler does not notice arguments given in the
// wrong order.
void Projection_2(float *line, float *varline, long dim, long imin, long imax,
                  float initvalue, double factor, const float *data, const float *vardat,
                  long dim_1, long dim_2, double f1_1, double f3_1, double f1_2,
                  double f3_2, double Df_2, float dummy, float ddummy, int ave,
                  int testbit) {
  if (testbit) std::printf("+++ %s\n", "Projection_2");
  project_2(line, varline, dim, imin, imax, initvalue, factor, data, vardat, dim_1, dim_2,
            f1_1, f3_1, f1_2, f3_2, Df_2, dummy, ddummy, ave);
}
