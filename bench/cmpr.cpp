// cmpr.cpp (bench): deflating a binary section of float detector frames
// through the compression module, against zlib's own single-thread deflate
// of the same bytes at the same level (deflateInit2 with the same window
// bits, one deflate call over the whole buffer).
//
// Frames: 1024 x 1024 float, Poisson counts on a smooth background with a
// ring, dummies (-1) in detector gaps, under the beam stop and at dead
// pixels; stored big-endian and little-endian.  Arguments: method (2 gzip,
// 3 zlib), byte order (0 big-endian, 1 little-endian), threads of the
// module (0 one per core, 1 a single thread).
//
// The "Paired" cases time zlib and the module alternately in every
// iteration and report the medians and their ratio (module time / zlib
// time; the goal is at most 0.3), the compressed sizes and the core count.
// Run with --benchmark_filter=Paired --benchmark_repetitions=5 for the
// figures of a report.
// SPDX-License-Identifier: MIT
#include "oxapack/cmpr.h"
#include "oxapack/cmpr_int.h"
#include "oxapack/threads.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

namespace {

const int kSide = 1024;
const size_t kCount = size_t{kSide} * kSide;
const size_t kBytes = kCount * sizeof(float);

using Bytes = std::vector<unsigned char>;

std::vector<float> make_frame() {
  std::vector<float> v(kCount);
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double cx = 515.3, cy = 488.7;
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      double r = std::hypot(x - cx, y - cy);
      double mean = 4.0 + 3000.0 / (1.0 + (r / 25.0) * (r / 25.0)) +
                    40.0 * std::exp(-(r - 300.0) * (r - 300.0) / 200.0) + 0.002 * x;
      float value = static_cast<float>(std::poisson_distribution<int>(mean)(gen));
      bool gap = (y >= 508 && y < 524) || (x >= 340 && x < 348) || (x >= 680 && x < 688);
      if (gap || r < 18.0 || unit(gen) < 0.001) value = -1.0f;
      v[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = value;
    }
  return v;
}

bool host_is_little() {
  uint16_t one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  return c == 1;
}

// The frame's bytes in the byte order asked for (0 big-, 1 little-endian).
const Bytes &frame_bytes(int order) {
  static const std::vector<float> frame = make_frame();
  static Bytes stored[2];
  Bytes &b = stored[order];
  if (b.empty()) {
    b.resize(kBytes);
    memcpy(b.data(), frame.data(), kBytes);
    if ((order == 1) != host_is_little())
      for (size_t i = 0; i < kBytes; i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
      }
  }
  return b;
}

// zlib's own deflate, single thread, default level, one call.
size_t zlib_deflate(const Bytes &in, Bytes &out, int method) {
  z_stream zs{};
  int bits = method == CMPR_GZIP ? 31 : 15;
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = const_cast<unsigned char *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int ret = deflate(&zs, Z_FINISH);
  size_t n = zs.total_out;
  deflateEnd(&zs);
  return ret == Z_STREAM_END ? n : 0;
}

// The module, as the writer calls it: into a buffer of the section's size.
size_t module_deflate(const Bytes &in, Bytes &out, int method) {
  size_t n = 0;
  int err = 0;
  int rc =
      cmpr_deflate_fit(out.data(), in.size(), in.data(), in.size(), method, &n, &err);
  return rc == 0 ? n : 0;
}

template <typename F> void single(benchmark::State &state, F f) {
  int method = static_cast<int>(state.range(0));
  const Bytes &in = frame_bytes(static_cast<int>(state.range(1)));
  Bytes out(in.size() * 2);
  size_t n = 0;
  for (auto _ : state) {
    n = f(in, out, method);
    benchmark::DoNotOptimize(out.data());
  }
  if (n == 0) state.SkipWithError("deflate failed");
  state.counters["bytes_out"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_ZlibDeflate(benchmark::State &state) {
  single(state, zlib_deflate);
}

void BM_ModuleDeflate(benchmark::State &state) {
  single(state, module_deflate);
}

double median(std::vector<double> v) { // by value: reorders a copy
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Times zlib and the module alternately on the same bytes: medians of the
// wall-clock times and of the module's processor time (all its threads).
struct Pairing {
  std::vector<double> zlib_ms, module_ms, module_cpu_ms;
  size_t zlib_bytes = 0, module_bytes = 0;

  void run(const Bytes &in, Bytes &ref_out, Bytes &out, int method) {
    auto t0 = std::chrono::steady_clock::now();
    zlib_bytes = zlib_deflate(in, ref_out, method);
    auto t1 = std::chrono::steady_clock::now();
    std::clock_t c1 = std::clock();
    module_bytes = module_deflate(in, out, method);
    std::clock_t c2 = std::clock();
    auto t2 = std::chrono::steady_clock::now();
    zlib_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    module_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    module_cpu_ms.push_back(1000.0 * static_cast<double>(c2 - c1) / CLOCKS_PER_SEC);
  }

  void report(benchmark::State &state) const {
    if (zlib_bytes == 0 || module_bytes == 0) state.SkipWithError("deflate failed");
    double ref = median(zlib_ms), ours = median(module_ms);
    state.counters["zlib_ms"] = ref;
    state.counters["module_ms"] = ours;
    state.counters["module_cpu_ms"] = median(module_cpu_ms);
    state.counters["ratio"] = ours / ref;
    state.counters["zlib_bytes"] = static_cast<double>(zlib_bytes);
    state.counters["module_bytes"] = static_cast<double>(module_bytes);
    state.counters["cores"] = threads_cpus();
  }
};

void BM_PairedDeflate(benchmark::State &state) {
  int method = static_cast<int>(state.range(0));
  const Bytes &in = frame_bytes(static_cast<int>(state.range(1)));
  threads_set_limit(static_cast<int>(state.range(2)));
  Bytes ref_out(in.size() * 2), out(in.size() * 2);
  Pairing pairing;
  for (auto _ : state)
    pairing.run(in, ref_out, out, method);
  pairing.report(state);
  threads_set_limit(0);
}

// The same on the first state.range(0) bytes of the big-endian frame, gzip:
// where threads start to pay (sections of one piece stay on one thread).
void BM_PairedSection(benchmark::State &state) {
  const Bytes &frame = frame_bytes(0);
  Bytes in(frame.begin(), frame.begin() + state.range(0));
  threads_set_limit(static_cast<int>(state.range(1)));
  Bytes ref_out(in.size() * 2 + 64), out(in.size() * 2 + 64);
  Pairing pairing;
  for (auto _ : state)
    pairing.run(in, ref_out, out, CMPR_GZIP);
  pairing.report(state);
  threads_set_limit(0);
}

void frame_args(benchmark::internal::Benchmark *b) {
  b->ArgNames({"method", "little"});
  for (int method : {CMPR_GZIP, CMPR_Z})
    for (int order : {0, 1})
      b->Args({method, order});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void paired_args(benchmark::internal::Benchmark *b) {
  b->ArgNames({"method", "little", "threads"});
  for (int threads : {0, 1})
    for (int method : {CMPR_GZIP, CMPR_Z})
      for (int order : {0, 1})
        b->Args({method, order, threads});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ZlibDeflate)->Apply(frame_args);
BENCHMARK(BM_ModuleDeflate)->Apply(frame_args);
BENCHMARK(BM_PairedDeflate)->Apply(paired_args)->Iterations(15);
BENCHMARK(BM_PairedSection)
    ->ArgNames({"bytes", "threads"})
    ->ArgsProduct({{65536, 262144, 262145, 393216, 524288, 1048576}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

BENCHMARK_MAIN();
