// numio_units_test.cpp: the table of constants and units and its lookup.
// SPDX-License-Identifier: MIT
#include "oxapack/numio.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Looks up the longest key that begins text and gives its value, or NAN when no key does; NAN
// equals nothing, so a failed lookup also fails the EXPECT_EQ on its result. The rest is found by
// skipping the key's length in text, and stays as it was on failure.
double lookup(const char *text, std::string *rest = nullptr) {
  if (!DPConstantInit) dpconstant_init();
  DPConstant *c = nullptr;
  if (dpconstant_search(text, &c, 1) != 0) return NAN;
  if (rest) *rest = text + std::strlen(c->Key);
  return c->Value;
}

} // namespace

TEST(NumioUnits, TableHasEveryKeyInDescendingOrder) {
  dpconstant_free();
  ASSERT_EQ(dpconstant_init(), 0);
  int n = 0;
  for (DPConstant *c = DPConstantRoot; c; c = c->Next, ++n) {
    if (c->Next) {
      // A result above 0 rules out duplicate keys as well as wrong order. In this order a key
      // stands before its own prefixes, as "mm2" before "mm", so a walk from the root meets the
      // longer one first.
      EXPECT_GT(std::strcmp(c->Key, c->Next->Key), 0) << c->Key;
    }
    EXPECT_EQ(c->Next ? c->Next->Previous : c, c);
  }
  EXPECT_EQ(n, 595);
}

// The values are compared exactly. Some are written as products, such as 0.001 * 1e-3 for "mg",
// because a rounded product can differ in its last bit from the literal 1e-6.
TEST(NumioUnits, ValuesAsTabled) {
  struct {
    const char *key;
    double value;
  } cases[] = {
      {"inf", DBL_MAX},
      {"gamma", 0.5772156649015329},
      {"pi", 3.141592653589793},
      {"e", 2.718281828459045},
      {"deg", M_PI / 180},
      {"arcsec", 4.84813681109536e-06},
      {"k", 1.3806505e-23},
      {"h", 6.6260693e-34},
      {"c", 299792458.0},
      {"e0", 8.854187817620389e-12},
      {"min", 60},
      {"hr", 3600},
      {"d", 86400},
      {"hs", 100},
      {"ms", 1e-3},
      {"ys", 1e-24},
      {"Ys", 1e24},
      {"kg", 1},
      {"g", 0.001},
      {"mg", 0.001 * 1e-3},
      {"dm", 0.1},
      {"mm", 0.001},
      {"km", 1000},
      {"mm2", 1e-6},
      {"km2", 1e6},
      {"m2", 1},
      {"cm3", 1e-6},
      {"zm3", 1e-63},
      {"ym2", 1e-48},
      {"ms2", 1e-6},
      {"G", 1e-4},
      {"kG", 0.0001 * 1e3},
      {"ml", 0.001 * 1e-3},
      {"keV", 1.60217653e-19 * 1e3},
      {"kcal", 4.1868 * 1e3},
      {"mbar", 100000.0 * 1e-3},
      {"psi", 6894.757293168361},
      {"atm", 101325},
      {"at", 98066.5},
      {"a", 100},
      {"ha", 10000},
      {"kn", 0.5144444444444445},
      {"kN", 1000},
      {"degF", 0.5555555555555556},
      {"degC", 1},
      {"kByte", 1000},
      {"MiByte", 1048576.0},
      {"YiByte", std::ldexp(1.0, 80)},
      {"GOhm", 1e9},
      {"MHz", 1e6},
      {"mol", 1},
      {"kmol", 1000},
      {"eV", 1.60217653e-19},
      {"Torr", 133.3224},
  };
  for (auto &c : cases) {
    DPConstant *entry = nullptr;
    if (!DPConstantInit) dpconstant_init();
    ASSERT_EQ(dpconstant_search(c.key, &entry, 0), 0) << c.key;
    EXPECT_EQ(entry->Value, c.value) << c.key;
  }
}

