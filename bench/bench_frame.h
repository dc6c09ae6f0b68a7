/*
 * bench_frame.h: the frame the pixel benchmarks work on: counts from a
 * fixed pseudo-random sequence, a dummy (-1) every 97th pixel, and the
 * counts as variances (-1, unknown, under the dummies).
 * SPDX-License-Identifier: MIT
 */
#ifndef BENCH_BENCH_FRAME_H
#define BENCH_BENCH_FRAME_H

#include <cstdint>
#include <vector>

struct BenchFrame {
  static constexpr float kDummy = -1.0f;
  std::vector<float> data, var;
  explicit BenchFrame(long dim)
      : data(static_cast<size_t>(dim * dim)), var(static_cast<size_t>(dim * dim)) {
    uint32_t x = 1;
    for (size_t k = 0; k < data.size(); k++) {
      x = x * 1664525u + 1013904223u;
      data[k] = k % 97 == 0 ? kDummy : static_cast<float>(x >> 20);
      var[k] = data[k] < 0 ? -1.0f : data[k];
    }
  }
};

#endif
