/*
 * oxaio_channel.cpp: the one door through which the data library writes to
 * its files.  Every byte of a header, a binary section, padding and every
 * value patched in place goes through write_bytes(), and every flush of an
 * output file through flush_channel(), so that a failing disk (or, in the
 * fault-simulation build, the n-th write made to fail on purpose) always
 * takes the same way back to the caller.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio_int.h"

#include "oxapack/faultsim_int.h"

#include <cerrno>

bool oxaio::write_bytes(FILE *channel, const void *bytes, size_t len) {
  if (len == 0) return true;
  if (faultsim_fail(FaultWrite)) {
    errno = ENOSPC;
    return false;
  }
  return fwrite(bytes, 1, len, channel) == len;
}

bool oxaio::flush_channel(FILE *channel) {
  if (faultsim_fail(FaultWrite)) {
    errno = ENOSPC;
    return false;
  }
  return fflush(channel) == 0;
}
