// oxaio_data_test.cpp: binary data of blocks: array and section lengths,
// reading stored sections, conversion of stored arrays (types, byte
// orders, raster configurations, offsets), output arrays and compressed
// sections.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"
#include "oxaio_test_util.h"
#include "zlib_test_util.h"

#include "oxapack/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace oxaio;

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Independent models -------------------------------------------------

// The bytes of value v stored as data type dt in byte order bo, built by
// shifting, not with the library's swap.
void put_value(Bytes &out, int dt, int bo, double v) {
  // The bit pattern is gathered in the low bytes of one 64-bit integer, so that the loop at the
  // end can write a value of any width. A data type not listed leaves size at 0 and appends
  // nothing.
  uint64_t bits = 0;
  size_t size = 0;
  switch (dt) {
  case DTypeUnsignedByte:
    bits = static_cast<uint8_t>(v);
    size = 1;
    break;
  case DTypeSignedByte:
    // A negative value goes through the signed type first, since converting a negative floating
    // value straight to an unsigned type is undefined. -1 becomes 0xFF here; the wider signed
    // types below do the same.
    bits = static_cast<uint8_t>(static_cast<int8_t>(v));
    size = 1;
    break;
  case DTypeUnsignedShort:
    bits = static_cast<uint16_t>(v);
    size = 2;
    break;
  case DTypeSignedShort:
    bits = static_cast<uint16_t>(static_cast<int16_t>(v));
    size = 2;
    break;
  case DTypeUnsignedInteger:
    bits = static_cast<uint32_t>(v);
    size = 4;
    break;
  case DTypeSignedInteger:
    bits = static_cast<uint32_t>(static_cast<int32_t>(v));
    size = 4;
    break;
  case DTypeFloatValue: {
    // The value is rounded to single precision before its bits are taken, so a caller that expects
    // it back exactly must choose one that a float can hold.
    float f = static_cast<float>(v);
    uint32_t u;
    memcpy(&u, &f, 4);
    bits = u;
    size = 4;
    break;
  }
  case DTypeDoubleValue:
    memcpy(&bits, &v, 8);
    size = 8;
    break;
  }
  for (size_t k = 0; k < size; k++) {
    // The shift picks which byte of the value comes next. For the unsigned short 1, LowByteFirst
    // takes shifts 0 and 1 and writes 01 00; the other order takes 1 and 0 and writes 00 01. The
    // host's own order plays no part.
    size_t shift = bo == BOrderLowByteFirst ? k : size - 1 - k;
    out.push_back(static_cast<unsigned char>(bits >> (8 * shift)));
  }
}

// Index in the normal array of each stored element, for orientation r of
// the normal dimensions dim (dim[0] = N).
std::vector<size_t> normal_index(const std::vector<long> &dim, long r) {
  long n = dim[0];
  std::vector<long> o(static_cast<size_t>(n) + 1);
  // Fills o[1] to o[n]: o[i] names the normal dimension along which stored axis i runs, and a
  // negative sign means that it runs backwards. Index 0 is not used for an axis, hence the n + 1
  // elements.
  EXPECT_NE(raster_number2order(o.data(), o.size(), n, r), nullptr);
  size_t count = 1;
  for (long k = 1; k <= n; k++)
    count *= static_cast<size_t>(dim[k]);
  std::vector<size_t> where(count);
  for (size_t k = 0; k < count; k++) {
    // Splits the stored position k into one coordinate per stored axis, the first axis varying
    // fastest, and puts each at its normal dimension. With dimensions 3 x 2 and o = {-1, 2}, k = 0
    // gives the normal coordinates (2, 0) and so index 2; k = 4 gives (1, 1) and index 4.
    size_t rest = k;
    std::vector<long> normal(static_cast<size_t>(n) + 1);
    for (long i = 1; i <= n; i++) {
      long j = o[i] < 0 ? -o[i] : o[i];
      // The length is that of the normal dimension the stored axis runs along, not of dimension i;
      // the two differ as soon as a raster configuration exchanges axes.
      long size = dim[j];
      long s = static_cast<long>(rest % static_cast<size_t>(size));
      rest /= static_cast<size_t>(size);
      normal[j] = o[i] > 0 ? s : size - 1 - s;
    }
    size_t off = 0, stride = 1;
    // In the normal array dimension 1 varies fastest, so for two dimensions the index is normal[1]
    // + normal[2] * dim[1].
    for (long j = 1; j <= n; j++) {
      off += static_cast<size_t>(normal[j]) * stride;
      stride *= static_cast<size_t>(dim[j]);
    }
    where[k] = off;
  }
  return where;
}

// Finds the host's byte order from the first byte in memory of a 16-bit 1, without asking the
// library, so that the expected values do not depend on the code under test.
int host_order() {
  uint16_t one = 1;
  unsigned char c;
  memcpy(&c, &one, 1);
  return c ? BOrderLowByteFirst : BOrderHighByteFirst;
}

// ---- Lengths --------------------------------------------------------------

TEST(OxaDataLength, ArrayLengths) {
  // dim[0] is the number of dimensions and the lengths follow it. A length of 0 or below gives an
  // empty array and no error, but having no dimensions at all is error 36. The last two rows
  // multiply three or four lengths near 2^31, about 2^93 and 2^124, which no 64-bit count can
  // hold.
  struct Case {
    std::vector<long> dim;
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
    // The starting values 9 and -5 are expected by no row, so they show that the count, the byte
    // length and the error are set on every path, with both lengths 0 after a failure.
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
  // An uncompressed array must fit both the section and what is left of the file: in the third row
  // 50000 - 1024 = 48976 bytes remain for 80000. A compressed one is judged by its ratio, as
  // deflate cannot expand much beyond 1000 to 1: 1000000 bytes from 1000 pass, 2^40 do not. An
  // empty array passes even when its position is beyond the end.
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
    EXPECT_EQ(check_section_length(c.pos, c.avail, c.filesize, c.compression, c.datalen,
                                   "t", &err),
              c.rc)
        << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.rc ? 3 : 0) << c.what;
  }
}

// ---- Reading sections -----------------------------------------------------

Bytes zlib_deflate(const Bytes &in, int window_bits) {
  // For zlib, window bits of 15 mean a zlib wrapper and 31, which is 15 + 16, a gzip wrapper, both
  // with the largest window.
  return zlibtest::deflate_bytes(in, window_bits);
}

