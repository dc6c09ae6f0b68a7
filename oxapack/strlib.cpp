/*
 * strlib.cpp: small string helpers of the data library.
 */
#include "oxapack/strlib.h"

const char *strlib_version(void) { return "strlib : V0.1"; }
