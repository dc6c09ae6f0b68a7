// raster_test.cpp: orientation numbers, orders, products, inverses and array
// reordering, checked against a model that moves index tuples.
// SPDX-License-Identifier: MIT
#include "oxapack/raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using Order = std::vector<long>;

// Element 0 of an order is its dimension count and elements 1 to n are signed axis numbers counted
// from 1. A number the library refuses comes back as an empty vector, which the tests check with
// empty(). The -99 fill makes an element the library leaves unwritten show up in a comparison.
Order order_of(long n, long number) {
  Order o(static_cast<size_t>(n) + 1, -99);
  if (!raster_number2order(o.data(), o.size(), n, number)) return {};
  return o;
}

// The model: an order maps a stored index tuple v to the normal one w with
// w[|o[i]|] = sign(o[i]) * v[i] (the signs applied to 1-based values).
std::vector<long> move_tuple(const Order &o, const std::vector<long> &v) {
  std::vector<long> w(v.size(), 0);
  for (size_t i = 1; i < o.size(); i++) {
    long j = o[i] < 0 ? -o[i] : o[i];
    // Axis numbers start at 1 and the vectors at 0, hence both subtractions. With o = {2, 2, -1}
    // and v = (1, 2), the 1 goes to position 2 and the 2 goes negated to position 1, giving (-2,
    // 1).
    w[static_cast<size_t>(j) - 1] = (o[i] < 0 ? -1 : 1) * v[i - 1];
  }
  return w;
}

// The values 1 to n are distinct and nonzero, so each moved element still shows which axis it came
// from and whether its sign was flipped. A 0 would hide the sign.
std::vector<long> probe(long n) {
  std::vector<long> v;
  for (long i = 1; i <= n; i++)
    v.push_back(i);
  return v;
}

// The expected counts are 2^n * n!, the number of signed permutations of n axes: for n = 3, 8 * 6
// = 48. Ten dimensions and negative counts give 0, the value that stands for no valid number.
TEST(RasterNumbers, CountsOfOrientations) {
  const long expected[] = {1, 2, 8, 48, 384, 3840, 46080, 645120, 10321920, 185794560};
  for (long n = 0; n <= 9; n++)
    EXPECT_EQ(raster_numbers(n), expected[n]) << n;
  EXPECT_EQ(raster_numbers(10), 0);
  EXPECT_EQ(raster_numbers(-1), 0);
}

TEST(RasterNumbers, TwoDimensionalTable) {
  // Row r holds the two axes of orientation r. Row 0 is only a filler, because numbering starts at
  // 1.
  const long table[9][2] = {{0, 0}, {1, 2},  {-1, 2}, {1, -2}, {-1, -2},
                            {2, 1}, {2, -1}, {-2, 1}, {-2, -1}};
  for (long r = 1; r <= 8; r++) {
    Order o = order_of(2, r);
    ASSERT_EQ(o.size(), 3u) << r;
    EXPECT_EQ(o[1], table[r][0]) << r;
    EXPECT_EQ(o[2], table[r][1]) << r;
    // the same numbers in 3-D with +3, and 9..16 with -3
    EXPECT_EQ(order_of(3, r), (Order{3, table[r][0], table[r][1], 3}));
    EXPECT_EQ(order_of(3, r + 8), (Order{3, table[r][0], table[r][1], -3}));
  }
}

