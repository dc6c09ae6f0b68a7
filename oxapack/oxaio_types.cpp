/*
 * oxaio_types.cpp: data types, byte orders, compressions and machine types:
 * their names and sizes, byte swapping and the one-pass conversion of
 * arrays between machine types with a value offset.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxapack/cpu_int.h"
#include "oxapack/oxaio_data_int.h"
#include "oxapack/oxaio_int.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "oxapack/diag_int.h"
#include "oxapack/nothrow_int.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace oxaio;
using namespace oxadiag;

namespace {

/* Names are compared like keys: only their first characters count. */
const size_t kNameCompareLen = 64;

/* ---- Tables ---------------------------------------------------------------
 * One record per code, index = code; every property of a code is read from
 * its record.  A null name never matches. */

/* A data type: the name written, the names also read (aliases, searched
 * after every written name), the element size in bytes and the machine type
 * it converts to (64-bit, VAX and Convex types cannot be converted). */
struct DataTypeRecord {
  int code;
  const char *name;
  const char *alias[2];
  size_t size;
  int mtype;
};
constexpr DataTypeRecord kDataTypes[DTypeEnd] = {
    {DTypeInvalid, "Invalid", {nullptr, nullptr}, 0, MTypeInvalid},
    {DTypeUnsignedByte, "UnsignedByte", {"Unsigned8", nullptr}, 1, MUnsignedChar},
    {DTypeSignedByte, "SignedByte", {"Signed8", nullptr}, 1, MChar},
    {DTypeUnsignedShort, "UnsignedShort", {"Unsigned16", nullptr}, 2, MUnsignedShort},
    {DTypeSignedShort, "SignedShort", {"Signed16", nullptr}, 2, MShort},
    {DTypeUnsignedInteger,
     "UnsignedInteger",
     {"Unsigned32", "UnsignedLong"},
     4,
     MUnsignedLong},
    {DTypeSignedInteger, "SignedInteger", {"Signed32", "SignedLong"}, 4, MLong},
    {DTypeUnsigned64, "Unsigned64", {nullptr, nullptr}, 8, MTypeInvalid},
    {DTypeSigned64, "Signed64", {nullptr, nullptr}, 8, MTypeInvalid},
    {DTypeFloatValue, "FloatValue", {"FloatIEEE32", "Float"}, 4, MFloat},
    {DTypeDoubleValue, "DoubleValue", {"DoubleIEEE64", nullptr}, 8, MDouble},
    {DTypeUnAssigned11, "UnAssigned", {nullptr, nullptr}, 0, MTypeInvalid},
    {DTypeUnAssigned12, "UnAssigned", {nullptr, nullptr}, 0, MTypeInvalid},
    {DTypeFloatVAX32, "FloatVAX32", {nullptr, nullptr}, 4, MTypeInvalid},
    {DTypeDoubleVAX64, "DoubleVAX64", {nullptr, nullptr}, 8, MTypeInvalid},
    {DTypeFloatConvex32, "FloatConvex32", {nullptr, nullptr}, 4, MTypeInvalid},
    {DTypeDoubleConvex64, "DoubleConvex64", {nullptr, nullptr}, 8, MTypeInvalid}};

/* A machine type: its name, size and the data type it is stored as. */
struct MachineTypeRecord {
  int code;
  const char *name;
  size_t size;
  int datatype;
};
constexpr MachineTypeRecord kMachineTypes[MTypeEnd] = {
    {MTypeInvalid, "Invalid", 0, DTypeInvalid},
    {MUnsignedChar, "unsigned char", 1, DTypeUnsignedByte},
    {MChar, "char", 1, DTypeSignedByte},
    {MUnsignedShort, "unsigned short", 2, DTypeUnsignedShort},
    {MShort, "short", 2, DTypeSignedShort},
    {MUnsignedInteger, "unsigned int", 4, DTypeUnsignedInteger},
    {MInteger, "int", 4, DTypeSignedInteger},
    {MUnsignedLong, "unsigned long", 4, DTypeUnsignedInteger},
    {MLong, "long", 4, DTypeSignedInteger},
    {MFloat, "float", 4, DTypeFloatValue},
    {MDouble, "double", 8, DTypeDoubleValue}};

