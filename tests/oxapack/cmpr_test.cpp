// cmpr_test.cpp: gzip and zlib streams written by cmpr are standard streams
// (checked with zlib directly), also when a section is deflated in several
// pieces on several threads; bad streams fail with the right values.
// SPDX-License-Identifier: MIT
#include "oxapack/cmpr.h"
#include "oxapack/cmpr_int.h"
#include "oxapack/oxaio.h"
#include "oxapack/threads.h"

#include <gtest/gtest.h>
#include "oxaio_test_util.h"
#include "zlib_test_util.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes noise(size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto &c : b)
    c = static_cast<unsigned char>(gen());
  return b;
}

// Compressible but not trivial: a slowly varying 16-bit ramp with noise.
Bytes ramp(size_t n) {
  Bytes b = noise(n, 7);
  for (size_t i = 0; i < n; i++)
    b[i] = static_cast<unsigned char>((i / 64) + (b[i] & 3));
  return b;
}

Bytes deflated(const Bytes &in, int method) {
  Bytes out(in.size() + 1024);
  size_t n = 0;
  int err = 99;
  EXPECT_EQ(cmpr_deflate(out.data(), out.size(), in.data(), in.size(), method, &n, &err),
            0);
  EXPECT_EQ(err, 0);
  out.resize(n);
  return out;
}

// Inflates with zlib itself, not through cmpr.
Bytes zlib_inflate(const Bytes &in, int window_bits, size_t expect) {
  return zlibtest::inflate_bytes(in.data(), in.size(), window_bits, expect);
}

TEST(CmprDeflate, StreamsAreStandard) {
  struct Case {
    const char *what;
    Bytes data;
    int method;
    int window_bits;
  } cases[] = {
      {"gzip of zeros", Bytes(100000, 0), CMPR_GZIP, 31},
      {"zlib of zeros", Bytes(100000, 0), CMPR_Z, 15},
      {"gzip of a ramp", ramp(300000), CMPR_GZIP, 31},
      {"zlib of a ramp", ramp(300000), CMPR_Z, 15},
  };
  for (const Case &c : cases) {
    Bytes z = deflated(c.data, c.method);
    ASSERT_GT(z.size(), 2u) << c.what;
    EXPECT_LT(z.size(), c.data.size()) << c.what;
    if (c.method == CMPR_GZIP) {
      EXPECT_EQ(z[0], 0x1F) << c.what;
      EXPECT_EQ(z[1], 0x8B) << c.what;
    } else {
      EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << c.what; // zlib header check
    }
    EXPECT_EQ(zlib_inflate(z, c.window_bits, c.data.size()), c.data) << c.what;
    // and back through cmpr, into a buffer of exactly the data length
    Bytes back(c.data.size());
    size_t n = 0;
    int err = 99;
    EXPECT_EQ(
        cmpr_inflate(back.data(), back.size(), z.data(), z.size(), c.method, &n, &err), 0)
        << c.what;
    EXPECT_EQ(n, c.data.size());
    EXPECT_EQ(back, c.data) << c.what;
  }
}

TEST(CmprDeflate, EmptyAndAbsentBuffers) {
  size_t n = 5;
  int err = 5;
  EXPECT_EQ(cmpr_deflate(nullptr, 0, nullptr, 100, CMPR_GZIP, &n, &err), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(cmpr_inflate(nullptr, 0, nullptr, 0, CMPR_Z, &n, &err), 0);
  EXPECT_EQ(n, 0u);
}

TEST(CmprDeflate, IncompressibleDataDoesNotFitItsOwnSize) {
  Bytes data = noise(50000);
  Bytes out(data.size());
  size_t n = 0;
  int err = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      cmpr_deflate(out.data(), out.size(), data.data(), data.size(), CMPR_GZIP, &n, &err),
      -1);
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err == CMPR_BUFFER_ERROR || err == CMPR_DATA_ERROR) << err;
  EXPECT_NE(msg.find("cmpr_deflate: "), std::string::npos) << msg;
  // the writer's variant says so quietly
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmpr_deflate_fit(out.data(), out.size(), data.data(), data.size(), CMPR_Z, &n,
                             &err),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // the same data fit into a larger buffer
  Bytes big(data.size() + 1000);
  EXPECT_EQ(cmpr_deflate_fit(big.data(), big.size(), data.data(), data.size(), CMPR_Z, &n,
                             &err),
            0);
  EXPECT_GT(n, data.size());
}

