/*
 * bslorder.cpp: the byte order of a BSL data set, judged from the values
 * at the start of the frames of each of its memories.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/bslorder.h"

#include "oxapack/bslio.h"
#include "oxapack/oxaio.h"
#include "oxapack/nothrow_int.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

/* Bytes of one value. */
constexpr size_t kValueBytes = 4;
/* Shares of the values that count: at most this many per hundred may be
 * implausible in the order chosen, at least that many in the other. */
constexpr unsigned long long kOwnOrderBadPercent = 2;
constexpr unsigned long long kOtherOrderBadPercent = 10;

bool plausible(uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  if (!std::isfinite(v)) return false;
  const double a = std::fabs(static_cast<double>(v));
  return a == 0.0 || (a >= kBslPlausibleMin && a <= kBslPlausibleMax);
}

uint32_t low_first(const unsigned char *b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint32_t high_first(const unsigned char *b) {
  return static_cast<uint32_t>(b[3]) | static_cast<uint32_t>(b[2]) << 8 |
         static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[0]) << 24;
}

/* A share of `bad` among `n` of at most, or at least, `percent` per hundred. */
bool at_most(unsigned long long bad, unsigned long long n, unsigned long long percent) {
  return bad * 100 <= n * percent;
}

bool at_least(unsigned long long bad, unsigned long long n, unsigned long long percent) {
  return bad * 100 >= n * percent;
}

} // namespace

void bsl_order_evidence(const unsigned char *bytes, size_t n,
                        BslOrderEvidence *evidence) {
  if (!bytes || !evidence) return;
  for (size_t i = 0; i < n; i++) {
    const unsigned char *b = bytes + i * kValueBytes;
    const uint32_t low = low_first(b);
    if (low == 0) continue; /* reads as 0 in both orders */
    const bool low_ok = plausible(low), high_ok = plausible(high_first(b));
    if (!low_ok && !high_ok) continue;
    evidence->values++;
    if (low_ok) evidence->low_ok++;
    if (high_ok) evidence->high_ok++;
  }
}

int bsl_order_of(const BslOrderEvidence *evidence) {
  if (!evidence || evidence->values < kBslOrderMinValues) return 0;
  const unsigned long long n = evidence->values;
  const unsigned long long low_bad = n - evidence->low_ok;
  const unsigned long long high_bad = n - evidence->high_ok;
  if (at_most(low_bad, n, kOwnOrderBadPercent) &&
      at_least(high_bad, n, kOtherOrderBadPercent))
    return BOrderLowByteFirst;
  if (at_most(high_bad, n, kOwnOrderBadPercent) &&
      at_least(low_bad, n, kOtherOrderBadPercent))
    return BOrderHighByteFirst;
  return 0;
}

int bsl_detect_byteorder(const char *header, BslOrderEvidence *evidence) {
  return oxanothrow::guard(
      [&]() -> int {
        BslOrderEvidence seen{};
        if (evidence) *evidence = seen;
        /* only a regular file can be a header (a FIFO would block the open) */
        struct stat st;
        if (!header || stat(header, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        std::vector<unsigned char> sample(kBslOrderSample * kValueBytes);
        const int stream = open_bsl_file(header, "read");
        if (stream < 0) return -1;
        long first = 0, last = -1;
        if (bsl_memory_range(stream, &first, &last) == 0)
          for (long m = first; m <= last; m++) {
            size_t got = 0;
            if (bsl_read_memory_start(stream, m, sample.data(), sample.size(), &got,
                                      nullptr) == 0)
              bsl_order_evidence(sample.data(), got / kValueBytes, &seen);
          }
        close_bsl_file(stream);
        if (evidence) *evidence = seen;
        return bsl_order_of(&seen);
      },
      [&]() -> int {
        return 0; /* no room for the sample: the data do not tell */
      });
}