/* A compression: the name written, the names also read, and its number. */
struct CompressionRecord {
  int code;
  const char *name;
  const char *alias[2];
  const char *number;
};
constexpr CompressionRecord kCompressions[] = {
    {DCompressionInvalid, "Invalid", {nullptr, nullptr}, nullptr},
    {DCompressionNone, "None", {"UnCompressed", "NoSpecificValue"}, "1"},
    {DCompressionGzip, "GzipCompression", {"Gzip", nullptr}, "2"},
    {DCompressionZ, "ZCompression", {"Z", nullptr}, "3"}};

/* Every record stands at the index of its code. */
template <typename Record, size_t N>
constexpr bool indexed_by_code(const Record (&t)[N]) {
  for (size_t i = 0; i < N; i++)
    if (t[i].code != static_cast<int>(i)) return false;
  return true;
}
static_assert(indexed_by_code(kDataTypes), "data type records out of order");
static_assert(indexed_by_code(kMachineTypes), "machine type records out of order");
static_assert(indexed_by_code(kCompressions), "compression records out of order");

/* Byte orders; "FixedByteOrder" is read but written as "Invalid". */
const char *const BOrderStrings[] = {"Invalid", "LowByteFirst", "HighByteFirst",
                                     "FixedByteOrder"};
const int kBOrderWritable = BOrderHighByteFirst;

const char *const DBClassStrings[] = {"Invalid", "General", "Image"};
const char *const DBInstanceStrings[] = {"Invalid", "Psd", "Error"};

template <size_t N>
const char *name_of(const char *const (&table)[N], int code, size_t count = N) {
  if (code < 0 || static_cast<size_t>(code) >= count || !table[code]) return table[0];
  return table[code];
}

/* The characters of a name that take part in comparisons: printing,
 * non-space characters of its first 64, in upper case. */
std::string comparable(const char *text) {
  std::string s;
  for (size_t i = 0; text && text[i] && i < kNameCompareLen; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (isgraph(c)) s += static_cast<char>(toupper(c));
  }
  return s;
}

/* comparable(name) == key, without making comparable(name): names are
 * looked up for every block read. */
bool same_name(const char *name, const std::string &key) {
  size_t k = 0;
  for (size_t i = 0; name[i] && i < kNameCompareLen; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!isgraph(c)) continue;
    if (k >= key.size() || key[k] != static_cast<char>(toupper(c))) return false;
    ++k;
  }
  return k == key.size();
}

template <size_t N> int find_in(const char *const (&table)[N], const std::string &key) {
  for (size_t i = 0; i < N; i++)
    if (table[i] && same_name(table[i], key)) return static_cast<int>(i);
  return -1;
}

/* The code of the first record whose name, taken by `name` (a record -> a
 * name or null), matches the key; -1 for none. */
template <typename Record, size_t N, typename Name>
int find_record(const Record (&table)[N], const std::string &key, Name name) {
  for (size_t i = 0; i < N; i++) {
    const char *text = name(table[i]);
    if (text && same_name(text, key)) return table[i].code;
  }
  return -1;
}

/* A name, then every first alias, then every second alias. */
template <typename Record, size_t N>
int find_name_or_alias(const Record (&table)[N], const std::string &key) {
  int code = find_record(table, key, [](const Record &r) { return r.name; });
  for (int k = 0; code < 0 && k < 2; k++)
    code = find_record(table, key, [k](const Record &r) { return r.alias[k]; });
  return code;
}

/* The record of a code, or null outside the table. */
template <typename Record, size_t N>
const Record *record_of(const Record (&table)[N], int code) {
  return code < 0 || static_cast<size_t>(code) >= N ? nullptr : &table[code];
}

/* ---- Conversion --------------------------------------------------------- */

