// bslorder_test.cpp: the byte order of BSL data sets judged from their
// values: the rule on small arrays of words, sets written in both orders,
// sets that cannot tell, headers whose order flag lies, and the five real
// sets; and the read of a memory file's first bytes that it rests on.
// SPDX-License-Identifier: MIT
#include "oxapack/bslorder.h"

#include "oxapack/bslio.h"
#include "oxapack/oxaio.h"
#include "tests/test_util.h"
#include "tools/bslwrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

/* The bytes of `values` stored in byte order `order`. */
std::vector<unsigned char> stored(const std::vector<float> &values, int order) {
  std::vector<unsigned char> bytes;
  for (float v : values) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int j = 0; j < 4; j++)
      bytes.push_back(static_cast<unsigned char>(
          u >> (order == BOrderLowByteFirst ? 8 * j : 24 - 8 * j)));
  }
  return bytes;
}

int order_of(const std::vector<float> &values, int order) {
  std::vector<unsigned char> bytes = stored(values, order);
  BslOrderEvidence e{};
  bsl_order_evidence(bytes.data(), values.size(), &e);
  return bsl_order_of(&e);
}

/* n values from a generator of index i. */
template <typename F> std::vector<float> values(size_t n, F f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = f(i);
  return v;
}

float counts(size_t i) {
  return static_cast<float>(100 + (i * 37) % 5000);
}

/* Values with a full mantissa: their other order lands anywhere. */
float smooth(size_t i) {
  return 1.0f + 0.001f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
}