TEST(OxaDataSection, ReadsStoredAndCompressedSections) {
  Bytes data(5000);
  // Runs of seven equal bytes make the data compress well, while the change from run to run shows
  // up any shift.
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<unsigned char>(i / 7);
  Bytes gz = zlib_deflate(data, 31), zl = zlib_deflate(data, 15);
  Bytes bad = gz;
  // Byte 10 is the first one after the ten-byte gzip header. 0xFF there announces a deflate block
  // of the reserved type 3, so inflating has to fail at the start of the data and not at the
  // checksum.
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
      {"short uncompressed", Bytes(data.begin(), data.begin() + 4000), DCompressionNone,
       0, -1, "less than array size"},
      {"truncated gzip", Bytes(gz.begin(), gz.begin() + 50), DCompressionGzip, 0, -1,
       "cmpr_frinflate errval=-3"},
      {"corrupt gzip", bad, DCompressionGzip, 0, -1, "cmpr_frinflate"},
      {"zlib stream said to be gzip", zl, DCompressionGzip, 0, -1, "cmpr_frinflate"},
      {"unknown compression: plain data", data, DCompressionInvalid, 0, 0, ""},
  };
  for (const Case &c : cases) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // Ten bytes before the section and a hundred spaces after it check that reading starts at
    // position 10 and goes by the section length. In the short row the file goes on after the 4000
    // bytes, yet the read must still fail.
    fputs("0123456789", f);
    fwrite(c.section.data(), 1, c.section.size(), f);
    for (int k = 0; k < 100; k++)
      fputc(' ', f);
    // The filling of 0xEE occurs in none of the first bytes of the data, so an output that was
    // left untouched cannot pass for the array.
    Bytes out(data.size(), 0xEE);
    int err = -7;
    testing::internal::CaptureStderr();
    int rc = read_binary_section(f, 10, c.section.size() + c.avail_extra, c.compression,
                                 out.data(), out.size(), 0, "1.Image.Psd", &err);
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
  const int types[] = {DTypeUnsignedByte, DTypeSignedByte,      DTypeUnsignedShort,
                       DTypeSignedShort,  DTypeUnsignedInteger, DTypeSignedInteger,
                       DTypeFloatValue,   DTypeDoubleValue};
  struct Shape {
    std::vector<long> dim;
    std::vector<long> rasters;
  } shapes[] = {
      {{2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{3, 2, 3, 2}, {1, 6, 9, 17, 37, 48}},
  };
  // The loops make 8 types x 2 byte orders x 14 shapes with raster x 3 offsets x 2 result types =
  // 1344 conversions, each done once into a separate buffer and once in place.
  for (int dt : types)
    for (int bo : {int{BOrderLowByteFirst}, int{BOrderHighByteFirst}})
      for (const Shape &sh : shapes)
        for (long r : sh.rasters)
          for (long offset : {0L, -7L, 1000L})
            for (int mtype : {int{MFloat}, int{MDouble}}) {
              size_t count = 1;
              for (long k = 1; k <= sh.dim[0]; k++)
                count *= static_cast<size_t>(sh.dim[k]);
              std::vector<double> stored(count);
              Bytes bytes;
              for (size_t k = 0; k < count; k++) {
                // small values that every type holds, negative for signed ones
                bool is_signed = dt == DTypeSignedByte || dt == DTypeSignedShort ||
                                 dt == DTypeSignedInteger || dt >= DTypeFloatValue;
                // The larger shape has 12 elements, so the largest value is 11 * 9 + 1 = 100,
                // which fits a signed byte. Alternating signs show a signed type that is read as
                // unsigned.
                stored[k] =
                    static_cast<double>(k * 9 + 1) * (is_signed && k % 2 ? -1 : 1);
                // A quarter has an exact binary form, and so have the sums with the offsets, up to
                // 1100.25 in a float. This is why the results can be compared for equality. It
                // also shows any rounding to whole numbers on the way.
                if (dt >= DTypeFloatValue) stored[k] += 0.25;
                put_value(bytes, dt, bo, stored[k]);
              }
              std::vector<size_t> where = normal_index(sh.dim, r);
              std::vector<double> expect(count);
              // Stored element k belongs at where[k] of the normal array, and the offset is added
              // to the stored value, not taken from it.
              for (size_t k = 0; k < count; k++)
                expect[where[k]] = stored[k] + offset;

              // The conversion gets a copy, because it takes its source as writable memory and the
              // run in place further down has to start from the same stored bytes.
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
                    << oxa_datatype2string(dt) << " " << oxa_byteorder2string(bo)
                    << " raster " << r << " offset " << offset << " as "
                    << MachineType2String(mtype) << " element " << k;
              }
              // in place, in a buffer large enough for the result
              Bytes inplace = bytes;
              // The buffer must hold the result, which can be eight times as long as the source: 6
              // stored bytes become 48 as doubles. Element k then moves from byte k to byte 8k, so
              // a plain forward loop would overwrite elements it has not read yet.
              inplace.resize(count * 8);
              ASSERT_EQ(renorm_array(inplace.data(), inplace.size(), inplace.data(),
                                     bytes.size(), sh.dim.data(), dt, bo, r, offset,
                                     mtype, &err),
                        0);
              // Only the converted part is compared. For floats the second half of each buffer is
              // left over, and the two were filled differently, one with 0xEE and one with zeros.
              EXPECT_EQ(
                  memcmp(inplace.data(), out.data(), count * oxa_machine_sizeof(mtype)),
                  0)
                  << "in place " << oxa_datatype2string(dt) << " raster " << r;
            }
}

TEST(OxaDataRenorm, Errors) {
  const long dim[] = {2, 3, 2};
  Bytes data(6 * 4), out(6 * 4);
  // The array has 3 x 2 elements, 24 bytes as floats, so 20 bytes on either side are too few. Two
  // dimensions have 2! * 2^2 = 8 raster configurations, which makes 9 the first bad one.
  struct Case {
    const char *what;
    size_t datalen, destlen;
    int datatype, byteorder;
    long raster;
    int mtype;
    int err;
    const char *message;
  } cases[] = {
      {"buffer one element short", 24, 20, DTypeFloatValue, host_order(), 1, MFloat, 3,
       "allocated buffer < 24 | 24 bytes"},
      {"data shorter than the array", 20, 24, DTypeFloatValue, host_order(), 1, MFloat, 3,
       ""},
      {"64-bit data", 48, 48, DTypeSigned64, host_order(), 1, MDouble, 34,
       "cannot convert"},
      {"to unsigned char", 24, 24, DTypeFloatValue, host_order(), 1, MUnsignedChar, 34,
       ""},
      {"bad raster configuration", 24, 24, DTypeFloatValue, host_order(), 9, MFloat, 34,
       "bad raster configuration"},
  };
  for (const Case &c : cases) {
    // The source really has 64 bytes more than the length passed on, so a refusal has to come from
    // comparing lengths. Rows with an empty message check the error number only, as an empty
    // string is found in any text.
    Bytes d(c.datalen + 64), o(c.destlen);
    int err = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(renorm_array(o.data(), c.destlen, d.data(), c.datalen, dim, c.datatype,
                           c.byteorder, c.raster, 0, c.mtype, &err),
              -1)
        << c.what;
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
  }
}

// A stored byte order that is not known, and FixedByteOrder, are read by
// swapping whenever they are not the host's order.
TEST(OxaDataRenorm, UnknownAndFixedByteOrdersSwapWhenNotTheHosts) {
  const long dim[] = {2, 3, 1};
  const float values[3] = {1.5f, -2.0f, 1e6f};
  int other =
      host_order() == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst;
  for (int bo : {int{BOrderInvalid}, int{BOrderFixedByteOrder}}) {
    Bytes data;
    // The bytes are written against the host's order unless bo itself names that order, so the
    // values come back only if renorm_array swaps them.
    for (float v : values)
      put_value(data, DTypeFloatValue, bo == host_order() ? host_order() : other, v);
    float out[3];
    int err = -1;
    ASSERT_EQ(renorm_array(out, sizeof out, data.data(), data.size(), dim,
                           DTypeFloatValue, bo, 1, 0, MFloat, &err),
              0)
        << oxa_byteorder2string(bo);
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(out[k], values[k]) << oxa_byteorder2string(bo) << " " << k;
  }
}

// ---- Output arrays ----------------------------------------------------------

