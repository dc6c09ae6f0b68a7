// numio.cpp: speed of the numeric expressions: a per-pixel program run and
// the evaluation of typical option texts.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <benchmark/benchmark.h>

namespace {

// The value program of a pixel: compiled once, run per pixel.
void BM_RunProgPixel(benchmark::State &state) {
  int err = 0;
  NumProg *p = num_str2prog("i1val", "2*_i1val+1", nullptr, &err, 1, "i1val");
  double x = 0.0;
  for (auto _ : state) {
    double y = num_runprog(p, &err, x);
    benchmark::DoNotOptimize(y);
    x += 1.0;
  }
  num_rmprog(p, &err);
}
BENCHMARK(BM_RunProgPixel);

// The variance program: two variables and a function.
void BM_RunProgVariance(benchmark::State &state) {
  int err = 0;
  NumProg *p = num_str2prog("i1err", "_i1err*4+sqrt(abs(_i1val))", nullptr, &err, 2,
                            "i1val", "i1err");
  double x = 0.0;
  for (auto _ : state) {
    double y = num_runprog(p, &err, x, 0.5);
    benchmark::DoNotOptimize(y);
    x += 1.0;
  }
  num_rmprog(p, &err);
}
BENCHMARK(BM_RunProgVariance);

void BM_Str2Double(benchmark::State &state, const char *text) {
  int err = 0;
  num_str2double("0", nullptr, &err); // the constant table is built once
  for (auto _ : state) {
    double v = num_str2double(text, nullptr, &err);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK_CAPTURE(BM_Str2Double, plain_number, "1024");
BENCHMARK_CAPTURE(BM_Str2Double, length_with_unit, "0.1_mm");
BENCHMARK_CAPTURE(BM_Str2Double, angle_expression, "2*pi/180");

void BM_Str2Long(benchmark::State &state) {
  int err = 0;
  for (auto _ : state) {
    long v = num_str2long("1024", nullptr, &err);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_Str2Long);

void BM_Double2Str(benchmark::State &state) {
  int err = 0;
  char buf[65];
  double v = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(num_double2str(buf, sizeof buf, v, nullptr, 7, &err));
    v += 0.25;
  }
}
BENCHMARK(BM_Double2Str);

} // namespace

BENCHMARK_MAIN();
