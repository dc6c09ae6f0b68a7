// oxaio_data.cpp (bench): reading and writing a 2048 x 2048 float image,
// against raw fread/fwrite of the same bytes and zlib's own deflate:
// host byte order, swapped byte order, gzip.  Each case runs on its own
// and, as "Paired", alternately with its reference in the same iterations.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int32_t kSide = 2048;
// Widening one factor to size_t first makes the product a size_t: 2048 x 2048 = 4,194,304 pixels,
// and 16,777,216 bytes at 4 bytes each.
const size_t kCount = size_t{kSide} * kSide;
const size_t kBytes = kCount * sizeof(float);

// A detector-like frame: a smooth ring pattern with Poisson-like noise.
const std::vector<float> &image() {
  // Built on the first call and then shared by reference, so the input, the reference and the
  // final comparison all see the same pixels. The fixed seed gives the same image in every run
  // with the same standard library.
  static std::vector<float> img = [] {
    std::vector<float> v(kCount);
    std::mt19937 gen(5);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    for (int32_t y = 0; y < kSide; y++)
      for (int32_t x = 0; x < kSide; x++) {
        // The rings are centred on x = 1024, y = 1000. The cosine moves the base between 50 and
        // 150 and repeats about every 126 pixels (20 times 2 pi).
        float r = std::hypot(static_cast<float>(x - 1024), static_cast<float>(y - 1000));
        float base = 100.0f + 50.0f * std::cos(r / 20.0f);
        // Rounding leaves whole numbers, as counts would be, which also gives deflate more
        // repetition than arbitrary fractions: a base of 100 with noise 2.7 is stored as 103.
        v[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] =
            std::round(base + noise(gen));
      }
    return v;
  }();
  return img;
}

// The tag keeps apart the files of cases that hold two at once, and the process id those of
// parallel runs. TMPDIR chooses the file system that is measured.
std::string temp_name(const char *tag) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/oxaio_data_bench_" + tag + "_" +
         std::to_string(getpid());
}

int host_order() {
  uint16_t one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  // The first byte in memory of the 16-bit value 1 is 1 when the low byte comes first, and 0
  // otherwise.
  return c ? BOrderLowByteFirst : BOrderHighByteFirst;
}

// The leading 2 is the number of dimensions, followed by the size of each.
const long kDim[] = {2, kSide, kSide};

void write_file(const std::string &name, const void *p, size_t n) {
  FILE *f = fopen(name.c_str(), "wb");
  fwrite(p, 1, n, f);
  fclose(f);
}

void raw_read(const std::string &name, std::vector<float> &buf) {
  FILE *f = fopen(name.c_str(), "rb");
  // The buffer must already hold kBytes, since fread writes straight into its elements.
  size_t n = fread(buf.data(), 1, kBytes, f);
  fclose(f);
  benchmark::DoNotOptimize(n);
}

// zlib's own gzip deflate of the image at the default level.
void zlib_deflate(std::vector<unsigned char> &out) {
  z_stream zs{};
  // Window bits 31 are 15, the largest window, plus 16, which asks zlib for a gzip header and
  // trailer instead of its own.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // The cast only satisfies the type of next_in; deflate reads the input and does not change the
  // shared image.
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<float *>(image().data()));
  zs.avail_in = static_cast<uInt>(kBytes);
  zs.next_out = out.data();
  // The single Z_FINISH call needs an output buffer large enough for the whole stream; the callers
  // pass kBytes, the size of the uncompressed image.
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  benchmark::DoNotOptimize(out.data());
}

// ---- Raw reference --------------------------------------------------------

