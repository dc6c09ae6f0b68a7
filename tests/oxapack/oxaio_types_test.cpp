// oxaio_types_test.cpp: names and sizes of data types, byte orders,
// compressions and machine types; byte swapping; value conversion with its
// rounding, clipping and wrap-around rules, also in place.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace oxaio;

namespace {

// Every row carries its own converter as a function pointer, so six families of names go through
// one loop. The rows pin that case and blanks don't matter (UNSIGNED SHORT reads like
// unsignedshort) and that several spellings may share one code.
TEST(OxaTypeNames, CodesAndNames) {
  struct Case {
    // Names the family in the failure message only; the check itself doesn't use it.
    const char *what;
    int (*to_code)(const char *);
    const char *text;
    // Unknown names are expected to give 0, such as Float32 or bzip2, so a caller can't tell them
    // from a name whose code really is 0.
    int code;
  } cases[] = {
      {"datatype", oxa_string2datatype, "Float", 9},
      {"datatype", oxa_string2datatype, "floatieee32", 9},
      {"datatype", oxa_string2datatype, "FloatValue", 9},
      {"datatype", oxa_string2datatype, "UnsignedLong", 5},
      {"datatype", oxa_string2datatype, "Signed16", 4},
      {"datatype", oxa_string2datatype, " double value ", 10},
      {"datatype", oxa_string2datatype, "UnAssigned", 11},
      {"datatype", oxa_string2datatype, "Float32", 0},
      {"datatype", oxa_string2datatype, "", 0},
      {"byteorder", oxa_string2byteorder, "LowByteFirst", 1},
      {"byteorder", oxa_string2byteorder, "highbytefirst", 2},
      {"byteorder", oxa_string2byteorder, "FixedByteOrder", 3},
      {"byteorder", oxa_string2byteorder, "Little", 0},
      {"compression", oxa_string2compression, "None", 1},
      {"compression", oxa_string2compression, "UnCompressed", 1},
      {"compression", oxa_string2compression, "NoSpecificValue", 1},
      {"compression", oxa_string2compression, "gzip", 2},
      {"compression", oxa_string2compression, "GzipCompression", 2},
      {"compression", oxa_string2compression, "z", 3},
      {"compression", oxa_string2compression, "2", 2},
      {"compression", oxa_string2compression, "4", 0},
      {"compression", oxa_string2compression, "bzip2", 0},
      {"machinetype", String2MachineType, "unsignedshort", 3},
      {"machinetype", String2MachineType, "UNSIGNED SHORT", 3},
      {"machinetype", String2MachineType, "long", 8},
      {"machinetype", String2MachineType, "complex", 0},
      {"class", String2DBClass, "image", 2},
      {"instance", String2DBInstance, "Error", 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.to_code(c.text), c.code) << c.what << " " << c.text;

  // The codes just outside 0 to 16 must give a printable name rather than an index past the name
  // table.
  EXPECT_STREQ(oxa_datatype2string(17), "Invalid");
  EXPECT_STREQ(oxa_datatype2string(-1), "Invalid");
  // Codes 11 and 12 share this name, and the name reads back as 11. That is why the round trip
  // below expects 11 for code 12.
  EXPECT_STREQ(oxa_datatype2string(12), "UnAssigned");
  // The two directions differ here: the text FixedByteOrder reads as 3, while 3 has no name to
  // write.
  EXPECT_STREQ(oxa_byteorder2string(3), "Invalid");
  EXPECT_STREQ(oxa_byteorder2string(1), "LowByteFirst");
  EXPECT_STREQ(oxa_compression2string(2), "GzipCompression");
  EXPECT_STREQ(oxa_compression2string(4), "Invalid");
  EXPECT_STREQ(MachineType2String(11), "Invalid");
  EXPECT_STREQ(DBClass2String(1), "General");
  EXPECT_STREQ(DBInstance2String(3), "Invalid");
  // every written name reads back as its code
  for (int c = 0; c <= 16; c++)
    EXPECT_EQ(oxa_string2datatype(oxa_datatype2string(c)), c == 12 ? 11 : c);
  // Machine type names have no shared spelling, so all codes from 0 to 10 must come back
  // unchanged.
  for (int c = 0; c <= 10; c++)
    EXPECT_EQ(String2MachineType(MachineType2String(c)), c);
}

TEST(OxaTypeNames, SizesAndCorrespondence) {
  // The index is the data type code. Codes 0, 11 and 12 have no size, so a buffer length computed
  // from them is zero.
  const size_t dsize[] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 0, 0, 4, 8, 4, 8};
  for (int c = 0; c <= 16; c++)
    EXPECT_EQ(oxa_data_sizeof(c), dsize[c]) << c;
  EXPECT_EQ(oxa_data_sizeof(17), 0u);
  // Codes 7 and 8, the long types, count 4 bytes even on platforms where a C long has 8.
  // as_machine() and element() rely on this when they store them as 32-bit integers.
  const size_t msize[] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 4, 8};
  for (int m = 0; m <= 10; m++)
    EXPECT_EQ(oxa_machine_sizeof(m), msize[m]) << m;
  // Data types 5 and 6 go to the long machine types 7 and 8, not to the integers 5 and 6. The
  // 8-byte integer types 7 and 8 have no machine type and give 0.
  const int d2m[] = {0, 1, 2, 3, 4, 7, 8, 0, 0, 9, 10, 0, 0, 0, 0, 0, 0};
  for (int c = 0; c <= 16; c++)
    EXPECT_EQ(oxa_datatype2machinetype(c), d2m[c]) << c;
  // Integer and long of the same signedness share one data type, so the two mappings are not
  // inverses: machine type 5 gives data type 5, which gives machine type 7.
  const int m2d[] = {0, 1, 2, 3, 4, 5, 6, 5, 6, 9, 10};
  for (int m = 0; m <= 10; m++)
    EXPECT_EQ(oxa_machinetype2datatype(m), m2d[m]) << m;
  EXPECT_EQ(oxa_datatype2machinetype(40), 0);
  EXPECT_EQ(oxa_machinetype2datatype(-3), 0);
}

