// oxaio_data.cpp (bench): reading and writing a 2048 x 2048 float image,
// against raw fread/fwrite of the same bytes and zlib's own deflate:
// host byte order, swapped byte order, gzip.
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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
const size_t kCount = size_t{kSide} * kSide;
const size_t kBytes = kCount * sizeof(float);

// A detector-like frame: a smooth ring pattern with Poisson-like noise.
const std::vector<float> &image() {
  static std::vector<float> img = [] {
    std::vector<float> v(kCount);
    std::mt19937 gen(5);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    for (int32_t y = 0; y < kSide; y++)
      for (int32_t x = 0; x < kSide; x++) {
        float r = std::hypot(static_cast<float>(x - 1024), static_cast<float>(y - 1000));
        float base = 100.0f + 50.0f * std::cos(r / 20.0f);
        v[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = std::round(base + noise(gen));
      }
    return v;
  }();
  return img;
}

std::string temp_name(const char *tag) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/oxaio_data_bench_" + tag + "_" +
         std::to_string(getpid());
}

int host_order() {
  uint16_t one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  return c ? BOrderLowByteFirst : BOrderHighByteFirst;
}

const long kDim[] = {2, kSide, kSide};

void write_file(const std::string &name, const void *p, size_t n) {
  FILE *f = fopen(name.c_str(), "wb");
  fwrite(p, 1, n, f);
  fclose(f);
}

// ---- Raw reference --------------------------------------------------------

void BM_RawFwrite(benchmark::State &state) {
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
  for (auto _ : state) {
    FILE *f = fopen(name.c_str(), "rb");
    size_t n = fread(buf.data(), 1, kBytes, f);
    fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

// ---- Our write: output form and section, host byte order ------------------

void BM_WriteHostOrder(benchmark::State &state) {
  const std::vector<float> &img = image();
  std::string name = temp_name("w");
  for (auto _ : state) {
    const void *file;
    void *temp;
    int dt, err;
    size_t bytes;
    prepare_output_array(img.data(), MFloat, kCount, 0, 0, &file, &temp, &dt, &bytes, &err);
    FILE *f = fopen(name.c_str(), "wb");
    fwrite(file, 1, bytes, f);
    fclose(f);
    free(temp);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

// ---- Our read: section into the caller's buffer, then conversion ----------

void read_case(benchmark::State &state, int byteorder, int compression) {
  const std::vector<float> &img = image();
  std::string name = temp_name("r");
  std::vector<unsigned char> stored(kBytes);
  memcpy(stored.data(), img.data(), kBytes);
  if (byteorder != host_order()) oxa_bswap(stored.data(), stored.data(), 4, kCount);
  size_t seclen = kBytes;
  if (compression != DCompressionNone) {
    void *raw;
    int used, err;
    compress_binary_section(stored.data(), kBytes, compression, &raw, &seclen, &used, "bench",
                            &err);
    write_file(name, raw, seclen);
    free(raw);
  } else {
    write_file(name, stored.data(), kBytes);
  }
  std::vector<float> buf(kCount);
  for (auto _ : state) {
    FILE *f = fopen(name.c_str(), "rb");
    int err;
    size_t swap = byteorder != host_order() ? 4 : 0;
    read_binary_section(f, 0, seclen, compression, buf.data(), kBytes, swap, "bench", &err);
    renorm_array(buf.data(), kBytes, buf.data(), kBytes, kDim, DTypeFloatValue, host_order(), 1,
                 0, MFloat, &err);
    fclose(f);
    benchmark::DoNotOptimize(buf.data());
  }
  if (memcmp(buf.data(), img.data(), kBytes) != 0) state.SkipWithError("wrong data read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

void BM_ReadHostOrder(benchmark::State &state) { read_case(state, host_order(), DCompressionNone); }
void BM_ReadSwapped(benchmark::State &state) {
  read_case(state, host_order() == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst,
            DCompressionNone);
}
void BM_ReadGzip(benchmark::State &state) { read_case(state, host_order(), DCompressionGzip); }

// ---- gzip: zlib's own deflate of the same bytes vs our compressed write ---

void BM_ZlibDeflateGzip(benchmark::State &state) {
  const std::vector<float> &img = image();
  std::vector<unsigned char> out(kBytes);
  for (auto _ : state) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<float *>(img.data()));
    zs.avail_in = static_cast<uInt>(kBytes);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void BM_WriteGzip(benchmark::State &state) {
  const std::vector<float> &img = image();
  std::string name = temp_name("wg");
  for (auto _ : state) {
    const void *file;
    void *temp, *raw;
    int dt, err, used;
    size_t bytes, rawlen;
    prepare_output_array(img.data(), MFloat, kCount, 0, 0, &file, &temp, &dt, &bytes, &err);
    compress_binary_section(file, bytes, DCompressionGzip, &raw, &rawlen, &used, "bench", &err);
    FILE *f = fopen(name.c_str(), "wb");
    fwrite(raw, 1, rawlen, f);
    fclose(f);
    free(raw);
    free(temp);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  unlink(name.c_str());
}

BENCHMARK(BM_RawFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteHostOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadHostOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSwapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibDeflateGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadGzip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
