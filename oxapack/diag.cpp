/*
 * diag.cpp: the one output of the data library's diagnostics.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/diag_int.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void oxadiag::oxa_diag(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
}

void oxadiag::oxa_diag_errno(const char *what) {
  const char *text = strerror(errno);
  oxa_diag("%s: %s\n", what ? what : "", text);
}
