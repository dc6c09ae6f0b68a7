// VornInput_test.cpp: answer conventions of the dialogue and text helpers.
// SPDX-License-Identifier: MIT
#include "vornpack/VornInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vornpack/VornError.h"
#include "vornpack/VornOption.h"

namespace {

// An input stream holding `text`; closed by the caller.
FILE *input(const std::string &text) {
  FILE *f = std::tmpfile();
  std::fputs(text.c_str(), f);
  // A stream opened for update needs a repositioning call between writing and reading. The rewind
  // supplies it and also takes the reader back to the first character. The temporary file
  // disappears when the caller closes it.
  std::rewind(f);
  return f;
}

// Each line goes through all four checks, so a row also asserts that the other three answer 0. A
// check answers -1 when it recognises the line.
TEST(VornInputChecks, AnswerConventions) {
  struct Case {
    const char *line;
    int abort, skip, null, deflt;
  };
  // Offsets decide the near misses. In the fourth row the two backslashes sit at offsets 1 and 2
  // and count, while in the fifth they sit at 4 and 5 and do not. "x$nul" fails because its last
  // letter is at offset 4.
  const Case cases[] = {
      {"$exit\n", -1, 0, 0, 0},
      {"$EXIT\n", -1, 0, 0, 0},
      {"$eod\n", -1, 0, 0, 0},
      {"a\\\\b", -1, 0, 0, 0},  // two backslashes within the first four
      {"abcd\\\\", 0, 0, 0, 0}, // ... but not later
      {" $exit\n", 0, 0, 0, 0}, // only the first four characters count
      {"x\x04y", -1, 0, 0, 0},  // end of transmission anywhere
      {"...\n", 0, -1, 0, 0},
      {"...", 0, -1, 0, 0},
      {"...   \n", 0, 0, 0, 0}, // trailing blanks: no skip
      {"....\n", 0, 0, 0, 0},
      {"$nul\n", 0, 0, -1, 0},
      {"$NIX\n", 0, 0, -1, 0},
      {"x$nul", 0, 0, 0, 0}, // the word must lie within the first four
      {"", 0, 0, 0, -1},
      {"a", 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AbortCheck(c.line), c.abort) << c.line;
    EXPECT_EQ(SkipCheck(c.line), c.skip) << c.line;
    EXPECT_EQ(NullCheck(c.line), c.null) << c.line;
    EXPECT_EQ(DefaultCheck(c.line), c.deflt) << c.line;
  }
}

TEST(VornInputText, EditLine) {
  struct Case {
    int flags;
    const char *in;
    const char *out;
  };
  // The flags add up, as in 18 = 16 + 2: 16 cuts from '#', 2 trims the ends and reduces inner
  // blanks to one, 1 removes all white space, 4 and 8 change case. With 24 the blank before '#'
  // survives because neither 1 nor 2 is set. With 0 runs still shrink, but the kept first
  // character leaves two leading blanks.
  const Case cases[] = {
      {18, "  5   # five\n", "5"},
      {18, "\ta \t b  \n", "a b"},
      {17, " 1 000 # x", "1000"},
      {16, "ab#cd", "ab"},
      {0, "  a   b  ", "  a b "}, // the first character is kept
      {2, "  a   b  ", "a b"},
      {1, " a\tb\nc\vd\fe\rf ", "abcdef"},
      {8, "AbC", "abc"},
      {4, "AbC", "ABC"},
      {12, "AbC", "abc"}, // lower case wins
      {24, "TRUE # x", "true "},
      {18, "#only comment", ""},
      {18, "", ""},
  };
  for (const Case &c : cases) {
    // The table texts are literals, which must not be written to, so each is edited in a writable
    // copy.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_STREQ(EditLine(c.flags, buf), c.out) << c.flags << " '" << c.in << "'";
  }
}

// The size includes the terminating null: 8 leaves room for the seven characters "Hello W". The
// sign of the last argument selects lower case (-1), upper case (1) or no change (0). A null
// source gives an empty text.
TEST(VornInputText, CopyLine) {
  char out[8];
  EXPECT_STREQ(CopyLine("Hello World", out, 8, 0), "Hello W");
  EXPECT_STREQ(CopyLine("Hello", out, 8, -1), "hello");
  EXPECT_STREQ(CopyLine("Hello", out, 8, 1), "HELLO");
  EXPECT_STREQ(CopyLine(nullptr, out, 8, 0), "");
  // The buffer is already empty after the null source, so it is filled again. Otherwise the size 1
  // case would pass even if no terminator were written.
  std::strcpy(out, "xyz");
  EXPECT_STREQ(CopyLine("Hello", out, 1, 0), "");
}

TEST(VornInputText, Split) {
  struct Case {
    const char *(*fn)(const char *, const char *, char *, int);
    const char *name, *s1, *s2, *out;
    int found_at; // offset of the occurrence, -1 for none
  };
  // In "run/sub/hm2vorn" the separators are at offsets 3 and 7. The FR functions split at the last
  // one and the FL functions at the first. Without a match, RightFR and LeftFL give the whole
  // text, the other two an empty one. A longer separator is skipped whole: "::" at offset 4 leaves
  // "c". An empty separator counts as not found.
  const Case cases[] = {
      {RightFR, "RightFR", "run/sub/hm2vorn", "/", "hm2vorn", 7},
      {RightFR, "RightFR", "hm2vorn", "/", "hm2vorn", -1},
      {LeftFR, "LeftFR", "run/sub/hm2vorn", "/", "run/sub", 7},
      {LeftFR, "LeftFR", "hm2vorn", "/", "", -1},
      {RightFL, "RightFL", "run/sub/hm2vorn", "/", "sub/hm2vorn", 3},
      {RightFL, "RightFL", "hm2vorn", "/", "", -1},
      {LeftFL, "LeftFL", "run/sub/hm2vorn", "/", "run", 3},
      {LeftFL, "LeftFL", "hm2vorn", "/", "hm2vorn", -1},
      {RightFR, "RightFR", "a::b::c", "::", "c", 4},
      {LeftFL, "LeftFL", "abc", "", "abc", -1},
  };
  for (const Case &c : cases) {
    char out[32];
    // The result points into the source text, not into the copy, so it can be compared with an
    // offset from s1.
    const char *at = c.fn(c.s1, c.s2, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.name << " " << c.s1;
    if (c.found_at < 0)
      EXPECT_EQ(at, nullptr) << c.name << " " << c.s1;
    else
      EXPECT_EQ(at, c.s1 + c.found_at) << c.name << " " << c.s1;
  }
  // Too long a part is cut to fit here: three characters and the null. CopyText, tested below,
  // refuses instead.
  char small[4];
  RightFR("dir/longname", "/", small, sizeof small);
  EXPECT_STREQ(small, "lon");
}

// One text prompt: input line -> status, value, what was printed.
TEST(VornInputGetLine, Transcripts) {
  struct Case {
    const char *input;
    int flag;
    const char *defval;
    int status;
    const char *value; // expected value on Success, else unchanged "old"
  };
  // The comment is removed before the line is tested for emptiness, so a line holding only a
  // comment takes the default. "$nul" is the way to answer with an empty text where a default
  // exists.
  const Case cases[] = {
      {"new.oxa\n", 1, "def.oxa", Success, "new.oxa"},
      {"\n", 1, "def.oxa", Success, "def.oxa"},
      {"", 1, "def.oxa", Success, "def.oxa"}, // end of input takes the default
      {"\n", 0, "def.oxa", NoDefault, "old"},
      {"", 0, "def.oxa", NoDefault, "old"},
      {"\n", 1, "...", SkipInput, "old"}, // the default is the skip token
      {"...\n", 1, "def.oxa", SkipInput, "old"},
      {"$exit\n", 1, "def.oxa", Abort, "old"},
      {"$nul\n", 1, "def.oxa", Success, ""},
      {"  a   b # comment\n", 1, "def.oxa", Success, "a b"},
      {"# only a comment\n", 1, "def.oxa", Success, "def.oxa"},
  };
  for (const Case &c : cases) {
    FILE *f = input(c.input);
    // The preset text shows whether GetLine left the value alone when it returns something other
    // than Success.
    char value[IO_len] = "old";
    testing::internal::CaptureStdout();
    int status = GetLine(f, value, c.flag, "File name", c.defval);
    std::string shown = testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(status, c.status) << c.input;
    EXPECT_STREQ(value, c.value) << c.input;
    // The whole output is compared, so a refused or skipped answer may print nothing beyond the
    // prompt. With flag 0 the default is neither shown nor taken.
    std::string prompt = c.flag ? std::string("File name [") + c.defval + "] : "
                                : std::string("File name : ");
    EXPECT_EQ(shown, prompt) << c.input;
  }
}

TEST(VornInputGetLine, DefaultMayBeTheValueItselfAndLongAnswersAreRefused) {
  char value[IO_len] = "current.oxa";
  FILE *f = input("\n");
  testing::internal::CaptureStdout();
  // Value and default are the same buffer, so GetLine must not clear the value before it has used
  // the default.
  EXPECT_EQ(GetLine(f, value, 1, "File", value), Success);
  testing::internal::GetCapturedStdout();
  std::fclose(f);
  EXPECT_STREQ(value, "current.oxa");

  // Answers longer than the value (255) or than the input line (1023) are
  // refused, never cut, with their start as message; the rest of a long line
  // does not answer the next prompt.
  struct Case {
    size_t length;
    const char *shown; // part of the message
  } cases[] = {{256, "(256 characters, at most 255)"},
               {2000, "(answer longer than 1023 characters)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    // The leading 'y' proves that the message quotes the start of the answer: 'y' and 59 'x' make
    // the 60 characters expected before the dots.
    std::string answer = "y" + std::string(c.length - 1, 'x');
    f = input(answer + "\nnext\n");
    VornError_init();
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetLine(f, value, 1, "File", "d"), OutOfRange);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(value, "current.oxa");
    testing::internal::CaptureStderr();
    // Only the status is passed in, so the quoted answer must come from what GetLine recorded when
    // it failed.
    ReportVornStatus(OutOfRange, 0);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("y" + std::string(59, 'x') + "... " + c.shown),
              std::string::npos)
        << report;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetLine(f, value, 1, "File", "d"), Success);
    testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_STREQ(value, "next");
    // a number answer of an overlong line is not evaluated
    f = input(std::string(1500, ' ') + "1+2\n");
    // The default equals the starting value, so only the status tells a refusal from an accepted
    // empty answer. Evaluating the tail would give 3.
    long n = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetLong(f, &n, 1, "N", 7), OutOfRange);
    testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(n, 7);
    // The accepted answer left "next" in the value, and the following round expects the old name
    // again.
    std::strcpy(value, "current.oxa");
  }
}

