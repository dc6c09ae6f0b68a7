// oxaio_data_test.cpp: binary data of blocks: array and section lengths,
// reading stored sections, conversion of stored arrays (types, byte
// orders, raster configurations, offsets), output arrays and compressed
// sections.
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"

#include "oxapack/raster.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Independent models -------------------------------------------------

// The bytes of value v stored as data type dt in byte order bo, built by
// shifting, not with the library's swap.
void put_value(Bytes &out, int dt, int bo, double v) {
  uint64_t bits = 0;
  size_t size = 0;
  switch (dt) {
  case DTypeUnsignedByte: bits = static_cast<uint8_t>(v); size = 1; break;
  case DTypeSignedByte: bits = static_cast<uint8_t>(static_cast<int8_t>(v)); size = 1; break;
  case DTypeUnsignedShort: bits = static_cast<uint16_t>(v); size = 2; break;
  case DTypeSignedShort: bits = static_cast<uint16_t>(static_cast<int16_t>(v)); size = 2; break;
  case DTypeUnsignedInteger: bits = static_cast<uint32_t>(v); size = 4; break;
  case DTypeSignedInteger: bits = static_cast<uint32_t>(static_cast<int32_t>(v)); size = 4; break;
  case DTypeFloatValue: {
    float f = static_cast<float>(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    bits = u;
    size = 4;
    break;
  }
  case DTypeDoubleValue: memcpy(&bits, &v, 8); size = 8; break;
  }
  for (size_t k = 0; k < size; k++) {
    size_t shift = bo == BOrderLowByteFirst ? k : size - 1 - k;
    out.push_back(static_cast<unsigned char>(bits >> (8 * shift)));
  }
}

// Index in the normal array of each stored element, for orientation r of
// the normal dimensions dim (dim[0] = N).
std::vector<size_t> normal_index(const std::vector<int32_t> &dim, long r) {
  long n = dim[0];
  std::vector<long> o(static_cast<size_t>(n) + 1);
  EXPECT_NE(raster_number2order(o.data(), o.size(), n, r), nullptr);
  size_t count = 1;
  for (long k = 1; k <= n; k++) count *= static_cast<size_t>(dim[k]);
  std::vector<size_t> where(count);
  for (size_t k = 0; k < count; k++) {
    size_t rest = k;
    std::vector<long> normal(static_cast<size_t>(n) + 1);
    for (long i = 1; i <= n; i++) {
      long j = o[i] < 0 ? -o[i] : o[i];
      long size = dim[j];
      long s = static_cast<long>(rest % static_cast<size_t>(size));
      rest /= static_cast<size_t>(size);
      normal[j] = o[i] > 0 ? s : size - 1 - s;
    }
    size_t off = 0, stride = 1;
    for (long j = 1; j <= n; j++) {
      off += static_cast<size_t>(normal[j]) * stride;
      stride *= static_cast<size_t>(dim[j]);
    }
    where[k] = off;
  }
  return where;
}

int host_order() {
  uint16_t one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  return c ? BOrderLowByteFirst : BOrderHighByteFirst;
}

// ---- Lengths --------------------------------------------------------------

TEST(OxaDataLength, ArrayLengths) {
  struct Case {
    std::vector<int32_t> dim;
    size_t item;
    int rc;
    size_t count;
    int err;
  } cases[] = {
      {{2, 100, 200}, 4, 0, 20000, 0},
      {{3, 2, 3, 4}, 8, 0, 24, 0},
      {{2, 0, 5}, 4, 0, 0, 0},
      {{2, 5, -1}, 4, 0, 0, 0},
      {{0}, 4, -1, 0, 36},
      {{4, 2147483647, 2147483647, 2147483647, 2147483647}, 1, -1, 0, 3},
      {{3, 2147483647, 2147483647, 2147483647}, 8, -1, 0, 3},
  };
  for (const Case &c : cases) {
    size_t count = 9, bytes = 9;
    int err = -5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(data_array_length(c.dim.data(), c.item, &count, &bytes, &err), c.rc);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(bytes, c.count * c.item);
  }
}

TEST(OxaDataLength, SectionMustHoldTheArray) {
  struct Case {
    const char *what;
    uint64_t pos, avail, filesize;
    int compression;
    size_t datalen;
    int rc;
  } cases[] = {
      {"uncompressed, complete", 1024, 80384, 81408, DCompressionNone, 80000, 0},
      {"uncompressed, section short", 1024, 512, 81408, DCompressionNone, 80000, -1},
      {"uncompressed, file truncated", 1024, 80384, 50000, DCompressionNone, 80000, -1},
      {"position beyond end", 90000, 80384, 50000, DCompressionNone, 1, -1},
      {"empty array", 90000, 0, 50000, DCompressionNone, 0, 0},
      {"gzip, plausible ratio", 0, 1000, 1000, DCompressionGzip, 1000000, 0},
      {"gzip, absurd size", 0, 1000, 1000, DCompressionGzip, size_t{1} << 40, -1},
      {"zlib, no stream bytes", 1000, 1000, 1000, DCompressionZ, 10, -1},
  };
  for (const Case &c : cases) {
    int err = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(check_section_length(c.pos, c.avail, c.filesize, c.compression, c.datalen, &err), c.rc)
        << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.rc ? 3 : 0) << c.what;
  }
}

