// ipol.cpp: speed of the area sums as the frame conversion calls them: one
// sum per output pixel of a 2048 x 2048 frame, for equal rasters, output
// binned 2 x 2 and a non-integer scale, with and without variances.  The
// counter "per_pixel" is the time per output pixel.
// SPDX-License-Identifier: MIT
#include "oxapack/ipol.h"

#include "bench/bench_frame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const long kDim = 2048;
const float kDummy = BenchFrame::kDummy, kDDummy = 0.1f;

const BenchFrame &frame() {
  static const BenchFrame f(kDim);
  return f;
}

// The conversion's pixel loop: output pixel (i_1, i_2) covers [u, u + df] x
// [w, w + df] of the frame, the borders advanced by repeated addition.
void BM_AreaSum(benchmark::State &state, double df, bool variances, int method) {
  const BenchFrame &f = frame();
  Ipolmode(IPOL_NORMAL);
  Ipolweight(method);
  Ipolmin(0.5);
  long n = static_cast<long>(static_cast<double>(kDim) / df);
  double check = 0.0;
  for (auto _ : state) {
    double w = -0.5;
    for (long i_2 = 0; i_2 < n; i_2++, w += df) {
      double u = -0.5;
      for (long i_1 = 0; i_1 < n; i_1++, u += df) {
        double sum, weight, varsum, varweight;
        long c = variances
                     ? Isum2ldwE(f.data.data(), f.var.data(), kDim, kDim, kDummy, kDDummy,
                                 u, w, u + df, w + df, &sum, &weight, &varsum, &varweight)
                     : Isum2ldw(f.data.data(), kDim, kDim, kDummy, kDDummy, u, w, u + df,
                                w + df, &sum, &weight);
        if (c) check += sum;
      }
    }
    benchmark::DoNotOptimize(check);
  }
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(n * n),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_AreaSum, equal, 1.0, false, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, equal_var, 1.0, true, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, bin2x2, 2.0, false, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, bin2x2_var, 2.0, true, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, scale_1_37, 1.37, false, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, scale_1_37_var, 1.37, true, IPOL_EQUAL)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AreaSum, scale_1_37_var_weighted, 1.37, true, IPOL_WEIGHTED)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
