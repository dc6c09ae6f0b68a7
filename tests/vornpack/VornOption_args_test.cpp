// VornOption_args_test.cpp: argument readers: positional words, dialogue
// transcripts (answer lines -> values, statuses, history).
// SPDX-License-Identifier: MIT
#include "vornpack/VornOption.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "oxapack/oxaio.h"
#include "vornpack/VornError.h"

#include "argv_test_util.h"

namespace {

// A program with two image blocks whose positional words follow `words` and
// whose dialogue answers are `answers`.
struct Dialogue {
  argvtest::Argv argv;
  CmdBlk cb;
  ImgBlk ib[2];
  int arg_no = 0;
  int status = -99;
  FILE *in = nullptr;

  // Puts the program name at index 0, where argv keeps it, so the test words start at index 1. It
  // is static because the constructor calls it while the members are still being initialised.
  static std::vector<std::string> with_program(std::vector<std::string> w) {
    w.insert(w.begin(), "prog");
    return w;
  }
  // The order matters: InitOptions fills the blocks, ReadOptions takes the options from the words,
  // and argv_start then decides about the dialogue from narg and the words left. What option
  // reading prints is captured and dropped, so the tests see only the output of the argument
  // readers.
  Dialogue(std::vector<std::string> w, const std::string &answers, int narg)
      : argv(with_program(std::move(w))) {
    InitOptions("<a> <b> <c>", "prog V1", nullptr, 1, &cb, ib, 2);
    testing::internal::CaptureStdout();
    ReadOptions(argv.data(), &arg_no, &cb, ib, &status);
    testing::internal::GetCapturedStdout();
    in = std::tmpfile();
    std::fputs(answers.c_str(), in);
    std::rewind(in);
    // Set after InitOptions and ReadOptions, so that neither can replace it, and before any reader
    // asks for an answer.
    cb.infile = in;
    argv_start(&cb, narg);
  }
  // cb.infile is the same stream, so it must not be closed elsewhere, and a Dialogue must not be
  // copied.
  ~Dialogue() { std::fclose(in); }

