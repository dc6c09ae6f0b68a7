/*
 * nothrow_int.h: the one out-of-memory wrapper of the data library
 * (private to oxapack).  No exception leaves a function of the library:
 * every public function that can allocate runs its body through guard,
 * and a failed allocation inside becomes that function's documented
 * failure (CouldNotMallocMemory where it reports an error value, else its
 * failure result).
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_NOTHROW_INT_H
#define OXAPACK_NOTHROW_INT_H

#include <new>

namespace oxanothrow {

/* Returns body(); when an allocation inside it fails (std::bad_alloc),
 * returns on_failure() instead, which reports the failure and must not
 * throw itself. */
template <class Body, class OnFailure>
auto guard(Body &&body, OnFailure &&on_failure) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return on_failure();
  }
}

} // namespace oxanothrow

#endif /* OXAPACK_NOTHROW_INT_H */
