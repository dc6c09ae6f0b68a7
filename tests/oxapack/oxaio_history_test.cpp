/*
 * oxaio_history_test.cpp: tests of the history blocks: the recorded
 * command line, optional arguments, copies and listings, and the history
 * lines written into and read from headers.
 * SPDX-License-Identifier: MIT
 */
#include "oxapack/oxaio.h"
#include "oxaio_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

/* The command line of a block as it would be written. */
std::string argv_line(const char *key) {
  // Twice the 2048 characters a command line can have, so this buffer does not cut anything and
  // the tests see the limit of the library alone.
  char buf[4096];
  const char *r = oxa_history_get_argv(buf, sizeof buf, key);
  // "(none)" keeps a block that does not exist apart from an existing block with an empty command
  // line, which gives "".
  return r ? r : "(none)";
}

// History blocks are kept in the library under their keys and outlive a test. Each test starts
// with an empty block "i0", and freeing with a null key removes all blocks, including those a test
// made itself.
class History : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(oxa_history_new("i0"), 1); }
  void TearDown() override { oxa_history_free(nullptr); }
};

/* One call sequence: 'a' appends, 's' skips, 't' takes. */
struct Step {
  // Only 'a' uses the argument; for the other two the tables pass "".
  char op;
  const char *argument;
};

// A word is put in double quotes if it is empty or contains white space, brackets, braces,
// parentheses or '*'. A word that already starts with a quote is passed on unchanged, even without
// a closing one, as "(x shows. Characters such as '%', ',', '$' and '/' need no quotes.
TEST_F(History, ArgumentsAndQuoting) {
  struct {
    std::vector<const char *> args;
    const char *expected;
    const char *what;
  } cases[] = {
      {{"hm2vorn", "a b", ""}, "hm2vorn \"a b\" \"\"", "word, blanks, empty"},
      {{"x(1)", "[a]", "{b}", "2*3", "p)"},
       "\"x(1)\" \"[a]\" \"{b}\" \"2*3\" \"p)\"",
       "special characters"},
      {{"tab\there", "nl\n"}, "\"tab\there\" \"nl\n\"", "other white space"},
      {{"\"already quoted\"", "\"(x"},
       "\"already quoted\" \"(x",
       "leading quote: as it is"},
      {{"-o", "out%%%.oxa,1,5", "$HOME/x"}, "-o out%%%.oxa,1,5 $HOME/x", "plain words"},
      {{}, "", "nothing"},
  };
  // Creating a block that exists empties it, so no words of the previous row are left.
  for (const auto &c : cases) {
    ASSERT_EQ(oxa_history_new("i0"), 1);
    for (const char *a : c.args)
      ASSERT_EQ(oxa_history_argv("i0", a), 1);
    EXPECT_EQ(argv_line("i0"), c.expected) << c.what;
  }
}

// A skip marks the next argument as optional. Optional arguments are kept but left off the end of
// the line until a required one follows: "prog", skip, "...", "3" gives "prog ... 3", because
// without "..." the "3" would move to the wrong position. A take cancels a pending skip, and two
// skips in a row count as one.
TEST_F(History, OptionalArguments) {
  struct {
    std::vector<Step> steps;
    const char *expected;
    const char *what;
  } cases[] = {
      {{{'a', "prog"}, {'a', "in"}, {'s', ""}, {'a', "out"}},
       "prog in",
       "a final optional argument is not written"},
      {{{'a', "prog"}, {'s', ""}, {'a', "..."}, {'a', "3"}},
       "prog ... 3",
       "an optional argument before a required one is written"},
      {{{'a', "prog"}, {'s', ""}, {'a', "x"}, {'s', ""}, {'a', "y"}},
       "prog",
       "two final optional arguments"},
      {{{'a', "prog"}, {'s', ""}, {'t', ""}, {'a', "x"}},
       "prog x",
       "take after skip makes it required"},
      {{{'a', "prog"}, {'s', ""}, {'s', ""}, {'a', "x"}, {'a', "y"}},
       "prog x y",
       "skip counts only for the next argument"},
      {{{'s', ""}, {'a', "only"}}, "", "all optional"},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(oxa_history_new("i0"), 1);
    for (const Step &s : c.steps) {
      // All three calls return 1 on success, so a single check serves for any step.
      int r = s.op == 'a'   ? oxa_history_argv("i0", s.argument)
              : s.op == 's' ? oxa_history_skip("i0")
                            : oxa_history_take("i0");
      ASSERT_EQ(r, 1);
    }
    EXPECT_EQ(argv_line("i0"), c.expected) << c.what;
  }
}