  std::string history() {
    char line[1024];
    // The line is fetched by key from the oxaio history, not from this object. It is copied into
    // the returned string before the local buffer goes away.
    return oxa_history_get_argv(line, sizeof line, VornHistoryKey) ? line : "<none>";
  }
};

// Only one stdout capture can be active at a time. A Dialogue captures while it is built, so it
// has to be constructed outside f.
template <typename F> std::string stdout_of(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(VornOptionArgs, StartSwitchesTheDialogueOnWhenWordsAreMissing) {
  struct Case {
    std::vector<std::string> words;
    int narg;
    long prompt;
  };
  // The dialogue starts when fewer than narg words are given: two words with narg 3 start it, one
  // word with narg 1 does not. "-p" and "+p" override the count in either direction.
  const Case cases[] = {
      {{}, 1, 1},          {{"a"}, 1, 0}, {{"a", "b"}, 3, 1}, {{"a", "b", "c"}, 3, 0},
      {{"-p"}, 1, 0}, // "-p" given: the dialogue stays off
      {{"+p", "a"}, 1, 1},
  };
  for (const Case &c : cases) {
    Dialogue d(c.words, "", c.narg);
    EXPECT_EQ(d.cb.Prompt.V, c.prompt) << c.words.size() << " words, narg " << c.narg;
  }
}

TEST(VornOptionArgs, PromptsShowGivenWordsAsDefaults) {
  // Two words for three arguments switch the dialogue on, and the three empty lines accept
  // whatever each prompt offers.
  Dialogue d({"in.oxa", "out.oxa"}, "\n\n\n", 3);
  ASSERT_EQ(d.cb.Prompt.V, 1);
  IO_line a = {"", 0}, b = {"", 0}, c = {"", 0};
  int st1, st2, st3;
  std::string out = stdout_of([&] {
    argv_line(&d.cb, "Input", &a, "a.def", &st1);
    argv_line(&d.cb, "Output", &b, "b.def", &st2);
    argv_line(&d.cb, "Title", &c, "c.def", &st3);
  });
  // A given word takes the place of the built-in default in the brackets; the third prompt has no
  // word and shows "c.def". The answers are not echoed, so the prompts follow each other without a
  // line break.
  EXPECT_EQ(out, "Input [in.oxa] : Output [out.oxa] : Title [c.def] : ");
  EXPECT_EQ(st1 + st2 + st3, Success);
  EXPECT_STREQ(a.V, "in.oxa");
  EXPECT_STREQ(b.V, "out.oxa");
  EXPECT_STREQ(c.V, "c.def");
  EXPECT_EQ(a.I + b.I + c.I, 3);
  // A default accepted in the dialogue is recorded, whereas one taken without a dialogue is left
  // out, as the test of missing words shows.
  EXPECT_EQ(d.history(), "prog in.oxa out.oxa c.def");
}

TEST(VornOptionArgs, WordsWithoutDialogue) {
  // One word is required and five are given, so the dialogue stays off and each reader consumes
  // one word in turn.
  Dialogue d({"=", "...", "x y", "=", "..."}, "", 1);
  ASSERT_EQ(d.cb.Prompt.V, 0);
  IO_line a = {"", 0}, b = {"old", 0}, c = {"", 0};
  IO_long n = {0, 0};
  d.ib[1].Memory.V = 9;
  d.ib[1].Memory.I = -1; // set by an option: "=" keeps it
  int st;
  std::string out = stdout_of([&] {
    argv_line(&d.cb, "A", &a, "a.def", &st);
    EXPECT_EQ(st, Success);
    argv_line(&d.cb, "B", &b, "b.def", &st);
    EXPECT_EQ(st, Success);
    argv_line(&d.cb, "C", &c, "c.def", &st);
    // The offered default is 1, but the nonzero flag marks 9 as already set, so "=" keeps 9 and
    // turns the flag into 1.
    argv_long(&d.cb, "Memory", &d.ib[1].Memory, 1, &st);
    argv_long(&d.cb, "N", &n, 4, &st);
  });
  EXPECT_EQ(out, "... skipped\n... skipped\n");
  EXPECT_STREQ(a.V, "a.def"); // "=": the default, marked set
  EXPECT_EQ(a.I, 1);
  EXPECT_STREQ(b.V, "b.def"); // "...": the default, not set
  EXPECT_EQ(b.I, 0);
  EXPECT_STREQ(c.V, "x y");
  EXPECT_EQ(d.ib[1].Memory.V, 9);
  EXPECT_EQ(d.ib[1].Memory.I, 1);
  EXPECT_EQ(n.V, 4);
  EXPECT_EQ(n.I, 0);
  // "=" is recorded as the value it stood for, "..." stays as typed, and a text containing a blank
  // is quoted so that it remains one word.
  EXPECT_EQ(d.history(), "prog a.def ... \"x y\" 9 ...");
}

TEST(VornOptionArgs, MissingWordsTakeDefaultsAndStayOptionalInTheHistory) {
  Dialogue d({"in.oxa"}, "", 1);
  ASSERT_EQ(d.cb.Prompt.V, 0);
  IO_line a = {"", 0}, b = {"", 0};
  IO_long m = {0, 0};
  int st;
  argv_line(&d.cb, "A", &a, "a.def", &st);
  argv_line(&d.cb, "B", &b, "b.def", &st);
  argv_long(&d.cb, "M", &m, 2, &st);
  EXPECT_EQ(st, Success);
  EXPECT_STREQ(b.V, "b.def");
  // A missing word marks its default as set. That differs from "...", which stores the default but
  // leaves the flag 0.
  EXPECT_EQ(b.I, 1);
  EXPECT_EQ(m.V, 2);
  EXPECT_EQ(m.I, 1);
  EXPECT_EQ(d.history(), "prog in.oxa");
}

// Answer transcripts for a number prompt: answer -> status, value, set flag.
TEST(VornOptionArgs, LongAnswers) {
  struct Case {
    const char *answer;
    int status;
    long value;
    int set;
  };
  // The variable starts at 0, so the 7 in the skipped, aborted and failed rows shows that the
  // default is stored even then. The flag is what tells it from an accepted value: it stays 0 in
  // those three rows. 2*(3+1) shows that answers are evaluated as expressions.
  const Case cases[] = {
      {"5 # five\n", Success, 5, 1}, {"\n", Success, 7, 1},    {"", Success, 7, 1},
      {"2*(3+1)\n", Success, 8, 1},  {"...\n", Success, 7, 0}, {"$exit\n", Abort, 7, 0},
      {"1/0\n", DivByZero, 7, 0},
  };
  for (const Case &c : cases) {
    Dialogue d({}, c.answer, 1);
    IO_long v = {0, 0};
    // A status the reader did not write would stay at -9 and fail the comparison.
    int st = -9;
    std::string out = stdout_of([&] { argv_long(&d.cb, "Memory", &v, 7, &st); });
    EXPECT_EQ(st, c.status) << c.answer;
    EXPECT_EQ(v.V, c.value) << c.answer;
    EXPECT_EQ(v.I, c.set) << c.answer;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // allows further output after the prompt.
    EXPECT_EQ(out.rfind("Memory [7] : ", 0), 0u) << out;
  }
}

TEST(VornOptionArgs, TextAnswers) {
  struct Case {
    const char *answer;
    int status;
    const char *value;
    int set;
  };
  // "..." with trailing blanks is not the skip token. It is taken as a text, loses its blanks in
  // editing and is stored as "..." with the flag set. "$nul" stores an empty text that also counts
  // as set.
  const Case cases[] = {
      {"new.oxa\n", Success, "new.oxa", 1}, {"\n", Success, "def.oxa", 1},
      {"$nul\n", Success, "", 1},           {"$NIX\n", Success, "", 1},
      {"...\n", Success, "def.oxa", 0},     {"...   \n", Success, "...", 1},
      {"$eod\n", Abort, "def.oxa", 0},      {"\\\\\n", Abort, "def.oxa", 0},
  };
  for (const Case &c : cases) {
    Dialogue d({}, c.answer, 1);
    IO_line v = {"", 0};
    int st = -9;
    stdout_of([&] { argv_line(&d.cb, "Name", &v, "def.oxa", &st); });
    EXPECT_EQ(st, c.status) << c.answer;
    EXPECT_STREQ(v.V, c.value) << c.answer;
    EXPECT_EQ(v.I, c.set) << c.answer;
  }
}

TEST(VornOptionArgs, ExpressionTextAnswers) {
  struct Case {
    const char *current;
    const char *answer;
    const char *shown; // prompt as printed
    const char *value;
    int set;
  };
  const Case cases[] = {
      {"", "", "Factor : ", "", 0}, // no default offered, end of input: skipped
      {"", "\n", "Factor : ", "", 0},
      {"", "2*x\n", "Factor : ", "2*x", 1},
      {"1.5", "\n", "Factor [1.5] : ", "1.5", 1},
      {"1.5", "$nul\n", "Factor [1.5] : ", "1.5", 1}, // empty text: put back
  };
  for (const Case &c : cases) {
    Dialogue d({}, c.answer, 1);
    IO_flexp v;
    // The current text and its flag decide what the prompt offers. With neither a current value
    // nor a default the brackets are missing, and an empty answer skips the argument with Success.
    std::snprintf(v.V, IO_len, "%s", c.current);
    v.I = c.current[0] ? 1 : 0;
    int st = -9;
    std::string out = stdout_of([&] { argv_flexp(&d.cb, "Factor", &v, "", &st); });
    EXPECT_EQ(st, Success) << c.answer;
    EXPECT_STREQ(v.V, c.value) << c.answer;
    // Only zero or nonzero is compared, so the reader is free to use another nonzero value as the
    // set mark.
    EXPECT_EQ(v.I != 0, c.set != 0) << c.answer;
    EXPECT_EQ(out.rfind(c.shown, 0), 0u) << out;
  }
}

TEST(VornOptionArgs, FlagAnswers) {
  struct Case {
    const char *answer;
    long def;
    int status;
    long value;
  };
  // A plain number other than 0 or 1 is refused, so "5" gives NoFlag. The expression "2+3" also
  // has the value 5, but it is accepted and stored as 1.
  const Case cases[] = {
      {"yes\n", 0, Success, 1},     {"y\n", 0, Success, 1}, {"T\n", 0, Success, 1},
      {"1\n", 0, Success, 1},       {"n\n", 1, Success, 0}, {"false\n", 1, Success, 0},
      {"0 # off\n", 1, Success, 0}, {"\n", 1, Success, 1},  {"\n", 0, Success, 0},
      {"x\n", 0, NoFlag, 0},        {"5\n", 0, NoFlag, 0},  {"2+3\n", 0, Success, 1},
  };
  for (const Case &c : cases) {
    Dialogue d({}, c.answer, 1);
    IO_long v = {0, 0};
    int st = -9;
    std::string out = stdout_of([&] { argv_flag(&d.cb, "Sum", &v, c.def, &st); });
    EXPECT_EQ(st, c.status) << c.answer;
    EXPECT_EQ(v.V, c.value) << c.answer;
    EXPECT_EQ(out.rfind(c.def ? "Sum [TRUE] : " : "Sum [FALSE] : ", 0), 0u) << out;
  }
}

TEST(VornOptionArgs, CoordinatesInTheUserSystem) {
  Dialogue d({}, "0\n", 1);
  IO_float v = {0.0f, 0};
  int st = -9;
  std::string out = stdout_of([&] {
    // Each system is given as reference, offset and pixel size. The answer 0 lies at pixel 0 /
    // 0.0001 + 511.5 = 511.5, which is (511.5 + 0.5) * 1.0 = 512 in the array system. The default
    // goes the other way: array 0 is pixel -0.5, shown as (-0.5 - 511.5) * 0.0001 = -0.0512.
    argv_coord(&d.cb, IO_Array, 0.5f, 1.0f, IO_Center, -511.5f, 0.0001f, "Center 1", &v,
               0.0f, &st);
  });
  EXPECT_EQ(st, Success);
  EXPECT_FLOAT_EQ(v.V, 512.0f);
  EXPECT_EQ(out.rfind("Input reference system is Center\nCenter 1 [-0.0512] : ", 0), 0u)
      << out;

  Dialogue w({"2"}, "", 1); // a word, no dialogue: a distance of 2 user units
  IO_float dist = {0.0f, 0};
  // A distance uses the pixel sizes alone: 2 / 0.001 * 0.5 = 1000. If the offsets took part, the
  // result would be 1000.25.
  argv_dist(&w.cb, IO_Array, 0.5f, 0.5f, IO_Real, 0.0f, 0.001f, "Dist", &dist, 0.0f, &st);
  EXPECT_EQ(st, Success);
  EXPECT_FLOAT_EQ(dist.V, 1000.0f);
}

TEST(VornOptionArgs, FileNamesWithNumberFields) {
  struct Case {
    const char *word;
    long first, last, inc;
    int first_set;
    long ffirst, flast, finc;
  };
  // The fields after the name are first, last and increment. They set the image numbers, or the
  // file numbers when the name contains a '%' pattern. An empty or absent field keeps 1 and leaves
  // First unset, and 2.5 is rounded to 3. Last is not raised to First, as the fourth row shows.
  const Case cases[] = {
      {"in.oxa,3,7", 3, 7, 1, 1, 1, 1, 1}, {"in%%%.oxa,3,7,2", 1, 1, 1, 0, 3, 7, 2},
      {"in.oxa,,7", 1, 7, 1, 0, 1, 1, 1},  {"in.oxa,2.5", 3, 1, 1, 1, 1, 1, 1},
      {"in.oxa", 1, 1, 1, 0, 1, 1, 1},
  };
  for (const Case &c : cases) {
    Dialogue d({c.word}, "", 1);
    int st = -9;
    argv_filename(&d.cb, "Input", d.ib, 1, "def.oxa", &st);
    EXPECT_EQ(st, Success) << c.word;
    EXPECT_STREQ(d.ib[1].Name.V, c.word);
    const ImgBlk &b = d.ib[1];
    EXPECT_EQ(b.First.V, c.first) << c.word;
    EXPECT_EQ(b.First.I, c.first_set) << c.word;
    EXPECT_EQ(b.Last.V, c.last) << c.word;
    EXPECT_EQ(b.Inc.V, c.inc) << c.word;
    EXPECT_EQ(b.FFirst.V, c.ffirst) << c.word;
    EXPECT_EQ(b.FLast.V, c.flast) << c.word;
    EXPECT_EQ(b.FInc.V, c.finc) << c.word;
  }
}

TEST(VornOptionArgs, BadWordFailsWithTheWordAsMessage) {
  Dialogue d({"in.oxa", "3*", "x"}, "", 1);
  IO_line a = {"", 0};
  IO_long m = {0, 0};
  int st = -9;
  argv_line(&d.cb, "Input", &a, "", &st);
  argv_long(&d.cb, "Memory", &m, 2, &st);
  // The exact code is left open. What matters is that the default 2 is stored but not marked as
  // set, and that the report quotes the unfinished expression.
  EXPECT_NE(st, Success);
  EXPECT_EQ(m.V, 2);
  EXPECT_EQ(m.I, 0);
  testing::internal::CaptureStderr();
  ReportVornStatus(st, 0);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("ROUTINE  : argv_long\n3*\n"), std::string::npos) << report;
}

// Before the readers: at most narg positional words, none an option word.
TEST(VornOptionArgs, CheckRefusesSurplusWordsAndOptionsAmongThem) {
  const struct {
    std::vector<std::string> words;
    const char *message; /* null: no failure */
  } cases[] = {
      {{"a", "b", "c"}, nullptr},
      {{"-p", "a"}, nullptr},
      {{"a", "-5", "-.5"}, nullptr}, /* numbers, not options */
      {{"a", "-", "+3"}, nullptr},
      {{"a", "b", "c", "d"},
       "words after the last positional argument: d\noptions go before the positional "
       "arguments: prog <a> <b> <c>"},
      {{"a", "b", "c", "-cmpr", "gzip"},
       "words after the last positional argument: -cmpr gzip"},
      {{"a", "-cmpr", "gzip"}, "option among the positional arguments: -cmpr gzip\n"},
      {{"a", "--help"}, "option among the positional arguments: --help"},
      {{"a", "+q", "b"}, "option among the positional arguments: +q b"},
      {{"a", "b", "c", std::string(300, 'w')}, "argument: wwwwwwwwww"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    Dialogue d(c.words, "", 1);
    int status = -1;
    argv_check(&d.cb, 3, &status);
    EXPECT_EQ(status, c.message ? ScanError : Success);
    testing::internal::CaptureStderr();
    ReportVornStatus(status == Success ? Failed : status, 0);
    std::string report = testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_NE(report.find("ROUTINE  : argv_check\n"), std::string::npos) << report;
      EXPECT_NE(report.find(c.message), std::string::npos) << report;
      EXPECT_LT(report.size(), 600u) << "the words are cut";
    }
  }
}

TEST(VornOptionArgs, EndWarnsAboutSurplusWords) {
  Dialogue d({"a", "b"}, "", 1);
  IO_line a = {"", 0};
  int st;
  argv_line(&d.cb, "A", &a, "", &st);
  std::string out = stdout_of([&] { argv_end(&d.cb); });
  EXPECT_EQ(out, "WARNING : prog : Too many arguments\nUsage: prog <a> <b> <c>\n");
  // "prog", "a" and "b" take indexes 0 to 2, so 3 is one past the last word: the surplus word is
  // passed over as well.
  EXPECT_EQ(d.arg_no, 3);

  Dialogue e({"a"}, "", 1);
  argv_line(&e.cb, "A", &a, "", &st);
  EXPECT_EQ(stdout_of([&] { argv_end(&e.cb); }), "");
}

} // namespace
