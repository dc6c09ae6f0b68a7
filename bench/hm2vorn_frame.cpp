// hm2vorn_frame.cpp: speed of adding one 1024 x 1024 frame into the output
// image of hm2vorn: equal rasters by the row copy and by the area sum of
// every output pixel, with and without variances, and the general path for
// an output binned 2 x 2 and for a non-integer scale; the row copy also with
// the narrow vectors every processor of the build has.  The counter
// "per_pixel" is the time per output pixel.
// SPDX-License-Identifier: MIT
#include "src/hm2vorn_frame.h"

#include "oxapack/ipol.h"

#include "bench/bench_frame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const long kDim = 1024;
const float kDummy = BenchFrame::kDummy;

const BenchFrame &frame() {
  static const BenchFrame f(kDim);
  return f;
}

// Adds the frame into an output of the frame's size over `n` output pixels
// per coordinate, each `df` frame pixels wide; the output starts with its
// dummy every iteration, and the row copy is told so unless `write_only` is
// false ("rows_added": as for the second frame of a sum).
void BM_AddFrame(benchmark::State &state, double df, bool variances, FramePath path,
                 bool write_only = true) {
  Ipolmode(IPOL_NORMAL);
  Ipolweight(IPOL_EQUAL);
  Ipolmin(0.5);
  const BenchFrame &f = frame();
  const long n = static_cast<long>(static_cast<double>(kDim) / df);
  std::vector<float> out(kDim * kDim), var(variances ? kDim * kDim : 0);
  const FrameImage in = {f.data.data(), variances ? f.var.data() : nullptr,
                         kDim,          kDim,
                         kDummy,        DDSET(kDummy)};
  const OutputImage output = {
      out.data(), variances ? var.data() : nullptr, kDim, kDim, kDummy, DDSET(kDummy),
      write_only};
  const FrameRange range = {0, n - 1, 0, n - 1, -0.5, -0.5, df, df};
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(out.begin(), out.end(), kDummy);
    std::fill(var.begin(), var.end(), VarDummy);
    state.ResumeTiming();
    add_frame_pixels(&in, &output, &range, false, path);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(n * n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_AddFrame, equal_rows_copied, 1.0, false, FramePathAny)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, equal_rows_copied_narrow, 1.0, false, FramePathNarrow)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, equal_rows_added, 1.0, false, FramePathAny, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, equal_area_sums, 1.0, false, FramePathGeneral)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, equal_var_rows_copied, 1.0, true, FramePathAny)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, equal_var_area_sums, 1.0, true, FramePathGeneral)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, binned_2x2, 2.0, false, FramePathAny)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, binned_2x2_var, 2.0, true, FramePathAny)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddFrame, scale_1_3, 1.3, false, FramePathAny)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