TEST(CmprInflate, BadStreamsFail) {
  Bytes data = ramp(100000);
  Bytes gz = deflated(data, CMPR_GZIP), zl = deflated(data, CMPR_Z);
  Bytes truncated(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2));
  Bytes corrupt = gz;
  corrupt[10] = 0xFF; // first deflate block: reserved block type
  Bytes badcrc = gz;
  badcrc[gz.size() - 6] ^= 1;
  struct Case {
    const char *what;
    const Bytes &stream;
    int method;
    size_t outlen;
    int errval;
    const char *message;
  } cases[] = {
      {"truncated gzip", truncated, CMPR_GZIP, data.size(), CMPR_DATA_ERROR,
       "inflate should report Z_STREAM_END"},
      {"zlib stream read as gzip", zl, CMPR_GZIP, data.size(), CMPR_DATA_ERROR,
       "cmpr_inflate: "},
      {"gzip stream read as zlib", gz, CMPR_Z, data.size(), CMPR_DATA_ERROR,
       "cmpr_inflate: "},
      {"corrupt gzip", corrupt, CMPR_GZIP, data.size(), CMPR_DATA_ERROR,
       "cmpr_inflate: "},
      {"bad gzip check value", badcrc, CMPR_GZIP, data.size(), CMPR_DATA_ERROR,
       "cmpr_inflate: "},
      {"output buffer too short", gz, CMPR_GZIP, data.size() - 1, CMPR_BUFFER_ERROR,
       "error reading or writing data buffer"},
      {"method None", gz, 1, data.size(), CMPR_BUFFER_ERROR, "cmpr_inflate: "},
  };
  for (const Case &c : cases) {
    Bytes out(c.outlen);
    size_t n = 0;
    int err = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmpr_inflate(out.data(), out.size(), c.stream.data(), c.stream.size(),
                           c.method, &n, &err),
              -1)
        << c.what;
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.errval) << c.what;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
  }
  int err = 0;
  size_t n;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmpr_deflate(gz.data(), gz.size(), data.data(), data.size(), 1, &n, &err),
            -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, CMPR_BUFFER_ERROR);
}

// Inflating straight from a file: the stream sits behind other bytes and is
// followed by padding; it spans several read chunks.
TEST(CmprFrinflate, ReadsFromFilePosition) {
  Bytes data = ramp(200000);
  for (int method : {CMPR_GZIP, CMPR_Z}) {
    Bytes z = deflated(data, method);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("header bytes", f);
    fwrite(z.data(), 1, z.size(), f);
    for (int k = 0; k < 300; k++)
      fputc(' ', f);
    fseek(f, 12, SEEK_SET);
    Bytes out(data.size());
    size_t n = 0;
    int err = 99;
    EXPECT_EQ(cmpr_frinflate(out.data(), out.size(), f, z.size() + 300, method, &n, &err),
              0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(n, data.size());
    EXPECT_EQ(out, data);
    // fewer bytes allowed than the stream needs: incomplete
    fseek(f, 12, SEEK_SET);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmpr_frinflate(out.data(), out.size(), f, z.size() - 10, method, &n, &err),
              -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cmpr_frinflate: "),
              std::string::npos);
    EXPECT_EQ(err, CMPR_DATA_ERROR);
    fclose(f);
  }
}

// ---- Sections of several pieces ---------------------------------------------

const size_t kPiece = oxacmpr::kPieceSize;

