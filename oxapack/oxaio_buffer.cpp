/*
 * oxaio_buffer.cpp: the array buffers that blocks own.
 *
 * A block's buffers never leave it: a read hands the caller a new array of
 * the caller's own (oxaio.h), so that nothing the caller holds is ever
 * freed by the library, and nothing the library frees is ever the
 * caller's.
 *
 * Plain arrays and malloc: nothing here throws.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include <cstdlib>

using namespace oxaio;

bool oxaio::oxa_array_reserve(OxaArray &a, size_t n) {
  a.Length = 0;
  if (a.Ptr && a.Capacity >= n) return true;
  oxa_array_release(a);
  void *p = malloc(n ? n : 1);
  if (!p) return false;
  a.Ptr = p;
  a.Capacity = n;
  return true;
}

void oxaio::oxa_array_release(OxaArray &a) {
  free(a.Ptr);
  a = OxaArray();
}