TEST(OxaDataOutput, ConvertsToOutputTypeAndOffset) {
  const float values[6] = {0.4f, 10.5f, 9.0f, 70000.0f, 12.49f, -3.0f};
  const void *file = nullptr;
  void *temp = nullptr;
  int dt = 0, err = -1;
  size_t bytes = 0;
  ASSERT_EQ(prepare_output_array(values, MFloat, 6, DTypeUnsignedShort, 10, &file, &temp,
                                 &dt, &bytes, &err),
            0);
  EXPECT_EQ(dt, DTypeUnsignedShort);
  EXPECT_EQ(bytes, 12u);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(file, temp);
  const uint16_t want[6] = {0, 1, 0, 65535, 2, 0}; // rounded(values - 10), clipped
  EXPECT_EQ(memcmp(file, want, 12), 0);
  // a second conversion while the first buffer is out gets one of its own;
  // given back, the buffer serves the next conversion of that size again
  void *second = nullptr;
  ASSERT_EQ(prepare_output_array(values, MFloat, 6, DTypeUnsignedShort, 10, &file,
                                 &second, &dt, &bytes, &err),
            0);
  EXPECT_NE(second, temp);
  give_back_conversion_buffer(second);
  give_back_conversion_buffer(temp);
  void *again = nullptr;
  ASSERT_EQ(prepare_output_array(values, MFloat, 6, DTypeSignedShort, 10, &file, &again,
                                 &dt, &bytes, &err),
            0);
  EXPECT_EQ(again, temp);
  give_back_conversion_buffer(again);
  release_conversion_buffer();

  // float written as float: the caller's array itself, no copy
  ASSERT_EQ(
      prepare_output_array(values, MFloat, 6, 0, 0, &file, &temp, &dt, &bytes, &err), 0);
  EXPECT_EQ(file, static_cast<const void *>(values));
  EXPECT_EQ(temp, nullptr);
  EXPECT_EQ(dt, DTypeFloatValue);
  // unsigned long (32 bits) written as UnsignedInteger: no conversion either
  const uint32_t u[2] = {1, 4000000000u};
  ASSERT_EQ(prepare_output_array(u, MUnsignedLong, 2, DTypeUnsignedInteger, 0, &file,
                                 &temp, &dt, &bytes, &err),
            0);
  EXPECT_EQ(file, static_cast<const void *>(u));
  EXPECT_EQ(bytes, 8u);

  for (int out : {int{DTypeUnsignedByte}, int{DTypeSigned64}, int{DTypeFloatVAX32}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        prepare_output_array(values, MFloat, 6, out, 0, &file, &temp, &dt, &bytes, &err),
        -1)
        << out;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, 34);
    EXPECT_EQ(temp, nullptr);
  }
}

// ---- Compressed sections ----------------------------------------------------

Bytes zlib_inflate(const void *in, size_t n, int window_bits, size_t expect) {
  return zlibtest::inflate_bytes(in, n, window_bits, expect);
}

TEST(OxaDataCompress, SectionsAreStandardStreams) {
  std::vector<float> image(100 * 200);
  // The same ramp of 100 values in every row lets both compressions shrink the 80000 bytes.
  for (size_t i = 0; i < image.size(); i++)
    image[i] = static_cast<float>(i % 100);
  Bytes raw_bytes(image.size() * 4);
  memcpy(raw_bytes.data(), image.data(), raw_bytes.size());
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    void *raw = nullptr;
    size_t rawlen = 0;
    int used = 0, err = -1;
    ASSERT_EQ(compress_binary_section(raw_bytes.data(), raw_bytes.size(), c, &raw,
                                      &rawlen, &used, "1.Image.Psd", &err),
              0);
    EXPECT_EQ(used, c);
    ASSERT_NE(raw, nullptr);
    EXPECT_LT(rawlen, raw_bytes.size());
    const unsigned char *r = static_cast<const unsigned char *>(raw);
    if (c == DCompressionGzip) {
      // 1F 8B are the two bytes with which every gzip stream begins; a zlib stream has a different
      // header, so they are checked for gzip alone.
      EXPECT_EQ(r[0], 0x1F);
      EXPECT_EQ(r[1], 0x8B);
    }
    EXPECT_EQ(
        zlib_inflate(raw, rawlen, c == DCompressionGzip ? 31 : 15, raw_bytes.size()),
        raw_bytes);
    // The compressed section is allocated by compress_binary_section and belongs to the caller.
    free(raw);
  }
}

// Incompressible data (a noisy frame) is stored uncompressed with a
// one-line warning instead of failing the write.
TEST(OxaDataCompress, IncompressibleDataIsStoredUncompressed) {
  // The seed is fixed and the C++ standard prescribes the output of mt19937, so the noise is the
  // same on every platform and in every run.
  std::mt19937 gen(11);
  Bytes noise(40000);
  for (auto &b : noise)
    b = static_cast<unsigned char>(gen());
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    // Neither a pointer of 1 nor a length of 9 may survive: with used set to None, a null raw and
    // length 0 tell the caller to write its own array. The call still returns 0, since storing the
    // data uncompressed is no error.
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
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(msg.rfind("WARNING: 7.Image.Psd:", 0), 0u) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  }
}

// ---- Files --------------------------------------------------------------------

using oxatest::header_bytes;
using oxatest::header_id;
using oxatest::one_block_general_header;
using oxatest::read_file;
using oxatest::ScratchDir;
using oxatest::write_file;

class OxaDataFile : public testing::Test {
protected:
  void TearDown() override {
    oxa_free_data_file();
    oxa_general_block(0);
    oxa_set_datatype(0);
    oxa_set_datacompression(0);
    oxa_set_datavalueoffset(0);
    oxa_set_minimumheadersize(8192);
  }
  int open(const std::string &name, const char *mode) {
    int err = -1, st = -1;
    int s = oxa_open_data_file(name.c_str(), mode, &err, &st);
    EXPECT_GE(s, 0) << name << " " << mode << " err " << err;
    return s;
  }
  void close(int s) {
    int err = -1, st = -1;
    oxa_close_data_file(s, &err, &st);
    EXPECT_EQ(st, 0) << "close err " << err;
  }
  // Reads image n as float / double; empty on failure (err, st kept).
  template <typename T> std::vector<T> read(int s, long n, long chain = 1) {
    long *dim = nullptr;
    size_t size = 0;
    void *data = nullptr;
    err = st = -1;
    int mtype = sizeof(T) == 4 ? MFloat : MDouble;
    if (!oxa_read_data(s, n, chain, &dim, &size, &data, mtype, &err, &st)) return {};
    size_t count = 1;
    for (long k = 1; k <= dim[0]; k++)
      count *= static_cast<size_t>(dim[k]);
    EXPECT_GE(size, count * sizeof(T));
    const T *p = static_cast<const T *>(data);
    std::vector<T> values(p, p + count);
    free(data); /* both arrays were handed out by the read */
    free(dim);
    return values;
  }
  ScratchDir dir;
  int err = -1, st = -1;
};

