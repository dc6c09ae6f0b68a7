/*
 * VornRoutine.cpp: version of the routine module.
 */
#include "vornpack/VornRoutine.h"

namespace {

const char *const kVornRoutineVersion = "VornRoutine : V1.0";

} // namespace

const char *VornRoutineVersion(void) {
  return kVornRoutineVersion;
}