TEST(RasterNumbers, EdgeCases) {
  EXPECT_EQ(order_of(2, 6), (Order{2, 2, -1}));
  // A negative number names the inverse orientation, so -6 yields the order of 7.
  EXPECT_EQ(order_of(2, -6), (Order{2, -2, 1}));
  EXPECT_EQ(order_of(3, 9), (Order{3, 1, 2, -3}));
  EXPECT_EQ(order_of(3, 48), (Order{3, -3, -2, -1}));
  EXPECT_TRUE(order_of(2, 9).empty());
  EXPECT_TRUE(order_of(2, 0).empty());
  const long o321[] = {3, 3, 2, 1};
  // Each block of eight numbers shares its last axis in 3-D. 37 = 4 * 8 + 5 lies in the fifth
  // block, whose last axis is +1, and 5 is the 2-D swap {2, 1} applied to the remaining axes 2 and
  // 3, hence 3, 2, 1.
  EXPECT_EQ(raster_order2number(o321), 37);
  long o10[11] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(raster_order2number(o10), 1);
  o10[9] = 10;
  o10[10] = 9;
  // A 10-D order has a number only while its tenth axis stays in place, so swapping the last two
  // axes gives 0.
  EXPECT_EQ(raster_order2number(o10), 0);
  // 10 dimensions: the first nine behave as in 9-D, the tenth stays
  EXPECT_EQ(order_of(10, 2), (Order{10, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // not signed permutations
  const long bad[][4] = {{3, 1, 1, 2}, {3, 1, 2, 4}, {3, 0, 1, 2}, {3, -2, 2, 1}};
  // In turn: an axis used twice, an axis beyond the dimension count, an axis 0, and the same axis
  // used with both signs.
  for (const auto &b : bad)
    EXPECT_EQ(raster_order2number(b), 0);
  // a caller's buffer that is too short
  long small[2];
  // An order of n dimensions needs n + 1 elements because of the leading count, so 2 are one
  // short.
  EXPECT_EQ(raster_number2order(small, 2, 2, 1), nullptr);
  // allocated result
  long *p = raster_number2order(nullptr, 0, 2, 7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], -2);
  EXPECT_EQ(p[2], 1);
  // With no buffer passed in, the result is allocated and belongs to the caller, who releases it
  // with free.
  free(p);
}

TEST(RasterNumbers, NumberAndOrderAreInverse) {
  for (long n = 1; n <= 9; n++) {
    std::vector<long> o(static_cast<size_t>(n) + 1);
    // 997 is a prime larger than 9, so it shares no factor with the block sizes 8, 48, 384 and so
    // on. The sample therefore doesn't keep landing on the same place within the blocks.
    long step = n <= 6 ? 1 : 997; // all of them up to 6-D, a sample beyond
    for (long r = 1; r <= raster_numbers(n); r += step) {
      ASSERT_NE(raster_number2order(o.data(), o.size(), n, r), nullptr) << n << " " << r;
      ASSERT_EQ(raster_order2number(o.data()), r) << n;
    }
  }
  std::vector<long> o(10);
  // 10321921 is one more than the count for eight dimensions, so it is the first number that moves
  // or flips the ninth axis. 185794560 is the last valid number.
  for (long r : {1L, 2L, 12345L, 10321921L, 99999999L, 185794560L}) {
    ASSERT_NE(raster_number2order(o.data(), o.size(), 9, r), nullptr);
    EXPECT_EQ(raster_order2number(o.data()), r);
  }
}

// Products and inverses against the index-tuple model, every pair in 2-D
// and 3-D.
TEST(RasterAlgebra, MultiplicationAndInversionMatchModel) {
  for (long n = 2; n <= 3; n++) {
    long count = raster_numbers(n);
    std::vector<long> v = probe(n);
    for (long a = 1; a <= count; a++) {
      Order ao = order_of(n, a);
      Order inv = order_of(n, raster_inversion(a));
      ASSERT_FALSE(inv.empty()) << a;
      EXPECT_EQ(move_tuple(inv, move_tuple(ao, v)), v) << "inverse of " << a;
      EXPECT_EQ(order_of(n, -a), inv);
      for (long x = 1; x <= count; x++) {
        Order xo = order_of(n, x);
        long y = raster_multiplication(a, x);
        Order yo = order_of(n, y);
        ASSERT_FALSE(yo.empty()) << a << "*" << x;
        // The product a * x means a first, then x. Swapping the operands generally gives another
        // orientation, so this line fixes the convention for raster_multiplication and, through
        // the comparison below, for raster_order_multiplication.
        EXPECT_EQ(move_tuple(yo, v), move_tuple(xo, move_tuple(ao, v))) << a << "*" << x;
        Order direct(static_cast<size_t>(n) + 1);
        ASSERT_NE(raster_order_multiplication(direct.data(), direct.size(), ao.data(),
                                              xo.data()),
                  nullptr);
        EXPECT_EQ(direct, yo);
      }
    }
  }
}

TEST(RasterAlgebra, TwoDimensionalExamples) {
  EXPECT_EQ(raster_multiplication(5, 5), 1);
  // Orientation 2 turns (1, 2) into (-1, 2) and 5 then swaps it to (2, -1), which is 7. In the
  // other order the swap gives (2, 1) and the flip (-2, 1), which is 6.
  EXPECT_EQ(raster_multiplication(2, 5), 7);
  EXPECT_EQ(raster_multiplication(5, 2), 6);
  EXPECT_EQ(raster_multiplication(6, 6), 4);
  EXPECT_EQ(raster_multiplication(6, 7), 1);
  // Only 6 and 7 are quarter turns, and they undo each other. The identity, the half turn and the
  // four reflections are their own inverses.
  for (long r = 1; r <= 8; r++)
    EXPECT_EQ(raster_inversion(r), r == 6 ? 7 : r == 7 ? 6 : r);
  // The invalid number 0 passes through inversion and multiplication as 0, so an earlier failure
  // remains visible in the result.
  EXPECT_EQ(raster_inversion(0), 0);
  EXPECT_EQ(raster_multiplication(0, 1), 0);
  EXPECT_EQ(raster_multiplication(-6, 1), 7);
}

TEST(RasterAlgebra, OrderFunctionsInPlace) {
  long a[] = {2, 2, -1};
  long x[] = {2, -2, 1};
  // product into one of its own operands
  ASSERT_NE(raster_order_multiplication(a, 3, a, x), nullptr);
  EXPECT_EQ(raster_order2number(a), raster_multiplication(6, 7));
  long b[] = {3, 2, -3, 1};
  // The order b sends 1 to 2, 2 to -3 and 3 to 1. Read backwards, 1 goes to 3, 2 to 1 and 3 to -2.
  long expected_inverse[] = {3, 3, 1, -2};
  ASSERT_NE(raster_order_inversion(b, 4, b), nullptr);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(b[i], expected_inverse[i]);
  // mismatches
  long y[2];
  long big[] = {3, 1, 2, 3};
  EXPECT_EQ(raster_order_multiplication(y, 2, big, x), nullptr); // x has fewer dims
  // This order names axis 3 although it has two dimensions. The product is still returned: element
  // 1 is looked up as element 3 of the second operand, which gives 0 when that operand has only
  // two axes and 3 when it is x3.
  long a3[] = {2, 3, 1};
  long r[3];
  long x3[] = {3, 1, 2, 3};
  ASSERT_NE(raster_order_multiplication(r, 3, a3, x), nullptr);
  EXPECT_EQ(r[1], 0); // |a[1]| beyond x's dimensions
  ASSERT_NE(raster_order_multiplication(r, 3, a3, x3), nullptr);
  EXPECT_EQ(r[1], 3);
}

TEST(RasterAlgebra, DeterminantMatchesMatrix) {
  for (long r = 1; r <= 48; r++) {
    Order o = order_of(3, r);
    double *m = raster_order2matrix(nullptr, 0, o.data());
    ASSERT_NE(m, nullptr);
    // The matrix is stored column by column, so m[0], m[3] and m[6] form the first row, along
    // which the determinant is expanded. Its entries are 0, 1 or -1, so the cast to long loses
    // nothing.
    double det = m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
                 m[6] * (m[1] * m[5] - m[4] * m[2]);
    EXPECT_EQ(raster_order_determinante(o.data()), static_cast<long>(det)) << r;
    // matrix of the order applied to the probe is the model
    std::vector<long> v = probe(3), w = move_tuple(o, v);
    for (int row = 0; row < 3; row++) {
      double s = 0;
      for (int c = 0; c < 3; c++)
        s += m[row + c * 3] * static_cast<double>(v[c]);
      EXPECT_EQ(static_cast<long>(s), w[row]);
    }
    free(m);
  }
  const long bad[] = {2, 1, 3};
  EXPECT_EQ(raster_order2matrix(nullptr, 0, bad), nullptr);
}

TEST(RasterAlgebra, MatrixProductOfOrdersIsOrderProduct) {
  for (long a = 1; a <= 48; a++)
    for (long x = 1; x <= 48; x += 5) {
      Order ao = order_of(3, a), xo = order_of(3, x),
            yo = order_of(3, raster_multiplication(a, x));
      double ma[9], mx[9], my[9], p[9];
      raster_order2matrix(ma, 9, ao.data());
      raster_order2matrix(mx, 9, xo.data());
      raster_order2matrix(my, 9, yo.data());
      // Matrices act on column vectors from the right, so applying a first and then x is the
      // product mx * ma, the reverse of the operand order in raster_multiplication.
      ASSERT_NE(raster_matrix_product(p, 9, mx, ma, 3, 3, 3), nullptr);
      for (int k = 0; k < 9; k++)
        EXPECT_EQ(p[k], my[k]) << a << "*" << x;
    }
  // non-square: 2x3 times 3x1
  const double A[] = {1, 4, 2, 5, 3, 6}, B[] = {1, 1, 1};
  // The sizes are passed as the columns of B, the shared dimension and the rows of A. A is stored
  // by columns, so its rows are 1, 2, 3 and 4, 5, 6, which sum to 6 and 15 against the ones in B.
  double *c = raster_matrix_product(nullptr, 0, A, B, 1, 3, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0], 6);
  EXPECT_EQ(c[1], 15);
  free(c);
}

TEST(RasterAlgebra, OrderToText) {
  const long o[] = {3, -2, 1, 3};
  int err = -1;
  char *s = raster_order2str(nullptr, 0, o, &err);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "-2,1,3");
  EXPECT_EQ(err, 0);
  free(s);
  char buf[4];
  // Four bytes hold three characters and the terminator, so the text is cut rather than refused. A
  // size of 0 with a buffer given is an error instead.
  EXPECT_STREQ(raster_order2str(buf, sizeof(buf), o, &err), "-2,");
  EXPECT_EQ(raster_order2str(buf, 0, o, &err), nullptr);
  EXPECT_EQ(err, 2);
}