// Through the image writer's path: float arrays written with every output
// data type it can convert to, value offsets and compressions.
TEST_F(OxaDataFile, FloatArraysRoundTripThroughOutputSettings) {
  // The values cover a negative half, a fraction to round off, a half to round up, one beyond both
  // 16-bit ranges, and 65535.6, which rounds to 65536 and only then has to be cut to 65535.
  const float base[6] = {-3.5f, 0.4f, 10.5f, 70000.25f, 12.49f, 65535.6f};
  std::vector<float> values(120); // large enough to compress
  for (size_t k = 0; k < values.size(); k++)
    values[k] = base[k % 6];
  const long dim[] = {2, 12, 10};
  struct Type {
    int datatype;
    double lo, hi; // range of an integer type; lo > hi for floating types
  } types[] = {{0, 1, 0},
               {DTypeUnsignedShort, 0, 65535},
               {DTypeSignedShort, -32768, 32767},
               {DTypeSignedInteger, -2147483648.0, 2147483647.0},
               {DTypeFloatValue, 1, 0},
               {DTypeDoubleValue, 1, 0}};
  for (const Type &t : types)
    for (long offset : {0L, 10L})
      for (int c : {int{DCompressionNone}, int{DCompressionGzip}, int{DCompressionZ}}) {
        oxa_set_datatype(t.datatype);
        oxa_set_datavalueoffset(offset);
        oxa_set_datacompression(c);
        // All rounds use the same name; opening it as "new" starts the file afresh, so a block of
        // the round before cannot be read by mistake.
        std::string name = dir.path("rt.oxa");
        int s = open(name, "new");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, values.data(), MFloat, &err, &st))
            << err;
        // An incompressible array would be stored uncompressed with a warning, so an empty message
        // means that the compression asked for was really used.
        std::string msg = testing::internal::GetCapturedStderr();
        EXPECT_EQ(msg, "") << "compressed";
        close(s);
        s = open(name, "read");
        char stored_compression[256];
        ASSERT_TRUE(
            oxa_read_header_line(s, 1, 1, "Compression", stored_compression, &err, &st));
        EXPECT_STREQ(stored_compression, oxa_compression2string(c));
        std::vector<float> f = read<float>(s, 1);
        std::vector<double> d = read<double>(s, 1);
        ASSERT_EQ(f.size(), values.size()) << err;
        ASSERT_EQ(d.size(), values.size()) << err;
        for (size_t k = 0; k < values.size(); k++) {
          double expect;
          if (t.datatype == DTypeDoubleValue) {
            // Here the offset is taken off in double precision, before any rounding to float, and
            // is added again on reading.
            expect =
                (static_cast<double>(values[k]) - static_cast<double>(offset)) + offset;
          } else if (t.lo > t.hi) {
            // The difference is stored as a float, which can cost low bits: 0.4f - 10 is kept in
            // steps of 2^-20, coarser than those of 0.4f, so adding 10 does not give 0.4f back.
            // The expected value has to go through the same rounding.
            expect = static_cast<float>(values[k] - static_cast<float>(offset)) + offset;
          } else {
            // Integer types store floor(value - offset + 0.5), cut to their range. As
            // UnsignedShort with offset 10, 70000.25 becomes 69990, is cut to 65535 and reads back
            // as 65545; -3.5 becomes -13, is cut to 0 and reads back as 10.
            double stored = std::floor(values[k] - offset + 0.5);
            stored = stored < t.lo ? t.lo : stored > t.hi ? t.hi : stored;
            expect = stored + offset;
          }
          EXPECT_EQ(d[k], expect) << "type " << t.datatype << " offset " << offset
                                  << " compression " << c << " element " << k;
          EXPECT_EQ(f[k], static_cast<float>(expect));
        }
        close(s);
      }
}

// Bytes in file form: every convertible data type, both byte orders, every
// 2-D raster configuration and some 3-D ones, value offsets and all
// compressions; one file per type and byte order, one block per raster,
// the offsets and compressions taking turns.
TEST_F(OxaDataFile, StoredFormsRoundTrip) {
  // Small headers suffice here and keep the files short, as each of them holds twelve blocks.
  oxa_set_minimumheadersize(512);
  const int types[] = {DTypeUnsignedByte, DTypeSignedByte,      DTypeUnsignedShort,
                       DTypeSignedShort,  DTypeUnsignedInteger, DTypeSignedInteger,
                       DTypeFloatValue,   DTypeDoubleValue};
  const int compressions[] = {DCompressionNone, DCompressionGzip, DCompressionZ};
  struct Block {
    std::vector<long> dim;
    long raster, offset;
  };
  std::vector<Block> blocks;
  // Odd configurations get offset 0 and even ones -7. Together with the compressions, which change
  // with every block in a cycle of three, this mixes the settings without a loop over all
  // combinations.
  for (long r = 1; r <= 8; r++)
    blocks.push_back({{2, 30, 20}, r, r % 2 ? 0 : -7});
  for (long r : {9L, 17L, 37L, 48L})
    blocks.push_back({{3, 8, 6, 4}, r, 5});
  for (int dt : types)
    for (int bo : {int{BOrderLowByteFirst}, int{BOrderHighByteFirst}}) {
      std::string name = dir.path("raw.oxa");
      std::vector<std::vector<double>> expected;
      int s = open(name, "new");
      testing::internal::CaptureStderr();
      for (size_t b = 0; b < blocks.size(); b++) {
        const Block &blk = blocks[b];
        size_t count = 1;
        for (long k = 1; k <= blk.dim[0]; k++)
          count *= static_cast<size_t>(blk.dim[k]);
        bool is_signed = dt == DTypeSignedByte || dt == DTypeSignedShort ||
                         dt == DTypeSignedInteger || dt >= DTypeFloatValue;
        Bytes bytes;
        std::vector<double> stored(count), expect(count);
        for (size_t k = 0; k < count; k++) {
          // The values stay within 22 + 11 = 33, which a signed byte holds, and repeat often
          // enough to compress. Adding the block index b makes the blocks differ, so a read of the
          // wrong block shows.
          stored[k] = static_cast<double>(k % 23 + b) * (is_signed && k % 2 ? -1 : 1);
          put_value(bytes, dt, bo, stored[k]);
        }
        std::vector<size_t> where = normal_index(blk.dim, blk.raster);
        for (size_t k = 0; k < count; k++)
          expect[where[k]] = stored[k] + blk.offset;
        expected.push_back(expect);
        oxa_set_datacompression(compressions[b % 3]);
        // The raw writer takes the bytes as they are; type, offset, byte order and raster
        // configuration only describe them. The conversion to the normal array happens in the
        // reads below.
        ASSERT_TRUE(oxa_write_data_raw(s, static_cast<long>(b) + 1, 1, blk.dim.data(),
                                       bytes.data(), dt, blk.offset, bo, blk.raster, &err,
                                       &st))
            << err;
      }
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "all blocks compressed";
      close(s);
      s = open(name, "read");
      for (size_t b = 0; b < blocks.size(); b++) {
        char value[256];
        ASSERT_TRUE(oxa_read_header_line(s, static_cast<long>(b) + 1, 1, "Compression",
                                         value, &err, &st));
        EXPECT_STREQ(value, oxa_compression2string(compressions[b % 3]));
        std::vector<double> d = read<double>(s, static_cast<long>(b) + 1);
        EXPECT_EQ(d, expected[b])
            << oxa_datatype2string(dt) << " " << oxa_byteorder2string(bo) << " block "
            << b + 1 << " raster " << blocks[b].raster;
        // The second read of the same block asks for another type, so it must start from the
        // stored data and not from the doubles just handed out.
        std::vector<float> f = read<float>(s, static_cast<long>(b) + 1);
        ASSERT_EQ(f.size(), expected[b].size());
        for (size_t k = 0; k < f.size(); k++)
          EXPECT_EQ(f[k], static_cast<float>(expected[b][k]));
      }
      close(s);
    }
}

// A new file, general block on, default settings, one 100 x 200 float
// image: two headers of 8192 bytes and 80000 bytes of floats with 384
// spaces, against bytes built here.
TEST_F(OxaDataFile, ExampleFileIsByteExact) {
  if (oxa_byteorder() != BOrderLowByteFirst) GTEST_SKIP() << "example is little-endian";
  oxa_general_block(1);
  std::vector<float> image(100 * 200);
  // Multiples of 0.5 in this range are exact as floats, so the expected bytes do not depend on
  // rounding.
  for (size_t i = 0; i < image.size(); i++)
    image[i] = static_cast<float>(i) * 0.5f - 17.0f;
  std::string name = dir.path("example.oxa");
  int s = open(name, "new");
  const long dim[] = {2, 100, 200};
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, image.data(), MFloat, &err, &st)) << err;
  close(s);
  std::string floats;
  for (float v : image) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    for (int k = 0; k < 4; k++)
      floats += static_cast<char>(bits >> (8 * k)); // little-endian
  }
  // The binary section is filled up to a multiple of 512: 80000 bytes need 157 units, which is
  // 80384. Both size entries in the header give the filled length, not that of the array.
  std::string expected = one_block_general_header() +
                         header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                       {"OXA_BinarySize", "80384"},
                                       {"OXA_HeaderSize", "8192"},
                                       {"ByteOrder", "LowByteFirst"},
                                       {"DataType", "FloatValue"},
                                       {"Dim_1", "100"},
                                       {"Dim_2", "200"},
                                       {"HeaderID", header_id(2)},
                                       {"Compression", "None"},
                                       {"Image", "1"},
                                       {"Size", "80384"}},
                                      8192) +
                         floats + std::string(384, ' ');
  std::string got = read_file(name);
  ASSERT_EQ(got.size(), expected.size());
  // The headers are compared first, and as a bool, so that a difference prints a piece of the
  // header as text instead of the whole binary file.
  EXPECT_TRUE(got.substr(0, 16384) == expected.substr(0, 16384)) << got.substr(8192, 600);
  EXPECT_TRUE(got == expected);
}