TEST(VornInputCopyText, WholeTextsOrNothing) {
  char out[8] = "old";
  int status = Success;
  EXPECT_EQ(CopyText("1234567", out, sizeof out, &status), 1);
  EXPECT_STREQ(out, "1234567");
  EXPECT_EQ(status, Success);
  // Eight characters need nine bytes with the null, so the copy is refused and the earlier text
  // stays whole.
  EXPECT_EQ(CopyText("12345678", out, sizeof out, &status), 0);
  EXPECT_STREQ(out, "1234567");
  EXPECT_EQ(status, OutOfRange);
  status = Success;
  EXPECT_EQ(CopyText(nullptr, out, sizeof out, &status), 1);
  EXPECT_STREQ(out, "");
}

TEST(VornInputGetString, AllocatesTheAnswer) {
  FILE *f = input("a title\n$exit\n");
  char *value = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetString(f, &value, 1, "Title", "none"), Success);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "a title");
  std::free(value);
  // The pointer still holds the freed address here. The null check below therefore shows that
  // GetString resets it on Abort, so a caller has nothing to free after an abort.
  EXPECT_EQ(GetString(f, &value, 1, "Title", "none"), Abort);
  EXPECT_EQ(value, nullptr);
  testing::internal::GetCapturedStdout();
  std::fclose(f);
}

} // namespace
