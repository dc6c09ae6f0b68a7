/*
 * oxaio_buffer.cpp: the array buffers of blocks, and the record of the
 * buffers handed out to callers.
 *
 * oxa_read_data hands out a pointer to the block's array, valid until the
 * block lets it go (another block becomes active, the file is closed).  A
 * caller reading a series often passes that pointer back as its buffer for
 * the next block.  If the buffer had been freed, the library would then
 * write into freed memory.  So a buffer that was handed out is not freed
 * when its block lets it go: it is retired, and the next array of a fitting
 * size reuses it (a series of equal images keeps using one buffer).  A
 * retired buffer passed back is recognised and not written through.  Only
 * a few are kept; one pushed out, and all of them once no stream is open,
 * are freed, and their addresses are remembered for a while, so that they
 * are recognised too until the library allocates the address again.
 *
 * Plain arrays and malloc: nothing here throws.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_int.h"

#include <cstdlib>

using namespace oxaio;

namespace {

struct Retired {
  void *ptr;
  size_t cap;
};

const size_t kMaxRetired = 8;   /* retired buffers kept for reuse */
const size_t kMaxReleased = 64; /* addresses of freed ones remembered */

Retired retired[kMaxRetired];
size_t nretired = 0;
const void *released[kMaxReleased];
size_t nreleased = 0, next_released = 0;

/* A retired buffer serves a request of n bytes when it is not much larger:
 * a small dimension array does not take a whole image buffer. */
bool fits(size_t cap, size_t n) {
  return cap >= n && cap - n <= n + 4096;
}

void forget_released(const void *p) {
  for (size_t k = 0; k < nreleased; ++k)
    if (released[k] == p) released[k] = nullptr;
}

void free_retired(size_t k) {
  /* the address is noted first: it is only compared, never used again */
  released[next_released] = retired[k].ptr;
  free(retired[k].ptr);
  next_released = (next_released + 1) % kMaxReleased;
  if (nreleased < kMaxReleased) ++nreleased;
  retired[k] = retired[--nretired];
}

/* Takes retired buffer k out of the list. */
Retired take_retired(size_t k) {
  Retired r = retired[k];
  for (size_t j = k + 1; j < nretired; ++j)
    retired[j - 1] = retired[j];
  --nretired;
  return r;
}

void retire(void *p, size_t cap) {
  if (nretired == kMaxRetired) free_retired(0);
  retired[nretired++] = Retired{p, cap};
}

} // namespace

bool oxaio::oxa_array_reserve(OxaArray &a, size_t n, const void *prefer) {
  a.Length = 0;
  if (a.Ptr && !a.HandedOut && a.Capacity >= n) return true;
  if (a.Ptr && a.HandedOut && fits(a.Capacity, n)) {
    /* the block's own earlier result: it stays handed out (same pointer) */
    return true;
  }
  oxa_array_release(a);
  size_t pick = nretired;
  for (size_t k = 0; k < nretired; ++k) {
    if (!fits(retired[k].cap, n)) continue;
    if (retired[k].ptr == prefer) {
      pick = k;
      break;
    }
    if (pick == nretired || retired[k].cap < retired[pick].cap) pick = k;
  }
  if (pick < nretired) {
    Retired r = take_retired(pick);
    a.Ptr = r.ptr;
    a.Capacity = r.cap;
    return true;
  }
  void *p = malloc(n ? n : 1);
  if (!p) return false;
  forget_released(p);
  a.Ptr = p;
  a.Capacity = n;
  return true;
}

void oxaio::oxa_array_release(OxaArray &a) {
  if (a.Ptr) {
    if (a.HandedOut)
      retire(a.Ptr, a.Capacity);
    else
      free(a.Ptr);
  }
  a = OxaArray();
}

bool oxaio::oxa_buffer_released(const void *p) {
  if (!p) return false;
  for (size_t k = 0; k < nretired; ++k)
    if (retired[k].ptr == p) return true;
  for (size_t k = 0; k < nreleased; ++k)
    if (released[k] == p) return true;
  return false;
}

bool oxaio::oxa_buffer_claim(const void *p) {
  for (size_t k = 0; k < nretired; ++k)
    if (retired[k].ptr == p) return false;
  forget_released(p);
  return true;
}

void oxaio::oxa_buffer_drain(void) {
  while (nretired > 0)
    free_retired(nretired - 1);
}