// Float detector counts as stored bytes: Poisson counts on a smooth
// background with a bright centre, dummies (-1) in a gap and at random
// pixels, a NaN and a negative zero; big- or little-endian.
Bytes frame_bytes(size_t bytes, bool big_endian, unsigned seed = 3) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const size_t side = 512;
  size_t count = (bytes + 3) / 4;
  std::vector<float> v(count);
  for (size_t i = 0; i < count; i++) {
    double x = static_cast<double>(i % side), y = static_cast<double>(i / side);
    double r = std::hypot(x - 250.0, y - 240.0);
    double mean = 3.0 + 2000.0 / (1.0 + r * r / 400.0);
    v[i] = static_cast<float>(std::poisson_distribution<int>(mean)(gen));
    if (i % side >= 200 && i % side < 206) v[i] = -1.0f;
    if (unit(gen) < 0.001) v[i] = -1.0f;
  }
  if (count > 10) {
    v[7] = NAN;
    v[9] = -0.0f;
  }
  Bytes b(count * 4);
  for (size_t i = 0; i < count; i++) {
    uint32_t bits;
    memcpy(&bits, &v[i], 4);
    for (int k = 0; k < 4; k++)
      b[i * 4 + static_cast<size_t>(k)] =
          static_cast<unsigned char>(bits >> (big_endian ? 24 - 8 * k : 8 * k));
  }
  b.resize(bytes);
  return b;
}

// Limits the thread budget for one scope.
struct Threads {
  explicit Threads(int n) { threads_set_limit(n); }
  ~Threads() { threads_set_limit(0); }
};

// Room enough for any stream of n bytes, stored blocks included.
size_t room_for(size_t n) {
  return n + n / 64 + 1024;
}

// Deflates through cmpr into a buffer of outlen bytes (default: room for
// any stream); rc and errval of the call go to *prc, *perr.
Bytes deflate_with(const Bytes &in, int method, int threads, int *prc = nullptr,
                   int *perr = nullptr, size_t outlen = 0) {
  Threads t(threads);
  Bytes out(outlen ? outlen : room_for(in.size()));
  size_t n = 0;
  int err = 99;
  int rc = cmpr_deflate(out.data(), out.size(), in.data(), in.size(), method, &n, &err);
  if (prc) *prc = rc;
  if (perr) *perr = err;
  out.resize(n);
  return out;
}

// zlib's inflate over the whole stream in one call: one stream that ends
// exactly at the last byte.
Bytes zlib_inflate_all(const Bytes &z, int window_bits, size_t expect) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, window_bits), Z_OK);
  Bytes out(expect + 16);
  zs.next_in = const_cast<unsigned char *>(z.data());
  zs.avail_in = static_cast<uInt>(z.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the stream end";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(CmprPieces, RoundTripsThroughZlib) {
  const size_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 4097};
  struct Kind {
    const char *what;
    Bytes (*make)(size_t);
  } kinds[] = {
      {"random", [](size_t n) { return noise(n, 5); }},
      {"zeros", [](size_t n) { return Bytes(n, 0); }},
      {"float frame", [](size_t n) { return frame_bytes(n, true); }},
  };
  for (const Kind &kind : kinds)
    for (size_t size : sizes) {
      Bytes data = kind.make(size);
      for (int method : {CMPR_GZIP, CMPR_Z}) {
        std::string what = std::string(kind.what) + ", " + std::to_string(size) +
                           " bytes, method " + std::to_string(method);
        int rc = 9, err = 9;
        Bytes z = deflate_with(data, method, 2, &rc, &err);
        ASSERT_EQ(rc, 0) << what;
        EXPECT_EQ(err, CMPR_OK) << what;
        if (size == 0) {
          EXPECT_TRUE(z.empty()) << what;
          continue;
        }
        int bits = method == CMPR_GZIP ? 31 : 15;
        // the header is the one zlib writes at the same level
        Bytes ref = zlibtest::deflate_bytes(Bytes(data.begin(), data.begin() + 1), bits);
        size_t header = method == CMPR_GZIP ? 10 : 2;
        ASSERT_GT(z.size(), header) << what;
        EXPECT_TRUE(
            std::equal(z.begin(), z.begin() + static_cast<long>(header), ref.begin()))
            << what;
        EXPECT_EQ(zlib_inflate_all(z, bits, data.size()), data) << what;
        if (method == CMPR_GZIP) {
          uint32_t isize = 0;
          for (int k = 3; k >= 0; k--)
            isize = isize << 8 | z[z.size() - 4 + static_cast<size_t>(k)];
          EXPECT_EQ(isize, static_cast<uint32_t>(size)) << what;
        }
        if (std::string(kind.what) != "random") {
          EXPECT_LT(z.size(), size / 2 + 64) << what;
        }
        Bytes back(size);
        size_t n = 0;
        EXPECT_EQ(
            cmpr_inflate(back.data(), back.size(), z.data(), z.size(), method, &n, &err),
            0)
            << what;
        EXPECT_EQ(back, data) << what;
      }
    }
}