TEST_F(History, LineIsCutAt2048Characters) {
  const std::string word(1000, 'w');
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(oxa_history_argv("i0", word.c_str()), 1);
  std::string line = argv_line("i0");
  ASSERT_EQ(line.size(), 2048u);
  // Two words with their blanks take 2 * 1001 = 2002 characters, which leaves 2048 - 2002 = 46 for
  // the third. The cut goes through the middle of a word.
  EXPECT_EQ(line, word + " " + word + " " + std::string(46, 'w'));
  /* a full line takes nothing more, not even the blank */
  ASSERT_EQ(oxa_history_argv("i0", "more"), 1);
  EXPECT_EQ(argv_line("i0"), line);

  /* exactly filling: 2047 characters and one more word of one character
   * leaves no room for a blank before it */
  ASSERT_EQ(oxa_history_new("i0"), 1);
  ASSERT_EQ(oxa_history_argv("i0", std::string(2047, 'a').c_str()), 1);
  ASSERT_EQ(oxa_history_argv("i0", "bc"), 1);
  // 2047 characters and the separating blank make 2048, so the line ends with the blank and
  // nothing of "bc" is added.
  EXPECT_EQ(argv_line("i0"), std::string(2047, 'a') + " ");

  /* the caller's buffer cuts the copy */
  char small[4];
  // Four bytes hold three characters and the terminating zero. The copy is cut without an error.
  EXPECT_STREQ(oxa_history_get_argv(small, sizeof small, "i0"), "aaa");
}

TEST_F(History, BlocksAndKeys) {
  /* keys compare like header keys: case and blanks do not matter */
  ASSERT_EQ(oxa_history_argv("I0", "upper"), 1);
  // Both spellings reach the block "i0" of the fixture, so the two words end up in one line.
  ASSERT_EQ(oxa_history_argv(" i 0", "blank"), 1);
  EXPECT_EQ(argv_line("i0"), "upper blank");

  // Blocks are independent: neither appending to one nor emptying one changes the line of the
  // other.
  ASSERT_EQ(oxa_history_new("other"), 1);
  ASSERT_EQ(oxa_history_argv("other", "x"), 1);
  EXPECT_EQ(argv_line("i0"), "upper blank");
  EXPECT_EQ(argv_line("other"), "x");

  /* new empties an existing block */
  ASSERT_EQ(oxa_history_new("i0"), 1);
  // Emptied is not removed: the line is "" and not "(none)".
  EXPECT_EQ(argv_line("i0"), "");
  EXPECT_EQ(argv_line("other"), "x");

  /* unknown blocks and missing arguments fail */
  EXPECT_EQ(oxa_history_argv("nope", "x"), 0);
  EXPECT_EQ(oxa_history_argv("i0", nullptr), 0);
  EXPECT_EQ(oxa_history_skip("nope"), 0);
  EXPECT_EQ(oxa_history_take("nope"), 0);
  // A null key can't create a block, and asking for its command line finds none.
  EXPECT_EQ(oxa_history_new(nullptr), 0);
  EXPECT_EQ(argv_line("nope"), "(none)");
  EXPECT_EQ(argv_line(nullptr), "(none)");
}

