/*
 * oxaio.cpp: benchmarks of the OXA file library: writing 10,000 header-only
 * blocks, opening a file of 10,000 blocks, reading one key of each, and
 * passing a header of many keys from an input image to an output image
 * (hm2vorn's +pass: read into a header list, copied in key order, written),
 * whose time must grow linearly with the number of keys.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// This is both the number of images written and the factor of the rate counters, so changing it
// keeps the two in step.
const long BLOCKS = 10000;

// The process id keeps runs side by side apart. Within one process the benchmarks share this name,
// so each removes the file when it is done.
std::string bench_file() {
  return "/tmp/oxaio_bench_" + std::to_string(getpid()) + ".oxa";
}

/* Writes BLOCKS header-only images with the general block on. */
bool write_blocks(const std::string &name) {
  int err = 0, status = 0;
  // The switch names no stream: it is set before the file is opened and put back to 0 after the
  // close, so that later files do not inherit it.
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
  // The library multiplies this value by the iterations and divides by the time: one pass of
  // 10,000 blocks in 20 ms gives 500,000 blocks per second.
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
    // The close belongs to the timed body, so the figure covers an open and a close of the file.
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
  // Opened once ahead of the loop, so only the header reads are timed.
  int stream = oxa_open_data_file(name.c_str(), "read", &err, &status);
  for (auto _ : state) {
    long sum = 0;
    for (long i = 1; i <= BLOCKS; ++i) {
      long value = 0;
      oxa_read_header_long(stream, i, 1, "Number", &value, &err, &status);
      sum += value;
    }
    // Using the sum keeps the reads from being dropped as dead code; with Number equal to the
    // block number it comes to 50,005,000.
    benchmark::DoNotOptimize(sum);
  }
  oxa_close_data_file(stream, &err, &status);
  state.counters["blocks_per_second"] = benchmark::Counter(
      static_cast<double>(BLOCKS), benchmark::Counter::kIsIterationInvariantRate);
  remove(name.c_str());
}
BENCHMARK(BM_ReadOneKeyPerBlock)->Unit(benchmark::kMillisecond);

/* One image whose header holds `keys` keys of its own besides the array. */
bool write_keys(const std::string &name, long keys) {
  int err = 0, status = 0;
  int stream = oxa_open_data_file(name.c_str(), "new", &err, &status);
  if (stream < 0) return false;
  for (long i = 0; i < keys; ++i)
    oxa_write_header_line(stream, 1, 1, ("Key" + std::to_string(i)).c_str(),
                          "a value of the header", &err, &status);
  const long dim[3] = {2, 4, 3};
  const float data[12] = {0};
  oxa_write_data(stream, 1, 1, dim, data, MFloat, &err, &status);
  oxa_close_data_file(stream, &err, &status);
  return status == 0;
}

void BM_PassHeader(benchmark::State &state) {
  const long keys = state.range(0);
  std::string in = bench_file(), out = bench_file() + ".out";
  if (!write_keys(in, keys)) state.SkipWithError("writing failed");
  int err = 0, status = 0;
  int input = oxa_open_data_file(in.c_str(), "read", &err, &status);
  for (auto _ : state) {
    int output = oxa_open_data_file(out.c_str(), "new", &err, &status);
    oxa_read_header(input, 1, 1, "i1", &err, &status);
    /* the template's copy under the output's own name, in key order */
    oxa_new_header("o0");
    const char *key = nullptr, *value = nullptr;
    oxa_first_header_element("i1", &key, &value, &err, &status);
    while (key) {
      oxa_add_header_element("o0", key, value, &err, &status);
      oxa_next_header_element("i1", &key, &value, &err, &status);
    }
    oxa_write_header(output, 1, 1, "o0", &err, &status);
    oxa_close_data_file(output, &err, &status);
    if (status != 0) state.SkipWithError("passing failed");
  }
  oxa_close_data_file(input, &err, &status);
  oxa_free_header(nullptr);
  state.SetComplexityN(keys);
  state.counters["keys_per_second"] = benchmark::Counter(
      static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate);
  remove(in.c_str());
  remove(out.c_str());
}
BENCHMARK(BM_PassHeader)
    ->RangeMultiplier(4)
    ->Range(2500, 160000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