// The pieces are fixed: every thread count gives the same bytes.
TEST(CmprPieces, SameBytesForAnyThreadCount) {
  for (bool big : {true, false}) {
    Bytes data = frame_bytes(5 * kPiece + 1000, big, 9);
    for (int method : {CMPR_GZIP, CMPR_Z}) {
      Bytes one = deflate_with(data, method, 1);
      ASSERT_FALSE(one.empty());
      for (int threads : {0, 2, 3, 4, 7, 16})
        EXPECT_TRUE(deflate_with(data, method, threads) == one)
            << threads << " threads, method " << method;
    }
  }
}

// The last block of a raw deflate stream, by zlib: inflated block by block.
bool zlib_last_block(const Bytes &z, size_t n, uint64_t *begin, uint64_t *end) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  Bytes out(n + 1);
  zs.next_in = const_cast<unsigned char *>(z.data());
  zs.avail_in = static_cast<uInt>(z.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  bool ok = false;
  for (uint64_t last = 0;;) {
    int r = inflate(&zs, Z_BLOCK);
    if (r != Z_OK && r != Z_STREAM_END) break;
    if (!(zs.data_type & 128)) continue;
    uint64_t at = static_cast<uint64_t>(zs.next_in - z.data()) * 8 - (zs.data_type & 63);
    if (zs.data_type & 64) {
      *begin = last;
      *end = at;
      ok = zs.total_out == n;
      break;
    }
    last = at;
  }
  inflateEnd(&zs);
  return ok;
}

// The block walk finds the last block where zlib's inflate does: raw
// streams of libdeflate at several levels (stored, fixed and dynamic
// blocks, one block and many) over data of every kind and size.
TEST(CmprPieces, BlockWalkFindsTheLastBlockAsInflateDoes) {
  const size_t sizes[] = {1, 2, 100, 5000, 70000, kPiece};
  struct Kind {
    const char *what;
    Bytes (*make)(size_t);
  } kinds[] = {
      {"random", [](size_t n) { return noise(n, 11); }},
      {"zeros", [](size_t n) { return Bytes(n, 0); }},
      {"ramp", [](size_t n) { return ramp(n); }},
      {"float frame", [](size_t n) { return frame_bytes(n, true); }},
      {"text",
       [](size_t n) {
         Bytes b(n);
         const char *t = "the quick brown fox jumps over the lazy dog ";
         for (size_t i = 0; i < n; i++)
           b[i] = static_cast<unsigned char>(t[(i * 7 + i / 45) % 44]);
         return b;
       }},
  };
  int walked = 0;
  for (const Kind &kind : kinds)
    for (size_t size : sizes)
      for (int level : {0, 1, 6, 12}) {
        SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(size) +
                     " bytes, level " + std::to_string(level));
        const Bytes data = kind.make(size);
        libdeflate_compressor *c = libdeflate_alloc_compressor(level);
        ASSERT_NE(c, nullptr);
        Bytes z(libdeflate_deflate_compress_bound(c, size));
        z.resize(libdeflate_deflate_compress(c, data.data(), size, z.data(), z.size()));
        libdeflate_free_compressor(c);
        ASSERT_FALSE(z.empty());
        uint64_t b0 = 0, e0 = 0, b1 = 1, e1 = 1;
        ASSERT_TRUE(zlib_last_block(z, size, &b0, &e0));
        ASSERT_TRUE(oxacmpr::deflate_last_block(z.data(), z.size(), size, &b1, &e1));
        EXPECT_EQ(b0, b1);
        EXPECT_EQ(e0, e1);
        /* not what it stands for, cut short, or damaged: never a success
         * with other positions, never out of its bytes (sanitizers) */
        EXPECT_FALSE(oxacmpr::deflate_last_block(z.data(), z.size(), size + 1, &b1, &e1));
        Bytes cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
        EXPECT_FALSE(oxacmpr::deflate_last_block(cut.data(), cut.size(), size, &b1, &e1))
            << "a cut stream accepted";
        for (size_t k = 0; k < z.size(); k += 1 + z.size() / 7) {
          Bytes bad = z;
          bad[k] ^= 0x5a;
          uint64_t b2 = 0, e2 = 0;
          if (oxacmpr::deflate_last_block(bad.data(), bad.size(), size, &b2, &e2)) {
            uint64_t b3 = 0, e3 = 0;
            EXPECT_TRUE(zlib_last_block(bad, size, &b3, &e3) && b2 == b3 && e2 == e3)
                << "damage at " << k << " accepted differently from zlib";
          }
        }
        ++walked;
      }
  EXPECT_EQ(walked, 5 * 6 * 4);
  // whether the pieces' ends are walked or inflated, the streams are the same
  const Bytes data = frame_bytes(4 * kPiece + 777, true, 3);
  for (int method : {CMPR_GZIP, CMPR_Z}) {
    oxacmpr::set_block_walk(false);
    const Bytes inflated = deflate_with(data, method, 2);
    oxacmpr::set_block_walk(true);
    EXPECT_TRUE(deflate_with(data, method, 2) == inflated) << method;
  }
}