void BM_RawFwrite(benchmark::State &state) {
  // Fetching the image here keeps its generation, far slower than a write, out of the timed loop.
  const std::vector<float> &img = image();
  std::string name = temp_name("raw");
  for (auto _ : state) {
    FILE *f = fopen(name.c_str(), "wb");
    fwrite(img.data(), 1, kBytes, f);
    fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

void BM_RawFread(benchmark::State &state) {
  std::string name = temp_name("rawr");
  write_file(name, image().data(), kBytes);
  std::vector<float> buf(kCount);
  for (auto _ : state)
    raw_read(name, buf);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

// ---- Our write and read through the library ------------------------------

int open_file(const std::string &name, const char *mode) {
  int err, st;
  return oxa_open_data_file(name.c_str(), mode, &err, &st);
}

void close_file(int s) {
  int err, st;
  oxa_close_data_file(s, &err, &st);
}

/* Writes the image as image 1 of a new file: from float in host order, or
 * as bytes already in file form in the other byte order. */
void write_image(const std::string &name, bool swapped,
                 const std::vector<unsigned char> *stored) {
  int err, st;
  int s = open_file(name, "new");
  // The raw call is told the order the bytes are already in, the opposite of the host's: on a host
  // with the low byte first they are declared BOrderHighByteFirst. Only this branch uses `stored`,
  // which must then hold kBytes.
  if (swapped)
    oxa_write_data_raw(s, 1, 1, kDim, stored->data(), DTypeFloatValue, 0,
                       host_order() == BOrderLowByteFirst ? BOrderHighByteFirst
                                                          : BOrderLowByteFirst,
                       1, &err, &st);
  else
    oxa_write_data(s, 1, 1, kDim, image().data(), MFloat, &err, &st);
  close_file(s);
}

std::vector<unsigned char> swapped_bytes() {
  std::vector<unsigned char> b(kBytes);
  // Reverses each group of 4 bytes: 1.0 held as 00 00 80 3F becomes 3F 80 00 00.
  oxa_bswap(b.data(), image().data(), 4, kCount);
  return b;
}

void write_case(benchmark::State &state, bool swapped, int compression) {
  std::string name = temp_name("w");
  // Prepared before the loop, so the swap of the source bytes is not counted as writing time.
  std::vector<unsigned char> stored = swapped_bytes();
  // The compression setting is not tied to a stream, so it has to be set before the files are
  // opened and returned to 0 afterwards, or the next benchmark would write compressed data.
  oxa_set_datacompression(compression);
  for (auto _ : state)
    write_image(name, swapped, &stored);
  oxa_set_datacompression(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

/* Reads image 1 of the file as float into buf through the library. */
void read_image(benchmark::State &state, const std::string &name,
                std::vector<float> &buf) {
  int err, st;
  int s = open_file(name, "read");
  long *dim = nullptr;
  size_t size = kBytes;
  void *p = buf.data();
  oxa_read_data(s, 1, 1, &dim, &size, &p, MFloat, &err, &st);
  if (st) state.SkipWithError("read failed");
  free(dim);
  close_file(s);
}

void read_case(benchmark::State &state, bool swapped, int compression) {
  std::string name = temp_name("r");
  std::vector<unsigned char> stored = swapped_bytes();
  oxa_set_datacompression(compression);
  write_image(name, swapped, &stored);
  // Reset before the timed reads: the setting serves only to produce the file, and a gzip case has
  // to be read back with it at 0.
  oxa_set_datacompression(0);
  std::vector<float> buf(kCount);
  for (auto _ : state)
    read_image(state, name, buf);
  // The comparison is byte for byte against the host-order image, so it also shows that swapped or
  // compressed data came back in host order. It stands after the loop to stay out of the timing
  // and covers the last read.
  if (memcmp(buf.data(), image().data(), kBytes) != 0)
    state.SkipWithError("wrong data read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

void BM_WriteHostOrder(benchmark::State &state) {
  write_case(state, false, 0);
}
void BM_WriteSwapped(benchmark::State &state) {
  write_case(state, true, 0);
}
void BM_WriteGzip(benchmark::State &state) {
  write_case(state, false, DCompressionGzip);
}
void BM_ReadHostOrder(benchmark::State &state) {
  read_case(state, false, 0);
}
void BM_ReadSwapped(benchmark::State &state) {
  read_case(state, true, 0);
}
void BM_ReadGzip(benchmark::State &state) {
  read_case(state, false, DCompressionGzip);
}

// ---- zlib's own deflate of the same bytes at the same level ----------------

void BM_ZlibDeflateGzip(benchmark::State &state) {
  std::vector<unsigned char> out(kBytes);
  for (auto _ : state)
    zlib_deflate(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// ---- Paired: ours and the reference alternately in every iteration --------
//
// Separate benchmarks run at different times and leave the caches in
// different states; here each iteration times the reference and our call
// one after the other, and the counters give the median of each and their
// ratio (reference time / our time, 1 = as fast as the reference).

template <typename Ours, typename Reference>
void paired(benchmark::State &state, Ours ours, Reference reference) {
  std::vector<double> t_ours, t_ref;
  for (auto _ : state) {
    // The middle time stamp ends the reference and starts our call, so both are timed back to
    // back, the reference first.
    auto t0 = std::chrono::steady_clock::now();
    reference();
    auto t1 = std::chrono::steady_clock::now();
    ours();
    auto t2 = std::chrono::steady_clock::now();
    t_ref.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    t_ours.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  auto median = [](std::vector<double> &v) {
    // Only the middle element has to be in place, so a full sort is not needed. With an even count
    // this takes the upper of the two middle values: of 1, 2, 3 and 4 it gives 3. At least one
    // sample is required.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  double ref = median(t_ref), mine = median(t_ours);
  state.counters["ref_ms"] = ref;
  state.counters["ours_ms"] = mine;
  // Higher is better here: a reference of 8 ms against 10 ms of ours gives 0.8.
  state.counters["ratio"] = ref / mine;
}

void read_paired(benchmark::State &state, bool swapped) {
  std::string name = temp_name("pr"), raw = temp_name("prr");
  std::vector<unsigned char> stored = swapped_bytes();
  write_image(name, swapped, &stored);
  write_file(raw, image().data(), kBytes);
  // Two buffers, so that the raw read cannot fill the one that is compared afterwards and hide a
  // wrong result of the library.
  std::vector<float> buf(kCount), rbuf(kCount);
  paired(
      state, [&] { read_image(state, name, buf); }, [&] { raw_read(raw, rbuf); });
  if (memcmp(buf.data(), image().data(), kBytes) != 0)
    state.SkipWithError("wrong data read");
  unlink(name.c_str());
  unlink(raw.c_str());
}

void write_paired(benchmark::State &state, bool swapped, int compression) {
  std::string name = temp_name("pw"), raw = temp_name("pwr");
  std::vector<unsigned char> stored = swapped_bytes();
  std::vector<unsigned char> out(kBytes);
  oxa_set_datacompression(compression);
  paired(
      state, [&] { write_image(name, swapped, &stored); },
      [&] {
        // The reference follows the case. With compression it is deflate into memory alone, while
        // our side also writes the file; without it, both sides open, write and close a file.
        if (compression)
          zlib_deflate(out);
        else
          write_file(raw, image().data(), kBytes);
      });
  oxa_set_datacompression(0);
  unlink(name.c_str());
  unlink(raw.c_str());
}

void BM_PairedReadHostOrder(benchmark::State &state) {
  read_paired(state, false);
}
void BM_PairedReadSwapped(benchmark::State &state) {
  read_paired(state, true);
}
void BM_PairedWriteHostOrder(benchmark::State &state) {
  write_paired(state, false, 0);
}
void BM_PairedWriteSwapped(benchmark::State &state) {
  write_paired(state, true, 0);
}
void BM_PairedWriteGzip(benchmark::State &state) {
  write_paired(state, false, DCompressionGzip);
}

// Real time makes the rates count waiting for the file system and work on other threads, which the
// processor time of the main thread would miss.
BENCHMARK(BM_RawFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteHostOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSwapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHostOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSwapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibDeflateGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
// At least two seconds of repetition give the medians enough samples.
BENCHMARK(BM_PairedReadHostOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PairedReadSwapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PairedWriteHostOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PairedWriteSwapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A fixed count bounds the run of this slow case; with 20 samples the median is the 11th smallest.
BENCHMARK(BM_PairedWriteGzip)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