// The data types an array can be written in: those whose machine type is a
// destination of the conversions.
TEST(OxaTypeNames, WritableDataTypes) {
  const int writable[] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0};
  for (int c = 0; c <= 16; c++)
    EXPECT_EQ(oxa_datatype_writable(c), writable[c]) << oxa_datatype2string(c);
  EXPECT_EQ(oxa_datatype_writable(-1), 0);
  EXPECT_EQ(oxa_datatype_writable(17), 0);
  /* as the conversion itself says */
  float in[2] = {1, 2};
  double out[2];
  for (int c = 1; c <= 16; c++)
    EXPECT_EQ(
        oxa_datatype_writable(c) == 1,
        oxa_datatype2machinetype(c) != 0 &&
            oxa_machine2machine(out, oxa_datatype2machinetype(c), in, 0, MFloat, 2) == 0)
        << oxa_datatype2string(c);
}

TEST(OxaTypeNames, Listings) {
  // Googletest allows one stdout capture at a time, so each capture here is fetched before the
  // next one starts.
  testing::internal::CaptureStdout();
  oxa_showdatatypes(0);
  std::string s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("      FloatValue (    4 bytes) =           float (    4 bytes)\n"),
            std::string::npos)
      << s;
  // With argument 0 the listing leaves out the heading and the types without a machine type. With
  // argument 1 both appear, the latter as Invalid with 0 bytes.
  EXPECT_EQ(s.find("Unsigned64"), std::string::npos);
  EXPECT_EQ(s.find("DataType"), std::string::npos);
  testing::internal::CaptureStdout();
  oxa_showdatatypes(1);
  s = testing::internal::GetCapturedStdout();
  // Position 0 demands that the heading is the very first output, not merely present.
  EXPECT_EQ(s.find("        DataType               =     MachineType\n"), 0u) << s;
  EXPECT_NE(s.find("      Unsigned64 (    8 bytes) =         Invalid (    0 bytes)\n"),
            std::string::npos);
  testing::internal::CaptureStdout();
  oxa_showmachinetypes(0);
  s = testing::internal::GetCapturedStdout();
  EXPECT_NE(s.find("   unsigned long (    4 bytes) = UnsignedInteger (    4 bytes)\n"),
            std::string::npos)
      << s;
}