// ---- Reading sections -----------------------------------------------------

Bytes zlib_deflate(const Bytes &in, int window_bits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<unsigned char *>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(OxaDataSection, ReadsStoredAndCompressedSections) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<unsigned char>(i / 7);
  Bytes gz = zlib_deflate(data, 31), zl = zlib_deflate(data, 15);
  Bytes bad = gz;
  bad[10] = 0xFF;
  struct Case {
    const char *what;
    Bytes section;
    int compression;
    uint64_t avail_extra; // section length beyond the bytes given
    int rc;
    const char *message;
  } cases[] = {
      {"uncompressed", data, DCompressionNone, 0, 0, ""},
      {"gzip", gz, DCompressionGzip, 0, 0, ""},
      {"zlib", zl, DCompressionZ, 0, 0, ""},
      {"short uncompressed", Bytes(data.begin(), data.begin() + 4000), DCompressionNone, 0, -1,
       "less than array size"},
      {"truncated gzip", Bytes(gz.begin(), gz.begin() + 50), DCompressionGzip, 0, -1,
       "cmpr_frinflate errval=-3"},
      {"corrupt gzip", bad, DCompressionGzip, 0, -1, "cmpr_frinflate"},
      {"zlib stream said to be gzip", zl, DCompressionGzip, 0, -1, "cmpr_frinflate"},
      {"unknown compression", data, DCompressionInvalid, 0, -1, "unknown compression"},
  };
  for (const Case &c : cases) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("0123456789", f);
    fwrite(c.section.data(), 1, c.section.size(), f);
    for (int k = 0; k < 100; k++) fputc(' ', f);
    Bytes out(data.size(), 0xEE);
    int err = -7;
    testing::internal::CaptureStderr();
    int rc = read_binary_section(f, 10, c.section.size() + c.avail_extra, c.compression, out.data(),
                                 out.size(), 0, "1.Image.Psd", &err);
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.rc) << c.what;
    if (rc == 0) {
      EXPECT_EQ(out, data) << c.what;
      EXPECT_EQ(err, 0);
    } else {
      EXPECT_EQ(err, 3) << c.what; // CouldNotGetBinaryArray
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
      EXPECT_NE(msg.find("ERROR: get_binary_array:"), std::string::npos) << msg;
    }
    fclose(f);
  }
}

// ---- Conversion of stored arrays ------------------------------------------

