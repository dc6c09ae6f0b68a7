// deflate_blocks.cpp (fuzz): the block walk of raw deflate streams
// (oxapack/cmpr_blocks.cpp) over arbitrary bytes: the first four bytes say
// how many bytes the stream is to stand for, the rest is the stream.  The
// walk must stay within the bytes and, where it accepts a stream, agree
// with zlib's inflate on its length and on where its last block begins
// and ends.
// SPDX-License-Identifier: MIT
#include "oxapack/cmpr_int.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  /* up to 1 MiB of output, so that zlib's check stays quick */
  const uint64_t bytes = (uint64_t{data[0]} | uint64_t{data[1]} << 8 |
                          static_cast<uint64_t>(data[2] & 0x0f) << 16);
  const unsigned char *stream = data + 4;
  const size_t len = size - 4;
  uint64_t begin = 0, end = 0;
  if (!oxacmpr::deflate_last_block(stream, len, bytes, &begin, &end)) return 0;
  if (end > 8 * static_cast<uint64_t>(len) || begin >= end) __builtin_trap();
  /* accepted: zlib finds the same stream */
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return 0;
  std::vector<unsigned char> out(bytes + 1);
  zs.next_in = const_cast<unsigned char *>(stream);
  zs.avail_in = static_cast<uInt>(len);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  uint64_t last = 0;
  for (;;) {
    int r = inflate(&zs, Z_BLOCK);
    if (r != Z_OK && r != Z_STREAM_END) __builtin_trap();
    if (!(zs.data_type & 128)) continue;
    uint64_t at = static_cast<uint64_t>(zs.next_in - stream) * 8 -
                  static_cast<uint64_t>(zs.data_type & 63);
    if (zs.data_type & 64) {
      if (last != begin || at != end || zs.total_out != bytes) __builtin_trap();
      break;
    }
    last = at;
  }
  inflateEnd(&zs);
  return 0;
}