TEST(BslOrder, TheRuleOnArraysOfValues) {
  const float nan = std::nanf("");
  const struct {
    const char *what;
    std::vector<float> values;
    bool decides; /* else the data do not tell */
  } cases[] = {
      {"detector counts", values(1000, counts), true},
      {"values with a full mantissa", values(1000, smooth), true},
      {"counts with dummies -1 in gaps",
       values(1000, [](size_t i) { return i % 10 == 0 ? -1.0f : counts(i); }), true},
      {"counts with NaN dummies, which count in neither order",
       values(1000, [nan](size_t i) { return i % 3 == 0 ? nan : counts(i); }), true},
      {"all zeros", std::vector<float>(1000, 0.0f), false},
      /* -0 has a sign bit: read in the other order it is a denormal */
      {"negative zeros", std::vector<float>(1000, -0.0f), true},
      {"too few values", values(15, counts), false},
      {"zeros with too few values among them",
       values(1000, [](size_t i) { return i < 10 ? counts(i) : 0.0f; }), false},
      /* 0x01010101 and the like read the same in both orders */
      {"words that read the same both ways",
       std::vector<float>(100,
                          [] {
                            float f;
                            const uint32_t u = 0x3f80803fu; /* 1.0039 both ways */
                            std::memcpy(&f, &u, 4);
                            return f;
                          }()),
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(order_of(c.values, BOrderLowByteFirst), c.decides ? BOrderLowByteFirst : 0);
    EXPECT_EQ(order_of(c.values, BOrderHighByteFirst),
              c.decides ? BOrderHighByteFirst : 0);
  }
}

TEST(BslOrder, EvidenceAddsUp) {
  std::vector<unsigned char> low = stored(values(40, counts), BOrderLowByteFirst);
  BslOrderEvidence e{};
  bsl_order_evidence(low.data(), 20, &e);
  bsl_order_evidence(low.data() + 80, 20, &e);
  EXPECT_EQ(e.values, 40u);
  EXPECT_EQ(e.low_ok, 40u);
  EXPECT_EQ(e.high_ok, 0u);
  bsl_order_evidence(nullptr, 5, &e);
  EXPECT_EQ(e.values, 40u);
  EXPECT_EQ(bsl_order_of(nullptr), 0);
}

class BslOrderSets : public ::testing::Test {
protected:
  std::string make(const std::string &name, const BslWriteSet &set) {
    std::string p = dir_.path(name), error;
    EXPECT_TRUE(bslwrite_set(p, set, &error)) << error;
    return p;
  }
  testutil::ScratchDir dir_;
};

BslWriteSet set_of(int order, std::vector<BslWriteMemory> memories) {
  BslWriteSet set;
  set.byte_order = order;
  set.memories = std::move(memories);
  return set;
}

BslWriteMemory frames(long d1, long d2, long n) {
  return bslwrite_frame_memory(d1, d2, n);
}

BslWriteMemory zeros(long d1, long d2) {
  BslWriteMemory m = frames(d1, d2, 1);
  m.values = {0.0f};
  return m;
}

TEST_F(BslOrderSets, SetsOfBothOrders) {
  for (int order : {BOrderLowByteFirst, BOrderHighByteFirst}) {
    SCOPED_TRACE(order);
    const struct {
      const char *name;
      BslWriteSet set;
      int found;
    } cases[] = {
        {"A00000.BSL",
         set_of(order, {frames(16, 8, 3), bslwrite_value_memory(3, 3, false),
                        bslwrite_value_memory(4, 3, true)}),
         order},
        /* the order flag (fourth indicator number) says the other order */
        {"F00000.BSL",
         [&] {
           BslWriteSet s = set_of(order, {frames(16, 8, 2)});
           s.memories[0].extra[0] = order == BOrderLowByteFirst ? 0 : 1;
           return s;
         }(),
         order},
        /* frames of zeros alone cannot tell */
        {"Z00000.BSL", set_of(order, {zeros(64, 64)}), 0},
        /* a frame memory of one zero value, its scaler memory tells (as in
         * the real set a05000.619), a missing third memory file is left out */
        {"S00000.BSL",
         [&] {
           BslWriteSet s = set_of(
               order, {zeros(1, 1), bslwrite_value_memory(32, 1, false), zeros(1, 4)});
           s.memories[2].no_file = true;
           return s;
         }(),
         order},
        /* a single count is too little; frames of a few values each are
         * looked at together */
        {"T00000.BSL", set_of(order, {frames(1, 1, 1)}), 0},
        {"U00000.BSL", set_of(order, {frames(4, 1, 5)}), order},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      BslOrderEvidence e{};
      EXPECT_EQ(bsl_detect_byteorder(make(c.name, c.set).c_str(), &e), c.found)
          << e.values << " values, " << e.low_ok << " low, " << e.high_ok << " high";
    }
  }
}

TEST_F(BslOrderSets, NoBslHeaderIsNoVerdict) {
  std::string notes = dir_.path("notes.txt");
  FILE *f = std::fopen(notes.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("hello\n", f);
  std::fclose(f);
  std::string fifo = dir_.path("fifo.bsl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string &name : {notes, fifo, dir_.path("missing.bsl"), dir_.dir()}) {
    SCOPED_TRACE(name);
    BslOrderEvidence e{1, 1, 1};
    EXPECT_EQ(bsl_detect_byteorder(name.c_str(), &e), -1);
    EXPECT_EQ(e.values, 0u);
  }
  EXPECT_EQ(bsl_detect_byteorder(nullptr, nullptr), -1);
}

TEST_F(BslOrderSets, ReadingTheStartOfAMemoryFile) {
  BslWriteSet set =
      set_of(BOrderHighByteFirst, {frames(4, 2, 3), frames(4, 2, 1), frames(3, 1, 1)});
  set.memories[1].no_file = true;
  set.memories[2].file_name = "NODOT";
  std::string header = make("R00000.BSL", set);
  ASSERT_EQ(std::rename(dir_.path("NODOT").c_str(), dir_.path("NODOT.").c_str()), 0);
  int s = open_bsl_file(header.c_str(), "read");
  ASSERT_GE(s, 0);
  unsigned char buffer[64];
  size_t got = 99;
  int reason = -1;
  /* the start of the frames, as stored, no more than they hold */
  EXPECT_EQ(bsl_read_memory_start(s, 1, buffer, sizeof buffer, &got, &reason), 0);
  EXPECT_EQ(got, 64u);
  EXPECT_EQ(reason, 0);
  unsigned char all[200];
  EXPECT_EQ(bsl_read_memory_start(s, 1, all, sizeof all, &got, &reason), 0);
  EXPECT_EQ(got, 96u);
  EXPECT_EQ(std::memcmp(
                buffer,
                stored({bslwrite_pixel_value(1, 1, 0, 0, 4)}, BOrderHighByteFirst).data(),
                4),
            0);
  EXPECT_EQ(bsl_read_memory_start(s, 1, buffer, 6, &got, nullptr), 0);
  EXPECT_EQ(got, 6u);
  /* only opened */
  EXPECT_EQ(bsl_read_memory_start(s, 1, nullptr, 0, &got, &reason), 0);
  EXPECT_EQ(got, 0u);
  /* the missing file says so */
  EXPECT_EQ(bsl_read_memory_start(s, 2, buffer, sizeof buffer, &got, &reason), -1);
  EXPECT_EQ(reason, ENOENT);
  char message[512];
  EXPECT_NE(std::string(bsl_error_message(message, sizeof message)).find("R00002.BSL"),
            std::string::npos)
      << message;
  /* the name without a full stop is found with one */
  EXPECT_EQ(bsl_read_memory_start(s, 3, buffer, sizeof buffer, &got, &reason), 0);
  EXPECT_EQ(got, 12u);
  /* no such memory, no buffer */
  EXPECT_EQ(bsl_read_memory_start(s, 4, buffer, sizeof buffer, &got, &reason), -1);
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(bsl_read_memory_start(s, 1, nullptr, 8, &got, &reason), -1);
  close_bsl_file(s);
  EXPECT_EQ(bsl_read_memory_start(s, 1, buffer, sizeof buffer, &got, &reason), -1);
}

TEST(BslOrderRealSets, EachInItsTrueOrder) {
  REQUIRE_SAMPLES(dir);
  for (const testutil::SampleSet &set : testutil::sample_sets()) {
    SCOPED_TRACE(set.header);
    EXPECT_EQ(bsl_detect_byteorder((dir + "/" + set.header).c_str(), nullptr),
              set.byte_order);
  }
}

} // namespace
