/*
 * strlib_test.cpp: tests of the small string helpers.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/strlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Null, the empty string and pure white space all count as empty. The alert character "\a" is a
// control character but not white space, so a string holding it is not empty.
TEST(Strlib, WhiteAndEmpty) {
  for (char c : std::string(" \t\r\n\f\v"))
    EXPECT_EQ(strlib_is_white(c), 1) << int(c);
  // The byte 0xa0 is negative where char is signed, so it also checks that a high byte is not
  // taken for white space.
  for (char c : std::string("a0_#.\xa0"))
    EXPECT_EQ(strlib_is_white(c), 0) << int(c);
  EXPECT_EQ(strlib_is_white('\0'), 0);

  struct {
    const char *s;
    int empty;
  } cases[] = {{nullptr, 1}, {"", 1}, {" \t\r\n\f\v", 1}, {" x ", 0}, {"\a", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(strlib_is_empty(c.s), c.empty) << (c.s ? c.s : "NULL");
}

// Only an exact "-", "." or "..." is a skip mark. Two or four dots, a doubled dash or a leading
// blank make it ordinary text.
TEST(Strlib, IsNoSkip) {
  struct {
    const char *s;
    bool skip;
  } cases[] = {{"...", true}, {"-", true},   {".", true},     {"....", false},
               {"..", false}, {"--", false}, {" ...", false}, {"", false}};
  // The function returns zero for a skip mark, so its result is compared with 0 before it is
  // matched with the table.
  for (const auto &c : cases)
    EXPECT_EQ(strlib_is_no_skip(c.s) == 0, c.skip) << c.s;
}

/* In-place operations: input, expected result. */
struct InPlaceCase {
  const char *input;
  const char *expected;
};

void check_in_place(char *(*fn)(char *), const InPlaceCase *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // The functions write into their argument, so each literal is copied into a writable string
    // first.
    std::string s(cases[i].input);
    char *r = fn(&s[0]);
    // The result must start at the buffer itself. Trimming "  a b  " therefore has to move the
    // text to the front, not return a pointer into the middle.
    EXPECT_EQ(r, &s[0]) << cases[i].input;
    EXPECT_STREQ(r, cases[i].expected) << "'" << cases[i].input << "'";
  }
  EXPECT_STREQ(fn(nullptr), "");
}

TEST(Strlib, InPlace) {
  const InPlaceCase trim[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\t\nx\r\n", "x"}, {"x", "x"}};
  check_in_place(strlib_trim, trim, 5);
  // Each run of white space becomes one blank, but the ends are not trimmed: "  a  b  " gives " a
  // b ".
  const InPlaceCase collapse[] = {
      {"a \t b", "a b"}, {"  a  b  ", " a b "}, {"\n", " "}, {"ab", "ab"}, {"", ""}};
  check_in_place(strlib_collapse, collapse, 5);
  // The text is cut at the first '#', and the blank before it stays.
  const InPlaceCase uncomment[] = {
      {"5 # five", "5 "}, {"#all", ""}, {"none", "none"}, {"a#b#c", "a"}};
  check_in_place(strlib_uncomment, uncomment, 4);
  const InPlaceCase upper[] = {{"aBc_1", "ABC_1"}, {"", ""}};
  check_in_place(strlib_toupper, upper, 2);
  const InPlaceCase lower[] = {{"aBc_1", "abc_1"}, {"XYZ", "xyz"}};
  check_in_place(strlib_tolower, lower, 2);
}

TEST(Strlib, Split) {
  char text[] = " one  two three";
  // The last slot starts out non-null so that the check below proves the end mark was written.
  char *sv[3] = {nullptr, nullptr, text};
  // One slot is reserved for the null end mark, so three slots take at most two words.
  EXPECT_EQ(strlib_split(sv, 3, text), 2);
  EXPECT_STREQ(sv[0], "one");
  EXPECT_STREQ(sv[1], "two");
  EXPECT_EQ(sv[2], nullptr);
  EXPECT_STREQ(sv[1] + 4, "three"); /* terminated, not stored */

  char text2[] = "\ta\nb \r";
  char *sv2[8];
  EXPECT_EQ(strlib_split(sv2, 8, text2), 2);
  EXPECT_STREQ(sv2[0], "a");
  EXPECT_STREQ(sv2[1], "b");
  EXPECT_EQ(sv2[2], nullptr);

  char blank[] = "   ";
  EXPECT_EQ(strlib_split(sv2, 8, blank), 0);
  EXPECT_EQ(sv2[0], nullptr);
  char one[] = "x y";
  EXPECT_EQ(strlib_split(sv2, 1, one), 0);
  EXPECT_EQ(sv2[0], nullptr);
  char *untouched = one;
  sv2[0] = untouched;
  // With no slots not even the end mark may be written, so the pointer placed in sv2[0] must
  // survive.
  EXPECT_EQ(strlib_split(sv2, 0, one), 0);
  EXPECT_EQ(sv2[0], untouched);
  EXPECT_EQ(strlib_split(nullptr, 3, one), 0);
  EXPECT_EQ(strlib_split(sv2, 3, nullptr), 0);
}

TEST(Strlib, Concat) {
  char buf[4];
  // Four bytes hold three characters and the terminator, so "abcd" is cut to "abc".
  EXPECT_STREQ(strlib_concat(buf, sizeof buf, "ab", "cd"), "abc");
  EXPECT_STREQ(strlib_concat(buf, sizeof buf, "abcdef", "x"), "abc");
  EXPECT_STREQ(strlib_concat(buf, sizeof buf, nullptr, "x"), "x");
  EXPECT_EQ(strlib_concat(buf, 0, "a", "b"), nullptr);
  char self[16] = "head";
  EXPECT_STREQ(strlib_concat(self, sizeof self, self, "-tail"), "head-tail");
  // Both sources are the output buffer. Nine and nine characters make 18, which are cut to the 15
  // that fit before the terminator.
  EXPECT_STREQ(strlib_concat(self, sizeof self, self, self), "head-tailhead-t");
  char cut[6] = "abcde";
  // The limit of 4 is below the text already in the buffer, so that text is shortened and "x"
  // finds no room.
  EXPECT_STREQ(strlib_concat(cut, 4, cut, "x"), "abc");
}

// Fields are counted from 1. An existing but empty field gives "", while a field number outside
// the list gives null.
TEST(Strlib, Param) {
  struct {
    const char *s;
    char sep;
    int parno;
    const char *expected;
  } cases[] = {
      {"a;b;c", ';', 2, "b"},     {"a;b;c", ';', 1, "a"},
      {"a;b;c", ';', 3, "c"},     {"a;b;c", ';', 4, nullptr},
      {"a;b;c", ';', 0, nullptr}, {"a;;c", ';', 2, ""},
      {"a;", ';', 2, ""},         {"", ';', 1, ""},
      {nullptr, ';', 1, nullptr}, {"long_field;x", ';', 1, "lon"}, /* cut to the buffer */
  };
  for (const auto &c : cases) {
    char buf[4];
    const char *got = strlib_param(buf, sizeof buf, c.s, c.sep, c.parno);
    SCOPED_TRACE(std::string(c.s ? c.s : "NULL") + " #" + std::to_string(c.parno));
    if (c.expected)
      EXPECT_STREQ(got, c.expected);
    else
      EXPECT_EQ(got, nullptr);
  }
}

TEST(Strlib, NCaseCmp) {
  // Null compares like the empty string, a length of 0 makes any pair equal, and "\xe9" sorts
  // after "a" because bytes are compared as unsigned.
  struct {
    const char *a, *b;
    size_t n;
    int sign;
  } cases[] = {
      {"HighByte", "highbyteFirst", 8, 0},
      {"abc", "ABD", 3, -1},
      {"abd", "ABC", 3, 1},
      {"abc", "ABD", 2, 0},
      {"ab", "abc", 3, -1},
      {nullptr, "", 5, 0},
      {"a", nullptr, 1, 1},
      {"x", "y", 0, 0},
      {"\xe9", "a", 1, 1},
  };
  for (const auto &c : cases) {
    int r = strlib_ncasecmp(c.a, c.b, c.n);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign)
        << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");
  }
}

