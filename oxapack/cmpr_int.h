/*
 * cmpr_int.h: private settings of the compression module (not installed,
 * not part of the public interface), for tests and benchmarks.
 *
 * A section is deflated in pieces of kPieceSize bytes that are compressed
 * independently (in parallel when there are several, on as many threads as
 * the thread budget of threads.h gives) and joined into one standard
 * stream.  The piece size is fixed, so the bytes of a stream never depend
 * on the number of threads or cores.
 * SPDX-License-Identifier: MIT
 */
#ifndef OXAPACK_CMPR_INT_H
#define OXAPACK_CMPR_INT_H

#include <cstddef>

namespace oxacmpr {

/* Uncompressed bytes per piece (the last piece of a section may be shorter). */
constexpr size_t kPieceSize = size_t{256} * 1024;

} // namespace oxacmpr

#endif /* OXAPACK_CMPR_INT_H */