template <typename T> inline T load(const unsigned char *p) {
  T v;
  memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T> inline void store(unsigned char *p, T v) {
  memcpy(p, &v, sizeof(T));
}

/* Applies f to every element.  When the source element is smaller than the
 * destination element the elements are taken from the last to the first,
 * otherwise from the first to the last, so that converting in place in one
 * buffer never overwrites an element before it is read. */
template <typename Out, typename In, typename F>
void convert_each(void *dest, const void *src, size_t n, F f) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (sizeof(In) < sizeof(Out)) {
    for (size_t i = n; i-- > 0;)
      store<Out>(d + i * sizeof(Out), f(load<In>(s + i * sizeof(In))));
  } else {
    for (size_t i = 0; i < n; i++)
      store<Out>(d + i * sizeof(Out), f(load<In>(s + i * sizeof(In))));
  }
}

/* floor(v + 0.5 + offset) clipped to lo..hi; not a number gives hi. */
inline double rounded_clip(double v, double offset, double lo, double hi) {
  double t = std::floor(v + 0.5 + offset);
  if (t < lo) return lo;
  if (!(t <= hi)) return hi;
  return t;
}

/* An offset so large that it clips every 32-bit value the same way. */
inline int64_t clip_offset(long offset) {
  const int64_t big = int64_t{1} << 40;
  if (offset > big) return big;
  if (offset < -big) return -big;
  return offset;
}

/* The conversions of floats to integers with the vector units where the
 * processor has them (oxaio_int.h: oxa_set_vector_conversions). */
bool vector_conversions = true;

/* The float-to-integer conversion of n floats by the vector units, for the
 * first elements; returns how many it did (whole vectors; 0 when the
 * processor has no such units or In is not float).  The rest is the
 * caller's, element by element from there on. */
template <typename Out, typename In>
size_t float_to_integer_vector(void *d, const void *s, size_t n, double offset, double lo,
                               double hi);

template <typename In>
void to_unsigned_short(void *d, const void *s, long offset, size_t n) {
  if (std::is_floating_point<In>::value) {
    double off = static_cast<double>(offset);
    const size_t done = float_to_integer_vector<uint16_t, In>(d, s, n, off, 0.0, 65535.0);
    convert_each<uint16_t, In>(static_cast<unsigned char *>(d) + done * sizeof(uint16_t),
                               static_cast<const unsigned char *>(s) + done * sizeof(In),
                               n - done, [off](In v) {
                                 return static_cast<uint16_t>(rounded_clip(
                                     static_cast<double>(v), off, 0.0, 65535.0));
                               });
  } else {
    int64_t off = clip_offset(offset);
    convert_each<uint16_t, In>(d, s, n, [off](In v) {
      int64_t t = static_cast<int64_t>(v) + off;
      return static_cast<uint16_t>(t < 0 ? 0 : t > 65535 ? 65535 : t);
    });
  }
}

template <typename In> void to_short(void *d, const void *s, long offset, size_t n) {
  /* the offset counts with its low 16 bits only */
  int16_t off16 =
      static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(offset)));
  if (std::is_floating_point<In>::value) {
    double off = off16;
    const size_t done =
        float_to_integer_vector<int16_t, In>(d, s, n, off, -32768.0, 32767.0);
    convert_each<int16_t, In>(static_cast<unsigned char *>(d) + done * sizeof(int16_t),
                              static_cast<const unsigned char *>(s) + done * sizeof(In),
                              n - done, [off](In v) {
                                return static_cast<int16_t>(rounded_clip(
                                    static_cast<double>(v), off, -32768.0, 32767.0));
                              });
  } else {
    uint32_t off = static_cast<uint32_t>(static_cast<int32_t>(off16));
    convert_each<int16_t, In>(d, s, n, [off](In v) {
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) + off));
    });
  }
}

template <typename In> void to_int32(void *d, const void *s, long offset, size_t n) {
  if (std::is_floating_point<In>::value) {
    double off = static_cast<double>(offset);
    const size_t done =
        float_to_integer_vector<int32_t, In>(d, s, n, off, -2147483648.0, 2147483647.0);
    convert_each<int32_t, In>(
        static_cast<unsigned char *>(d) + done * sizeof(int32_t),
        static_cast<const unsigned char *>(s) + done * sizeof(In), n - done, [off](In v) {
          return static_cast<int32_t>(
              rounded_clip(static_cast<double>(v), off, -2147483648.0, 2147483647.0));
        });
  } else {
    /* modulo 2^32; unsigned 32-bit values count as their bit pattern */
    uint32_t off = static_cast<uint32_t>(static_cast<unsigned long>(offset));
    convert_each<int32_t, In>(d, s, n, [off](In v) {
      return static_cast<int32_t>(static_cast<uint32_t>(v) + off);
    });
  }
}