// A compressed section is a standard stream: inflated here with zlib
// directly it gives the raw little-endian array.
TEST_F(OxaDataFile, CompressedSectionsInflateWithZlib) {
  std::vector<float> image(64 * 64);
  for (size_t i = 0; i < image.size(); i++)
    image[i] = static_cast<float>(i % 64);
  Bytes raw;
  for (float v : image)
    put_value(raw, DTypeFloatValue, BOrderLowByteFirst, v);
  for (int c : {int{DCompressionGzip}, int{DCompressionZ}}) {
    oxa_set_datacompression(c);
    std::string name = dir.path("z.oxa");
    int s = open(name, "new");
    const long dim[] = {2, 64, 64};
    ASSERT_TRUE(oxa_write_data_raw(s, 1, 1, dim, raw.data(), DTypeFloatValue, 0,
                                   BOrderLowByteFirst, 1, &err, &st));
    close(s);
    s = open(name, "read");
    char value[256];
    ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "OXA_BinarySize", value, &err, &st));
    size_t binsize = strtoul(value, nullptr, 10);
    ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "Compression", value, &err, &st));
    EXPECT_STREQ(value, oxa_compression2string(c));
    close(s);
    std::string bytes = read_file(name);
    // Without a general block the file is one header of the default 8192 bytes and then the
    // section, so the section must begin at 8192 for the inflating below.
    ASSERT_EQ(bytes.size(), 8192 + binsize);
    EXPECT_EQ(binsize % 512, 0u);
    EXPECT_LT(binsize, raw.size());
    const unsigned char *section =
        reinterpret_cast<const unsigned char *>(bytes.data()) + 8192;
    if (c == DCompressionGzip) {
      EXPECT_EQ(section[0], 0x1F);
      EXPECT_EQ(section[1], 0x8B);
    }
    // The length passed includes the filling after the stream. Inflating has to stop at the end
    // that the stream itself marks and ignore the spaces.
    EXPECT_EQ(zlib_inflate(section, binsize, c == DCompressionGzip ? 31 : 15, raw.size()),
              raw);
    EXPECT_EQ(bytes.back(), ' ');
  }
}

// A noisy frame does not compress: it is stored uncompressed with a
// warning, the write succeeds, and every reader sees Compression = None.
TEST_F(OxaDataFile, IncompressibleImageIsStoredUncompressed) {
  std::mt19937 gen(2);
  std::vector<float> noise(100 * 100);
  // Random bits taken as floats include NaNs and infinities along with ordinary numbers, and leave
  // nothing for gzip to shorten.
  for (float &v : noise) {
    uint32_t bits = gen();
    memcpy(&v, &bits, 4);
  }
  oxa_set_datacompression(DCompressionGzip);
  std::string name = dir.path("noise.oxa");
  int s = open(name, "new");
  const long dim[] = {2, 100, 100};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, noise.data(), MFloat, &err, &st));
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_NE(msg.find("WARNING: 1.Image.Psd:"), std::string::npos) << msg;
  // and the next, compressible frame is compressed as asked
  std::vector<float> flat(100 * 100, 1.0f);
  // The fallback holds for one block only: the setting is still gzip, so the next frame must come
  // out compressed.
  ASSERT_TRUE(oxa_write_data(s, 2, 1, dim, flat.data(), MFloat, &err, &st));
  close(s);
  s = open(name, "read");
  char value[256];
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "Compression", value, &err, &st));
  EXPECT_STREQ(value, "None");
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "OXA_BinarySize", value, &err, &st));
  // 100 x 100 floats are 40000 bytes, filled up to 79 * 512 = 40448.
  EXPECT_STREQ(value, "40448");
  ASSERT_TRUE(oxa_read_header_line(s, 2, 1, "Compression", value, &err, &st));
  EXPECT_STREQ(value, "GzipCompression");
  std::vector<float> back = read<float>(s, 1); // bit for bit, NaNs included
  ASSERT_EQ(back.size(), noise.size());
  // The bytes are compared because a NaN is not equal to itself, so comparing the vectors would
  // fail even for a perfect copy.
  EXPECT_EQ(memcmp(back.data(), noise.data(), noise.size() * 4), 0);
  EXPECT_EQ(read<float>(s, 2), flat);
  close(s);
}

TEST_F(OxaDataFile, CallerBuffersAndDimensions) {
  oxa_set_datatype(DTypeUnsignedShort);
  oxa_set_datavalueoffset(10);
  const float values[6] = {0.4f, 10.5f, 9.0f, 70000.0f, 12.49f, -3.0f};
  std::string name = dir.path("b.oxa");
  int s = open(name, "new");
  const long dim[] = {2, 3, 2};
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, values, MFloat, &err, &st));
  const long dim3[] = {3, 2, 2, 1}, dim3b[] = {3, 2, 1, 2};
  oxa_set_datatype(0);
  oxa_set_datavalueoffset(0);
  ASSERT_TRUE(oxa_write_data(s, 2, 1, dim3, values, MFloat, &err, &st));
  ASSERT_TRUE(oxa_write_data(s, 3, 1, dim3b, values, MFloat, &err, &st));
  close(s);
  s = open(name, "read");
  char value[256];
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "DataValueOffset", value, &err, &st));
  EXPECT_STREQ(value, "10");
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "DataType", value, &err, &st));
  EXPECT_STREQ(value, "UnsignedShort");

  // a caller's buffer and dimension array
  float buf[6];
  long mydim[3] = {2, 0, 0};
  long *pdim = mydim;
  void *pdata = buf;
  size_t size = sizeof(buf);
  ASSERT_TRUE(oxa_read_data(s, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st)) << err;
  EXPECT_EQ(pdata, static_cast<void *>(buf));
  EXPECT_EQ(mydim[1], 3);
  EXPECT_EQ(mydim[2], 2);
  const float want[6] = {10, 11, 10, 65545, 12, 10}; // rounded, clipped, plus 10
  for (int k = 0; k < 6; k++)
    EXPECT_EQ(buf[k], want[k]) << k;

  // one element too small
  size = sizeof(buf) - sizeof(float);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(oxa_read_data(s, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st));
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("allocated buffer < 24 | 24 bytes"),
      std::string::npos);
  EXPECT_EQ(st, 100);
  // and the block reads again afterwards
  size = sizeof(buf);
  EXPECT_TRUE(oxa_read_data(s, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st)) << err;

  // 3-D into two places: only when the third dimension is 1
  EXPECT_TRUE(oxa_read_data(s, 2, 1, &pdim, &size, &pdata, MFloat, &err, &st)) << err;
  EXPECT_FALSE(oxa_read_data(s, 3, 1, &pdim, &size, &pdata, MFloat, &err, &st));
  EXPECT_EQ(err, NotNdData);

  // dimensions only
  long *d = nullptr;
  size_t bytes = 0;
  EXPECT_EQ(oxa_read_data_dimension(s, 1, 1, &d, &bytes, &err, &st), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(bytes, 12u); // six unsigned shorts
  free(d);
  d = nullptr;
  EXPECT_EQ(oxa_read_data_dimension(s, 9, 1, &d, &bytes, &err, &st), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(err, CouldNotFindHeader);

  // raw form
  unsigned char rawbuf[64];
  void *praw = rawbuf;
  size_t rawsize = sizeof(rawbuf);
  int dt = -1, bo = -1;
  long off = -1, ras = -1;
  long *rdim = nullptr;
  ASSERT_TRUE(oxa_read_data_raw(s, 1, 1, &rdim, &rawsize, &praw, &dt, &off, &bo, &ras,
                                &err, &st));
  free(rdim);
  EXPECT_EQ(dt, DTypeUnsignedShort);
  EXPECT_EQ(off, 10);
  EXPECT_EQ(bo, oxa_byteorder());
  EXPECT_EQ(ras, 1);
  uint16_t first;
  memcpy(&first, rawbuf, 2);
  EXPECT_EQ(first, 0);
  close(s);
}

TEST_F(OxaDataFile, MinMaxNumberOfChain) {
  std::string name = dir.path("mm.oxa");
  int s = open(name, "new");
  const long dim[] = {1, 1};
  const float v = 1;
  // The numbers are written out of order, with the largest in the middle, so taking the first and
  // last block written would give 2 and 7 instead of 2 and 10.
  for (long n : {2L, 10L, 7L})
    ASSERT_TRUE(oxa_write_data(s, n, 1, dim, &v, MFloat, &err, &st));
  long lo = 0, hi = 0;
  EXPECT_EQ(oxa_search_minmax_number(s, 1, &lo, &hi, &err, &st), 1);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(oxa_search_minmax_number(s, 5, &lo, &hi, &err, &st), 0);
  EXPECT_EQ(err, CouldNotFindHeader);
  // For a chain that does not exist the limits are -1 and -2, an empty range, so a loop from lo to
  // hi runs no times.
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, -2);
  EXPECT_EQ(oxa_search_minmax_number(30, 1, &lo, &hi, &err, &st), 0);
  EXPECT_EQ(err, InvalidStream);
  close(s);
}