TEST_F(History, CopyAndFree) {
  ASSERT_EQ(oxa_history_argv("i0", "prog"), 1);
  ASSERT_EQ(oxa_history_skip("i0"), 1);
  ASSERT_EQ(oxa_history_argv("i0", "opt"), 1);
  ASSERT_EQ(oxa_history_copy("c1", "i0"), 1);
  // "opt" is missing here only because it is an optional argument at the end; the copy still holds
  // it.
  EXPECT_EQ(argv_line("c1"), "prog");
  /* the copy keeps the state: a required argument brings "opt" back */
  ASSERT_EQ(oxa_history_argv("c1", "req"), 1);
  EXPECT_EQ(argv_line("c1"), "prog opt req");
  // Appending to the copy must not touch its source, so the two can't share their arguments.
  EXPECT_EQ(argv_line("i0"), "prog");
  /* copying onto an existing block replaces it; onto itself changes nothing */
  ASSERT_EQ(oxa_history_copy("c1", "i0"), 1);
  EXPECT_EQ(argv_line("c1"), "prog");
  // "I0" is the same block as "i0" by the key comparison, so this is a copy onto itself. It would
  // lose its contents if the target were emptied before the source is read.
  ASSERT_EQ(oxa_history_copy("i0", "I0"), 1);
  EXPECT_EQ(argv_line("i0"), "prog");
  EXPECT_EQ(oxa_history_copy("c2", "nope"), 0);

  EXPECT_EQ(oxa_history_free("c1"), 1);
  EXPECT_EQ(argv_line("c1"), "(none)");
  // A block can be freed by name only once; the second try finds nothing and fails. Freeing with a
  // null key below takes all remaining blocks.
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
  // The stream writes into memory it allocates itself. text and len are valid only after the
  // fclose, and the buffer must be freed by the test.
  FILE *out = open_memstream(&text, &len);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(oxa_history_print(out, nullptr, 1, 1), 1);
  // An unknown key is reported by the return value. The other print above, with a null key, covers
  // all blocks.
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

/* ---- History lines in headers ------------------------------------------ */

using oxatest::Status;

// Fixture for moving history between files. The block "i0" collects the command line through args
// and the lines of an input through read_history; write_history then writes those lines followed
// by the command line under the next free number. Streams and blocks are both state of the
// library, so TearDown clears both, which also covers the input streams that tests leave open.
class HistoryFile : public ::testing::Test {
protected:
  void SetUp() override {
    oxa_general_block(0);
    ASSERT_EQ(oxa_history_new("i0"), 1);
  }
  void TearDown() override {
    oxa_free_data_file();
    oxa_history_free(nullptr);
  }
  int open(const std::string &name, const char *mode) {
    Status s;
    int stream = oxa_open_data_file(dir.path(name).c_str(), mode, &s.err, &s.st);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the caller goes on with a negative stream.
    EXPECT_GE(stream, 0) << name << " " << mode << " err " << s.err;
    return stream;
  }
  void close(int stream) {
    Status s;
    EXPECT_EQ(oxa_close_data_file(stream, &s.err, &s.st), 1);
    EXPECT_EQ(s.st, 0);
  }
  // Uses the string call, not the line call, because tests pass values of up to 3000 characters,
  // which are spread over continuation keys.
  void put(int stream, long num, const char *key, const std::string &value) {
    Status s;
    EXPECT_EQ(oxa_write_header_string(stream, num, 1, key, value.c_str(), &s.err, &s.st),
              1);
    EXPECT_EQ(s.st, 0) << key;
  }
  /* The decoded value of a key, or "(missing)". */
  std::string get(int stream, long num, const char *key) {
    Status s;
    const char *value = nullptr;
    // A failed call and a status other than 0 both count as missing. A key that exists without a
    // value gives "" instead.
    if (!oxa_read_header_string(stream, num, 1, key, &value, &s.err, &s.st) || s.st != 0)
      return "(missing)";
    return value ? value : "";
  }
  void args(std::initializer_list<const char *> words) {
    // A failing ASSERT leaves only this function; the test that called it runs on.
    for (const char *w : words)
      ASSERT_EQ(oxa_history_argv("i0", w), 1);
  }
  // Each read replaces the lines loaded by the one before, it does not add to them. The command
  // line of the block is kept.
  void read_history(int stream, long num) {
    Status s;
    EXPECT_EQ(oxa_read_header_history(stream, num, 1, "i0", &s.err, &s.st), 1);
    EXPECT_EQ(s.st, 0) << "err " << s.err;
  }
  void write_history(int stream, long num) {
    Status s;
    EXPECT_EQ(oxa_write_header_history(stream, num, 1, "i0", &s.err, &s.st), 1);
    EXPECT_EQ(s.st, 0) << "err " << s.err;
  }
  /* History-1, History-2, ... of a block up to the first missing one. */
  std::vector<std::string> history_of(int stream, long num) {
    std::vector<std::string> lines;
    // Ends at the first gap in the numbers, the rule the library itself follows when it reads a
    // history. Lines behind a gap have to be checked with get.
    for (int n = 1;; n++) {
      std::string v = get(stream, num, ("History-" + std::to_string(n)).c_str());
      if (v == "(missing)") return lines;
      lines.push_back(v);
    }
  }
  oxatest::ScratchDir dir;
};

TEST_F(HistoryFile, CommandLineIsHistory1WithoutInputHistory) {
  args({"hm2vorn", "run/B07000.DAT", "b07.dat", "", "a b"});
  int out = open("out.oxa", "new");
  write_history(out, 1);
  close(out);
  const std::string bytes = oxatest::read_file(dir.path("out.oxa"));
  // The line break in front and the " = " behind make sure that a whole key is matched, not a part
  // of some value. The file is searched as raw bytes, so this does not depend on the reading
  // functions.
  EXPECT_NE(bytes.find("\r\nHistory-1 = "), std::string::npos) << bytes.substr(0, 400);
  EXPECT_EQ(bytes.find("History-2"), std::string::npos);
  out = open("out.oxa", "read");
  EXPECT_EQ(history_of(out, 1),
            std::vector<std::string>({"hm2vorn run/B07000.DAT b07.dat \"\" \"a b\""}));
}

TEST_F(HistoryFile, InputHistoryIsCarriedOn) {
  int in = open("in.oxa", "new");
  put(in, 1, "History-1", "first a b");
  // Quotes, ';', '=' and braces have a meaning in the header syntax; the value has to come through
  // two files unchanged.
  put(in, 1, "History-2", "second \"x y\" 'q' ; = {}");
  put(in, 2, "Title", "no history here");
  close(in);

  args({"prog", "in.oxa", "out.oxa"});
  in = open("in.oxa", "read");
  int out = open("out.oxa", "new");
  // Two lines are loaded from image 1, so the command line becomes History-3 in the output.
  // Reading must come before writing, as the write takes what is loaded at that moment.
  read_history(in, 1);
  write_history(out, 1);
  read_history(in, 2); /* the lines of image 1 do not stay */
  write_history(out, 2);
  close(out);
  out = open("out.oxa", "read");
  EXPECT_EQ(history_of(out, 1),
            std::vector<std::string>(
                {"first a b", "second \"x y\" 'q' ; = {}", "prog in.oxa out.oxa"}));
  // Image 2 has no history. Reading it succeeds and drops the loaded lines, so the command line is
  // History-1 here.
  EXPECT_EQ(history_of(out, 2), std::vector<std::string>({"prog in.oxa out.oxa"}));

  /* a copy of the block carries the loaded lines too */
  read_history(in, 1);
  ASSERT_EQ(oxa_history_copy("c", "i0"), 1);
  int out2 = open("out2.oxa", "new");
  Status s;
  // Called directly since write_history is bound to "i0". The three lines expected below are the
  // two loaded ones and the command line.
  EXPECT_EQ(oxa_write_header_history(out2, 7, 1, "c", &s.err, &s.st), 1);
  close(out2);
  out2 = open("out2.oxa", "read");
  EXPECT_EQ(history_of(out2, 7).size(), 3u);
}

TEST_F(HistoryFile, HistoryStopsAtTheFirstMissingNumber) {
  int in = open("in.oxa", "new");
  put(in, 1, "History-1", "one");
  // History-2 is left out on purpose: "three" is never loaded, and the command line takes the
  // number 2 in the output.
  put(in, 1, "History-3", "three");
  close(in);
  args({"prog"});
  in = open("in.oxa", "read");
  int out = open("out.oxa", "new");
  read_history(in, 1);
  write_history(out, 1);
  close(out);
  out = open("out.oxa", "read");
  EXPECT_EQ(history_of(out, 1), std::vector<std::string>({"one", "prog"}));
  EXPECT_EQ(get(out, 1, "History-3"), "(missing)");
}

TEST_F(HistoryFile, OptionalArguments) {
  struct {
    std::vector<Step> steps;
    const char *history1; /* "(missing)": nothing written */
  } cases[] = {
      {{{'a', "prog"}, {'a', "in"}, {'s', ""}, {'a', "..."}}, "prog in"},
      {{{'a', "prog"}, {'s', ""}, {'a', "..."}, {'a', "5"}}, "prog ... 5"},
      {{{'s', ""}, {'a', "..."}}, "(missing)"},
      {{}, "(missing)"},
  };
  int n = 0;
  int out = open("out.oxa", "new");
  // Each row writes into a block of its own, numbered from 1, in the one output file.
  for (const auto &c : cases) {
    ASSERT_EQ(oxa_history_new("i0"), 1);
    for (const Step &st : c.steps)
      if (st.op == 'a')
        ASSERT_EQ(oxa_history_argv("i0", st.argument), 1);
      else
        ASSERT_EQ(oxa_history_skip("i0"), 1);
    // Must succeed for the last two rows as well, although their command line is empty and no
    // history key is written.
    write_history(out, ++n);
  }
  close(out);
  out = open("out.oxa", "read");
  // The bound is the number of rows above and has to grow with the table.
  for (n = 0; n < 4; n++)
    EXPECT_EQ(get(out, n + 1, "History-1"), cases[n].history1) << n;
}

TEST_F(HistoryFile, LongLines) {
  /* the command line is cut at 2048 characters and written with
   * continuation keys; a long line of an input is carried on whole */
  const std::string word(700, 'w');
  for (int i = 0; i < 4; i++)
    args({word.c_str()});
  // 2504 characters, more than the 2048 allowed for a command line: that limit must not apply to
  // lines taken from an input.
  const std::string long_input = std::string(2500, 'h') + " end";
  int in = open("in.oxa", "new");
  put(in, 1, "History-1", long_input);
  close(in);
  in = open("in.oxa", "read");
  int out = open("out.oxa", "new");
  read_history(in, 1);
  write_history(out, 1);
  close(out);
  const std::string bytes = oxatest::read_file(dir.path("out.oxa"));
  // The "~1" marks the first continuation of a value that does not fit into one header line. Both
  // histories need it.
  EXPECT_NE(bytes.find("\r\nHistory-1~1 = "), std::string::npos);
  EXPECT_NE(bytes.find("\r\nHistory-2~1 = "), std::string::npos);
  out = open("out.oxa", "read");
  std::vector<std::string> h = history_of(out, 1);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], long_input);
  EXPECT_EQ(h[1].size(), 2048u);
  // The four words with their blanks have 4 * 700 + 3 = 2803 characters; the cut at 2048 leaves
  // two whole words and 646 characters of the third.
  EXPECT_EQ(h[1], (word + " " + word + " " + word + " " + word).substr(0, 2048));
}