template <typename In> void to_float(void *d, const void *s, long offset, size_t n) {
  float off = static_cast<float>(offset);
  if (std::is_same<In, float>::value) {
    convert_each<float, In>(d, s, n, [off](In v) { return static_cast<float>(v + off); });
  } else {
    double doff = off;
    convert_each<float, In>(d, s, n, [doff](In v) {
      return static_cast<float>(static_cast<double>(v) + doff);
    });
  }
}

template <typename In> void to_double(void *d, const void *s, long offset, size_t n) {
  double off = static_cast<double>(offset);
  convert_each<double, In>(d, s, n, [off](In v) { return static_cast<double>(v) + off; });
}

typedef void (*ConvertFn)(void *, const void *, long, size_t);

/* One converter per destination, instantiated for every source machine type. */
#define OXA_CONVERTERS(fn)                                                               \
  {                                                                                      \
    nullptr, fn<uint8_t>, fn<int8_t>, fn<uint16_t>, fn<int16_t>, fn<uint32_t>,           \
        fn<int32_t>, fn<uint32_t>, fn<int32_t>, fn<float>, fn<double>                    \
  }

const ConvertFn kToUnsignedShort[MTypeEnd] = OXA_CONVERTERS(to_unsigned_short);
const ConvertFn kToShort[MTypeEnd] = OXA_CONVERTERS(to_short);
const ConvertFn kToInt32[MTypeEnd] = OXA_CONVERTERS(to_int32);
const ConvertFn kToFloat[MTypeEnd] = OXA_CONVERTERS(to_float);
const ConvertFn kToDouble[MTypeEnd] = OXA_CONVERTERS(to_double);

#undef OXA_CONVERTERS

/* Destinations that can be converted to, by machine type, with the name
 * of the member that does it. */
const ConvertFn *converters_to(int mtype_dest, const char **name) {
  switch (mtype_dest) {
  case MUnsignedShort:
    *name = "Convert2UnsignedShort";
    return kToUnsignedShort;
  case MShort:
    *name = "Convert2Short";
    return kToShort;
  case MInteger:
    *name = "Convert2Integer";
    return kToInt32;
  case MLong:
    *name = "Convert2Long";
    return kToInt32;
  case MFloat:
    *name = "Convert2Float";
    return kToFloat;
  case MDouble:
    *name = "Convert2Double";
    return kToDouble;
  default:
    *name = "";
    return nullptr;
  }
}

#if defined(__x86_64__) || defined(__i386__)
/* Byte swapping of 2-, 4- and 8-byte elements with one byte shuffle per
 * vector, on processors that have it (the mask of 1-byte elements copies).
 * n counts elements; only whole vectors are done, the rest is left to the
 * caller.  Each returns the number of elements done. */
__attribute__((target("ssse3"))) __m128i shuffle_mask_128(size_t item) {
  if (item == 1)
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  if (item == 2)
    return _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  if (item == 4)
    return _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
}

__attribute__((target("ssse3"))) size_t
bswap_ssse3(unsigned char *d, const unsigned char *s, size_t item, size_t n) {
  const __m128i mask = shuffle_mask_128(item);
  size_t bytes = (n * item) & ~size_t{15};
  for (size_t k = 0; k < bytes; k += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + k), _mm_shuffle_epi8(x, mask));
  }
  return bytes / item;
}

/* With streaming stores the result bypasses the caches: for arrays larger
 * than the caches this saves reading every destination line before it is
 * written.  The destination must then be 32-byte aligned. */