// With 1 as its last argument the search accepts text after the key. "zm2" gives "zm" with "2"
// left over because there is no such key, while "zm3" is a key and is taken whole.
TEST(NumioUnits, LongestCaseSensitivePrefix) {
  struct {
    const char *text, *key, *rest;
  } cases[] = {
      {"zm2", "zm", "2"}, {"zm3", "zm3", ""}, {"mm2x", "mm2", "x"},   {"min", "min", ""},
      {"psi", "psi", ""}, {"ps", "ps", ""},   {"atm", "atm", ""},     {"at", "at", ""},
      {"eV", "eV", ""},   {"e+1", "e", "+1"}, {"gamma", "gamma", ""}, {"ga", "ga", ""},
      {"gx", "g", "x"},   {"hs", "hs", ""},   {"h", "h", ""},         {"hr", "hr", ""},
      {"kn", "kn", ""},   {"kN", "kN", ""},   {"degCx", "degC", "x"}, {"deg", "deg", ""},
      {"pix", "pi", "x"}, {"m_s", "m", "_s"},
  };
  for (auto &c : cases) {
    std::string rest;
    double v = lookup(c.text, &rest);
    DPConstant *exact = nullptr;
    ASSERT_EQ(dpconstant_search(c.key, &exact, 0), 0) << c.key;
    EXPECT_EQ(v, exact->Value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  for (const char *text : {"", "x", "Zz", "_m", "1m", "Q"}) {
    DPConstant *c = nullptr;
    EXPECT_EQ(dpconstant_search(text, &c, 1), -1) << text;
    EXPECT_EQ(c, nullptr);
  }
}

TEST(NumioUnits, InsertOverwritesAndRebuildKeepsValues) {
  ASSERT_EQ(dpconstant_init(), 0);
  DPConstant *c = nullptr;
  // Inserting a key that is already there changes its value and adds no second entry, which the
  // count of 595 after the rebuild confirms.
  ASSERT_EQ(dpconstant_insert(nullptr, nullptr, "mm", 5.0, &c), 0);
  EXPECT_EQ(c->Value, 5.0);
  ASSERT_EQ(dpconstant_init(), 0); // building again restores the definitions
  ASSERT_EQ(dpconstant_search("mm", &c, 0), 0);
  EXPECT_EQ(c->Value, 0.001);
  int n = 0;
  for (DPConstant *e = DPConstantRoot; e; e = e->Next)
    ++n;
  EXPECT_EQ(n, 595);
  // Base units too long for their prefixed forms are refused.
  std::string longname(65, 'q');
  // The name has 65 characters here; the next call skips one and passes 64, which is already too
  // long for dpconstant_insert_unit2.
  EXPECT_EQ(dpconstant_insert_unit(nullptr, nullptr, longname.c_str(), 1.0), -1);
  EXPECT_EQ(dpconstant_insert_unit2(nullptr, nullptr, longname.c_str() + 1, 1.0), -1);
}

TEST(NumioUnits, DescriptiveTextsOnlyWithDebug) {
  dpconstant_free();
  ASSERT_EQ(dpconstant_init(), 0);
  DPConstant *c = nullptr;
  ASSERT_EQ(dpconstant_search("mm", &c, 0), 0);
  EXPECT_EQ(c->Quantity, nullptr);
  // The table was built with debugging off, so its entry has no texts. Debugging has to be on
  // before the insert, which then both stores the texts and prints the line compared below.
  numio_debug(1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(dpconstant_insert("length", "m", "mm", 0.001, &c), 0);
  ASSERT_EQ(dpconstant_search("mm", &c, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  numio_debug(0);
  ASSERT_NE(c->Quantity, nullptr);
  EXPECT_STREQ(c->Quantity, "length");
  EXPECT_EQ(out, "  mm = 0.001 m (length)\n");
}
