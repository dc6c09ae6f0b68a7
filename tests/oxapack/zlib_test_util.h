// zlib_test_util.h: zlib itself, for tests that check the library's
// compressed sections against the standard streams, without going through
// the library's own compression module.
// SPDX-License-Identifier: MIT
#ifndef TESTS_OXAPACK_ZLIB_TEST_UTIL_H
#define TESTS_OXAPACK_ZLIB_TEST_UTIL_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <vector>

namespace zlibtest {

using Bytes = std::vector<unsigned char>;

// A gzip (window_bits 31) or zlib (15) stream of in.
inline Bytes deflate_bytes(const Bytes &in, int window_bits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<unsigned char *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The bytes of a whole stream of n bytes at in (at most expect + 16 bytes).
inline Bytes inflate_bytes(const void *in, size_t n, int window_bits, size_t expect) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, window_bits), Z_OK);
  Bytes out(expect + 16);
  zs.next_in = static_cast<unsigned char *>(const_cast<void *>(in));
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

} // namespace zlibtest

#endif // TESTS_OXAPACK_ZLIB_TEST_UTIL_H
