/*
 * oxaio_history_test.cpp: tests of the history blocks: the recorded
 * command line, optional arguments, copies and listings.
 */
#include "oxapack/oxaio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

/* The command line of a block as it would be written. */
std::string argv_line(const char *key) {
  char buf[4096];
  const char *r = oxa_history_get_argv(buf, sizeof buf, key);
  return r ? r : "(none)";
}

class History : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(oxa_history_new("i0"), 1); }
  void TearDown() override { oxa_history_free(nullptr); }
};

/* One call sequence: 'a' appends, 's' skips, 't' takes. */
struct Step {
  char op;
  const char *argument;
};

TEST_F(History, ArgumentsAndQuoting) {
  struct {
    std::vector<const char *> args;
    const char *expected;
    const char *what;
  } cases[] = {
      {{"hm2vorn", "a b", ""}, "hm2vorn \"a b\" \"\"", "word, blanks, empty"},
      {{"x(1)", "[a]", "{b}", "2*3", "p)"}, "\"x(1)\" \"[a]\" \"{b}\" \"2*3\" \"p)\"",
       "special characters"},
      {{"tab\there", "nl\n"}, "\"tab\there\" \"nl\n\"", "other white space"},
      {{"\"already quoted\"", "\"(x"}, "\"already quoted\" \"(x", "leading quote: as it is"},
      {{"-o", "out%%%.oxa,1,5", "$HOME/x"}, "-o out%%%.oxa,1,5 $HOME/x", "plain words"},
      {{}, "", "nothing"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(oxa_history_new("i0"), 1);
    for (const char *a : c.args) ASSERT_EQ(oxa_history_argv("i0", a), 1);
    EXPECT_EQ(argv_line("i0"), c.expected) << c.what;
  }
}

TEST_F(History, OptionalArguments) {
  struct {
    std::vector<Step> steps;
    const char *expected;
    const char *what;
  } cases[] = {
      {{{'a', "prog"}, {'a', "in"}, {'s', ""}, {'a', "out"}}, "prog in",
       "a final optional argument is not written"},
      {{{'a', "prog"}, {'s', ""}, {'a', "..."}, {'a', "3"}}, "prog ... 3",
       "an optional argument before a required one is written"},
      {{{'a', "prog"}, {'s', ""}, {'a', "x"}, {'s', ""}, {'a', "y"}}, "prog",
       "two final optional arguments"},
      {{{'a', "prog"}, {'s', ""}, {'t', ""}, {'a', "x"}}, "prog x",
       "take after skip makes it required"},
      {{{'a', "prog"}, {'s', ""}, {'s', ""}, {'a', "x"}, {'a', "y"}}, "prog x y",
       "skip counts only for the next argument"},
      {{{'s', ""}, {'a', "only"}}, "", "all optional"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(oxa_history_new("i0"), 1);
    for (const Step &s : c.steps) {
      int r = s.op == 'a' ? oxa_history_argv("i0", s.argument)
              : s.op == 's' ? oxa_history_skip("i0")
                            : oxa_history_take("i0");
      ASSERT_EQ(r, 1);
    }
    EXPECT_EQ(argv_line("i0"), c.expected) << c.what;
  }
}

TEST_F(History, LineIsCutAt2048Characters) {
  const std::string word(1000, 'w');
  for (int i = 0; i < 3; i++) ASSERT_EQ(oxa_history_argv("i0", word.c_str()), 1);
  std::string line = argv_line("i0");
  ASSERT_EQ(line.size(), 2048u);
  EXPECT_EQ(line, word + " " + word + " " + std::string(46, 'w'));
  /* a full line takes nothing more, not even the blank */
  ASSERT_EQ(oxa_history_argv("i0", "more"), 1);
  EXPECT_EQ(argv_line("i0"), line);

  /* exactly filling: 2047 characters and one more word of one character
   * leaves no room for a blank before it */
  ASSERT_EQ(oxa_history_new("i0"), 1);
  ASSERT_EQ(oxa_history_argv("i0", std::string(2047, 'a').c_str()), 1);
  ASSERT_EQ(oxa_history_argv("i0", "bc"), 1);
  EXPECT_EQ(argv_line("i0"), std::string(2047, 'a') + " ");

  /* the caller's buffer cuts the copy */
  char small[4];
  EXPECT_STREQ(oxa_history_get_argv(small, sizeof small, "i0"), "aaa");
}

TEST_F(History, BlocksAndKeys) {
  /* keys compare like header keys: case and blanks do not matter */
  ASSERT_EQ(oxa_history_argv("I0", "upper"), 1);
  ASSERT_EQ(oxa_history_argv(" i 0", "blank"), 1);
  EXPECT_EQ(argv_line("i0"), "upper blank");

  ASSERT_EQ(oxa_history_new("other"), 1);
  ASSERT_EQ(oxa_history_argv("other", "x"), 1);
  EXPECT_EQ(argv_line("i0"), "upper blank");
  EXPECT_EQ(argv_line("other"), "x");

  /* new empties an existing block */
  ASSERT_EQ(oxa_history_new("i0"), 1);
  EXPECT_EQ(argv_line("i0"), "");
  EXPECT_EQ(argv_line("other"), "x");

  /* unknown blocks and missing arguments fail */
  EXPECT_EQ(oxa_history_argv("nope", "x"), 0);
  EXPECT_EQ(oxa_history_argv("i0", nullptr), 0);
  EXPECT_EQ(oxa_history_skip("nope"), 0);
  EXPECT_EQ(oxa_history_take("nope"), 0);
  EXPECT_EQ(oxa_history_new(nullptr), 0);
  EXPECT_EQ(argv_line("nope"), "(none)");
  EXPECT_EQ(argv_line(nullptr), "(none)");
}

TEST_F(History, CopyAndFree) {
  ASSERT_EQ(oxa_history_argv("i0", "prog"), 1);
  ASSERT_EQ(oxa_history_skip("i0"), 1);
  ASSERT_EQ(oxa_history_argv("i0", "opt"), 1);
  ASSERT_EQ(oxa_history_copy("c1", "i0"), 1);
  EXPECT_EQ(argv_line("c1"), "prog");
  /* the copy keeps the state: a required argument brings "opt" back */
  ASSERT_EQ(oxa_history_argv("c1", "req"), 1);
  EXPECT_EQ(argv_line("c1"), "prog opt req");
  EXPECT_EQ(argv_line("i0"), "prog");
  /* copying onto an existing block replaces it; onto itself changes nothing */
  ASSERT_EQ(oxa_history_copy("c1", "i0"), 1);
  EXPECT_EQ(argv_line("c1"), "prog");
  ASSERT_EQ(oxa_history_copy("i0", "I0"), 1);
  EXPECT_EQ(argv_line("i0"), "prog");
  EXPECT_EQ(oxa_history_copy("c2", "nope"), 0);

  EXPECT_EQ(oxa_history_free("c1"), 1);
  EXPECT_EQ(argv_line("c1"), "(none)");
  EXPECT_EQ(oxa_history_free("c1"), 0);
  ASSERT_EQ(oxa_history_new("c3"), 1);
  EXPECT_EQ(oxa_history_free(nullptr), 1);
  EXPECT_EQ(argv_line("i0"), "(none)");
  EXPECT_EQ(argv_line("c3"), "(none)");
}

TEST_F(History, Print) {
  ASSERT_EQ(oxa_history_argv("i0", "prog"), 1);
  ASSERT_EQ(oxa_history_new("z9"), 1);
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(oxa_history_print(out, nullptr, 1, 1), 1);
  EXPECT_EQ(oxa_history_print(out, "nope", 1, 0), 0);
  fclose(out);
  std::string s(text, len);
  free(text);
  /* descending key order: z9 before i0 */
  size_t z = s.find("\"z9\""), i = s.find("\"i0\"");
  ASSERT_NE(z, std::string::npos);
  ASSERT_NE(i, std::string::npos);
  EXPECT_LT(z, i);
  EXPECT_NE(s.find("_argv_key = \"prog\""), std::string::npos) << s;
  EXPECT_NE(s.find("History-1"), std::string::npos) << s;
}

} // namespace
