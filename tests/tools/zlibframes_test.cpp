// zlibframes_test.cpp: the benchmark's reference program writes every frame
// of a memory file in the host's byte order, deflated by zlib or, with
// --raw, as it is, each after a header block that gives its section size.
// SPDX-License-Identifier: MIT
#include "tests/tools/tool_test_util.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tooltest::read_file;
using tooltest::run_tool;
using tooltest::ScratchDir;

// Each frame is taken to start with a header block of exactly this size, so a section begins at
// `at + kHeaderBytes`, and both the header lookup and the step to the next frame count in it.
const size_t kHeaderBytes = 8192;

/* Two frames of 3 x 2 floats. */
const float kValues[12] = {1.5f, -2.0f, 3.25f, 0.0f,  -0.0f, 1e30f,
                           7.0f, 8.5f,  -9.0f, 1e-3f, 42.0f, -1.0f};

// Builds the input file byte by byte with shifts on the bit pattern, so the result does not depend
// on the byte order of the machine that runs the test.
std::string memory_file(bool big_endian) {
  std::string bytes(sizeof kValues, '\0');
  for (size_t i = 0; i < 12; i++) {
    uint32_t bits;
    std::memcpy(&bits, &kValues[i], 4);
    for (int b = 0; b < 4; b++) {
      // The first byte (b = 0) takes shift 24, the most significant one, for big endian and shift
      // 0 for little endian.
      const int shift = big_endian ? 24 - 8 * b : 8 * b;
      bytes[4 * i + b] = static_cast<char>((bits >> shift) & 0xff);
    }
  }
  return bytes;
}

/* The value of `key` in the header block at `at`, or "". */
std::string header_value(const std::string &file, size_t at, const std::string &key) {
  // Cutting out one block keeps a key missing here from being found in the header of a later
  // frame.
  const std::string header = file.substr(at, kHeaderBytes);
  // The leading newline ties the match to the start of a line, so "Size" cannot match the tail of
  // a longer key.
  const size_t k = header.find("\n" + key + " = ");
  if (k == std::string::npos) return "";
  // 4 is the length of the newline plus that of " = ".
  const size_t start = k + key.size() + 4;
  return header.substr(start, header.find(" ;", start) - start);
}

TEST(Zlibframes, FramesInHostOrderRawAndDeflated) {
  for (bool big_endian : {true, false})
    for (bool raw : {true, false}) {
      SCOPED_TRACE(std::string(big_endian ? "high" : "low") + (raw ? ", raw" : ", gzip"));
      ScratchDir dir;
      std::ofstream(dir.path("mem"), std::ios::binary) << memory_file(big_endian);
      const std::string args = std::string("--order ") + (big_endian ? "high" : "low") +
                               (raw ? " --raw" : "") + " mem 3 2 2 out";
      const auto r = run_tool(dir.dir(), "zlibframes", args);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string out = read_file(dir.path("out"));
      size_t at = 0;
      for (int f = 0; f < 2; f++) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        ASSERT_LE(at + kHeaderBytes, out.size());
        EXPECT_EQ(header_value(out, at, "Compression"), raw ? "None" : "GzipCompression");
        const size_t size = std::stoul(header_value(out, at, "Size"));
        ASSERT_LE(at + kHeaderBytes + size, out.size());
        std::vector<float> frame(6);
        const unsigned char *section =
            reinterpret_cast<const unsigned char *>(out.data()) + at + kHeaderBytes;
        if (raw) {
          ASSERT_EQ(size, sizeof(float) * 6);
          std::memcpy(frame.data(), section, size);
        } else {
          uLongf len = sizeof(float) * 6;
          z_stream zs;
          std::memset(&zs, 0, sizeof zs);
          // 15 window bits plus 16 tell zlib to expect a gzip wrapper instead of its own.
          ASSERT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
          zs.next_in = const_cast<unsigned char *>(section);
          zs.avail_in = static_cast<uInt>(size);
          zs.next_out = reinterpret_cast<unsigned char *>(frame.data());
          zs.avail_out = static_cast<uInt>(len);
          // The output buffer holds exactly one frame, so reaching the stream end shows that the
          // data is not longer, and total_out below that it is not shorter.
          EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
          EXPECT_EQ(zs.total_out, len);
          inflateEnd(&zs);
        }
        // Bytes are compared, not floats, because 0.0f == -0.0f would hide a lost sign.
        EXPECT_EQ(std::memcmp(frame.data(), kValues + 6 * f, sizeof(float) * 6), 0);
        // Sections are padded to a multiple of 512: a raw one of 24 bytes takes 535 / 512 * 512 =
        // 512, so its frame takes 8704.
        at += kHeaderBytes + (size + 511) / 512 * 512;
      }
      EXPECT_EQ(at, out.size());
    }
}

TEST(Zlibframes, ShortMemoryFails) {
  ScratchDir dir;
  std::ofstream(dir.path("mem"), std::ios::binary) << memory_file(true);
  // Three frames need 72 bytes, but the file holds 48.
  const auto r = run_tool(dir.dir(), "zlibframes", "--raw mem 3 2 3 out");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("short read"), std::string::npos) << r.err;
}

} // namespace