template <bool Streaming>
__attribute__((target("avx2"))) size_t
bswap_avx2(unsigned char *d, const unsigned char *s, size_t item, size_t n) {
  const __m256i mask = _mm256_broadcastsi128_si256(shuffle_mask_128(item));
  size_t bytes = (n * item) & ~size_t{31};
  for (size_t k = 0; k < bytes; k += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + k));
    x = _mm256_shuffle_epi8(x, mask);
    if (Streaming)
      _mm256_stream_si256(reinterpret_cast<__m256i *>(d + k), x);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + k), x);
  }
  if (Streaming) _mm_sfence();
  return bytes / item;
}

using oxacpu::has_avx2;
using oxacpu::has_ssse3;

/* Swaps what the vector units of this processor can do; returns the
 * number of elements done. */
size_t bswap_vector(unsigned char *d, const unsigned char *s, size_t item, size_t n) {
  if (item != 2 && item != 4 && item != 8) return 0;
  if (has_avx2()) return bswap_avx2<false>(d, s, item, n);
  if (has_ssse3()) return bswap_ssse3(d, s, item, n);
  return 0;
}
/* floor(v + 0.5 + offset) clipped to [lo, hi] for 4 values, the steps of
 * rounded_clip in the same order, in double: the two additions, floor, the
 * lower clip by an ordered comparison, the upper one by a negated one (a
 * NaN goes to hi); the results are whole numbers within 32 bits. */
__attribute__((target("avx2"))) inline __m128i
round_clip_4(__m256d x, __m256d half, __m256d off, __m256d lo, __m256d hi) {
  __m256d t = _mm256_floor_pd(_mm256_add_pd(_mm256_add_pd(x, half), off));
  t = _mm256_blendv_pd(t, lo, _mm256_cmp_pd(t, lo, _CMP_LT_OQ));
  t = _mm256_blendv_pd(hi, t, _mm256_cmp_pd(t, hi, _CMP_LE_OQ));
  return _mm256_cvttpd_epi32(t);
}

/* Eight floats at a time: converted to double exactly, rounded and clipped,
 * stored as 32-bit integers or packed to 16 bits (within range, so the
 * saturating packs change nothing).  Front to back, a vector read before
 * it is stored: safe in place, as the destination elements are no wider. */
template <typename Out>
__attribute__((target("avx2"))) size_t
float_to_integer_avx2(unsigned char *d, const unsigned char *s, size_t n, double offset,
                      double lo, double hi) {
  const __m256d half = _mm256_set1_pd(0.5), off = _mm256_set1_pd(offset);
  const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v = _mm256_loadu_ps(reinterpret_cast<const float *>(s + i * 4));
    const __m128i a =
        round_clip_4(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), half, off, vlo, vhi);
    const __m128i b =
        round_clip_4(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), half, off, vlo, vhi);
    if (sizeof(Out) == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i * 4), a);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i * 4 + 16), b);
    } else if (std::is_signed<Out>::value) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i * 2), _mm_packs_epi32(a, b));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i * 2), _mm_packus_epi32(a, b));
    }
  }
  return i;
}

template <typename Out, typename In>
size_t float_to_integer_vector(void *d, const void *s, size_t n, double offset, double lo,
                               double hi) {
  if (!std::is_same<In, float>::value || !vector_conversions || !has_avx2()) return 0;
  return float_to_integer_avx2<Out>(static_cast<unsigned char *>(d),
                                    static_cast<const unsigned char *>(s), n, offset, lo,
                                    hi);
}
#else
size_t bswap_vector(unsigned char *, const unsigned char *, size_t, size_t) {
  return 0;
}

template <typename Out, typename In>
size_t float_to_integer_vector(void *, const void *, size_t, double, double, double) {
  return 0;
}
#endif

[[noreturn]] void severe_null(const char *fname) {
  oxa_diag("SEVERE: %s: NULL pointer\n", fname);
  exit(255);
}

void show_line(const char *left, size_t lsize, const char *right, size_t rsize) {
  printf(" %15s (%5lu bytes) = %15s (%5lu bytes)\n", left,
         static_cast<unsigned long>(lsize), right, static_cast<unsigned long>(rsize));
}

} // namespace

