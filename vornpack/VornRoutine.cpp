/*
 * VornRoutine.cpp: version of the routine module and the helpers its files
 * share.
 * SPDX-License-Identifier: MIT
 */
#include "vornpack/VornRoutine.h"

#include <cfloat>
#include <cmath>

#include "vornpack/VornRoutine_int.h"

namespace {

const char *const kVornRoutineVersion = "VornRoutine : V1.1";

} // namespace

namespace vornroutine {

const char *const kModuleName = "VornRoutine";

bool usable_map(double Off, double Ps) {
  return std::isfinite(Off) && std::isfinite(Ps) && std::fabs(Ps) >= kMinPixelSize;
}

bool fits_float(double x) {
  return std::fabs(x) <= FLT_MAX;
}

} // namespace vornroutine

const char *VornRoutineVersion(void) {
  return kVornRoutineVersion;
}
