// hm2vorn_func_test.cpp: the start time and the exposure time of a frame,
// derived from the timing memory (one column per frame, rows 0 and 1 the
// two intervals that alternate, row 3 the exposure time), over rows whose
// values differ from frame to frame so that a value taken from a
// neighbouring frame shows.
// SPDX-License-Identifier: MIT
#include "src/hm2vorn_func.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/* Four frames; every value names its row (tens) and frame (units). */
const int kFrames = 4;
std::vector<float> timing_rows(int rows) {
  std::vector<float> t(static_cast<size_t>(rows) * kFrames);
  for (int r = 0; r < rows; r++)
    for (int f = 0; f < kFrames; f++) t[r * kFrames + f] = 10.0f * (r + 1) + (f + 1);
  return t;
}

struct TimeCase {
  int rows;
  long frame;
  float delta;    /* deltatime */
  float exposure; /* exposuretime */
  const char *what;
};

/* Row 0 is 11, 12, 13, 14; row 1 is 21, 22, 23, 24; row 3 is 41 .. 44.
 * Start of frame n: row0[0] + sum over i = 1 .. n-1 of (row1[i-1] + row0[i]). */
const TimeCase kTimeCases[] = {
    {4, 1, 11.0f, 41.0f, "first frame: row 0 of frame 1 alone"},
    {4, 2, 11.0f + 21 + 12, 42.0f, "second frame adds row 1 of frame 1 and row 0 of frame 2"},
    {4, 3, 11.0f + 21 + 12 + 22 + 13, 43.0f, "third frame"},
    {4, 4, 11.0f + 21 + 12 + 22 + 13 + 23 + 14, 44.0f, "last frame of the memory"},
    {4, 5, -1.0f, -1.0f, "beyond the memory: not available"},
    {4, 0, -1.0f, -1.0f, "frame 0 does not exist"},
    {4, -3, -1.0f, -1.0f, "negative frame"},
    {3, 2, 11.0f + 21 + 12, -1.0f, "three rows: start time, no exposure row"},
    {1, 1, 11.0f, -1.0f, "one row: the first frame's start"},
    {1, 2, -1.0f, -1.0f, "one row: no interval row for later frames"},
};

TEST(Hm2vornTiming, StartAndExposureTimeOfEveryFrame) {
  for (const TimeCase &c : kTimeCases) {
    std::vector<float> t = timing_rows(c.rows);
    EXPECT_EQ(deltatime(t.data(), kFrames, c.rows, c.frame), c.delta) << c.what;
    EXPECT_EQ(exposuretime(t.data(), kFrames, c.rows, c.frame), c.exposure) << c.what;
  }
}

/* The sum carried from frame to frame gives the bits of the sum from the
 * start, whatever order the frames come in, and starts again for another
 * image: values of very different sizes, whose sums round differently in
 * every order of addition but the one of deltatime. */
TEST(Hm2vornTiming, CarriedStartTimeIsTheSumFromTheStart) {
  const int frames = 600;
  std::vector<float> t(static_cast<size_t>(2 * frames));
  for (int f = 0; f < frames; f++) {
    t[f] = f % 7 == 0 ? 1e7f + f : 0.1f * (f + 1);
    t[frames + f] = f % 5 == 0 ? 3.3e-3f * f : 1e6f / (f + 1);
  }
  std::vector<float> other = t;
  other[3] += 1.0f;
  const long orders[][6] = {{1, 2, 3, 600, 600, 1}, {5, 4, 300, 301, 1, 599}};
  for (const auto &order : orders) {
    DeltaTimeSum carry = {nullptr, 0, 0, 0, 0.0};
    for (long n : order) {
      EXPECT_EQ(deltatime_carried(t.data(), frames, 2, n, &carry),
                deltatime(t.data(), frames, 2, n))
          << n;
      EXPECT_EQ(deltatime_carried(other.data(), frames, 2, n, &carry),
                deltatime(other.data(), frames, 2, n))
          << n;
    }
  }
  DeltaTimeSum carry = {nullptr, 0, 0, 0, 0.0};
  for (long n = 1; n <= frames; n++)
    ASSERT_EQ(deltatime_carried(t.data(), frames, 2, n, &carry),
              deltatime(t.data(), frames, 2, n))
        << n;
  EXPECT_EQ(deltatime_carried(t.data(), frames, 1, 2, &carry), -1.0f);
}

TEST(Hm2vornTiming, NoTimingArrayIsNotAvailable) {
  EXPECT_EQ(deltatime(nullptr, kFrames, 4, 1), -1.0f);
  EXPECT_EQ(exposuretime(nullptr, kFrames, 4, 1), -1.0f);
}

} // namespace