// Data of a block kept in another file, named without a full stop, that
// exists only with a trailing full stop.
TEST_F(OxaDataFile, ExternalBinaryFileWithTrailingFullStop) {
  Bytes data;
  for (int k = 0; k < 6; k++)
    put_value(data, DTypeSignedShort, BOrderHighByteFirst, k - 2);
  std::string ext(data.begin(), data.end());
  // Four bytes stand before the array, and position 4 in the header counts from 0, so reading must
  // begin right behind them.
  write_file(dir.path("frames."), "xxxx" + ext);
  write_file(dir.path("ext.oxa"), header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                                                {"OXA_BinarySize", "0"},
                                                {"OXA_BinaryFileName", "frames"},
                                                {"OXA_BinaryFilePosition", "4"},
                                                {"DataType", "SignedShort"},
                                                {"ByteOrder", "HighByteFirst"},
                                                {"Dim_1", "3"},
                                                {"Dim_2", "2"}},
                                               512));
  int s = open(dir.path("ext.oxa"), "read");
  EXPECT_EQ(read<float>(s, 1), (std::vector<float>{-2, -1, 0, 1, 2, 3})) << err;
  close(s);
}

// Large uncompressed sections are copied out of a mapping of the file, and
// swapped on the way when they are in the other byte order; a position that
// is not a page boundary, a caller's buffer off the vector alignment and a
// short file must still come out right.
TEST_F(OxaDataFile, LargeSectionsAtAnyPosition) {
  const int n1 = 2048, n2 = 1600; // 13.1 MB of floats
  const size_t count = size_t{n1} * n2;
  std::vector<float> expect(count);
  for (size_t k = 0; k < count; k++)
    expect[k] = static_cast<float>(k % 4099) - 7.5f;
  for (int order : {BOrderHighByteFirst, BOrderLowByteFirst}) {
    Bytes data;
    for (float v : expect)
      put_value(data, DTypeFloatValue, order, v);
    std::string ext(data.begin(), data.end());
    const char *order_name =
        order == BOrderHighByteFirst ? "HighByteFirst" : "LowByteFirst";
    for (const std::string &lead : {std::string("xyz"), std::string(4096, 'p')}) {
      write_file(dir.path("frames"), lead + ext);
      write_file(dir.path("big.oxa"),
                 header_bytes({{"OXA_DataBlockID", "1.Image.Psd"},
                               {"OXA_BinarySize", "0"},
                               {"OXA_BinaryFileName", "frames"},
                               {"OXA_BinaryFilePosition", std::to_string(lead.size())},
                               {"DataType", "FloatValue"},
                               {"ByteOrder", order_name},
                               {"Dim_1", std::to_string(n1)},
                               {"Dim_2", std::to_string(n2)}},
                              512));
      int s = open(dir.path("big.oxa"), "read");
      EXPECT_EQ(read<float>(s, 1), expect)
          << order << " after " << lead.size() << ": " << err;
      /* a caller's buffer 4 bytes past a 32-byte boundary */
      std::vector<float> mine(count + 8);
      float *at = mine.data();
      while (reinterpret_cast<uintptr_t>(at) % 32 != 4)
        ++at;
      long *dim = nullptr;
      size_t size = count * sizeof(float);
      void *p = at;
      ASSERT_TRUE(oxa_read_data(s, 1, 1, &dim, &size, &p, MFloat, &err, &st)) << err;
      free(dim);
      EXPECT_EQ(p, at);
      EXPECT_TRUE(std::equal(expect.begin(), expect.end(), at)) << order;
      close(s);
    }
    write_file(dir.path("frames"), "xyz" + ext.substr(0, ext.size() - 1));
    int s = open(dir.path("big.oxa"), "read");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read<float>(s, 1).empty()) << order;
    testing::internal::GetCapturedStderr();
    EXPECT_NE(err, 0);
    close(s);
  }
}

