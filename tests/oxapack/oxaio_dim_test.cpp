// oxaio_dim_test.cpp: element counts of dimension arrays.
// SPDX-License-Identifier: MIT
#include "oxapack/oxaio.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(OxaDimProduct, Cases) {
  struct Case {
    // The first entry gives the number of extents that follow, so {2, 3, 2} means 3 x 2.
    std::vector<long> dim;
    // -1 is expected only for overflow; a zero extent gives 0 even after LONG_MAX * LONG_MAX.
    long count;
    const char *what;
  } cases[] = {
      {{2, 3, 2}, 6, "3 x 2"},
      {{1, 7}, 7, "one dimension"},
      {{3, 4, 5, 6}, 120, "three dimensions"},
      {{2, 0, 5}, 0, "a dimension 0"},
      {{2, 5, -3}, 0, "a negative dimension"},
      {{3, LONG_MAX, LONG_MAX, 0}, 0, "empty, however large the others"},
      {{2, LONG_MAX, 2}, -1, "a product beyond long"},
      {{0}, 0, "no dimensions"},
      {{-1, 3}, 0, "a negative number of dimensions"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(oxa_dim_product(c.dim.data()), c.count) << c.what;
  // Null needs its own check, since each table row passes a non-empty vector's data.
  EXPECT_EQ(oxa_dim_product(nullptr), 0);
}

} // namespace