// A stream that does not fit: quietly 1 from the writer's variant, -1 and
// a message from cmpr_deflate; the error value tells whether input was
// left (BUFFER) or only the end of the stream was missing (DATA).
TEST(CmprPieces, StreamsThatDoNotFit) {
  Bytes data = frame_bytes(2 * kPiece + 5000, false);
  for (int method : {CMPR_GZIP, CMPR_Z}) {
    Bytes z = deflate_with(data, method, 0);
    size_t len = z.size(), trailer = method == CMPR_GZIP ? 8 : 4;
    size_t header = method == CMPR_GZIP ? 10 : 2;
    struct Case {
      const char *what;
      size_t outlen;
      int rc;
      int errval;
    } cases[] = {
        {"exact room", len, 0, CMPR_OK},
        {"trailer cut", len - 1, 1, CMPR_DATA_ERROR},
        {"no room for the trailer", len - trailer, 1, CMPR_DATA_ERROR},
        {"last piece cut", len - trailer - 1, 1, CMPR_BUFFER_ERROR},
        {"only the header", header, 1, CMPR_BUFFER_ERROR},
        {"header cut", header - 1, 1, CMPR_BUFFER_ERROR},
        {"half the room", len / 2, 1, CMPR_BUFFER_ERROR},
    };
    for (const Case &c : cases)
      for (int threads : {1, 2}) {
        Threads t(threads);
        Bytes out(c.outlen + 1);
        size_t n = 0;
        int err = 99;
        testing::internal::CaptureStderr();
        EXPECT_EQ(cmpr_deflate_fit(out.data(), c.outlen, data.data(), data.size(), method,
                                   &n, &err),
                  c.rc)
            << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(err, c.errval) << c.what;
        EXPECT_LE(n, c.outlen) << c.what;
        if (c.rc == 0) {
          EXPECT_EQ(n, len) << c.what;
          continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(cmpr_deflate(out.data(), c.outlen, data.data(), data.size(), method, &n,
                               &err),
                  -1)
            << c.what;
        std::string msg = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.errval) << c.what;
        EXPECT_EQ(msg.find("cmpr_deflate: "),
                  c.errval == CMPR_DATA_ERROR ? msg.find('\n') + 1 : 0u)
            << c.what << ": " << msg;
        EXPECT_EQ(msg.find("deflate should report Z_STREAM_END") != std::string::npos,
                  c.errval == CMPR_DATA_ERROR)
            << c.what << ": " << msg;
      }
  }
  // noise of several pieces does not fit into its own size
  Bytes rnd = noise(3 * kPiece, 4);
  Bytes out(rnd.size());
  size_t n = 0;
  int err = 0;
  EXPECT_EQ(cmpr_deflate_fit(out.data(), out.size(), rnd.data(), rnd.size(), CMPR_GZIP,
                             &n, &err),
            1);
  EXPECT_EQ(err, CMPR_BUFFER_ERROR);
}