// The bytes turn round within each element while the elements keep their order. Sizes 3 and 5
// match no machine type and cover the general case; size 1 must be a plain copy.
TEST(OxaBswap, ReversesEveryElement) {
  // Sixteen bytes are enough for the largest case, 2 elements of 8; a new case must keep item
  // times n within that.
  const unsigned char in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    size_t item, n;
    std::vector<unsigned char> expect;
  } cases[] = {
      {1, 4, {1, 2, 3, 4}},
      {2, 4, {2, 1, 4, 3, 6, 5, 8, 7}},
      {3, 2, {3, 2, 1, 6, 5, 4}},
      {4, 2, {4, 3, 2, 1, 8, 7, 6, 5}},
      {5, 1, {5, 4, 3, 2, 1}},
      {8, 2, {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9}},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> out(c.item * c.n);
    oxa_bswap(out.data(), in, c.item, c.n);
    EXPECT_EQ(out, c.expect) << "item " << c.item;
    // Source and destination are the same buffer here, so a swap that writes a byte before reading
    // its partner would fail.
    std::vector<unsigned char> same(in, in + c.item * c.n);
    oxa_bswap(same.data(), same.data(), c.item, c.n);
    EXPECT_EQ(same, c.expect) << "in place, item " << c.item;
  }
}

// Long arrays take the vector paths of the swap; lengths that are not whole
// vectors check their tails, and destinations at every offset from a 32-byte
// boundary the aligned head of the streaming copy.
TEST(OxaBswap, LongArraysMatchByteReversal) {
  // Shifts 1 and 31 can't reach a 32-byte boundary in whole elements of any of these sizes, while
  // shift 8 can with elements of 2, 3, 4 or 8 bytes (24 bytes remain).
  for (size_t item : {2u, 3u, 4u, 8u})
    for (size_t n : {1u, 7u, 37u, 1000u})
      for (size_t shift : {0u, 1u, 4u, 8u, 12u, 31u}) {
        std::vector<unsigned char> in(item * n), expect(item * n);
        // Since 7 is odd, the values modulo 256 repeat only after 256 bytes, so a byte taken from
        // a nearby wrong place shows up.
        for (size_t k = 0; k < in.size(); k++)
          in[k] = static_cast<unsigned char>(k * 7 + 1);
        // The reference is built byte by byte: for item 4, byte 0 of element 1 comes from in[4 + 4
        // - 1 - 0], which is in[7].
        for (size_t e = 0; e < n; e++)
          for (size_t b = 0; b < item; b++)
            expect[e * item + b] = in[e * item + item - 1 - b];
        // The alignment makes shift the exact distance from a 32-byte boundary. The largest use is
        // 31 + 8 * 1000 = 8031 bytes, within the 8064 here.
        alignas(32) static unsigned char out[8 * 1000 + 64];
        auto got = [&] {
          return std::vector<unsigned char>(out + shift, out + shift + in.size());
        };
        oxa_bswap(out + shift, in.data(), item, n);
        EXPECT_EQ(got(), expect) << item << " x " << n << " at " << shift;
        // Without clearing, the right bytes left by oxa_bswap() would let a streaming copy that
        // writes nothing pass.
        memset(out, 0, sizeof out);
        // The streaming variant is called directly, so short lengths reach it too, whichever path
        // oxa_bswap() takes for them.
        bswap_streaming(out + shift, in.data(), item, n);
        EXPECT_EQ(got(), expect) << "streaming " << item << " x " << n << " at " << shift;
        std::vector<unsigned char> same = in;
        oxa_bswap(same.data(), same.data(), item, n);
        EXPECT_EQ(same, expect) << "in place " << item << " x " << n;
      }
}

// EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test run; the message
// is matched against the child's stderr.
TEST(OxaBswapDeath, NullPointerEndsTheProgram) {
  unsigned char b[4];
  EXPECT_EXIT(oxa_bswap(b, nullptr, 4, 1), testing::ExitedWithCode(255),
              "SEVERE: oxa_bswap: NULL pointer");
  EXPECT_EXIT(oxa_machine2machine(nullptr, MFloat, b, 0, MFloat, 1),
              testing::ExitedWithCode(255), "SEVERE: oxa_machine2machine: NULL pointer");
}