// Headers that disagree with the bytes present fail with the data library's
// error, never a crash or a huge allocation.
TEST_F(OxaDataFile, BadBlocksFail) {
  // 4000 equal bytes shrink to a small part of a 512-byte section, which leaves room for the
  // filling in the rows below. They make 1000 floats, so Dim_1 = 2000 asks for twice what the
  // stream holds.
  Bytes gz = zlib_deflate(Bytes(4000, 7), 31);
  std::string gzs(gz.begin(), gz.end());
  std::string corrupt = gzs;
  corrupt[10] = static_cast<char>(0xFF);
  // Each row adds its keys to a minimal header. The sizes are far out of reach of a 512-byte
  // section: 100 x 100 floats need 40000 bytes, 100000 x 100000 need 4 * 10^10, which no gzip
  // stream of 512 bytes can give. The raster and 64-bit rows have enough bytes and fail only in
  // the conversion, hence their different error.
  struct Case {
    const char *what;
    oxatest::Lines keys;
    std::string binary;
    int error;
  } cases[] = {
      {"section shorter than the array",
       {{"OXA_BinarySize", "512"}, {"Dim_1", "100"}, {"Dim_2", "100"}},
       std::string(512, 'x'),
       CouldNotGetBinaryArray},
      {"product of dimensions overflows",
       {{"OXA_BinarySize", "512"},
        {"Dim_1", "2147483647"},
        {"Dim_2", "2147483647"},
        {"Dim_3", "2147483647"},
        {"Dim_4", "2147483647"}},
       std::string(512, 'x'),
       CouldNotGetBinaryArray},
      {"absurd size",
       {{"OXA_BinarySize", "512"}, {"Dim_1", "100000"}, {"Dim_2", "100000"}},
       std::string(512, 'x'),
       CouldNotGetBinaryArray},
      {"absurd size, compressed",
       {{"OXA_BinarySize", "512"},
        {"Compression", "GzipCompression"},
        {"Dim_1", "100000"},
        {"Dim_2", "100000"}},
       gzs + std::string(512 - gzs.size(), ' '),
       CouldNotGetBinaryArray},
      {"corrupt gzip stream",
       {{"OXA_BinarySize", "512"}, {"Compression", "Gzip"}, {"Dim_1", "1000"}},
       corrupt + std::string(512 - corrupt.size(), ' '),
       CouldNotGetBinaryArray},
      {"gzip stream shorter than the array",
       {{"OXA_BinarySize", "512"}, {"Compression", "Gzip"}, {"Dim_1", "2000"}},
       gzs + std::string(512 - gzs.size(), ' '),
       CouldNotGetBinaryArray},
      {"unknown data type",
       {{"OXA_BinarySize", "512"}, {"DataType", "Float32"}, {"Dim_1", "10"}},
       std::string(512, 'x'),
       CouldNotGetBinaryArray},
      {"bad raster configuration",
       {{"OXA_BinarySize", "512"},
        {"DataRasterConfiguration", "99"},
        {"Dim_1", "10"},
        {"Dim_2", "2"}},
       std::string(512, 'x'),
       DataConversionFailed},
      {"64-bit data type",
       {{"OXA_BinarySize", "512"}, {"DataType", "Signed64"}, {"Dim_1", "10"}},
       std::string(512, 'x'),
       DataConversionFailed},
      {"dimension not a number",
       {{"OXA_BinarySize", "512"}, {"Dim_1", "ten"}},
       std::string(512, 'x'),
       CouldNotGetBinaryArray},
      {"no dimensions",
       {{"OXA_BinarySize", "512"}},
       std::string(512, 'x'),
       MissingArrayDimensions},
  };
  for (const Case &c : cases) {
    oxatest::Lines keys = {{"OXA_DataBlockID", "1.Image.Psd"}};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    std::string name = dir.path("bad.oxa");
    write_file(name, header_bytes(keys, 1024) + c.binary);
    int s = open(name, "read");
    testing::internal::CaptureStderr();
    std::vector<float> f = read<float>(s, 1);
    std::string msg = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(f.empty()) << c.what;
    // 100 is the status of a failed call, and err holds the reason. Both are the fixture's
    // members, set by the read above.
    EXPECT_EQ(st, 100) << c.what;
    EXPECT_EQ(err, c.error) << c.what << ": " << msg;
    EXPECT_FALSE(msg.empty()) << c.what;
    close(s);
  }
}

// Files in memory keep their arrays as written; existing files get their
// blocks rewritten in place.
TEST_F(OxaDataFile, TemporaryFilesAndRewrites) {
  const long dim[] = {2, 3, 2};
  const float a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {6, 5, 4, 3, 2, 1};
  int s = open("memory", "temp");
  // The output type is set before writing to the file in memory and put back before the files on
  // disk, which are to hold floats.
  oxa_set_datatype(DTypeSignedShort);
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, a, MFloat, &err, &st)) << err;
  oxa_set_datatype(0);
  EXPECT_EQ(read<float>(s, 1), std::vector<float>(a, a + 6));
  EXPECT_EQ(read<double>(s, 1), std::vector<double>(a, a + 6)); // again, as stored
  close(s);

  std::string name = dir.path("re.oxa");
  s = open(name, "new");
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, a, MFloat, &err, &st));
  ASSERT_TRUE(oxa_write_data(s, 2, 1, dim, a, MFloat, &err, &st));
  close(s);
  size_t length = read_file(name).size();
  // Opening as "old" allows writing to an existing file. The new array is as long as the one it
  // replaces, so the file must keep its length and block 2 must stay as it was.
  s = open(name, "old");
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, b, MFloat, &err, &st)) << err;
  close(s);
  EXPECT_EQ(read_file(name).size(), length);
  s = open(name, "read");
  EXPECT_EQ(read<float>(s, 1), std::vector<float>(b, b + 6));
  EXPECT_EQ(read<float>(s, 2), std::vector<float>(a, a + 6));
  close(s);
}

