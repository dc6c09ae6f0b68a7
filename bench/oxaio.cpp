/*
 * oxaio.cpp: benchmarks of the OXA file library: writing 10,000 header-only
 * blocks, opening a file of 10,000 blocks, and reading one key of each.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

const long BLOCKS = 10000;

std::string bench_file() {
  return "/tmp/oxaio_bench_" + std::to_string(getpid()) + ".oxa";
}

/* Writes BLOCKS header-only images with the general block on. */
bool write_blocks(const std::string &name) {
  int err = 0, status = 0;
  oxa_general_block(1);
  int stream = oxa_open_data_file(name.c_str(), "new", &err, &status);
  if (stream < 0) return false;
  for (long i = 1; i <= BLOCKS; ++i) {
    oxa_write_header_long(stream, i, 1, "Number", i, &err, &status);
    oxa_write_header_line(stream, i, 1, "Title", "benchmark block", &err, &status);
  }
  oxa_close_data_file(stream, &err, &status);
  oxa_general_block(0);
  return status == 0;
}

void BM_WriteHeaderOnlyBlocks(benchmark::State &state) {
  std::string name = bench_file();
  for (auto _ : state)
    if (!write_blocks(name)) state.SkipWithError("writing failed");
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(BLOCKS), benchmark::Counter::kIsIterationInvariantRate);
  remove(name.c_str());
}
BENCHMARK(BM_WriteHeaderOnlyBlocks)->Unit(benchmark::kMillisecond);

void BM_OpenBlocks(benchmark::State &state) {
  std::string name = bench_file();
  if (!write_blocks(name)) state.SkipWithError("writing failed");
  for (auto _ : state) {
    int err = 0, status = 0;
    int stream = oxa_open_data_file(name.c_str(), "read", &err, &status);
    if (stream < 0) state.SkipWithError("opening failed");
    oxa_close_data_file(stream, &err, &status);
  }
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(BLOCKS), benchmark::Counter::kIsIterationInvariantRate);
  remove(name.c_str());
}
BENCHMARK(BM_OpenBlocks)->Unit(benchmark::kMillisecond);

void BM_ReadOneKeyPerBlock(benchmark::State &state) {
  std::string name = bench_file();
  if (!write_blocks(name)) state.SkipWithError("writing failed");
  int err = 0, status = 0;
  int stream = oxa_open_data_file(name.c_str(), "read", &err, &status);
  for (auto _ : state) {
    long sum = 0;
    for (long i = 1; i <= BLOCKS; ++i) {
      long value = 0;
      oxa_read_header_long(stream, i, 1, "Number", &value, &err, &status);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  oxa_close_data_file(stream, &err, &status);
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(BLOCKS), benchmark::Counter::kIsIterationInvariantRate);
  remove(name.c_str());
}
BENCHMARK(BM_ReadOneKeyPerBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