const char *oxa_datatype2string(int datatype) {
  const DataTypeRecord *r = record_of(kDataTypes, datatype);
  return r ? r->name : kDataTypes[DTypeInvalid].name;
}

const char *oxa_byteorder2string(int byteorder) {
  return name_of(BOrderStrings, byteorder, kBOrderWritable + 1);
}

const char *oxa_compression2string(int compression) {
  const CompressionRecord *r = record_of(kCompressions, compression);
  return r ? r->name : kCompressions[DCompressionInvalid].name;
}

const char *MachineType2String(int mtype) {
  const MachineTypeRecord *r = record_of(kMachineTypes, mtype);
  return r ? r->name : kMachineTypes[MTypeInvalid].name;
}
const char *DBClass2String(int dbclass) {
  return name_of(DBClassStrings, dbclass);
}
const char *DBInstance2String(int dbinstance) {
  return name_of(DBInstanceStrings, dbinstance);
}

int oxa_string2datatype(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        int code = find_name_or_alias(kDataTypes, comparable(text));
        return code < 0 ? DTypeInvalid : code;
      },
      [&]() -> int { return 0; });
}

int oxa_string2byteorder(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        int code = find_in(BOrderStrings, comparable(text));
        return code < 0 ? BOrderInvalid : code;
      },
      [&]() -> int { return 0; });
}

int oxa_string2compression(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        std::string key = comparable(text);
        int code = find_name_or_alias(kCompressions, key);
        if (code < 0)
          code = find_record(kCompressions, key,
                             [](const CompressionRecord &r) { return r.number; });
        return code < 0 ? DCompressionInvalid : code;
      },
      [&]() -> int { return 0; });
}

int String2MachineType(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        int code = find_record(kMachineTypes, comparable(text),
                               [](const MachineTypeRecord &r) { return r.name; });
        return code < 0 ? MTypeInvalid : code;
      },
      [&]() -> int { return 0; });
}

int String2DBClass(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        int code = find_in(DBClassStrings, comparable(text));
        return code < 0 ? 0 : code;
      },
      [&]() -> int { return 0; });
}

int String2DBInstance(const char *text) {
  return oxanothrow::guard(
      [&]() -> int {
        int code = find_in(DBInstanceStrings, comparable(text));
        return code < 0 ? 0 : code;
      },
      [&]() -> int { return 0; });
}

size_t oxa_data_sizeof(int datatype) {
  const DataTypeRecord *r = record_of(kDataTypes, datatype);
  return r ? r->size : 0;
}

size_t oxa_machine_sizeof(int mtype) {
  const MachineTypeRecord *r = record_of(kMachineTypes, mtype);
  return r ? r->size : 0;
}

int oxa_datatype2machinetype(int datatype) {
  const DataTypeRecord *r = record_of(kDataTypes, datatype);
  return r ? r->mtype : MTypeInvalid;
}

int oxa_datatype_writable(int datatype) {
  const DataTypeRecord *r = record_of(kDataTypes, datatype);
  const char *member;
  return r && r->code != DTypeInvalid && converters_to(r->mtype, &member) ? 1 : 0;
}

int oxa_machinetype2datatype(int mtype) {
  const MachineTypeRecord *r = record_of(kMachineTypes, mtype);
  return r ? r->datatype : DTypeInvalid;
}

