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
#include <cstdint>

namespace oxacmpr {

/* Uncompressed bytes per piece (the last piece of a section may be shorter). */
constexpr size_t kPieceSize = size_t{256} * 1024;

/* Where the last block of the raw deflate stream of len bytes at stream
 * begins and where it ends, in bits from the start (cmpr_blocks.cpp),
 * found by decoding its codes without producing its bytes; false unless
 * it is a stream of valid blocks that stands for exactly `bytes` bytes and
 * ends within len. */
bool deflate_last_block(const unsigned char *stream, size_t len, uint64_t bytes,
                        uint64_t *last_begin, uint64_t *last_end);

/* Whether a piece's last block is found by deflate_last_block (the
 * default) or by inflating the piece with zlib: the streams are the same;
 * tests and benchmarks compare the two. */
void set_block_walk(bool on);

} // namespace oxacmpr

#endif /* OXAPACK_CMPR_INT_H */
