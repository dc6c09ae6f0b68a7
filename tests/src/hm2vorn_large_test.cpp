/*
 * hm2vorn_large_test.cpp: files beyond 4 GiB end to end.  A BSL set whose
 * frame memory is larger than 4 GiB (a sparse file: only its last frame is
 * written) converts the frames that lie beyond 4 GiB; an OXA output whose
 * first image takes more than 4 GiB (a sparse binary section) gets the new
 * images after it and reads them back.  Both need little real disk space;
 * a file system without room or without sparse files skips with a message.
 * SPDX-License-Identifier: MIT
 */
#include "tests/src/convert_test_util.h"

#include "tests/oxapack/oxaio_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace converttest;

const uint64_t k4GiB = uint64_t{1} << 32;

using testutil::allocated_bytes;
using testutil::free_bytes;

/* Frames of 512 x 512 floats (1 MiB): frame 4097 starts at 4 GiB. */
TEST(Hm2vornLarge, FramesBeyond4GiBOfASparseMemory) {
  ScratchDir dir;
  if (free_bytes(dir.dir()) < (uint64_t{64} << 20))
    GTEST_SKIP() << "less than 64 MiB free in " << dir.dir();
  BslWriteSet set;
  BslWriteMemory frames;
  frames.dim_1 = 512;
  frames.dim_2 = 512;
  frames.frames = 4100;
  frames.sparse = true; /* only frame 4100 is written */
  set.memories.push_back(frames);
  set.memories.push_back(bslwrite_value_memory(2, frames.frames, false));
  set.memories.push_back(bslwrite_value_memory(4, frames.frames, true));
  std::string error;
  if (!bslwrite_set(dir.path("A00000.BSL"), set, &error))
    GTEST_SKIP() << "cannot write a sparse memory of 4 GiB: " << error;
  if (allocated_bytes(dir.path("A00001.BSL")) > (uint64_t{256} << 20))
    GTEST_SKIP() << "the file system has no sparse files";

  RunResult r = hm2vorn(dir, "A00000.BSL,4099,4100 out.oxa 2 3 " +
                                 std::to_string(bslwrite_host_order()));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  OxaFile out(dir.path("out.oxa"));
  ASSERT_TRUE(out.ok());
  long d1 = 0, d2 = 0;
  /* frame 4100 lies at 4299161600 .. 4300210176 */
  std::vector<float> v = out.data(4100, &d1, &d2);
  ASSERT_EQ(d1, 512);
  ASSERT_EQ(d2, 512);
  for (long i = 0; i < 512 * 512; i += 997)
    ASSERT_EQ(v[i], bslwrite_pixel_value(1, 4100, i % 512, i / 512, 512)) << i;
  EXPECT_EQ(v[512 * 512 - 1], bslwrite_pixel_value(1, 4100, 511, 511, 512));
  /* frame 4099, in the hole, is all zero */
  v = out.data(4099, &d1, &d2);
  ASSERT_EQ(v.size(), 512u * 512u);
  for (float x : v)
    ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(out.key(4100, "HMFrame"), "4100");
  EXPECT_EQ(out.key(4100, "HS32C02"), "6100");
}

/* The header of an image of dim_1 x dim_2 floats with a binary section of
 * binary bytes, as the writer lays it out. */
std::string image_header(long dim_1, long dim_2, uint64_t binary) {
  return oxatest::header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                {"OXA_BinarySize", std::to_string(binary)},
                                {"OXA_HeaderSize", "8192"},
                                {"ByteOrder", "LowByteFirst"},
                                {"DataType", "FloatValue"},
                                {"Dim_1", std::to_string(dim_1)},
                                {"Dim_2", std::to_string(dim_2)},
                                {"HeaderID", oxatest::header_id(1)},
                                {"Image", "1"},
                                {"Size", std::to_string(binary)}},
                               8192);
}

/* An output whose first image has a sparse binary section of more than
 * 4 GiB: the images converted into it land beyond 4 GiB and read back. */
TEST(Hm2vornLarge, OutputGrowingPast4GiB) {
  ScratchDir dir;
  if (free_bytes(dir.dir()) < (uint64_t{64} << 20))
    GTEST_SKIP() << "less than 64 MiB free in " << dir.dir();
  const long dim_1 = 65536, dim_2 = 16385; /* 4 GiB + 256 KiB of floats */
  const uint64_t binary = static_cast<uint64_t>(dim_1) * dim_2 * 4;
  std::string header = image_header(dim_1, dim_2, binary);
  {
    FILE *f = std::fopen(dir.path("out.oxa").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), f), header.size());
    std::fclose(f);
  }
  if (truncate(dir.path("out.oxa").c_str(), static_cast<off_t>(header.size() + binary)) !=
      0)
    GTEST_SKIP() << "cannot make a file of more than 4 GiB in " << dir.dir();
  if (allocated_bytes(dir.path("out.oxa")) > (uint64_t{256} << 20) &&
      free_bytes(dir.dir()) < binary + (uint64_t{256} << 20))
    GTEST_SKIP() << "no sparse files and no room for 4 GiB in " << dir.dir();

  SetLayout layout;
  ASSERT_TRUE(converted(dir, "A00000.BSL,2,3 out.oxa", layout));

  struct stat st;
  ASSERT_EQ(stat(dir.path("out.oxa").c_str(), &st), 0);
  EXPECT_GT(static_cast<uint64_t>(st.st_size), k4GiB + 2 * 8192);
  OxaFile out(dir.path("out.oxa"));
  ASSERT_TRUE(out.ok());
  long lo = 0, hi = 0;
  ASSERT_TRUE(out.range(&lo, &hi));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  expect_frames_exact(out, 2, 3, 1, layout);
  EXPECT_EQ(out.key(3, "HMFrame"), "3");
  EXPECT_EQ(out.key(1, "Dim_2"), std::to_string(dim_2));
}

} // namespace
