/*
 * VornError.cpp: status codes and the process-wide error report.
 */
#include "vornpack/VornError.h"

const char *VornErrorVersion(void) { return "VornError : V0.1"; }