// Separators inside or at the end of the text delimit empty tokens, but a leading run is skipped,
// so ",,," yields no token at all.
TEST(Strlib, Tokenizer) {
  struct {
    const char *text;
    const char *sep;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {",,a,b", ",", {"a", "b"}}, /* leading separators skipped once */
      {"a,", ",", {"a", ""}},
      {"a b;c", " ;", {"a", "b", "c"}},
      {",,,", ",", {}},
      {"", ",", {}},
      {"word", ",", {"word"}},
  };
  for (const auto &c : cases) {
    std::string s(c.text);
    char *lasts = nullptr;
    std::vector<std::string> got;
    // The first call passes the text. Later calls pass null and go on from the position kept in
    // lasts.
    for (char *t = strlib_tok_r(&s[0], c.sep, &lasts); t;
         t = strlib_tok_r(nullptr, c.sep, &lasts))
      got.push_back(t);
    EXPECT_EQ(got, c.tokens) << c.text;
    EXPECT_EQ(strlib_tok_r(nullptr, c.sep, &lasts), nullptr);
  }
  char text[] = "x:y";
  // This variant takes no position argument, so the calls with null depend on the call before
  // them.
  EXPECT_STREQ(strlib_tok(text, ":"), "x");
  EXPECT_STREQ(strlib_tok(nullptr, ":"), "y");
  EXPECT_EQ(strlib_tok(nullptr, ":"), nullptr);
  EXPECT_EQ(strlib_tok_r(text, ":", nullptr), nullptr);
}

TEST(Strlib, NewStrAndVersion) {
  char *copy = strlib_newstr("abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abc");
  // The copy belongs to the caller and is released with free.
  free(copy);
  EXPECT_EQ(strlib_newstr(nullptr), nullptr);
  EXPECT_NE(strstr(strlib_version(), "strlib"), nullptr);
  EXPECT_NE(strstr(strlib_version(), "V1.05"), nullptr);
}

// The one lookup of code tables: the entry's text, else the text for an
// unknown code (also for an entry without a text of its own).
TEST(Strlib, CodeText) {
  const StrlibCodeText table[] = {{0, "zero"}, {-4, "minus four"}, {7, nullptr}};
  struct Case {
    int code;
    const char *text;
  } cases[] = {{0, "zero"}, {-4, "minus four"}, {7, "?"}, {1, "?"}};
  for (const Case &c : cases)
    EXPECT_STREQ(strlib_code_text(table, c.code, "?"), c.text) << c.code;
  EXPECT_EQ(strlib_code_text(table, 0, 1, nullptr), nullptr); /* a table of none */
}

} // namespace
