// VornReplacekey_test.cpp: references to header values, image and file
// numbers in texts, on OXA files written with the data library and on a real
// BSL set; the evaluators and the refusal of cut texts.
// SPDX-License-Identifier: MIT
#include "vornpack/VornReplacekey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "oxapack/oxaio.h"
#include "tests/oxapack/oxaio_test_util.h"
#include "vornpack/VornError.h"
#include "vornpack/VornImage.h"

namespace {

using oxatest::ScratchDir;

// The tests read existing files and must not change them; blocks 1 and 3 even share one.
const long kReadOnly = IO_Old | IO_FileProtect;

// Image 7 of memory 1 with a few keys; blocks 1 and 3 have it open, block 2
// is a dummy.  Current image numbers 5 (output), 7, 8, 7.
struct Fixture {
  ScratchDir dir;
  CmdBlk cb;
  ImgBlk ib[4];
  long num[4] = {5, 7, 8, 7};
  // The order matters: the file has to exist before it is opened, and InitOptions would wipe the
  // state that OpenImageFile leaves in the blocks.
  Fixture() {
    write_file();
    InitOptions("", "test", nullptr, 1, &cb, ib, 4);
    // InitOptions leaves 0 here; 4 differs from the other numbers in the fixture, so [CYCLES]
    // cannot be right by accident.
    cb.Cycles = 4;
    int status = -9;
    // The 3 is the file number, which [FNUMBER] returns for this block.
    OpenImageFile(&cb, ib, 1, dir.path("keys.oxa").c_str(), 3, kReadOnly, &status);
    EXPECT_EQ(status, Success);
    OpenImageFile(&cb, ib, 2, "/dev/null", 1, kReadOnly, &status);
    EXPECT_EQ(status, Success);
    OpenImageFile(&cb, ib, 3, dir.path("keys.oxa").c_str(), 1, kReadOnly, &status);
    EXPECT_EQ(status, Success);
  }
  // A function of its own because the ASSERT macros return from the function they stand in, which
  // a constructor does not allow.
  void write_file() {
    int err = 0, st = 0;
    int s = oxa_open_data_file(dir.path("keys.oxa").c_str(), "new", &err, &st);
    ASSERT_GE(s, 0);
    // Values picked for the reference cases: "Spaced" has two blanks in a row, "KeyName" holds the
    // name of another key, and "Word" is text that cannot be evaluated.
    const char *const keys[][2] = {
        {"Dummy", "-1"},          {"Offset", "1.5 2.5"}, {"Spaced", "1.5  2.5"},
        {"Title", "sample A"},    {"ExposureTime", "2"}, {"KeyName", "Title"},
        {"Word", "not a number"},
    };
    for (const auto &kv : keys)
      ASSERT_TRUE(oxa_write_header_line(s, 7, 1, kv[0], kv[1], &err, &st)) << kv[0];
    // The first entry is the number of dimensions, then 3 by 2 pixels, which makes the six values
    // of data. The tests read [Dim_1] as 3.
    const long dim[3] = {2, 3, 2};
    const float data[6] = {};
    ASSERT_TRUE(oxa_write_data(s, 7, 1, dim, data, MFloat, &err, &st));
    ASSERT_TRUE(oxa_close_data_file(s, &err, &st));
  }
  std::string replace(const char *text, long npar = 1, int blkno = 1) {
    char buffer[IO_len];
    int status = -9;
    const char *r =
        replacekey(buffer, sizeof buffer, text, npar, &cb, ib, num, blkno, &status);
    // An unknown key is no failure: the text stays and the status is still Success.
    EXPECT_EQ(status, Success) << text;
    // A std::string must not be built from a null pointer, so null becomes a text that no case
    // expects.
    return r ? r : "(null)";
  }
};

struct Case {
  const char *text;
  // Which word of a header value is used if the reference does not say: 0 is the whole value, 1
  // the first word.
  long npar;
  // Block used when the reference has no block field, or one that is not a number.
  int blkno;
  const char *expected;
  const char *what;
};

TEST(VornReplacekey, References) {
  Fixture f;
  // The form is [key,block,parameter]. Block numbers are limited to 0 to 3: 9 becomes 3 with image
  // 7, and -4 becomes 0 with image 5. Inner references go first: [Offset,1,[INUM]-5] becomes
  // parameter 7-5 = 2 and gives "2.5". Replacement is plain text, so "2*[Dummy]" gives "2*-1".
  const Case cases[] = {
      {"[INUM]", 1, 1, "7", "image number of the default block"},
      {"[INUM,0]", 1, 1, "5", "image number of the output block"},
      {"[INUM,2]", 1, 0, "8", "another block"},
      {"[INUM,9]", 1, 1, "7", "block limited to the last"},
      {"[INUM,-4]", 1, 1, "5", "block limited to the first"},
      {"[INUM,1+1]", 1, 1, "8", "block as an expression"},
      {"2*[Dummy]", 1, 1, "2*-1", "header value"},
      {"[Offset]", 1, 1, "1.5", "first word by default"},
      {"[Offset,1,2]", 1, 1, "2.5", "second word"},
      {"[Offset,1,0]", 1, 1, "1.5 2.5", "whole value"},
      {"[Offset,1,3]", 1, 1, "", "no third word"},
      {"[Spaced,1,2]", 1, 1, "", "two blanks enclose an empty word"},
      {"[Spaced,1,3]", 1, 1, "2.5", "the word after them"},
      {"[Offset,1,2,x,y]", 1, 1, "2.5", "further fields ignored"},
      {"[Offset,,2]", 1, 1, "2.5", "empty block field: default"},
      {"[Title]", 0, 1, "sample A", "caller's parameter 0"},
      {"[Title]", 1, 1, "sample", "caller's parameter 1"},
      {"[Title,x]", 0, 1, "sample A", "block field not a number"},
      {"[Title,0]", 1, 0, "sample", "the output reads from block 1"},
      {"[Title,2]", 1, 1, "[Title,2]", "a dummy block has no keys"},
      {"[NoSuchKey] x", 1, 1, "[NoSuchKey] x", "unknown key"},
      {"a]b", 1, 1, "a]b", "lone closing bracket"},
      {"[]", 1, 1, "[]", "empty key"},
      {"[INUM", 1, 1, "7", "reference ended by the text"},
      {"[NoSuchKey", 1, 1, "[NoSuchKey", "unknown and unterminated"},
      {"[FNUMBER]", 1, 1, "3", "special key by its first characters"},
      {"[fnum]", 1, 1, "[fnum]", "special keys are case-sensitive"},
      {"[LNUM]", 1, 1, "1", "loop number"},
      {"[MNUM]", 1, 1, "1", "memory number"},
      {"[CYCLES]", 1, 1, "4", "cycles of the command block"},
      {"[Title,[MNUM]]", 0, 2, "sample A", "nested reference in the block field"},
      {"[Offset,1,[INUM]-5]", 1, 1, "2.5", "nested reference in the parameter"},
      {"[[KeyName]]", 0, 1, "sample A", "nested reference in the key"},
      {"[[NoSuchKey]]", 1, 1, "[[NoSuchKey]]", "nested unknown key"},
      {"x[INUM]y[INUM,0]z", 1, 1, "x7y5z", "several references"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(f.replace(c.text, c.npar, c.blkno), c.expected) << c.what << ": " << c.text;
}

TEST(VornReplacekey, FileNameAndPath) {
  Fixture f;
  EXPECT_EQ(f.replace("[FNAME]"), f.dir.path("keys.oxa"));
  // The path keeps its final slash, so a file name can follow directly.
  EXPECT_EQ(f.replace("[FPATH]out.oxa"), f.dir.path("out.oxa"));
  // A name opened relative to the working directory is given in full.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Overwrites just the recorded name; the open file does not change. No x.oxa is created, as it
  // is the directory that has to exist for the full name.
  std::strcpy(f.ib[3].FileName, "./x.oxa");
  EXPECT_EQ(f.replace("[FNAME,3]"), std::string(cwd) + "/x.oxa");
  EXPECT_EQ(f.replace("[FPATH,3]"), std::string(cwd) + "/");
  // A name whose directory is gone stays as it was opened.
  std::strcpy(f.ib[3].FileName, "no_such_dir/x.oxa");
  EXPECT_EQ(f.replace("[FNAME,3]"), "no_such_dir/x.oxa");
}

TEST(VornReplacekey, LongKeysStayAsTheyAre) {
  Fixture f;
  // Lengths on both sides of 64. The last check shows that a special key is no longer recognised
  // by its first characters when the key is this long.
  const std::string key64(64, 'k'), key65(65, 'k');
  EXPECT_EQ(f.replace(("[" + key64 + "]").c_str()), "[" + key64 + "]");
  EXPECT_EQ(f.replace(("[" + key65 + "] x").c_str()), "[" + key65 + "] x");
  EXPECT_EQ(f.replace(("[INUM" + key65 + "] x").c_str()), "[INUM" + key65 + "] x");
}

TEST(VornReplacekey, DeepNestingEndsSafely) {
  Fixture f;
  std::string text;
  for (int i = 0; i < 1000; i++)
    text += "[";
  text += "INUM";
  for (int i = 0; i < 1000; i++)
    text += "]";
  // The text has 2 * 1000 + 4 = 2004 characters and fits, so the nesting is tested and not the
  // cutting. How far the brackets are resolved is left open.
  char buffer[2048];
  int status = -9;
  ASSERT_NE(
      replacekey(buffer, sizeof buffer, text.c_str(), 1, &f.cb, f.ib, f.num, 1, &status),
      nullptr);
  EXPECT_EQ(status, Success);
}

TEST(VornReplacekey, BuffersAndMissingBlocks) {
  Fixture f;
  char small[10];
  int status = -9;
  // Nine characters and the final null fit. The cut is not reported: the status stays Success, so
  // callers that must not use a cut text have to detect it themselves.
  EXPECT_STREQ(replacekey(small, sizeof small, "[Title] and some more", 0, &f.cb, f.ib,
                          f.num, 1, &status),
               "sample A ");
  EXPECT_EQ(status, Success);
  EXPECT_EQ(replacekey(small, 0, "[Title]", 0, &f.cb, f.ib, f.num, 1, &status), nullptr);

  char buffer[IO_len];
  // Without the command block or the image blocks nothing is looked up and the text is copied as
  // it is.
  EXPECT_STREQ(replacekey(buffer, sizeof buffer, "[INUM] [Title]", 1, nullptr, f.ib,
                          f.num, 1, &status),
               "[INUM] [Title]");
  EXPECT_STREQ(
      replacekey(buffer, sizeof buffer, "[INUM]", 1, &f.cb, nullptr, f.num, 1, &status),
      "[INUM]");
  EXPECT_STREQ(
      replacekey(buffer, sizeof buffer, "[INUM]", 1, &f.cb, f.ib, nullptr, 1, &status),
      "1"); // without image numbers
  EXPECT_STREQ(
      replacekey(buffer, sizeof buffer, nullptr, 1, &f.cb, f.ib, f.num, 1, &status), "");
}

// With a single image block there is no input block to read keys from: the
// key is not found (it used to be read from block 1, beyond the array).
TEST(VornReplacekey, SingleBlockHasNoHeaderKeys) {
  Fixture f; // writes and opens keys.oxa
  CmdBlk cb;
  ImgBlk ib[1];
  InitOptions("", "test", nullptr, 1, &cb, ib, 1);
  int status = -9;
  // The file opened in block 0 does have a Title, yet header keys are read from input blocks and
  // there is none. [INUM] needs no header and still works.
  OpenImageFile(&cb, ib, 0, f.dir.path("keys.oxa").c_str(), 1, kReadOnly, &status);
  ASSERT_EQ(status, Success);
  long num[1] = {7};
  char buffer[IO_len];
  EXPECT_STREQ(replacekey(buffer, sizeof buffer, "[Title] [INUM] [Title,1]", 1, &cb, ib,
                          num, 0, &status),
               "[Title] 7 [Title,1]");
  CloseImageFile(&cb, ib, 0, &status);
}

// ---- Evaluators -------------------------------------------------------------------

TEST(VornReplacekey, ValuesOfExpressions) {
  Fixture f;
  int status = -9;
  // The parentheses are needed because the value is inserted as text: 2*(-1) can be evaluated,
  // 2*-1 cannot.
  EXPECT_EQ(doublekeyvalue("2*([Dummy])", &f.cb, f.ib, f.num, 1, &status), -2.0);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(floatkeyvalue("1/[ExposureTime]", &f.cb, f.ib, f.num, 1, &status), 0.5f);
  EXPECT_EQ(status, Success);
  // 7 + 5 * 10 = 57: the first reference uses the default block 1, the second names the output
  // block.
  EXPECT_EQ(longkeyvalue("[INUM]+[INUM,0]*10", &f.cb, f.ib, f.num, 1, &status), 57);
  EXPECT_EQ(status, Success);
  EXPECT_EQ(doublekeyvalue("[Offset,1,2]*2", &f.cb, f.ib, f.num, 1, &status), 5.0);
  // The evaluators use the first word by default, so "1.5 2.5" gives 1.5 and not a text with two
  // numbers.
  EXPECT_EQ(doublekeyvalue("[Offset]", &f.cb, f.ib, f.num, 1, &status), 1.5);
  EXPECT_EQ(longkeyvalue("[Dim_1]", &f.cb, f.ib, f.num, 1, &status), 3);
  EXPECT_EQ(status, Success);
}

TEST(VornReplacekey, ExpressionFailuresCarryTheSubstitutedText) {
  struct Fail {
    const char *text;
    const char *message;
  };
  const Fail fails[] = {
      {"2*[Dummy]", "2*-1"}, // no sign inside a term
      {"[NoSuchKey]+1", "[NoSuchKey]+1"},
      {"[Word]", "not"},
      {"1/[Title,2]", "1/[Title,2]"},
  };
  for (const Fail &c : fails) {
    Fixture f;
    int status = Success;
    // Puts the record of another routine in place, so the text found below must have been set by
    // the failing call.
    SetVornError("VornImage", "balance_header_block", nullptr);
    EXPECT_EQ(doublekeyvalue(c.text, &f.cb, f.ib, f.num, 1, &status), 0.0) << c.text;
    EXPECT_NE(status, Success) << c.text;
    testing::internal::CaptureStderr();
    ReportVornStatus(status, 0);
    std::string out = testing::internal::GetCapturedStderr();
    // The newlines on both sides demand a whole line; "not" could otherwise be found inside other
    // words of the report.
    EXPECT_NE(out.find(std::string("\n") + c.message + "\n"), std::string::npos)
        << c.text << "\n"
        << out;
  }
}

TEST(VornReplacekey, LineValues) {
  Fixture f;
  char buffer[IO_len];
  int status = -9;
  EXPECT_STREQ(linekeyvalue(buffer, sizeof buffer, "[Title] averaged", 0, &f.cb, f.ib,
                            f.num, 1, &status),
               "sample A averaged");
  EXPECT_EQ(status, Success);
  // The '%' places of a file name pattern pass through unchanged; filling them in is not done
  // here.
  EXPECT_STREQ(linekeyvalue(buffer, sizeof buffer, "run%%%_[INUM].oxa", 1, &f.cb, f.ib,
                            f.num, 1, &status),
               "run%%%_7.oxa");
}

TEST(VornReplacekey, TracesShowTextAndValue) {
  Fixture f;
  // A test level above 0 switches the trace lines on.
  f.cb.TestBit = 1;
  int status = -9;
  char buffer[IO_len];
  testing::internal::CaptureStdout();
  doublekeyvalue("2*([Dummy])", &f.cb, f.ib, f.num, 1, &status);
  longkeyvalue("[INUM]", &f.cb, f.ib, f.num, 1, &status);
  linekeyvalue(buffer, sizeof buffer, "[Title]", 0, &f.cb, f.ib, f.num, 1, &status);
  // string is the text as given, line the text after replacement, value the result. Other output
  // in between would fail too, as the whole capture is compared.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "doublekeyvalue: string=2*([Dummy]), line=2*(-1), value=-2\n"
            "longkeyvalue: string=[INUM], line=7, value=7\n"
            "linekeyvalue: string=[Title], npar=0, value=sample A\n");
}

// ---- Cut texts are refused by the callers -------------------------------------------

std::string ones(int terms) { // "1+0+0+...": 1 + 2 * terms characters
  // The value is 1 whatever the length, so the reference added at the end decides the result.
  std::string s = "1";
  for (int i = 0; i < terms; i++)
    s += "+0";
  return s;
}

TEST(VornReplacekey, CutExpressionIsRefused) {
  Fixture f;
  int status = -9;
  // 253 characters, then "+7": exactly 255 fit.
  const std::string fits = ones(126) + "+[INUM]";
  // 1 + 2 * 126 = 253 characters, and the evaluated sum is 1 + 7 = 8.
  EXPECT_EQ(longkeyvalue(fits.c_str(), &f.cb, f.ib, f.num, 1, &status), 8);
  EXPECT_EQ(status, Success);

  // 251 characters and "+7000" would be cut after "+700": never evaluated.
  const std::string cut = ones(125) + "+[INUM]000";
  SetVornError("VornImage", "balance_header_block", nullptr);
  EXPECT_EQ(longkeyvalue(cut.c_str(), &f.cb, f.ib, f.num, 1, &status), 0);
  EXPECT_EQ(status, OutOfRange);
  testing::internal::CaptureStderr();
  ReportVornStatus(status, 0);
  std::string out = testing::internal::GetCapturedStderr();
  // The report shows the text as far as it fitted, which tells the user where it was cut.
  EXPECT_NE(out.find("\n" + ones(125) + "+700\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Status = 38 -- OutOfRange"), std::string::npos) << out;

  // The float and double evaluators refuse the same text; the result is 0 in each case, so a
  // caller has to look at the status.
  EXPECT_EQ(doublekeyvalue(cut.c_str(), &f.cb, f.ib, f.num, 1, &status), 0.0);
  EXPECT_EQ(status, OutOfRange);
  EXPECT_EQ(floatkeyvalue(cut.c_str(), &f.cb, f.ib, f.num, 1, &status), 0.0f);
  EXPECT_EQ(status, OutOfRange);
}

TEST(VornReplacekey, CutFileNameIsRefused) {
  Fixture f;
  int status = -9;
  // Room for 23 characters and the final null.
  char name[24];
  // "[FPATH]" alone is longer than the buffer: the cut name would name
  // another file.
  EXPECT_EQ(linekeyvalue(name, sizeof name, "[FPATH]out.oxa", 1, &f.cb, f.ib, f.num, 1,
                         &status),
            nullptr);
  // Here linekeyvalue is stricter than replacekey, which returns a cut text with Success.
  EXPECT_EQ(status, OutOfRange);
  EXPECT_EQ(linekeyvalue(name, 0, "x", 1, &f.cb, f.ib, f.num, 1, &status), nullptr);
  EXPECT_EQ(status, OutOfRange);
  // What fits exactly is used.
  EXPECT_STREQ(linekeyvalue(name, sizeof name, "0123456789012345678901[INUM]", 1, &f.cb,
                            f.ib, f.num, 1, &status),
               "01234567890123456789017");
  // 22 digits and the "7" of [INUM] make 23 characters, so the limit itself is still accepted.
  EXPECT_EQ(status, Success);
}

// ---- Keys of a real BSL set ----------------------------------------------------------

TEST(VornReplacekey, KeysOfARealBslSet) {
  REQUIRE_SAMPLES(dir);
  CmdBlk cb;
  ImgBlk ib[2];
  InitOptions("", "test", nullptr, 1, &cb, ib, 2);
  // Set before the file is opened, so that memory 2 is the one opened; [MNUM] shows it below.
  ib[1].Memory.V = 2;
  int status = -9;
  OpenImageFile(&cb, ib, 1, (dir + "/a05000.619").c_str(), 1, kReadOnly, &status);
  ASSERT_EQ(status, Success);
  long num[2] = {1, 1};
  char buffer[IO_len];
  EXPECT_STREQ(replacekey(buffer, sizeof buffer, "[Title]", 0, &cb, ib, num, 1, &status),
               "Created from da.server on Thursday 19/6/2003 at 12:33:5");
  // Parameter 1 shortens the title to its first word; the text around the references is not
  // affected.
  EXPECT_STREQ(
      replacekey(buffer, sizeof buffer, "[Title] ([MNUM])", 1, &cb, ib, num, 1, &status),
      "Created (2)");
  EXPECT_EQ(longkeyvalue("[Dim_1]*[Dim_2]", &cb, ib, num, 1, &status), 4096);
  EXPECT_EQ(status, Success);
  // The block is closed before the data library releases its own storage.
  CloseImageFile(&cb, ib, 1, &status);
  oxa_free_data_file();
}

} // namespace