// Every convertible data type, both byte orders, every 2-D raster
// configuration and some 3-D ones, with and without value offset, read as
// float and as double: against the models above.
TEST(OxaDataRenorm, TypesByteOrdersRastersOffsets) {
  const int types[] = {DTypeUnsignedByte,    DTypeSignedByte,    DTypeUnsignedShort,
                       DTypeSignedShort,     DTypeUnsignedInteger, DTypeSignedInteger,
                       DTypeFloatValue,      DTypeDoubleValue};
  struct Shape {
    std::vector<int32_t> dim;
    std::vector<long> rasters;
  } shapes[] = {
      {{2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{3, 2, 3, 2}, {1, 6, 9, 17, 37, 48}},
  };
  for (int dt : types)
    for (int bo : {int{BOrderLowByteFirst}, int{BOrderHighByteFirst}})
      for (const Shape &sh : shapes)
        for (long r : sh.rasters)
          for (long offset : {0L, -7L, 1000L})
            for (int mtype : {int{MFloat}, int{MDouble}}) {
              size_t count = 1;
              for (int32_t k = 1; k <= sh.dim[0]; k++) count *= static_cast<size_t>(sh.dim[k]);
              std::vector<double> stored(count);
              Bytes bytes;
              for (size_t k = 0; k < count; k++) {
                // small values that every type holds, negative for signed ones
                bool is_signed = dt == DTypeSignedByte || dt == DTypeSignedShort ||
                                 dt == DTypeSignedInteger || dt >= DTypeFloatValue;
                stored[k] = static_cast<double>(k * 9 + 1) * (is_signed && k % 2 ? -1 : 1);
                if (dt >= DTypeFloatValue) stored[k] += 0.25;
                put_value(bytes, dt, bo, stored[k]);
              }
              std::vector<size_t> where = normal_index(sh.dim, r);
              std::vector<double> expect(count);
              for (size_t k = 0; k < count; k++) expect[where[k]] = stored[k] + offset;

              Bytes data = bytes;
              Bytes out(count * 8, 0xEE);
              int err = -1;
              ASSERT_EQ(renorm_array(out.data(), out.size(), data.data(), data.size(),
                                     sh.dim.data(), dt, bo, r, offset, mtype, &err),
                        0)
                  << oxa_datatype2string(dt) << " " << r;
              for (size_t k = 0; k < count; k++) {
                double got;
                if (mtype == MFloat) {
                  float f;
                  memcpy(&f, out.data() + 4 * k, 4);
                  got = f;
                } else {
                  memcpy(&got, out.data() + 8 * k, 8);
                }
                ASSERT_EQ(got, expect[k])
                    << oxa_datatype2string(dt) << " " << oxa_byteorder2string(bo) << " raster "
                    << r << " offset " << offset << " as " << MachineType2String(mtype)
                    << " element " << k;
              }
              // in place, in a buffer large enough for the result
              Bytes inplace = bytes;
              inplace.resize(count * 8);
              ASSERT_EQ(renorm_array(inplace.data(), inplace.size(), inplace.data(),
                                     bytes.size(), sh.dim.data(), dt, bo, r, offset, mtype, &err),
                        0);
              EXPECT_EQ(memcmp(inplace.data(), out.data(), count * oxa_machine_sizeof(mtype)), 0)
                  << "in place " << oxa_datatype2string(dt) << " raster " << r;
            }
}

TEST(OxaDataRenorm, Errors) {
  const int32_t dim[] = {2, 3, 2};
  Bytes data(6 * 4), out(6 * 4);
  struct Case {
    const char *what;
    size_t datalen, destlen;
    int datatype, byteorder;
    long raster;
    int mtype;
    int err;
    const char *message;
  } cases[] = {
      {"buffer one element short", 24, 20, DTypeFloatValue, host_order(), 1, MFloat, 35,
       "allocated buffer < 24 | 24 bytes"},
      {"data shorter than the array", 20, 24, DTypeFloatValue, host_order(), 1, MFloat, 3, ""},
      {"64-bit data", 48, 48, DTypeSigned64, host_order(), 1, MDouble, 34, "cannot convert"},
      {"to unsigned char", 24, 24, DTypeFloatValue, host_order(), 1, MUnsignedChar, 34, ""},
      {"bad raster configuration", 24, 24, DTypeFloatValue, host_order(), 9, MFloat, 34,
       "bad raster configuration"},
      {"invalid byte order", 24, 24, DTypeFloatValue, BOrderInvalid, 1, MFloat, 34,
       "invalid byte order"},
  };
  for (const Case &c : cases) {
    Bytes d(c.datalen + 64), o(c.destlen);
    int err = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(renorm_array(o.data(), c.destlen, d.data(), c.datalen, dim, c.datatype, c.byteorder,
                           c.raster, 0, c.mtype, &err),
              -1)
        << c.what;
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
  }
}

// ---- Output arrays ----------------------------------------------------------

TEST(OxaDataOutput, ConvertsToOutputTypeAndOffset) {
  const float values[6] = {0.4f, 10.5f, 9.0f, 70000.0f, 12.49f, -3.0f};
  const void *file = nullptr;
  void *temp = nullptr;
  int dt = 0, err = -1;
  size_t bytes = 0;
  ASSERT_EQ(prepare_output_array(values, MFloat, 6, DTypeUnsignedShort, 10, &file, &temp, &dt,
                                 &bytes, &err),
            0);
  EXPECT_EQ(dt, DTypeUnsignedShort);
  EXPECT_EQ(bytes, 12u);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(file, temp);
  const uint16_t want[6] = {0, 1, 0, 65535, 2, 0}; // rounded(values - 10), clipped
  EXPECT_EQ(memcmp(file, want, 12), 0);
  free(temp);

  // float written as float: the caller's array itself, no copy
  ASSERT_EQ(prepare_output_array(values, MFloat, 6, 0, 0, &file, &temp, &dt, &bytes, &err), 0);
  EXPECT_EQ(file, static_cast<const void *>(values));
  EXPECT_EQ(temp, nullptr);
  EXPECT_EQ(dt, DTypeFloatValue);
  // unsigned long (32 bits) written as UnsignedInteger: no conversion either
  const uint32_t u[2] = {1, 4000000000u};
  ASSERT_EQ(prepare_output_array(u, MUnsignedLong, 2, DTypeUnsignedInteger, 0, &file, &temp, &dt,
                                 &bytes, &err),
            0);
  EXPECT_EQ(file, static_cast<const void *>(u));
  EXPECT_EQ(bytes, 8u);

  for (int out : {int{DTypeUnsignedByte}, int{DTypeSigned64}, int{DTypeFloatVAX32}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare_output_array(values, MFloat, 6, out, 0, &file, &temp, &dt, &bytes, &err), -1)
        << out;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, 34);
    EXPECT_EQ(temp, nullptr);
  }
}