// Reordering: every orientation of 2-D and 3-D arrays against the model,
// separate buffers and in place.
void check_normalization(const std::vector<long> &dim) {
  long n = dim[0];
  size_t count = 1;
  for (long k = 1; k <= n; k++)
    count *= static_cast<size_t>(dim[k]);
  for (long r = 1; r <= raster_numbers(n); r++) {
    Order o = order_of(n, r);
    // The source values are all different and the -1 fill occurs in none of them, so a misplaced,
    // duplicated or unwritten item makes the comparison fail.
    std::vector<int> src(count), dest(count, -1), expect(count, -1);
    for (size_t k = 0; k < count; k++)
      src[k] = static_cast<int>(k);
    // stored axis i has the size of normal axis |o[i]|; walk the stored array
    std::vector<long> sdim(static_cast<size_t>(n) + 1);
    for (long i = 1; i <= n; i++)
      sdim[i] = dim[o[i] < 0 ? -o[i] : o[i]];
    for (size_t k = 0; k < count; k++) {
      size_t rest = k, off = 0;
      std::vector<long> normal(static_cast<size_t>(n) + 1);
      for (long i = 1; i <= n; i++) {
        long s = static_cast<long>(rest % static_cast<size_t>(sdim[i]));
        rest /= static_cast<size_t>(sdim[i]);
        long j = o[i] < 0 ? -o[i] : o[i];
        // A negative axis runs backwards, so stored index s counts from the far end of the normal
        // axis. For orientation 5 with normal size 3 x 2, stored item 1 has indices (1, 0),
        // becomes normal (0, 1) and lands at offset 0 + 1 * 3 = 3.
        normal[j] = o[i] > 0 ? s : dim[j] - 1 - s;
      }
      size_t stride = 1;
      for (long j = 1; j <= n; j++) {
        off += static_cast<size_t>(normal[j]) * stride;
        stride *= static_cast<size_t>(dim[j]);
      }
      expect[off] = src[k];
    }
    int err = -1;
    ASSERT_EQ(
        raster_normalization(dest.data(), src.data(), dim.data(), r, sizeof(int), &err),
        0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(dest, expect) << "orientation " << r;
    // The copy keeps src intact, and passing one pointer as source and destination must give the
    // same result as separate buffers.
    std::vector<int> inplace = src;
    ASSERT_EQ(raster_normalization(inplace.data(), inplace.data(), dim.data(), r,
                                   sizeof(int), &err),
              0);
    EXPECT_EQ(inplace, expect) << "in place, orientation " << r;
  }
}

TEST(RasterNormalization, AllOrientationsMatchModel) {
  check_normalization({2, 3, 2});
  check_normalization({2, 4, 5});
  // Three different sizes reveal an axis whose length is taken from the wrong dimension; the next
  // call adds an axis of length 1.
  check_normalization({3, 2, 3, 4});
  check_normalization({3, 1, 5, 2});
}

TEST(RasterNormalization, Examples) {
  const long dim[] = {2, 3, 2};
  const int src[] = {1, 2, 3, 4, 5, 6};
  int dest[6];
  ASSERT_EQ(raster_normalization(dest, src, dim, 2, sizeof(int), nullptr), 0);
  EXPECT_EQ(std::vector<int>(dest, dest + 6), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  ASSERT_EQ(raster_normalization(dest, src, dim, 5, sizeof(int), nullptr), 0);
  EXPECT_EQ(std::vector<int>(dest, dest + 6), (std::vector<int>{1, 3, 5, 2, 4, 6}));
  // odd item size, overlapping but not equal buffers
  unsigned char buf[4 * 3 + 3];
  for (int k = 0; k < 12; k++)
    buf[k + 3] = static_cast<unsigned char>(k);
  const long dim2[] = {2, 2, 2};
  // Orientation 4 flips both axes, so the four items come out in reverse order while the three
  // bytes inside each item keep theirs. The source starts one item after the destination, so
  // writing the first item already overlaps the second half of the region being read.
  ASSERT_EQ(raster_normalization(buf, buf + 3, dim2, 4, 3, nullptr), 0);
  const unsigned char want[] = {9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2};
  for (int k = 0; k < 12; k++)
    EXPECT_EQ(buf[k], want[k]) << k;
}

TEST(RasterNormalization, Errors) {
  int src[4] = {1, 2, 3, 4}, dest[4];
  int err = 0;
  const long none[] = {0};
  EXPECT_EQ(raster_normalization(dest, src, none, 1, 4, &err), -1);
  EXPECT_EQ(err, 1);
  const long dim[] = {2, 2, 2};
  EXPECT_EQ(raster_normalization(dest, src, dim, 9, 4, &err), -1);
  EXPECT_EQ(err, 2);
  const long badorder[] = {2, 1, 1};
  EXPECT_EQ(raster_order_normalization(dest, src, dim, badorder, 4, &err), -1);
  // an empty array is nothing to do
  const long empty[] = {2, 0, 5};
  EXPECT_EQ(raster_normalization(dest, src, empty, 5, 4, &err), 0);
}

TEST(RasterNormalizationDeath, MissingPointerEndsTheProcess) {
  const long dim[] = {2, 2, 2};
  int buf[4];
  // A missing source pointer ends the process instead of returning an error code, so this call has
  // to run inside a death test.
  EXPECT_EXIT(raster_normalization(buf, nullptr, dim, 1, 4, nullptr),
              testing::ExitedWithCode(255), "Source pointer missing");
}

TEST(RasterText, OrdersFromText) {
  struct Case {
    long n;
    const char *text;
    int err;
    Order order; // empty: none returned
    const char *tail;
  } cases[] = {
      {2, "5", 0, {2, 2, 1}, ""},
      {2, "2,1", 0, {2, 2, 1}, ""},
      {2, "2 1", 0, {2, 2, 1}, ""},
      {2, "-2, 1", 0, {2, -2, 1}, ""},
      {2, "1", 0, {2, 1, 2}, ""},
      {2, "1,1", 3, {}, ""},
      {2, "1,3", 4, {}, ""},
      {2, "3,1", 7, {2, 1, -2}, "1"},
      {2, "1,2,3", 7, {2, 1, 2}, "3"},
      {2, "2", 0, {2, -1, 2}, ""},
      {2, "9", 8, {}, ""},
      {2, "0", 8, {}, ""},
      {2, "-6", 0, {2, -2, 1}, ""},
      {2, "1+1, 3-2", 0, {2, 2, 1}, ""},
      {3, "3,2", 6, {}, ""},
      {3, "37", 0, {3, 3, 2, 1}, ""},
      {1, "1", 0, {1, 1}, ""},
      {1, "-1", 0, {1, -1}, ""},
      {1, "2", 0, {1, -1}, ""},
      {1, "-2", 4, {}, ""},
      {2, "x", 1000, {}, "x"},
  };
  // A single value is read as an orientation number and n values as an order. "3,1" in 2-D starts
  // with 3, which is no axis there, so it is taken as orientation 3 and "1" is left over: error 7,
  // yet an order is returned.
  for (const Case &c : cases) {
    std::vector<long> buf(static_cast<size_t>(c.n) + 1);
    const char *tail = nullptr;
    int err = -1;
    long *o = raster_str2order(buf.data(), buf.size(), c.n, c.text, &tail, &err);
    // The table entry 1000 stands for any code above 1000, so text that cannot be read as a number
    // is checked by range, not by an exact code.
    if (c.err >= 1000)
      EXPECT_GT(err, 1000) << c.text;
    else
      EXPECT_EQ(err, c.err) << c.text;
    if (c.order.empty()) {
      EXPECT_EQ(o, nullptr) << c.text;
    } else {
      ASSERT_NE(o, nullptr) << c.text;
      EXPECT_EQ(Order(o, o + c.n + 1), c.order) << c.text;
      EXPECT_STREQ(tail, c.tail) << c.text;
    }
  }
  long small[2];
  int err = 0;
  EXPECT_EQ(raster_str2order(small, 2, 2, "1", nullptr, &err), nullptr);
  EXPECT_EQ(err, 9);
  EXPECT_EQ(raster_str2number(2, "2,-1", nullptr, &err), 6);
  // Leftover text makes raster_str2number return 0, whereas raster_str2order still delivers the
  // order along with the same error 7.
  EXPECT_EQ(raster_str2number(2, "3,1", nullptr, &err), 0);
  EXPECT_EQ(err, 7);
}

} // namespace