// Stores v as machine type m / reads element 0 of machine type m as double.
std::vector<unsigned char> as_machine(int m, const std::vector<double> &vals) {
  // Eight bytes are reserved per value whatever the type, so the same buffer can later take a
  // result widened in place to double.
  std::vector<unsigned char> b(vals.size() * 8);
  for (size_t i = 0; i < vals.size(); i++) {
    // The elements lie packed at the type's own size, and the unused rest of the buffer stays
    // zero.
    unsigned char *p = b.data() + i * oxa_machine_sizeof(m);
    double v = vals[i];
    switch (m) {
    case MUnsignedChar: {
      uint8_t x = static_cast<uint8_t>(v);
      memcpy(p, &x, 1);
      break;
    }
    case MChar: {
      int8_t x = static_cast<int8_t>(v);
      memcpy(p, &x, 1);
      break;
    }
    case MUnsignedShort: {
      uint16_t x = static_cast<uint16_t>(v);
      // Copying the bytes avoids any demand on the alignment of p and any access through a pointer
      // of the wrong type.
      memcpy(p, &x, 2);
      break;
    }
    case MShort: {
      int16_t x = static_cast<int16_t>(v);
      memcpy(p, &x, 2);
      break;
    }
    case MUnsignedInteger:
    case MUnsignedLong: {
      uint32_t x = static_cast<uint32_t>(v);
      memcpy(p, &x, 4);
      break;
    }
    case MInteger:
    case MLong: {
      int32_t x = static_cast<int32_t>(v);
      memcpy(p, &x, 4);
      break;
    }
    case MFloat: {
      float x = static_cast<float>(v);
      memcpy(p, &x, 4);
      break;
    }
    case MDouble:
      memcpy(p, &v, 8);
      break;
    }
  }
  return b;
}

// Knows just the types the conversion accepts as destinations. Each of them fits exactly into a
// double, so the comparison loses nothing.
double element(int m, const unsigned char *b, size_t i) {
  const unsigned char *p = b + i * oxa_machine_sizeof(m);
  switch (m) {
  case MUnsignedShort: {
    uint16_t x;
    memcpy(&x, p, 2);
    return x;
  }
  case MShort: {
    int16_t x;
    memcpy(&x, p, 2);
    return x;
  }
  case MInteger:
  case MLong: {
    int32_t x;
    memcpy(&x, p, 4);
    return x;
  }
  case MFloat: {
    float x;
    memcpy(&x, p, 4);
    return x;
  }
  case MDouble: {
    double x;
    memcpy(&x, p, 8);
    return x;
  }
  }
  // NaN equals nothing, not even itself, so a case with a destination type not handled above fails
  // instead of passing by chance.
  return NAN;
}

TEST(OxaMachine2Machine, RoundingClippingAndWrapping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves go up, not to the even number: 4.5 gives floor(5.0) = 5 and -2.5 gives floor(-2.0) =
  // -2. Integers going to short wrap instead: 70000 - 65536 = 4464.
  struct Case {
    int from;
    double value;
    // For short destinations just the low 16 bits count: 65538 acts as 2, so 1 becomes 3. For
    // unsigned short the full sum is clipped, so 100 plus 1000000000000 gives 65535.
    long offset;
    int to;
    // Compared exactly, so float results must be given as rounded to float: 16777217 needs 25 bits
    // and becomes 16777216.
    double expect;
  } cases[] = {
      // floats to unsigned short: rounded (floor of x + 0.5), clipped
      {MFloat, 3.5, 0, MUnsignedShort, 4},
      {MFloat, 4.5, 0, MUnsignedShort, 5},
      {MFloat, -0.5, 0, MUnsignedShort, 0},
      {MFloat, -0.6, 0, MUnsignedShort, 0},
      {MFloat, 70000.0, 0, MUnsignedShort, 65535},
      {MDouble, nan, 0, MUnsignedShort, 65535},
      {MFloat, 12.2, -10, MUnsignedShort, 2},
      {MFloat, 5.0, -10, MUnsignedShort, 0},
      // integers to unsigned short: value + offset, clipped
      {MShort, -5, 0, MUnsignedShort, 0},
      {MLong, 70000, 0, MUnsignedShort, 65535},
      {MUnsignedChar, 5, -10, MUnsignedShort, 0},
      {MUnsignedLong, 4294967295.0, 0, MUnsignedShort, 65535},
      {MInteger, 100, 1000000000000L, MUnsignedShort, 65535},
      // short: floats clipped, integers wrap in 16 bits, offset cut to 16 bits
      {MFloat, -3.7, 0, MShort, -4},
      {MFloat, 40000.0, 0, MShort, 32767},
      {MDouble, -40000.0, 0, MShort, -32768},
      {MLong, 70000, 0, MShort, 4464},
      {MUnsignedShort, 65535, 0, MShort, -1},
      {MShort, 1, 65536 + 2, MShort, 3},
      {MFloat, 1.0, 65536 + 2, MShort, 3},
      // 32-bit integers: floats clipped, integers modulo 2^32
      {MFloat, 2.5, 0, MLong, 3},
      {MDouble, -2.5, 0, MInteger, -2},
      {MDouble, 3e9, 0, MLong, 2147483647},
      {MDouble, -3e9, 0, MInteger, -2147483648.0},
      {MUnsignedLong, 4294967295.0, 0, MLong, -1},
      {MLong, 2147483647, 1, MInteger, -2147483648.0},
      {MChar, -7, 3, MLong, -4},
      // float and double: value + offset
      {MUnsignedShort, 65535, 10, MFloat, 65545},
      {MChar, -128, 0, MFloat, -128},
      {MLong, 16777217, 0, MFloat, 16777216},
      {MDouble, 0.1, 0, MFloat, static_cast<float>(0.1)},
      {MFloat, 1.5, -1, MDouble, 0.5},
      {MUnsignedLong, 4294967295.0, 1, MDouble, 4294967296.0},
      {MLong, -5, 0, MDouble, -5},
  };
  for (const Case &c : cases) {
    auto src = as_machine(c.from, {c.value});
    // Eight bytes hold one element of the widest destination type.
    std::vector<unsigned char> dest(8);
    ASSERT_EQ(oxa_machine2machine(dest.data(), c.to, src.data(), c.offset, c.from, 1), 0);
    EXPECT_EQ(element(c.to, dest.data(), 0), c.expect)
        << MachineType2String(c.from) << " " << c.value << " + " << c.offset << " -> "
        << MachineType2String(c.to);
  }
}

