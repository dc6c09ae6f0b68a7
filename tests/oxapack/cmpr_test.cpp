// cmpr_test.cpp: gzip and zlib streams written by cmpr are standard streams
// (checked with zlib directly), and bad streams fail with the right values.
#include "oxapack/cmpr.h"

#include <gtest/gtest.h>
#include "zlib_test_util.h"

#include <zlib.h>

#include <cstdio>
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

TEST(CmprVersion, Texts) {
  EXPECT_NE(std::string(cmpr_version()).find("1.2.1.2"), std::string::npos);
  EXPECT_STREQ(cmpr_errval2string(-4), "out of memory");
  EXPECT_STREQ(cmpr_errval2string(-6), "zlib version mismatch!");
  EXPECT_STREQ(cmpr_errval2string(-5), "");
  EXPECT_STREQ(cmpr_errval2string(7), "");
}

} // namespace