void oxa_bswap(void *dest, const void *src, size_t item, size_t n) {
  if (!dest || !src) severe_null("oxa_bswap");
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  size_t done = bswap_vector(d, s, item, n);
  d += done * item;
  s += done * item;
  n -= done;
  switch (item) {
  case 0:
  case 1:
    if (d != s && item) memmove(d, s, n);
    return;
  case 2: {
    /* four elements per 64-bit word: swap the bytes of every 16-bit lane */
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      uint64_t x = load<uint64_t>(s + 2 * i);
      x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
      store(d + 2 * i, x);
    }
    for (; i < n; i++)
      store(d + 2 * i, __builtin_bswap16(load<uint16_t>(s + 2 * i)));
    return;
  }
  case 4: {
    /* two elements per 64-bit word: reversing the word also exchanges the
     * two elements, the rotation puts them back */
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
      uint64_t x = __builtin_bswap64(load<uint64_t>(s + 4 * i));
      store(d + 4 * i, (x >> 32) | (x << 32));
    }
    for (; i < n; i++)
      store(d + 4 * i, __builtin_bswap32(load<uint32_t>(s + 4 * i)));
    return;
  }
  case 8:
    for (size_t i = 0; i < n; i++)
      store(d + 8 * i, __builtin_bswap64(load<uint64_t>(s + 8 * i)));
    return;
  default:
    for (size_t i = 0; i < n; i++, d += item, s += item) {
      /* swap pairwise from both ends; reading both before writing keeps
       * dest == src safe */
      for (size_t a = 0; a < (item + 1) / 2; a++) {
        size_t b = item - 1 - a;
        unsigned char x = s[a], y = s[b];
        d[a] = y;
        d[b] = x;
      }
    }
  }
}

void oxaio::bswap_streaming(void *dest, const void *src, size_t item, size_t n) {
  if (!dest || !src) severe_null("bswap_streaming");
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
#if defined(__x86_64__) || defined(__i386__)
  if ((item == 1 || item == 2 || item == 4 || item == 8) && has_avx2()) {
    /* whole elements up to the first 32-byte boundary of dest, if there is one */
    size_t misalign = reinterpret_cast<uintptr_t>(d) % 32;
    size_t head = misalign ? 32 - misalign : 0;
    if (head % item == 0 && head / item <= n) {
      oxa_bswap(d, s, item, head / item);
      d += head;
      s += head;
      n -= head / item;
      size_t done = bswap_avx2<true>(d, s, item, n);
      d += done * item;
      s += done * item;
      n -= done;
    }
  }
#endif
  oxa_bswap(d, s, item, n);
}

void oxaio::oxa_set_vector_conversions(bool on) {
  vector_conversions = on;
}

int oxa_machine2machine(void *dest, int mtype_dest, const void *src, long value_offset,
                        int mtype_src, size_t n) {
  if (!dest || !src) severe_null("oxa_machine2machine");
  const char *member;
  const ConvertFn *to = converters_to(mtype_dest, &member);
  if (oxaio_debug_level) {
    oxa_showmachinetypes(1);
    printf("Conversion of %s to %s\n", MachineType2String(mtype_src),
           MachineType2String(mtype_dest));
    if (to) printf("%s\n", member);
  }
  if (!to || mtype_src < 1 || mtype_src >= MTypeEnd) return -1;
  /* the same element kind without offset: nothing to compute */
  if (value_offset == 0 &&
      oxa_machinetype2datatype(mtype_dest) == oxa_machinetype2datatype(mtype_src)) {
    if (dest != src) memmove(dest, src, n * oxa_machine_sizeof(mtype_src));
    return 0;
  }
  to[mtype_src](dest, src, value_offset, n);
  return 0;
}

void oxa_showdatatypes(int full) {
  return oxanothrow::guard(
      [&]() -> void {
        if (full) printf(" %15s               = %15s\n", "DataType", "MachineType");
        for (int code = 1; code < DTypeEnd; code++) {
          int mtype = oxa_datatype2machinetype(code);
          if (!full && mtype == MTypeInvalid) continue;
          show_line(oxa_datatype2string(code), oxa_data_sizeof(code),
                    MachineType2String(mtype), oxa_machine_sizeof(mtype));
        }
      },
      [&]() -> void { return; });
}

void oxa_showmachinetypes(int full) {
  return oxanothrow::guard(
      [&]() -> void {
        if (full) printf(" %15s               = %15s\n", "MachineType", "DataType");
        for (int mtype = 1; mtype < MTypeEnd; mtype++) {
          int code = oxa_machinetype2datatype(mtype);
          if (!full && code == DTypeInvalid) continue;
          show_line(MachineType2String(mtype), oxa_machine_sizeof(mtype),
                    oxa_datatype2string(code), oxa_data_sizeof(code));
        }
      },
      [&]() -> void { return; });
}