// libdeflate's allocations fail from the n-th on: the call falls back to
// fewer threads with the same bytes, or reports out of memory, nothing else.
size_t allocations_left = 0;
void *failing_malloc(size_t n) {
  if (allocations_left == 0) return nullptr;
  allocations_left--;
  return malloc(n);
}

TEST(CmprPieces, OutOfMemoryFallsBackOrFails) {
  Bytes data = frame_bytes(3 * kPiece, true);
  Bytes ref = deflate_with(data, CMPR_GZIP, 1);
  bool fell_back = false;
  for (size_t left = 0; left < 4; left++) {
    allocations_left = left;
    libdeflate_set_memory_allocator(failing_malloc, free);
    int rc = 9, err = 9;
    testing::internal::CaptureStderr();
    Bytes z = deflate_with(data, CMPR_GZIP, 3, &rc, &err);
    std::string msg = testing::internal::GetCapturedStderr();
    libdeflate_set_memory_allocator(malloc, free);
    if (left == 0) {
      EXPECT_EQ(rc, -1);
    }
    if (rc == 0) {
      fell_back = fell_back || left < 3;
      EXPECT_TRUE(z == ref) << left;
      EXPECT_EQ(msg, "");
    } else {
      EXPECT_EQ(rc, -1) << left;
      EXPECT_EQ(err, CMPR_MEMORY_ERROR) << left;
      EXPECT_EQ(msg.rfind("cmpr_deflate: out of memory (", 0), 0u) << msg;
    }
  }
  EXPECT_TRUE(fell_back);
}

// Streams that other zlib writers produce read back: many blocks, sync
// and full flushes (empty stored blocks, byte alignment), several levels.
TEST(CmprInflate, ReadsStreamsOfAnyZlibWriter) {
  Bytes data = frame_bytes(300000, true);
  struct Case {
    const char *what;
    int level;
    int flush; // every 10000 bytes
  } cases[] = {{"one call", Z_DEFAULT_COMPRESSION, Z_NO_FLUSH},
               {"sync flushes", 1, Z_SYNC_FLUSH},
               {"full flushes", 9, Z_FULL_FLUSH},
               {"stored", 0, Z_SYNC_FLUSH}};
  for (const Case &c : cases)
    for (int method : {CMPR_GZIP, CMPR_Z}) {
      z_stream zs{};
      ASSERT_EQ(deflateInit2(&zs, c.level, Z_DEFLATED, method == CMPR_GZIP ? 31 : 15, 8,
                             Z_DEFAULT_STRATEGY),
                Z_OK);
      Bytes z(room_for(data.size()));
      zs.next_out = z.data();
      zs.avail_out = static_cast<uInt>(z.size());
      for (size_t off = 0; off < data.size(); off += 10000) {
        zs.next_in = data.data() + off;
        zs.avail_in = static_cast<uInt>(std::min<size_t>(10000, data.size() - off));
        bool last = off + 10000 >= data.size();
        ASSERT_EQ(deflate(&zs, last ? Z_FINISH : c.flush), last ? Z_STREAM_END : Z_OK);
      }
      z.resize(zs.total_out);
      deflateEnd(&zs);
      Bytes back(data.size());
      size_t n = 0;
      int err = 9;
      EXPECT_EQ(
          cmpr_inflate(back.data(), back.size(), z.data(), z.size(), method, &n, &err), 0)
          << c.what;
      EXPECT_EQ(back, data) << c.what;
    }
}