// ---- Compressed sections ----------------------------------------------------

Bytes zlib_inflate(const void *in, size_t n, int window_bits, size_t expect) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, window_bits), Z_OK);
  Bytes out(expect + 16);
  zs.next_in = static_cast<unsigned char *>(const_cast<void *>(in));
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(OxaDataCompress, SectionsAreStandardStreams) {
  std::vector<float> image(100 * 200);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<float>(i % 100);
  Bytes raw_bytes(image.size() * 4);
  memcpy(raw_bytes.data(), image.data(), raw_bytes.size());
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    void *raw = nullptr;
    size_t rawlen = 0;
    int used = 0, err = -1;
    ASSERT_EQ(compress_binary_section(raw_bytes.data(), raw_bytes.size(), c, &raw, &rawlen, &used,
                                      "1.Image.Psd", &err),
              0);
    EXPECT_EQ(used, c);
    ASSERT_NE(raw, nullptr);
    EXPECT_LT(rawlen, raw_bytes.size());
    const unsigned char *r = static_cast<const unsigned char *>(raw);
    if (c == DCompressionGzip) {
      EXPECT_EQ(r[0], 0x1F);
      EXPECT_EQ(r[1], 0x8B);
    }
    EXPECT_EQ(zlib_inflate(raw, rawlen, c == DCompressionGzip ? 31 : 15, raw_bytes.size()),
              raw_bytes);
    free(raw);
  }
}

// Incompressible data (a noisy frame) is stored uncompressed with a
// one-line warning instead of failing the write.
TEST(OxaDataCompress, IncompressibleDataIsStoredUncompressed) {
  std::mt19937 gen(11);
  Bytes noise(40000);
  for (auto &b : noise) b = static_cast<unsigned char>(gen());
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    void *raw = reinterpret_cast<void *>(1);
    size_t rawlen = 9;
    int used = 0, err = -1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(compress_binary_section(noise.data(), noise.size(), c, &raw, &rawlen, &used,
                                      "7.Image.Psd", &err),
              0);
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(used, DCompressionNone);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(rawlen, 0u);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(msg.rfind("WARNING: 7.Image.Psd:", 0), 0u) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  }
}

} // namespace