// The caller's buffers and dimension arrays on every path of a read: a
// failure leaves nothing of the caller's in the block and hands nothing
// out; what a read hands out is the caller's, to pass back to the next
// read (borrowed for that call, filled in place) or to free, even after
// the file was closed (these rows fail under AddressSanitizer when the
// library frees or keeps anything the caller holds).
TEST_F(OxaDataFile, CallerBufferOwnershipOnEveryPath) {
  const long dim43[] = {2, 4, 3};
  float image[12], other[12];
  for (int k = 0; k < 12; k++) {
    image[k] = static_cast<float>(k + 1);
    other[k] = static_cast<float>(100 + k);
  }
  std::string name = dir.path("own.oxa");
  int s = open(name, "new");
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim43, image, MFloat, &err, &st));
  ASSERT_TRUE(oxa_write_data(s, 2, 1, dim43, other, MFloat, &err, &st));
  ASSERT_TRUE(oxa_write_data(s, 3, 1, dim43, image, MFloat, &err, &st));
  close(s);
  auto expect_block = [](const void *p, long n) {
    const float *f = static_cast<const float *>(p);
    for (int k = 0; k < 12; k++)
      ASSERT_EQ(f[k], static_cast<float>(n == 2 ? 100 + k : k + 1)) << "block " << n;
  };

  struct Case {
    const char *what;
    std::function<void(int s, int &err, int &st, void (*check)(const void *, long))> run;
  } cases[] = {
      {"dimension array too short for the block: NotNdData, nothing handed out, "
       "then the caller's buffer is freed and the block read again",
       [](int s, int &err, int &st, void (*check)(const void *, long)) {
         long onedim[2] = {1, 0};
         long *pdim = onedim;
         size_t size = 12 * sizeof(float);
         void *buf = malloc(size), *pdata = buf;
         EXPECT_FALSE(oxa_read_data(s, 1, 1, &pdim, &size, &pdata, MFloat, &err, &st));
         EXPECT_EQ(err, NotNdData);
         EXPECT_EQ(pdata, buf);
         EXPECT_EQ(pdim, onedim);
         free(buf);
         long *d = nullptr;
         void *p = nullptr;
         size = 0;
         ASSERT_TRUE(oxa_read_data(s, 1, 1, &d, &size, &p, MFloat, &err, &st)) << err;
         check(p, 1);
         free(p);
         free(d);
         // the same again with the raw reader
         pdim = onedim;
         size = 12 * sizeof(float);
         buf = malloc(size);
         pdata = buf;
         EXPECT_FALSE(oxa_read_data_raw(s, 2, 1, &pdim, &size, &pdata, nullptr, nullptr,
                                        nullptr, nullptr, &err, &st));
         EXPECT_EQ(err, NotNdData);
         free(buf);
         p = nullptr;
         d = nullptr;
         ASSERT_TRUE(oxa_read_data(s, 2, 1, &d, &size, &p, MFloat, &err, &st)) << err;
         check(p, 2);
         free(p);
         free(d);
       }},
      {"the arrays handed out for one block passed back for the next (a loop): "
       "filled in place",
       [](int s, int &err, int &st, void (*check)(const void *, long)) {
         long *d = nullptr;
         void *p = nullptr;
         size_t size = 0;
         void *first = nullptr;
         long *first_dim = nullptr;
         for (long n = 1; n <= 3; n++) {
           ASSERT_TRUE(oxa_read_data(s, n, 1, &d, &size, &p, MFloat, &err, &st))
               << n << " " << err;
           ASSERT_NE(d, nullptr);
           if (n == 1) {
             first = p;
             first_dim = d;
           }
           EXPECT_EQ(p, first);
           EXPECT_EQ(d, first_dim);
           EXPECT_EQ(d[0], 2);
           EXPECT_EQ(d[1], 4);
           EXPECT_EQ(d[2], 3);
           EXPECT_GE(size, 12 * sizeof(float));
           check(p, n);
         }
         free(p);
         free(d);
       }},
      {"the arrays of a block passed back after the file was closed: still the "
       "caller's, for any reader",
       [&name](int s, int &err, int &st, void (*check)(const void *, long)) {
         long *d = nullptr;
         void *p = nullptr;
         size_t size = 0;
         ASSERT_TRUE(oxa_read_data(s, 1, 1, &d, &size, &p, MFloat, &err, &st));
         oxa_close_data_file(s, &err, &st);
         check(p, 1); // closing the file took nothing away
         int s2 = oxa_open_data_file(name.c_str(), "read", &err, &st);
         ASSERT_GE(s2, 0);
         void *mine = p;
         ASSERT_TRUE(oxa_read_data(s2, 2, 1, &d, &size, &p, MFloat, &err, &st)) << err;
         EXPECT_EQ(p, mine);
         check(p, 2);
         long *rd = d;
         void *praw = p;
         EXPECT_TRUE(oxa_read_data_raw(s2, 3, 1, &rd, &size, &praw, nullptr, nullptr,
                                       nullptr, nullptr, &err, &st))
             << err;
         EXPECT_EQ(praw, mine);
         check(praw, 3);
         void *fresh = nullptr;
         long *fresh_dim = nullptr;
         size_t fresh_size = 0;
         ASSERT_TRUE(
             oxa_read_data(s2, 1, 1, &fresh_dim, &fresh_size, &fresh, MFloat, &err, &st));
         EXPECT_NE(fresh, mine);
         check(fresh, 1);
         check(mine, 3); // a new array, the caller's untouched
         oxa_close_data_file(s2, &err, &st);
         free(fresh);
         free(fresh_dim);
         free(p);
         free(d);
       }},
      {"a caller's buffer one element short: nothing read into it",
       [](int s, int &err, int &st, void (*)(const void *, long)) {
         float buf[12];
         for (float &f : buf)
           f = -1;
         void *pdata = buf;
         size_t size = sizeof(buf) - sizeof(float);
         long *d = nullptr;
         testing::internal::CaptureStderr();
         EXPECT_FALSE(oxa_read_data(s, 1, 1, &d, &size, &pdata, MFloat, &err, &st));
         EXPECT_NE(testing::internal::GetCapturedStderr().find("allocated buffer < 48"),
                   std::string::npos);
         EXPECT_EQ(err, CouldNotGetBinaryArray);
         EXPECT_EQ(buf[0], -1);
         size = sizeof(buf) - sizeof(float);
         testing::internal::CaptureStderr();
         EXPECT_FALSE(oxa_read_data_raw(s, 1, 1, &d, &size, &pdata, nullptr, nullptr,
                                        nullptr, nullptr, &err, &st));
         EXPECT_NE(testing::internal::GetCapturedStderr().find("supplied buffer < 48"),
                   std::string::npos);
         EXPECT_EQ(err, CouldNotGetBinaryArray);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int s2 = open(name, "read");
    c.run(s2, err, st, expect_block);
    oxa_free_data_file();
  }
}

// Unknown byte orders and compressions are read as well as they can be: an
// unknown or fixed byte order is swapped when it is not the host's, an
// unknown compression is plain data.
TEST_F(OxaDataFile, TolerantReadingOfStoredForms) {
  const float values[3] = {0.5f, -7.0f, 3e5f};
  int other =
      host_order() == BOrderLowByteFirst ? BOrderHighByteFirst : BOrderLowByteFirst;
  struct Case {
    const char *what;
    oxatest::Lines keys;
    int order;           // of the bytes written
    const char *warning; // said once per file, however often the data are read
  } cases[] = {
      {"unknown byte order",
       {{"ByteOrder", "Little"}},
       other,
       "ByteOrder = Little is no known byte order (block 1.Image.Psd)"},
      {"fixed byte order", {{"ByteOrder", "FixedByteOrder"}}, other, nullptr},
      {"unknown compression", {{"Compression", "bzip2"}}, BOrderHighByteFirst, nullptr},
  };
  for (const Case &c : cases) {
    oxatest::Lines keys = {
        {"OXA_DataBlockID", "1.Image.Psd"}, {"OXA_BinarySize", "512"}, {"Dim_1", "3"}};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Bytes bin;
    for (float v : values)
      put_value(bin, DTypeFloatValue, c.order, v);
    std::string name = dir.path("tolerant.oxa");
    write_file(name, header_bytes(keys, 1024) + std::string(bin.begin(), bin.end()) +
                         std::string(512 - bin.size(), ' '));
    int s = open(name, "read");
    testing::internal::CaptureStderr();
    for (int twice = 0; twice < 2; twice++) {
      EXPECT_EQ(read<float>(s, 1), std::vector<float>(values, values + 3)) << c.what;
      EXPECT_EQ(st, 0) << c.what << " err " << err;
    }
    std::string said = testing::internal::GetCapturedStderr();
    if (c.warning) {
      EXPECT_EQ(said, "WARNING: " + name + ": " + c.warning +
                          "; such data are read byte-swapped\n")
          << c.what;
    } else {
      EXPECT_EQ(said, "") << c.what;
    }
    close(s);
  }
}

// A dimension below 0 is refused, nothing is written.
TEST_F(OxaDataFile, NegativeDimensionsAreRefused) {
  std::string name = dir.path("neg.oxa");
  int s = open(name, "new");
  // The length helper counts a negative dimension as an empty array, so the writers have to refuse
  // it themselves. The one-element array is enough because the call must fail before it uses the
  // data.
  const long dim[] = {2, -5, 3};
  float v[1] = {0};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(oxa_write_data(s, 1, 1, dim, v, MFloat, &err, &st));
  EXPECT_EQ(err, CouldNotWriteDimension);
  EXPECT_FALSE(oxa_write_data_raw(s, 1, 1, dim, v, DTypeFloatValue, 0, oxa_byteorder(), 1,
                                  &err, &st));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Dim_1 = -5"), std::string::npos);
  EXPECT_EQ(err, CouldNotWriteDimension);
  // No header may remain for the block, or a later reader would find one without data.
  EXPECT_EQ(oxa_test_header(s, 1, 1, &err, &st), 0);
  close(s);
}

// A block of a file in memory written with gzip output on is kept as it is
// and its header says so.
TEST_F(OxaDataFile, TemporaryBlocksSayTheyAreUncompressed) {
  oxa_set_datacompression(DCompressionGzip);
  int s = open("memory", "temp");
  const long dim[] = {1, 100};
  // A hundred equal floats would compress well, so "None" in the header comes from the file being
  // in memory and not from the fallback for incompressible data.
  std::vector<float> v(100, 3.0f);
  ASSERT_TRUE(oxa_write_data(s, 1, 1, dim, v.data(), MFloat, &err, &st));
  char value[256];
  ASSERT_TRUE(oxa_read_header_line(s, 1, 1, "Compression", value, &err, &st));
  EXPECT_STREQ(value, oxa_compression2string(DCompressionNone));
  EXPECT_EQ(read<float>(s, 1), v);
  close(s);
}

} // namespace