// The writer end to end: a float frame of several pieces written with
// compression reads back bit for bit, its section inflates with zlib, and
// the file does not depend on the number of threads.
TEST(CmprPieces, CompressedFramesReadBackExactly) {
  oxatest::ScratchDir dir;
  const long side = 512, rows = 400;
  Bytes stored = frame_bytes(static_cast<size_t>(side * rows) * 4, false, 21);
  std::vector<float> frame(static_cast<size_t>(side * rows));
  memcpy(frame.data(), stored.data(), stored.size()); // as float on a little-endian host
  const long dim[] = {2, side, rows};
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    std::string files[2];
    for (int threads : {1, 0}) {
      Threads t(threads);
      std::string name =
          dir.path("f" + std::to_string(c) + "_" + std::to_string(threads));
      files[threads == 0] = name;
      int err = 0, st = 0;
      oxa_set_datacompression(c);
      int s = oxa_open_data_file(name.c_str(), "new", &err, &st);
      ASSERT_EQ(st, 0);
      ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, frame.data(), MFloat, &err, &st));
      oxa_close_data_file(s, &err, &st);
      oxa_set_datacompression(0);
      s = oxa_open_data_file(name.c_str(), "read", &err, &st);
      ASSERT_EQ(st, 0);
      char value[256];
      ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "Compression", value, &err, &st));
      EXPECT_STREQ(value, oxa_compression2string(c));
      std::vector<float> back(frame.size());
      long *pdim = nullptr;
      size_t size = back.size() * sizeof(float);
      void *p = back.data();
      oxa_read_data(s, 1, 1, &pdim, &size, &p, MFloat, &err, &st);
      free(pdim); /* handed out by the read */
      ASSERT_EQ(st, 0);
      EXPECT_EQ(memcmp(p, frame.data(), stored.size()), 0);
      ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "OXA_BinarySize", value, &err, &st));
      size_t binsize = strtoul(value, nullptr, 10);
      oxa_close_data_file(s, &err, &st);
      EXPECT_LT(binsize, stored.size() / 2);
      std::string bytes = oxatest::read_file(name);
      ASSERT_EQ(bytes.size(), 8192 + binsize);
      Bytes section(bytes.begin() + 8192, bytes.end());
      EXPECT_EQ(zlibtest::inflate_bytes(section.data(), section.size(),
                                        c == DCompressionGzip ? 31 : 15, stored.size()),
                stored);
    }
    EXPECT_TRUE(oxatest::read_file(files[0]) == oxatest::read_file(files[1]));
  }
}

// Noise of several pieces does not compress: the writer stores it as it is,
// with one warning, and it reads back.
TEST(CmprPieces, IncompressibleFramesAreStoredAsTheyAre) {
  oxatest::ScratchDir dir;
  Bytes rnd = noise(3 * kPiece + 400, 6);
  const long dim[] = {2, 1000, static_cast<long>(rnd.size() / 4000)};
  size_t bytes = 4 * static_cast<size_t>(dim[1] * dim[2]);
  std::string name = dir.path("noise.oxa");
  int err = 0, st = 0;
  oxa_set_datacompression(DCompressionZ);
  int s = oxa_open_data_file(name.c_str(), "new", &err, &st);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(oxa_write_data_raw(s, 1, 1, dim, rnd.data(), DTypeFloatValue, 0,
                                 BOrderLowByteFirst, 1, &err, &st));
  std::string msg = testing::internal::GetCapturedStderr();
  oxa_close_data_file(s, &err, &st);
  oxa_set_datacompression(0);
  EXPECT_EQ(msg.rfind("WARNING: ", 0), 0u) << msg;
  EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  s = oxa_open_data_file(name.c_str(), "read", &err, &st);
  char value[256];
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "Compression", value, &err, &st));
  EXPECT_STREQ(value, "None");
  Bytes back(bytes);
  long *pdim = nullptr;
  size_t size = bytes;
  void *p = back.data();
  int order = 0;
  long offset = 0, raster = 0;
  int type = 0;
  oxa_read_data_raw(s, 1, 1, &pdim, &size, &p, &type, &offset, &order, &raster, &err,
                    &st);
  free(pdim); /* handed out by the read */
  EXPECT_EQ(st, 0);
  EXPECT_EQ(memcmp(back.data(), rnd.data(), bytes), 0);
  oxa_close_data_file(s, &err, &st);
}

TEST(CmprVersion, Texts) {
  EXPECT_NE(std::string(cmpr_version()).find("1.2.1.2"), std::string::npos);
  EXPECT_STREQ(cmpr_errval2string(-4), "out of memory");
  EXPECT_STREQ(cmpr_errval2string(-6), "zlib version mismatch!");
  EXPECT_STREQ(cmpr_errval2string(-5), "");
  EXPECT_STREQ(cmpr_errval2string(7), "");
}

} // namespace