// The refused destinations and the six used in the next test together make up the codes 0 to 11.
// As sources, all of 1 to 10 are accepted.
TEST(OxaMachine2Machine, UnconvertibleTypes) {
  unsigned char a[16] = {0}, b[16];
  for (int to : std::vector<int>{MTypeInvalid, MUnsignedChar, MChar, MUnsignedInteger,
                                 MUnsignedLong, 11})
    EXPECT_EQ(oxa_machine2machine(b, to, a, 0, MFloat, 1), -1) << to;
  for (int from : {int{MTypeInvalid}, 11, -1})
    EXPECT_EQ(oxa_machine2machine(b, MFloat, a, 0, from, 1), -1);
}

// In place in one buffer gives the same as separate buffers, for every
// pair of types (widening, narrowing, equal widths).
TEST(OxaMachine2Machine, InPlaceEqualsSeparate) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> dist(-300.0, 70000.0);
  // An odd count that is no multiple of a vector length leaves a tail to convert.
  std::vector<double> values(37);
  for (double &v : values)
    v = std::floor(dist(gen)) + 0.25;
  const int dests[] = {MUnsignedShort, MShort, MInteger, MLong, MFloat, MDouble};
  for (int from = 1; from <= 10; from++)
    for (int to : dests)
      for (long offset : {0L, 7L}) {
        // The copy is taken before any conversion, so src stays intact as input of the reference
        // run.
        auto src = as_machine(from, values);
        std::vector<unsigned char> separate(values.size() * 8), same = src;
        ASSERT_EQ(oxa_machine2machine(separate.data(), to, src.data(), offset, from,
                                      values.size()),
                  0);
        // Widening must not overwrite elements still to be read: from unsigned short to double,
        // result 1 fills bytes 8 to 15, where source elements 4 to 7 lie.
        ASSERT_EQ(oxa_machine2machine(same.data(), to, same.data(), offset, from,
                                      values.size()),
                  0);
        // After narrowing, the bytes behind the results still hold old source data in one buffer
        // and zeros in the other, so they are left out of the comparison.
        size_t bytes = values.size() * oxa_machine_sizeof(to);
        EXPECT_EQ(memcmp(separate.data(), same.data(), bytes), 0)
            << MachineType2String(from) << " -> " << MachineType2String(to) << " offset "
            << offset;
      }
  // unsigned short in place to float: every element right
  std::vector<unsigned char> buf(4 * 1000);
  // The largest value is 999 * 61 = 60939, which fits 16 bits, so no value wraps and each element
  // has its own.
  for (int i = 0; i < 1000; i++) {
    uint16_t v = static_cast<uint16_t>(i * 61);
    memcpy(buf.data() + 2 * i, &v, 2);
  }
  ASSERT_EQ(oxa_machine2machine(buf.data(), MFloat, buf.data(), 0, MUnsignedShort, 1000),
            0);
  // Checks the values themselves, since comparing two runs would miss an error common to both.
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ(element(MFloat, buf.data(), static_cast<size_t>(i)),
              static_cast<uint16_t>(i * 61));
}