TEST_F(HistoryFile, Failures) {
  args({"prog", "x"});
  int out = open("out.oxa", "new");
  Status s;
  /* a history block that was never created */
  EXPECT_EQ(oxa_write_header_history(out, 1, 1, "never", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_EQ(s.err, CouldNotFindHeaderKey);
  // Status is reset before each failing call, so the values of the previous failure can't satisfy
  // the checks.
  s = Status();
  EXPECT_EQ(oxa_read_header_history(out, 1, 1, "never", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_EQ(s.err, CouldNotFindHeaderKey);

  /* a stream that is not open */
  s = Status();
  // out is the only open stream at this point, so the next number is valid but unused. The
  // negative number below is out of range.
  EXPECT_EQ(oxa_read_header_history(out + 1, 1, 1, "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  s = Status();
  EXPECT_EQ(oxa_write_header_history(-1, 1, 1, "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);

  /* a block missing in the input fails; the command line still goes to
   * History-1 and nothing of an earlier input stays */
  int in = open("in.oxa", "new");
  put(in, 1, "History-1", "old");
  close(in);
  in = open("in.oxa", "read");
  read_history(in, 1);
  s = Status();
  // "old" has just been loaded from image 1. The failed read of image 9 must drop it, or the
  // output would get two history lines instead of the single "prog x" checked at the end.
  EXPECT_EQ(oxa_read_header_history(in, 9, 1, "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_EQ(s.err, CouldNotFindHeader);
  write_history(out, 1);
  close(out);

  /* writing into a file opened for reading fails */
  s = Status();
  // in was opened as "read", and "i0" still has a command line to write. The same stream accepts
  // the empty block further down.
  EXPECT_EQ(oxa_write_header_history(in, 1, 1, "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_NE(s.err, 0);
  /* with nothing to write there is nothing to fail */
  ASSERT_EQ(oxa_history_new("empty"), 1);
  s = Status();
  EXPECT_EQ(oxa_write_header_history(in, 1, 1, "empty", &s.err, &s.st), 1);
  EXPECT_EQ(s.st, 0);

  out = open("out.oxa", "read");
  EXPECT_EQ(history_of(out, 1), std::vector<std::string>({"prog x"}));
}

/* The same through header lists: the input header read into a list, its
 * history from the list, the output list written into the output block. */
TEST_F(HistoryFile, HeaderLists) {
  int in = open("in.oxa", "new");
  put(in, 1, "History-1", "first");
  put(in, 1, "History-2", std::string(3000, 'x'));
  put(in, 1, "Title", "kept");
  close(in);
  in = open("in.oxa", "read");
  Status s;
  // From here on the input file is not needed for the history: the lines are taken from the list
  // "input", and the result goes into the list "output".
  ASSERT_EQ(oxa_read_header(in, 1, 1, "input", &s.err, &s.st), 1);
  args({"prog", "(a)"});
  ASSERT_EQ(oxa_history_read_header("input", "i0", &s.err, &s.st), 1);
  EXPECT_EQ(s.st, 0);
  ASSERT_EQ(oxa_new_header("output"), 1);
  ASSERT_EQ(oxa_history_write_header("output", "i0", &s.err, &s.st), 1);
  EXPECT_EQ(s.st, 0);
  const char *value = nullptr;
  // Two lines came from the input, so the command line is the third. The parentheses in "(a)"
  // cause the quotes.
  ASSERT_EQ(oxa_search_header_element("output", "History-3", &value, &s.err, &s.st), 1);
  EXPECT_STREQ(value, "prog \"(a)\"");
  ASSERT_EQ(oxa_search_header_element("output", "History-2", &value, &s.err, &s.st), 1);
  // In a list the long value is one element, without continuation keys.
  EXPECT_EQ(std::string(value), std::string(3000, 'x'));
  // Only the history is transferred; other keys of the input list do not get into the output list.
  EXPECT_EQ(oxa_search_header_element("output", "Title", &value, &s.err, &s.st), 0);

  int out = open("out.oxa", "new");
  ASSERT_EQ(oxa_write_header(out, 1, 1, "output", &s.err, &s.st), 1);
  close(out);
  out = open("out.oxa", "read");
  EXPECT_EQ(history_of(out, 1),
            std::vector<std::string>({"first", std::string(3000, 'x'), "prog \"(a)\""}));

  /* missing lists and blocks */
  s = Status();
  EXPECT_EQ(oxa_history_read_header("nolist", "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_EQ(s.err, CouldNotFindHeaderKey);
  s = Status();
  EXPECT_EQ(oxa_history_write_header("nolist", "i0", &s.err, &s.st), 0);
  EXPECT_EQ(s.st, 100);
  EXPECT_EQ(s.err, CouldNotFindHeaderKey);
  s = Status();
  EXPECT_EQ(oxa_history_write_header("output", "never", &s.err, &s.st), 0);
  EXPECT_EQ(s.err, CouldNotFindHeaderKey);
  /* after the failed read the command line is History-1 again */
  ASSERT_EQ(oxa_new_header("output"), 1);
  ASSERT_EQ(oxa_history_write_header("output", "i0", &s.err, &s.st), 1);
  ASSERT_EQ(oxa_search_header_element("output", "History-1", &value, &s.err, &s.st), 1);
  EXPECT_STREQ(value, "prog \"(a)\"");
  EXPECT_EQ(oxa_search_header_element("output", "History-2", &value, &s.err, &s.st), 0);
  // The TearDown of this fixture does not free header lists, so the test has to.
  oxa_free_header(nullptr);
}

} // namespace