/* Floats to integers by the vector units give the element-by-element
 * results bit for bit: over the rounding ties, the clipping edges of every
 * destination, signed zeros, NaNs (quiet, signalling, negative),
 * infinities, subnormals, a detector's dummies and random values; with
 * offsets that push values over the edges; every length around the vector
 * width; in place and into another buffer. */
TEST(OxaMachine2Machine, VectorConversionsAreTheElementByElementOnes) {
  std::vector<float> values = {
      0.0f,          -0.0f,         0.5f,           -0.5f,          1.5f,
      2.5f,          -1.5f,         -2.5f,          0.49999997f,    -0.49999997f,
      -0.50000006f,  3.7f,          -3.7f,          -1.0f,          -2.0f,
      65534.5f,      65535.4f,      65535.5f,       65536.0f,       70000.0f,
      -32768.5f,     -32768.6f,     32767.49f,      32767.5f,       -32769.0f,
      2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 16777215.5f,
      8388608.5f,    1e-45f,        -1e-45f,        1e30f,          -1e30f,
      3.4028235e38f, -3.4028235e38f};
  values.push_back(std::numeric_limits<float>::infinity());
  values.push_back(-std::numeric_limits<float>::infinity());
  values.push_back(std::numeric_limits<float>::quiet_NaN());
  values.push_back(-std::numeric_limits<float>::quiet_NaN());
  values.push_back(std::numeric_limits<float>::signaling_NaN());
  uint32_t payload = 0x7f800123u;
  float snan;
  std::memcpy(&snan, &payload, sizeof snan);
  values.push_back(snan);
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> wide(-4e9f, 4e9f), narrow(-70000.0f, 70000.0f);
  for (int i = 0; i < 3000; i++) {
    values.push_back(i % 3 ? narrow(gen) : wide(gen));
    values.push_back(std::floor(narrow(gen)) + 0.5f);
  }
  for (int i = 0; i < 200; i++) /* a detector's dummies among its counts */
    values.insert(values.begin() + i * 17, i % 2 ? -1.0f : 0.0f);
  const int dests[] = {MUnsignedShort, MShort, MInteger, MLong};
  for (int to : dests)
    for (long offset : {0L, 10L, -10L, -65536L, 40000L, 2000000000L, 70000L << 16})
      for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15},
                       size_t{17}, size_t{31}, values.size()}) {
        SCOPED_TRACE(std::string(MachineType2String(to)) + " offset " +
                     std::to_string(offset) + " n " + std::to_string(n));
        const size_t bytes = n * oxa_machine_sizeof(to);
        std::vector<unsigned char> scalar(bytes + 1), vector(bytes + 1);
        oxa_set_vector_conversions(false);
        ASSERT_EQ(
            0, oxa_machine2machine(scalar.data(), to, values.data(), offset, MFloat, n));
        oxa_set_vector_conversions(true);
        ASSERT_EQ(
            0, oxa_machine2machine(vector.data(), to, values.data(), offset, MFloat, n));
        ASSERT_EQ(0, memcmp(scalar.data(), vector.data(), bytes));
        std::vector<float> same(n + 1);
        std::copy(values.begin(), values.begin() + static_cast<long>(n), same.begin());
        ASSERT_EQ(0,
                  oxa_machine2machine(same.data(), to, same.data(), offset, MFloat, n));
        ASSERT_EQ(0, memcmp(scalar.data(), same.data(), bytes));
      }
  /* the rules themselves, on a few values */
  const float few[8] = {3.5f, 4.5f, -0.5f, 70000.0f, -3.7f, 40000.0f, NAN, -INFINITY};
  uint16_t u[8];
  int16_t h[8];
  int32_t w[8];
  ASSERT_EQ(0, oxa_machine2machine(u, MUnsignedShort, few, 0, MFloat, 8));
  ASSERT_EQ(0, oxa_machine2machine(h, MShort, few, 0, MFloat, 8));
  ASSERT_EQ(0, oxa_machine2machine(w, MLong, few, 0, MFloat, 8));
  const uint16_t uwant[8] = {4, 5, 0, 65535, 0, 40000, 65535, 0};
  const int16_t hwant[8] = {4, 5, 0, 32767, -4, 32767, 32767, -32768};
  const int32_t wwant[8] = {4, 5, 0, 70000, -4, 40000, 2147483647, -2147483647 - 1};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(uwant[i], u[i]) << i;
    EXPECT_EQ(hwant[i], h[i]) << i;
    EXPECT_EQ(wwant[i], w[i]) << i;
  }
}

} // namespace
